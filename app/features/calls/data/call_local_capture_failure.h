#pragma once

#include <QString>

namespace trivalo::calls {

// Which local device failed to start a call's media: the one call-runtime failure the call screen
// turns into a message of its own.
enum class CallLocalCaptureFailure { microphone, camera };
QString toName(CallLocalCaptureFailure failure);

}  // namespace trivalo::calls
