#include "features/calls/data/call_peer_session_negotiation_lifecycle.h"

#include "core/async/async_errors.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"

#include <utility>

namespace trivalo::calls {

namespace {

[[noreturn]] void notYet() { throw async::StateError(QStringLiteral("not yet")); }

}  // namespace

CallPeerSessionOrdinaryMediaNegotiationLifecycle::CallPeerSessionOrdinaryMediaNegotiationLifecycle(
    QPointer<DirectCallController> callController, QString localUserId, std::shared_ptr<CallPeerConnectionEngine> engine,
    CallPeerSignalingOutboundBridge outboundBridge, std::shared_ptr<CallSignalingEndpointOwnershipSource> ownershipSource,
    std::shared_ptr<CallSignalingRealtimeClient> signalingClient)
    : _callController(std::move(callController)),
      _localUserId(std::move(localUserId)),
      _engine(std::move(engine)),
      _outboundBridge(std::move(outboundBridge)),
      _signalingClient(std::move(signalingClient)) {
    (void)ownershipSource;
}

CallPeerSessionOrdinaryMediaNegotiationLifecycle::~CallPeerSessionOrdinaryMediaNegotiationLifecycle() = default;

async::Future<void> CallPeerSessionOrdinaryMediaNegotiationLifecycle::start(QString, std::int64_t,
                                                                            CallPeerNegotiationRole) {
    notYet();
}

async::Future<void> CallPeerSessionOrdinaryMediaNegotiationLifecycle::dispose() { notYet(); }

std::function<void()> CallPeerSessionOrdinaryMediaNegotiationLifecycle::listenPhysicalApplyEligibility(
    CallMediaPhysicalApplyEligibilityListener) {
    notYet();
}

std::optional<CallMediaNegotiationPhysicalApplyEligibility>
CallPeerSessionOrdinaryMediaNegotiationLifecycle::currentPhysicalApplyEligibility() const {
    return _eligibility;
}

CallMediaPhysicalMutationAdmissionResult CallPeerSessionOrdinaryMediaNegotiationLifecycle::tryAcquirePhysicalMutation(
    const CallMediaNegotiationPhysicalApplyEligibility&) {
    notYet();
}

CallMediaPhysicalMutationAdmissionSnapshot
CallPeerSessionOrdinaryMediaNegotiationLifecycle::physicalMutationAdmissionSnapshot() const {
    notYet();
}

std::int64_t CallPeerSessionOrdinaryMediaNegotiationLifecycle::currentPeerGeneration() const { notYet(); }

std::shared_ptr<CallPeerHandleLifetimeToken>
CallPeerSessionOrdinaryMediaNegotiationLifecycle::separateScreenScopeToken() const {
    notYet();
}

QCoro::Task<void> CallPeerSessionOrdinaryMediaNegotiationLifecycle::disposeBody(
    std::shared_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle>, async::Completer<void>) {
    co_return;
}

void CallPeerSessionOrdinaryMediaNegotiationLifecycle::buildMediaSide(CallPeerNegotiationRole) {}

void CallPeerSessionOrdinaryMediaNegotiationLifecycle::refreshEligibility() {}

}  // namespace trivalo::calls
