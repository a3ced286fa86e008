/*
 * Names the two description types and builds ICE candidates, refusing one whose candidate line is
 * empty.
 */
#include "features/calls/data/call_session_description.h"

namespace trivalo::calls {

QString toName(CallSessionDescriptionType type) {
    switch (type) {
    case CallSessionDescriptionType::offer:
        return QStringLiteral("offer");
    case CallSessionDescriptionType::answer:
        return QStringLiteral("answer");
    }
    return {};
}

CallIceCandidate::CallIceCandidate(QString candidate, std::optional<QString> sdpMid,
                                   std::optional<int> sdpMLineIndex)
    : _candidate(std::move(candidate)), _sdpMid(std::move(sdpMid)), _sdpMLineIndex(sdpMLineIndex) {
    // The check reads the member because the parameter has already been moved from; sdpMid and
    // sdpMLineIndex are stored unchecked.
    if (_candidate.isEmpty()) {
        throw formatting::ArgumentError(QStringLiteral("candidate: Must not be empty."));
    }
}

}  // namespace trivalo::calls
