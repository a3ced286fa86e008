/*
 * Runs the callee's side of one media switch at a time. Offers with a media revision pass from
 * onSignal through process to admit, which judges them against the present call state;
 * processOffer then sorts out conflicts, repeats and busy periods, and startOperation launches
 * runOperation, whose steps are in runSteps. The maps keyed by identity outlive single runs and
 * recognise re-deliveries, while _operation marks the run in progress. State can change at a
 * suspension, so the run tests isOperationCurrent again before it builds on a step's result. An
 * offer refused as busy or not ready is kept for refresh to retry.
 */
#include "features/calls/data/negotiation/call_media_callee_negotiation_runtime.h"

#include "core/async/scheduler.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_negotiation_coordinator.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/negotiation/call_media_answer_creation.h"
#include "features/calls/data/negotiation/call_media_answer_signaling.h"
#include "features/calls/data/negotiation/call_media_callee_initial_video_graph.h"
#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"
#include "features/calls/data/negotiation/call_media_offer_application.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"
#include "features/calls/data/negotiation/call_media_pre_answer_preparation.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "features/calls/domain/direct_call_state.h"

#include <QCryptographicHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace trivalo::calls {

namespace {

using Disposition = CallMediaCalleeRuntimeDisposition;
using Phase = CallMediaCalleeRuntimePhase;
using Result = CallMediaCalleeRuntimeResult;
using Snapshot = CallMediaCalleeRuntimeSnapshot;
using Observation = detail::CallMediaCalleeVideoBindingObservation;

// Lets SeenOffer remember an SDP without storing it. The comparison is exact: an offer whose text
// differs by a single space has another fingerprint and counts as a different offer.
QString sdpFingerprintOf(const QString& sdp) {
    return QString::fromLatin1(QCryptographicHash::hash(sdp.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The phases that concern no offer.
Snapshot phaseOnly(Phase phase) {
    Snapshot snapshot;
    snapshot.phase = phase;
    return snapshot;
}

// The end of some other call doesn't count, so an older call left in lastTerminalCall can't stop
// this one.
bool isTerminalCallOf(const std::optional<DirectCallSession>& call, const QString& callId) {
    return call && call->callId == callId && call->isTerminal();
}

// The value of `value`, or none as soon as one of `stops` completes first. The value's error
// passes through; the step itself is never cancelled, its late result is simply not awaited.
template<class T>
async::Future<std::optional<T>> unlessStopped(async::Future<T> value, const std::vector<async::Future<void>>& stops) {
    // The callbacks share this completer, and each tests isCompleted first: the earliest one
    // decides, and a later one would otherwise complete it a second time.
    async::Completer<std::optional<T>> outcome;
    value.then(
        [outcome](const T& result) mutable {
            if (!outcome.isCompleted()) outcome.complete(std::optional<T>(result));
        },
        [outcome](std::exception_ptr error) mutable {
            if (!outcome.isCompleted()) outcome.completeError(error);
        });
    for (const auto& stop : stops) {
        stop.then([outcome]() mutable {
            if (!outcome.isCompleted()) outcome.complete(std::nullopt);
        });
    }
    return outcome.future();
}

// Resumes its awaiter only after every microtask queued before it: an arming that fails at once is
// observed before anything is applied.
async::Future<void> afterQueuedWork() {
    async::Completer<void> turn;
    async::scheduleMicrotask([turn]() mutable { turn.complete(); });
    return turn.future();
}

// The incoming video binding the engine already holds, with its remote track still live: the
// connection's for good once an exchange created it, whatever became of that exchange.
std::shared_ptr<CallPeerVideoMediaBinding> bindingOfAnEarlierExchange(
    const std::shared_ptr<CallMediaNegotiationPreAnswerPeer>& peer) {
    // A missing peer, a missing binding and a binding whose remote reference is no longer valid
    // all give null, and runSteps then goes on to arm a new expectation.
    auto binding = peer ? peer->currentVideoMediaBinding() : nullptr;
    if (!binding || binding->origin() != CallPeerVideoMediaBindingOrigin::calleeRemoteTrackEvent) return nullptr;
    const auto reference = binding->remoteMediaReference();
    return reference && reference->isValid() ? binding : nullptr;
}

// Picks the endings after which the caller may be waiting for an answer that this run won't give.
// Success is left out, and so are endings such as stale, busy or notReady, where the offer is no
// longer wanted or was kept for another try.
bool endsWithoutAnswerAfterTrying(Disposition disposition) {
    switch (disposition) {
    case Disposition::boundaryFailure:
    case Disposition::remoteDescriptionRejected:
    case Disposition::preparationRejected:
    case Disposition::answerRejected:
    case Disposition::evidenceMismatch: return true;
    default: return false;
    }
}

}  // namespace

QString toName(CallMediaCalleeRuntimePhase phase) {
    switch (phase) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::applyingRemoteDescription: return QStringLiteral("applyingRemoteDescription");
    case Phase::preparingAnswer: return QStringLiteral("preparingAnswer");
    case Phase::creatingLocalAnswer: return QStringLiteral("creatingLocalAnswer");
    case Phase::signalingAnswer: return QStringLiteral("signalingAnswer");
    case Phase::localAnswerApplied: return QStringLiteral("localAnswerApplied");
    case Phase::eligible: return QStringLiteral("eligible");
    case Phase::rejected: return QStringLiteral("rejected");
    case Phase::failed: return QStringLiteral("failed");
    case Phase::disposed: return QStringLiteral("disposed");
    }
    return QStringLiteral("unknown");
}

QString toName(CallMediaCalleeRuntimeDisposition disposition) {
    switch (disposition) {
    case Disposition::ignored: return QStringLiteral("ignored");
    case Disposition::disposed: return QStringLiteral("disposed");
    case Disposition::stale: return QStringLiteral("stale");
    case Disposition::notCallee: return QStringLiteral("notCallee");
    case Disposition::notReady: return QStringLiteral("notReady");
    case Disposition::conflict: return QStringLiteral("conflict");
    case Disposition::busy: return QStringLiteral("busy");
    case Disposition::duplicate: return QStringLiteral("duplicate");
    case Disposition::boundaryFailure: return QStringLiteral("boundaryFailure");
    case Disposition::remoteDescriptionRejected: return QStringLiteral("remoteDescriptionRejected");
    case Disposition::preparationRejected: return QStringLiteral("preparationRejected");
    case Disposition::answerRejected: return QStringLiteral("answerRejected");
    case Disposition::evidenceMismatch: return QStringLiteral("evidenceMismatch");
    case Disposition::localAnswerApplied: return QStringLiteral("localAnswerApplied");
    }
    return QStringLiteral("unknown");
}

// ---- Records ------------------------------------------------------------------------------------

struct CallMediaNegotiationCalleeRuntimeCoordinator::AcceptedOffer {
    // What held when the offer was admitted. The run compares these values with fresh readings for
    // as long as it lasts, so they must stay as they are; updating one during the run would hide
    // the change it is there to reveal.
    CallSignalEvent event;
    CallOfferSignal offer;
    CallMediaNegotiationIntent intent;
    std::int64_t readyToken = 0;
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken;
    DirectCallKind callKind = DirectCallKind::voice;
    DirectCallKind bootstrapKind = DirectCallKind::voice;
    CallMediaRemoteDescriptionIdentity identity;
    QString sdpFingerprint;

    // readyToken isn't compared: the same offer delivered again under a newer ready token still
    // joins the running operation, whose own currency test judges the older token.
    bool matches(const AcceptedOffer& other) const {
        return identity == other.identity && intent == other.intent && callKind == other.callKind
               && bootstrapKind == other.bootstrapKind && handleToken == other.handleToken
               && event.eventId == other.event.eventId && sdpFingerprint == other.sdpFingerprint;
    }
};

// The part of an offer that outlasts its run, enough to tell a re-delivery from a different offer
// under the same identity. With event id A and fingerprint X stored, A with X can match, while A
// with Y or B with X can't. A changed intent or handle token also counts as different.
struct CallMediaNegotiationCalleeRuntimeCoordinator::SeenOffer {
    QString eventId;
    QString sdpFingerprint;
    CallMediaNegotiationIntent intent;
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken;

    bool matches(const AcceptedOffer& offer) const {
        return eventId == offer.event.eventId && sdpFingerprint == offer.sdpFingerprint && intent == offer.intent
               && handleToken == offer.handleToken;
    }
};

// The graph is kept beside the result so that a re-delivered offer gets the stored success only
// while the sender it was answered with is still current. It is null for a switch to voice and for
// an incoming binding, and then the result is returned without that test.
struct CallMediaNegotiationCalleeRuntimeCoordinator::CompletedOffer {
    CallMediaCalleeRuntimeResult result;
    std::shared_ptr<const CallMediaCalleeInitialVideoGraph> graph;
};

// Either accepted is set or refusal gives the reason. On an accepted offer refusal carries no
// meaning, and admit just fills the field with stale.
struct CallMediaNegotiationCalleeRuntimeCoordinator::Admission {
    std::optional<AcceptedOffer> accepted;
    Disposition refusal = Disposition::stale;
};

// One run's changing state, shared by the coroutine, the coordinator and the callbacks. Callbacks
// that may fire long after the run hold it weakly, so a handle token or graph doesn't keep a
// finished run in memory.
struct CallMediaNegotiationCalleeRuntimeCoordinator::Operation {
    explicit Operation(AcceptedOffer offer) : accepted(std::move(offer)) {}

    AcceptedOffer accepted;
    std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease> lease;
    // The peer on which the incoming video binding was armed, so that a failed remote description
    // or an expired wait can drop the expectation again.
    std::shared_ptr<CallMediaNegotiationPreAnswerPeer> armedPeer;
    std::shared_ptr<const CallMediaCalleeInitialVideoGraph> graph;
    std::optional<Observation> observation;
    // Completes with a failed observation instead of an error. It is empty when nothing was armed,
    // which is how runSteps later tells an earlier exchange's binding from one it still has to
    // wait for.
    std::optional<async::Future<Observation>> observationFuture;
    async::Completer<CallMediaCalleeRuntimeResult> result;
    // Completing this doesn't interrupt a step in progress. It makes isCancelled true for the next
    // check and ends the waits that watch it.
    async::Completer<void> cancellation;
    // While waiting for the incoming binding, and from answer signalling to the end of the run: the
    // only stretches in which refresh may end the run.
    bool awaitingBoundary = false;
    // Set once the lease has been given back, before answer signalling or at the end of the run.
    // From then on the currency tests stop asking for a current lease, which the run no longer
    // holds.
    bool leaseReleased = false;

    Result resultWith(Disposition disposition) const {
        return Result{disposition, accepted.identity, accepted.event.eventId, std::nullopt};
    }
    void cancel() {
        if (!cancellation.isCompleted()) cancellation.complete();
    }
    bool isCancelled() const { return cancellation.isCompleted(); }
    // Both runSteps and runOperation call this, so the second call must do nothing. The flag is
    // set before release() so that a currency test made by a listener during the release already
    // treats the lease as given back.
    void releaseLease() {
        if (leaseReleased) return;
        leaseReleased = true;
        if (lease) lease->release();
    }
};

// ---- Construction, listeners, intake ------------------------------------------------------------

CallMediaNegotiationCalleeRuntimeCoordinator::CallMediaNegotiationCalleeRuntimeCoordinator(Dependencies dependencies)
    : _deps(std::move(dependencies)), _intents(_deps.callId, _deps.currentUserId) {}

// Cancels just the subscription; the step objects are disposed by dispose(). A running coroutine
// holds the coordinator by shared pointer, so this can't run while a run is still under way.
CallMediaNegotiationCalleeRuntimeCoordinator::~CallMediaNegotiationCalleeRuntimeCoordinator() {
    if (_signalSubscription) _signalSubscription->cancel();
}

// Needs a coordinator owned by a shared_ptr: without one weak_from_this is empty and the callbacks
// do nothing. A second call, or one after dispose, has no effect.
void CallMediaNegotiationCalleeRuntimeCoordinator::start() {
    if (_started || _disposed) return;
    _started = true;
    const std::weak_ptr<CallMediaNegotiationCalleeRuntimeCoordinator> weak = weak_from_this();
    _signalSubscription = _deps.signalEvents.listen(
        [weak](const CallSignalEvent& event) {
            if (const auto self = weak.lock()) self->onSignal(event);
        },
        [weak](std::exception_ptr) {
            if (const auto self = weak.lock()) self->onStreamFailure();
        },
        [weak] {
            // A stream that closes is handled like one that failed: no further offer can arrive
            // through it.
            if (const auto self = weak.lock()) self->onStreamFailure();
        });
}

// The returned function may be called more than once and after the coordinator is gone. A new
// listener isn't told the present snapshot; it first hears the next publish.
std::function<void()> CallMediaNegotiationCalleeRuntimeCoordinator::listen(CallMediaCalleeRuntimeListener listener) {
    if (_disposed || !listener) return [] {};
    const std::uint64_t key = _nextListenerKey++;
    _listeners.emplace(key, std::move(listener));
    const std::weak_ptr<CallMediaNegotiationCalleeRuntimeCoordinator> weak = weak_from_this();
    return [weak, key] {
        if (const auto self = weak.lock()) self->_listeners.erase(key);
    };
}

// Goes through a copy of the listeners with a copy of the snapshot, because a listener may
// subscribe, unsubscribe or cause another publish while it runs. A listener removed during a round
// is therefore still called in that round, and after a nested publish the outer round goes on
// delivering its older snapshot.
void CallMediaNegotiationCalleeRuntimeCoordinator::publish(CallMediaCalleeRuntimeSnapshot snapshot) {
    _snapshot = std::move(snapshot);
    std::vector<CallMediaCalleeRuntimeListener> listeners;
    listeners.reserve(_listeners.size());
    for (const auto& [key, listener] : _listeners) listeners.push_back(listener);
    const Snapshot published = _snapshot;
    for (const auto& listener : listeners) {
        // One listener's exception must neither keep the others from hearing the phase nor escape
        // into the run that published it.
        try {
            listener(published);
        } catch (...) {
        }
    }
}

// The future from process is dropped, since outcomes reach listeners as snapshots. An exception
// thrown while an offer is judged becomes the failed phase, unless a run is in progress, whose
// phase then stays in place.
void CallMediaNegotiationCalleeRuntimeCoordinator::onSignal(const CallSignalEvent& event) {
    try {
        process(event);
    } catch (...) {
        if (!_disposed && !_operation) publish(phaseOnly(Phase::failed));
    }
}

// Takes the eligibility away together with the run. The failed phase is published only when no run
// is in place; a cancelled run that is still unwinding reports its own ending through finish.
void CallMediaNegotiationCalleeRuntimeCoordinator::onStreamFailure() {
    cancelCurrentOperation();
    _eligibility.reset();
    if (!_disposed && !_operation) publish(phaseOnly(Phase::failed));
}

void CallMediaNegotiationCalleeRuntimeCoordinator::cancelCurrentOperation() {
    if (_operation) _operation->cancel();
}

// ---- process ------------------------------------------------------------------------------------

async::Future<CallMediaCalleeRuntimeResult> CallMediaNegotiationCalleeRuntimeCoordinator::process(
    const CallSignalEvent& event) {
    const auto* offer = event.signal.as<CallOfferSignal>();
    // Offers without a media revision belong to the ordinary negotiation of the peer generation.
    if (!offer || !offer->mediaRevision()) return async::Future<Result>::ready(Result{});
    // Counts nested calls, because a publish inside process can lead to another one. While it is
    // above zero refresh leaves the retained offer alone. The guard lowers it on every way out,
    // exceptions included.
    ++_processDepth;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{_processDepth};
    return processOffer(event, *offer);
}

// The order of the tests matters. Conflict is judged before repeats, so a condemned identity can't
// receive a stored success. The revision mark is raised before the busy test, so a newer offer
// outdates the running one even though it can't start yet.
async::Future<CallMediaCalleeRuntimeResult> CallMediaNegotiationCalleeRuntimeCoordinator::processOffer(
    const CallSignalEvent& event, const CallOfferSignal& offer) {
    const CallMediaRemoteDescriptionIdentity identity{event.callId, offer.peerGeneration(), *offer.mediaRevision()};
    const auto answered = [&](Disposition disposition) {
        return async::Future<Result>::ready(Result{disposition, identity, event.eventId, std::nullopt});
    };
    if (_disposed) return answered(Disposition::disposed);

    Admission admission = admit(event, offer);
    if (!admission.accepted) {
        // notReady alone is retained here, since the peer handle may still become usable for this
        // same offer. The other refusals say that the offer doesn't fit the present state.
        if (admission.refusal == Disposition::notReady) retainRefusedOffer(event);
        return answered(admission.refusal);
    }
    AcceptedOffer accepted = std::move(*admission.accepted);

    // A second, different offer for an identity condemns it for good: which of the two the caller
    // meant cannot be known, and answering either could pair our answer with the wrong offer.
    const bool wasConflicted = _conflicted.contains(identity);
    const auto seen = _seen.find(identity);
    if (wasConflicted || (seen != _seen.end() && !seen->second->matches(accepted))) {
        _conflicted.insert(identity);
        // An answer already given is withdrawn as well: its stored result goes, and the
        // eligibility is dropped whichever offer it came from.
        _completed.erase(identity);
        _eligibility.reset();
        if (_operation && _operation->accepted.identity == identity) _operation->cancel();
        const Result result{Disposition::conflict, identity, event.eventId, std::nullopt};
        // Published for the first conflict only; later offers under this identity just get the
        // conflict result. The null operation lets finish publish although no run produced the
        // result.
        if (!wasConflicted) finish(nullptr, result);
        return async::Future<Result>::ready(result);
    }

    // Revisions are ranked per call and peer generation, so a new generation may start below the
    // revision an older one reached. Within one pair, once 6 has been offered, 5 is stale, 6 goes
    // on to the tests below, and 7 raises the mark and removes the completed entries under 7.
    const CallGeneration pair{identity.callId, identity.peerGeneration};
    const auto highest = _highestOfferedRevision.find(pair);
    if (highest != _highestOfferedRevision.end() && identity.mediaRevision < highest->second) {
        return answered(Disposition::stale);
    }
    if (highest == _highestOfferedRevision.end() || highest->second < identity.mediaRevision) {
        _highestOfferedRevision[pair] = identity.mediaRevision;
        std::erase_if(_completed, [&](const auto& entry) {
            return entry.first.callId == identity.callId && entry.first.peerGeneration == identity.peerGeneration
                   && entry.first.mediaRevision < identity.mediaRevision;
        });
        // An older run that is waiting at a boundary fails its currency test against the new mark,
        // and isNonRetiringHigherObservation asks for the same mark, so this call cancels the run
        // now and doesn't leave it to its next check.
        refresh();
    }

    // The same offer delivered again joins the run and shares its result. After the busy test it
    // would be refused and retained instead.
    if (_operation && _operation->accepted.matches(accepted)) return _operation->result.future();
    if (const auto completed = _completed.find(identity); completed != _completed.end()) {
        // The sender may have gone since the answer was made, and the stored success would then
        // speak for a sender that no longer holds.
        if (completed->second->graph && !completed->second->graph->isCurrent()) return answered(Disposition::stale);
        return async::Future<Result>::ready(completed->second->result);
    }
    // A different offer that arrives during a run is kept for later. It isn't entered in _seen, so
    // its retry isn't mistaken for a duplicate.
    if (_operation) {
        retainRefusedOffer(event);
        return answered(Disposition::busy);
    }
    // Seen, but neither running nor completed: an earlier run of this very offer ended without an
    // answer, and the offer isn't run a second time.
    if (_seen.contains(identity)) return answered(Disposition::duplicate);
    return startOperation(std::move(accepted));
}

// Judges the offer by the state read now. The one thing it changes is _intents, whose snapshot the
// run's currency tests later compare with the accepted intent.
CallMediaNegotiationCalleeRuntimeCoordinator::Admission CallMediaNegotiationCalleeRuntimeCoordinator::admit(
    const CallSignalEvent& event, const CallOfferSignal& offer) {
    const auto refused = [](Disposition disposition) { return Admission{std::nullopt, disposition}; };
    if (!isValidMediaEventId(event.eventId) || offer.sdp().isEmpty()) return refused(Disposition::stale);

    const CallMediaNegotiationContextReaders& readers = _deps.readers;
    const DirectCallState state = readers.readState();
    // An accepted transition must be exactly one step ahead of what is applied. With 4 applied,
    // media revision 5 passes, while 4 and 6 are refused.
    if (state.media && state.media->transition
        && state.media->transition->status == DirectCallMediaTransitionStatus::accepted
        && state.media->mediaRevision != state.media->appliedMediaRevision + 1) {
        return refused(Disposition::stale);
    }

    // A coordinator that has seen nothing before: the classification of this state alone, which no
    // earlier observation can hold back.
    const QString userId = readers.readCurrentUserId();
    const std::int64_t peerGeneration = readers.readPeerGeneration();
    CallMediaNegotiationCoordinator classifier(_deps.callId, _deps.currentUserId);
    const std::optional<CallMediaNegotiationIntent> intent = classifier.observe(userId, peerGeneration, state)->intent;
    if (!intent) return refused(Disposition::stale);
    if (intent->role != CallMediaNegotiationIntentRole::calleeWaitingForRemoteOffer) {
        return refused(Disposition::notCallee);
    }

    const CallMediaNegotiationIntentIdentity& intended = intent->identity;
    // Call id, call revision, peer generation and media revision must all agree. If the intent
    // holds call revision 8, an event stamped 7 is refused, and so is one stamped 9.
    if (event.callId != intended.callId || event.callRevision != intent->callRevision
        || offer.peerGeneration() != intended.peerGeneration || *offer.mediaRevision() != intended.mediaRevision) {
        return refused(Disposition::stale);
    }
    // The one-step rule again, this time also for a state without an accepted transition, which
    // the first test let through, and tied to the intent's own revision.
    if (!state.media || state.media->mediaRevision != intended.mediaRevision
        || state.media->mediaRevision != state.media->appliedMediaRevision + 1) {
        return refused(Disposition::stale);
    }

    // Readiness is tested after the identity, so that notReady, the refusal that gets an offer
    // retained, goes only to an offer that otherwise fits.
    const std::optional<std::int64_t> readyToken = readers.readReadyToken();
    const std::shared_ptr<CallPeerHandleLifetimeToken> handleToken = readers.readHandleToken();
    if (!readyToken || !readers.isReadyTokenCurrent(*readyToken) || !handleToken || !handleToken->isValid()) {
        return refused(Disposition::notReady);
    }

    // The long-lived tracker has to reach the same intent as the fresh classifier. It has seen
    // earlier states and may hold back what this state alone would allow. isOperationCurrent reads
    // its snapshot, so it must have observed this state before the run starts.
    if (_intents.observe(userId, peerGeneration, state)->intent != intent) return refused(Disposition::stale);

    return Admission{AcceptedOffer{event, offer, *intent, *readyToken, handleToken, state.call->kind,
                                   _deps.readBootstrapGraphKind(),
                                   CallMediaRemoteDescriptionIdentity::fromIntentIdentity(intended),
                                   sdpFingerprintOf(offer.sdp())},
                     Disposition::stale};
}

// Makes the run current before taking the lease, and marks the offer as seen only after the early
// exits, so an offer that found the lease taken can still run later. Each early exit completes the
// result itself, because no coroutine has been started that would do it.
async::Future<CallMediaCalleeRuntimeResult> CallMediaNegotiationCalleeRuntimeCoordinator::startOperation(
    AcceptedOffer accepted) {
    const auto operation = std::make_shared<Operation>(std::move(accepted));
    const AcceptedOffer& offer = operation->accepted;
    const auto completedWith = [&](Disposition disposition) {
        operation->result.complete(operation->resultWith(disposition));
        return operation->result.future();
    };
    _operation = operation;

    // Acquisition tells the ordinary negotiation's listeners at once, so refresh runs here while the
    // new operation is already current; it is not awaiting a boundary, so refresh leaves it alone.
    std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease> lease;
    // If the acquisition throws, the offer is neither marked as seen nor retained: it runs again
    // only when it is delivered again.
    try {
        lease = _deps.acquireOrdinaryNegotiation(offer.identity.peerGeneration);
    } catch (...) {
        operation->cancel();
        if (_operation == operation) _operation.reset();
        if (!_disposed) publish(phaseOnly(Phase::failed));
        return completedWith(Disposition::boundaryFailure);
    }
    operation->lease = lease;
    if (!lease || !lease->isCurrent()) {
        operation->releaseLease();
        if (_operation == operation) _operation.reset();
        // Left unseen, so that the same offer may still run once the lease is free.
        retainRefusedOffer(offer.event);
        return completedWith(Disposition::busy);
    }
    // Listeners called during the acquisition may have changed the call or disposed the
    // coordinator, so the run is judged once more before anything is recorded.
    if (!isOperationCurrent(*operation)) {
        operation->releaseLease();
        if (_operation == operation) _operation.reset();
        return completedWith(Disposition::stale);
    }

    _seen[offer.identity] = std::make_shared<const SeenOffer>(
        SeenOffer{offer.event.eventId, offer.sdpFingerprint, offer.intent, offer.handleToken});
    // A retained copy of the offer that is now starting would otherwise be retried when this run
    // ends.
    if (_retainedOffer && _retainedOffer->eventId == offer.event.eventId) _retainedOffer.reset();
    const std::weak_ptr<Operation> weakOperation = operation;
    // Ends the run's waits as soon as the handle is gone, without a refresh having to notice it.
    offer.handleToken->invalidated().then([weakOperation] {
        if (const auto running = weakOperation.lock()) running->cancel();
    });
    publish(Snapshot{Phase::applyingRemoteDescription, offer.identity, offer.event.eventId, std::nullopt});
    // A QCoro task starts at once, so the first steps may already have run when this returns. The
    // coroutine takes both shared pointers by value, which keeps the coordinator and the operation
    // alive until it ends although the task is dropped.
    runOperation(shared_from_this(), operation);
    return operation->result.future();
}

// ---- Currency -----------------------------------------------------------------------------------

bool CallMediaNegotiationCalleeRuntimeCoordinator::isOperationCurrent(const Operation& operation) const {
    // Built from fresh readings at each call. It covers the run itself, its lease, the intent, the
    // call state, both tokens, the graph if there is one, and the revision mark; a single mismatch
    // means the run must not go on.
    try {
        const AcceptedOffer& offer = operation.accepted;
        if (_disposed || operation.isCancelled() || _operation.get() != &operation) return false;
        if (!operation.leaseReleased && !(operation.lease && operation.lease->isCurrent())) return false;
        if (_intents.snapshot()->intent != offer.intent) return false;
        if (!authoritiesMatch(offer)) return false;
        if (!_deps.readers.isReadyTokenCurrent(offer.readyToken)) return false;
        if (!offer.handleToken->isValid() || _deps.readers.readHandleToken() != offer.handleToken) return false;
        if (operation.graph && !initialGraphMatchesCurrent(*operation.graph, offer.handleToken)) return false;
        const auto highest = _highestOfferedRevision.find({offer.identity.callId, offer.identity.peerGeneration});
        // A newer offer of the same generation has raised the mark, so the older run ends here
        // even if the call state hasn't moved on yet.
        return highest != _highestOfferedRevision.end() && highest->second == offer.identity.mediaRevision;
    } catch (...) {
        // A reader that fails cannot vouch for anything.
        return false;
    }
}

// Compares present readings with those stored at admission and demands the state in which an
// answer is still wanted. For an offer of revision 5 that means media revision 5 with 4 applied
// and an accepted transition; as soon as 5 is applied, the offer no longer matches.
bool CallMediaNegotiationCalleeRuntimeCoordinator::authoritiesMatch(const AcceptedOffer& offer) const {
    const CallMediaNegotiationContextReaders& readers = _deps.readers;
    const CallMediaRemoteDescriptionIdentity& identity = offer.identity;
    const DirectCallState state = readers.readState();
    if (!state.call || state.call->status != DirectCallStatus::accepted) return false;
    const DirectCallSession& call = *state.call;
    if (call.callId != identity.callId || call.revision != offer.intent.callRevision || call.kind != offer.callKind) {
        return false;
    }
    if (_deps.readBootstrapGraphKind() != offer.bootstrapKind) return false;
    if (readers.readPeerGeneration() != identity.peerGeneration) return false;
    // The state may hold an accepted session while the same call is already recorded as ended, and
    // then the record decides.
    if (isTerminalCallOf(state.lastTerminalCall, identity.callId)) return false;
    const QString userId = readers.readCurrentUserId();
    if (!call.isParticipant(userId) || !call.isCallee(userId)) return false;
    if (!state.media) return false;
    const DirectCallMediaState& media = *state.media;
    if (media.callId != call.callId || media.mediaRevision != identity.mediaRevision) return false;
    if (media.appliedMediaRevision < 0 || media.appliedMediaRevision != media.mediaRevision - 1) return false;
    if (!media.transition) return false;
    const DirectCallMediaTransition& transition = *media.transition;
    // The intent, the transition and the media state must agree on the mode, and the transition
    // must name two different participants of this call.
    return transition.revision == media.mediaRevision
           && transition.status == DirectCallMediaTransitionStatus::accepted
           && transition.targetMode == offer.intent.targetMode && offer.intent.targetMode == media.mediaMode
           && call.isParticipant(transition.requesterUserId) && call.isParticipant(transition.targetUserId)
           && transition.requesterUserId != transition.targetUserId;
}

// Tests the stored graph and compares it with a fresh one from the peer by token and sender
// identity, so the two needn't be the same object. It asks isReadyForPreparation and not
// isCurrent, so a run that holds a graph also counts as stale while the sender is in the middle of
// a change.
bool CallMediaNegotiationCalleeRuntimeCoordinator::initialGraphMatchesCurrent(
    const CallMediaCalleeInitialVideoGraph& graph, const std::shared_ptr<CallPeerHandleLifetimeToken>& token) const {
    const auto peer = _deps.readPreAnswerPeer();
    if (!peer || peer->currentVideoMediaBinding()) return false;
    if (graph.handleToken() != token || !graph.isReadyForPreparation()) return false;
    const auto fresh = peer->currentInitialVideoGraph();
    return fresh && fresh->handleToken() == token && fresh->senderIdentity() == graph.senderIdentity();
}

// A reference taken earlier pins the exact remote media: a binding that is still the peer's but
// now holds another reference fails. A null reference skips that comparison, though the binding
// still needs a valid reference of its own.
bool CallMediaNegotiationCalleeRuntimeCoordinator::bindingMatches(
    const std::shared_ptr<CallPeerVideoMediaBinding>& binding,
    const std::shared_ptr<CallPeerRemoteVideoMediaReference>& reference) const {
    if (!binding || binding->origin() != CallPeerVideoMediaBindingOrigin::calleeRemoteTrackEvent) return false;
    const auto peer = _deps.readPreAnswerPeer();
    if (!peer || peer->currentVideoMediaBinding() != binding) return false;
    const auto current = binding->remoteMediaReference();
    if (!current || !current->isValid()) return false;
    return !reference || reference == current;
}

bool CallMediaNegotiationCalleeRuntimeCoordinator::isNonRetiringHigherObservation(const Operation& operation,
                                                                                 const DirectCallState& state) const {
    // Tells refresh whether a state with a newer media revision may leave a waiting run alone.
    // Apart from the media state, what the run rests on must still hold. For a run on 5, a state
    // at 6 with 6 applied and no transition ends it, and so does 6 with 5 applied when this callee
    // is to wait for its offer; 6 with 4 applied doesn't. Sparing the run only avoids the cancel:
    // its own next check still goes by isOperationCurrent.
    try {
        const AcceptedOffer& offer = operation.accepted;
        const CallMediaRemoteDescriptionIdentity& identity = offer.identity;
        const CallMediaNegotiationContextReaders& readers = _deps.readers;
        if (_disposed || operation.isCancelled() || _operation.get() != &operation) return false;

        if (!state.call) return false;
        const DirectCallSession& call = *state.call;
        if (call.callId != identity.callId || call.revision != offer.intent.callRevision || call.kind != offer.callKind
            || call.status != DirectCallStatus::accepted) {
            return false;
        }
        if (_deps.readBootstrapGraphKind() != offer.bootstrapKind) return false;
        if (!call.isCallee(readers.readCurrentUserId())) return false;
        if (isTerminalCallOf(state.lastTerminalCall, identity.callId)) return false;

        if (readers.readPeerGeneration() != identity.peerGeneration) return false;
        if (!readers.isReadyTokenCurrent(offer.readyToken)) return false;
        if (!offer.handleToken->isValid() || readers.readHandleToken() != offer.handleToken) return false;
        if (!operation.leaseReleased && !(operation.lease && operation.lease->isCurrent())) return false;
        if (_intents.snapshot()->intent != offer.intent) return false;
        const auto highest = _highestOfferedRevision.find({identity.callId, identity.peerGeneration});
        if (highest == _highestOfferedRevision.end() || highest->second != identity.mediaRevision) return false;

        if (!state.media || state.media->mediaRevision <= identity.mediaRevision) return false;
        const DirectCallMediaState& media = *state.media;
        const std::int64_t newer = media.mediaRevision;
        if (media.callId == call.callId && media.appliedMediaRevision == newer && !media.transition) return false;

        // A fresh classifier judges this state alone and leaves _intents, which the run is
        // compared with, untouched.
        CallMediaNegotiationCoordinator classifier(_deps.callId, _deps.currentUserId);
        const auto intent = classifier.observe(readers.readCurrentUserId(), readers.readPeerGeneration(), state)->intent;
        return !intent || intent->role != CallMediaNegotiationIntentRole::calleeWaitingForRemoteOffer
               || media.appliedMediaRevision != newer - 1;
    } catch (...) {
        return false;
    }
}

// ---- Finishing, refresh, eligibility ----------------------------------------------------------

CallMediaCalleeRuntimeResult CallMediaNegotiationCalleeRuntimeCoordinator::finish(
    const std::shared_ptr<Operation>& operation, const CallMediaCalleeRuntimeResult& result) {
    // A run that is no longer the current operation publishes nothing: another one speaks now.
    if (!_disposed && (!operation || _operation == operation)) {
        // A success is shown as eligible only if the evaluator's verdict still holds at this
        // moment, otherwise as localAnswerApplied. The other dispositions are shown as rejected,
        // and the result inside the snapshot tells them apart.
        Phase phase = Phase::rejected;
        if (result.disposition == Disposition::localAnswerApplied) {
            phase = currentPhysicalApplyEligibility() ? Phase::eligible : Phase::localAnswerApplied;
        }
        publish(Snapshot{phase, result.identity, result.offerEventId, result});
    }
    return result;
}

// Brings outside changes to bear between the run's own checks. An ended call cancels the run
// whatever it is doing; other changes cancel it only at a boundary; a retained offer gets its turn
// once nothing is running.
void CallMediaNegotiationCalleeRuntimeCoordinator::refresh() {
    if (_disposed) return;
    const DirectCallState state = _deps.readers.readState();
    if (isTerminalCallOf(state.call, _deps.callId) || isTerminalCallOf(state.lastTerminalCall, _deps.callId)) {
        _intents.observe(_deps.readers.readCurrentUserId(), _deps.readers.readPeerGeneration(), state);
        cancelCurrentOperation();
    }
    // A run in the middle of any other step isn't cancelled here: the step finishes, and the check
    // after it decides.
    if (_operation && _operation->awaitingBoundary && !isOperationCurrent(*_operation)
        && !isNonRetiringHigherObservation(*_operation, state)) {
        _operation->cancel();
    }
    // Never from inside process (which calls refresh itself): the offer in hand comes first.
    if (!_operation && _retainedOffer && _processDepth == 0) retryRetainedOffer();
}

std::shared_ptr<const CallMediaNegotiationPhysicalApplyEligibility>
CallMediaNegotiationCalleeRuntimeCoordinator::currentPhysicalApplyEligibility() const {
    // Asks the evaluator anew at each call and doesn't clear _eligibility, so a verdict that fails
    // the test is withheld, not forgotten. An evaluator that throws counts as a no.
    if (_disposed || !_eligibility || !_deps.eligibility) return nullptr;
    try {
        return _deps.eligibility->isCurrent(_eligibility) ? _eligibility : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// ---- Refused offers and recovery ----------------------------------------------------------------

void CallMediaNegotiationCalleeRuntimeCoordinator::retainRefusedOffer(const CallSignalEvent& event) {
    // One, the latest: an older offer never gets this far once the server asks for a newer one, so
    // the last refused is the one the caller waits on.
    if (!_disposed) _retainedOffer = event;
}

void CallMediaNegotiationCalleeRuntimeCoordinator::retryRetainedOffer() {
    if (_disposed || _operation || !_retainedOffer) return;
    // Taken out before process runs, because process may retain the same offer again when it is
    // busy or not ready. Clearing the slot afterwards would lose it.
    const CallSignalEvent event = std::move(*_retainedOffer);
    _retainedOffer.reset();
    // process judges it afresh: an offer the server no longer asks for ends stale and is dropped.
    try {
        process(event);
    } catch (...) {
    }
}

// Reads the state anew and asks for recovery only if the switch is still open as the offer found
// it: the call accepted, the same media revision with the one before it applied, the transition
// accepted and the peer generation unchanged.
void CallMediaNegotiationCalleeRuntimeCoordinator::requestRecoveryAfter(const AcceptedOffer& offer,
                                                                        const CallMediaCalleeRuntimeResult& result) {
    if (_disposed || !_deps.requestRecovery || !endsWithoutAnswerAfterTrying(result.disposition)) return;
    try {
        const CallMediaRemoteDescriptionIdentity& identity = offer.identity;
        const DirectCallState state = _deps.readers.readState();
        if (!state.call || state.call->callId != identity.callId || state.call->status != DirectCallStatus::accepted) {
            return;
        }
        if (!state.media) return;
        const DirectCallMediaState& media = *state.media;
        if (media.callId != identity.callId || media.mediaRevision != identity.mediaRevision
            || media.appliedMediaRevision != identity.mediaRevision - 1 || !media.transition
            || media.transition->revision != identity.mediaRevision
            || media.transition->status != DirectCallMediaTransitionStatus::accepted) {
            return;
        }
        if (_deps.readers.readPeerGeneration() != identity.peerGeneration) return;
        // Recorded before the request goes out, and keyed without the peer generation: a switch to
        // revision 5 asks once, even if the attempt at the next generation fails on 5 as well.
        if (!_recoveryRequested.insert({identity.callId, identity.mediaRevision}).second) return;
        _deps.requestRecovery(identity.peerGeneration);
    } catch (...) {
        // The switch stays unapplied; nothing here can make it worse.
    }
}

// Can fire during the run or long after it. A running operation is cancelled. An eligibility
// already granted is withdrawn only if its evidence rests on this very graph, by token and sender
// identity, so one that rests on other evidence stays.
void CallMediaNegotiationCalleeRuntimeCoordinator::onInitialGraphInvalidated(
    const std::weak_ptr<Operation>& weakOperation, const std::shared_ptr<CallPeerHandleLifetimeToken>& graphToken,
    const CallPeerLocalVideoSenderMutationIdentityPtr& senderIdentity, const CallMediaRemoteDescriptionIdentity& identity,
    const QString& offerEventId) {
    if (const auto running = weakOperation.lock()) running->cancel();
    if (_disposed || !_eligibility) return;
    const auto evidence =
        std::dynamic_pointer_cast<const CallMediaCalleeNegotiationCompletionEvidence>(_eligibility->evidence());
    const auto graphEvidence =
        evidence ? std::dynamic_pointer_cast<const CallMediaCalleeInitialVideoGraphPreparationEvidence>(
                       evidence->videoPreparation())
                 : nullptr;
    if (!graphEvidence || !graphEvidence->graph() || graphEvidence->graph()->handleToken() != graphToken
        || graphEvidence->graph()->senderIdentity() != senderIdentity) {
        return;
    }
    _eligibility.reset();
    publish(Snapshot{Phase::rejected, identity, offerEventId, std::nullopt});
}

// ---- The run ------------------------------------------------------------------------------------

CallMediaCalleeRuntimeResult CallMediaNegotiationCalleeRuntimeCoordinator::endedByError(const Operation& operation,
                                                                                        std::exception_ptr error) const {
    // An error counts as a boundaryFailure only while the run is current. Otherwise the ending is
    // stale or disposed and the error is dropped, so requestRecoveryAfter asks for nothing on its
    // account.
    if (!isOperationCurrent(operation)) {
        return operation.resultWith(_disposed ? Disposition::disposed : Disposition::stale);
    }
    Result result = operation.resultWith(Disposition::boundaryFailure);
    try {
        // Rethrown just to learn its type: an outbound failure adds its kind to the result, and
        // other errors leave the result as it is.
        std::rethrow_exception(error);
    } catch (const CallPeerSignalingOutboundFailure& failure) {
        result.outboundFailureKind = failure.kind();
    } catch (...) {
    }
    return result;
}

void CallMediaNegotiationCalleeRuntimeCoordinator::publishIfCurrent(const std::shared_ptr<Operation>& operation,
                                                                    CallMediaCalleeRuntimePhase phase) {
    // A run that has gone stale must not overwrite the phase shown now. Callers check currency
    // again afterwards, because a listener may have changed the state during the publish.
    if (!isOperationCurrent(*operation)) return;
    publish(Snapshot{phase, operation->accepted.identity, operation->accepted.event.eventId, std::nullopt});
}

// Brings normal endings and exceptions of runSteps to the same clean-up. The result is completed
// last, so whoever awaits it, runDisposal included, finds the lease returned and the run no longer
// current.
QCoro::Task<void> CallMediaNegotiationCalleeRuntimeCoordinator::runOperation(
    std::shared_ptr<CallMediaNegotiationCalleeRuntimeCoordinator> self, std::shared_ptr<Operation> operation) {
    std::optional<Result> result;
    std::exception_ptr failure;
    try {
        std::optional<Result> ended;
        std::exception_ptr stepError;
        try {
            ended = co_await runSteps(self, operation);
        } catch (...) {
            stepError = std::current_exception();
        }
        // ended is empty only when runSteps threw, so stepError is set whenever it is used here.
        if (!ended) ended = self->endedByError(*operation, stepError);
        result = self->finish(operation, *ended);
    } catch (...) {
        failure = std::current_exception();
    }

    // However the run ended, the lease goes back (before the operation stops being current, so that
    // whoever hears of the release sees this run still in place) and the run lets go.
    try {
        operation->releaseLease();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (self->_operation == operation) self->_operation.reset();
    // Comes after _operation is cleared, so that an offer delivered from within the recovery
    // request isn't refused as busy.
    if (result) self->requestRecoveryAfter(operation->accepted, *result);
    if (self->_retainedOffer && !self->_disposed) {
        // The microtask lets this run complete its result before the retained offer is tried, and
        // the weak pointer keeps the pending retry from prolonging the coordinator's life.
        const std::weak_ptr<CallMediaNegotiationCalleeRuntimeCoordinator> weak = self;
        async::scheduleMicrotask([weak] {
            if (const auto runtime = weak.lock()) runtime->refresh();
        });
    }
    // A lease release that throws outweighs a result that was already published: those awaiting
    // the run then get the error.
    if (failure) {
        operation->result.completeError(failure);
    } else {
        operation->result.complete(*result);
    }
}

// The order of the steps is binding: arm before applying, prepare before answering, record before
// sending, and build the evidence from what the sending returned. A step's result is compared with
// this offer's identity and event id, so that one belonging to another exchange ends the run as
// evidenceMismatch.
QCoro::Task<CallMediaCalleeRuntimeResult> CallMediaNegotiationCalleeRuntimeCoordinator::runSteps(
    std::shared_ptr<CallMediaNegotiationCalleeRuntimeCoordinator> self, std::shared_ptr<Operation> operation) {
    const AcceptedOffer& offer = operation->accepted;
    const CallMediaRemoteDescriptionIdentity& identity = offer.identity;
    const CallMediaNegotiationIntent& intent = offer.intent;
    const QString& offerEventId = offer.event.eventId;
    const auto current = [&] { return self->isOperationCurrent(*operation); };
    const auto end = [&](Disposition disposition) { return operation->resultWith(disposition); };
    // dispose also cancels the run, so a loss of currency alone doesn't tell the cause; _disposed
    // does.
    const auto endStale = [&] { return end(self->_disposed ? Disposition::disposed : Disposition::stale); };

    if (!current()) co_return endStale();

    if (intent.targetMode == DirectCallMediaMode::video) {
        const auto peer = self->_deps.readPreAnswerPeer();
        if (!current()) co_return endStale();
        if (offer.bootstrapKind == DirectCallKind::video) {
            // Built for video: the initial sender must be answered with as it is, and no other video
            // binding may exist. Nothing incoming is expected.
            const auto graph = peer ? peer->currentInitialVideoGraph() : nullptr;
            if (!graph || !self->initialGraphMatchesCurrent(*graph, offer.handleToken)) {
                co_return end(Disposition::evidenceMismatch);
            }
            // From here on isOperationCurrent tests this graph too, so a video binding that
            // appears during the run, or a replaced sender, makes the run stale.
            operation->graph = graph;
            const std::weak_ptr<CallMediaNegotiationCalleeRuntimeCoordinator> weakSelf = self;
            const std::weak_ptr<Operation> weakOperation = operation;
            // The captures are copies. identity and offerEventId are references into the operation
            // here, and the callback can fire after the operation and this coroutine are gone.
            graph->invalidated().then([weakSelf, weakOperation, token = graph->handleToken(),
                                       sender = graph->senderIdentity(), identity, offerEventId] {
                if (const auto runtime = weakSelf.lock()) {
                    runtime->onInitialGraphInvalidated(weakOperation, token, sender, identity, offerEventId);
                }
            });
        } else if (const auto earlier = bindingOfAnEarlierExchange(peer)) {
            // An earlier exchange of this call already made the video transceiver (a switch whose
            // answer was lost, then answered again at the next peer generation): the offer raises
            // no new track for it, so its binding is taken as it is. Nothing is armed, and a failing
            // run leaves the binding to the connection, where the next attempt finds it again.
            operation->observation = Observation::available(earlier);
        } else {
            // Built for voice: the offer's video section creates the binding, so it is armed before
            // the offer is applied.
            operation->armedPeer = peer;
            try {
                // Thrown inside the try so that a missing peer ends like an arming that throws: as
                // a failed observation and then a boundaryFailure.
                if (!peer) throw async::StateError(QString::fromLatin1("No pre-answer peer to arm."));
                const auto armed = peer->armIncomingVideoMediaBindingExpectation();
                async::Completer<Observation> observed;
                const std::weak_ptr<Operation> weakOperation = operation;
                // The outcome goes to two places. The operation's field shows an immediate failure
                // right after the queued work, and the future is awaited once the offer has been
                // applied, so a binding that arrives before then isn't lost.
                armed.then(
                    [observed, weakOperation](const std::shared_ptr<CallPeerVideoMediaBinding>& binding) mutable {
                        const Observation observation = Observation::available(binding);
                        if (const auto running = weakOperation.lock()) running->observation = observation;
                        observed.complete(observation);
                    },
                    [observed, weakOperation](std::exception_ptr) mutable {
                        const Observation observation = Observation::failed();
                        if (const auto running = weakOperation.lock()) running->observation = observation;
                        observed.complete(observation);
                    });
                operation->observationFuture = observed.future();
            } catch (...) {
                operation->observation = Observation::failed();
            }
            co_await afterQueuedWork();
            if (!current()) co_return endStale();
            // An expectation that is still open may go on. A failure already known, or an arming
            // that gave no future, ends the run before the offer is applied.
            if ((operation->observation && operation->observation->isFailed()) || !operation->observationFuture) {
                co_return end(Disposition::boundaryFailure);
            }
        }
    }

    if (!current()) co_return endStale();

    std::optional<CallMediaRemoteDescriptionResult> applied;
    try {
        applied = co_await self->_deps.applyRemoteOffer(offer.event);
    } catch (...) {
        // The armed expectation would otherwise take the next binding for this offer's.
        if (operation->armedPeer) {
            // An error in this clean-up is swallowed, so that the throw below passes on the one
            // that ended the application.
            try {
                operation->armedPeer->invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure();
            } catch (...) {
            }
        }
        throw;
    }
    const CallMediaRemoteDescriptionResult& remote = *applied;
    if (!current()) co_return endStale();
    if (remote.disposition != CallMediaRemoteDescriptionDisposition::applied) {
        co_return end(Disposition::remoteDescriptionRejected);
    }
    const auto& record = remote.applied;
    // The applied disposition isn't enough: the record must describe this very offer, down to its
    // SDP text, or the answer created below could belong to another description.
    if (remote.identity != identity || remote.eventId != offerEventId || !record || record->identity != identity
        || record->callRevision != intent.callRevision || record->eventId != offerEventId
        || record->targetMode != intent.targetMode || record->description.type() != CallSessionDescriptionType::offer
        || record->description.sdp() != offer.offer.sdp()) {
        co_return end(Disposition::evidenceMismatch);
    }

    std::shared_ptr<CallPeerVideoMediaBinding> binding;
    std::shared_ptr<CallPeerRemoteVideoMediaReference> reference;
    // Reads binding and reference as they are when it is called, after the branches below have
    // filled them. The direction is asked for only after preparation, so the checks before that
    // use bindingMatches alone.
    const auto bindingSendsAndReceives = [&] {
        return self->bindingMatches(binding, reference)
               && binding->desiredDirection() == CallPeerVideoMediaDirection::sendRecv;
    };
    // An earlier exchange's binding needs no wait and is just tested again, since applying the
    // offer may have changed it. For a switch to voice, or with an initial graph, neither branch
    // runs and both pointers stay null.
    if (operation->observation && !operation->observationFuture && !operation->observation->isFailed()) {
        binding = operation->observation->binding();
        reference = binding ? binding->remoteMediaReference() : nullptr;
        if (!self->bindingMatches(binding, reference)) co_return end(Disposition::evidenceMismatch);
    } else if (operation->observationFuture) {
        // Bounded: this wait holds the ordinary negotiation lease, and a track that never comes
        // must not keep the connection's recovery out for good.
        async::Completer<void> limit;
        auto timer = self->_deps.clock.createTimer(incomingVideoBindingWaitLimit, [limit]() mutable {
            if (!limit.isCompleted()) limit.complete();
        });
        operation->awaitingBoundary = true;
        const std::vector<async::Future<void>> stops{operation->cancellation.future(), limit.future()};
        const std::optional<Observation> observation = co_await unlessStopped(*operation->observationFuture, stops);
        operation->awaitingBoundary = false;
        timer.reset();
        // A cancel and an expired limit both give no observation, so limit tells which it was. The
        // expired expectation is dropped, lest a later binding be taken for this offer's, and the
        // ending is boundaryFailure, for which requestRecoveryAfter may ask for recovery.
        if (!observation && limit.isCompleted()) {
            if (operation->armedPeer) {
                try {
                    operation->armedPeer->invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure();
                } catch (...) {
                }
            }
            if (!current()) co_return endStale();
            co_return end(Disposition::boundaryFailure);
        }
        if (!current() || !observation) co_return endStale();
        if (observation->isFailed()) co_return end(Disposition::boundaryFailure);
        binding = observation->binding();
        reference = binding ? binding->remoteMediaReference() : nullptr;
        if (!self->bindingMatches(binding, reference)) co_return end(Disposition::evidenceMismatch);
    }

    self->publishIfCurrent(operation, Phase::preparingAnswer);
    if (!current()) co_return endStale();

    // At most one of the two is set: the binding on a connection built for voice, the graph on one
    // built for video, and neither when the switch is to voice.
    const CallMediaNegotiationPreAnswerPreparationOptions preparation{binding, operation->graph};
    const CallMediaNegotiationPreAnswerPreparationResult prepared = co_await self->_deps.prepare(remote, preparation);
    if (!current()) co_return endStale();
    if (prepared.disposition != CallMediaNegotiationPreAnswerPreparationDisposition::prepared) {
        co_return end(Disposition::preparationRejected);
    }
    // The target and the way the connection was built decide which preparation must have taken
    // place. A voice target expects none, even on a connection built for video; a different kind
    // ends the run before an answer is created.
    const auto expectedKind = record->targetMode != DirectCallMediaMode::video
                                  ? CallMediaNegotiationPreAnswerPreparationKind::none
                              : offer.bootstrapKind == DirectCallKind::video
                                  ? CallMediaNegotiationPreAnswerPreparationKind::existingInitialVideoGraph
                                  : CallMediaNegotiationPreAnswerPreparationKind::ensureCalleeVideoSendDirection;
    if (prepared.identity != record->identity || prepared.offerEventId != record->eventId || !prepared.prepared
        || prepared.prepared->identity != record->identity || prepared.prepared->callRevision != record->callRevision
        || prepared.prepared->offerEventId != record->eventId || prepared.prepared->targetMode != record->targetMode
        || prepared.prepared->kind != expectedKind || record->identity != identity) {
        co_return end(Disposition::evidenceMismatch);
    }
    if (operation->graph) {
        // The evidence may hold another capture than the stored graph; it must be of the same
        // sender and made for this offer under this handle.
        const auto& evidence = prepared.prepared->initialGraphEvidence;
        if (!evidence || !evidence->matchesGraph(*operation->graph)
            || !evidence->matchesOperation(identity, intent.callRevision, offerEventId, offer.handleToken)) {
            co_return end(Disposition::evidenceMismatch);
        }
    }
    // Asked before the answer is created and again after it, because the binding may be replaced
    // or change its direction in between.
    if (binding && !bindingSendsAndReceives()) co_return end(Disposition::evidenceMismatch);

    if (!current()) co_return endStale();
    self->publishIfCurrent(operation, Phase::creatingLocalAnswer);
    if (!current()) co_return endStale();

    const CallMediaAnswerNegotiationResult answer = co_await self->_deps.execute(remote);
    if (!current()) co_return endStale();
    if (answer.disposition != CallMediaAnswerNegotiationDisposition::localAnswerApplied) {
        co_return end(Disposition::answerRejected);
    }
    // Comparing the answer's remote description with the record from above refuses an answer made
    // for any other description.
    if (answer.identity != identity || answer.offerEventId != offerEventId || !answer.localAnswer
        || answer.localAnswer->remoteDescription != record
        || answer.localAnswer->description.type() != CallSessionDescriptionType::answer
        || answer.localAnswer->description.sdp().isEmpty()) {
        co_return end(Disposition::evidenceMismatch);
    }
    if (binding && !bindingSendsAndReceives()) co_return end(Disposition::evidenceMismatch);

    if (!current()) co_return endStale();
    // Recorded before sending: a re-delivery must never make the connection answer twice.
    self->_completed[identity] =
        std::make_shared<const CompletedOffer>(CompletedOffer{end(Disposition::localAnswerApplied), operation->graph});
    // The lease covers applying, preparing and answering, never the wait for the server's echo of
    // the sent answer.
    operation->releaseLease();

    // The release can set off listeners and through them refresh, so currency is tested again.
    if (!current()) co_return endStale();
    // Stays set to the end of the run. A cancel from here on leaves the completed entry in place,
    // so the same offer delivered again gets localAnswerApplied and no second answer is created.
    operation->awaitingBoundary = true;
    self->publishIfCurrent(operation, Phase::signalingAnswer);
    if (!current()) co_return endStale();

    const std::vector<async::Future<void>> cancelled{operation->cancellation.future()};
    const std::optional<CallMediaAnswerSignalingResult> sent = co_await unlessStopped(self->_deps.send(answer), cancelled);
    if (!sent || !current()) co_return endStale();

    const auto currentHandleToken = self->_deps.readers.readHandleToken();
    // endedByError finds that the handle has changed and reports this as stale or disposed.
    if (!currentHandleToken) throw async::StateError(QString::fromLatin1("The peer handle ended before the evidence."));
    const auto peer = self->_deps.readPreAnswerPeer();
    const auto currentBinding = peer ? peer->currentVideoMediaBinding() : nullptr;
    // The signalling result isn't judged here but handed on to the evidence. The token and binding
    // read just now go in beside those the run worked with, so the two can be compared.
    const CallMediaNegotiationCompletionEvidencePtr evidence = CallMediaCalleeNegotiationCompletionEvidence::tryCreate(
        answer, offer.handleToken, currentBinding, prepared, remote, *sent, currentHandleToken, binding);
    if (!evidence) co_return end(Disposition::evidenceMismatch);

    const std::optional<CallMediaNegotiationPhysicalApplyEligibilityResult> evaluation =
        co_await unlessStopped(self->_deps.eligibility->evaluate(evidence), cancelled);
    if (!evaluation || !current()) co_return endStale();
    // Without a current eligibility the run still ends as a success, since the local answer is
    // applied; finish then shows localAnswerApplied unless an eligibility held from before is
    // still current.
    if (evaluation->eligibility && self->_deps.eligibility->isCurrent(evaluation->eligibility)) {
        self->_eligibility = evaluation->eligibility;
    }

    const Result completed = end(Disposition::localAnswerApplied);
    self->_completed[identity] = std::make_shared<const CompletedOffer>(CompletedOffer{completed, operation->graph});
    co_return completed;
}

// ---- dispose ------------------------------------------------------------------------------------

async::Future<void> CallMediaNegotiationCalleeRuntimeCoordinator::dispose() {
    // Repeated calls share the first call's future. _disposed and _disposal are set before the
    // cancel and the publish, which can both call back into this object: a nested dispose gets the
    // same future, and a nested offer is answered with disposed.
    if (_disposal) return *_disposal;
    _disposed = true;
    async::Completer<void> disposal;
    _disposal = disposal.future();
    // Kept in a local because the run clears _operation as it unwinds, and runDisposal still has
    // to await its result.
    const auto running = _operation;
    cancelCurrentOperation();
    _eligibility.reset();
    _retainedOffer.reset();
    // Published while the listeners are still registered. The cancelled run adds no phase after
    // it, because finish is silent once _disposed is set.
    publish(phaseOnly(Phase::disposed));
    runDisposal(shared_from_this(), disposal, running);
    return *_disposal;
}

QCoro::Task<void> CallMediaNegotiationCalleeRuntimeCoordinator::runDisposal(
    std::shared_ptr<CallMediaNegotiationCalleeRuntimeCoordinator> self, async::Completer<void> disposal,
    std::shared_ptr<Operation> running) {
    std::exception_ptr firstError;
    // One failing step must not keep the others from being disposed. The first exception is kept
    // for the end, and a step function that was not supplied is skipped.
    const auto attempt = [&firstError](const std::function<void()>& step) {
        if (!step) return;
        try {
            step();
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    };
    attempt([&] {
        if (self->_signalSubscription) self->_signalSubscription->cancel();
    });
    if (running) {
        // The steps are disposed only once the run that uses them has ended.
        try {
            // The run's own error belongs to those who await its result; here its completion just
            // marks that the run is over.
            co_await running->result.future();
        } catch (...) {
        }
    }
    attempt(self->_deps.disposeRemoteOfferApplication);
    attempt(self->_deps.disposePreAnswerPreparation);
    attempt(self->_deps.disposeAnswerCreation);
    attempt(self->_deps.disposeAnswerSignaling);
    attempt([&] {
        if (self->_deps.eligibility) self->_deps.eligibility->dispose();
    });
    // Lets go of what the records hold, handle tokens and captured graphs among it, which would
    // otherwise live as long as the coordinator.
    self->_listeners.clear();
    self->_seen.clear();
    self->_completed.clear();
    self->_highestOfferedRevision.clear();
    self->_conflicted.clear();
    if (firstError) {
        disposal.completeError(firstError);
    } else {
        disposal.complete();
    }
}

}  // namespace trivalo::calls
