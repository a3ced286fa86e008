/*
 * Turns the three enums of the video media binding into their spelled-out names and builds the
 * binding failure, whose log text is put together once, at construction, from the kind's name, the
 * operation and the message.
 */
#include "features/calls/data/call_peer_video_media_binding.h"

namespace trivalo::calls {

QString toName(CallPeerVideoMediaBindingFailureKind kind) {
    using Kind = CallPeerVideoMediaBindingFailureKind;
    switch (kind) {
    case Kind::closed: return QStringLiteral("closed");
    case Kind::inconsistentRemoteTrack: return QStringLiteral("inconsistentRemoteTrack");
    case Kind::nativeOperation: return QStringLiteral("nativeOperation");
    case Kind::unavailable: return QStringLiteral("unavailable");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; the answer is
    // then a null QString.
    return {};
}

QString toName(CallPeerVideoMediaBindingOrigin origin) {
    switch (origin) {
    case CallPeerVideoMediaBindingOrigin::callerPreparedTransceiver: return QStringLiteral("callerPreparedTransceiver");
    case CallPeerVideoMediaBindingOrigin::calleeRemoteTrackEvent: return QStringLiteral("calleeRemoteTrackEvent");
    }
    return {};
}

QString toName(CallPeerVideoMediaDirection direction) {
    switch (direction) {
    case CallPeerVideoMediaDirection::sendRecv: return QStringLiteral("sendRecv");
    case CallPeerVideoMediaDirection::sendOnly: return QStringLiteral("sendOnly");
    case CallPeerVideoMediaDirection::recvOnly: return QStringLiteral("recvOnly");
    case CallPeerVideoMediaDirection::inactive: return QStringLiteral("inactive");
    }
    return {};
}

// The order matters: the base takes the message first, then _kind and _operation are set, and
// _text comes last because toString() reads all three. Holding the UTF-8 bytes as a member lets
// what() return a pointer that stays valid as long as the failure does.
CallPeerVideoMediaBindingFailure::CallPeerVideoMediaBindingFailure(CallPeerVideoMediaBindingFailureKind kind,
                                                                   QString operation, QString message)
    : Exception(std::move(message)), _kind(kind), _operation(std::move(operation)), _text(toString().toUtf8()) {}

QString CallPeerVideoMediaBindingFailure::toString() const {
    return QStringLiteral("CallPeerVideoMediaBindingFailure(") + toName(_kind) + QStringLiteral(", ") + _operation
           + QStringLiteral("): ") + message();
}

CallPeerVideoMediaBinding::~CallPeerVideoMediaBinding() = default;

}  // namespace trivalo::calls
