/*
 * Drives the caller's side of one media renegotiation at a time, from the server's accepted change
 * to an eligibility for applying it. A drive observes the current intent and either starts an
 * operation, defers to the running one or aborts it; the operation's coroutine then prepares,
 * executes, sends the offer, waits for the answer, applies it and evaluates the proof. Any wait
 * can outlive the facts it began with, so the steps check the operation against fresh readings
 * before they go on. Inbound signals arrive on a separate path and reach the coroutine through the
 * operation's completers. Each started run ends in one cleanup routine, which frees the slot, may
 * ask for recovery and drives again.
 */
#include "features/calls/data/negotiation/call_media_negotiation_runtime.h"

#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_negotiation_coordinator.h"
#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"

#include <exception>
#include <utility>

namespace trivalo::calls {

using Phase = CallMediaNegotiationRuntimePhase;
using Runtime = CallMediaNegotiationRuntimeCoordinator;

QString toName(CallMediaNegotiationRuntimePhase phase) {
    switch (phase) {
        case Phase::idle: return QStringLiteral("idle");
        case Phase::notReady: return QStringLiteral("notReady");
        case Phase::notCaller: return QStringLiteral("notCaller");
        case Phase::preparing: return QStringLiteral("preparing");
        case Phase::executing: return QStringLiteral("executing");
        case Phase::sendingOffer: return QStringLiteral("sendingOffer");
        case Phase::waitingForAnswer: return QStringLiteral("waitingForAnswer");
        case Phase::applyingAnswer: return QStringLiteral("applyingAnswer");
        case Phase::localOfferCompleted: return QStringLiteral("localOfferCompleted");
        case Phase::completed: return QStringLiteral("completed");
        case Phase::busy: return QStringLiteral("busy");
        case Phase::conflict: return QStringLiteral("conflict");
        case Phase::deferred: return QStringLiteral("deferred");
        case Phase::duplicate: return QStringLiteral("duplicate");
        case Phase::stale: return QStringLiteral("stale");
        case Phase::eligible: return QStringLiteral("eligible");
        case Phase::eligibilityFailure: return QStringLiteral("eligibilityFailure");
        case Phase::evidenceMismatch: return QStringLiteral("evidenceMismatch");
        case Phase::executionFailure: return QStringLiteral("executionFailure");
        case Phase::preparationFailure: return QStringLiteral("preparationFailure");
        case Phase::remoteAnswerFailure: return QStringLiteral("remoteAnswerFailure");
        case Phase::signalingFailure: return QStringLiteral("signalingFailure");
        case Phase::disposed: return QStringLiteral("disposed");
    }
    // Reached only by a value outside the enumerators. With no default case above, a compiler that
    // warns about unhandled enumerators can point out a newly added phase.
    return QStringLiteral("unknown");
}

// ---- One renegotiation ------------------------------------------------------------------------

struct Runtime::Operation {
    explicit Operation(CallMediaNegotiationIntent intent) : intent(std::move(intent)) {}

    CallMediaNegotiationIntent intent;
    // Null until it is granted; a null lease makes the fences fail, so an operation without one
    // does not run.
    std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease> lease;
    // The peer handle as it was at the start. Later checks compare it by pointer with the handle
    // read then, so a replaced peer ends the operation even if the new handle is valid.
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken;
    std::optional<std::int64_t> readyToken;
    // Completed once the operation has given up its slot, whether it ran or failed to start;
    // disposal waits for it.
    async::Completer<void> done;
    // Ends the waits that listen to it, but does not clear the slot: the coroutine must still
    // unwind through finishRun.
    async::Completer<void> aborted;
    async::Completer<CallSignalEvent> answer;
    // True from just before the offer is sent until the answer bound expires or the run finishes.
    // Outside that window an answer is not handed to the operation.
    bool acceptingAnswers = false;
    // While the offer is out unanswered, and again while eligibility is evaluated: a drive then
    // abandons the run as soon as its fences fail instead of waiting for its next check.
    bool fenced = false;
    bool leaseReleased = false;
    // Completes when the answer did not come within mediaAnswerWaitLimit.
    async::Completer<void> answerExpiry;
    std::unique_ptr<async::Timer> answerTimer;
    // Ended in a way a new peer generation might mend (a failure, a mismatch, busy, the answer
    // bound, the signal stream lost), as opposed to the server having moved on.
    bool recoverable = false;
    // The phase published if the current step throws. The run moves it forward before each step,
    // so an exception is reported under the step that raised it.
    Phase failurePhase = Phase::preparationFailure;
    std::optional<CallMediaNegotiationPreOfferPreparationDisposition> preparationDisposition;
    std::optional<CallMediaNegotiationExecutionDisposition> executionDisposition;

    bool isAborted() const { return aborted.isCompleted(); }
    // Several sources can abort the same operation, such as a drive, an invalidated handle and
    // disposal, so the guard lets only the first complete the future.
    void abort() {
        if (!aborted.isCompleted()) aborted.complete();
    }
    // Sets the flag before releasing, so a drive triggered by the release already sees the lease
    // as given back, and the fences no longer demand that it be current.
    void releaseLease() {
        if (leaseReleased) return;
        leaseReleased = true;
        if (lease) lease->release();
    }
};

namespace {

// The value of `future`, or none once the operation is aborted, whichever comes first. An error
// of the future after the abort is dropped with it.
template<class T, class Op>
async::Future<std::optional<T>> unlessAborted(const Op& operation, const async::Future<T>& future) {
    // The callbacks hold copies of one completer and race to complete it. Each tests isCompleted
    // first because the loser still runs later and must not complete it a second time.
    async::Completer<std::optional<T>> first;
    future.then(
        [first](const T& value) mutable {
            if (!first.isCompleted()) first.complete(std::optional<T>(value));
        },
        [first](std::exception_ptr error) mutable {
            if (!first.isCompleted()) first.completeError(error);
        });
    operation.aborted.future().then([first]() mutable {
        if (!first.isCompleted()) first.complete(std::nullopt);
    });
    return first.future();
}

// Completes from a scheduled microtask, so whoever awaits it continues only after the present call
// has returned.
async::Future<void> nextMicrotask() {
    async::Completer<void> later;
    async::scheduleMicrotask([later]() mutable { later.complete(); });
    return later.future();
}

bool isTerminalCall(const std::optional<DirectCallSession>& call) { return call && call->isTerminal(); }

}  // namespace

// ---- Construction -----------------------------------------------------------------------------

Runtime::CallMediaNegotiationRuntimeCoordinator(Dependencies dependencies)
    : _dependencies(std::move(dependencies)), _intents(_dependencies.callId, _dependencies.currentUserId) {}

Runtime::~CallMediaNegotiationRuntimeCoordinator() = default;

// ---- Reading the server's view ----------------------------------------------------------------

std::optional<CallMediaNegotiationIntent> Runtime::heldIntent() const {
    // Reads what the last observation settled on and takes in no new state, so a currency check
    // cannot itself move the intent on.
    const auto snapshot = _intents.snapshot();
    if (!snapshot) return std::nullopt;
    return snapshot->intent;
}

// Needs both halves: a subscriber readiness token that is still current and a peer handle that is
// still valid.
bool Runtime::isReadyForSignaling() const {
    const auto& readers = _dependencies.readers;
    const auto token = readers.readReadyToken();
    if (!token || !readers.isReadyTokenCurrent(*token)) return false;
    const auto handle = readers.readHandleToken();
    return handle && handle->isValid();
}

// Normally feeds the latest readings into the intent coordinator. The exception is a live call
// whose media revision has moved ahead while the connection is not ready: with revision 4 held and
// 5 in the state, the intent for 4 is answered unchanged, and a later drive looks at 5 once
// signalling is ready. A terminal last call lifts this hold, so the observation goes ahead.
std::optional<CallMediaNegotiationIntent> Runtime::observeCurrentIntent() {
    const auto& readers = _dependencies.readers;
    if (const auto held = heldIntent()) {
        const auto state = readers.readState();
        const bool sameLiveCall = state.call && state.call->callId == held->identity.callId && !state.call->isTerminal();
        const std::int64_t mediaRevision = state.media ? state.media->mediaRevision : 0;
        // A newer media revision of the same call is only looked at once the connection could act
        // on it: observing it earlier would drop the running renegotiation for one that cannot start.
        if (sameLiveCall && !isTerminalCall(state.lastTerminalCall) && mediaRevision > held->identity.mediaRevision &&
            !isReadyForSignaling()) {
            return held;
        }
    }
    return _intents.observe(readers.readCurrentUserId(), readers.readPeerGeneration(), readers.readState())->intent;
}

bool Runtime::authoritiesMatch(const CallMediaNegotiationIntent& intent) const {
    return isCallMediaNegotiationAuthorised(
        _dependencies.readers,
        CallMediaNegotiationAuthorityTarget::forIntent(intent, CallMediaNegotiationRoleTest::caller));
}

// Checks what the operation captured at its start against the present: the call and its revision,
// the caller role, the peer generation, the handle, the readiness token and the lease. The media
// revision is not tested here; isOperationCurrent and drive cover it by comparing intents.
bool Runtime::ownerFencesCurrent(const Operation& operation) const {
    const auto& readers = _dependencies.readers;
    const auto& intent = operation.intent;
    const auto state = readers.readState();
    const auto& call = state.call;
    if (!call || call->callId != intent.identity.callId || call->revision != intent.callRevision || call->isTerminal()) {
        return false;
    }
    if (!call->isCaller(readers.readCurrentUserId())) return false;
    // The end of a call can show in the last terminal call while the current call is not yet
    // marked terminal, so both places are examined.
    if (state.lastTerminalCall && state.lastTerminalCall->callId == call->callId && state.lastTerminalCall->isTerminal()) {
        return false;
    }
    if (readers.readPeerGeneration() != intent.identity.peerGeneration) return false;
    if (!operation.handleToken || !operation.handleToken->isValid() ||
        operation.handleToken != readers.readHandleToken()) {
        return false;
    }
    if (!operation.readyToken || !readers.isReadyTokenCurrent(*operation.readyToken)) return false;
    // After a deliberate release the lease no longer counts. Without this exception the
    // eligibility step, which runs after the release, would fail its own checks.
    return operation.leaseReleased || (operation.lease && operation.lease->isCurrent());
}

// The full test used around the waits. Comparing addresses rejects an operation that has lost the
// slot. Though const, it refreshes _cachedIntent, which publishIfCurrent relies on afterwards, so
// calling it before publishing also decides what may be published.
bool Runtime::isOperationCurrent(const Operation& operation) const {
    if (_disposed || operation.isAborted() || _operation.get() != &operation) return false;
    _cachedIntent = heldIntent();
    if (_cachedIntent != operation.intent) return false;
    return authoritiesMatch(operation.intent) && ownerFencesCurrent(operation);
}

// The server still shows the accepted transition of `intent` as unapplied: nothing else will move it
// on but a renegotiation that succeeds.
bool Runtime::serverStillAwaits(const CallMediaNegotiationIntent& intent) const {
    const auto state = _dependencies.readers.readState();
    const auto& call = state.call;
    if (!call || call->status != DirectCallStatus::accepted || call->callId != intent.identity.callId ||
        call->revision != intent.callRevision) {
        return false;
    }
    const auto& media = state.media;
    // Exactly one step must be outstanding: media revision 5 with applied revision 4 still awaits
    // this change, while 5 with 5 means it has already been applied.
    return media && media->callId == call->callId && media->mediaRevision == intent.identity.mediaRevision &&
           media->appliedMediaRevision == media->mediaRevision - 1 && media->transition &&
           media->transition->status == DirectCallMediaTransitionStatus::accepted;
}

// ---- drive ------------------------------------------------------------------------------------

void Runtime::drive() {
    if (_disposed) return;
    // Subscribes on the first drive because weak_from_this yields nothing usable inside the
    // constructor. The callbacks hold weak references so that the subscription does not keep the
    // runtime alive.
    if (!_subscription) {
        std::weak_ptr<Runtime> weak = weak_from_this();
        _subscription = _dependencies.signalEvents.listen(
            [weak](const CallSignalEvent& event) {
                if (const auto self = weak.lock()) self->onSignal(event);
            },
            [weak](std::exception_ptr) {
                if (const auto self = weak.lock()) self->abortSignalWait();
            },
            [weak] {
                if (const auto self = weak.lock()) self->abortSignalWait();
            });
    }
    const auto intent = observeCurrentIntent();
    _cachedIntent = intent;
    // Outside the fenced stretches a drive leaves the operation to its own next check. An abort
    // here leaves the slot occupied, so the code below does not start a second operation in the
    // same drive.
    if (_operation && _operation->fenced) {
        const auto state = _dependencies.readers.readState();
        const std::int64_t mediaRevision = state.media ? state.media->mediaRevision : 0;
        if (!ownerFencesCurrent(*_operation) || intent != _operation->intent) {
            _operation->abort();
        } else if (_operation->intent.identity.mediaRevision >= mediaRevision && !authoritiesMatch(_operation->intent)) {
            _operation->abort();
        }
    }
    if (intent) {
        // An identity gets one run. It includes the peer generation, so a new generation after
        // recovery counts as a fresh identity and may try the same media revision again. For one
        // already attempted nothing is published, which leaves its final snapshot readable.
        if (intent->role == CallMediaNegotiationIntentRole::callerInitiator && !_attempted.contains(intent->identity)) {
            if (!_operation) {
                start(*intent);
            } else if (_operation->intent != *intent) {
                // The newer intent is not queued anywhere. It is found again by the drive that
                // finishRun makes once the running operation has left the slot.
                publish({.identity = intent->identity, .phase = Phase::deferred});
            }
        } else if (intent->role == CallMediaNegotiationIntentRole::calleeWaitingForRemoteOffer && !_operation) {
            publish({.identity = intent->identity, .phase = Phase::notCaller});
        }
        return;
    }
    // No intent and nothing running: the default snapshot puts the phase back to idle and clears
    // the identity.
    if (!_operation) publish({});
}

void Runtime::start(const CallMediaNegotiationIntent& intent) {
    auto operation = std::make_shared<Operation>(intent);
    _operation = operation;
    try {
        operation->handleToken = _dependencies.readers.readHandleToken();
        operation->readyToken = _dependencies.readers.readReadyToken();
        // Granting the lease tells the lifecycle synchronously, which drives again: the operation is
        // already current then, so that drive leaves it alone.
        operation->lease = _dependencies.acquireOrdinaryNegotiation(intent);
    } catch (...) {
        // A throw and a null lease lead to the same place: the check below fails and the start is
        // undone.
        operation->abort();
    }
    if (isOperationCurrent(*operation)) {
        std::weak_ptr<Operation> weakOperation = operation;
        // The check above has established that the handle token is not null. The weak reference
        // keeps this callback from prolonging the operation's life.
        operation->handleToken->invalidated().then([weakOperation] {
            if (const auto ended = weakOperation.lock()) ended->abort();
        });
        publish({.identity = intent.identity, .phase = Phase::preparing});
        // The coroutine takes shared ownership of the runtime and the operation, so both outlive
        // its suspensions. The returned future can be dropped because run catches what the steps
        // throw.
        async::toFuture(run(shared_from_this(), operation));
        return;
    }
    // The lease goes back before the slot is cleared, so a drive caused by the release still finds
    // an operation and starts nothing. The identity is not marked as attempted, so a later drive
    // may try again once the connection is ready.
    if (operation->lease) operation->lease->release();
    if (_operation == operation) _operation.reset();
    if (!_disposed) publish({.identity = intent.identity, .phase = Phase::notReady});
    operation->done.complete();
}

// ---- The run ----------------------------------------------------------------------------------

struct Runtime::AnswerWait {
    // Empty with expired false means the wait was aborted, which the run treats as a silent end.
    std::optional<CallSignalEvent> answer{};
    bool expired = false;
};

QCoro::Task<void> Runtime::run(std::shared_ptr<Runtime> self, std::shared_ptr<Operation> operation) {
    std::exception_ptr failure;
    try {
        co_await runSteps(self, operation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->_attempted.insert(operation->intent.identity);
        // A failure that surfaces after the operation stopped being current is neither published
        // nor made recoverable here.
        if (self->isOperationCurrent(*operation)) {
            operation->recoverable = true;
            auto snapshot = self->snapshotOf(*operation, operation->failurePhase);
            // Rethrown only to sort it by type: an outbound signalling failure adds its kind to
            // the snapshot, and other exceptions are reported by phase alone.
            try {
                std::rethrow_exception(failure);
            } catch (const CallPeerSignalingOutboundFailure& outbound) {
                snapshot.outboundFailure = outbound.kind();
            } catch (...) {
            }
            self->publishIfCurrent(*operation, std::move(snapshot));
        }
    }
    self->finishRun(operation);
}

// The steps run strictly in order, each starting only if the one before left the operation
// current. A plain co_return ends the run without publishing; close also publishes a final phase.
// Both return to run, which does the cleanup.
QCoro::Task<void> Runtime::runSteps(std::shared_ptr<Runtime> self, std::shared_ptr<Operation> operation) {
    auto& op = *operation;
    const auto& intent = op.intent;
    if (!self->isOperationCurrent(op)) co_return;

    const CallMediaNegotiationPreOfferPreparationResult preparation = co_await self->_dependencies.prepare(intent);
    // The state may have changed during the wait, so the result is not even looked at until the
    // operation proves current.
    if (!self->isOperationCurrent(op)) {
        self->close(op, Phase::stale);
        co_return;
    }
    op.preparationDisposition = preparation.disposition;
    switch (preparation.disposition) {
        case CallMediaNegotiationPreOfferPreparationDisposition::prepared: break;
        case CallMediaNegotiationPreOfferPreparationDisposition::stale: self->close(op, Phase::stale); co_return;
        case CallMediaNegotiationPreOfferPreparationDisposition::notReady: self->close(op, Phase::notReady); co_return;
        case CallMediaNegotiationPreOfferPreparationDisposition::notCaller: self->close(op, Phase::notCaller); co_return;
        case CallMediaNegotiationPreOfferPreparationDisposition::duplicate: self->close(op, Phase::duplicate); co_return;
    }
    // The result must describe this very intent. A mismatch is closed as recoverable, unlike the
    // dispositions above, so finishRun may ask for a new peer generation.
    if (preparation.identity != intent.identity || !preparation.prepared ||
        preparation.prepared->identity != intent.identity || preparation.prepared->callRevision != intent.callRevision ||
        preparation.prepared->targetMode != intent.targetMode) {
        self->close(op, Phase::evidenceMismatch, true);
        co_return;
    }
    if (!self->isOperationCurrent(op)) {
        self->close(op, Phase::stale);
        co_return;
    }

    op.failurePhase = Phase::executionFailure;
    self->publishIfCurrent(op, self->snapshotOf(op, Phase::executing));
    // Publishing calls the listeners synchronously, and one of them may dispose the runtime or
    // cause a drive, so currency is checked again before the connection is touched.
    if (!self->isOperationCurrent(op)) co_return;
    const CallMediaNegotiationExecutionResult execution = co_await self->_dependencies.execute(intent);
    if (!self->isOperationCurrent(op)) co_return;
    op.executionDisposition = execution.disposition;
    switch (execution.disposition) {
        case CallMediaNegotiationExecutionDisposition::localOfferApplied: break;
        case CallMediaNegotiationExecutionDisposition::waitingForRemoteOffer: self->close(op, Phase::notCaller); co_return;
        case CallMediaNegotiationExecutionDisposition::stale: self->close(op, Phase::stale); co_return;
        case CallMediaNegotiationExecutionDisposition::notReady: self->close(op, Phase::notReady); co_return;
        case CallMediaNegotiationExecutionDisposition::duplicate: self->close(op, Phase::duplicate); co_return;
        case CallMediaNegotiationExecutionDisposition::busy: self->close(op, Phase::busy, true); co_return;
    }
    // Besides the identity, the description itself must be an offer with a non-empty SDP; nothing
    // is sent otherwise.
    if (execution.identity != intent.identity || !execution.localOffer || execution.localOffer->intent != intent ||
        execution.localOffer->description.type() != CallSessionDescriptionType::offer ||
        execution.localOffer->description.sdp().isEmpty()) {
        self->close(op, Phase::evidenceMismatch, true);
        co_return;
    }

    // Opened before the send because the callee's answer can arrive before the send's own result
    // does. The answer completer keeps such an early answer until waitForAnswer looks for it.
    op.acceptingAnswers = true;
    op.fenced = true;
    op.failurePhase = Phase::signalingFailure;
    self->publishIfCurrent(op, self->snapshotOf(op, Phase::sendingOffer));
    if (!self->isOperationCurrent(op)) co_return;
    const std::optional<CallMediaOfferSignalingResult> sent =
        co_await unlessAborted(op, self->_dependencies.send(execution));
    if (!sent || !self->isOperationCurrent(op)) co_return;
    // A result without a valid event id counts as a failed send.
    if (sent->disposition != CallMediaOfferSignalingDisposition::sent || sent->identity != execution.identity ||
        !sent->eventId || !isValidMediaEventId(*sent->eventId)) {
        self->close(op, Phase::signalingFailure, true);
        co_return;
    }

    self->publishIfCurrent(op, self->snapshotOf(op, Phase::waitingForAnswer));
    const AnswerWait waited = co_await self->waitForAnswer(operation);
    // An expired wait closes as recoverable. With a silent callee this is what frees the lease and
    // lets recovery be considered.
    if (waited.expired) {
        if (self->isOperationCurrent(op)) self->close(op, Phase::remoteAnswerFailure, true);
        co_return;
    }
    if (!waited.answer || !self->isOperationCurrent(op)) co_return;
    const CallSignalEvent answer = *waited.answer;

    // From here a drive no longer aborts the operation over its fences; the check after the answer
    // has been applied decides instead.
    op.fenced = false;
    op.failurePhase = Phase::remoteAnswerFailure;
    self->publishIfCurrent(op, self->snapshotOf(op, Phase::applyingAnswer));
    if (!self->isOperationCurrent(op)) co_return;
    // Not cut short by an abort: the connection is in the middle of taking the answer.
    const CallMediaAnswerRemoteDescriptionResult applied = co_await self->_dependencies.applyMediaAnswer(answer);
    if (!self->isOperationCurrent(op)) co_return;

    // Passes both the handle read now and the one captured at the start, together with the offer,
    // its send result, the answer and the outcome of applying it. An empty result means they do
    // not prove one exchange, and the run ends as a recoverable mismatch.
    const auto evidence = CallMediaCallerNegotiationCompletionEvidence::tryCreate(
        answer, applied, self->_dependencies.readers.readHandleToken(), execution, op.handleToken, *sent);
    if (!evidence) {
        self->close(op, Phase::evidenceMismatch, true);
        co_return;
    }
    // The exchange is proven: ordinary negotiation and recovery may have the connection back while
    // the eligibility is decided.
    op.releaseLease();
    if (!self->isOperationCurrent(op)) co_return;

    op.fenced = true;
    op.failurePhase = Phase::eligibilityFailure;
    const std::optional<CallMediaNegotiationPhysicalApplyEligibilityResult> evaluated =
        co_await unlessAborted(op, self->_dependencies.eligibilityCoordinator->evaluate(evidence));
    if (!evaluated || !self->isOperationCurrent(op)) co_return;
    // Asked again because the wait may have outlasted the eligibility; only one that is still
    // current is kept for readers.
    if (evaluated->eligibility && self->_dependencies.eligibilityCoordinator->isCurrent(evaluated->eligibility)) {
        self->_eligibility = evaluated->eligibility;
    }
    // A proven exchange without an eligibility still ends as completed rather than as a failure.
    auto final = self->snapshotOf(op, evaluated->eligibility ? Phase::eligible : Phase::completed);
    final.localOffer = execution.localOffer;
    final.evidence = evidence;
    self->publishIfCurrent(op, std::move(final));
}

// Runs after every started run, including those that ended silently. Marking the identity first
// matters because the drive at the end would otherwise start the same intent again at once.
void Runtime::finishRun(const std::shared_ptr<Operation>& operation) {
    _attempted.insert(operation->intent.identity);
    operation->acceptingAnswers = false;
    operation->answerTimer.reset();
    operation->releaseLease();
    if (_operation == operation) _operation.reset();
    const auto& identity = operation->intent.identity;
    // The insert comes after the other tests, so a transition the server no longer awaits does not
    // use up its single request. If media revision 5 fails on generation 2, recovery is asked for
    // with 2; if it fails again on generation 3, the insert finds the same call and revision and
    // no second request is made.
    if (operation->recoverable && !_disposed && serverStillAwaits(operation->intent) &&
        _recoveryRequested.insert({identity.callId, identity.mediaRevision}).second &&
        _dependencies.requestRecovery) {
        try {
            _dependencies.requestRecovery(identity.peerGeneration);
        } catch (...) {
            // The request is best effort: the next drive goes on either way.
        }
    }
    // The slot is already free here, so disposal waiting on this future sees no operation left,
    // and the drive that follows can start the next one.
    operation->done.complete();
    if (!_disposed) drive();
}

// Records the outcome but does not stop the coroutine; the caller returns right after. The
// recoverable flag is only ever raised here, so a later close cannot withdraw it.
void Runtime::close(Operation& operation, Phase phase, bool recoverable) {
    _attempted.insert(operation.intent.identity);
    if (recoverable) operation.recoverable = true;
    publishIfCurrent(operation, snapshotOf(operation, phase));
}

CallMediaNegotiationRuntimeSnapshot Runtime::snapshotOf(const Operation& operation, Phase phase) const {
    return {.identity = operation.intent.identity,
            .phase = phase,
            .preparationDisposition = operation.preparationDisposition,
            .executionDisposition = operation.executionDisposition};
}

// Lighter than isOperationCurrent: it compares the slot and the cached intent but ignores an
// abort, which is how an aborted preparation can still report itself as stale.
void Runtime::publishIfCurrent(const Operation& operation, CallMediaNegotiationRuntimeSnapshot snapshot) {
    if (_disposed || _operation.get() != &operation || _cachedIntent != operation.intent) return;
    publish(std::move(snapshot));
}

void Runtime::publish(CallMediaNegotiationRuntimeSnapshot snapshot) {
    _snapshot = std::move(snapshot);
    // Both the listeners and the snapshot are copied, since a listener may add or remove listeners
    // or cause a nested publish that replaces _snapshot. A listener removed during the round can
    // therefore still hear that round.
    const auto listeners = _listeners;
    const auto published = _snapshot;
    for (const auto& [id, listener] : listeners) {
        try {
            listener(published);
        } catch (...) {
            // One listener's failure is its own; the others still hear.
        }
    }
}

// ---- Answers ----------------------------------------------------------------------------------

void Runtime::onSignal(const CallSignalEvent& event) {
    if (_disposed) return;
    const auto* answer = event.signal.as<CallAnswerSignal>();
    // An answer without a media revision does not belong to a media renegotiation and is left
    // alone here.
    if (!answer || !answer->mediaRevision() || answer->sdp().isEmpty() || !isValidMediaEventId(event.eventId)) return;
    const auto intent = heldIntent();
    if (!intent || !authoritiesMatch(*intent)) return;
    const auto& identity = intent->identity;
    if (event.callId != identity.callId || event.callRevision != intent->callRevision ||
        answer->peerGeneration() != identity.peerGeneration || *answer->mediaRevision() != identity.mediaRevision) {
        return;
    }
    // Accepted answers outlive their operation, so a contradicting one is noticed even after the
    // run has finished. The same event id with the same SDP is a repeat and passes on; a different
    // event id is a conflict even if the SDP is equal.
    if (const auto accepted = _acceptedAnswers.find(identity); accepted != _acceptedAnswers.end()) {
        const auto* first = accepted->second.signal.as<CallAnswerSignal>();
        if (accepted->second.eventId != event.eventId || !first || first->sdp() != answer->sdp()) {
            _conflicted.insert(identity);
            _eligibility.reset();
            // This abort does not raise the recoverable flag, so a conflict by itself does not
            // lead to a recovery request.
            if (_operation && _operation->intent.identity == identity) _operation->abort();
            publish({.identity = identity, .phase = Phase::conflict});
            return;
        }
    }
    if (!_operation || !_operation->acceptingAnswers || !isOperationCurrent(*_operation) ||
        _operation->intent != *intent || _conflicted.contains(identity)) {
        return;
    }
    // Remembered only when a current operation takes it, so an answer that was turned away cannot
    // later make a good one look like a conflict.
    _acceptedAnswers.try_emplace(identity, event);
    if (!_operation->answer.isCompleted()) _operation->answer.complete(event);
}

// The first of answer, abort and expiry decides the result. An answer that came in during the send
// has already completed its future, so the wait can end with it.
async::Future<Runtime::AnswerWait> Runtime::waitForAnswer(const std::shared_ptr<Operation>& operation) {
    async::Completer<AnswerWait> first;
    operation->answer.future().then([first](const CallSignalEvent& event) mutable {
        if (!first.isCompleted()) first.complete(AnswerWait{.answer = event});
    });
    operation->aborted.future().then([first]() mutable {
        if (!first.isCompleted()) first.complete(AnswerWait{});
    });
    operation->answerExpiry.future().then([first]() mutable {
        if (!first.isCompleted()) first.complete(AnswerWait{.expired = true});
    });
    std::weak_ptr<Operation> weak = operation;
    // The 15000 ms start here, after the send was confirmed, so time spent preparing or sending is
    // not counted.
    operation->answerTimer = _dependencies.clock.createTimer(mediaAnswerWaitLimit, [weak] {
        const auto expired = weak.lock();
        if (!expired || expired->answer.isCompleted()) return;
        // Closes the window before signalling expiry, so an answer arriving after the limit cannot
        // be taken by a run that is about to end.
        expired->acceptingAnswers = false;
        if (!expired->answerExpiry.isCompleted()) expired->answerExpiry.complete();
    });
    return first.future();
}

// Called when the signal stream fails or ends, at whatever step the operation is. The recoverable
// flag is set before the abort so that finishRun finds it when the run unwinds.
void Runtime::abortSignalWait() {
    if (_operation) {
        _operation->recoverable = true;
        _operation->abort();
    }
    _eligibility.reset();
    // Keeps the identity of the last snapshot, so listeners can tell which renegotiation went
    // stale.
    if (!_disposed) publish({.identity = _snapshot.identity, .phase = Phase::stale});
}

// ---- Reading ----------------------------------------------------------------------------------

std::function<void()> Runtime::listen(CallMediaNegotiationRuntimeListener listener) {
    if (_disposed) return [] {};
    const auto id = _nextListenerId++;
    _listeners.emplace(id, std::move(listener));
    std::weak_ptr<Runtime> weak = weak_from_this();
    // The removal holds the runtime weakly and erases by id, so it may be called after the runtime
    // is gone, and a repeated call finds nothing to erase.
    return [weak, id] {
        if (const auto self = weak.lock()) self->_listeners.erase(id);
    };
}

std::shared_ptr<const CallMediaNegotiationPhysicalApplyEligibility> Runtime::currentPhysicalApplyEligibility() const {
    // The coordinator is asked on every read, so an eligibility that has lapsed since it was
    // stored is answered as null.
    if (_disposed || !_eligibility || !_dependencies.eligibilityCoordinator->isCurrent(_eligibility)) return nullptr;
    return _eligibility;
}

bool Runtime::hasCurrentSdpLease() const {
    return _operation && !_operation->leaseReleased && isOperationCurrent(*_operation);
}

CallMediaNegotiationRuntimeSnapshot Runtime::snapshot() const { return _snapshot; }

// ---- Disposal ---------------------------------------------------------------------------------

async::Future<void> Runtime::dispose() {
    // Later callers share the first disposal instead of starting another cleanup.
    if (_disposal) return *_disposal;
    _disposed = true;
    _cachedIntent.reset();
    // Wakes a run that waits on an abortable future. Preparation, execution and applying an answer
    // are not cut short, so the cleanup may have to wait for them to return.
    if (_operation) _operation->abort();
    _eligibility.reset();
    // Published directly because publishIfCurrent refuses everything once _disposed is set; the
    // listeners are still registered at this point.
    publish({.phase = Phase::disposed});
    _disposal = async::toFuture(disposeSteps(shared_from_this()));
    return *_disposal;
}

QCoro::Task<void> Runtime::disposeSteps(std::shared_ptr<Runtime> self) {
    std::exception_ptr firstError;
    const auto remember = [&firstError](std::exception_ptr error) {
        if (!firstError) firstError = std::move(error);
    };
    // Cleanup never runs inside the call that asked for it.
    co_await nextMicrotask();
    if (self->_subscription) self->_subscription->cancel();
    if (self->_operation) {
        // Taken before the wait because finishRun clears the slot while this coroutine is
        // suspended.
        const auto done = self->_operation->done.future();
        try {
            co_await done;
        } catch (...) {
            remember(std::current_exception());
        }
    }
    // Comes after the operation has finished, since its steps may still be using these
    // collaborators. An empty function is skipped, and a throwing one is remembered without
    // keeping the rest from running.
    for (const auto* disposer : {&self->_dependencies.disposePreOfferPreparation, &self->_dependencies.disposeExecutor,
                                 &self->_dependencies.disposeOfferSignaling, &self->_dependencies.disposeAnswerApplication}) {
        try {
            if (*disposer) (*disposer)();
        } catch (...) {
            remember(std::current_exception());
        }
    }
    try {
        if (self->_dependencies.eligibilityCoordinator) self->_dependencies.eligibilityCoordinator->dispose();
    } catch (...) {
        remember(std::current_exception());
    }
    self->_subscription.reset();
    self->_attempted.clear();
    self->_acceptedAnswers.clear();
    self->_conflicted.clear();
    self->_listeners.clear();
    // Raised only after all the state has been cleared, so a failed disposal has still gone
    // through every cleanup step.
    if (firstError) std::rethrow_exception(firstError);
}

}  // namespace trivalo::calls
