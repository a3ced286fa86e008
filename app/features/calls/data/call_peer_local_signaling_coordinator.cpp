/*
 * Drives the outbound signaling as coroutines over one shared state object. start() launches
 * publish(), which subscribes to the engine, applies and sends the description, then drains a
 * queue that the stream callbacks fill; with the queue empty it suspends on a wake-up completer. A
 * stream failure, a full queue or dispose() closes the intake, clears the queue, wakes the loop
 * and cancels the subscription. The loop learns why it was woken from the shared flags, which it
 * tests again after each wait. No lock guards that state, so callbacks and coroutines must run on
 * one thread.
 */
#include "features/calls/data/call_peer_local_signaling_coordinator.h"

#include "core/async/stream.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/domain/direct_call_records.h"

#include <qcoro/qcorotask.h>

#include <deque>
#include <optional>
#include <utility>

namespace trivalo::calls {

using FailureKind = CallPeerLocalSignalingFailureKind;

// With no default branch, a compiler that warns about switches can point out a kind added without
// a name. A value outside the enumeration gives a null string.
QString toName(CallPeerLocalSignalingFailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("disposed");
    case FailureKind::alreadyStarted: return QStringLiteral("alreadyStarted");
    case FailureKind::invalidCallId: return QStringLiteral("invalidCallId");
    case FailureKind::localIceStream: return QStringLiteral("localIceStream");
    case FailureKind::localIceStreamClosed: return QStringLiteral("localIceStreamClosed");
    case FailureKind::bufferOverflow: return QStringLiteral("bufferOverflow");
    }
    return {};
}

QString CallPeerLocalSignalingFailure::messageOf(CallPeerLocalSignalingFailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("Coordinator de signaling local encerrado.");
    case FailureKind::alreadyStarted: return QStringLiteral("Uma publicacao local ja foi iniciada.");
    case FailureKind::invalidCallId: return QStringLiteral("Identificador de chamada invalido.");
    case FailureKind::localIceStream: return QStringLiteral("Fluxo local de ICE falhou.");
    case FailureKind::localIceStreamClosed: return QStringLiteral("Fluxo local de ICE terminou inesperadamente.");
    case FailureKind::bufferOverflow: return QStringLiteral("Limite de eventos ICE locais pendentes excedido.");
    }
    return {};
}

// messageOf() is static because it runs here before the base class, and so the object, exists.
CallPeerLocalSignalingFailure::CallPeerLocalSignalingFailure(CallPeerLocalSignalingFailureKind kind)
    : Exception(messageOf(kind)), _kind(kind) {}

QString CallPeerLocalSignalingFailure::toString() const {
    return QStringLiteral("CallPeerLocalSignalingFailure: ") + message();
}

namespace detail {

namespace {

std::exception_ptr failureOf(FailureKind kind) { return std::make_exception_ptr(CallPeerLocalSignalingFailure(kind)); }

// Several paths may settle the same completer: success, a stream failure, disposal, a refused id.
// The guard lets the first one win and makes the later ones harmless.
void failIfOpen(async::Completer<void>& completer, const std::exception_ptr& error) {
    if (!completer.isCompleted()) completer.completeError(error);
}

}  // namespace

// Held by shared pointer because each coroutine takes its own hold on it and may outlive the
// coordinator.
struct LocalSignalingState : std::enable_shared_from_this<LocalSignalingState> {
    LocalSignalingState(std::shared_ptr<CallPeerConnectionEngine> engine, CallPeerSignalingOutboundBridge bridge)
        : engine(std::move(engine)), outboundBridge(std::move(bridge)) {
        // A failure nobody waits for must not be reported as unhandled.
        localDescriptionApplied.future().then([] {}, [](std::exception_ptr) {});
    }

    std::shared_ptr<CallPeerConnectionEngine> engine;
    CallPeerSignalingOutboundBridge outboundBridge;
    std::deque<CallLocalIceEventPtr> localIceQueue;
    async::Completer<void> localDescriptionApplied;
    async::ScopedSubscription localIceSubscription;
    // Set once; its presence also marks that cancelling has begun. Both publish() and runDispose()
    // may await it through deactivate().
    std::optional<async::Future<void>> subscriptionCancellation;
    // Reported by runDispose() alone; a publication that fails keeps its own error.
    std::exception_ptr cancellationFailure;
    // Present only while the publishing loop waits, or is about to wait, for the queue. There is
    // one slot because there is one waiter.
    std::shared_ptr<async::Completer<void>> queueWakeUp;
    std::optional<async::Future<void>> disposal;
    // The first failure of the stream or the queue; never cleared once set.
    std::exception_ptr terminalFailure;
    // `started` is never reset, so a coordinator publishes at most once. `active` opens the queue
    // to events, and `disposed` outranks any recorded failure.
    bool started = false;
    bool active = false;
    bool disposed = false;

    // ---- Local ICE ----

    void handleLocalIce(const CallLocalIceEventPtr& event) {
        if (!active || disposed || terminalFailure) return;
        // With 128 events waiting, the next one is not queued: it ends the publication and the
        // waiting ones are discarded. An event being sent has already left the queue and does not
        // count.
        if (localIceQueue.size() >= std::size_t(CallPeerLocalSignalingCoordinator::maxPendingLocalIce)) {
            recordTerminalFailure(failureOf(FailureKind::bufferOverflow));
            return;
        }
        localIceQueue.push_back(event);
        wakeForwarder();
    }

    // Keeps the first cause: when an overflow is followed by the stream closing, the publication
    // still reports the overflow. The failure is stored before the wake-up so that the loop finds
    // it in stopsHere().
    void recordTerminalFailure(const std::exception_ptr& failure) {
        if (terminalFailure || disposed) return;
        terminalFailure = failure;
        failIfOpen(localDescriptionApplied, failure);
        active = false;
        localIceQueue.clear();
        wakeForwarder();
        beginCancellingSubscription();
    }

    void wakeForwarder() {
        if (!queueWakeUp) return;
        // Taken out of the field before it is completed: if completing resumes the loop at once,
        // the loop may install a new completer, which a later reset would wipe out.
        auto wakeUp = std::move(queueWakeUp);
        queueWakeUp.reset();
        if (!wakeUp->isCompleted()) wakeUp->complete();
    }

    static QCoro::Task<void> waitForQueue(std::shared_ptr<LocalSignalingState> self) {
        auto wakeUp = std::make_shared<async::Completer<void>>();
        // Registered before the conditions are tested, so any change from here on finds a
        // completer to complete.
        self->queueWakeUp = wakeUp;
        if (!self->localIceQueue.empty() || self->disposed || self->terminalFailure) {
            self->queueWakeUp.reset();
            co_return;
        }
        co_await wakeUp->future();
        // wakeForwarder() normally has emptied the field by now; the comparison keeps this from
        // clearing a completer that belongs to another wait.
        if (self->queueWakeUp == wakeUp) self->queueWakeUp.reset();
    }

    // ---- Ending ----

    void beginCancellingSubscription() {
        if (subscriptionCancellation) return;
        // An exception from cancel() is kept as a failed future, so it does not escape into a
        // stream callback but surfaces where deactivate() awaits it.
        try {
            localIceSubscription.cancel();
            subscriptionCancellation = async::Future<void>::ready();
        } catch (...) {
            subscriptionCancellation = async::Future<void>::failed(std::current_exception());
        }
    }

    // May run twice, from the end of publish() and from runDispose(), so each step tolerates
    // repetition.
    static QCoro::Task<void> deactivate(std::shared_ptr<LocalSignalingState> self) {
        self->active = false;
        self->localIceQueue.clear();
        self->wakeForwarder();
        self->beginCancellingSubscription();
        try {
            co_await *self->subscriptionCancellation;
        } catch (...) {
            if (!self->cancellationFailure) self->cancellationFailure = failureOf(FailureKind::localIceStream);
        }
    }

    static QCoro::Task<void> runDispose(std::shared_ptr<LocalSignalingState> self) {
        // Set before anything is woken, so that the loop ends normally instead of waiting again.
        // Disposal waits for the subscription's cancellation, not for a send in flight; that
        // send's loop stops at its next stopsHere().
        self->disposed = true;
        failIfOpen(self->localDescriptionApplied, failureOf(FailureKind::disposed));
        co_await deactivate(self);
        if (self->cancellationFailure) std::rethrow_exception(self->cancellationFailure);
    }

    // ---- Publication ----

    // Ends normally when disposed meanwhile, else with the first failure recorded.
    bool stopsHere() const {
        // Tested first: a dispose() that follows a recorded failure, but comes before the loop
        // gets here, lets the publication end normally.
        if (disposed) return true;
        if (terminalFailure) std::rethrow_exception(terminalFailure);
        return false;
    }

    void subscribe() {
        // The state owns the subscription, so callbacks holding it strongly would form a cycle and
        // keep both alive.
        std::weak_ptr<LocalSignalingState> weak = shared_from_this();
        try {
            localIceSubscription = engine->localIceEvents().listen(
                [weak](const CallLocalIceEventPtr& event) {
                    if (auto self = weak.lock()) self->handleLocalIce(event);
                },
                [weak](std::exception_ptr) {
                    if (auto self = weak.lock()) self->recordTerminalFailure(failureOf(FailureKind::localIceStream));
                },
                [weak] {
                    if (auto self = weak.lock()) self->recordTerminalFailure(failureOf(FailureKind::localIceStreamClosed));
                });
        } catch (...) {
            std::rethrow_exception(failureOf(FailureKind::localIceStream));
        }
    }

    static QCoro::Task<void> publish(std::shared_ptr<LocalSignalingState> self, QString callId,
                                     CallSessionDescription description) {
        // Carried out of the handler because C++ forbids co_await inside a catch block, and the
        // cleanup below has to wait.
        std::exception_ptr failure;
        try {
            // Applying starts the gathering: listening first loses no candidate.
            self->subscribe();
            co_await self->engine->setLocalDescription(description);
            // Disposal or a failure may have happened during the wait, hence a check after each
            // one. Returning from here skips the cleanup below, which runDispose() performs
            // itself; a recorded failure is thrown into the handler.
            if (self->stopsHere()) co_return;
            if (!self->localDescriptionApplied.isCompleted()) self->localDescriptionApplied.complete();

            const CallSessionDescription projected =
                CallPeerSignalingOutboundBridge::projectAppliedLocalDescriptionForTrickle(description);
            co_await self->outboundBridge.sendDescription(callId, projected);
            if (self->stopsHere()) co_return;

            // One item at a time, each acknowledged before the next, never before the description.
            for (;;) {
                if (self->stopsHere()) co_return;
                if (self->localIceQueue.empty()) {
                    co_await waitForQueue(self);
                    continue;
                }
                // Removed before sending, which frees its place in the queue. It is not put back
                // when sending fails, as that ends the publication.
                CallLocalIceEventPtr event = self->localIceQueue.front();
                self->localIceQueue.pop_front();
                co_await self->outboundBridge.sendLocalIceEvent(callId, event);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        failIfOpen(self->localDescriptionApplied, failure);
        // Read before the cleanup suspends: an error that came first is still reported if
        // dispose() arrives during the cleanup, while one that came after disposal is swallowed.
        const bool wasDisposed = self->disposed;
        co_await deactivate(self);
        if (!wasDisposed) std::rethrow_exception(failure);
    }
};

}  // namespace detail

CallPeerLocalSignalingCoordinator::CallPeerLocalSignalingCoordinator(std::shared_ptr<CallPeerConnectionEngine> engine,
                                                                     CallPeerSignalingOutboundBridge generationBridge)
    : _state(std::make_shared<detail::LocalSignalingState>(std::move(engine), std::move(generationBridge))) {}

// A child dropped without dispose ends as if disposed: a forwarder waiting for the queue would
// otherwise keep its state, and itself, alive for good.
CallPeerLocalSignalingCoordinator::~CallPeerLocalSignalingCoordinator() {
    // The coroutine gets its own hold on the state and can finish after this object is gone.
    // dispose() must not use shared_from_this(), which throws once destruction has begun.
    if (!_state->disposal) dispose();
}

async::Future<void> CallPeerLocalSignalingCoordinator::start(QString callId, CallSessionDescription localDescription) {
    auto& s = *_state;
    if (s.disposed) return async::Future<void>::failed(detail::failureOf(FailureKind::disposed));
    if (s.started) return async::Future<void>::failed(detail::failureOf(FailureKind::alreadyStarted));
    // Set before the id is checked, so an invalid id uses up the coordinator: a second call with a
    // valid id gets alreadyStarted.
    s.started = true;
    if (!isBackendObjectId(callId)) {
        const auto failure = detail::failureOf(FailureKind::invalidCallId);
        detail::failIfOpen(s.localDescriptionApplied, failure);
        return async::Future<void>::failed(failure);
    }
    // Opened before publish() runs, since handleLocalIce() drops whatever arrives while this is
    // false.
    s.active = true;
    auto publication =
        async::toFuture(detail::LocalSignalingState::publish(_state, std::move(callId), std::move(localDescription)));
    publication.then([] {}, [](std::exception_ptr) {});
    return publication;
}

// If start() is never called, disposal settles this with the disposed failure.
async::Future<void> CallPeerLocalSignalingCoordinator::localDescriptionApplied() const {
    return _state->localDescriptionApplied.future();
}

async::Future<void> CallPeerLocalSignalingCoordinator::dispose() {
    if (!_state->disposal) {
        _state->disposal = async::toFuture(detail::LocalSignalingState::runDispose(_state));
        _state->disposal->then([] {}, [](std::exception_ptr) {});
    }
    return *_state->disposal;
}

}  // namespace trivalo::calls
