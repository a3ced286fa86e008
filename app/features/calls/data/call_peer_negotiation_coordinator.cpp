#include "features/calls/data/call_peer_negotiation_coordinator.h"

#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_local_signaling_coordinator.h"
#include "features/calls/data/call_peer_remote_signaling_coordinator.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"

#include "features/calls/domain/direct_call_records.h"

#include <type_traits>
#include <utility>

namespace trivalo::calls {

using FailureKind = CallPeerNegotiationFailureKind;

QString toName(CallPeerNegotiationRole role) {
    switch (role) {
    case CallPeerNegotiationRole::caller: return QStringLiteral("caller");
    case CallPeerNegotiationRole::callee: return QStringLiteral("callee");
    }
    return {};
}

QString toName(CallPeerNegotiationFailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("disposed");
    case FailureKind::alreadyStarted: return QStringLiteral("alreadyStarted");
    case FailureKind::invalidCallId: return QStringLiteral("invalidCallId");
    case FailureKind::invalidExpectedRevision: return QStringLiteral("invalidExpectedRevision");
    case FailureKind::childCleanup: return QStringLiteral("childCleanup");
    case FailureKind::unexpectedChildCompletion: return QStringLiteral("unexpectedChildCompletion");
    case FailureKind::unexpectedLocalDescriptionType: return QStringLiteral("unexpectedLocalDescriptionType");
    }
    return {};
}

namespace {

QString messageOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("Coordinator de negociacao encerrado.");
    case FailureKind::alreadyStarted: return QStringLiteral("Uma negociacao inicial ja foi iniciada.");
    case FailureKind::invalidCallId: return QStringLiteral("Identificador de chamada invalido.");
    case FailureKind::invalidExpectedRevision: return QStringLiteral("Revisao esperada invalida.");
    case FailureKind::childCleanup: return QStringLiteral("Falha ao encerrar signaling da negociacao.");
    case FailureKind::unexpectedChildCompletion: return QStringLiteral("Um fluxo de signaling terminou inesperadamente.");
    case FailureKind::unexpectedLocalDescriptionType: return QStringLiteral("Tipo de description local inesperado.");
    }
    return {};
}

}  // namespace

CallPeerNegotiationFailure::CallPeerNegotiationFailure(FailureKind kind)
    : Exception(messageOf(kind)), _kind(kind), _text(toString().toUtf8()) {}

const CallPeerNegotiationFailure* CallPeerNegotiationFailure::of(const std::exception_ptr& error) {
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const CallPeerNegotiationFailure& failure) {
        return &failure;
    } catch (...) {
    }
    return nullptr;
}

QString CallPeerNegotiationFailure::toString() const {
    return QStringLiteral("CallPeerNegotiationFailure: ") + message();
}

namespace {

constexpr std::int64_t maxCallRevision = 9007199254740991;  // 2^53 - 1

std::exception_ptr failureOf(FailureKind kind) { return std::make_exception_ptr(CallPeerNegotiationFailure(kind)); }

constexpr qsizetype maxAdoptionBuffer = 128;

// The failure of type E inside `error`, or null.
template<class E>
const E* exceptionAs(const std::exception_ptr& error) {
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const E& failure) {
        return &failure;
    } catch (...) {
    }
    return nullptr;
}

// Results nobody may await still get an error handler, so that their failure is never reported as
// unhandled.
template<class T>
async::Future<T> observed(async::Future<T> future) {
    if constexpr (std::is_void_v<T>) {
        future.then([] {}, [](std::exception_ptr) {});
    } else {
        future.then([](const T&) {}, [](std::exception_ptr) {});
    }
    return future;
}

// The error a wait ended with, or null; lets a run test its generation before it looks at the
// outcome, since a wait that failed because the generation moved on is no failure of the run.
struct WaitOutcome {
    std::exception_ptr error;
};

QCoro::Task<WaitOutcome> outcomeOf(async::Future<void> future) {
    WaitOutcome outcome;
    try {
        co_await future;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// The value or the error of a wait, for the same reason.
template<class T>
struct WaitResult {
    std::optional<T> value;
    std::exception_ptr error;
};

template<class T>
QCoro::Task<WaitResult<T>> resultOf(async::Future<T> future) {
    WaitResult<T> result;
    try {
        result.value.emplace(co_await future);
    } catch (...) {
        result.error = std::current_exception();
    }
    co_return result;
}

template<class T>
QCoro::Task<WaitResult<T>> resultOf(QCoro::Task<T> task) {
    return resultOf<T>(async::toFuture(std::move(task)));
}

}  // namespace

// ---- Ordinary negotiation lease ------------------------------------------------------------------

namespace detail {

CallPeerOrdinaryNegotiationLease::CallPeerOrdinaryNegotiationLease(std::weak_ptr<CallPeerNegotiationCoordinator> coordinator,
                                                                   std::int64_t leaseEpoch, std::int64_t peerGeneration)
    : _coordinator(std::move(coordinator)), _leaseEpoch(leaseEpoch), _peerGeneration(peerGeneration) {}

bool CallPeerOrdinaryNegotiationLease::isCurrent() const {
    if (_released) return false;
    const auto coordinator = _coordinator.lock();
    return coordinator && coordinator->isOrdinaryLeaseCurrent(*this);
}

void CallPeerOrdinaryNegotiationLease::release() {
    if (_released) return;
    _released = true;
    if (const auto coordinator = _coordinator.lock()) coordinator->releaseOrdinaryLease(*this);
}

}  // namespace detail

// ---- Physical media mutation lease ---------------------------------------------------------------

CallPeerPhysicalMediaMutationLease::CallPeerPhysicalMediaMutationLease(
    std::weak_ptr<CallPeerNegotiationCoordinator> coordinator, std::int64_t peerGeneration,
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken)
    : _coordinator(std::move(coordinator)), _peerGeneration(peerGeneration), _handleToken(std::move(handleToken)) {}

bool CallPeerPhysicalMediaMutationLease::isCurrent() {
    if (!_invalidation.isCompleted()) {
        const auto coordinator = _coordinator.lock();
        if (!coordinator || !coordinator->isPhysicalMediaMutationCurrent(*this)) invalidate();
    }
    return !_released && !_invalidation.isCompleted();
}

async::Future<void> CallPeerPhysicalMediaMutationLease::invalidated() {
    isCurrent();
    return _invalidation.future();
}

void CallPeerPhysicalMediaMutationLease::release() {
    if (_released) return;
    // Giving the lease back tells the listeners, and a holder that hears it may drop its last
    // reference: the lease must still be here to complete its released signal.
    const auto keepAlive = weak_from_this().lock();
    _released = true;
    invalidate();
    try {
        if (const auto coordinator = _coordinator.lock()) coordinator->releasePhysicalMediaMutation(*this);
    } catch (...) {
        // The coordinator's cleanup waits for this signal; it must come even when giving back threw.
        _releasedSignal.complete();
        throw;
    }
    _releasedSignal.complete();
}

void CallPeerPhysicalMediaMutationLease::invalidate() {
    if (!_invalidation.isCompleted()) _invalidation.complete();
}

// ---- Coordinator ---------------------------------------------------------------------------------

CallPeerNegotiationCoordinator::CallPeerNegotiationCoordinator(
    std::shared_ptr<CallPeerConnectionEngine> engine, CallPeerSignalingOutboundBridge outboundBridge,
    std::shared_ptr<CallSignalingRealtimeClient> signalingClient,
    std::shared_ptr<CallSignalingSubscriberReadinessCoordinator> subscriberReadiness, async::Clock& clock)
    : _engine(std::move(engine)),
      _outboundBridge(std::move(outboundBridge)),
      _signalingClient(std::move(signalingClient)),
      _subscriberReadiness(std::move(subscriberReadiness)),
      _clock(clock) {
    observed(_lifecycle.future());
}

CallPeerNegotiationCoordinator::~CallPeerNegotiationCoordinator() = default;

async::Future<void> CallPeerNegotiationCoordinator::start(QString callId, std::int64_t expectedCallRevision,
                                                          CallPeerNegotiationRole role) {
    if (_disposed) return async::Future<void>::failed(failureOf(FailureKind::disposed));
    if (_started) return async::Future<void>::failed(failureOf(FailureKind::alreadyStarted));
    _started = true;
    // A refused coordinator never runs; its disposal still disposes the subscriber readiness.
    if (!isBackendObjectId(callId)) {
        _failed = true;
        return async::Future<void>::failed(failureOf(FailureKind::invalidCallId));
    }
    if (expectedCallRevision < 0 || expectedCallRevision > maxCallRevision) {
        _failed = true;
        return async::Future<void>::failed(failureOf(FailureKind::invalidExpectedRevision));
    }
    _callId = std::move(callId);
    _expectedCallRevision = expectedCallRevision;
    _role = role;
    _running = true;
    const auto result = _lifecycle.future();
    const std::weak_ptr<CallPeerNegotiationCoordinator> weak = weak_from_this();
    try {
        _readinessUnsubscribe = _subscriberReadiness->listen([weak] {
            if (const auto self = weak.lock()) self->notifyState();
        });
        notifyState();
        installSources();
        if (_running) observed(async::toFuture(runInitialGeneration(shared_from_this())));
    } catch (...) {
        fail(std::current_exception());
    }
    return result;
}

async::Future<void> CallPeerNegotiationCoordinator::dispose() {
    if (_disposal) return *_disposal;
    // The result exists before anyone hears of the disposal: a listener that asks for it again
    // gets this one instead of starting another disposal from inside the first.
    async::Completer<void> disposal;
    _disposal = observed(disposal.future());
    const bool hadFailed = _failed;
    _disposed = true;
    _failed = true;
    _running = false;
    invalidateOrdinaryLease();
    observed(async::toFuture(runDisposal(shared_from_this(), hadFailed, disposal)));
    return *_disposal;
}

std::function<void()> CallPeerNegotiationCoordinator::listenOrdinaryMediaNegotiationState(std::function<void()> listener) {
    if (_disposed || !listener) return [] {};
    const auto key = _nextListenerKey++;
    _stateListeners.emplace(key, std::move(listener));
    const std::weak_ptr<CallPeerNegotiationCoordinator> weak = weak_from_this();
    auto removed = std::make_shared<bool>(false);
    return [weak, key, removed] {
        if (*removed) return;
        *removed = true;
        if (const auto self = weak.lock()) self->_stateListeners.erase(key);
    };
}

bool CallPeerNegotiationCoordinator::isOrdinaryMediaNegotiationAvailable() const {
    return ordinaryConditionsHold() && !ordinaryLeaseOutstanding() && !_physicalLease;
}

std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease>
CallPeerNegotiationCoordinator::tryAcquireOrdinaryMediaNegotiation(std::int64_t peerGeneration) {
    if (peerGeneration != _peerGeneration || !isOrdinaryMediaNegotiationAvailable()) return nullptr;
    ++_ordinaryLeaseEpoch;
    _ordinaryLeaseGeneration = peerGeneration;
    auto lease = std::make_shared<detail::CallPeerOrdinaryNegotiationLease>(weak_from_this(), _ordinaryLeaseEpoch,
                                                                            peerGeneration);
    notifyState();
    return lease;
}

std::shared_ptr<CallPeerPhysicalMediaMutationLease> CallPeerNegotiationCoordinator::tryAcquirePhysicalMediaMutation(
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken, std::int64_t peerGeneration) {
    if (_physicalLease || !physicalConditionsHold(peerGeneration, handleToken.get())) return nullptr;
    auto lease = std::make_shared<CallPeerPhysicalMediaMutationLease>(weak_from_this(), peerGeneration, handleToken);
    _physicalLease = lease;
    const std::weak_ptr<CallPeerNegotiationCoordinator> weakSelf = weak_from_this();
    const std::weak_ptr<CallPeerPhysicalMediaMutationLease> weakLease = lease;
    handleToken->invalidated().then([weakSelf, weakLease] {
        const auto lease = weakLease.lock();
        if (!lease) return;
        lease->invalidate();
        const auto self = weakSelf.lock();
        if (self && self->_physicalLease == lease) self->notifyState();
    });
    notifyState();
    return lease;
}

std::shared_ptr<CallPeerHandleLifetimeToken> CallPeerNegotiationCoordinator::separateScreenScopeToken() const {
    if (_failed || _disposed || !_signalingClient->isConnected() || !ordinaryConditionsHold()) return nullptr;
    if (_engine->state() != CallPeerConnectionEngineState::ready) return nullptr;
    auto token = _engine->currentHandleToken();
    if (!token || !token->isValid()) return nullptr;
    return token;
}

// ---- Conditions ----------------------------------------------------------------------------------

bool CallPeerNegotiationCoordinator::ordinaryConditionsHold() const {
    return _running && _transportConnected && !_signalingDisconnected &&
           _subscriberReadiness->currentReadyToken().has_value() && !_generationFlight && !_recoveryFlight &&
           !_pendingCallerRecovery && !_pendingCalleeRecoveryRequest && !_pendingAdoptionOffer &&
           !_adoptingGeneration && !_connectedGateGeneration;
}

bool CallPeerNegotiationCoordinator::physicalConditionsHold(std::int64_t peerGeneration,
                                                            const CallPeerHandleLifetimeToken* token) const {
    if (_failed || _disposed || !ordinaryConditionsHold() || !_signalingClient->isConnected()) return false;
    if (ordinaryLeaseOutstanding() || peerGeneration != _peerGeneration) return false;
    if (!token || !token->isValid()) return false;
    return _engine->state() == CallPeerConnectionEngineState::ready && _engine->currentHandleToken().get() == token;
}

bool CallPeerNegotiationCoordinator::isCurrentGeneration(std::int64_t epoch, std::int64_t generation) const {
    return _running && _generationEpoch == epoch && _peerGeneration == generation;
}

bool CallPeerNegotiationCoordinator::isOrdinaryLeaseCurrent(const detail::CallPeerOrdinaryNegotiationLease& lease) const {
    return lease.leaseEpoch() == _ordinaryLeaseEpoch && _ordinaryLeaseGeneration == lease.peerGeneration() &&
           lease.peerGeneration() == _peerGeneration && !_physicalLease && ordinaryConditionsHold();
}

void CallPeerNegotiationCoordinator::releaseOrdinaryLease(const detail::CallPeerOrdinaryNegotiationLease& lease) {
    if (lease.leaseEpoch() != _ordinaryLeaseEpoch || _ordinaryLeaseGeneration != lease.peerGeneration()) return;
    _ordinaryLeaseGeneration.reset();
    notifyState();
    // A recovery that waited for the renegotiation may start now.
    runRecoveryDriver();
}

bool CallPeerNegotiationCoordinator::isPhysicalMediaMutationCurrent(const CallPeerPhysicalMediaMutationLease& lease) const {
    return _physicalLease.get() == &lease && physicalConditionsHold(lease.peerGeneration(), lease.handleToken().get());
}

void CallPeerNegotiationCoordinator::releasePhysicalMediaMutation(const CallPeerPhysicalMediaMutationLease& lease) {
    if (_physicalLease.get() != &lease) return;
    _physicalLease.reset();
    notifyState();
    runRecoveryDriver();
}

void CallPeerNegotiationCoordinator::invalidateOrdinaryLease() {
    ++_ordinaryLeaseEpoch;
    _ordinaryLeaseGeneration.reset();
    _transportConnected = false;
    notifyState();
}

void CallPeerNegotiationCoordinator::notifyState() {
    // Reading the held lease's currency invalidates it as soon as its conditions stop holding.
    if (const auto lease = _physicalLease) lease->isCurrent();
    const auto listeners = _stateListeners;
    for (const auto& [key, listener] : listeners) {
        try {
            listener();
        } catch (...) {
            // One faulty listener must not keep the others from hearing the change.
        }
    }
}

// ---- Peer generation recovery --------------------------------------------------------------------

bool CallPeerNegotiationCoordinator::hasRecoveryWork() const {
    if (_role == CallPeerNegotiationRole::caller) return _pendingCallerRecovery.has_value();
    return _pendingAdoptionOffer.has_value() || _pendingCalleeRecoveryRequest.has_value();
}

void CallPeerNegotiationCoordinator::runRecoveryDriver() {
    if (!_running || _generationFlight || ordinaryLeaseOutstanding() || _physicalLease || !hasRecoveryWork()) return;
    if (_recoveryFlight) {
        // Work queued while a step runs is picked up once that step has ended.
        _recoveryDriverDeferred = true;
        return;
    }
    _recoveryDriverDeferred = false;
    const auto serial = ++_recoveryFlightSerial;
    // The flight is recorded before the step begins, so that nothing the step does synchronously
    // sees negotiation as available.
    async::Completer<void> done;
    _recoveryFlight = observed(done.future());
    notifyState();
    const std::weak_ptr<CallPeerNegotiationCoordinator> weak = weak_from_this();
    async::toFuture(runRecoveryStep(shared_from_this()))
        .then(
            [weak, serial, done]() mutable {
                done.complete();
                if (const auto self = weak.lock()) self->finishRecoveryFlight(serial, nullptr);
            },
            [weak, serial, done](std::exception_ptr error) mutable {
                done.completeError(error);
                if (const auto self = weak.lock()) self->finishRecoveryFlight(serial, error);
            });
}

void CallPeerNegotiationCoordinator::finishRecoveryFlight(std::uint64_t serial, std::exception_ptr error) {
    if (_recoveryFlight && _recoveryFlightSerial == serial) {
        _recoveryFlight.reset();
        notifyState();
    }
    if (error) {
        // A socket that went down leaves the work queued; the driver retries it, for example on reconnect.
        if (const auto* signaling = exceptionAs<CallSignalingFailure>(error);
            signaling && signaling->kind() == CallSignalingFailureKind::disconnected) {
            return;
        }
        fail(error);
        return;
    }
    if (_running && (_pendingAdoptionOffer || _recoveryDriverDeferred)) runRecoveryDriver();
}

void CallPeerNegotiationCoordinator::queueCallerRecovery(std::int64_t generation, bool requiresPendingIntent) {
    if (!_running || generation != _peerGeneration) return;
    // One transport-triggered recovery per generation.
    if (!requiresPendingIntent && !_recoveryAttemptedGenerations.insert(generation).second) return;
    _pendingCallerRecovery = generation;
    notifyState();
    runRecoveryDriver();
}

void CallPeerNegotiationCoordinator::queueCalleeRecoveryRequest(std::int64_t generation) {
    if (!_running || generation != _peerGeneration) return;
    if (!_recoveryAttemptedGenerations.insert(generation).second) return;
    _pendingCalleeRecoveryRequest = generation;
    notifyState();
    runRecoveryDriver();
}

void CallPeerNegotiationCoordinator::requestMediaNegotiationRecovery(std::int64_t peerGeneration) {
    if (!_started || _disposed || peerGeneration != _peerGeneration) return;
    if (_role == CallPeerNegotiationRole::caller) {
        // Counted as the generation's own failure: no request of the callee is needed, and the
        // generation is recovered at most once.
        queueCallerRecovery(peerGeneration, false);
    } else {
        queueCalleeRecoveryRequest(peerGeneration);
    }
}

void CallPeerNegotiationCoordinator::onRecoveryRequested(const CallPeerRecoveryRequestedEvent& event) {
    if (!_running || _role != CallPeerNegotiationRole::caller) return;
    if (event.callId != _callId || event.callRevision != _expectedCallRevision ||
        event.peerGeneration != _peerGeneration) {
        return;
    }
    queueCallerRecovery(event.peerGeneration);
}

void CallPeerNegotiationCoordinator::onSignalingConnected() {
    if (!_running) return;
    const bool wasDisconnected = std::exchange(_signalingDisconnected, false);
    // A caller whose socket was down asks the backend for a recovery request it may have missed.
    if (_role == CallPeerNegotiationRole::caller && wasDisconnected && !_pendingCallerRecovery) {
        _pendingCallerRecovery = _peerGeneration;
    }
    notifyState();
    runRecoveryDriver();
}

void CallPeerNegotiationCoordinator::onGenerationSignal(const CallSignalEvent& event) {
    if (!_running || _role != CallPeerNegotiationRole::callee) return;
    if (event.callId != _callId || event.callRevision != _expectedCallRevision) return;
    if (const auto* offer = event.signal.as<CallOfferSignal>(); offer && offer->mediaRevision()) return;
    const std::int64_t generation = event.signal.peerGeneration();
    if (_adoptingGeneration == generation) {
        appendToAdoptionBuffer(event);
        return;
    }
    if (generation != _peerGeneration + 1) return;
    if (_pendingAdoptionOffer) {
        appendToAdoptionBuffer(event);
    } else if (event.signal.type() == CallSignalType::offer) {
        _pendingAdoptionOffer = event;
        _adoptionBuffer = {event};
        notifyState();
        runRecoveryDriver();
    }
    // Signals of the next generation that come before its offer are dropped.
}

void CallPeerNegotiationCoordinator::appendToAdoptionBuffer(const CallSignalEvent& event) {
    if (_adoptionBuffer.size() < maxAdoptionBuffer) {
        _adoptionBuffer.append(event);
        return;
    }
    fail(failureOf(FailureKind::unexpectedChildCompletion));
}

async::Future<void> CallPeerNegotiationCoordinator::openConnectedGate(std::int64_t generation) {
    if (auto earlier = std::exchange(_connectedGate, std::nullopt); earlier && !earlier->isCompleted()) {
        earlier->complete();
    }
    _connectedGate.emplace();
    _connectedGateGeneration = generation;
    _replacedTransportMayStillFail = _lastTransportState != CallPeerConnectionTransportState::failed;
    _recoveryCandidateGathered = false;
    notifyState();
    return _connectedGate->future();
}

void CallPeerNegotiationCoordinator::closeConnectedGate() {
    _connectedGateGeneration.reset();
    _replacedTransportMayStillFail = false;
    if (auto gate = std::exchange(_connectedGate, std::nullopt); gate && !gate->isCompleted()) gate->complete();
}

QCoro::Task<void> CallPeerNegotiationCoordinator::runRecoveryStep(std::shared_ptr<CallPeerNegotiationCoordinator> self) {
    if (!self->_running) co_return;
    if (self->_role == CallPeerNegotiationRole::caller) {
        if (const auto pending = self->_pendingCallerRecovery) co_await callerRecovery(self, *pending);
        co_return;
    }
    if (self->_pendingAdoptionOffer) {
        CallSignalEvent offer = *self->_pendingAdoptionOffer;
        co_await adoptCallerOffer(self, std::move(offer));
    } else if (const auto pending = self->_pendingCalleeRecoveryRequest) {
        co_await calleeRecoveryRequest(self, *pending);
    }
}

QCoro::Task<std::int64_t> CallPeerNegotiationCoordinator::waitForControlPlane(
    std::shared_ptr<CallPeerNegotiationCoordinator> self, std::int64_t generation) {
    const std::int64_t epoch = self->_generationEpoch;
    co_await self->_subscriberReadiness->waitUntilCurrentGenerationReady();
    if (!self->isCurrentGeneration(epoch, generation) || !self->_signalingClient->isConnected()) {
        throw CallSignalingFailure(CallSignalingFailureKind::disconnected, QStringLiteral("Control plane indisponível."));
    }
    co_return epoch;
}

QCoro::Task<void> CallPeerNegotiationCoordinator::callerRecovery(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                                                 std::int64_t generation) {
    const std::int64_t epoch = co_await waitForControlPlane(self, generation);
    const std::int64_t backend = co_await self->_signalingClient->queryPeerGeneration(self->_callId);
    if (!self->isCurrentGeneration(epoch, generation)) co_return;
    const auto request = co_await self->_signalingClient->queryPeerRecovery(self->_callId);
    if (!self->isCurrentGeneration(epoch, generation)) co_return;
    if (!self->_recoveryAttemptedGenerations.contains(generation)) {
        // Without a transport failure of its own, the caller recovers only what the callee asked for.
        if (!request || request->callRevision != self->_expectedCallRevision || request->peerGeneration != generation) {
            self->_pendingCallerRecovery.reset();
            self->notifyState();
            co_return;
        }
    }
    self->_recoveryAttemptedGenerations.insert(generation);

    std::int64_t next = 0;
    if (backend == generation) {
        std::exception_ptr conflict;
        try {
            next = co_await self->_signalingClient->advancePeerGeneration(self->_callId, generation);
        } catch (const CallSignalingFailure& failure) {
            if (failure.code() != CallSignalingErrorCode::callSignalGenerationConflict) throw;
            conflict = std::current_exception();
        }
        if (conflict) {
            // Someone advanced first; one step ahead is the generation this recovery wanted anyway.
            const std::int64_t reread = co_await self->_signalingClient->queryPeerGeneration(self->_callId);
            if (reread != generation + 1) std::rethrow_exception(conflict);
            next = reread;
        }
    } else if (backend == generation + 1) {
        next = backend;
    } else {
        self->_pendingCallerRecovery.reset();
        self->notifyState();
        co_return;
    }
    if (next != generation + 1 || next > maxCallRevision || !self->isCurrentGeneration(epoch, generation)) co_return;
    self->_pendingCallerRecovery.reset();
    self->notifyState();
    co_await replaceGeneration(self, next);
}

QCoro::Task<void> CallPeerNegotiationCoordinator::calleeRecoveryRequest(
    std::shared_ptr<CallPeerNegotiationCoordinator> self, std::int64_t generation) {
    const std::int64_t epoch = co_await waitForControlPlane(self, generation);
    const std::int64_t backend = co_await self->_signalingClient->queryPeerGeneration(self->_callId);
    if (!self->isCurrentGeneration(epoch, generation)) co_return;
    if (backend == generation) {
        std::optional<std::int64_t> requested;
        try {
            requested = co_await self->_signalingClient->requestPeerRecovery(self->_callId, generation);
        } catch (const CallSignalingFailure& failure) {
            // The caller advanced between the read and the request (both sides gave up on the same
            // dead relay at once): its new offer is on its way, as when the backend had moved on.
            if (failure.code() != CallSignalingErrorCode::callSignalGenerationConflict) throw;
        }
        if (!self->isCurrentGeneration(epoch, generation)) co_return;
        if (requested && *requested != generation) throw CallPeerNegotiationFailure(FailureKind::unexpectedChildCompletion);
    }
    // When the backend has moved on already, the caller's new offer is what comes next.
    self->_pendingCalleeRecoveryRequest.reset();
    self->notifyState();
}

QCoro::Task<void> CallPeerNegotiationCoordinator::adoptCallerOffer(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                                                   CallSignalEvent offer) {
    const std::int64_t generation = offer.signal.peerGeneration();
    const std::int64_t epoch = co_await waitForControlPlane(self, self->_peerGeneration);
    const std::int64_t backend = co_await self->_signalingClient->queryPeerGeneration(self->_callId);
    const std::int64_t current = self->_peerGeneration;
    if (!self->_running || self->_generationEpoch != epoch || backend != generation || generation != current + 1) {
        self->_pendingAdoptionOffer.reset();
        self->notifyState();
        co_return;
    }
    self->_pendingAdoptionOffer.reset();
    self->_adoptingGeneration = generation;
    self->notifyState();
    if (self->_adoptionBuffer.isEmpty()) self->_adoptionBuffer.append(offer);
    co_await replaceGeneration(self, generation);
}

QCoro::Task<void> CallPeerNegotiationCoordinator::disposeChildren(std::shared_ptr<CallPeerNegotiationCoordinator> self) {
    // Both are dropped first, so that their ends are never taken for an unexpected completion.
    const auto local = std::exchange(self->_localChild, nullptr);
    const auto remote = std::exchange(self->_remoteChild, nullptr);
    if (local) co_await local->dispose();
    if (remote) co_await remote->dispose();
}

QCoro::Task<void> CallPeerNegotiationCoordinator::replaceGeneration(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                                                    std::int64_t generation) {
    const bool caller = self->_role == CallPeerNegotiationRole::caller;
    self->_transportConnected = false;
    self->notifyState();
    co_await disposeChildren(self);
    if (!self->_running) co_return;

    std::optional<async::Future<void>> gate;
    if (!caller) gate = self->openConnectedGate(generation);
    self->_peerGeneration = generation;
    // Work queued for an older generation can never run again (its control-plane wait would refuse
    // it for good) and would keep negotiation blocked.
    if (self->_pendingCallerRecovery && *self->_pendingCallerRecovery < generation) self->_pendingCallerRecovery.reset();
    if (self->_pendingCalleeRecoveryRequest && *self->_pendingCalleeRecoveryRequest < generation) {
        self->_pendingCalleeRecoveryRequest.reset();
    }
    self->notifyState();
    const std::int64_t epoch = ++self->_generationEpoch;
    if (caller) {
        gate = self->openConnectedGate(generation);
        co_await self->_engine->restartIce();
        if (!self->_running) co_return;
    }
    // The callee answers the caller's restart offer; it never restarts ICE itself.
    QList<CallSignalEvent> initialEvents;
    if (!caller) initialEvents = self->_adoptionBuffer;
    co_await driveGeneration(self, generation, epoch, std::move(initialEvents));
    // A restart over a transport that never stopped working (a recovery a failed media
    // renegotiation asked for) moves no connection state, so no `connected` report will come to
    // close the gate: the generation stands once its offer and answer are both in place while the
    // transport still reports connected. Any other report since the gate opened leaves it to
    // onConnectionState.
    const auto stillConnected = [&self, generation, epoch] {
        return self->isCurrentGeneration(epoch, generation) && self->_connectedGateGeneration == generation &&
               self->_lastTransportState == CallPeerConnectionTransportState::connected;
    };
    // The run ends early, without a local description, when it found its generation or the socket
    // gone: then nothing was exchanged and the gate keeps waiting.
    if (stillConnected() && self->_localChild && self->_remoteChild) {
        // The caller's answer comes after its run; the callee's run ends with its answer in place.
        // Only the future is kept over the wait: the children belong to the generation.
        const auto applied =
            caller ? self->_remoteChild->remoteDescriptionApplied() : self->_localChild->localDescriptionApplied();
        const auto exchanged = co_await outcomeOf(applied);
        if (!exchanged.error && stillConnected()) {
            self->_transportConnected = true;
            self->closeConnectedGate();
            self->notifyState();
        }
    }
    co_await *gate;
}

// The engine's transport state, the backend's recovery requests, the next generation's signals and
// the socket's ups and downs drive recovery and feed the negotiation conditions.
void CallPeerNegotiationCoordinator::installSources() {
    const std::weak_ptr<CallPeerNegotiationCoordinator> weak = weak_from_this();
    _connectionStatesSubscription = _engine->connectionStates().listen(
        [weak](const CallPeerConnectionTransportState& state) {
            if (const auto self = weak.lock()) self->onConnectionState(state);
        },
        [weak](std::exception_ptr error) {
            const auto self = weak.lock();
            if (self && self->_running) self->fail(error);
        },
        [weak] {
            const auto self = weak.lock();
            if (self && self->_running) self->fail(failureOf(FailureKind::unexpectedChildCompletion));
        });
    _recoveryRequestedSubscription = _signalingClient->recoveryRequestedEvents().listen(
        [weak](const CallPeerRecoveryRequestedEvent& event) {
            if (const auto self = weak.lock()) self->onRecoveryRequested(event);
        },
        [weak](std::exception_ptr error) {
            const auto self = weak.lock();
            if (self && self->_running) self->fail(error);
        },
        [weak] {
            const auto self = weak.lock();
            if (self && self->_running) self->fail(failureOf(FailureKind::unexpectedChildCompletion));
        });
    // The remote child of the current generation handles its own signals; these are watched for the
    // next generation's offer. Errors and the end belong to the child.
    _generationSignalsSubscription = _signalingClient->signalEvents().listen(
        [weak](const CallSignalEvent& event) {
            if (const auto self = weak.lock()) self->onGenerationSignal(event);
        },
        [](std::exception_ptr) {}, [] {});
    // Whether the recovered generation's gathering found a relay at all: the one report the engine
    // gives when the relay is still out of reach (it stays failed, and says nothing else, meanwhile).
    _localIceSubscription = _engine->localIceEvents().listen(
        [weak](const CallLocalIceEventPtr& event) {
            if (const auto self = weak.lock()) self->onLocalIceEvent(event);
        },
        [](std::exception_ptr) {}, [] {});
    _signalingConnectedSubscription = _signalingClient->connected().listen([weak](const RealtimeSignal&) {
        if (const auto self = weak.lock()) self->onSignalingConnected();
    });
    _signalingDisconnectedSubscription = _signalingClient->disconnected().listen([weak](const RealtimeSignal&) {
        const auto self = weak.lock();
        if (!self || !self->_running) return;
        self->_signalingDisconnected = true;
        self->notifyState();
    });
}

void CallPeerNegotiationCoordinator::onConnectionState(CallPeerConnectionTransportState state) {
    if (!_running) return;
    _lastTransportState = state;
    _transportConnected = state == CallPeerConnectionTransportState::connected;
    notifyState();
    switch (state) {
    case CallPeerConnectionTransportState::connected:
        if (_connectedGateGeneration == _peerGeneration) {
            closeConnectedGate();
            notifyState();
        }
        break;
    case CallPeerConnectionTransportState::failed:
        if (_connectedGateGeneration == _peerGeneration) {
            // The failure the recovery answers, reported late (the other side asked first, or its
            // offer came before our own transport gave up): the restarted transport is still to
            // come, and the gate's time bound covers one that never does.
            if (std::exchange(_replacedTransportMayStillFail, false)) break;
            retryRecovery();
        } else if (_role == CallPeerNegotiationRole::caller) {
            queueCallerRecovery(_peerGeneration, false);
        } else {
            queueCalleeRecoveryRequest(_peerGeneration);
        }
        break;
    case CallPeerConnectionTransportState::closed:
        fail(failureOf(FailureKind::unexpectedChildCompletion));
        break;
    case CallPeerConnectionTransportState::newConnection:
    case CallPeerConnectionTransportState::connecting:
        // The restarted transport is under way: a failure from now on is its own.
        if (_connectedGateGeneration == _peerGeneration) _replacedTransportMayStillFail = false;
        break;
    case CallPeerConnectionTransportState::disconnected:
        // A disconnected transport waits for either connected or failed.
        break;
    }
}

void CallPeerNegotiationCoordinator::onLocalIceEvent(const CallLocalIceEventPtr& event) {
    if (!_running || !event || _connectedGateGeneration != _peerGeneration) return;
    if (dynamic_cast<const CallLocalIceCandidateEvent*>(event.get())) {
        _recoveryCandidateGathered = true;
        return;
    }
    // Every allocation at the relay timed out: this attempt can never connect, and the engine will
    // not try again by itself.
    if (dynamic_cast<const CallLocalIceGatheringCompleteEvent*>(event.get()) && !_recoveryCandidateGathered) {
        retryRecovery();
    }
}

void CallPeerNegotiationCoordinator::retryRecovery() {
    // A recovered generation that could not connect (the relay still out of reach) is recovered in
    // its turn: the call is kept until the path returns or someone ends it. The open gate is closed
    // first, so that the recovery flight waiting on it ends and the driver can start the next one.
    const std::int64_t generation = _peerGeneration;
    closeConnectedGate();
    notifyState();
    if (_role == CallPeerNegotiationRole::caller) {
        queueCallerRecovery(generation, false);
    } else {
        queueCalleeRecoveryRequest(generation);
    }
}

void CallPeerNegotiationCoordinator::fail(std::exception_ptr error) {
    if (_failed) return;
    _failed = true;
    _running = false;
    invalidateOrdinaryLease();
    const auto self = shared_from_this();
    const auto complete = [self, error] {
        if (!self->_lifecycle.isCompleted()) self->_lifecycle.completeError(error);
    };
    beginCleanup().then(complete, [complete](std::exception_ptr) { complete(); });
}

// ---- Children ------------------------------------------------------------------------------------

template<class Child>
void CallPeerNegotiationCoordinator::observeChild(async::Future<void> lifecycle, std::int64_t epoch,
                                                  std::weak_ptr<Child> child) {
    const std::weak_ptr<CallPeerNegotiationCoordinator> weak = weak_from_this();
    const auto stillCurrent = [weak, epoch, child]() -> std::shared_ptr<CallPeerNegotiationCoordinator> {
        auto self = weak.lock();
        const auto observedChild = child.lock();
        if (!self || !self->_running || self->_generationEpoch != epoch || !observedChild) return nullptr;
        const void* current = observedChild.get();
        if (current != self->_localChild.get() && current != self->_remoteChild.get()) return nullptr;
        return self;
    };
    lifecycle.then(
        [stillCurrent] {
            if (const auto self = stillCurrent()) self->fail(failureOf(FailureKind::unexpectedChildCompletion));
        },
        [stillCurrent](std::exception_ptr error) {
            const auto self = stillCurrent();
            if (!self) return;
            // The callee's signal of a generation the caller has just left (both sides gave up on
            // the same dead relay at once): the caller's offer of the next one is on its way, and
            // adopting it replaces this generation's children anyway.
            if (const auto* signaling = exceptionAs<CallSignalingFailure>(error);
                signaling && signaling->code() == CallSignalingErrorCode::callSignalGenerationConflict &&
                self->_role == CallPeerNegotiationRole::callee) {
                return;
            }
            self->fail(error);
        });
}

std::shared_ptr<CallPeerRemoteSignalingCoordinator> CallPeerNegotiationCoordinator::startRemoteChild(
    std::int64_t generation, std::int64_t epoch, CallSessionDescriptionType expectedType, bool holdDescription,
    bool holdIce, QList<CallSignalEvent> initialEvents) {
    auto child = std::make_shared<CallPeerRemoteSignalingCoordinator>(_engine, _signalingClient);
    _remoteChild = child;
    auto lifecycle = child->start(_callId, _expectedCallRevision, generation, expectedType, holdDescription, holdIce,
                                  std::move(initialEvents));
    observeChild(std::move(lifecycle), epoch, std::weak_ptr<CallPeerRemoteSignalingCoordinator>(child));
    return child;
}

std::shared_ptr<CallPeerLocalSignalingCoordinator> CallPeerNegotiationCoordinator::startLocalChild(
    std::int64_t generation, std::int64_t epoch, CallSessionDescription description) {
    auto child = std::make_shared<CallPeerLocalSignalingCoordinator>(_engine, _outboundBridge.forPeerGeneration(generation));
    _localChild = child;
    auto lifecycle = child->start(_callId, std::move(description));
    observeChild(std::move(lifecycle), epoch, std::weak_ptr<CallPeerLocalSignalingCoordinator>(child));
    return child;
}

void CallPeerNegotiationCoordinator::startReadinessOnce() {
    if (_readinessStarted) return;
    _readinessStarted = true;
    const std::weak_ptr<CallPeerNegotiationCoordinator> weak = weak_from_this();
    _subscriberReadiness->start(_callId).then(
        [weak] {
            const auto self = weak.lock();
            if (self && self->_running) self->fail(failureOf(FailureKind::unexpectedChildCompletion));
        },
        [weak](std::exception_ptr error) {
            const auto self = weak.lock();
            if (self && self->_running) self->fail(error);
        });
}

// ---- Generations ---------------------------------------------------------------------------------

QCoro::Task<void> CallPeerNegotiationCoordinator::runInitialGeneration(std::shared_ptr<CallPeerNegotiationCoordinator> self) {
    std::exception_ptr error;
    try {
        if (!self->_signalingClient->isConnected()) {
            throw CallSignalingFailure(CallSignalingFailureKind::disconnected, callSignalingTexts::disconnected);
        }
        const std::int64_t generation = co_await self->_signalingClient->queryPeerGeneration(self->_callId);
        if (!self->_running) co_return;
        self->_peerGeneration = generation;
        self->notifyState();
        const std::int64_t epoch = ++self->_generationEpoch;
        QList<CallSignalEvent> noInitialEvents;
        co_await driveGeneration(self, generation, epoch, std::move(noInitialEvents));
    } catch (...) {
        error = std::current_exception();
    }
    if (error && self->_running) self->fail(error);
}

QCoro::Task<void> CallPeerNegotiationCoordinator::driveGeneration(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                                                  std::int64_t generation, std::int64_t epoch,
                                                                  QList<CallSignalEvent> initialEvents) {
    std::optional<async::Future<void>> flight;
    if (self->_role == CallPeerNegotiationRole::caller) {
        flight = observed(async::toFuture(callerRun(self, generation, epoch)));
    } else {
        flight = observed(async::toFuture(calleeRun(self, generation, epoch, std::move(initialEvents))));
    }
    const auto serial = ++self->_generationFlightSerial;
    self->_generationFlight = *flight;
    self->notifyState();
    const auto error = (co_await outcomeOf(*flight)).error;
    if (self->_generationFlight && self->_generationFlightSerial == serial) {
        self->_generationFlight.reset();
        self->notifyState();
        self->runRecoveryDriver();
    }
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> CallPeerNegotiationCoordinator::callerRun(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                                            std::int64_t generation, std::int64_t epoch) {
    const auto current = [&self, generation, epoch] { return self->isCurrentGeneration(epoch, generation); };
    // The answer waits until the local offer is in place.
    const auto remote =
        self->startRemoteChild(generation, epoch, CallSessionDescriptionType::answer, true, false, {});
    auto error = (co_await outcomeOf(remote->signalingReady())).error;
    if (!current()) co_return;
    if (error) std::rethrow_exception(error);

    // Announcing readiness before the remote child listens could let the answer pass unheard.
    self->startReadinessOnce();
    auto ready = co_await resultOf(self->_subscriberReadiness->waitUntilCurrentGenerationReady());
    if (!current()) co_return;
    if (ready.error) std::rethrow_exception(ready.error);
    std::int64_t readyToken = *ready.value;
    if (!self->_signalingClient->isConnected()) co_return;

    auto recovery = co_await resultOf(self->_signalingClient->queryPeerRecovery(self->_callId));
    if (!current()) co_return;
    if (recovery.error) std::rethrow_exception(recovery.error);
    const auto pendingRecovery = *recovery.value;
    if (pendingRecovery) {
        // The callee already asked to recover this generation: no offer under it.
        if (pendingRecovery->callRevision == self->_expectedCallRevision && pendingRecovery->peerGeneration == generation) {
            self->queueCallerRecovery(generation);
        }
        co_return;
    }

    auto created = co_await resultOf(self->_engine->createOffer());
    if (!current()) co_return;
    if (created.error) std::rethrow_exception(created.error);
    const CallSessionDescription offer = *created.value;
    while (current()) {
        if (self->_subscriberReadiness->currentReadyToken() == readyToken) {
            if (offer.type() != CallSessionDescriptionType::offer) {
                throw CallPeerNegotiationFailure(FailureKind::unexpectedLocalDescriptionType);
            }
            const auto local = self->startLocalChild(generation, epoch, offer);
            error = (co_await outcomeOf(local->localDescriptionApplied())).error;
            if (!current()) co_return;
            if (error) std::rethrow_exception(error);
            remote->releaseRemoteDescription();
            co_return;
        }
        // Readiness moved on between creating the offer and sending it: the same offer waits for the
        // new ready state.
        ready = co_await resultOf(self->_subscriberReadiness->waitUntilCurrentGenerationReady());
        if (!current()) co_return;
        if (ready.error) std::rethrow_exception(ready.error);
        readyToken = *ready.value;
    }
}

QCoro::Task<void> CallPeerNegotiationCoordinator::calleeRun(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                                            std::int64_t generation, std::int64_t epoch,
                                                            QList<CallSignalEvent> initialEvents) {
    const auto current = [&self, generation, epoch] { return self->isCurrentGeneration(epoch, generation); };
    // Remote candidates wait until the local answer is in place.
    const auto remote = self->startRemoteChild(generation, epoch, CallSessionDescriptionType::offer, false, true,
                                               std::move(initialEvents));
    auto error = (co_await outcomeOf(remote->signalingReady())).error;
    if (!current()) co_return;
    if (error) std::rethrow_exception(error);
    if (self->_adoptingGeneration == generation) {
        self->_adoptingGeneration.reset();
        self->_adoptionBuffer.clear();
        self->notifyState();
    }

    self->startReadinessOnce();
    const auto ready = co_await resultOf(self->_subscriberReadiness->waitUntilCurrentGenerationReady());
    if (!current()) co_return;
    if (ready.error) std::rethrow_exception(ready.error);
    if (!self->_signalingClient->isConnected()) co_return;

    error = (co_await outcomeOf(remote->remoteDescriptionApplied())).error;
    if (!current()) co_return;
    if (error) std::rethrow_exception(error);

    auto created = co_await resultOf(self->_engine->createAnswer());
    if (!current()) co_return;
    if (created.error) std::rethrow_exception(created.error);
    const CallSessionDescription answer = *created.value;
    if (answer.type() != CallSessionDescriptionType::answer) {
        throw CallPeerNegotiationFailure(FailureKind::unexpectedLocalDescriptionType);
    }
    const auto local = self->startLocalChild(generation, epoch, answer);
    error = (co_await outcomeOf(local->localDescriptionApplied())).error;
    if (!current()) co_return;
    if (error) std::rethrow_exception(error);
    remote->releaseRemoteIce();
}

// ---- Cleanup -------------------------------------------------------------------------------------

async::Future<void> CallPeerNegotiationCoordinator::beginCleanup() {
    if (!_cleanup) _cleanup = observed(async::toFuture(runCleanup(shared_from_this())));
    return *_cleanup;
}

QCoro::Task<void> CallPeerNegotiationCoordinator::runCleanup(std::shared_ptr<CallPeerNegotiationCoordinator> self) {
    // A physical change of the local media in progress finishes before anything it uses goes away.
    if (const auto lease = self->_physicalLease) {
        co_await lease->released();
        if (self->_physicalLease == lease) self->_physicalLease.reset();
    }
    ++self->_generationEpoch;
    if (auto unsubscribe = std::exchange(self->_readinessUnsubscribe, nullptr)) {
        try {
            unsubscribe();
        } catch (...) {
        }
    }
    self->_pendingCallerRecovery.reset();
    self->_pendingCalleeRecoveryRequest.reset();
    self->_pendingAdoptionOffer.reset();
    self->_adoptionBuffer.clear();
    self->closeConnectedGate();

    std::exception_ptr firstError;
    const auto note = [&firstError] {
        if (!firstError) firstError = std::current_exception();
    };
    for (auto* subscription :
         {&self->_connectionStatesSubscription, &self->_recoveryRequestedSubscription,
          &self->_generationSignalsSubscription, &self->_signalingConnectedSubscription,
          &self->_signalingDisconnectedSubscription, &self->_localIceSubscription}) {
        if (auto held = std::exchange(*subscription, std::nullopt)) {
            try {
                held->cancel();
            } catch (...) {
                note();
            }
        }
    }
    self->_stateListeners.clear();
    try {
        co_await self->_subscriberReadiness->dispose();
    } catch (...) {
        note();
    }
    const auto local = std::exchange(self->_localChild, nullptr);
    const auto remote = std::exchange(self->_remoteChild, nullptr);
    if (local) {
        try {
            co_await local->dispose();
        } catch (...) {
            note();
        }
    }
    if (remote) {
        try {
            co_await remote->dispose();
        } catch (...) {
            note();
        }
    }
    if (firstError) throw CallPeerNegotiationFailure(FailureKind::childCleanup);
}

QCoro::Task<void> CallPeerNegotiationCoordinator::runDisposal(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                                              bool hadFailed, async::Completer<void> disposal) {
    const auto error = (co_await outcomeOf(self->beginCleanup())).error;
    if (!hadFailed && !self->_lifecycle.isCompleted()) {
        // Whoever waits on start() must hear the end of the negotiation, also when closing a child
        // failed: left pending, the session's teardown would wait forever.
        if (error) {
            self->_lifecycle.completeError(failureOf(FailureKind::childCleanup));
        } else {
            self->_lifecycle.complete();
        }
    }
    if (error) {
        disposal.completeError(failureOf(FailureKind::childCleanup));
    } else {
        disposal.complete();
    }
}

}  // namespace trivalo::calls
