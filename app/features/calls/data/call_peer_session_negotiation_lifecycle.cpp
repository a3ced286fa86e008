/*
 * Assembles the ordinary media negotiation of one peer session and publishes when its result may
 * be physically applied. start() hands the call to the negotiation coordinator and builds one
 * chain of steps, for the caller or the callee, around a runtime. Call-state and coordinator
 * changes push that runtime on; its changes come back through notifyEligibility(), which tells the
 * listeners when the current eligibility differs from the last one. Callbacks hold the lifecycle
 * weakly, as it owns the chain. dispose() withdraws the eligibility at once and settles when the
 * gate, coordinator and runtime have finished.
 */
#include "features/calls/data/call_peer_session_negotiation_lifecycle.h"

#include "core/async/scheduler.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_connection_media_peers.h"
#include "features/calls/data/call_peer_negotiation_coordinator.h"
#include "features/calls/data/call_signaling_endpoint_ownership.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"
#include "features/calls/data/negotiation/call_media_answer_application.h"
#include "features/calls/data/negotiation/call_media_answer_creation.h"
#include "features/calls/data/negotiation/call_media_answer_signaling.h"
#include "features/calls/data/negotiation/call_media_callee_negotiation_runtime.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/data/negotiation/call_media_negotiation_runtime.h"
#include "features/calls/data/negotiation/call_media_offer_application.h"
#include "features/calls/data/negotiation/call_media_offer_creation.h"
#include "features/calls/data/negotiation/call_media_offer_signaling.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"
#include "features/calls/data/negotiation/call_media_pre_answer_preparation.h"
#include "features/calls/data/negotiation/call_media_pre_offer_preparation.h"

#include <QObject>

#include <exception>
#include <utility>
#include <vector>

namespace trivalo::calls {

namespace detail {

// The eligibility listeners in insertion order, apart from the lifecycle so that a removal action
// stays harmless whenever it runs.
struct CallPeerSessionNegotiationLifecycleListeners {
    std::map<std::uint64_t, CallMediaPhysicalApplyEligibilityListener> entries;
    // Incremented before use, so the first key is 1. Keys are not reused, so an old removal action
    // cannot erase a listener added later.
    std::uint64_t next = 0;
};

}  // namespace detail

namespace {

const QString kNull = QStringLiteral("null");

// For the diagnostic text: an absent value prints as the word null, a present one through `name`.
template<class T, class F>
QString nameOr(const std::optional<T>& value, F name) {
    return value ? name(*value) : kNull;
}

// Runs `step` and keeps its error (the first only), so that the steps after it still run.
template<class F>
void isolated(std::exception_ptr& first, F&& step) {
    try {
        step();
    } catch (...) {
        if (!first) first = std::current_exception();
    }
}

}  // namespace

// Creates the parts that both roles share, each needing the one before it: readiness, then the
// coordinator, then the gate. Nothing is subscribed here, because weak_from_this() is still empty
// while the constructor runs; that waits for start().
CallPeerSessionOrdinaryMediaNegotiationLifecycle::CallPeerSessionOrdinaryMediaNegotiationLifecycle(
    QPointer<DirectCallController> callController, QString localUserId, std::shared_ptr<CallPeerConnectionEngine> engine,
    CallPeerSignalingOutboundBridge outboundBridge, std::shared_ptr<CallSignalingEndpointOwnershipSource> ownershipSource,
    std::shared_ptr<CallSignalingRealtimeClient> signalingClient, async::Clock& clock)
    : _callController(std::move(callController)),
      _localUserId(std::move(localUserId)),
      _engine(std::move(engine)),
      _outboundBridge(std::move(outboundBridge)),
      _signalingClient(std::move(signalingClient)),
      _clock(clock),
      _listeners(std::make_shared<detail::CallPeerSessionNegotiationLifecycleListeners>()) {
    _subscriberReadiness =
        std::make_shared<CallSignalingSubscriberReadinessCoordinator>(std::move(ownershipSource), _signalingClient);
    _coordinator = std::make_shared<CallPeerNegotiationCoordinator>(_engine, _outboundBridge, _signalingClient,
                                                                    _subscriberReadiness, clock);
    _gate = CallMediaPhysicalMutationAdmissionGate::create(_coordinator, *this);
}

CallPeerSessionOrdinaryMediaNegotiationLifecycle::~CallPeerSessionOrdinaryMediaNegotiationLifecycle() {
    // Dropped without disposal (a failed set-up): nothing may call back into a lifecycle that is
    // gone, and the gate, which holds a reference to it, must let go first.
    for (auto* remove : {&_removeControllerListener, &_removeStateListener, &_removeRuntimeListener}) {
        // The exchange empties the member before the action runs, so it cannot run twice. After
        // dispose() the three are already empty and this loop does nothing.
        if (auto removal = std::exchange(*remove, {})) {
            // Destructors are noexcept by default, so an escaping exception would terminate the
            // program.
            try {
                removal();
            } catch (...) {
            }
        }
    }
    _gate.reset();
}

async::Future<void> CallPeerSessionOrdinaryMediaNegotiationLifecycle::start(QString callId, std::int64_t callRevision,
                                                                            CallPeerNegotiationRole role) {
    // Read before _started is set: the chain is built by the first start alone, and not after
    // disposal. Later calls still go to the coordinator to get their refusal.
    const bool build = !_started && !_disposed;
    _started = true;
    // The coordinator decides every refusal (second start, disposal, bad values); its result is
    // the lifecycle's. The media chain is built whatever it later reports.
    std::optional<async::Future<void>> result;
    try {
        result = _coordinator->start(callId, callRevision, role);
    } catch (...) {
        // A direct throw becomes a failed future, so the caller sees one form of error and the
        // chain is still built.
        result = async::Future<void>::failed(std::current_exception());
    }
    if (!build) return *result;
    // Exactly one chain is built, so at most one of _callerRuntime and _calleeRuntime is set. The
    // code below relies on that when it tests them in turn.
    if (role == CallPeerNegotiationRole::caller) {
        buildCallerChain(callId);
    } else {
        buildCalleeChain(callId);
    }
    return *result;
}

CallMediaNegotiationContextReaders CallPeerSessionOrdinaryMediaNegotiationLifecycle::readers() const {
    // Weak: the chain lives inside the lifecycle, and a reader called after it is gone must answer
    // "nothing current" rather than touch freed state.
    const std::weak_ptr<const CallPeerSessionOrdinaryMediaNegotiationLifecycle> weak = weak_from_this();
    // The struct holds functions, not values: a step that keeps a copy still reads the present
    // state at each call. Once the lifecycle is gone they answer a default state, generation 0, an
    // empty user id, no ready token, false and a null handle token.
    return {
        .readState = [weak]() -> DirectCallState {
            const auto self = weak.lock();
            // _callController is a QPointer and turns null when the controller is destroyed, which
            // gives the default state as well.
            return self && self->_callController ? self->_callController->state() : DirectCallState{};
        },
        .readPeerGeneration = [weak]() -> std::int64_t {
            const auto self = weak.lock();
            return self ? self->_coordinator->peerGeneration() : 0;
        },
        .readCurrentUserId = [weak]() -> QString {
            const auto self = weak.lock();
            return self ? self->_localUserId : QString();
        },
        .readReadyToken = [weak]() -> std::optional<std::int64_t> {
            const auto self = weak.lock();
            return self ? self->_subscriberReadiness->currentReadyToken() : std::nullopt;
        },
        .isReadyTokenCurrent = [weak](std::int64_t token) {
            const auto self = weak.lock();
            return self && self->_subscriberReadiness->isReadyTokenCurrent(token);
        },
        .readHandleToken = [weak]() -> std::shared_ptr<CallPeerHandleLifetimeToken> {
            const auto self = weak.lock();
            // A handle token is given out only while the engine is ready; in its other states the
            // steps see no handle.
            if (!self || !self->_engine ||
                self->_engine->state() != CallPeerConnectionEngineState::ready) {
                return nullptr;
            }
            return self->_engine->currentHandleToken();
        },
    };
}

std::function<async::Future<void>()> CallPeerSessionOrdinaryMediaNegotiationLifecycle::settleCallback() {
    // A later turn of the event loop, whatever the evidence: the eligibility is then published only
    // after everything queued before it (a call-state change, a lost readiness) had its say.
    return [] {
        // The posted lambda completes a copy of the completer, which relies on copies sharing one
        // state with the future returned here. Nothing of the lifecycle is captured, so the
        // callback may outlive it.
        async::Completer<void> settled;
        async::postToNextTurn([settled]() mutable { settled.complete(); });
        return settled.future();
    };
}

void CallPeerSessionOrdinaryMediaNegotiationLifecycle::subscribeChain() {
    const std::weak_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle> weak = weak_from_this();
    // If the controller is already gone, the chain is driven by the coordinator's notifications
    // alone.
    if (_callController) {
        // The controller is also the context object, so Qt drops the connection together with it.
        // The lambda holds the lifecycle weakly and does nothing once that is gone.
        const auto connection = QObject::connect(_callController.data(), &DirectCallController::stateChanged,
                                                 _callController.data(), [weak] {
                                                     if (const auto self = weak.lock()) self->onStateChanged();
                                                 });
        // Disconnecting a connection that Qt has already dropped does no harm, so the action may
        // run after the controller's end.
        _removeControllerListener = [connection] { QObject::disconnect(connection); };
    }
    _removeStateListener = _coordinator->listenOrdinaryMediaNegotiationState([weak] {
        if (const auto self = weak.lock()) self->onStateChanged();
    });
}

// Builds the offering side: prepare, create the offer, send it, apply the answer. The steps are
// local variables here and live on through the callbacks given to the runtime. Those callbacks
// hold the steps strongly but the lifecycle and the coordinator weakly; a strong reference back to
// the lifecycle, which owns the runtime, would form a cycle.
void CallPeerSessionOrdinaryMediaNegotiationLifecycle::buildCallerChain(const QString& callId) {
    const auto shared = readers();
    const auto preOfferPeer =
        std::make_shared<CallPeerConnectionPreOfferPeerAdapter>(std::make_shared<CallPeerConnectionMediaPreOfferPeer>(_engine));
    const auto negotiationPeer = std::make_shared<CallPeerConnectionMediaNegotiationPeer>(_engine);
    // Hands out the same adapter at each call, so the whole chain works on one pre-offer peer.
    const CallMediaNegotiationPreOfferPeerReader readPreOfferPeer =
        [preOfferPeer]() -> std::shared_ptr<CallMediaNegotiationPreOfferPeer> { return preOfferPeer; };

    const auto preOffer = CallMediaNegotiationPreOfferPreparationCoordinator::create(shared, readPreOfferPeer);
    const auto executor = CallMediaNegotiationExecutor::create(shared, negotiationPeer);
    const auto offerSignaling = CallMediaOfferSignalingCoordinator::create(
        shared, std::make_shared<CallPeerMediaOfferSenderAdapter>(CallPeerMediaOfferSender(_outboundBridge)));
    const auto answerApplication = CallMediaAnswerRemoteDescriptionCoordinator::create(
        shared, std::make_shared<CallPeerMediaAnswerRemoteDescriptionPeerAdapter>(
                    CallPeerMediaAnswerRemoteDescriptionPeer(_engine)));
    // The evidence is ignored: the publication is put off by one turn regardless of what it holds.
    const auto settle = settleCallback();
    const auto eligibility = std::make_shared<CallMediaNegotiationPhysicalApplyEligibilityCoordinator>(
        shared, [settle](const CallMediaCallerNegotiationCompletionEvidence&) { return settle(); });

    const std::weak_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle> weak = weak_from_this();
    const std::weak_ptr<CallPeerNegotiationCoordinator> coordinator = _coordinator;
    // The answer step asks the runtime whether its lease still holds; the runtime exists only once
    // the step is built, so the step reaches it through the lifecycle.
    const auto hasCurrentSdpLease = [weak] {
        const auto self = weak.lock();
        // Answers false while the runtime is not yet assigned, and again once dispose() has reset
        // it.
        return self && self->_callerRuntime && self->_callerRuntime->hasCurrentSdpLease();
    };
    // Everything the runtime needs is passed in as functions, including the disposal of each step:
    // the lifecycle keeps no pointer to the steps, so its dispose() reaches them only by way of
    // the runtime.
    CallMediaNegotiationRuntimeCoordinator::Dependencies dependencies{
        .callId = callId,
        .currentUserId = _localUserId,
        .readers = shared,
        .prepare = [preOffer](const CallMediaNegotiationIntent& intent) { return preOffer->prepare(intent); },
        .execute = [executor](const CallMediaNegotiationIntent& intent) { return executor->execute(intent); },
        .send = [offerSignaling](const CallMediaNegotiationExecutionResult& execution) {
            return offerSignaling->send(execution);
        },
        .applyMediaAnswer = [answerApplication, hasCurrentSdpLease](const CallSignalEvent& event) {
            return answerApplication->apply(event, hasCurrentSdpLease);
        },
        .acquireOrdinaryNegotiation = [coordinator](const CallMediaNegotiationIntent& intent)
            -> std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease> {
            // The lease is asked for the peer generation the intent was made for, not the one
            // current at this moment. A coordinator that is gone gives no lease.
            const auto owner = coordinator.lock();
            return owner ? owner->tryAcquireOrdinaryMediaNegotiation(intent.identity.peerGeneration) : nullptr;
        },
        .eligibilityCoordinator = eligibility,
        .disposePreOfferPreparation = [preOffer] { preOffer->dispose(); },
        .disposeExecutor = [executor] { executor->dispose(); },
        .disposeOfferSignaling = [offerSignaling] { offerSignaling->dispose(); },
        .disposeAnswerApplication = [answerApplication] { answerApplication->dispose(); },
        .signalEvents = _signalingClient->signalEvents(),
        .clock = _clock,
        .requestRecovery = [coordinator](std::int64_t peerGeneration) {
            // Without a coordinator there is nothing left to recover, and the request is dropped.
            if (const auto owner = coordinator.lock()) owner->requestMediaNegotiationRecovery(peerGeneration);
        },
    };
    _callerRuntime = std::make_shared<CallMediaNegotiationRuntimeCoordinator>(std::move(dependencies));
    // The snapshot is not used, as notifyEligibility() reads the current eligibility itself.
    _removeRuntimeListener = _callerRuntime->listen([weak](const CallMediaNegotiationRuntimeSnapshot&) {
        if (const auto self = weak.lock()) self->notifyEligibility();
    });
    // Subscribed after the runtime is stored, because onStateChanged() looks for it, and before
    // the first drive, so that changes set off by that drive are heard.
    subscribeChain();
    // Nothing that happened before the subscription was reported, so the first pass is made by
    // hand.
    _callerRuntime->drive();
}

// Builds the answering side: apply the remote offer, prepare, create the answer, send it.
// Ownership follows the caller chain: the callbacks hold the steps strongly and the lifecycle and
// coordinator weakly. Unlike the caller's, this runtime is begun with start() and later told of
// changes through refresh().
void CallPeerSessionOrdinaryMediaNegotiationLifecycle::buildCalleeChain(const QString& callId) {
    const auto shared = readers();
    const auto remoteDescriptionPeer = std::make_shared<CallPeerMediaRemoteDescriptionPeer>(_engine);
    const auto preAnswerPeer = std::make_shared<CallPeerConnectionMediaPreAnswerPeer>(_engine);
    const auto answerPeer = std::make_shared<CallPeerMediaAnswerNegotiationPeer>(_engine);
    const CallMediaNegotiationPreAnswerPeerReader readPreAnswerPeer =
        [preAnswerPeer]() -> std::shared_ptr<CallMediaNegotiationPreAnswerPeer> { return preAnswerPeer; };
    const std::shared_ptr<CallPeerConnectionEngine> engine = _engine;
    // Reads the base kind from the engine at the time of the call. The engine is captured
    // strongly, so this reader works without the lifecycle.
    const CallMediaNegotiationBootstrapGraphKindReader readBootstrapGraphKind = [engine] { return engine->configuration().baseKind(); };

    const auto offerApplication = std::make_shared<CallMediaRemoteDescriptionCoordinator>(shared, remoteDescriptionPeer);
    const auto preAnswer = std::make_shared<CallMediaNegotiationPreAnswerPreparationCoordinator>(shared, readPreAnswerPeer,
                                                                                                readBootstrapGraphKind);
    const auto executor = std::make_shared<CallMediaAnswerNegotiationExecutor>(shared, answerPeer);
    const auto answerSignaling = std::make_shared<CallMediaAnswerSignalingCoordinator>(
        shared, std::make_shared<CallPeerMediaAnswerSenderAdapter>(std::make_shared<CallPeerMediaAnswerSender>(_outboundBridge)));
    const auto settle = settleCallback();
    const auto eligibility = std::make_shared<CallMediaCalleePhysicalApplyEligibilityCoordinator>(
        shared, [settle](const CallMediaCalleeNegotiationCompletionEvidence&) { return settle(); });

    const std::weak_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle> weak = weak_from_this();
    const std::weak_ptr<CallPeerNegotiationCoordinator> coordinator = _coordinator;
    // The pre-answer peer and the graph kind go to the runtime as well as to the preparation step,
    // through the same readers, so the two cannot see different sources.
    CallMediaNegotiationCalleeRuntimeCoordinator::Dependencies dependencies{
        .callId = callId,
        .currentUserId = _localUserId,
        .readers = shared,
        .readPreAnswerPeer = readPreAnswerPeer,
        .readBootstrapGraphKind = readBootstrapGraphKind,
        .acquireOrdinaryNegotiation = [coordinator](std::int64_t peerGeneration)
            -> std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease> {
            // The generation comes from the runtime as a plain number here, since the callee has
            // no intent of its own to take it from.
            const auto owner = coordinator.lock();
            return owner ? owner->tryAcquireOrdinaryMediaNegotiation(peerGeneration) : nullptr;
        },
        .applyRemoteOffer = [offerApplication](const CallSignalEvent& event) { return offerApplication->apply(event); },
        .prepare = [preAnswer](const CallMediaRemoteDescriptionResult& remote,
                               const CallMediaNegotiationPreAnswerPreparationOptions& options) {
            return preAnswer->prepare(remote, options);
        },
        .execute = [executor](const CallMediaRemoteDescriptionResult& remote) { return executor->execute(remote); },
        .send = [answerSignaling](const CallMediaAnswerNegotiationResult& answer) { return answerSignaling->send(answer); },
        .disposeRemoteOfferApplication = [offerApplication] { offerApplication->dispose(); },
        .disposePreAnswerPreparation = [preAnswer] { preAnswer->dispose(); },
        .disposeAnswerCreation = [executor] { executor->dispose(); },
        .disposeAnswerSignaling = [answerSignaling] { answerSignaling->dispose(); },
        .eligibility = eligibility,
        .signalEvents = _signalingClient->signalEvents(),
        .clock = _clock,
        .requestRecovery = [coordinator](std::int64_t peerGeneration) {
            if (const auto owner = coordinator.lock()) owner->requestMediaNegotiationRecovery(peerGeneration);
        },
    };
    _calleeRuntime = std::make_shared<CallMediaNegotiationCalleeRuntimeCoordinator>(std::move(dependencies));
    _removeRuntimeListener = _calleeRuntime->listen([weak](const CallMediaCalleeRuntimeSnapshot&) {
        if (const auto self = weak.lock()) self->notifyEligibility();
    });
    // The same order as for the caller: runtime stored, its listener added, state changes
    // subscribed, and only then the start.
    subscribeChain();
    _calleeRuntime->start();
}

void CallPeerSessionOrdinaryMediaNegotiationLifecycle::onStateChanged() {
    // A notification can still arrive after disposal has begun; the runtimes may already be reset
    // by then.
    if (_disposed) return;
    // Driving the runtime or calling listeners can make an owner let go of the lifecycle; this
    // reference keeps it alive until the method returns.
    const auto keepAlive = shared_from_this();
    if (_callerRuntime) {
        _callerRuntime->drive();
    } else if (_calleeRuntime) {
        _calleeRuntime->refresh();
    }
    // Called even if the runtime reported nothing itself; an unchanged eligibility ends at the
    // comparison there.
    notifyEligibility();
}

void CallPeerSessionOrdinaryMediaNegotiationLifecycle::notifyEligibility() {
    const auto current = currentPhysicalApplyEligibility();
    // Makes the method cheap to call from anywhere: listeners run only when the eligibility
    // differs from the last one published.
    if (current == _lastEligibility) return;
    // Stored before any listener runs, so a listener that leads back here with the same
    // eligibility does not start another round.
    _lastEligibility = current;
    if (current && current->evidence()) {
        const auto& token = current->evidence()->handleToken();
        // Successive eligibilities can carry the same handle token. It is watched once, so that
        // callbacks do not pile up on it.
        if (token && token != _watchedHandle) {
            _watchedHandle = token;
            const std::weak_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle> weak = weak_from_this();
            // Weak, because a strong copy in a callback attached to the token's own future could
            // keep the token alive through itself.
            const std::weak_ptr<CallPeerHandleLifetimeToken> watched = token;
            // Listeners must learn that an eligibility bound to a closed peer handle is gone, even
            // when nothing else changes.
            token->invalidated().then(
                [weak, watched] {
                    const auto self = weak.lock();
                    if (!self) return;
                    // Clears the mark only if it still belongs to this token; a newer handle may
                    // have replaced it in the meantime.
                    if (self->_watchedHandle == watched.lock()) self->_watchedHandle.reset();
                    self->notifyEligibility();
                },
                [](std::exception_ptr) {});
        }
    }
    // Works on a copy, since a listener may add or remove entries and erasing from the map would
    // upset the loop. As a result, one removed during this round can still be called, and one
    // added hears the next change first.
    std::vector<CallMediaPhysicalApplyEligibilityListener> listeners;
    listeners.reserve(_listeners->entries.size());
    for (const auto& [key, listener] : _listeners->entries) listeners.push_back(listener);
    for (const auto& listener : listeners) {
        try {
            // Read again for each: a listener that changed state is seen by the ones after it.
            listener(currentPhysicalApplyEligibility());
        } catch (...) {
            // One listener's fault must not keep the others from hearing the change.
        }
    }
}

async::Future<void> CallPeerSessionOrdinaryMediaNegotiationLifecycle::dispose() {
    // Later calls, including one made from inside a listener below, get the same future, which is
    // why _disposal is assigned before any part is touched.
    if (_disposal) return *_disposal;
    // From here on currentPhysicalApplyEligibility() answers null and onStateChanged() returns at
    // once, although the runtimes still exist.
    _disposed = true;
    const auto keepAlive = shared_from_this();
    async::Completer<void> done;
    _disposal = done.future();
    // Gives an error a receiver even when the caller drops the returned future.
    _disposal->then({}, [](std::exception_ptr) {});

    // Every part begins its disposal before any is awaited: the gate closes while the coordinator
    // and the runtime still drain, so no admission slips in between.
    std::exception_ptr first;
    std::vector<async::Future<void>> parts;
    // A part whose dispose() throws directly adds no future, but its error is kept and the
    // remaining parts still begin.
    isolated(first, [&] { parts.push_back(_gate->dispose()); });
    isolated(first, [&] { parts.push_back(_coordinator->dispose()); });
    if (_callerRuntime) isolated(first, [&] { parts.push_back(_callerRuntime->dispose()); });
    if (_calleeRuntime) isolated(first, [&] { parts.push_back(_calleeRuntime->dispose()); });

    // Whoever last saw an eligibility now hears that there is none.
    notifyEligibility();

    // The subscriptions go only after the last notification. Each removal is isolated, so one that
    // throws does not leave the others in place.
    isolated(first, [&] {
        if (auto remove = std::exchange(_removeControllerListener, {})) remove();
    });
    isolated(first, [&] {
        if (auto remove = std::exchange(_removeStateListener, {})) remove();
    });
    isolated(first, [&] {
        if (auto remove = std::exchange(_removeRuntimeListener, {})) remove();
    });
    // Their disposal futures are already in `parts`, so the wait does not need the runtimes
    // themselves. Callbacks that ask the lifecycle for one now find none.
    _callerRuntime.reset();
    _calleeRuntime.reset();
    // The coroutine runs on by itself; passing keepAlive holds the lifecycle until the last part
    // has settled.
    disposeBody(keepAlive, std::move(parts), first, done);
    return *_disposal;
}

QCoro::Task<void> CallPeerSessionOrdinaryMediaNegotiationLifecycle::disposeBody(
    std::shared_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle> self, std::vector<async::Future<void>> parts,
    std::exception_ptr firstFailure, async::Completer<void> done) {
    // All parts are already under way, so waiting for them in turn takes no longer than the
    // slowest one. A failure does not end the loop, and the result comes only when each has
    // settled.
    for (const auto& part : parts) {
        try {
            co_await part;
        } catch (...) {
            // An error from the first phase stays in front: if the gate threw at once and the
            // coordinator fails later, the gate's error is reported.
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    // A removal action called after this finds no entry to erase and does nothing.
    self->_listeners->entries.clear();
    if (firstFailure) {
        done.completeError(firstFailure);
    } else {
        done.complete();
    }
}

std::function<void()> CallPeerSessionOrdinaryMediaNegotiationLifecycle::listenPhysicalApplyEligibility(
    CallMediaPhysicalApplyEligibilityListener listener) {
    // A disposed lifecycle or an empty listener still yields a callable action, so callers need
    // not test what they got back.
    if (_disposed || !listener) return [] {};
    const std::uint64_t key = ++_listeners->next;
    // The new listener is not told the present eligibility; whoever needs it reads
    // currentPhysicalApplyEligibility() after subscribing.
    _listeners->entries.emplace(key, std::move(listener));
    // The action refers to the list, not to the lifecycle, and weakly. Running it twice is
    // harmless, because erasing an absent key does nothing.
    const std::weak_ptr<detail::CallPeerSessionNegotiationLifecycleListeners> weak = _listeners;
    return [weak, key] {
        if (const auto listeners = weak.lock()) listeners->entries.erase(key);
    };
}

CallMediaNegotiationPhysicalApplyEligibilityPtr
CallPeerSessionOrdinaryMediaNegotiationLifecycle::currentPhysicalApplyEligibility() const {
    // Tested before the runtimes, so the answer is already null while they are still being
    // disposed.
    if (_disposed) return nullptr;
    if (_callerRuntime) {
        if (auto eligibility = _callerRuntime->currentPhysicalApplyEligibility()) return eligibility;
    }
    if (_calleeRuntime) return _calleeRuntime->currentPhysicalApplyEligibility();
    return nullptr;
}

CallMediaPhysicalMutationAdmissionResult CallPeerSessionOrdinaryMediaNegotiationLifecycle::tryAcquirePhysicalMutation(
    const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) {
    // dispose() disposes the gate but leaves it in place, so a call made after disposal still
    // reaches it and the gate gives the answer.
    return _gate->tryAcquirePhysicalMutation(eligibility);
}

CallMediaPhysicalMutationAdmissionSnapshot
CallPeerSessionOrdinaryMediaNegotiationLifecycle::physicalMutationAdmissionSnapshot() const {
    return _gate->physicalMutationAdmissionSnapshot();
}

std::int64_t CallPeerSessionOrdinaryMediaNegotiationLifecycle::currentPeerGeneration() const {
    // The coordinator is kept for the lifecycle's whole life, so this can be asked before start()
    // and after dispose() too.
    return _coordinator->peerGeneration();
}

std::shared_ptr<CallPeerHandleLifetimeToken>
CallPeerSessionOrdinaryMediaNegotiationLifecycle::separateScreenScopeToken() const {
    return _coordinator->separateScreenScopeToken();
}

std::function<void()> CallPeerSessionOrdinaryMediaNegotiationLifecycle::listenScreenScope(std::function<void()> listener) {
    // Uses the coordinator's general negotiation-state notification. It can therefore fire without
    // a change of scope, and a listener should compare separateScreenScopeToken() itself.
    return _coordinator->listenOrdinaryMediaNegotiationState(std::move(listener));
}

std::function<void()> CallPeerSessionOrdinaryMediaNegotiationLifecycle::listenOrdinaryMediaNegotiationState(
    std::function<void()> listener) {
    return _coordinator->listenOrdinaryMediaNegotiationState(std::move(listener));
}

QString CallPeerSessionOrdinaryMediaNegotiationLifecycle::ordinaryNegotiationDiagnostic() const {
    if (_disposed) return QStringLiteral("disposed");
    // Turned into text here because the multi-argument arg() used below takes strings only.
    const QString generation = QString::number(_coordinator->peerGeneration());
    if (_callerRuntime) {
        const auto snapshot = _callerRuntime->snapshot();
        // There is no identity until the runtime has one, and the revision then prints as null.
        // With media revision 3, no outbound failure and peer generation 2, the line ends in
        // "revision=3 outboundFailure=null generation=2".
        const auto revision = snapshot.identity ? std::optional(snapshot.identity->mediaRevision) : std::nullopt;
        // A single arg() call fills the places in one pass, so a value that itself contained a
        // percent sign and a digit would not be replaced again.
        return QStringLiteral("caller phase=%1 revision=%2 outboundFailure=%3 generation=%4")
            .arg(toName(snapshot.phase), nameOr(revision, [](std::int64_t r) { return QString::number(r); }),
                 nameOr(snapshot.outboundFailure, [](auto kind) { return toName(kind); }), generation);
    }
    if (_calleeRuntime) {
        const auto& snapshot = _calleeRuntime->snapshot();
        const auto revision = snapshot.identity ? std::optional(snapshot.identity->mediaRevision) : std::nullopt;
        const auto disposition = snapshot.result ? std::optional(snapshot.result->disposition) : std::nullopt;
        // Empty in two cases, which print alike: there is no result yet, or the result carries no
        // outbound failure.
        const auto outbound = snapshot.result ? snapshot.result->outboundFailureKind : std::nullopt;
        return QStringLiteral("callee phase=%1 revision=%2 result=%3 outboundFailure=%4 generation=%5")
            .arg(toName(snapshot.phase), nameOr(revision, [](std::int64_t r) { return QString::number(r); }),
                 nameOr(disposition, [](auto d) { return toName(d); }),
                 nameOr(outbound, [](auto kind) { return toName(kind); }), generation);
    }
    // Neither runtime is set, as is the case before start() has built a chain.
    return QStringLiteral("not constructed");
}

}  // namespace trivalo::calls
