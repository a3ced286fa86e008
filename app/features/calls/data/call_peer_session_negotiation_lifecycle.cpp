#include "features/calls/data/call_peer_session_negotiation_lifecycle.h"

#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_negotiation_coordinator.h"
#include "features/calls/data/call_signaling_endpoint_ownership.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"

#include <exception>
#include <utility>
#include <vector>

namespace trivalo::calls {

CallPeerSessionOrdinaryMediaNegotiationLifecycle::CallPeerSessionOrdinaryMediaNegotiationLifecycle(
    QPointer<DirectCallController> callController, QString localUserId, std::shared_ptr<CallPeerConnectionEngine> engine,
    CallPeerSignalingOutboundBridge outboundBridge, std::shared_ptr<CallSignalingEndpointOwnershipSource> ownershipSource,
    std::shared_ptr<CallSignalingRealtimeClient> signalingClient, async::Clock& clock)
    : _callController(std::move(callController)),
      _localUserId(std::move(localUserId)),
      _engine(std::move(engine)),
      _outboundBridge(std::move(outboundBridge)),
      _signalingClient(std::move(signalingClient)) {
    _subscriberReadiness =
        std::make_shared<CallSignalingSubscriberReadinessCoordinator>(std::move(ownershipSource), _signalingClient);
    _coordinator =
        std::make_shared<CallPeerNegotiationCoordinator>(_engine, _outboundBridge, _signalingClient, _subscriberReadiness, clock);
    _admissionGate = std::make_unique<CallMediaPhysicalMutationAdmissionGate>(_coordinator);
}

CallPeerSessionOrdinaryMediaNegotiationLifecycle::~CallPeerSessionOrdinaryMediaNegotiationLifecycle() {
    if (auto remove = std::exchange(_removeStateListener, {})) {
        remove();
    }
}

async::Future<void> CallPeerSessionOrdinaryMediaNegotiationLifecycle::start(QString callId, std::int64_t callRevision,
                                                                            CallPeerNegotiationRole role) {
    // The coordinator decides every refusal (second start, disposal, bad values); its result is
    // the lifecycle's.
    std::optional<async::Future<void>> result;
    try {
        result = _coordinator->start(std::move(callId), callRevision, role);
    } catch (...) {
        result = async::Future<void>::failed(std::current_exception());
    }
    // Built once, by the start the coordinator accepted: a refused start (a second one, or one
    // after disposal) must not give the other role's senders to a negotiation already running.
    const bool refused = result->isCompleted() && result->hasError();
    if (!_started && !_disposed && !refused) {
        _started = true;
        buildMediaSide(role);
    }
    return *result;
}

void CallPeerSessionOrdinaryMediaNegotiationLifecycle::buildMediaSide(CallPeerNegotiationRole role) {
    if (role == CallPeerNegotiationRole::caller) {
        _offerSender = std::make_shared<CallPeerMediaOfferSender>(_outboundBridge);
        _answerRemoteDescriptionPeer = std::make_shared<CallPeerMediaAnswerRemoteDescriptionPeer>(_engine);
    } else {
        _answerSender = std::make_shared<CallPeerMediaAnswerSender>(_outboundBridge);
    }
    // The caller's and callee's media runtimes, which renegotiate through these senders, come
    // with voice/video switching.
    std::weak_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle> weak = weak_from_this();
    _removeStateListener = _coordinator->listenOrdinaryMediaNegotiationState([weak] {
        if (auto self = weak.lock()) {
            self->refreshEligibility();
        }
    });
}

void CallPeerSessionOrdinaryMediaNegotiationLifecycle::refreshEligibility() {
    // Without media runtimes no media change is ever pending, so nothing becomes eligible.
    const std::optional<CallMediaNegotiationPhysicalApplyEligibility> next;
    if (next == _eligibility) {
        return;
    }
    _eligibility = next;
    std::vector<CallMediaPhysicalApplyEligibilityListener> listeners;
    listeners.reserve(_eligibilityListeners.size());
    for (const auto& [key, listener] : _eligibilityListeners) {
        listeners.push_back(listener);
    }
    for (const auto& listener : listeners) {
        try {
            listener(next);
        } catch (...) {
            // One listener's fault must not keep the others from hearing the change.
        }
    }
}

async::Future<void> CallPeerSessionOrdinaryMediaNegotiationLifecycle::dispose() {
    if (_disposal) {
        return *_disposal;
    }
    _disposed = true;
    if (auto remove = std::exchange(_removeStateListener, {})) {
        remove();
    }
    _eligibilityListeners.clear();
    async::Completer<void> done;
    _disposal = done.future();
    _disposal->then({}, [](std::exception_ptr) {});
    disposeBody(shared_from_this(), done);
    return *_disposal;
}

QCoro::Task<void> CallPeerSessionOrdinaryMediaNegotiationLifecycle::disposeBody(
    std::shared_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle> self, async::Completer<void> done) {
    // Both disposals begin before either is awaited: the gate closes while the coordinator still
    // drains, so no admission slips in between.
    std::exception_ptr firstFailure;
    std::optional<async::Future<void>> gate;
    std::optional<async::Future<void>> coordinator;
    try {
        gate = self->_admissionGate->dispose();
    } catch (...) {
        firstFailure = std::current_exception();
    }
    try {
        coordinator = self->_coordinator->dispose();
    } catch (...) {
        if (!firstFailure) {
            firstFailure = std::current_exception();
        }
    }
    if (gate) {
        try {
            co_await *gate;
        } catch (...) {
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    if (coordinator) {
        try {
            co_await *coordinator;
        } catch (...) {
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    if (firstFailure) {
        done.completeError(firstFailure);
    } else {
        done.complete();
    }
}

std::function<void()> CallPeerSessionOrdinaryMediaNegotiationLifecycle::listenPhysicalApplyEligibility(
    CallMediaPhysicalApplyEligibilityListener listener) {
    if (_disposed || !listener) {
        return [] {};
    }
    const std::uint64_t key = ++_nextEligibilityListener;
    _eligibilityListeners.emplace(key, std::move(listener));
    std::weak_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle> weak = weak_from_this();
    return [weak, key] {
        if (auto self = weak.lock()) {
            self->_eligibilityListeners.erase(key);
        }
    };
}

std::optional<CallMediaNegotiationPhysicalApplyEligibility>
CallPeerSessionOrdinaryMediaNegotiationLifecycle::currentPhysicalApplyEligibility() const {
    return _eligibility;
}

CallMediaPhysicalMutationAdmissionResult CallPeerSessionOrdinaryMediaNegotiationLifecycle::tryAcquirePhysicalMutation(
    const CallMediaNegotiationPhysicalApplyEligibility& eligibility) {
    return _admissionGate->tryAcquire(eligibility);
}

CallMediaPhysicalMutationAdmissionSnapshot
CallPeerSessionOrdinaryMediaNegotiationLifecycle::physicalMutationAdmissionSnapshot() const {
    return _admissionGate->snapshot();
}

std::int64_t CallPeerSessionOrdinaryMediaNegotiationLifecycle::currentPeerGeneration() const {
    return _coordinator->peerGeneration();
}

std::shared_ptr<CallPeerHandleLifetimeToken>
CallPeerSessionOrdinaryMediaNegotiationLifecycle::separateScreenScopeToken() const {
    return _coordinator->separateScreenScopeToken();
}

}  // namespace trivalo::calls
