#include "features/calls/data/call_endpoint_lease_controller.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace trivalo::calls {

namespace {

using Phase = CallEndpointLeasePhase;
using Operation = CallEndpointLeaseOperation;

CallEndpointLeaseState leaseState(Phase phase, std::optional<QString> callId = std::nullopt,
                                  std::optional<Instant> leaseExpiresAt = std::nullopt,
                                  std::optional<Operation> operation = std::nullopt,
                                  std::optional<CallEndpointFailure> failure = std::nullopt,
                                  bool reconnectPending = false) {
    CallEndpointLeaseState state;
    state.phase = phase;
    state.callId = std::move(callId);
    state.leaseExpiresAt = leaseExpiresAt;
    state.operation = operation;
    state.failure = std::move(failure);
    state.reconnectPending = reconnectPending;
    return state;
}

bool holdsLease(Phase phase) { return phase == Phase::claimed || phase == Phase::renewing; }

CallEndpointFailure readinessUnavailable() { return CallEndpointFailure(CallEndpointFailureKind::readiness); }

void ignoreError(std::exception_ptr) {}

// Runs a body into the completer of its flight. The flight is stored before the body starts, so
// whatever the body's first synchronous steps set off (state listeners, ownership listeners)
// joins it instead of starting a second one.
QCoro::Task<void> settleInto(QCoro::Task<void> body, async::Completer<void> completion) {
    std::exception_ptr error;
    try {
        co_await body;
        completion.complete();
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    completion.completeError(error);
}

// Runs at the end of a body, however it leaves.
class AtExit {
public:
    explicit AtExit(std::function<void()> action) : _action(std::move(action)) {}
    ~AtExit() { _action(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    std::function<void()> _action;
};

class ClockRenewTimer final : public CallEndpointRenewTimer {
public:
    ClockRenewTimer(async::Clock& clock, std::chrono::milliseconds delay, std::function<void()> callback)
        : _timer(clock.createTimer(delay, std::move(callback))) {}
    void cancel() override { _timer->cancel(); }

private:
    std::unique_ptr<async::Timer> _timer;
};

}  // namespace

QString toName(CallEndpointLeasePhase phase) {
    switch (phase) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::claiming: return QStringLiteral("claiming");
    case Phase::claimed: return QStringLiteral("claimed");
    case Phase::renewing: return QStringLiteral("renewing");
    case Phase::releasing: return QStringLiteral("releasing");
    case Phase::lost: return QStringLiteral("lost");
    case Phase::error: return QStringLiteral("error");
    }
    return {};
}

QString toName(CallEndpointLeaseOperation operation) {
    switch (operation) {
    case Operation::claim: return QStringLiteral("claim");
    case Operation::renew: return QStringLiteral("renew");
    case Operation::release: return QStringLiteral("release");
    }
    return {};
}

std::unique_ptr<CallEndpointRenewTimer> makeClockCallEndpointRenewTimer(async::Clock& clock,
                                                                        std::chrono::milliseconds delay,
                                                                        std::function<void()> callback) {
    return std::make_unique<ClockRenewTimer>(clock, delay, std::move(callback));
}

// ---- Reconnect gate ------------------------------------------------------------------------------

std::function<void()> CallEndpointReconnectGate::listen(std::function<void()> onChange) {
    auto entry = std::make_shared<Entry>(Entry{std::move(onChange), true});
    _listeners->push_back(entry);
    std::weak_ptr<Entries> weakListeners = _listeners;
    std::weak_ptr<Entry> weakEntry = entry;
    return [weakListeners, weakEntry] {
        const auto entry = weakEntry.lock();
        if (!entry) return;
        entry->active = false;
        if (const auto listeners = weakListeners.lock()) std::erase(*listeners, entry);
    };
}

void CallEndpointReconnectGate::setOpen(bool open) {
    if (_open == open) return;
    _open = open;
    // A copy: a listener may remove itself (or another) while we go through them.
    const auto listeners = *_listeners;
    for (const auto& entry : listeners) {
        if (entry->active && entry->callback) entry->callback();
    }
}

// ---- Controller ----------------------------------------------------------------------------------

CallEndpointLeaseController::CallEndpointLeaseController(std::shared_ptr<CallEndpointRealtimeClient> client,
                                                         async::Clock* clock,
                                                         std::shared_ptr<CallEndpointReconnectGate> reconnectGate,
                                                         CallEndpointRenewTimerFactory renewTimerFactory,
                                                         QObject* parent)
    : state::Controller<CallEndpointLeaseState>(CallEndpointLeaseState{}, parent),
      _client(std::move(client)),
      _clock(clock),
      _gate(std::move(reconnectGate)),
      _timerFactory(std::move(renewTimerFactory)) {
    if (!_timerFactory) {
        _timerFactory = [clock](std::chrono::milliseconds delay, std::function<void()> callback) {
            return makeClockCallEndpointRenewTimer(*clock, delay, std::move(callback));
        };
    }
    // The subscriptions and the gate listener are this object's and end with it, so the raw
    // pointer never outlives it.
    _connectedSubscription = _client->connected().listen([this](const RealtimeSignal&) { attemptReconnectClaim(); });
    _disconnectedSubscription = _client->disconnected().listen([this](const RealtimeSignal&) { onDisconnected(); });
    if (_gate) _removeGateListener = _gate->listen([this] { attemptReconnectClaim(); });
}

CallEndpointLeaseController::~CallEndpointLeaseController() {
    // Nobody may be told about a change from an object that is going away.
    for (const auto& listener : *_ownershipListeners) listener->active = false;
    _ownershipListeners->clear();
    dispose();
}

// ---- Claim ---------------------------------------------------------------------------------------

async::Future<void> CallEndpointLeaseController::claim(const QString& callId) {
    if (_disposed) return async::Future<void>::ready();
    if (_claimFlight) return _claimFlight->future;
    if (holdsLease(state().phase) && state().callId == callId) return async::Future<void>::ready();

    const auto token = ++_flightSequence;
    async::Completer<void> completion;
    auto future = completion.future();
    future.then({}, ignoreError);
    _claimFlight = Flight{token, future};
    settleInto(claimBody(callId, token), completion);
    return future;
}

QCoro::Task<void> CallEndpointLeaseController::claimBody(QString callId, std::uint64_t token) {
    const QPointer<CallEndpointLeaseController> self(this);
    const auto isCurrent = [&self](std::uint64_t generation) {
        return self && !self->_disposed && self->_generation == generation;
    };
    AtExit endOfFlight([&self, token] {
        if (self) self->clearFlight(self->_claimFlight, token);
    });

    cancelRenewTimer();
    setOwnership(false);
    if (!self || _disposed) co_return;
    _callId = callId;
    const auto generation = ++_generation;
    setState(leaseState(Phase::claiming, callId, std::nullopt, Operation::claim));
    if (!isCurrent(generation)) co_return;

    bool leaseGranted = false;
    std::optional<CallEndpointFailure> failure;
    try {
        // A wait left for another call (a pending one kept across a disconnect) would refuse this
        // call's wait and fail every claim of it; nobody awaits it any more.
        if (const auto waitingFor = _client->endpointPairReadinessCallId(); waitingFor && *waitingFor != callId) {
            _client->resetEndpointPairReadiness(readinessUnavailable());
        }
        // Subscribed before the claim leaves, so a readiness that beats the acknowledgement counts.
        const auto readiness = _client->beginEndpointPairReadiness(callId);
        const CallEndpointLease lease = co_await _client->claim(callId);
        if (!isCurrent(generation)) co_return;

        leaseGranted = true;
        setState(leaseState(Phase::claimed, callId, lease.leaseExpiresAt));
        if (!isCurrent(generation)) co_return;
        scheduleRenewal();

        co_await readiness;
        if (!isCurrent(generation)) co_return;
        setOwnership(true);
        co_return;
    } catch (const CallEndpointFailure& caught) {
        failure = caught;
    }

    if (!isCurrent(generation)) co_return;
    const auto failedGeneration = ++_generation;
    _claimFlight.reset();
    _renewFlight.reset();
    _callId.reset();
    _reconnectPending = false;
    cancelRenewTimer();
    setOwnership(false);
    if (!self || _disposed) co_return;
    _client->resetEndpointPairReadiness(*failure);

    // The lease was granted before readiness failed: give it back rather than leave the server
    // holding an endpoint nobody uses.
    if (leaseGranted && !_client->isDisposed() && _client->isConnected()) {
        try {
            co_await _client->release(callId);
        } catch (const CallEndpointFailure&) {
        }
        if (!self || _disposed || _generation > failedGeneration) co_return;
    }
    _callId.reset();
    setOwnership(false);
    if (!self || _disposed) co_return;
    setState(leaseState(Phase::error, std::nullopt, std::nullopt, std::nullopt, *failure));
}

// ---- Renewal -------------------------------------------------------------------------------------

std::chrono::milliseconds CallEndpointLeaseController::renewDelay(Instant acknowledgedAt, Instant leaseExpiresAt) {
    const auto left = std::chrono::milliseconds(
        (leaseExpiresAt.microsecondsSinceEpoch() - acknowledgedAt.microsecondsSinceEpoch()) / 1000);
    // Renewing halfway leaves the other half for the acknowledgement, so a lease the fixed interval
    // would let lapse (or renew with a moment to spare) is renewed in time; leases of twice the
    // interval or more keep the interval, and the floor keeps an expiry in the past from spinning.
    return std::clamp(left / 2, minimumRenewDelay, renewInterval);
}

void CallEndpointLeaseController::scheduleRenewal() {
    cancelRenewTimer();
    if (_disposed || !holdsLease(state().phase) || _client->isDisposed() || !_client->isConnected()) return;
    auto delay = renewInterval;
    if (const auto& expiry = state().leaseExpiresAt) {
        delay = renewDelay(Instant::fromDateTime(_clock->now()), *expiry);
    }
    _renewTimer = _timerFactory(delay, [this] {
        _renewTimer.reset();
        renew();
    });
}

void CallEndpointLeaseController::cancelRenewTimer() {
    if (auto timer = std::move(_renewTimer)) timer->cancel();
}

async::Future<void> CallEndpointLeaseController::renew() {
    if (_disposed) return async::Future<void>::ready();
    if (_renewFlight) return _renewFlight->future;
    if (!holdsLease(state().phase) || !state().callId) return async::Future<void>::ready();

    const auto token = ++_flightSequence;
    async::Completer<void> completion;
    auto future = completion.future();
    future.then({}, ignoreError);
    _renewFlight = Flight{token, future};
    settleInto(renewBody(*state().callId, token), completion);
    return future;
}

QCoro::Task<void> CallEndpointLeaseController::renewBody(QString callId, std::uint64_t token) {
    const QPointer<CallEndpointLeaseController> self(this);
    const auto isCurrent = [&self](std::uint64_t generation) {
        return self && !self->_disposed && self->_generation == generation;
    };
    // Cleared when it is still this flight, even after the generation moved on: a claim for
    // another call can supersede a renewal, and a flight left behind would be joined by every
    // later renewal, so that none would ever be sent again.
    AtExit endOfFlight([&self, token] {
        if (self) self->clearFlight(self->_renewFlight, token);
    });

    cancelRenewTimer();
    // Kept, not raised: a disconnect raises it and so drops this renewal's late acknowledgement.
    const auto generation = _generation;
    setState(leaseState(Phase::renewing, callId, state().leaseExpiresAt, Operation::renew));
    if (!isCurrent(generation)) co_return;

    std::optional<CallEndpointFailure> failure;
    try {
        const CallEndpointLease lease = co_await _client->renew(callId);
        if (!isCurrent(generation)) co_return;
        setState(leaseState(Phase::claimed, callId, lease.leaseExpiresAt));
        if (!isCurrent(generation)) co_return;
        scheduleRenewal();
        co_return;
    } catch (const CallEndpointFailure& caught) {
        failure = caught;
    }

    if (!isCurrent(generation)) co_return;
    // The lease is gone on the server's side; nothing to release, and only a disconnect earns
    // a re-claim.
    ++_generation;
    _claimFlight.reset();
    _renewFlight.reset();
    _callId.reset();
    cancelRenewTimer();
    setOwnership(false);
    if (!self || _disposed) co_return;
    _client->resetEndpointPairReadiness(*failure);
    setState(leaseState(Phase::lost, std::nullopt, std::nullopt, std::nullopt, *failure));
}

// ---- Release -------------------------------------------------------------------------------------

async::Future<void> CallEndpointLeaseController::release() {
    if (_disposed) return async::Future<void>::ready();
    if (_releaseFlight) return _releaseFlight->future;
    const auto callId = state().callId ? state().callId : _callId;
    if (!callId) return async::Future<void>::ready();

    if (!holdsLease(state().phase) || !_client->isConnected()) {
        releaseLocally();
        return async::Future<void>::ready();
    }

    const auto token = ++_flightSequence;
    async::Completer<void> completion;
    auto future = completion.future();
    future.then({}, ignoreError);
    _releaseFlight = Flight{token, future};
    settleInto(releaseBody(*callId, token), completion);
    return future;
}

void CallEndpointLeaseController::releaseLocally() {
    _callId.reset();
    _reconnectPending = false;
    cancelRenewTimer();
    setOwnership(false);
    if (_disposed) return;
    ++_generation;
    _claimFlight.reset();
    _renewFlight.reset();
    _client->resetEndpointPairReadiness(readinessUnavailable());
    setState(CallEndpointLeaseState{});
}

QCoro::Task<void> CallEndpointLeaseController::releaseBody(QString callId, std::uint64_t token) {
    const QPointer<CallEndpointLeaseController> self(this);
    const auto isCurrent = [&self](std::uint64_t generation) {
        return self && !self->_disposed && self->_generation == generation;
    };
    AtExit endOfFlight([&self, token] {
        if (self) self->clearFlight(self->_releaseFlight, token);
    });

    _callId.reset();
    _reconnectPending = false;
    cancelRenewTimer();
    setOwnership(false);
    if (!self || _disposed) co_return;
    _client->resetEndpointPairReadiness(readinessUnavailable());
    const auto generation = ++_generation;
    _claimFlight.reset();
    _renewFlight.reset();
    setState(leaseState(Phase::releasing, callId, std::nullopt, Operation::release));
    if (!isCurrent(generation)) co_return;

    std::optional<CallEndpointFailure> failure;
    try {
        co_await _client->release(callId);
        if (isCurrent(generation)) setState(CallEndpointLeaseState{});
        co_return;
    } catch (const CallEndpointFailure& caught) {
        failure = caught;
    }
    // Given up locally all the same: the call id is already forgotten.
    if (isCurrent(generation)) setState(leaseState(Phase::error, std::nullopt, std::nullopt, std::nullopt, *failure));
}

void CallEndpointLeaseController::clearFlight(std::optional<Flight>& flight, std::uint64_t token) {
    if (flight && flight->token == token) flight.reset();
}

// ---- Connection ----------------------------------------------------------------------------------

void CallEndpointLeaseController::onDisconnected() {
    if (_disposed) return;
    if (_gate) _gate->block();
    if (_disposed) return;
    cancelRenewTimer();
    setOwnership(false);
    if (_disposed) return;
    // A pending wait stays: the re-claim of the same call picks it up.
    _client->invalidateLatchedEndpointPairReadiness();
    ++_generation;
    _claimFlight.reset();
    _renewFlight.reset();
    _releaseFlight.reset();
    if (_callId) {
        _reconnectPending = true;
        setState(leaseState(Phase::lost, std::nullopt, std::nullopt, std::nullopt,
                            CallEndpointFailure(CallEndpointFailureKind::disconnected), true));
    } else {
        _reconnectPending = false;
        setState(CallEndpointLeaseState{});
    }
}

void CallEndpointLeaseController::attemptReconnectClaim() {
    if (_disposed || !_reconnectPending || !_client->isConnected()) return;
    if (_gate && !_gate->isOpen()) return;
    _reconnectPending = false;
    if (_callId) claim(*_callId);
}

// ---- Ownership -----------------------------------------------------------------------------------

void CallEndpointLeaseController::setOwnership(bool owned) {
    if (_disposed || owned == _ownership) return;
    _ownership = owned;
    if (owned) ++_ownershipEpoch;
    // A copy: a listener may remove itself (or another) while we go through them.
    const auto listeners = *_ownershipListeners;
    for (const auto& listener : listeners) {
        if (listener->active && listener->callback) listener->callback();
    }
}

CallSignalingEndpointOwnershipSnapshot CallEndpointLeaseController::currentSnapshot() const {
    CallSignalingEndpointOwnershipSnapshot snapshot;
    snapshot.ready = !_disposed && _client->isConnected() && _ownership;
    snapshot.ownershipEpoch = _ownershipEpoch;
    return snapshot;
}

std::function<void()> CallEndpointLeaseController::listen(std::function<void()> onChange) {
    if (_disposed) return [] {};
    auto listener = std::make_shared<OwnershipListener>(OwnershipListener{std::move(onChange), true});
    _ownershipListeners->push_back(listener);
    std::weak_ptr<OwnershipListeners> weakListeners = _ownershipListeners;
    std::weak_ptr<OwnershipListener> weakListener = listener;
    return [weakListeners, weakListener] {
        const auto listener = weakListener.lock();
        if (!listener) return;
        listener->active = false;
        if (const auto listeners = weakListeners.lock()) std::erase(*listeners, listener);
    };
}

// ---- Disposal ------------------------------------------------------------------------------------

void CallEndpointLeaseController::dispose() {
    if (_disposed) return;
    // Told while still alive, so that listeners read a snapshot that is no longer ready.
    setOwnership(false);
    if (_disposed) return;
    _disposed = true;
    ++_generation;
    _callId.reset();
    cancelRenewTimer();

    _client->dispose();
    if (auto removeGateListener = std::exchange(_removeGateListener, {})) removeGateListener();
    _connectedSubscription.cancel();
    _disconnectedSubscription.cancel();
    for (const auto& listener : *_ownershipListeners) listener->active = false;
    _ownershipListeners->clear();
}

}  // namespace trivalo::calls
