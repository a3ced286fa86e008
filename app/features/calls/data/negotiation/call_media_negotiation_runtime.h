#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_signal.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"
#include "features/calls/data/negotiation/call_media_answer_application.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/data/negotiation/call_media_offer_creation.h"
#include "features/calls/data/negotiation/call_media_offer_signaling.h"
#include "features/calls/data/negotiation/call_media_pre_offer_preparation.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

// The caller's side of a voice/video switch on a running call: once the server accepted a change of
// media mode, this device prepares its connection, offers, waits for the callee's answer, applies it
// and turns the proven exchange into the permission to change its devices. One renegotiation runs at
// a time on the connection, under the ordinary negotiation lease of its peer generation.
namespace trivalo::calls {

class CallMediaCallerNegotiationCompletionEvidence;
class CallMediaNegotiationPhysicalApplyEligibility;
class CallMediaNegotiationPhysicalApplyEligibilityCoordinator;

namespace detail {
class CallPeerOrdinaryNegotiationLease;
}

enum class CallMediaNegotiationRuntimePhase {
    idle,
    notReady,
    notCaller,
    preparing,
    executing,
    sendingOffer,
    waitingForAnswer,
    applyingAnswer,
    localOfferCompleted,  // kept for the readout's vocabulary; the caller never ends there
    completed,
    busy,
    conflict,
    deferred,
    duplicate,
    stale,
    eligible,
    eligibilityFailure,
    evidenceMismatch,
    executionFailure,
    preparationFailure,
    remoteAnswerFailure,
    signalingFailure,
    disposed,
};
QString toName(CallMediaNegotiationRuntimePhase phase);

// One published state of the runtime. Every field but the phase is empty unless the phase speaks of
// it; every member has an initializer so that designated initializers name only what is set.
struct CallMediaNegotiationRuntimeSnapshot {
    std::optional<CallMediaNegotiationIntentIdentity> identity{};
    CallMediaNegotiationRuntimePhase phase = CallMediaNegotiationRuntimePhase::idle;
    std::optional<CallMediaNegotiationPreOfferPreparationDisposition> preparationDisposition{};
    std::optional<CallMediaNegotiationExecutionDisposition> executionDisposition{};
    std::optional<CallMediaNegotiationLocalOffer> localOffer{};
    std::shared_ptr<const CallMediaCallerNegotiationCompletionEvidence> evidence{};
    std::optional<CallPeerSignalingOutboundFailureKind> outboundFailure{};
};

using CallMediaNegotiationRuntimeListener = std::function<void(const CallMediaNegotiationRuntimeSnapshot&)>;

class CallMediaNegotiationRuntimeCoordinator
    : public std::enable_shared_from_this<CallMediaNegotiationRuntimeCoordinator> {
public:
    // How long the lease may be held waiting for the callee's answer. Without a limit a callee that
    // never answers would keep the connection's recovery from ever running.
    static constexpr std::chrono::milliseconds mediaAnswerWaitLimit{15000};

    using PrepareOperation =
        std::function<async::Future<CallMediaNegotiationPreOfferPreparationResult>(const CallMediaNegotiationIntent&)>;
    using ExecuteOperation =
        std::function<async::Future<CallMediaNegotiationExecutionResult>(const CallMediaNegotiationIntent&)>;
    using SendOperation =
        std::function<async::Future<CallMediaOfferSignalingResult>(const CallMediaNegotiationExecutionResult&)>;
    using ApplyMediaAnswerOperation =
        std::function<async::Future<CallMediaAnswerRemoteDescriptionResult>(const CallSignalEvent&)>;
    // May answer null (no lease now) or throw; both keep the renegotiation from starting this time.
    using AcquireOrdinaryNegotiation = std::function<std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease>(
        const CallMediaNegotiationIntent&)>;

    // Everything the runtime works with, kept for its life. Listed in the order of a designated
    // initializer; the stream and the clock have no defaults.
    struct Dependencies {
        QString callId{};
        QString currentUserId{};
        CallMediaNegotiationContextReaders readers{};
        PrepareOperation prepare{};
        ExecuteOperation execute{};
        SendOperation send{};
        ApplyMediaAnswerOperation applyMediaAnswer{};
        AcquireOrdinaryNegotiation acquireOrdinaryNegotiation{};
        std::shared_ptr<CallMediaNegotiationPhysicalApplyEligibilityCoordinator> eligibilityCoordinator{};
        // Called once each on disposal, in this order, each even when an earlier one threw.
        std::function<void()> disposePreOfferPreparation{};
        std::function<void()> disposeExecutor{};
        std::function<void()> disposeOfferSignaling{};
        std::function<void()> disposeAnswerApplication{};
        // The inbound "call:signal" events of the call, as the signaling client gives them.
        async::Stream<CallSignalEvent> signalEvents;
        async::Clock& clock;
        // Asks the peer session for a new peer generation when a renegotiation of the server's
        // accepted transition failed on this one. Called at most once per call and media revision.
        std::function<void(std::int64_t peerGeneration)> requestRecovery{};
    };

    explicit CallMediaNegotiationRuntimeCoordinator(Dependencies dependencies);
    ~CallMediaNegotiationRuntimeCoordinator();

    CallMediaNegotiationRuntimeCoordinator(const CallMediaNegotiationRuntimeCoordinator&) = delete;
    CallMediaNegotiationRuntimeCoordinator& operator=(const CallMediaNegotiationRuntimeCoordinator&) = delete;

    // Re-reads the server's view and starts, defers or abandons work. The lifecycle calls it on every
    // change of call state and of ordinary negotiation state; the runtime calls it after each run.
    void drive();

    // The listener sees every later snapshot; answers the removal (which works once). After disposal
    // nothing is registered and the removal does nothing.
    std::function<void()> listen(CallMediaNegotiationRuntimeListener listener);

    // The eligibility of the last proven exchange while its coordinator still holds it current; null
    // otherwise and after disposal.
    std::shared_ptr<const CallMediaNegotiationPhysicalApplyEligibility> currentPhysicalApplyEligibility() const;

    // Whether the running renegotiation still holds its lease and is current: the answer
    // application asks before it touches the connection.
    bool hasCurrentSdpLease() const;

    CallMediaNegotiationRuntimeSnapshot snapshot() const;

    // The same future on every call; fails with the first error of the cleanup.
    async::Future<void> dispose();

private:
    struct Operation;
    struct AnswerWait;

    static QCoro::Task<void> run(std::shared_ptr<CallMediaNegotiationRuntimeCoordinator> self,
                                 std::shared_ptr<Operation> operation);
    static QCoro::Task<void> runSteps(std::shared_ptr<CallMediaNegotiationRuntimeCoordinator> self,
                                      std::shared_ptr<Operation> operation);
    static QCoro::Task<void> disposeSteps(std::shared_ptr<CallMediaNegotiationRuntimeCoordinator> self);

    std::optional<CallMediaNegotiationIntent> heldIntent() const;
    std::optional<CallMediaNegotiationIntent> observeCurrentIntent();
    bool isReadyForSignaling() const;
    bool authoritiesMatch(const CallMediaNegotiationIntent& intent) const;
    bool ownerFencesCurrent(const Operation& operation) const;
    bool isOperationCurrent(const Operation& operation) const;
    bool serverStillAwaits(const CallMediaNegotiationIntent& intent) const;

    void start(const CallMediaNegotiationIntent& intent);
    void finishRun(const std::shared_ptr<Operation>& operation);
    void close(Operation& operation, CallMediaNegotiationRuntimePhase phase, bool recoverable = false);
    void publishIfCurrent(const Operation& operation, CallMediaNegotiationRuntimeSnapshot snapshot);
    void publish(CallMediaNegotiationRuntimeSnapshot snapshot);
    CallMediaNegotiationRuntimeSnapshot snapshotOf(const Operation& operation,
                                                   CallMediaNegotiationRuntimePhase phase) const;

    void onSignal(const CallSignalEvent& event);
    async::Future<AnswerWait> waitForAnswer(const std::shared_ptr<Operation>& operation);
    void abortSignalWait();

    Dependencies _dependencies;
    CallMediaNegotiationCoordinator _intents;
    CallMediaNegotiationRuntimeSnapshot _snapshot;
    std::map<std::uint64_t, CallMediaNegotiationRuntimeListener> _listeners;
    std::uint64_t _nextListenerId = 0;
    mutable std::optional<CallMediaNegotiationIntent> _cachedIntent;
    std::shared_ptr<Operation> _operation;
    std::set<CallMediaNegotiationIntentIdentity> _attempted;
    std::map<CallMediaNegotiationIntentIdentity, CallSignalEvent> _acceptedAnswers;
    std::set<CallMediaNegotiationIntentIdentity> _conflicted;
    // (call id, media revision) whose recovery was asked for: never twice for one transition.
    std::set<std::pair<QString, std::int64_t>> _recoveryRequested;
    std::shared_ptr<const CallMediaNegotiationPhysicalApplyEligibility> _eligibility;
    std::optional<async::StreamSubscription> _subscription;
    bool _disposed = false;
    std::optional<async::Future<void>> _disposal;
};

}  // namespace trivalo::calls
