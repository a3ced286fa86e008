#pragma once

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "features/calls/data/call_local_capture_failure.h"
#include "features/calls/data/call_local_video_resource_lifecycle.h"
#include "features/calls/data/call_media_physical_mutation_admission.h"
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"
#include "features/calls/data/call_peer_media_bootstrap.h"
#include "features/calls/data/call_peer_session_negotiation_lifecycle.h"
#include "features/calls/data/call_peer_session_resource_lifecycle.h"
#include "features/calls/data/call_remote_video_resource_lifecycle.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"
#include "features/calls/data/physical/call_media_physical_application_evidence.h"
#include "features/calls/domain/direct_call_records.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The peer session of one accepted call on this device. It acquires what the call's media needs in
// a fixed order (endpoint lease, the media base refreshed under it, TURN credentials, the relay-only
// connection, microphone, video, speakerphone, negotiation) and checks after every wait that it is
// still wanted and that the authoritative media state still supports it, so that a teardown or a
// media change stops it before it builds anything more. It ends once: the first of a failure, the
// loss of the endpoint lease or disposal stops physical media and runs the one cleanup, which lets
// the endpoint lease go last.
namespace trivalo::calls {

class CallEndpointLeaseController;
class CallLocalAudioCapture;
class CallLocalAudioMuteController;
class CallLocalSpeakerphoneController;
class CallLocalSpeakerphoneSession;
class CallLocalVideoCameraController;
class CallLocalVideoPresentationController;
class CallMediaApplicationAcknowledgementCoordinator;
class CallMediaPhysicalApplicationCoordinator;
class CallPeerAudioCoordinator;
class CallPeerConnectionEngine;
class CallPeerConnectionFactory;
class CallPeerVideoCoordinator;
class CallSignalingEndpointOwnershipSource;
class CallSignalingRealtimeClient;
class CallTurnCredentialsRealtimeClient;
enum class CallPeerNegotiationRole;

enum class CallPeerSessionFailureKind {
    disposed,
    alreadyStarted,
    invalidCallId,
    invalidRevision,
    notParticipant,
    invalidCallState,
    endpointLease,
    mediaBootstrapUnavailable,
    mediaBootstrapSuperseded,
    turnCredentials,
    engineCreation,
    localAudio,
    localVideo,
    negotiation,
    cleanup,
};
// The member name, e.g. "endpointLease".
QString toName(CallPeerSessionFailureKind kind);

// How far the set-up had come, in order.
enum class CallPeerSessionPhase { endpointLease, turnCredentials, engineCreation, localAudio, localVideo, negotiation };
QString toName(CallPeerSessionPhase phase);

// The text form (what()) is "CallPeerSessionFailure(CallPeerSessionFailureKind.<kind>)"; message()
// is the kind's text (the media base has two, see `mediaBootstrapAfterLeaseMessage`).
class CallPeerSessionFailure : public Exception {
public:
    // "Midia apos a posse indisponivel ou sem bootstrap seguro."
    static QString mediaBootstrapAfterLeaseMessage();

    explicit CallPeerSessionFailure(CallPeerSessionFailureKind kind, std::exception_ptr cause = nullptr,
                                    std::optional<QString> message = std::nullopt);

    // The failure inside `error`, or null when it holds something else.
    static const CallPeerSessionFailure* of(const std::exception_ptr& error);
    // The kind's usual message.
    static QString messageOf(CallPeerSessionFailureKind kind);

    CallPeerSessionFailureKind kind() const { return _kind; }
    // What made the step fail, when it failed on another owner's error.
    const std::exception_ptr& cause() const { return _cause; }
    // Set by the session: the phase it had reached, and whether the negotiation had been started.
    std::optional<CallPeerSessionPhase> phase() const { return _phase; }
    bool afterNegotiationStarted() const { return _afterNegotiationStarted; }
    CallPeerSessionFailure withProgress(CallPeerSessionPhase phase, bool afterNegotiationStarted) const;

    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallPeerSessionFailureKind _kind;
    std::exception_ptr _cause;
    std::optional<CallPeerSessionPhase> _phase;
    bool _afterNegotiationStarted = false;
    QByteArray _text;
};

// Whether the per-call lifecycle may start a fresh peer session after `error`: a set-up failure of
// one of the acquisition steps (lease, media base, TURN, engine, audio, video) that came before the
// negotiation was started and was not a microphone or camera capture failure. Input validation,
// disposal and cleanup failures are never retried.
bool isRetryableCallPeerSessionSetUpFailure(std::exception_ptr error);

// The screen-share binding of the session, as the session drives it. None means the device offers
// no screen sharing for this call.
class CallPeerSessionScreenBinding {
public:
    virtual ~CallPeerSessionScreenBinding() = default;
    virtual void start() = 0;
    // Stops physical screen media at once; the first thing every end does.
    virtual void invalidate() = 0;
    virtual async::Future<void> close() = 0;
};

// The session's view of any screen binding with start(), invalidate() and close(); null stays null.
template<class Binding>
std::shared_ptr<CallPeerSessionScreenBinding> callPeerSessionScreenBindingOf(std::shared_ptr<Binding> binding) {
    class Forwarding final : public CallPeerSessionScreenBinding {
    public:
        explicit Forwarding(std::shared_ptr<Binding> inner) : _inner(std::move(inner)) {}
        void start() override { _inner->start(); }
        void invalidate() override { _inner->invalidate(); }
        async::Future<void> close() override { return _inner->close(); }

    private:
        std::shared_ptr<Binding> _inner;
    };
    if (!binding) return nullptr;
    return std::make_shared<Forwarding>(std::move(binding));
}

// Whether inbound media flows on the current connection; none when that could not be read.
using CallPeerSessionInboundMediaProbe = std::function<async::Future<std::optional<bool>>()>;

// Everything a peer session is built from, as the runtime composition fills it. Factories and
// readers are called on the event loop; an empty optional factory means "not offered".
struct CallPeerSessionDependencies {
    DirectCallSession call;
    QString localUserId;
    std::shared_ptr<CallPeerMediaBootstrapSource> mediaBootstrapSource;

    std::function<std::shared_ptr<CallEndpointLeaseController>()> endpointLeaseControllerFactory;
    std::shared_ptr<CallTurnCredentialsRealtimeClient> turnCredentialsClient;
    std::shared_ptr<CallPeerConnectionFactory> peerConnectionFactory;

    std::function<std::shared_ptr<CallLocalAudioCapture>()> localAudioCaptureFactory;
    // Optional: defaults to the plain coordinators over the given capture/engine/resources.
    std::function<std::shared_ptr<CallPeerAudioCoordinator>(std::shared_ptr<CallLocalAudioCapture>,
                                                             std::shared_ptr<CallPeerConnectionEngine>)>
        audioCoordinatorFactory;
    std::function<std::shared_ptr<CallPeerVideoCoordinator>(std::shared_ptr<CallPeerConnectionEngine>,
                                                            std::shared_ptr<CallLocalVideoResourceLifecycle>,
                                                            std::shared_ptr<CallRemoteVideoResourceLifecycle>)>
        videoCoordinatorFactory;

    CallLocalVideoCaptureFactory localVideoCaptureFactory;
    CallLocalVideoRendererFactory localVideoRendererFactory;
    CallRemoteVideoResourceLifecycle::RendererFactory remoteVideoRendererFactory;
    // True when the device has no camera to offer.
    std::function<async::Future<bool>()> hasNoLocalCamera;

    // Errors of the reporter are ignored.
    std::function<void(CallLocalCaptureFailure)> localCaptureFailureReporter;
    // Optional: gets the inbound-media probe once the negotiation lifecycle exists.
    std::function<void(CallPeerSessionInboundMediaProbe)> mediaEstablishmentBinder;

    QPointer<CallLocalAudioMuteController> localAudioMuteController;
    std::function<std::shared_ptr<CallLocalSpeakerphoneSession>()> speakerphoneSessionFactory;
    QPointer<CallLocalSpeakerphoneController> localSpeakerphoneController;
    QPointer<CallLocalVideoPresentationController> localVideoPresentationController;
    QPointer<CallLocalVideoCameraController> localVideoCameraController;
    // The remote video presentation lives with the screens, above this layer: bound through these
    // two (both optional) with the same semantics as its bind/unbind.
    std::function<void(const QString&, std::shared_ptr<CallRemoteVideoResourceSnapshots>)> bindRemoteVideoPresentation;
    std::function<void(const std::shared_ptr<CallRemoteVideoResourceSnapshots>&)> unbindRemoteVideoPresentation;

    std::shared_ptr<CallSignalingRealtimeClient> signalingClient;
    std::optional<CallPeerSignalingOutboundBridge> outboundBridge;
    std::function<std::shared_ptr<CallPeerSessionNegotiationLifecycle>(
        std::shared_ptr<CallPeerConnectionEngine>, CallPeerSignalingOutboundBridge,
        std::shared_ptr<CallSignalingRealtimeClient>, std::shared_ptr<CallSignalingEndpointOwnershipSource>)>
        negotiationLifecycleFactory;
    std::function<std::shared_ptr<CallMediaApplicationAcknowledgementCoordinator>(
        std::shared_ptr<CallMediaPhysicalApplicationCoordinator>)>
        acknowledgementCoordinatorFactory;
    // Optional; may answer null (no screen sharing for this call).
    std::function<std::shared_ptr<CallPeerSessionScreenBinding>(std::shared_ptr<CallPeerSessionNegotiationLifecycle>,
                                                                std::shared_ptr<CallEndpointLeaseController>)>
        screenBindingFactory;
    // Asks the call controller whether a lost lease means the call has ended (true) or not.
    std::function<async::Future<bool>()> endpointLeaseLossReconciler;

    // Must outlive the session.
    async::Clock* clock = nullptr;
};

namespace detail {
struct PeerSessionState;
}

class CallPeerSessionCoordinator final : public CallPeerSessionPhysicalMutationAdmissionSource,
                                         public CallPeerSessionPhysicalApplyEligibilitySource,
                                         public std::enable_shared_from_this<CallPeerSessionCoordinator> {
public:
    // How long a lost lease waits for the call controller's verdict.
    static constexpr std::chrono::milliseconds leaseLossReconciliationTimeout{15000};
    // The longest the set-up waits for the endpoint lease.
    static constexpr std::chrono::milliseconds endpointLeaseWaitTimeout{60000};
    // The longest the teardown waits on any one step before it moves on.
    static constexpr std::chrono::milliseconds teardownStepTimeout{5000};

    // Builds the two video resource lifecycles; nothing starts.
    static std::shared_ptr<CallPeerSessionCoordinator> create(CallPeerSessionDependencies dependencies);
    ~CallPeerSessionCoordinator() override;

    CallPeerSessionCoordinator(const CallPeerSessionCoordinator&) = delete;
    CallPeerSessionCoordinator& operator=(const CallPeerSessionCoordinator&) = delete;

    // Fails at once with `disposed`, `alreadyStarted` or the input's failure; otherwise pending for
    // the life of the session: completes after a clean end, fails with the session's failure.
    async::Future<void> start();
    // Once; the same result afterwards. Fails with `cleanup` when a teardown step failed.
    async::Future<void> dispose();

    CallMediaNegotiationPhysicalApplyEligibilityPtr currentPhysicalApplyEligibility() const override;
    std::function<void()> listenPhysicalApplyEligibility(CallMediaPhysicalApplyEligibilityListener listener) override;
    CallMediaPhysicalMutationAdmissionResult tryAcquirePhysicalMutation(
        const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) override;
    CallMediaPhysicalMutationAdmissionSnapshot physicalMutationAdmissionSnapshot() const override;
    CallPeerLocalVideoSenderMutationSelection currentLocalVideoSenderMutation() const;
    // The physical application's evidence, passed on as it publishes or retires it; registers
    // nothing once the session failed or was disposed. Answers the remover.
    std::function<void()> listenPhysicalApplicationEvidence(CallMediaPhysicalApplicationEvidenceListener listener);
    // Null before the physical application exists.
    CallMediaPhysicalApplicationEvidencePtr currentPhysicalApplicationEvidence() const;
    // For developers: each side's media renegotiation phase, the admission gate's state and the
    // physical application's snapshot, one per line.
    QString developerReadout() const;

    bool isStarted() const;
    bool isActive() const;
    // Terminal: failed, lost its lease or was disposed.
    bool isFailed() const;
    bool isDisposed() const;
    CallPeerSessionPhase phase() const;

    // What the session built, for the runtime and for tests; null until built.
    std::shared_ptr<CallPeerConnectionEngine> engine() const;
    std::shared_ptr<CallEndpointLeaseController> endpointLeaseController() const;
    std::shared_ptr<CallPeerSessionNegotiationLifecycle> negotiationLifecycle() const;
    std::shared_ptr<CallMediaPhysicalApplicationCoordinator> physicalApplication() const;
    std::shared_ptr<CallPeerAudioCoordinator> audioCoordinator() const;
    std::shared_ptr<CallPeerVideoCoordinator> videoCoordinator() const;
    const std::shared_ptr<CallLocalVideoResourceLifecycle>& localVideoResources() const;
    const std::shared_ptr<CallRemoteVideoResourceLifecycle>& remoteVideoResources() const;

private:
    explicit CallPeerSessionCoordinator(CallPeerSessionDependencies dependencies);
    std::shared_ptr<detail::PeerSessionState> _state;
    friend struct detail::PeerSessionState;
};

// The per-call lifecycle's view of one peer session: both calls only forward.
class CallPeerSessionResourceLifecycleAdapter final : public CallPeerSessionResourceLifecycle {
public:
    explicit CallPeerSessionResourceLifecycleAdapter(std::shared_ptr<CallPeerSessionCoordinator> coordinator)
        : _coordinator(std::move(coordinator)) {}

    async::Future<void> start() override { return _coordinator->start(); }
    async::Future<void> dispose() override { return _coordinator->dispose(); }
    const std::shared_ptr<CallPeerSessionCoordinator>& coordinator() const { return _coordinator; }

private:
    std::shared_ptr<CallPeerSessionCoordinator> _coordinator;
};

}  // namespace trivalo::calls
