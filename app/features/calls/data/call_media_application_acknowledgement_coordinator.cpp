/*
 * Confirms with the server that a media change settled on this device is known there, for one
 * accepted call at one revision. observe() turns the current settlement into an operation and a
 * Confirmation, and run() starts a pass: read the server's view, adopt its context id, and report
 * the application if the server has none. accept() and fail() store the outcome in the
 * Confirmation, publish() copies it into the snapshot, and accept() also merges the server's media
 * state into the call controller. Evidence, controller changes, reconnects and a short series of
 * timers lead to further passes, with at most one running per confirmation. After each wait,
 * isAlive() decides whether a result still counts, so replaced or disposed work ends without a
 * trace.
 */
#include "features/calls/data/call_media_application_acknowledgement_coordinator.h"

#include "features/calls/application/direct_call_controller.h"

#include <utility>

namespace trivalo::calls {

using namespace std::chrono_literals;
using Phase = CallMediaApplicationAcknowledgementPhase;
using FailureKind = CallMediaApplicationFailureKind;
using Receipt = CallMediaApplicationReceiptStatus;
using Convergence = CallMediaApplicationConvergence;

// The acknowledgement of one settled application.
struct CallMediaApplicationAcknowledgementCoordinator::Confirmation {
    Confirmation(CallMediaPhysicalApplicationSettlementPtr settlement, CallMediaApplicationOperation operation)
        : settlement(std::move(settlement)), operation(std::move(operation)) {}

    // Asked again through isCurrent() before a report; its evidence also tells observe() whether a
    // settlement is already being confirmed.
    CallMediaPhysicalApplicationSettlementPtr settlement;
    // Replaced once, by its copy bound to the server's context.
    CallMediaApplicationOperation operation;
    // Serves as flag and as wake-up: isCancelled() reads it, and untilCancelled() ends a waiting
    // request when it completes.
    async::Completer<void> cancelled;
    // Set from run() until runPasses() ends; while it is set, further callers join this pass and
    // no second one starts.
    std::optional<async::Future<void>> runningPass;
    // The media state last compared by onAuthority(), so that controller changes which leave the
    // media alone request no pass.
    std::optional<DirectCallMediaState> lastMediaState;
    // Asks for one more pass after the running one. It is a flag and not a count: three events
    // during a pass still lead to a single rerun.
    bool rerunRequested = false;
    // Counts passes, the immediate and timed retries included; published as `passes`.
    int reads = 0;
    int writeAttempts = 0;
    Phase phase = Phase::idle;
    // Once recorded, this stays recorded, and a converged convergence stays converged; accept()
    // ignores later replies that say less.
    Receipt receipt = Receipt::unknown;
    Convergence convergence = Convergence::unknown;
    std::optional<CallMediaApplicationScope> scope;
    // The latest request's failure; the next accepted reply clears it.
    std::optional<CallMediaApplicationFailure> failure;
    // The timed passes after an unknown outcome: how many were started in the present run of
    // unknown outcomes, and the one waiting.
    std::size_t unknownRetries = 0;
    std::unique_ptr<async::Timer> unknownRetry;

    bool isCancelled() const { return cancelled.isCompleted(); }
};

namespace {

// A missing check and a throwing one both count as "no", so a doubtful session sends nothing.
bool askedTrue(const std::function<bool()>& check) {
    if (!check) return false;
    try {
        return check();
    } catch (...) {
        return false;
    }
}

// Kinds that leave open whether the server took the report. Validation, stale and rejection are
// definite, so repeating the same request at once would gain nothing.
bool isUnknownKind(FailureKind kind) {
    return kind == FailureKind::transport || kind == FailureKind::disconnected
        || kind == FailureKind::unsupportedOrUnavailable || kind == FailureKind::malformedAcknowledgement;
}

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// kind; the four open kinds fall through to unknown.
Phase phaseOfFailure(FailureKind kind) {
    switch (kind) {
    case FailureKind::stale: return Phase::stale;
    case FailureKind::validation:
    case FailureKind::backendRejection: return Phase::rejected;
    case FailureKind::transport:
    case FailureKind::disconnected:
    case FailureKind::unsupportedOrUnavailable:
    case FailureKind::malformedAcknowledgement: break;
    }
    return Phase::unknown;
}

// The request's answer, or a stale failure as soon as the confirmation is cancelled: a cancelled
// confirmation never waits for the network.
async::Future<CallMediaApplicationReply> untilCancelled(QCoro::Task<CallMediaApplicationReply> request,
                                                        const async::Future<void>& cancelled) {
    // Completed by whichever comes first, the request or the cancellation. The isCompleted() tests
    // make the loser a no-op, so a reply that arrives after the cancellation is dropped. The
    // request itself is not aborted.
    async::Completer<CallMediaApplicationReply> first;
    async::toFuture(std::move(request))
        .then(
            [first](const CallMediaApplicationReply& reply) mutable {
                if (!first.isCompleted()) first.complete(reply);
            },
            [first](std::exception_ptr error) mutable {
                if (!first.isCompleted()) first.completeError(error);
            });
    cancelled.then([first]() mutable {
        if (!first.isCompleted()) {
            first.completeError(std::make_exception_ptr(CallMediaApplicationFailure(FailureKind::stale)));
        }
    });
    return first.future();
}

// Nothing has been asked yet, so receipt and convergence start as unknown, not absent or pending,
// which would be statements by the server. observe() also builds its rejected snapshot from this.
CallMediaApplicationAcknowledgementSnapshot initialSnapshot() {
    CallMediaApplicationAcknowledgementSnapshot snapshot;
    snapshot.receiptStatus = Receipt::unknown;
    snapshot.convergence = Convergence::unknown;
    return snapshot;
}

}  // namespace

const std::vector<std::chrono::milliseconds>&
CallMediaApplicationAcknowledgementCoordinator::unknownOutcomeRetryDelays() {
    // The length is also the limit: afterPasses() stops once it has used each entry, here after
    // waits of 2, 4 and 8 seconds.
    static const std::vector<std::chrono::milliseconds> delays = {2s, 4s, 8s};
    return delays;
}

// A null clock means the system clock. `_clock` is read from `_dependencies`, so that member has
// to be initialised first.
CallMediaApplicationAcknowledgementCoordinator::CallMediaApplicationAcknowledgementCoordinator(
    Dependencies dependencies)
    : _dependencies(std::move(dependencies)),
      _clock(_dependencies.clock ? _dependencies.clock : &async::systemClock()),
      _snapshot(initialSnapshot()) {}

// Covers an owner that drops the coordinator without dispose(). After dispose() the exchanged
// members are empty and little is left to do.
CallMediaApplicationAcknowledgementCoordinator::~CallMediaApplicationAcknowledgementCoordinator() {
    if (_confirmation) cancel(_confirmation);
    // The member is emptied before the call, so a removal that leads back here cannot run twice.
    if (auto remove = std::exchange(_removeEvidenceListener, {})) {
        try {
            remove();
        } catch (...) {
        }
    }
    QObject::disconnect(_controllerStateConnection);
    if (auto remove = std::exchange(_removeLifecycleListener, {})) remove();
}

// ---- Lifecycle ----------------------------------------------------------------------------------

void CallMediaApplicationAcknowledgementCoordinator::start() {
    // Works once: a second start would register the listeners twice, and a disposed coordinator
    // does not come back.
    if (_started || _disposed) return;
    _started = true;
    DirectCallController* controller = _dependencies.callController.data();
    if (!controller || controller->isDisposed()) {
        // Its disposal has happened already and will never be announced.
        dispose();
        return;
    }
    // Listeners hold weak references, so being subscribed does not keep the coordinator alive.
    // This needs an object already owned by a shared_ptr, which is why subscribing happens here
    // and not in the constructor.
    const std::weak_ptr<CallMediaApplicationAcknowledgementCoordinator> weak = weak_from_this();
    if (_dependencies.physicalApplication) {
        _removeEvidenceListener = _dependencies.physicalApplication->listenPhysicalApplicationEvidence(
            [weak](const CallMediaPhysicalApplicationEvidencePtr&) {
                const auto self = weak.lock();
                if (!self) return;
                // An exception must not travel into the notifier, where it could keep other
                // listeners from being told.
                try {
                    self->observe();
                } catch (...) {
                }
            });
    }
    // The lambda is connected without a context object of ours, so Qt does not cut the connection
    // when the coordinator dies; the handle is kept to disconnect it by hand.
    _controllerStateConnection =
        QObject::connect(controller, &state::ControllerBase::stateChanged, [weak] {
            const auto self = weak.lock();
            if (!self) return;
            try {
                self->onAuthority();
            } catch (...) {
            }
        });
    _removeLifecycleListener = controller->addLifecycleListener([weak] {
        if (const auto self = weak.lock()) self->dispose();
    });
    if (_dependencies.client) {
        _reconnections = _dependencies.client->connected().listen([weak](const RealtimeSignal&) {
            const auto self = weak.lock();
            if (!self) return;
            try {
                self->reconcile();
            } catch (...) {
            }
        });
    }
    // A settlement reached before the listeners were added will not be announced again, so it is
    // looked up once here.
    observe();
}

void CallMediaApplicationAcknowledgementCoordinator::dispose() {
    if (_disposed) return;
    // Set before anything is cancelled: whatever the cancellation wakes finds isAlive() false and
    // can no longer publish or merge.
    _disposed = true;
    if (_confirmation) cancel(_confirmation);
    if (auto remove = std::exchange(_removeEvidenceListener, {})) {
        try {
            remove();
        } catch (...) {
        }
    }
    // Disposal may come from inside the controller's own change notification; the connection goes
    // once that has returned (the listener does nothing meanwhile: the coordinator is disposed).
    async::scheduleMicrotask([connection = std::exchange(_controllerStateConnection, {})] {
        QObject::disconnect(connection);
    });
    if (auto remove = std::exchange(_removeLifecycleListener, {})) remove();
    _reconnections.cancel();
    // The last operation, receipt and counters stay readable after disposal; only the phase
    // changes and the failure is dropped.
    auto disposed = _snapshot;
    disposed.phase = Phase::disposed;
    disposed.failure.reset();
    _snapshot = std::move(disposed);
}

void CallMediaApplicationAcknowledgementCoordinator::cancel(const ConfirmationPtr& confirmation) {
    // The timer goes first, so no timed pass can follow the cancellation. Completing `cancelled`
    // then releases a pass that is waiting for a reply.
    confirmation->unknownRetry.reset();
    if (!confirmation->cancelled.isCompleted()) confirmation->cancelled.complete();
}

// ---- Currency -----------------------------------------------------------------------------------

bool CallMediaApplicationAcknowledgementCoordinator::isSessionCurrent() const {
    // True only for the exact call this coordinator was made for: same id and revision, accepted,
    // with the same user taking part. A call at revision 8 does not satisfy a coordinator made for
    // revision 7.
    if (_disposed) return false;
    const DirectCallController* controller = _dependencies.callController.data();
    if (!controller || controller->isDisposed() || !askedTrue(_dependencies.sessionIsCurrent)) return false;
    const DirectCallState& state = controller->state();
    const auto& call = state.call;
    if (!call || call->callId != _dependencies.callId || call->revision != _dependencies.callRevision
        || call->status != DirectCallStatus::accepted || !call->isParticipant(_dependencies.currentUserId)) {
        return false;
    }
    if (controller->currentUserId() != _dependencies.currentUserId) return false;
    // The controller may still show the call as accepted while it already lists it as ended; the
    // ended record wins.
    const auto& ended = state.lastTerminalCall;
    return !(ended && ended->callId == _dependencies.callId && isTerminal(ended->status));
}

bool CallMediaApplicationAcknowledgementCoordinator::isAlive(const ConfirmationPtr& confirmation) const {
    // Comparing with `_confirmation` shuts out a replaced confirmation whose request is still
    // returning.
    return !_disposed && confirmation && confirmation == _confirmation && !confirmation->isCancelled()
        && isSessionCurrent();
}

// Stricter than isAlive(), because a report changes what the server knows: the context must be
// bound, the settlement current, and the controller must still show this very transition.
bool CallMediaApplicationAcknowledgementCoordinator::isWriteCurrent(const ConfirmationPtr& confirmation) const {
    if (!isAlive(confirmation) || !confirmation->operation.applicationContextId()) return false;
    try {
        if (!confirmation->settlement->isCurrent()) return false;
    } catch (...) {
        return false;
    }
    // The settlement's read may have called back into us.
    if (!isAlive(confirmation)) return false;
    const auto& media = _dependencies.callController->state().media;
    const auto& operation = confirmation->operation;
    const std::int64_t revision = operation.expectedMediaRevision();
    // The transition must be accepted but not yet applied. For expected revision 5 the controller
    // shows media revision 5, applied revision 4 and an accepted transition to 5 in the
    // operation's mode. Once applied reaches 5 the report is no longer current.
    const bool showsTheTransition = media && media->callId == operation.callId() && media->mediaRevision == revision
        && media->appliedMediaRevision == revision - 1 && media->mediaMode == operation.targetMode()
        && media->transition && media->transition->revision == revision
        && media->transition->status == DirectCallMediaTransitionStatus::accepted
        && media->transition->targetMode == operation.targetMode();
    return showsTheTransition && isAlive(confirmation);
}

// ---- Observe ------------------------------------------------------------------------------------

void CallMediaApplicationAcknowledgementCoordinator::observe() {
    // The settlement's reads can call back into this object; `_observing` keeps such a nested call
    // from creating a second confirmation for the same settlement.
    if (_observing || _disposed || !isSessionCurrent() || !_dependencies.physicalApplication || !_dependencies.client) {
        return;
    }
    _observing = true;
    // Clears the flag on each of the early returns below and on an exception; a flag left set
    // would block observing for good.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{_observing};

    const CallMediaPhysicalApplicationSettlementPtr settlement =
        _dependencies.physicalApplication->currentSettledPhysicalApplication();
    // Asked again through the settlement itself: only the very settlement its coordinator answers
    // now is reported.
    if (!settlement || !settlement->evidence() || !settlement->isCurrent()) return;
    // The same evidence is confirmed under one operation id. Without this test each controller
    // change would cancel the running confirmation and start over with a new id.
    if (_confirmation && _confirmation->settlement->evidence() == settlement->evidence()) return;
    // The settlement's reads may have ended the session.
    if (!isSessionCurrent()) return;

    const CallMediaPhysicalApplicationIdentity& identity = settlement->evidence()->identity();
    if (identity.callId != _dependencies.callId || identity.callRevision != _dependencies.callRevision) return;
    const bool isCaller = _dependencies.callController->state().call->isCaller(_dependencies.currentUserId);
    // The evidence must come from this device's side of the call: a caller's evidence is refused
    // when the current user is the callee, and the reverse.
    if ((identity.endpointRole == CallMediaNegotiationEndpointRole::caller) != isCaller) return;

    // Built before the old confirmation is touched, since the constructor throws on an invalid
    // value. It starts unbound; the first read supplies the context id.
    std::optional<CallMediaApplicationOperation> operation;
    try {
        operation.emplace(CallMediaApplicationOperation::Fields{
            .callId = _dependencies.callId,
            .offerEventId = identity.offerEventId,
            .answerEventId = identity.answerEventId,
            .operationId = _dependencies.operationIdGenerator ? _dependencies.operationIdGenerator() : QString(),
            .applicationContextId = std::nullopt,
            .expectedCallRevision = _dependencies.callRevision,
            .expectedMediaRevision = identity.mediaRevision,
            .peerGeneration = identity.peerGeneration,
            .targetMode = identity.targetMode,
        });
    } catch (const DirectCallFormatException&) {
        // Nothing that cannot be sent is sent; the confirmation in place stays as it was.
        auto rejected = initialSnapshot();
        rejected.phase = Phase::rejected;
        rejected.failure = CallMediaApplicationFailure(FailureKind::validation);
        _snapshot = std::move(rejected);
        return;
    }

    if (_confirmation) {
        cancel(_confirmation);
        // Cancelling publishes nothing, so this is still the last published snapshot. The oldest
        // entry is dropped once the history exceeds its limit.
        _history.push_back(_snapshot);
        if (_history.size() > historyLimit) _history.erase(_history.begin());
    }
    auto confirmation = std::make_shared<Confirmation>(settlement, std::move(*operation));
    // Taken now so that the next controller change carrying this same media state is not mistaken
    // for news.
    confirmation->lastMediaState = _dependencies.callController->state().media;
    // Must come before run(), which does nothing for a confirmation that is not the current one.
    _confirmation = confirmation;
    run(confirmation);
}

// ---- Passes -------------------------------------------------------------------------------------

async::Future<void> CallMediaApplicationAcknowledgementCoordinator::run(const ConfirmationPtr& confirmation,
                                                                        bool retryAllowed) {
    if (!isAlive(confirmation)) return async::Future<void>::ready();
    // A caller that arrives during a pass shares its future, and its own `retryAllowed` has no
    // effect.
    if (confirmation->runningPass) return *confirmation->runningPass;
    confirmation->rerunRequested = false;
    // A pass reaches another phase at once: the timed retry it would have been is not needed.
    confirmation->unknownRetry.reset();
    async::Completer<void> done;
    // Stored before the coroutine starts: a QCoro task runs at once up to its first suspension,
    // and code reached from there must already see a running pass.
    confirmation->runningPass = done.future();
    // Held by its future until it ends: a task dropped while suspended would lose its frame.
    async::toFuture(runPasses(shared_from_this(), confirmation, retryAllowed, done));
    return done.future();
}

async::Future<void> CallMediaApplicationAcknowledgementCoordinator::requestPass(const ConfirmationPtr& confirmation) {
    // The running pass may have read the server before the event that led here, so one more is
    // noted. The returned future ends with the running pass, not with the rerun.
    if (confirmation->runningPass) {
        if (isAlive(confirmation)) confirmation->rerunRequested = true;
        return *confirmation->runningPass;
    }
    return run(confirmation);
}

QCoro::Task<void> CallMediaApplicationAcknowledgementCoordinator::runPasses(
    std::shared_ptr<CallMediaApplicationAcknowledgementCoordinator> self, ConfirmationPtr confirmation,
    bool retryAllowed, async::Completer<void> done) {
    try {
        QCoro::Task<void> passes = pass(self, confirmation, retryAllowed);
        co_await passes;
    } catch (...) {
        // pass() records its own failures; nothing may escape the loop.
    }
    // Cleared before `done` completes, so a waiter that asks for another pass gets a new one and
    // does not join the finished one.
    confirmation->runningPass.reset();
    done.complete();
    if (!self->isAlive(confirmation)) co_return;
    if (confirmation->rerunRequested) {
        confirmation->rerunRequested = false;
        // A rerun goes ahead at once and skips afterPasses(), so no timer is set for an outcome
        // about to be replaced.
        self->run(confirmation);
        co_return;
    }
    self->afterPasses(confirmation);
}

// One read, then one report if the server has no record. `retryAllowed` permits a single immediate
// repeat after a report with an open outcome; the repeat gets false, so the recursion is one level
// deep.
QCoro::Task<void> CallMediaApplicationAcknowledgementCoordinator::pass(
    std::shared_ptr<CallMediaApplicationAcknowledgementCoordinator> self, ConfirmationPtr confirmation,
    bool retryAllowed) {
    const std::weak_ptr<CallMediaApplicationAcknowledgementCoordinator> weak = self;
    bool retry = false;
    try {
        confirmation->phase = Phase::resolvingContext;
        confirmation->reads += 1;
        self->publish(confirmation);

        // Every request is built into a named future before the wait: temporaries inside a co_await
        // expression are not reliably destroyed once by the compiler we build with.
        std::function<bool()> readIsCurrent = [weak, confirmation] {
            const auto coordinator = weak.lock();
            return coordinator && coordinator->isAlive(confirmation);
        };
        async::Future<CallMediaApplicationReply> read = untilCancelled(
            self->_dependencies.client->get(confirmation->operation, std::move(readIsCurrent)),
            confirmation->cancelled.future());
        std::optional<CallMediaApplicationReply> known;
        std::exception_ptr readError;
        try {
            known = co_await read;
        } catch (...) {
            readError = std::current_exception();
        }
        if (readError) {
            // A failed read changed nothing on the server, so it earns no immediate repeat; an
            // unknown outcome is left to the timed passes.
            self->fail(confirmation, readError, false, retryAllowed);
            co_return;
        }
        if (!self->isAlive(confirmation)) co_return;

        // Bound before accept(), so the published snapshot and the later report carry the context
        // id. An operation already bound keeps its id.
        if (known->applicationContextId && !confirmation->operation.applicationContextId()) {
            confirmation->operation = confirmation->operation.bindContext(*known->applicationContextId);
        }
        self->accept(confirmation, *known);
        // The merge in accept() may have ended the session, hence the new isAlive(). A report
        // follows only a current-scope reply with receipt absent and outcome notRegistered; a
        // reply with outcome duplicate, for example, ends the pass here.
        const bool registrationNeeded = self->isAlive(confirmation) && confirmation->receipt != Receipt::recorded
            && confirmation->convergence != Convergence::converged
            && known->scope == CallMediaApplicationScope::current && known->receiptStatus == Receipt::absent
            && known->outcome == CallMediaApplicationOutcome::notRegistered;
        if (!registrationNeeded) co_return;

        if (!self->isWriteCurrent(confirmation)) {
            confirmation->phase = Phase::stale;
            self->publish(confirmation);
            co_return;
        }
        confirmation->phase = Phase::registering;
        self->publish(confirmation);
        if (!self->isWriteCurrent(confirmation)) co_return;
        // Counted before the request, so an attempt that the transport refuses as stale is
        // included.
        confirmation->writeAttempts += 1;

        // Handed along to be asked again just before the emit, since the transition may be applied
        // or replaced in the meantime.
        std::function<bool()> writeIsCurrent = [weak, confirmation] {
            const auto coordinator = weak.lock();
            return coordinator && coordinator->isWriteCurrent(confirmation);
        };
        async::Future<CallMediaApplicationReply> report = untilCancelled(
            self->_dependencies.client->applied(confirmation->operation, std::move(writeIsCurrent)),
            confirmation->cancelled.future());
        std::optional<CallMediaApplicationReply> registered;
        std::exception_ptr reportError;
        try {
            registered = co_await report;
        } catch (...) {
            reportError = std::current_exception();
        }
        if (reportError) {
            retry = self->fail(confirmation, reportError, true, retryAllowed);
        } else if (self->isAlive(confirmation)) {
            self->accept(confirmation, *registered);
        }
    } catch (...) {
        // Covers what the request handlers above do not, such as a throw while binding the context
        // or merging the state; neither is repeated at once.
        self->fail(confirmation, std::current_exception(), false, false);
    }
    // The repeat starts with a read. If the report did arrive and only its answer was lost, the
    // read finds it recorded and no second report goes out.
    if (retry && self->isAlive(confirmation)) {
        QCoro::Task<void> again = pass(self, confirmation, false);
        co_await again;
    }
}

bool CallMediaApplicationAcknowledgementCoordinator::fail(const ConfirmationPtr& confirmation,
                                                          std::exception_ptr error, bool fromReport,
                                                          bool retryAllowed) {
    // A cancelled request ends up here as a stale failure; since its confirmation is no longer
    // alive, nothing is recorded.
    if (!isAlive(confirmation)) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CallMediaApplicationFailure& failure) {
        confirmation->failure = failure;
        confirmation->phase = phaseOfFailure(failure.kind());
        publish(confirmation);
        return fromReport && retryAllowed && isUnknownKind(failure.kind());
    } catch (...) {
        // An exception of another type is stored as a transport failure. It gets no immediate
        // repeat, but its unknown phase still allows timed passes.
        confirmation->failure = CallMediaApplicationFailure(FailureKind::transport);
        confirmation->phase = Phase::unknown;
        publish(confirmation);
    }
    return false;
}

void CallMediaApplicationAcknowledgementCoordinator::accept(const ConfirmationPtr& confirmation,
                                                            const CallMediaApplicationReply& reply) {
    // Knowledge only grows: after "recorded", a later reply with "unknown" leaves the receipt as
    // it was. Scope is taken from the latest reply.
    if (confirmation->receipt != Receipt::recorded) confirmation->receipt = reply.receiptStatus;
    if (confirmation->convergence != Convergence::converged) confirmation->convergence = reply.convergence;
    confirmation->scope = reply.scope;
    confirmation->failure.reset();
    // Order matters: a historical reply takes precedence even when converged, and converged
    // outranks merely recorded, which means waiting for the other side.
    if (reply.scope == CallMediaApplicationScope::historical) {
        confirmation->phase = Phase::historical;
    } else if (confirmation->convergence == Convergence::converged) {
        confirmation->phase = Phase::converged;
    } else if (confirmation->receipt == Receipt::recorded) {
        confirmation->phase = Phase::awaitingOtherParticipant;
    } else {
        confirmation->phase = Phase::resolvingContext;
    }
    publish(confirmation);
    // Merged last, after the snapshot is in place, because the merge can change the controller and
    // bring onAuthority() back into this object.
    if (isAlive(confirmation)) {
        _dependencies.callController->mergeAuthoritativeMediaApplication(
            DirectCallMediaStateEvent{.callRevision = reply.callRevision, .media = reply.state});
    }
}

void CallMediaApplicationAcknowledgementCoordinator::publish(const ConfirmationPtr& confirmation) {
    // Keeps a replaced confirmation from overwriting its successor's snapshot, and anything from
    // overwriting the disposed one.
    if (!isAlive(confirmation)) return;
    CallMediaApplicationAcknowledgementSnapshot snapshot;
    snapshot.phase = confirmation->phase;
    snapshot.operation = confirmation->operation;
    snapshot.receiptStatus = confirmation->receipt;
    snapshot.convergence = confirmation->convergence;
    snapshot.scope = confirmation->scope;
    snapshot.failure = confirmation->failure;
    snapshot.passes = confirmation->reads;
    snapshot.reports = confirmation->writeAttempts;
    _snapshot = std::move(snapshot);
}

// An outcome left unknown would otherwise wait for the next event, and a report lost on the way
// might then never reach the server: while the server has not recorded this device's application,
// a few timed passes follow, further apart each time, then none.
void CallMediaApplicationAcknowledgementCoordinator::afterPasses(const ConfirmationPtr& confirmation) {
    // A known outcome ends the run, so a later unknown one starts again at the shortest delay.
    if (confirmation->phase != Phase::unknown) {
        confirmation->unknownRetries = 0;
        return;
    }
    const auto& delays = unknownOutcomeRetryDelays();
    // Once the delays are used up, further unknown outcomes set no timer, even in passes started
    // by an event, until some pass ends in another phase.
    if (confirmation->receipt == Receipt::recorded || confirmation->convergence == Convergence::converged
        || confirmation->unknownRetries >= delays.size()) {
        return;
    }
    // Read before the increment: the first unknown outcome waits 2 seconds, the second 4, the
    // third 8, and the fourth finds the count at 3 and stops.
    const auto delay = delays[confirmation->unknownRetries];
    confirmation->unknownRetries += 1;
    const std::weak_ptr<CallMediaApplicationAcknowledgementCoordinator> weak = weak_from_this();
    // The confirmation owns the timer, so a strong reference in its callback would keep both alive
    // in a cycle.
    const std::weak_ptr<Confirmation> weakConfirmation = confirmation;
    confirmation->unknownRetry = _clock->createTimer(delay, [weak, weakConfirmation] {
        const auto self = weak.lock();
        const auto waiting = weakConfirmation.lock();
        if (!self || !waiting || waiting->phase != Phase::unknown) return;
        // The timed pass is itself the retry: it allows no extra one.
        self->run(waiting, false);
    });
}

// ---- Authority and reconnection -----------------------------------------------------------------

void CallMediaApplicationAcknowledgementCoordinator::onAuthority() {
    if (_disposed) return;
    // Losing the session is final: the coordinator disposes itself and does not resume if the call
    // looks current again.
    if (!isSessionCurrent()) {
        dispose();
        return;
    }
    const auto confirmation = _confirmation;
    const std::optional<DirectCallMediaState> media = _dependencies.callController->state().media;
    if (confirmation && media && media != confirmation->lastMediaState) {
        confirmation->lastMediaState = media;
        const std::int64_t revision = confirmation->operation.expectedMediaRevision();
        // For expected revision 5, media revision 6 has moved on, and revision 5 with applied 5
        // and no transition is applied; either may mean the server has settled the matter, so it
        // is read again. Revision 5 with applied 4 is still under way and requests nothing.
        const bool movedOn = media->mediaRevision > revision;
        const bool applied = media->mediaRevision == revision
            && media->appliedMediaRevision == media->mediaRevision && !media->transition;
        if (confirmation->convergence != Convergence::converged && (movedOn || applied)) requestPass(confirmation);
    }
    // The same change may have made a new settlement acceptable, so this runs even when no pass
    // was requested.
    observe();
}

async::Future<void> CallMediaApplicationAcknowledgementCoordinator::reconcile() {
    // After a reconnect a newer settlement takes over first; the pass is then requested for
    // whichever confirmation is in place. If observe() has just started one, this notes a rerun.
    if (isSessionCurrent()) observe();
    if (const auto confirmation = _confirmation) return requestPass(confirmation);
    return async::Future<void>::ready();
}

}  // namespace trivalo::calls
