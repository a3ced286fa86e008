#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_signal.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/domain/direct_call_records.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

// The callee's half of a voice/video switch on an accepted call: it watches the call's inbound
// signals, decides for each media offer whether it is the one the server's media state calls for,
// runs one offer at a time through the four answer steps, and turns a sent answer into evidence
// and, when the eligibility coordinator agrees, a permission to change the devices.
namespace trivalo::calls {

class CallMediaCalleeInitialVideoGraph;
class CallMediaCalleePhysicalApplyEligibilityCoordinator;
class CallMediaNegotiationPhysicalApplyEligibility;
class CallPeerHandleLifetimeToken;
class CallPeerLocalVideoSenderMutationIdentity;
class CallPeerRemoteVideoMediaReference;
class CallPeerVideoMediaBinding;
struct CallMediaAnswerNegotiationResult;
struct CallMediaAnswerSignalingResult;
struct CallMediaNegotiationPreAnswerPreparationOptions;
struct CallMediaNegotiationPreAnswerPreparationResult;
struct CallMediaRemoteDescriptionResult;
struct DirectCallState;

namespace detail {
class CallPeerOrdinaryNegotiationLease;
}

enum class CallMediaCalleeRuntimePhase {
    idle,
    applyingRemoteDescription,
    preparingAnswer,
    creatingLocalAnswer,
    signalingAnswer,
    localAnswerApplied,
    eligible,
    rejected,
    failed,
    disposed,
};
QString toName(CallMediaCalleeRuntimePhase phase);

enum class CallMediaCalleeRuntimeDisposition {
    ignored,
    disposed,
    stale,
    notCallee,
    notReady,
    conflict,
    busy,
    duplicate,
    boundaryFailure,
    remoteDescriptionRejected,
    preparationRejected,
    answerRejected,
    evidenceMismatch,
    localAnswerApplied,
};
QString toName(CallMediaCalleeRuntimeDisposition disposition);

// What one delivery of a signal came to. Identity and offer event id are absent only for
// `ignored`; the outbound failure kind is present only for a boundary failure that the outbound
// signalling bridge caused.
struct CallMediaCalleeRuntimeResult {
    CallMediaCalleeRuntimeDisposition disposition = CallMediaCalleeRuntimeDisposition::ignored;
    std::optional<CallMediaRemoteDescriptionIdentity> identity;
    std::optional<QString> offerEventId;
    std::optional<CallPeerSignalingOutboundFailureKind> outboundFailureKind;

    friend bool operator==(const CallMediaCalleeRuntimeResult&, const CallMediaCalleeRuntimeResult&) = default;
};

// The runtime's published progress. `idle`, `failed` and `disposed` carry the phase alone; the
// phases of one offer carry its identity and offer event id, and those that end a run its result.
struct CallMediaCalleeRuntimeSnapshot {
    CallMediaCalleeRuntimePhase phase = CallMediaCalleeRuntimePhase::idle;
    std::optional<CallMediaRemoteDescriptionIdentity> identity;
    std::optional<QString> offerEventId;
    std::optional<CallMediaCalleeRuntimeResult> result;

    friend bool operator==(const CallMediaCalleeRuntimeSnapshot&, const CallMediaCalleeRuntimeSnapshot&) = default;
};

using CallMediaCalleeRuntimeListener = std::function<void(const CallMediaCalleeRuntimeSnapshot&)>;

// One per call on the callee's device, built and driven by the call's negotiation lifecycle.
// Always created with std::make_shared (its runs keep it alive). Single event loop. It never
// touches the peer connection itself: every effect goes through the step operations and the
// pre-answer peer it is given.
class CallMediaNegotiationCalleeRuntimeCoordinator
    : public std::enable_shared_from_this<CallMediaNegotiationCalleeRuntimeCoordinator> {
public:
    struct Dependencies {
        QString callId;
        QString currentUserId;
        CallMediaNegotiationContextReaders readers;
        CallMediaNegotiationPreAnswerPeerReader readPreAnswerPeer;
        // The kind the peer connection was first built for.
        CallMediaNegotiationBootstrapGraphKindReader readBootstrapGraphKind;
        // The call's ordinary negotiation lease for that peer generation, or null when refused.
        std::function<std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease>(std::int64_t peerGeneration)>
            acquireOrdinaryNegotiation;
        // The four answer steps, in the order a run calls them.
        std::function<async::Future<CallMediaRemoteDescriptionResult>(const CallSignalEvent& event)> applyRemoteOffer;
        std::function<async::Future<CallMediaNegotiationPreAnswerPreparationResult>(
            const CallMediaRemoteDescriptionResult& remoteDescription,
            const CallMediaNegotiationPreAnswerPreparationOptions& options)>
            prepare;
        std::function<async::Future<CallMediaAnswerNegotiationResult>(
            const CallMediaRemoteDescriptionResult& remoteDescription)>
            execute;
        std::function<async::Future<CallMediaAnswerSignalingResult>(const CallMediaAnswerNegotiationResult& answer)>
            send;
        // The steps' disposers, called once by dispose() after the last run ended.
        std::function<void()> disposeRemoteOfferApplication;
        std::function<void()> disposePreAnswerPreparation;
        std::function<void()> disposeAnswerCreation;
        std::function<void()> disposeAnswerSignaling;
        std::shared_ptr<CallMediaCalleePhysicalApplyEligibilityCoordinator> eligibility;
        // The call's inbound "call:signal" events (CallSignalingRealtimeClient::signalEvents()).
        async::Stream<CallSignalEvent> signalEvents;
        async::Clock& clock;
        // Asks for a new peer generation, after which the caller offers the switch again under a
        // new identity.
        std::function<void(std::int64_t peerGeneration)> requestRecovery;
    };

    // How long a run waits for the video binding that the caller's new video track creates. The
    // wait holds the ordinary negotiation lease, so without a bound a track that never comes
    // would keep recovery of the connection out for good.
    static constexpr std::chrono::milliseconds incomingVideoBindingWaitLimit{15000};

    explicit CallMediaNegotiationCalleeRuntimeCoordinator(Dependencies dependencies);
    ~CallMediaNegotiationCalleeRuntimeCoordinator();
    CallMediaNegotiationCalleeRuntimeCoordinator(const CallMediaNegotiationCalleeRuntimeCoordinator&) = delete;
    CallMediaNegotiationCalleeRuntimeCoordinator& operator=(const CallMediaNegotiationCalleeRuntimeCoordinator&) = delete;

    // Subscribes to the signal events. Does nothing when already started or disposed.
    void start();
    // Not called at registration, only on later publications, in registration order; a listener
    // that throws does not stop the others. The remover acts once. After dispose nothing is added.
    std::function<void()> listen(CallMediaCalleeRuntimeListener listener);
    // Every refusal completes asynchronously, never before the call returned. A delivery of the
    // offer that is running shares that run's result; any other offer is answered at once, never
    // queued. The latest offer refused only as busy or not ready is kept, since the caller sends it
    // once: the next refresh with nothing running processes it again.
    async::Future<CallMediaCalleeRuntimeResult> process(const CallSignalEvent& event);
    // Re-examines the call state for the running offer (a run waiting for the incoming binding or
    // sending its answer ends here once the server moved on), and with nothing running processes
    // the kept offer again. Called on every call-state and ordinary negotiation state change.
    void refresh();
    // The eligibility of the last run while the eligibility coordinator still holds it current.
    std::shared_ptr<const CallMediaNegotiationPhysicalApplyEligibility> currentPhysicalApplyEligibility() const;
    const CallMediaCalleeRuntimeSnapshot& snapshot() const { return _snapshot; }
    // The same future on every call. Completes once the last run ended and every step was
    // disposed; fails with the first cleanup error after all of them ran.
    async::Future<void> dispose();

private:
    struct AcceptedOffer;
    struct Operation;
    struct SeenOffer;
    struct CompletedOffer;
    struct Admission;
    using CallGeneration = std::pair<QString, std::int64_t>;

    async::Future<CallMediaCalleeRuntimeResult> processOffer(const CallSignalEvent& event, const CallOfferSignal& offer);
    Admission admit(const CallSignalEvent& event, const CallOfferSignal& offer);
    async::Future<CallMediaCalleeRuntimeResult> startOperation(AcceptedOffer accepted);
    bool isOperationCurrent(const Operation& operation) const;
    bool authoritiesMatch(const AcceptedOffer& offer) const;
    bool initialGraphMatchesCurrent(const CallMediaCalleeInitialVideoGraph& graph,
                                    const std::shared_ptr<CallPeerHandleLifetimeToken>& token) const;
    bool bindingMatches(const std::shared_ptr<CallPeerVideoMediaBinding>& binding,
                        const std::shared_ptr<CallPeerRemoteVideoMediaReference>& reference) const;
    bool isNonRetiringHigherObservation(const Operation& operation, const DirectCallState& state) const;
    CallMediaCalleeRuntimeResult finish(const std::shared_ptr<Operation>& operation,
                                        const CallMediaCalleeRuntimeResult& result);
    CallMediaCalleeRuntimeResult endedByError(const Operation& operation, std::exception_ptr error) const;
    void publish(CallMediaCalleeRuntimeSnapshot snapshot);
    void publishIfCurrent(const std::shared_ptr<Operation>& operation, CallMediaCalleeRuntimePhase phase);
    void onSignal(const CallSignalEvent& event);
    void onStreamFailure();
    void cancelCurrentOperation();
    void retainRefusedOffer(const CallSignalEvent& event);
    void retryRetainedOffer();
    void requestRecoveryAfter(const AcceptedOffer& offer, const CallMediaCalleeRuntimeResult& result);
    void onInitialGraphInvalidated(const std::weak_ptr<Operation>& operation,
                                   const std::shared_ptr<CallPeerHandleLifetimeToken>& graphToken,
                                   const std::shared_ptr<const CallPeerLocalVideoSenderMutationIdentity>& senderIdentity,
                                   const CallMediaRemoteDescriptionIdentity& identity, const QString& offerEventId);

    static QCoro::Task<void> runOperation(std::shared_ptr<CallMediaNegotiationCalleeRuntimeCoordinator> self,
                                          std::shared_ptr<Operation> operation);
    static QCoro::Task<CallMediaCalleeRuntimeResult> runSteps(
        std::shared_ptr<CallMediaNegotiationCalleeRuntimeCoordinator> self, std::shared_ptr<Operation> operation);
    static QCoro::Task<void> runDisposal(std::shared_ptr<CallMediaNegotiationCalleeRuntimeCoordinator> self,
                                         async::Completer<void> disposal, std::shared_ptr<Operation> running);

    Dependencies _deps;
    // Follows the server's state across every observation; a fresh one classifies each offer.
    CallMediaNegotiationCoordinator _intents;
    CallMediaCalleeRuntimeSnapshot _snapshot;
    std::map<std::uint64_t, CallMediaCalleeRuntimeListener> _listeners;
    std::uint64_t _nextListenerKey = 0;
    std::optional<async::StreamSubscription> _signalSubscription;
    std::shared_ptr<Operation> _operation;
    std::shared_ptr<const CallMediaNegotiationPhysicalApplyEligibility> _eligibility;
    std::map<CallMediaRemoteDescriptionIdentity, std::shared_ptr<const SeenOffer>> _seen;
    std::set<CallMediaRemoteDescriptionIdentity> _conflicted;
    std::map<CallMediaRemoteDescriptionIdentity, std::shared_ptr<const CompletedOffer>> _completed;
    std::map<CallGeneration, std::int64_t> _highestOfferedRevision;
    // The latest offer refused only because another one ran or the connection was not ready: it
    // is tried again once nothing runs, since the caller never sends it a second time.
    std::optional<CallSignalEvent> _retainedOffer;
    // The (call, media revision) pairs for which a failed run already asked for recovery.
    std::set<std::pair<QString, std::int64_t>> _recoveryRequested;
    std::optional<async::Future<void>> _disposal;
    int _processDepth = 0;
    bool _started = false;
    bool _disposed = false;
};

}  // namespace trivalo::calls
