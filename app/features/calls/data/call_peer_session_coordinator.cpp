#include "features/calls/data/call_peer_session_coordinator.h"

#include "features/calls/data/call_local_video_resource_lifecycle.h"
#include "features/calls/data/call_media_physical_application_coordinator.h"
#include "features/calls/data/call_peer_audio_coordinator.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_video_coordinator.h"

#include <stdexcept>

namespace trivalo::calls {

namespace detail {
struct PeerSessionState {
    CallPeerSessionDependencies dependencies;
    std::shared_ptr<CallLocalVideoResourceLifecycle> localVideo;
    std::shared_ptr<CallRemoteVideoResourceLifecycle> remoteVideo;
};
}  // namespace detail

namespace {
[[noreturn]] void notYet() { throw std::logic_error("not yet"); }
}  // namespace

QString toName(CallPeerSessionFailureKind) { notYet(); }
QString toName(CallPeerSessionPhase) { notYet(); }
QString CallPeerSessionFailure::mediaBootstrapAfterLeaseMessage() { notYet(); }
CallPeerSessionFailure::CallPeerSessionFailure(CallPeerSessionFailureKind kind, std::exception_ptr cause,
                                               std::optional<QString> message)
    : Exception(message.value_or(QString())), _kind(kind), _cause(std::move(cause)) {}
const CallPeerSessionFailure* CallPeerSessionFailure::of(const std::exception_ptr&) { notYet(); }
QString CallPeerSessionFailure::messageOf(CallPeerSessionFailureKind) { notYet(); }
CallPeerSessionFailure CallPeerSessionFailure::withProgress(CallPeerSessionPhase, bool) const { notYet(); }
QString CallPeerSessionFailure::toString() const { notYet(); }
bool isRetryableCallPeerSessionSetUpFailure(std::exception_ptr) { notYet(); }

std::shared_ptr<CallPeerSessionCoordinator> CallPeerSessionCoordinator::create(CallPeerSessionDependencies dependencies) {
    return std::shared_ptr<CallPeerSessionCoordinator>(new CallPeerSessionCoordinator(std::move(dependencies)));
}
CallPeerSessionCoordinator::CallPeerSessionCoordinator(CallPeerSessionDependencies dependencies)
    : _state(std::make_shared<detail::PeerSessionState>()) {
    _state->dependencies = std::move(dependencies);
}
CallPeerSessionCoordinator::~CallPeerSessionCoordinator() = default;
async::Future<void> CallPeerSessionCoordinator::start() { notYet(); }
async::Future<void> CallPeerSessionCoordinator::dispose() { notYet(); }
std::optional<CallMediaNegotiationPhysicalApplyEligibility> CallPeerSessionCoordinator::currentPhysicalApplyEligibility() const { notYet(); }
std::function<void()> CallPeerSessionCoordinator::listenPhysicalApplyEligibility(CallMediaPhysicalApplyEligibilityListener) { notYet(); }
CallMediaPhysicalMutationAdmissionResult CallPeerSessionCoordinator::tryAcquirePhysicalMutation(
    const CallMediaNegotiationPhysicalApplyEligibility&) { notYet(); }
CallMediaPhysicalMutationAdmissionSnapshot CallPeerSessionCoordinator::physicalMutationAdmissionSnapshot() const { notYet(); }
CallPeerLocalVideoSenderMutationSelection CallPeerSessionCoordinator::currentLocalVideoSenderMutation() const { notYet(); }
bool CallPeerSessionCoordinator::isStarted() const { notYet(); }
bool CallPeerSessionCoordinator::isActive() const { notYet(); }
bool CallPeerSessionCoordinator::isFailed() const { notYet(); }
bool CallPeerSessionCoordinator::isDisposed() const { notYet(); }
CallPeerSessionPhase CallPeerSessionCoordinator::phase() const { notYet(); }
std::shared_ptr<CallPeerConnectionEngine> CallPeerSessionCoordinator::engine() const { notYet(); }
std::shared_ptr<CallEndpointLeaseController> CallPeerSessionCoordinator::endpointLeaseController() const { notYet(); }
std::shared_ptr<CallPeerSessionNegotiationLifecycle> CallPeerSessionCoordinator::negotiationLifecycle() const { notYet(); }
std::shared_ptr<CallMediaPhysicalApplicationCoordinator> CallPeerSessionCoordinator::physicalApplication() const { notYet(); }
std::shared_ptr<CallPeerAudioCoordinator> CallPeerSessionCoordinator::audioCoordinator() const { notYet(); }
std::shared_ptr<CallPeerVideoCoordinator> CallPeerSessionCoordinator::videoCoordinator() const { notYet(); }
const std::shared_ptr<CallLocalVideoResourceLifecycle>& CallPeerSessionCoordinator::localVideoResources() const { return _state->localVideo; }
const std::shared_ptr<CallRemoteVideoResourceLifecycle>& CallPeerSessionCoordinator::remoteVideoResources() const { return _state->remoteVideo; }

}  // namespace trivalo::calls
