/*
 * Holds one call context's view of a screen share and decides what the user may do with it:
 * request, accept, decline or stop. State arrives by three ways, as replies to commands, as
 * realtime events and as background reads, and each passes through merge(), which alone replaces
 * the held state with a received one. Commands run one at a time, while a background read gives
 * way to a command that starts during it. A conflict, a malformed event or a failed command raises
 * the reconciliation flag, which blocks new consent until a read clears it. A disconnect ends the
 * controller for good.
 */
#include "features/calls/application/call_screen_consent_controller.h"

#include <QPointer>

#include <chrono>
#include <exception>
#include <limits>

namespace trivalo::calls {

namespace codes = callScreenCodes;

struct CallScreenConsentController::Private {
    explicit Private(Dependencies given) : dependencies(std::move(given)) {}

    // Also owns the client and the clock through which each read, command and expiry timer goes.
    Dependencies dependencies;
    async::ScopedSubscription events;
    async::ScopedSubscription disconnects;
    std::optional<CallScreenState> state;
    // Raised with every state taken, so the expiry timer acts only for the state it was armed for.
    std::uint64_t stateGeneration = 0;
    // Written by stop() and not cleared by the outcome, even a failed one. It is matched by share
    // id, so a later share with another id is not affected.
    std::optional<QString> stopRequestedShareId;
    std::optional<QString> failureCode;
    bool busy = false;
    // Goes from true to false once, in invalidate() or dispose(), and nothing sets it back; a new
    // connection needs a new controller.
    bool active = true;
    bool disposed = false;
    // Starts true, so no request or answer is possible until a first read has been merged.
    bool needsReconciliation = true;
    // Raised by invalidate() and dispose(). A command that started at epoch 0 and resumes at epoch
    // 1 must leave the fields alone.
    std::int64_t epoch = 0;
    // Counts started commands, so that a background read can tell whether one began while it was
    // waiting.
    std::int64_t commandCount = 0;
    bool synchronizing = false;
    std::unique_ptr<async::Timer> expiryTimer;
    bool expiryReached = false;
};

// What a wait may find changed: the controller gone, or invalidated or disposed since it began.
class CallScreenConsentController::Guard {
public:
    explicit Guard(CallScreenConsentController* controller)
        : _controller(controller), _epoch(controller->d->epoch) {}
    // The pointer is tested first because the controller may have been deleted during the wait,
    // and its private data with it.
    bool holds() const { return _controller && _controller->d->active && _controller->d->epoch == _epoch; }

private:
    QPointer<CallScreenConsentController> _controller;
    std::int64_t _epoch;
};

namespace {

async::Future<void> unavailable() {
    return async::Future<void>::failed(std::make_exception_ptr(CallScreenFailure(codes::controlUnavailable)));
}

}  // namespace

CallScreenConsentController::CallScreenConsentController(Dependencies dependencies, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(std::move(dependencies))) {
    // The end or failure of either stream counts as a lost connection: without events the held
    // state could go out of date unnoticed.
    d->events = d->dependencies.stateEvents.listen(
        [this](const Json& payload) { onEvent(payload); }, [this](std::exception_ptr) { invalidate(); },
        [this] { invalidate(); });
    d->disconnects = d->dependencies.disconnects.listen(
        [this](const RealtimeSignal&) { invalidate(); }, [this](std::exception_ptr) { invalidate(); },
        [this] { invalidate(); });
}

// Defined here because Private is complete only in this file, which the unique pointer needs in
// order to delete it.
CallScreenConsentController::~CallScreenConsentController() = default;

const CallScreenContext& CallScreenConsentController::context() const { return d->dependencies.client->context(); }
const std::optional<CallScreenState>& CallScreenConsentController::state() const { return d->state; }
const std::optional<QString>& CallScreenConsentController::stopRequestedShareId() const {
    return d->stopRequestedShareId;
}
const std::optional<QString>& CallScreenConsentController::failureCode() const { return d->failureCode; }
bool CallScreenConsentController::busy() const { return d->busy; }
bool CallScreenConsentController::active() const { return d->active; }
bool CallScreenConsentController::disposed() const { return d->disposed; }
bool CallScreenConsentController::needsReconciliation() const { return d->needsReconciliation; }

bool CallScreenConsentController::holdsShareOf(bool sharer) const {
    return d->state && (sharer ? d->state->isSharer() : d->state->isTarget());
}

// Deliberately strict: uncertainty about the state or a stop already requested withdraws consent
// at once, without waiting for the server to report another status.
bool CallScreenConsentController::hasAcceptedConsent() const {
    return d->active && !d->needsReconciliation && d->state && d->state->status == CallScreenShareStatus::accepted
        && d->state->share && d->state->share->shareId != d->stopRequestedShareId;
}

// Unlike canRequest() and canRespond(), this ignores needsReconciliation, so a sharer can still
// end a share while its exact state is in doubt.
bool CallScreenConsentController::canStop() const {
    if (!d->active || d->busy || !holdsShareOf(true)) {
        return false;
    }
    const CallScreenShareStatus status = d->state->status;
    return status == CallScreenShareStatus::pending || status == CallScreenShareStatus::accepted
        || status == CallScreenShareStatus::expired;
}

bool CallScreenConsentController::canRequest() const {
    if (!d->active || d->busy || d->needsReconciliation || !d->state) {
        return false;
    }
    const CallScreenShareStatus status = d->state->status;
    return status != CallScreenShareStatus::pending && status != CallScreenShareStatus::accepted;
}

bool CallScreenConsentController::canRespond() const {
    return d->active && !d->busy && !d->needsReconciliation && d->state
        && d->state->status == CallScreenShareStatus::pending && !inviteExpired() && holdsShareOf(false);
}

// Judged locally, so an invitation can no longer be answered even though the status still reads
// pending. The timer's flag counts besides the clock: once reached, the expiry holds even if the
// wall clock is set back.
bool CallScreenConsentController::inviteExpired() const {
    if (!d->state || d->state->status != CallScreenShareStatus::pending || !d->state->share) {
        return false;
    }
    return d->expiryReached
        || Instant::fromDateTime(d->dependencies.clock->now()) >= d->state->share->expiresAt;
}

async::Future<void> CallScreenConsentController::request(bool includeSystemAudio, QString requestId,
                                                         CallScreenSourceKind sourceKind) {
    if (!canRequest()) {
        return unavailable();
    }
    Command command;
    command.operation = Operation::request;
    command.includeSystemAudio = includeSystemAudio;
    command.requestId = std::move(requestId);
    // Sends along the revision the user's decision was based on; this is why canRequest() insists
    // on a held state.
    command.expectedScreenRevision = d->state->screenRevision;
    command.sourceKind = sourceKind;
    return start(std::move(command));
}

CallScreenConsentController::Command CallScreenConsentController::withTarget(Operation operation) const {
    Command command;
    command.operation = operation;
    // A copy, so the command keeps naming the share the user acted on even if an event replaces
    // d->state while it runs.
    command.target = d->state;
    return command;
}

async::Future<void> CallScreenConsentController::accept() {
    if (!canRespond()) {
        return unavailable();
    }
    return start(withTarget(Operation::accept));
}

async::Future<void> CallScreenConsentController::decline() {
    if (!canRespond()) {
        return unavailable();
    }
    return start(withTarget(Operation::decline));
}

async::Future<void> CallScreenConsentController::stop() {
    if (!canStop()) {
        return unavailable();
    }
    // The media must stop following the share from this moment, not from the acknowledgement.
    d->stopRequestedShareId = d->state->share->shareId;
    return start(withTarget(Operation::stop));
}

async::Future<void> CallScreenConsentController::refresh() {
    Command command;
    command.reconciliation = true;
    return start(std::move(command));
}

// A QCoro task starts running at once, so busy is already set when this returns and a second call
// made directly afterwards is refused.
async::Future<void> CallScreenConsentController::start(Command command) {
    if (!d->active || d->busy) {
        return unavailable();
    }
    return async::toFuture(runCommand(std::move(command)));
}

// Not a coroutine itself: it hands back the client's task. The command is passed by reference and
// lives in runCommand's frame, which lasts through the await. Accept, decline and stop need a
// target, which withTarget() fills.
QCoro::Task<CallScreenState> CallScreenConsentController::perform(const Command& command) {
    CallScreenRealtimeClient& client = *d->dependencies.client;
    switch (command.operation) {
    case Operation::request:
        return client.request(command.includeSystemAudio, command.requestId, command.expectedScreenRevision,
                              command.sourceKind);
    case Operation::accept:
        return client.accept(*command.target);
    case Operation::decline:
        return client.decline(*command.target);
    case Operation::stop:
        return client.stop(*command.target);
    case Operation::get:
        break;
    }
    return client.get();
}

QCoro::Task<void> CallScreenConsentController::runCommand(Command command) {
    const Guard guard(this);
    ++d->commandCount;
    d->busy = true;
    d->failureCode.reset();
    notify();
    // Listeners run inside notify() and may invalidate, dispose or delete the controller, in which
    // case nothing must be sent any more. Busy needs no reset then, as both endings clear it.
    if (!guard.holds()) {
        co_return;
    }

    std::optional<CallScreenState> received;
    std::optional<QString> failure;
    try {
        received = co_await perform(command);
    } catch (const CallScreenFailure& error) {
        failure = error.code();
    } catch (...) {
        failure = QString::fromLatin1(codes::transportError);
    }
    if (!guard.holds()) {
        co_return;
    }

    if (received) {
        const CallScreenMerge verdict = merge(*received);
        // A stale reply to an ordinary command is normal, since an event may have overtaken it.
        // For a refresh it means the read did not confirm what is held, so the doubt remains.
        // Success of an ordinary command does not lift an earlier doubt either.
        if (verdict == CallScreenMerge::conflict
            || (command.reconciliation && verdict == CallScreenMerge::stale)) {
            d->needsReconciliation = true;
            d->failureCode = QString::fromLatin1(codes::stateConflict);
        } else if (command.reconciliation) {
            d->needsReconciliation = false;
        }
    } else {
        d->failureCode = failure;
        d->needsReconciliation = true;
        // invalidate() replaces the failure code, raises the epoch and notifies, so the guard
        // below no longer holds and no second notification follows.
        if (*failure == QLatin1String(codes::disconnected)) {
            invalidate();
        }
    }
    if (guard.holds()) {
        d->busy = false;
        notify();
    }
}

// Background read: when it cannot run it completes quietly, whereas start() fails. It leaves busy
// untouched, so the user's actions stay available meanwhile.
async::Future<void> CallScreenConsentController::synchronize() {
    if (!d->active || d->busy || d->synchronizing) {
        return async::Future<void>::ready();
    }
    return async::toFuture(runSynchronize());
}

QCoro::Task<void> CallScreenConsentController::runSynchronize() {
    QPointer<CallScreenConsentController> self(this);
    const std::int64_t commandCount = d->commandCount;
    d->synchronizing = true;
    std::optional<CallScreenState> received;
    std::optional<QString> failure;
    try {
        received = co_await d->dependencies.client->get();
    } catch (const CallScreenFailure& error) {
        failure = error.code();
    } catch (...) {
        // Anything else says nothing about this context; the next read may do better.
    }
    if (!self) {
        co_return;
    }
    // Cleared before the early return below, otherwise a read overtaken by a command would block
    // later ones. With the count at 3 before the wait and 4 after it, the result is discarded.
    d->synchronizing = false;
    // A command that began meanwhile has newer knowledge than this read.
    if (!d->active || d->commandCount != commandCount) {
        co_return;
    }
    if (received) {
        // Remembered before merging so that a duplicate notifies only if it lifts a doubt or an
        // error; repeated reads of an unchanged state stay silent.
        const bool wasClear = !d->needsReconciliation && !d->failureCode;
        const CallScreenMerge verdict = merge(*received);
        if (verdict == CallScreenMerge::conflict) {
            notify();
        } else if (verdict != CallScreenMerge::stale) {
            d->needsReconciliation = false;
            d->failureCode.reset();
            if (verdict == CallScreenMerge::apply || !wasClear) {
                notify();
            }
        }
        co_return;
    }
    // These three codes mean that this context can no longer be used. Other failures change
    // nothing, and a later read may succeed.
    if (failure
        && (*failure == QLatin1String(codes::disconnected) || *failure == QLatin1String(codes::callNotFound)
            || *failure == QLatin1String(codes::endpointNotOwned))) {
        invalidate();
    }
}

CallScreenMerge CallScreenConsentController::merge(const CallScreenState& received) {
    // The first state has nothing to be compared with and is simply taken. Stale and duplicate
    // states leave the running expiry timer as it is.
    const CallScreenMerge verdict = d->state ? compareCallScreenState(*d->state, received) : CallScreenMerge::apply;
    switch (verdict) {
    case CallScreenMerge::apply:
        d->state = received;
        ++d->stateGeneration;
        d->expiryTimer.reset();
        d->expiryReached = false;
        armExpiry();
        break;
    case CallScreenMerge::conflict:
        d->needsReconciliation = true;
        d->failureCode = QString::fromLatin1(codes::stateConflict);
        break;
    case CallScreenMerge::duplicate:
    case CallScreenMerge::stale:
        break;
    }
    return verdict;
}

void CallScreenConsentController::armExpiry() {
    if (d->state->status != CallScreenShareStatus::pending || !d->state->share) {
        return;
    }
    const std::int64_t left = d->state->share->expiresAt.microsecondsSinceEpoch()
        - Instant::fromDateTime(d->dependencies.clock->now()).microsecondsSinceEpoch();
    // Rounded up: a timer that fired early would find the invitation still open.
    const auto delay = std::chrono::milliseconds(left <= 0 ? 0 : (left + 999) / 1000);
    const std::uint64_t armedFor = d->stateGeneration;
    d->expiryTimer = d->dependencies.clock->createTimer(delay, [this, armedFor] {
        if (!d->active || d->stateGeneration != armedFor) {
            return;
        }
        // The flag comes before the notification, so listeners already find the invitation
        // unanswerable; the read then fetches the status the server has for it.
        d->expiryReached = true;
        notify();
        synchronize();
    });
}

// True only if the payload clearly names a different context. One with missing or mistyped fields
// yields false, so that onEvent() goes on to parse it instead of silently ignoring it.
bool CallScreenConsentController::isOtherContext(const Json& payload) const {
    if (!payload.is_object()) {
        return false;
    }
    const auto callId = payload.find("callId");
    const auto callRevision = payload.find("callRevision");
    const auto peerGeneration = payload.find("peerGeneration");
    if (callId == payload.end() || callRevision == payload.end() || peerGeneration == payload.end()
        || !callId->is_string() || !callRevision->is_number_integer() || !peerGeneration->is_number_integer()) {
        return false;
    }
    // Integers beyond the signed range can name no context of ours.
    const auto equals = [](const Json& value, std::int64_t expected) {
        // The JSON library keeps signed and unsigned integers apart, and reading a large unsigned
        // value as signed would change it, so each kind is compared in its own type.
        if (value.is_number_unsigned()) {
            return value.get<std::uint64_t>() == static_cast<std::uint64_t>(expected);
        }
        return value.get<std::int64_t>() == expected;
    };
    const CallScreenContext& own = context();
    return QString::fromStdString(callId->get<std::string>()) != own.callId()
        || !equals(*callRevision, own.expectedCallRevision()) || !equals(*peerGeneration, own.peerGeneration());
}

void CallScreenConsentController::onEvent(const Json& payload) {
    if (!d->active || isOtherContext(payload)) {
        return;
    }
    try {
        // An event never clears needsReconciliation, even when it applies; only a refresh or a
        // background read does.
        merge(CallScreenState::fromJson(payload, context()));
    } catch (...) {
        d->needsReconciliation = true;
        d->failureCode = QString::fromLatin1(codes::malformedEvent);
    }
    notify();
}

void CallScreenConsentController::invalidate() {
    if (!d->active) {
        return;
    }
    d->active = false;
    d->expiryTimer.reset();
    // The epoch and the other fields change before notify(), so listeners see the final state and
    // a waiting command finds its guard broken.
    ++d->epoch;
    d->busy = false;
    d->needsReconciliation = true;
    d->state.reset();
    d->failureCode = QString::fromLatin1(codes::endpointInvalidated);
    notify();
}

void CallScreenConsentController::dispose() {
    // Tests disposed and not active, because an invalidated controller still has its subscriptions
    // to cancel.
    if (d->disposed) {
        return;
    }
    d->disposed = true;
    d->expiryTimer.reset();
    d->active = false;
    d->busy = false;
    ++d->epoch;
    d->state.reset();
    d->events.cancel();
    d->disconnects.cancel();
    // Removes the receivers of changed(), so disposal itself is not announced and nothing is heard
    // from this object afterwards.
    disconnect(this, &CallScreenConsentController::changed, nullptr, nullptr);
}

void CallScreenConsentController::notify() { emit changed(); }

}  // namespace trivalo::calls
