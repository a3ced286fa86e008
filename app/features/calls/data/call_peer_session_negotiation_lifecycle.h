#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "features/calls/data/call_media_physical_mutation_admission.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The negotiation of one call as the peer session sees it: the ordinary offer/answer coordinator,
// the readiness it waits for, the media renegotiation of the device's role that switches the call
// between voice and video, and the admission of the physical media changes that follow, owned
// together and disposed together. It is the one source of the call's physical-apply eligibility.
namespace trivalo::calls {

class CallMediaNegotiationCalleeRuntimeCoordinator;
class CallMediaNegotiationRuntimeCoordinator;
class CallPeerConnectionEngine;
class CallPeerHandleLifetimeToken;
class CallPeerNegotiationCoordinator;
class CallSignalingEndpointOwnershipSource;
class CallSignalingRealtimeClient;
class CallSignalingSubscriberReadinessCoordinator;
class DirectCallController;
enum class CallPeerNegotiationRole;

class CallPeerSessionNegotiationLifecycle : public CallPeerSessionPhysicalApplyEligibilitySource,
                                            public CallPeerSessionPhysicalMutationAdmissionSource {
public:
    ~CallPeerSessionNegotiationLifecycle() override = default;

    // Pending until the negotiation is disposed or has failed.
    virtual async::Future<void> start(QString callId, std::int64_t callRevision, CallPeerNegotiationRole role) = 0;
    // The same result on every call.
    virtual async::Future<void> dispose() = 0;

    virtual std::int64_t currentPeerGeneration() const = 0;
    // The handle token screen sharing may run under, or none.
    virtual std::shared_ptr<CallPeerHandleLifetimeToken> separateScreenScopeToken() const = 0;
    // One line for the developer readout: the media renegotiation's role and phase.
    virtual QString ordinaryNegotiationDiagnostic() const = 0;
    // The listener runs on every change of ordinary negotiation state (each may free or take the
    // lease a physical mutation needs); answers the removal action.
    virtual std::function<void()> listenOrdinaryMediaNegotiationState(std::function<void()> listener) = 0;
};

namespace detail {
struct CallPeerSessionNegotiationLifecycleListeners;
}

class CallPeerSessionOrdinaryMediaNegotiationLifecycle final
    : public CallPeerSessionNegotiationLifecycle,
      public std::enable_shared_from_this<CallPeerSessionOrdinaryMediaNegotiationLifecycle> {
public:
    // `ownershipSource` is the session's endpoint lease controller. Builds the readiness, the
    // ordinary negotiation coordinator and the admission gate; nothing starts here. The clock
    // goes to the coordinator and to the media runtime built by start().
    CallPeerSessionOrdinaryMediaNegotiationLifecycle(QPointer<DirectCallController> callController,
                                                     QString localUserId,
                                                     std::shared_ptr<CallPeerConnectionEngine> engine,
                                                     CallPeerSignalingOutboundBridge outboundBridge,
                                                     std::shared_ptr<CallSignalingEndpointOwnershipSource> ownershipSource,
                                                     std::shared_ptr<CallSignalingRealtimeClient> signalingClient,
                                                     async::Clock& clock = async::systemClock());
    ~CallPeerSessionOrdinaryMediaNegotiationLifecycle() override;

    CallPeerSessionOrdinaryMediaNegotiationLifecycle(const CallPeerSessionOrdinaryMediaNegotiationLifecycle&) = delete;
    CallPeerSessionOrdinaryMediaNegotiationLifecycle& operator=(
        const CallPeerSessionOrdinaryMediaNegotiationLifecycle&) = delete;

    // Answers the coordinator's own start. Only the first start before disposal builds the media
    // chain of `role`, synchronously, before it returns; any other builds nothing.
    async::Future<void> start(QString callId, std::int64_t callRevision, CallPeerNegotiationRole role) override;
    // Disposes every part even when one fails, and fails with the first failure.
    async::Future<void> dispose() override;

    // Adding the same callback object twice is not detectable for std::function: each call adds
    // one entry. After disposal nothing is registered and the action does nothing.
    std::function<void()> listenPhysicalApplyEligibility(CallMediaPhysicalApplyEligibilityListener listener) override;
    // The caller runtime's when it has one, else the callee runtime's; null once disposed.
    CallMediaNegotiationPhysicalApplyEligibilityPtr currentPhysicalApplyEligibility() const override;
    CallMediaPhysicalMutationAdmissionResult tryAcquirePhysicalMutation(
        const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) override;
    CallMediaPhysicalMutationAdmissionSnapshot physicalMutationAdmissionSnapshot() const override;

    std::int64_t currentPeerGeneration() const override;
    std::shared_ptr<CallPeerHandleLifetimeToken> separateScreenScopeToken() const override;
    // The listener runs on every change of ordinary negotiation state; answers the removal action.
    std::function<void()> listenScreenScope(std::function<void()> listener);
    QString ordinaryNegotiationDiagnostic() const override;
    std::function<void()> listenOrdinaryMediaNegotiationState(std::function<void()> listener) override;

    // What the lifecycle owns, for tests: null until built (the runtimes) or after disposal.
    const std::shared_ptr<CallSignalingSubscriberReadinessCoordinator>& subscriberReadiness() const {
        return _subscriberReadiness;
    }
    const std::shared_ptr<CallPeerNegotiationCoordinator>& negotiationCoordinator() const { return _coordinator; }
    const std::shared_ptr<CallMediaPhysicalMutationAdmissionGate>& physicalMutationGate() const { return _gate; }
    const std::shared_ptr<CallMediaNegotiationRuntimeCoordinator>& callerRuntime() const { return _callerRuntime; }
    const std::shared_ptr<CallMediaNegotiationCalleeRuntimeCoordinator>& calleeRuntime() const { return _calleeRuntime; }

private:
    static QCoro::Task<void> disposeBody(std::shared_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle> self,
                                         std::vector<async::Future<void>> parts, std::exception_ptr firstFailure,
                                         async::Completer<void> done);
    CallMediaNegotiationContextReaders readers() const;
    static std::function<async::Future<void>()> settleCallback();
    // The controller listener and the ordinary-negotiation-state subscription of the chain.
    void subscribeChain();
    void buildCallerChain(const QString& callId);
    void buildCalleeChain(const QString& callId);
    void notifyEligibility();
    // Runs the caller runtime's drive or the callee runtime's refresh, then notifies.
    void onStateChanged();

    QPointer<DirectCallController> _callController;
    QString _localUserId;
    std::shared_ptr<CallPeerConnectionEngine> _engine;
    CallPeerSignalingOutboundBridge _outboundBridge;
    std::shared_ptr<CallSignalingRealtimeClient> _signalingClient;
    async::Clock& _clock;
    std::shared_ptr<CallSignalingSubscriberReadinessCoordinator> _subscriberReadiness;
    std::shared_ptr<CallPeerNegotiationCoordinator> _coordinator;
    // Shared with the removal actions, which may run during construction (the gate subscribes
    // before this object has an owner) and after the lifecycle is gone.
    std::shared_ptr<detail::CallPeerSessionNegotiationLifecycleListeners> _listeners;
    std::shared_ptr<CallMediaPhysicalMutationAdmissionGate> _gate;

    std::shared_ptr<CallMediaNegotiationRuntimeCoordinator> _callerRuntime;
    std::shared_ptr<CallMediaNegotiationCalleeRuntimeCoordinator> _calleeRuntime;

    std::function<void()> _removeControllerListener;
    std::function<void()> _removeStateListener;
    std::function<void()> _removeRuntimeListener;
    CallMediaNegotiationPhysicalApplyEligibilityPtr _lastEligibility;
    std::shared_ptr<CallPeerHandleLifetimeToken> _watchedHandle;

    bool _started = false;
    bool _disposed = false;
    std::optional<async::Future<void>> _disposal;
};

}  // namespace trivalo::calls
