#pragma once

#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/calls/application/call_peer_session_recovery_coordinator.h"
#include "features/calls/application/call_screen_runtime_controller.h"
#include "features/calls/data/call_app_lifecycle_source.h"
#include "features/calls/data/call_local_audio_mute_controller.h"
#include "features/calls/data/call_local_capture_failure.h"
#include "features/calls/data/call_local_speakerphone.h"
#include "features/calls/data/call_local_video_camera_controller.h"
#include "features/calls/data/call_local_video_presentation.h"
#include "features/calls/data/call_media_establishment.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_session_coordinator.h"
#include "features/calls/data/call_peer_session_lifecycle_coordinator.h"
#include "features/calls/data/call_peer_session_runtime_owner.h"
#include "features/calls/data/call_screen_call_binding.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"
#include "features/calls/presentation/call_remote_video_presentation.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::state {
class ProviderContainer;
}

// The call runtime of the signed-in identity, wired together: every long-lived call object of the
// identity lives in its session scope (one per identity, gone with it), and the runtime owner runs
// one per-call child for each accepted call. The sign-in gate keeps it alive while someone is
// signed in and the server API is in use.
namespace trivalo::calls {

// ---- process scope -----------------------------------------------------------------------------

// The relay-only peer connections of every call, over the engine binding.
extern const state::Provider<std::shared_ptr<CallPeerConnectionFactory>> callPeerConnectionFactoryProvider;

// Whether the app is in front, from the platform's app lifecycle; disposed with the process scope.
extern const state::Provider<std::shared_ptr<CallAndroidAppLifecycleSource>> callAndroidAppLifecycleSourceProvider;

// ---- session scope (one per signed-in identity) ------------------------------------------------

// The outbound bridge over the identity's signaling client, its counter starting at 0.
extern const state::Provider<CallPeerSignalingOutboundBridge> callPeerSignalingOutboundBridgeProvider;

extern const state::ControllerProvider<CallLocalAudioMuteController> callLocalAudioMuteControllerProvider;
extern const state::ControllerProvider<CallLocalSpeakerphoneController> callLocalSpeakerphoneControllerProvider;
extern const state::ControllerProvider<CallLocalVideoCameraController> callLocalVideoCameraControllerProvider;
extern const state::Provider<std::shared_ptr<CallLocalVideoPresentationController>>
    callLocalVideoPresentationControllerProvider;
extern const state::Provider<std::shared_ptr<CallRemoteVideoPresentationController>>
    callRemoteVideoPresentationControllerProvider;

// The media-establishment watchdog on the app's clock, fed the app's foreground state and, on every
// state of the identity's call controller (at once too), the accepted call whose media is on this
// device and its media revision; disposed with the provider.
extern const state::ControllerProvider<CallMediaEstablishment> callMediaEstablishmentProvider;

// The last local capture failure of the current call; back to none whenever the current call's
// id, revision or status changes.
class CallLocalCaptureFailureController final : public state::Controller<std::optional<CallLocalCaptureFailure>> {
public:
    void report(CallLocalCaptureFailure failure) { setState(failure); }
};
extern const state::ControllerProvider<CallLocalCaptureFailureController> callLocalCaptureFailureProvider;

// The identity's screen runtime; every peer session of the identity gets a screen binding to it.
extern const state::Provider<std::shared_ptr<CallScreenRuntimeController>> callScreenRuntimeProvider;

// Makes the peer session of one call from what the runtime gathered for it: a
// CallPeerSessionCoordinator behind its lifecycle adapter. Tests replace it to see the collaborators.
using CallPeerSessionBuilder =
    std::function<std::shared_ptr<CallPeerSessionResourceLifecycle>(CallPeerSessionDependencies dependencies)>;
extern const state::Provider<CallPeerSessionBuilder> callPeerSessionBuilderProvider;

// The identity's runtime owner, built over the controller, the connection and the collaborators
// above; rebuilt (the old one disposed) when any of them changes. Nothing starts it but
// startCallPeerSessionRuntime.
extern const state::Provider<std::shared_ptr<CallPeerSessionRuntimeLifecycle>> callPeerSessionRuntimeProvider;

// Keeps the session's runtime started for as long as the lease lives; none outside API mode or
// without a signed-in identity. This is the sign-in gate's call runtime service.
std::shared_ptr<void> startCallPeerSessionRuntime(state::ProviderContainer& session);

// ---- the current call (process scope) ----------------------------------------------------------

// The signed-in identity's controllers, or none without an identity (or outside API mode).
extern const state::Provider<QPointer<CallLocalAudioMuteController>> currentCallLocalAudioMuteControllerProvider;
extern const state::Provider<QPointer<CallLocalSpeakerphoneController>> currentCallLocalSpeakerphoneControllerProvider;
extern const state::Provider<QPointer<CallLocalVideoCameraController>> currentCallLocalVideoCameraControllerProvider;

// The screen runtime of the signed-in identity, or none.
extern const state::Provider<QPointer<CallScreenRuntimeController>> currentCallScreenRuntimeProvider;

// Their states, following every change; the initial states without an identity.
extern const state::Provider<CallLocalAudioMuteState> currentCallLocalAudioMuteStateProvider;
extern const state::Provider<CallLocalSpeakerphoneState> currentCallLocalSpeakerphoneStateProvider;
extern const state::Provider<CallLocalVideoCameraState> currentCallLocalVideoCameraStateProvider;
extern const state::Provider<CallLocalVideoPresentationState> currentCallLocalVideoPresentationStateProvider;
extern const state::Provider<CallRemoteVideoPresentationState> currentCallRemoteVideoPresentationStateProvider;

// ---- adapters ----------------------------------------------------------------------------------

// The runtime's child for one accepted call: its per-call lifecycle.
class CallPeerSessionRuntimeChildAdapter final : public CallPeerSessionRuntimeChild {
public:
    // `endDeadCall` ends the call this lifecycle was started for, if it is still the accepted one.
    explicit CallPeerSessionRuntimeChildAdapter(std::shared_ptr<CallPeerSessionLifecycleCoordinator> lifecycle,
                                                std::function<void()> endDeadCall = {})
        : _lifecycle(std::move(lifecycle)), _endDeadCall(std::move(endDeadCall)) {}

    // The failure and what caused it go to the log. A peer session whose negotiation failed on its
    // own leaves a call without sound or picture that both sides and the backend would still show
    // as running: such a call is ended, so that both devices say so.
    async::Future<void> start() override;
    async::Future<void> dispose() override { return _lifecycle->dispose(); }
    const std::shared_ptr<CallPeerSessionLifecycleCoordinator>& lifecycle() const { return _lifecycle; }

private:
    std::shared_ptr<CallPeerSessionLifecycleCoordinator> _lifecycle;
    std::function<void()> _endDeadCall;
};

// The recovery driver as the runtime owner starts and disposes it.
class CallPeerSessionRuntimeRecoveryAdapter final : public CallPeerSessionRuntimeRecovery {
public:
    explicit CallPeerSessionRuntimeRecoveryAdapter(std::shared_ptr<AndroidCallPeerSessionRecoveryCoordinator> recovery)
        : _recovery(std::move(recovery)) {}

    void start() override { _recovery->start(); }
    async::Future<void> dispose() override { return _recovery->dispose(); }
    const std::shared_ptr<AndroidCallPeerSessionRecoveryCoordinator>& recovery() const { return _recovery; }

private:
    std::shared_ptr<AndroidCallPeerSessionRecoveryCoordinator> _recovery;
};


}  // namespace trivalo::calls
