/*
 * Gives each kind of local capture failure a fixed text name, and an empty string for an unlisted
 * value.
 */
#include "features/calls/data/call_local_capture_failure.h"

namespace trivalo::calls {

QString toName(CallLocalCaptureFailure failure) {
    switch (failure) {
    case CallLocalCaptureFailure::microphone: return QStringLiteral("microphone");
    case CallLocalCaptureFailure::camera: return QStringLiteral("camera");
    }
    return {};
}

}  // namespace trivalo::calls
