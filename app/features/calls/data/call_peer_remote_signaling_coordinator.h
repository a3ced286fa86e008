#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/call_signal.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// The inbound half of one peer generation of a call. It takes only the "call:signal" events of
// its own call, call revision and peer generation, applies the one remote description of the
// generation when its owner allows it, and only after that adds the peer's candidates, in the
// order they came. It lives as long as the generation: every later candidate of the generation
// passes through it. Its lifecycle result completes only on dispose and fails on its first
// failure, which the owner treats as the end of the negotiation.
namespace trivalo::calls {

class CallPeerConnectionEngine;
class CallSignalingRealtimeClient;

enum class CallPeerRemoteSignalingFailureKind {
    disposed,
    alreadyStarted,
    invalidCallId,
    invalidExpectedRevision,
    invalidExpectedPeerGeneration,
    signalingStartup,
    incomingStream,
    incomingStreamClosed,
    revisionMismatch,
    eventIdBudgetExceeded,
    remoteIceBufferOverflow,
    unexpectedDescriptionType,
    duplicateDescription,
};
QString toName(CallPeerRemoteSignalingFailureKind kind);

class CallPeerRemoteSignalingFailure : public Exception {
public:
    explicit CallPeerRemoteSignalingFailure(CallPeerRemoteSignalingFailureKind kind);

    CallPeerRemoteSignalingFailureKind kind() const { return _kind; }
    // "CallPeerRemoteSignalingFailure: " + the message.
    QString toString() const;
    static QString messageOf(CallPeerRemoteSignalingFailureKind kind);

private:
    CallPeerRemoteSignalingFailureKind _kind;
};

namespace detail {
struct RemoteSignalingState;
}

class CallPeerRemoteSignalingCoordinator : public std::enable_shared_from_this<CallPeerRemoteSignalingCoordinator> {
public:
    // Candidates and end marks that may wait for the description; one more ends the child.
    static constexpr int maxPendingRemoteIce = 128;

    CallPeerRemoteSignalingCoordinator(std::shared_ptr<CallPeerConnectionEngine> engine,
                                       std::shared_ptr<CallSignalingRealtimeClient> signalingClient);
    // Dropping a child that was not disposed disposes it.
    ~CallPeerRemoteSignalingCoordinator();
    CallPeerRemoteSignalingCoordinator(const CallPeerRemoteSignalingCoordinator&) = delete;
    CallPeerRemoteSignalingCoordinator& operator=(const CallPeerRemoteSignalingCoordinator&) = delete;

    // The lifecycle result: completes when disposed, fails with the first failure. The caller
    // passes (answer, hold the description, do not hold ICE); the callee (offer, do not hold the
    // description, hold ICE) and, when it adopts a recovery offer, the buffered events of the new
    // generation.
    async::Future<void> start(QString callId, std::int64_t expectedCallRevision, std::int64_t expectedPeerGeneration,
                              CallSessionDescriptionType expectedDescriptionType, bool holdRemoteDescription,
                              bool holdRemoteIce, QList<CallSignalEvent> initialEvents = {});
    // Completes once the inbound subscription is in place.
    async::Future<void> signalingReady() const;
    // Completes once the remote description is in the engine.
    async::Future<void> remoteDescriptionApplied() const;
    // The caller's, after its offer is applied locally. Only the first call counts.
    void releaseRemoteDescription();
    // The callee's, after its answer is applied locally. Only the first call counts.
    void releaseRemoteIce();
    // Idempotent: later calls return the first result.
    async::Future<void> dispose();

private:
    std::shared_ptr<detail::RemoteSignalingState> _state;
};

}  // namespace trivalo::calls
