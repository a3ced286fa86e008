/*
 * Runs the user's call operations one at a time through a single slot and hands recovery requests
 * to Private. startCall() and answer() check the slot and what is allowed; perform() then takes
 * the slot, publishes the operation and starts runOperation(), which awaits the repository and
 * merges the record or publishes the refusal. operationEpoch moves when the slot is taken or
 * released and lifecycleEpoch on disposal, and a result that finds either changed is dropped.
 * Private is shared, so a running coroutine can outlast the controller, whose destructor disposes
 * it first.
 */
#include "features/calls/application/direct_call_controller.h"

#include "features/calls/application/direct_call_controller_private.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcDirectCall, "trivalo.calls.controller")

namespace trivalo::calls {

namespace {

const QString kAnotherOperation = QStringLiteral("Another call operation is already running.");
const QString kAnotherIntention = QStringLiteral("Another call intention is pending.");
const QString kNothingToRetry = QStringLiteral("There is no call to retry.");
const QString kStillRunning = QStringLiteral("A call operation is still running.");
const QString kNotAllowed = QStringLiteral("This action is not allowed.");

// A refusal is a failed future and leaves the published state alone, whereas a DirectCallException
// from the repository is published by runOperation().
async::Future<void> refused(const QString& message) {
    return quiet(async::Future<void>::failed(
        std::make_exception_ptr(DirectCallException(DirectCallErrorKind::invalidState, message))));
}

}  // namespace

// ---- Private: shared helpers ---------------------------------------------------------------------

DirectCallController::Private::Private(DirectCallController* owner, Dependencies dependencies)
    : q(owner), deps(std::move(dependencies)) {}

// Dropping changes after disposal also keeps a coroutine that outlived the controller from
// reaching q.
void DirectCallController::Private::publish(const DirectCallState::Changes& changes) {
    if (disposed) {
        return;
    }
    published = published.copyWith(changes);
    q->setState(published);
}

// A missing check and one that throws both count as not current, so callers get an answer and no
// exception.
bool DirectCallController::Private::sessionIsCurrent() const {
    if (!deps.sessionIsCurrent) {
        return false;
    }
    try {
        return deps.sessionIsCurrent();
    } catch (...) {
        return false;
    }
}

async::Clock& DirectCallController::Private::clock() const {
    return deps.clock ? *deps.clock : async::systemClock();
}

// Just these two kinds block; a published network or invalidState error does not.
bool DirectCallController::Private::hasBlockingError() const {
    const auto& error = published.error;
    return error && (error->kind() == DirectCallErrorKind::authentication ||
                     error->kind() == DirectCallErrorKind::invalidResponse);
}

// ---- Private: the operation slot -----------------------------------------------------------------

async::Future<void> DirectCallController::Private::startCall(const QString& peerUserId, DirectCallKind kind) {
    if (disposed) {
        // After disposal the future completes normally although no call is started.
        return async::Future<void>::ready();
    }
    if (operationFlight) {
        // Joining a start for another peer would hand this caller somebody else's call.
        if (operationFlight->operation == DirectCallOperation::starting &&
            operationFlight->startPeerUserId == peerUserId) {
            return operationFlight->result.future();
        }
        return refused(kAnotherOperation);
    }
    // A failed attempt leaves its intent behind. After a failed voice start to peer A, a video
    // start to A is refused while that intent stands, and another voice start to A goes on as a
    // retry; abandonStartCall() clears it.
    if (startIntent && (startIntent->peerUserId != peerUserId || startIntent->kind != kind)) {
        return refused(kAnotherIntention);
    }
    if (!startIntent) {
        // Kept across retries, so the server recognises a repeated attempt of the same call.
        setStartIntent(StartIntent{deps.clientCallIdGenerator ? deps.clientCallIdGenerator() : QString(), peerUserId,
                                   kind});
    }
    // The closures below work on copies, as the intent may be cleared or replaced before they run.
    const StartIntent intent = *startIntent;
    auto repository = deps.repository;
    const QString me = deps.currentUserId;
    std::weak_ptr<Private> weak = weak_from_this();
    return perform(
        DirectCallOperation::starting,
        [repository, intent, me] {
            return repository->createCall(intent.peerUserId, intent.clientCallId, me, intent.kind);
        },
        std::nullopt,
        [weak, clientCallId = intent.clientCallId](const DirectCallSession&) {
            // The id is compared so that the success of this attempt cannot clear an intent set
            // since by another.
            if (auto self = weak.lock(); self && self->startIntent && self->startIntent->clientCallId == clientCallId) {
                self->setStartIntent(std::nullopt);
            }
        },
        peerUserId);
}

async::Future<void> DirectCallController::Private::answer(DirectCallOperation operation) {
    if (disposed) {
        return async::Future<void>::ready();
    }
    if (operationFlight) {
        // The same action again joins the running one; a different action is refused, not queued.
        if (operationFlight->operation == operation) {
            return operationFlight->result.future();
        }
        return refused(kAnotherOperation);
    }
    const auto& call = published.call;
    const QString& me = deps.currentUserId;
    bool allowed = false;
    if (call) {
        switch (operation) {
        case DirectCallOperation::accepting:
        // One permission covers both answers: a user who may accept may also decline.
        case DirectCallOperation::declining: allowed = call->canAccept(me); break;
        case DirectCallOperation::cancelling: allowed = call->canCancel(me); break;
        case DirectCallOperation::ending: allowed = call->canEnd(me); break;
        // Other operations, such as starting, leave allowed false, so the default of the switch
        // below is reached by ending alone.
        default: break;
        }
    }
    if (!allowed) {
        return refused(kNotAllowed);
    }
    auto repository = deps.repository;
    const QString callId = call->callId;
    std::function<QCoro::Task<DirectCallSession>()> request;
    switch (operation) {
    case DirectCallOperation::accepting:
        request = [repository, callId, me] { return repository->acceptCall(callId, me); };
        break;
    case DirectCallOperation::declining:
        request = [repository, callId, me] { return repository->declineCall(callId, me); };
        break;
    case DirectCallOperation::cancelling:
        request = [repository, callId, me] { return repository->cancelCall(callId, me); };
        break;
    default:
        request = [repository, callId, me] { return repository->endCall(callId, me); };
        break;
    }
    // The call id goes along as expectedCallId. Starts pass none, and without it a refused request
    // triggers no recovery.
    return perform(operation, std::move(request), callId, {}, {});
}

async::Future<void> DirectCallController::Private::perform(
    DirectCallOperation operation, std::function<QCoro::Task<DirectCallSession>()> request,
    std::optional<QString> expectedCallId, std::function<void(const DirectCallSession&)> onSuccess,
    QString startPeerUserId) {
    dropWaitingDiscoveryRetry();
    const std::int64_t capturedLifecycle = lifecycleEpoch;
    // The number of this operation. From 6 it becomes 7 here and 8 when the slot is released;
    // runOperation() relies on both steps.
    const std::int64_t capturedOperation = ++operationEpoch;
    auto flight = std::make_shared<OperationFlight>(OperationFlight{operation, std::move(startPeerUserId), {}});
    operationFlight = flight;
    // Whoever waits on the previous completer is released before it is replaced; otherwise that
    // wait would not end.
    if (operationDrained && !operationDrained->isCompleted()) {
        operationDrained->complete();
    }
    operationDrained = async::Completer<void>();
    const async::Future<void> result = quiet(flight->result.future());

    DirectCallState::Changes changes;
    changes.operation = operation;
    changes.clearError = true;
    changes.clearUnconfirmedEnd = true;
    // Published before the request starts, so that listeners see the operation before its outcome
    // even if the request finishes at once.
    publish(changes);

    // The shared pointer keeps Private alive through the wait, even if the controller is destroyed
    // meanwhile.
    runOperation(shared_from_this(), flight, std::move(request), std::move(expectedCallId), std::move(onSuccess),
                 capturedLifecycle, capturedOperation);
    return result;
}

// Another operation, a release or a disposal during the wait makes this false for the waiting
// coroutine.
bool DirectCallController::Private::ownsSlot(const std::shared_ptr<OperationFlight>& flight, std::int64_t lifecycle,
                                             std::int64_t operation) const {
    return !disposed && lifecycleEpoch == lifecycle && operationEpoch == operation && operationFlight == flight;
}

// Publishes nothing, so the caller can put the cleared operation into its own state change.
// Raising the epoch ends the ownership of the finished operation, so a second release by it does
// nothing.
bool DirectCallController::Private::releaseSlotQuietly() {
    if (!operationFlight) {
        return false;
    }
    ++operationEpoch;
    operationFlight.reset();
    if (operationDrained && !operationDrained->isCompleted()) {
        operationDrained->complete();
    }
    return true;
}

QCoro::Task<void> DirectCallController::Private::runOperation(
    std::shared_ptr<Private> self, std::shared_ptr<OperationFlight> flight,
    std::function<QCoro::Task<DirectCallSession>()> request, std::optional<QString> expectedCallId,
    std::function<void(const DirectCallSession&)> onSuccess, std::int64_t capturedLifecycle,
    std::int64_t capturedOperation) {
    std::optional<DirectCallSession> record;
    std::optional<DirectCallException> refusal;
    std::exception_ptr otherFailure;
    try {
        record = co_await request();
    } catch (const DirectCallException& error) {
        refusal = error;
    } catch (...) {
        otherFailure = std::current_exception();
    }

    // Evaluated anew at each use, because merge() and the listeners of publish() can free the slot
    // or start another operation.
    const auto owned = [&] { return self->ownsSlot(flight, capturedLifecycle, capturedOperation); };
    const auto release = [&] {
        if (owned() && self->releaseSlotQuietly()) {
            DirectCallState::Changes changes;
            changes.clearOperation = true;
            self->publish(changes);
        }
    };

    // A failure of another type goes to the caller through the future and not into the published
    // state. A DirectCallException does the reverse: it is published if the slot is still owned,
    // and the future completes normally.
    if (otherFailure) {
        release();
        flight->result.completeError(otherFailure);
        co_return;
    }

    std::optional<DirectCallRecoveryTrigger> trigger;
    if (record && owned()) {
        if (record->deviceScoped && !record->isTerminal() &&
            (flight->operation == DirectCallOperation::starting ||
             flight->operation == DirectCallOperation::accepting)) {
            // Set before merge(), so that whatever the merge sets off already finds the id.
            self->deviceOwnedCallId = record->callId;
        }
        // A terminal answer releases the slot inside the merge; the success step is then skipped.
        self->merge(*record);
        if (owned() && onSuccess) {
            onSuccess(*record);
        }
    } else if (refusal && owned()) {
        if (expectedCallId) {
            // A conflict asks for recovery after any of the four actions. A network failure does
            // so for accepting and ending, where the request may have taken effect unseen; after
            // declining or cancelling it is just published.
            if (refusal->kind() == DirectCallErrorKind::invalidState ||
                refusal->kind() == DirectCallErrorKind::revisionConflict) {
                trigger = DirectCallRecoveryTrigger::actionConflict;
            } else if (refusal->kind() == DirectCallErrorKind::network &&
                       (flight->operation == DirectCallOperation::accepting ||
                        flight->operation == DirectCallOperation::ending)) {
                trigger = DirectCallRecoveryTrigger::actionUncertain;
            }
        }
        DirectCallState::Changes changes;
        changes.error = *refusal;
        if (flight->operation == DirectCallOperation::ending &&
            trigger == DirectCallRecoveryTrigger::actionUncertain) {
            // Marks a call whose end may or may not have reached the server; perform() clears the
            // mark when the next operation starts.
            changes.unconfirmedEndCallId = *expectedCallId;
        }
        self->publish(changes);
    }
    // Does nothing if the merge has already freed the slot.
    release();

    // Recovery needs the epoch to stand exactly one release further: with 7 captured it must be 8.
    // A listener that began a new operation on the last publish has made it 9, and a different
    // held call also rules recovery out.
    if (trigger && !self->disposed && self->lifecycleEpoch == capturedLifecycle &&
        self->operationEpoch == capturedOperation + 1 && self->current().call &&
        self->current().call->callId == *expectedCallId) {
        quiet(self->recover(*trigger));
    }
    flight->result.complete();
}

// ---- Private: disposal -----------------------------------------------------------------------------

void DirectCallController::Private::dispose() {
    if (disposed) {
        return;
    }
    // Set first, so that publish() is silent during the teardown and a waiting operation loses the
    // slot. operationFlight stays in place, and its future still completes when the request
    // returns.
    disposed = true;
    ++lifecycleEpoch;
    if (ringingBudget) {
        ringingBudget->timer.reset();
        ringingBudget.reset();
    }
    QObject::disconnect(ownStateConnection);
    retireRecovery();
    if (operationDrained && !operationDrained->isCompleted()) {
        operationDrained->complete();
    }
    startIntent.reset();
    invitedSubscription.cancel();
    updatedSubscription.cancel();
    mediaStateSubscription.cancel();
    mediaConnectedSubscription.cancel();
    // Moved out before the calls, so that a listener that removes itself does not change the list
    // being walked. A removal during the loop therefore no longer prevents that listener's call.
    auto listeners = std::move(lifecycleListeners);
    lifecycleListeners.clear();
    for (auto& [id, listener] : listeners) {
        if (listener) {
            listener();
        }
    }
}

// ---- The controller --------------------------------------------------------------------------------

DirectCallController::DirectCallController(Dependencies dependencies, QObject* parent)
    : state::Controller<DirectCallState>(DirectCallState{}, parent),
      d(std::make_shared<Private>(this, std::move(dependencies))) {
    // The ringing poll follows every change of the published state.
    d->ownStateConnection = connect(this, &ControllerBase::stateChanged, this, [this] { d->evaluateRingingPoll(); });
}

DirectCallController::~DirectCallController() {
    // A listener may throw out of dispose(), and an exception that left the destructor would end
    // the program.
    try {
        d->dispose();
    } catch (const std::exception& error) {
        qCWarning(lcDirectCall) << "A lifecycle listener failed while the call controller was destroyed:"
                                << error.what();
    } catch (...) {
        qCWarning(lcDirectCall) << "A lifecycle listener failed while the call controller was destroyed";
    }
}

const QString& DirectCallController::currentUserId() const { return d->deps.currentUserId; }
std::int64_t DirectCallController::sessionGeneration() const { return d->deps.sessionGeneration; }

async::Future<void> DirectCallController::startVoiceCall(const QString& peerUserId) {
    return d->startCall(peerUserId, DirectCallKind::voice);
}

async::Future<void> DirectCallController::startVideoCall(const QString& peerUserId) {
    return d->startCall(peerUserId, DirectCallKind::video);
}

std::optional<DirectCallStartIntent> DirectCallController::startIntent() const {
    if (!d->startIntent) return std::nullopt;
    return DirectCallStartIntent{d->startIntent->peerUserId, d->startIntent->kind};
}

void DirectCallController::Private::setStartIntent(std::optional<StartIntent> intent) {
    // Compared before the move below. If just one side is empty the first test decides; past it, a
    // set intent means startIntent is set too. A change of clientCallId alone is not signalled,
    // since startIntent() does not expose it.
    const bool changed = startIntent.has_value() != intent.has_value() ||
                         (intent && (startIntent->peerUserId != intent->peerUserId || startIntent->kind != intent->kind));
    startIntent = std::move(intent);
    if (changed) emit q->startIntentChanged();
}

async::Future<void> DirectCallController::retryStartCall() {
    if (!d->startIntent) {
        return refused(kNothingToRetry);
    }
    // A copy, as startCall() takes the peer id by reference and may clear startIntent before it
    // returns. The intent itself stays set, so the retry carries the same clientCallId.
    const auto intent = *d->startIntent;
    return d->startCall(intent.peerUserId, intent.kind);
}

void DirectCallController::abandonStartCall() {
    if (d->operationFlight) {
        // Thrown directly, unlike the refusals of the other actions, because this method returns
        // no future.
        throw DirectCallException(DirectCallErrorKind::invalidState, kStillRunning);
    }
    d->dropWaitingDiscoveryRetry();
    d->setStartIntent(std::nullopt);
    // No operation holds the slot here; the step makes any number captured earlier stale.
    ++d->operationEpoch;
    DirectCallState::Changes changes;
    changes.clearError = true;
    d->publish(changes);
}

async::Future<void> DirectCallController::accept() { return d->answer(DirectCallOperation::accepting); }
async::Future<void> DirectCallController::decline() { return d->answer(DirectCallOperation::declining); }
async::Future<void> DirectCallController::cancel() { return d->answer(DirectCallOperation::cancelling); }
async::Future<void> DirectCallController::end() { return d->answer(DirectCallOperation::ending); }

void DirectCallController::mergeAuthoritativeMediaApplication(const DirectCallMediaStateEvent& event) {
    d->mergeAuthoritativeMediaApplication(event);
}

async::Future<void> DirectCallController::validationReconcileMedia() { return d->reconcileMedia(); }

QCoro::Task<std::optional<DirectCallMediaState>> DirectCallController::reconcileMediaForPeerBootstrap(
    DirectCallSession boundCall, std::function<bool()> leaseIsCurrent) {
    return Private::runPeerBootstrap(d, std::move(boundCall), std::move(leaseIsCurrent));
}

async::Future<DirectCallRevalidationResult> DirectCallController::initialize() {
    if (d->disposed) {
        return async::Future<DirectCallRevalidationResult>::ready(DirectCallRevalidationResult::superseded);
    }
    // The first call starts the read. Later ones join a running restore, else return the finished
    // first result, else report superseded. The flag is set before restore(), so that a call made
    // from within it starts no second read.
    if (!d->initialized) {
        d->initialized = true;
        d->initialRead = d->restore(true, false, {});
        return *d->initialRead;
    }
    if (d->restoreFlight) {
        return d->restoreFlight->future;
    }
    if (d->initialRead && d->initialRead->isCompleted()) {
        return *d->initialRead;
    }
    return async::Future<DirectCallRevalidationResult>::ready(DirectCallRevalidationResult::superseded);
}

async::Future<DirectCallRevalidationResult> DirectCallController::restoreActiveCall() {
    return d->restore(true, false, {});
}

async::Future<DirectCallRevalidationResult> DirectCallController::revalidateActiveCall() {
    return d->restore(false, true, {});
}

async::Future<DirectCallRevalidationResult> DirectCallController::recoverActiveCall(
    DirectCallRecoveryTrigger trigger) {
    return d->recover(trigger);
}

void DirectCallController::setRecoveryForeground(bool foreground) {
    // Repeating the present value does nothing, so recoveryConditionEpoch moves on real changes
    // alone.
    if (d->disposed || d->foreground == foreground) {
        return;
    }
    if (d->ringingBudget) {
        // The timer stops in both directions while the budget itself is kept;
        // evaluateRingingPoll() runs at the end, with the new flag already stored.
        d->ringingBudget->timer.reset();
    }
    d->foreground = foreground;
    ++d->recoveryConditionEpoch;
    if (!foreground) {
        d->dropWaitingDiscoveryRetry();
    }
    d->evaluateRingingPoll();
}

void DirectCallController::setRecoveryAuthenticated(bool authenticated) {
    if (d->disposed || d->namespaceAuthenticated == authenticated) {
        return;
    }
    d->namespaceAuthenticated = authenticated;
    ++d->recoveryConditionEpoch;
    // Losing the condition drops a waiting discovery retry; gaining it just moves the epoch.
    if (!authenticated) {
        d->dropWaitingDiscoveryRetry();
    }
}

void DirectCallController::setRecoveryNetworkAvailable(bool available) {
    if (d->disposed || d->networkAvailable == available) {
        return;
    }
    d->networkAvailable = available;
    ++d->recoveryConditionEpoch;
    if (!available) {
        d->dropWaitingDiscoveryRetry();
    }
    d->evaluateRingingPoll();
}

QCoro::Task<bool> DirectCallController::reconcileEndpointLeaseLoss(DirectCallSession boundCall) {
    return Private::runLeaseLossReconcile(d, std::move(boundCall));
}

std::function<void()> DirectCallController::addLifecycleListener(std::function<void()> listener) {
    // The listener is dropped without being called, so a caller that may come late has to check
    // isDisposed() itself.
    if (d->disposed) {
        return [] {};
    }
    const std::uint64_t id = ++d->nextToken;
    d->lifecycleListeners.emplace_back(id, std::move(listener));
    // Weak, so that the returned function may outlive the controller without keeping Private
    // alive. Calling it twice is harmless: the id is no longer found.
    std::weak_ptr<Private> weak = d;
    return [weak, id] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto& listeners = self->lifecycleListeners;
        for (auto it = listeners.begin(); it != listeners.end(); ++it) {
            if (it->first == id) {
                listeners.erase(it);
                return;
            }
        }
    };
}

// Says that initialize() was called and that the state is not marked as restoring, not that a read
// succeeded; hasAuthoritativeRead() reports a separate flag.
bool DirectCallController::hasAuthoritativeSnapshot() const { return d->initialized && !d->current().restoring; }

bool DirectCallController::hasAuthoritativeRead() const { return d->hasAuthoritativeRead; }

bool DirectCallController::isMediaBootstrapSessionCurrent() const { return !d->disposed && d->sessionIsCurrent(); }

std::optional<QString> DirectCallController::retiredCallId() const { return d->retiredCallId; }
bool DirectCallController::isInitialized() const { return d->initialized; }
bool DirectCallController::isDisposed() const { return d->disposed; }

void DirectCallController::dispose() { d->dispose(); }

}  // namespace trivalo::calls
