#include "features/calls/data/call_peer_remote_signaling_coordinator.h"

#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_signaling_realtime_client.h"

namespace trivalo::calls {

namespace detail {
struct RemoteSignalingState {};
}  // namespace detail

QString toName(CallPeerRemoteSignalingFailureKind) { throw Exception(QStringLiteral("not yet")); }
CallPeerRemoteSignalingFailure::CallPeerRemoteSignalingFailure(CallPeerRemoteSignalingFailureKind kind)
    : Exception(QString()), _kind(kind) {}
QString CallPeerRemoteSignalingFailure::toString() const { throw Exception(QStringLiteral("not yet")); }
QString CallPeerRemoteSignalingFailure::messageOf(CallPeerRemoteSignalingFailureKind) { throw Exception(QStringLiteral("not yet")); }

CallPeerRemoteSignalingCoordinator::CallPeerRemoteSignalingCoordinator(std::shared_ptr<CallPeerConnectionEngine>,
                                                                       std::shared_ptr<CallSignalingRealtimeClient>) {}
CallPeerRemoteSignalingCoordinator::~CallPeerRemoteSignalingCoordinator() = default;
async::Future<void> CallPeerRemoteSignalingCoordinator::start(QString, std::int64_t, std::int64_t,
                                                              CallSessionDescriptionType, bool, bool, QList<CallSignalEvent>) {
    throw Exception(QStringLiteral("not yet"));
}
async::Future<void> CallPeerRemoteSignalingCoordinator::signalingReady() const { throw Exception(QStringLiteral("not yet")); }
async::Future<void> CallPeerRemoteSignalingCoordinator::remoteDescriptionApplied() const { throw Exception(QStringLiteral("not yet")); }
void CallPeerRemoteSignalingCoordinator::releaseRemoteDescription() { throw Exception(QStringLiteral("not yet")); }
void CallPeerRemoteSignalingCoordinator::releaseRemoteIce() { throw Exception(QStringLiteral("not yet")); }
async::Future<void> CallPeerRemoteSignalingCoordinator::dispose() { throw Exception(QStringLiteral("not yet")); }

}  // namespace trivalo::calls
