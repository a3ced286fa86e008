#include "features/calls/data/call_peer_local_signaling_coordinator.h"

#include "features/calls/data/call_peer_connection_engine.h"

namespace trivalo::calls {

namespace detail {
struct LocalSignalingState {};
}  // namespace detail

QString toName(CallPeerLocalSignalingFailureKind) { throw Exception(QStringLiteral("not yet")); }
CallPeerLocalSignalingFailure::CallPeerLocalSignalingFailure(CallPeerLocalSignalingFailureKind kind)
    : Exception(QString()), _kind(kind) {}
QString CallPeerLocalSignalingFailure::toString() const { throw Exception(QStringLiteral("not yet")); }
QString CallPeerLocalSignalingFailure::messageOf(CallPeerLocalSignalingFailureKind) { throw Exception(QStringLiteral("not yet")); }

CallPeerLocalSignalingCoordinator::CallPeerLocalSignalingCoordinator(std::shared_ptr<CallPeerConnectionEngine>,
                                                                     CallPeerSignalingOutboundBridge) {}
CallPeerLocalSignalingCoordinator::~CallPeerLocalSignalingCoordinator() = default;
async::Future<void> CallPeerLocalSignalingCoordinator::start(QString, CallSessionDescription) {
    throw Exception(QStringLiteral("not yet"));
}
async::Future<void> CallPeerLocalSignalingCoordinator::localDescriptionApplied() const { throw Exception(QStringLiteral("not yet")); }
async::Future<void> CallPeerLocalSignalingCoordinator::dispose() { throw Exception(QStringLiteral("not yet")); }

}  // namespace trivalo::calls
