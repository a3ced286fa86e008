/*
 * Wires the signed-in identity's calls to their media: providers supply the shared controllers,
 * clients and factories, and the runtime provider collects them into one RuntimeParts. For a given
 * call the runtime owner asks buildChild for a child, whose lifecycle coordinator in turn calls
 * buildPeerSession to fill the dependencies of one peer session. The callbacks handed out there
 * run later, so they check again that the controller, the identity and often the call are still
 * the ones they were made for. Providers in the process scope reach the session's controllers
 * through currentSession, and followers copy their state out for the interface.
 * startCallPeerSessionRuntime sets this going, and the lease it returns must be held for as long
 * as the runtime should live.
 */
#include "features/calls/presentation/call_peer_session_runtime.h"

#include "quorvel/webrtc.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_sources.h"
#include "features/calls/data/call_endpoint_providers.h"
#include "features/calls/data/call_endpoint_realtime_client.h"
#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_local_video_capture.h"
#include "features/calls/data/call_local_video_renderer.h"
#include "features/calls/data/call_media_application.h"
#include "features/calls/data/call_media_application_acknowledgement_coordinator.h"
#include "features/calls/data/call_media_physical_application_coordinator.h"
#include "features/calls/data/call_peer_session_coordinator.h"
#include "features/calls/data/call_peer_session_negotiation_lifecycle.h"
#include "features/calls/data/call_remote_video_renderer.h"
#include "features/calls/data/quorvel_call_peer_connection_factory.h"
#include "features/calls/data/quorvel_call_remote_video_renderer_adapter.h"
#include "features/conversations/application/realtime_providers.h"
#include "quorvel/webrtc.h"

#include <QDebug>
#include <QUuid>

#include <tuple>
#include <utility>

namespace trivalo::calls {
namespace {

using conversations::RemoteRealtimeDataSource;

// What resets the capture failure: the current call's id, revision and status.
using CurrentCallTriple = std::tuple<std::optional<QString>, std::int64_t, std::optional<DirectCallStatus>>;

// Reduces the call state to the three values that callLocalCaptureFailureProvider depends on.
// Going from revision 3 to 4 of one call gives a different tuple, while a change in the call's
// media alone gives an equal one.
const state::Provider<CurrentCallTriple> currentCallTripleProvider{
    [](state::Ref& ref) -> CurrentCallTriple {
        const DirectCallState& state = ref.watch(directCallControllerProvider);
        // No call still yields a full tuple, with an empty id, revision 0 and an empty status, so
        // the end of a call shows up as a change too.
        if (!state.call) return {std::nullopt, 0, std::nullopt};
        return {state.call->callId, state.call->revision, state.call->status};
    },
    {.name = QStringLiteral("callLocalCaptureFailureSelection"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

// Names the call whose media should be watched for establishment, or nothing. The key is the pair
// of id and revision, the same pair the peer session's probe is bound under in buildPeerSession;
// if the two were built differently, the probe and the observed call would not match.
std::optional<CallMediaEstablishmentKey> observedCallOf(const DirectCallState& state) {
    if (!state.call || state.call->status != DirectCallStatus::accepted) return std::nullopt;
    // Compared with false on purpose of meaning: an explicit false rules the call out, and any
    // other value counts as media belonging to this device.
    if (state.call->mediaOnThisDevice == false) return std::nullopt;
    return CallMediaEstablishmentKey{state.call->callId, state.call->revision};
}

// Whether the controller's current call is still the record a peer session was built for.
bool isSameCall(const std::optional<DirectCallSession>& current, const DirectCallSession& call) {
    // An empty current call is never the same. The status is left out of the comparison, so a call
    // that moves on at an unchanged revision still matches; callers that need an accepted call
    // test the status themselves.
    return current && current->callId == call.callId && current->revision == call.revision &&
           current->callerUserId == call.callerUserId && current->calleeUserId == call.calleeUserId &&
           current->kind == call.kind;
}

// What every peer session of one runtime is built from.
struct RuntimeParts {
    // Set to false when the runtime provider is disposed. Closures hold the parts by shared
    // pointer and can outlast the runtime, so the parts still existing does not mean the runtime
    // is still in force.
    std::shared_ptr<bool> live;
    auth::AuthenticatedSessionIdentity identity;
    // Read, never watched: the runtime is rebuilt by its own dependencies, not by this check.
    std::function<bool()> identityUnchanged;
    // Not owning: the pointer empties itself when the controller is deleted. A controller can also
    // be disposed while the object still exists, which is why controllerAlive asks both questions.
    QPointer<DirectCallController> controller;
    std::shared_ptr<RemoteRealtimeDataSource> realtime;
    std::shared_ptr<CallSignalingRealtimeClient> signaling;
    std::shared_ptr<CallTurnCredentialsRealtimeClient> turn;
    std::shared_ptr<CallScreenRuntimeController> screenRuntime;
    std::shared_ptr<CallPeerConnectionFactory> peerConnections;
    QPointer<CallLocalAudioMuteController> mute;
    QPointer<CallLocalSpeakerphoneController> speakerphone;
    std::shared_ptr<CallLocalVideoPresentationController> localPresentation;
    QPointer<CallLocalVideoCameraController> camera;
    std::shared_ptr<CallRemoteVideoPresentationController> remotePresentation;
    std::optional<CallPeerSignalingOutboundBridge> outbound;
    CallEndpointRenewTimerFactory renewTimers;
    // Cleared by Qt when the establishment is deleted, so the probe binder tests it before use.
    QPointer<CallMediaEstablishment> establishment;
    // Sets the identity's capture failure; read at each report, since a change of the current call
    // replaces the state that holds it.
    std::function<void(CallLocalCaptureFailure)> reportCaptureFailure;
    // Borrowed from the clock provider. buildChild dereferences it, so it has to be set before the
    // first child is built.
    async::Clock* clock = nullptr;
    CallPeerSessionBuilder build;
};

// Tests the pointer before calling through it. Code that goes on to read the controller's state
// must put this check first.
bool controllerAlive(const RuntimeParts& parts) { return parts.controller && !parts.controller->isDisposed(); }

// Fills the dependencies for one peer session of this call and passes them to the builder.
// Captures, renderers and the lease controller go in as factories, so those objects come into
// being when the session asks for them, not here. The controller must be alive on entry, since it
// is dereferenced at once.
std::shared_ptr<CallPeerSessionResourceLifecycle> buildPeerSession(const std::shared_ptr<RuntimeParts>& parts,
                                                                   const DirectCallSession& call) {
    DirectCallController& controller = *parts->controller;
    const QString localUserId = parts->identity.userId;
    // The other side of the call: with caller A and callee B, the local user A gets B and the
    // local user B gets A.
    const QString peerUserId = call.callerUserId == localUserId ? call.calleeUserId : call.callerUserId;
    // The wider of the two checks: it covers the controller and the identity but not the call. It
    // goes to the acknowledgement coordinator, which receives the call's id, its revision and the
    // controller alongside it.
    const std::function<bool()> currentA = [parts] { return controllerAlive(*parts) && parts->identityUnchanged(); };
    // Also requires the controller to hold this very call, so a new revision ends it. The order
    // matters: the controller's state may be read only after controllerAlive has passed.
    const std::function<bool()> currentB = [parts, call] {
        return controllerAlive(*parts) && isSameCall(parts->controller->state().call, call) && parts->identityUnchanged();
    };

    CallPeerSessionDependencies d;
    d.call = call;
    d.localUserId = localUserId;
    d.mediaBootstrapSource = std::make_shared<DirectCallControllerMediaBootstrapSource>(controller, call);
    // Each lease controller gets a client and transport of its own, while the realtime connection
    // beneath them is the one shared by the runtime.
    d.endpointLeaseControllerFactory = [parts] {
        auto client = std::make_shared<CallEndpointRealtimeClient>(
            std::make_shared<RemoteCallEndpointRealtimeTransport>(parts->realtime));
        return std::make_shared<CallEndpointLeaseController>(client, parts->clock, nullptr, parts->renewTimers);
    };
    d.turnCredentialsClient = parts->turn;
    d.peerConnectionFactory = parts->peerConnections;
    d.localAudioCaptureFactory = [] {
        return std::make_shared<CallLocalAudioCapture>(std::make_shared<QuorvelCallLocalAudioCaptureAdapter>());
    };
    d.localVideoCaptureFactory = [] {
        return std::make_shared<CallLocalVideoCapture>(std::make_shared<QuorvelCallLocalVideoCaptureAdapter>());
    };
    d.localVideoRendererFactory = [] {
        return CallLocalVideoRenderer::create(QuorvelCallLocalVideoRendererAdapter::create());
    };
    d.remoteVideoRendererFactory = [] {
        return CallRemoteVideoRenderer::create(QuorvelCallRemoteVideoRendererAdapter::create());
    };
    // The adapter's answer is turned into a future here, the form the session's dependency takes.
    d.hasNoLocalCamera = [] { return async::toFuture(QuorvelCallLocalVideoCaptureAdapter::hasNoLocalCamera()); };
    // A capture can fail long after the session was built, so the report passes through three
    // gates: the runtime is live, the controller and identity still hold, and this exact call is
    // accepted with media on this device. A failure arriving after revision 4 became 5, for
    // instance, is dropped and does not show up against the newer revision.
    d.localCaptureFailureReporter = [parts, call](CallLocalCaptureFailure failure) {
        if (!*parts->live || !controllerAlive(*parts) || !parts->identityUnchanged()) return;
        const std::optional<DirectCallSession>& current = parts->controller->state().call;
        // isSameCall has to come first, because it is false for an empty call and so guards the
        // two dereferences after it.
        if (!isSameCall(current, call) || current->status != DirectCallStatus::accepted ||
            current->mediaOnThisDevice == false) {
            return;
        }
        parts->reportCaptureFailure(failure);
    };
    // Hands over the probe for inbound media under the call's id and revision. Unlike the capture
    // reporter it does not ask for an accepted status; whether the call is observed is settled
    // separately by observedCallOf.
    d.mediaEstablishmentBinder = [parts, call](CallPeerSessionInboundMediaProbe probe) {
        if (!*parts->live || !controllerAlive(*parts) || !isSameCall(parts->controller->state().call, call) ||
            !parts->identityUnchanged() || !parts->establishment) {
            return;
        }
        parts->establishment->bind(CallMediaEstablishmentKey{call.callId, call.revision}, std::move(probe));
    };
    // This controller belongs to the identity, not to the peer session, so successive sessions of
    // one runtime are given the same one. The same holds for the speakerphone and camera
    // controllers below.
    d.localAudioMuteController = parts->mute;
    d.speakerphoneSessionFactory = [] {
        return std::make_shared<CallLocalSpeakerphoneSession>(
            std::make_shared<QuorvelCallLocalAudioOutputAdapter>(CallLocalAudioTargetPlatform::windows));
    };
    d.localSpeakerphoneController = parts->speakerphone;
    // Passed as a plain pointer without ownership; the shared pointer in the parts is what holds
    // the controller.
    d.localVideoPresentationController = parts->localPresentation.get();
    d.localVideoCameraController = parts->camera;
    // The bind and unbind callbacks hold the presentation weakly, so a call that comes in after it
    // is gone does nothing.
    const std::weak_ptr<CallRemoteVideoPresentationController> remote = parts->remotePresentation;
    d.bindRemoteVideoPresentation = [remote](const QString& callId,
                                             std::shared_ptr<CallRemoteVideoResourceSnapshots> resources) {
        if (const auto presentation = remote.lock()) presentation->bind(callId, std::move(resources));
    };
    d.unbindRemoteVideoPresentation = [remote](const std::shared_ptr<CallRemoteVideoResourceSnapshots>& resources) {
        if (const auto presentation = remote.lock()) presentation->unbind(resources);
    };
    d.signalingClient = parts->signaling;
    d.outboundBridge = parts->outbound;
    // The negotiation and lease-loss callbacks need little, so they capture this guarded pointer
    // and a few values in place of the whole set of parts.
    const QPointer<DirectCallController> controllerRef = parts->controller;
    async::Clock* const clock = parts->clock;
    // Runs when the session has its engine, bridge, signaling client and ownership source, and
    // moves them into the negotiation lifecycle. A null clock falls back to the system clock.
    d.negotiationLifecycleFactory = [controllerRef, localUserId, clock](std::shared_ptr<CallPeerConnectionEngine> engine,
                                                                 CallPeerSignalingOutboundBridge bridge,
                                                                 std::shared_ptr<CallSignalingRealtimeClient> signaling,
                                                                 std::shared_ptr<CallSignalingEndpointOwnershipSource> ownership)
        -> std::shared_ptr<CallPeerSessionNegotiationLifecycle> {
        return std::make_shared<CallPeerSessionOrdinaryMediaNegotiationLifecycle>(
            controllerRef, localUserId, std::move(engine), std::move(bridge), std::move(ownership), std::move(signaling),
            clock ? *clock : async::systemClock());
    };
    // The session supplies its physical application coordinator, and the rest comes from this
    // call. The client is new for each coordinator but sends over the shared realtime connection.
    // Operation ids are random UUIDs in the 36-character form, without the braces that Qt adds by
    // default.
    d.acknowledgementCoordinatorFactory = [parts, call, localUserId, currentA](
                                              std::shared_ptr<CallMediaPhysicalApplicationCoordinator> physical) {
        auto client = std::make_shared<CallMediaApplicationRealtimeClient>(
            std::make_shared<RemoteCallMediaApplicationTransport>(parts->realtime));
        return std::make_shared<CallMediaApplicationAcknowledgementCoordinator>(
            CallMediaApplicationAcknowledgementCoordinator::Dependencies{
                .callId = call.callId,
                .callRevision = call.revision,
                .currentUserId = localUserId,
                .client = std::move(client),
                .callController = parts->controller,
                .sessionIsCurrent = currentA,
                .physicalApplication = std::move(physical),
                .operationIdGenerator = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); },
                .clock = parts->clock,
            });
    };
    d.screenBindingFactory = [parts, call, localUserId, peerUserId, currentB](
                                 std::shared_ptr<CallPeerSessionNegotiationLifecycle> negotiation,
                                 std::shared_ptr<CallEndpointLeaseController> lease)
        -> std::shared_ptr<CallPeerSessionScreenBinding> {
        // Screen sharing is tied to both the negotiation and the endpoint lease. If either is
        // missing, or there is no screen runtime, the session gets no binding at all. The test
        // must precede the moves below, which empty both pointers.
        if (!parts->screenRuntime || !negotiation || !lease) return nullptr;
        return callPeerSessionScreenBindingOf(CallScreenCallBinding::create(CallScreenCallBindingParameters{
            .callId = call.callId,
            .callRevision = call.revision,
            .localUserId = localUserId,
            .peerUserId = peerUserId,
            .scope = callScreenScopeSourceOf(std::move(negotiation)),
            .lease = std::move(lease),
            .isStillCurrent = currentB,
            .host = parts->screenRuntime,
            .clock = parts->clock,
        }));
    };
    // Asks the call controller to settle the loss of the endpoint lease and passes on its answer.
    // With the controller gone or disposed there is nobody to ask, and the answer is an immediate
    // false.
    d.endpointLeaseLossReconciler = [controllerRef, call]() -> async::Future<bool> {
        if (!controllerRef || controllerRef->isDisposed()) return async::Future<bool>::ready(false);
        return async::toFuture(controllerRef->reconcileEndpointLeaseLoss(call));
    };
    d.clock = parts->clock;

    // Goes through the builder held in the parts, so what callPeerSessionBuilderProvider supplies
    // decides which implementation is made.
    return parts->build(std::move(d));
}

// The failure and each cause under it, outermost first: "what() (message)". Only the failures'
// texts, never a payload, a token or a relay credential.
QString failureChainText(std::exception_ptr error) {
    QStringList parts;
    // Stops at the end of the chain or after eight entries, so a very long or circular chain still
    // ends: of ten nested causes, the outer eight are printed. An empty error gives an empty text.
    for (int depth = 0; error && depth < 8; ++depth) {
        // Stays empty unless one of the first two handlers sets it, so an error of any other type
        // is the last entry.
        std::exception_ptr next;
        try {
            std::rethrow_exception(error);
        } catch (const CallPeerSessionLifecycleFailure& failure) {
            // Handlers are tried in order, so the two types that carry a cause stand before the
            // general ones; behind them they could be caught too early and their causes lost.
            parts << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(failure.what()), failure.message());
            next = failure.cause();
        } catch (const CallPeerSessionFailure& failure) {
            parts << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(failure.what()), failure.message());
            next = failure.cause();
        } catch (const Exception& failure) {
            parts << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(failure.what()), failure.message());
        } catch (const std::exception& failure) {
            parts << QString::fromUtf8(failure.what());
        } catch (...) {
            parts << QStringLiteral("unknown failure");
        }
        error = next;
    }
    // Two failures, one under the other, read as "A (a) <- B (b)", with the cause on the right.
    return parts.join(QStringLiteral(" <- "));
}

// Makes the runtime's unit for one call: a lifecycle coordinator that builds and runs the peer
// session, and an action that ends the call when its media is beyond recovery. The adapter's start
// joins the two.
std::shared_ptr<CallPeerSessionRuntimeChild> buildChild(const std::shared_ptr<RuntimeParts>& parts,
                                                        const DirectCallSession& call) {
    // Must stay ahead of the next line, which dereferences the controller. Throwing tells the
    // owner that no child could be made.
    if (!controllerAlive(*parts)) throw Exception(QStringLiteral("The call controller is gone."));
    auto source = std::make_shared<DirectCallControllerLifecycleSource>(*parts->controller, parts->realtime);
    // The coordinator is given a function that builds the session, not a finished session, so it
    // chooses the moment. The predicate at the end is its means of telling which set-up failures
    // may be tried again.
    auto lifecycle = CallPeerSessionLifecycleCoordinator::create(
        parts->identity.generation, call, std::move(source),
        [parts, call] { return buildPeerSession(parts, call); }, *parts->clock,
        isRetryableCallPeerSessionSetUpFailure);
    const QPointer<DirectCallController> controllerRef = parts->controller;
    // Ends the call through the controller, after checking again that it is the same accepted
    // call. The failure that leads here arrives asynchronously, and by then the user may have hung
    // up or another call may be current, which must not be ended in its place.
    auto endDeadCall = [controllerRef, call] {
        if (!controllerRef || controllerRef->isDisposed()) return;
        const std::optional<DirectCallSession>& current = controllerRef->state().call;
        if (!isSameCall(current, call) || current->status != DirectCallStatus::accepted) return;
        // The outcome is observed with empty handlers, so a failure to end the call goes no
        // further than this.
        controllerRef->end().then([] {}, [](std::exception_ptr) {});
    };
    return std::make_shared<CallPeerSessionRuntimeChildAdapter>(std::move(lifecycle), std::move(endDeadCall));
}

// The started runtime of the session; its value means nothing, its life keeps the owner going.
const state::Provider<bool> startedCallPeerSessionRuntimeProvider{
    [](state::Ref& ref) {
        const std::shared_ptr<CallPeerSessionRuntimeLifecycle> owner = ref.watch(callPeerSessionRuntimeProvider);
        // Observed and ignored: the owner's failures are not the person's concern.
        owner->start().then([] {}, [](std::exception_ptr error) {
            qDebug() << "calls: the call runtime ended:" << exceptionText(error);
        });
        return true;
    },
    {.name = QStringLiteral("startedCallPeerSessionRuntime"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

// The session container of the signed-in identity whose call controller is current, or null.
state::ProviderContainer* currentSession(state::Ref& ref) {
    // Watched, not read, so that the providers built on this follow a sign-in, a sign-out or a
    // change of call controller.
    if (ref.watch(currentDirectCallControllerProvider).isNull()) return nullptr;
    const std::shared_ptr<auth::SessionScope> scope = ref.watch(auth::sessionScopeProvider);
    // The container is lent, not handed over. Callers in this code read from it straight away and
    // do not keep the pointer.
    return scope ? scope->container() : nullptr;
}

// Follows the state of one identity's controller from the process scope, which cannot watch the
// session's providers; without a controller it holds the initial state.
template<class C>
class CurrentCallStateFollower final
    : public state::Controller<std::decay_t<decltype(std::declval<const C&>().state())>> {
public:
    using State = std::decay_t<decltype(std::declval<const C&>().state())>;

    // Copies the present state first and then subscribes, so the follower is right from the start
    // and does not wait for the next change. With a null controller it does neither and keeps the
    // initial state.
    explicit CurrentCallStateFollower(QPointer<C> controller) : _controller(std::move(controller)) {
        if (!_controller) return;
        this->setState(_controller->state());
        // The follower is the connection's context object, so Qt drops the connection when the
        // follower is destroyed and the lambda cannot run on a dead one.
        QObject::connect(_controller.data(), &C::stateChanged, this, [this] {
            if (_controller) this->setState(_controller->state());
        });
    }

private:
    QPointer<C> _controller;
};

// Builds a follower for whichever controller the given provider currently names; when that
// provider yields another controller, the watch leads to a new follower. The provider is captured
// by reference, so it must live as long as the result. The callers here pass providers at
// namespace scope.
template<class C>
state::ControllerProvider<CurrentCallStateFollower<C>> followerOf(const state::Provider<QPointer<C>>& current,
                                                                  const char* name) {
    return {[&current](state::Ref& ref) {
                return std::make_unique<CurrentCallStateFollower<C>>(ref.watch(current));
            },
            {.name = QString::fromLatin1(name), .autoDispose = true}};
}

const state::Provider<QPointer<CallLocalVideoPresentationController>> currentCallLocalVideoPresentationControllerProvider{
    [](state::Ref& ref) -> QPointer<CallLocalVideoPresentationController> {
        // The controller lives in the session's container, so it is read from there and handed out
        // as a guarded pointer. That gives the process scope access without prolonging the
        // controller's life beyond the session.
        state::ProviderContainer* session = currentSession(ref);
        return session ? session->read(callLocalVideoPresentationControllerProvider).get() : nullptr;
    },
    {.name = QStringLiteral("currentCallLocalVideoPresentationController"), .autoDispose = true}};

const state::Provider<QPointer<CallRemoteVideoPresentationController>> currentCallRemoteVideoPresentationControllerProvider{
    [](state::Ref& ref) -> QPointer<CallRemoteVideoPresentationController> {
        state::ProviderContainer* session = currentSession(ref);
        return session ? session->read(callRemoteVideoPresentationControllerProvider).get() : nullptr;
    },
    {.name = QStringLiteral("currentCallRemoteVideoPresentationController"), .autoDispose = true}};

}  // namespace

const state::Provider<std::shared_ptr<CallPeerConnectionFactory>> callPeerConnectionFactoryProvider{
    [](state::Ref&) -> std::shared_ptr<CallPeerConnectionFactory> {
        return std::make_shared<QuorvelCallPeerConnectionFactory>();
    },
    {.name = QStringLiteral("callPeerConnectionFactory")}};

const state::Provider<std::shared_ptr<CallAndroidAppLifecycleSource>> callAndroidAppLifecycleSourceProvider{
    [](state::Ref& ref) -> std::shared_ptr<CallAndroidAppLifecycleSource> {
        const std::shared_ptr<platform::AppLifecycle> lifecycle = ref.watch(platform::appLifecycleProvider);
        // The lifecycle is passed without ownership, so it has to outlive the source.
        auto source = std::make_shared<QuorvelCallAndroidAppLifecycleSource>(lifecycle.get());
        // The callback holds the source itself, so the object is sure to exist when it is
        // disposed.
        ref.onDispose([source] { source->dispose(); });
        return source;
    },
    {.name = QStringLiteral("callAndroidAppLifecycleSource")}};

const state::Provider<CallPeerSignalingOutboundBridge> callPeerSignalingOutboundBridgeProvider{
    [](state::Ref& ref) { return CallPeerSignalingOutboundBridge(ref.watch(callSignalingRealtimeClientProvider)); },
    {.name = QStringLiteral("callPeerSignalingOutboundBridge"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerProvider<CallLocalAudioMuteController> callLocalAudioMuteControllerProvider{
    [](state::Ref& ref) {
        auto controller = std::make_unique<CallLocalAudioMuteController>();
        // The controller is returned to the container, which then owns it. The callback keeps a
        // plain pointer and so relies on being run before the container destroys the controller.
        // The speakerphone and camera providers below follow the same rule.
        ref.onDispose([raw = controller.get()] { raw->dispose(); });
        return controller;
    },
    {.name = QStringLiteral("callLocalAudioMuteController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerProvider<CallLocalSpeakerphoneController> callLocalSpeakerphoneControllerProvider{
    [](state::Ref& ref) {
        auto controller = std::make_unique<CallLocalSpeakerphoneController>();
        ref.onDispose([raw = controller.get()] { raw->dispose(); });
        return controller;
    },
    {.name = QStringLiteral("callLocalSpeakerphoneController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerProvider<CallLocalVideoCameraController> callLocalVideoCameraControllerProvider{
    [](state::Ref& ref) {
        auto controller = std::make_unique<CallLocalVideoCameraController>();
        ref.onDispose([raw = controller.get()] { raw->dispose(); });
        return controller;
    },
    {.name = QStringLiteral("callLocalVideoCameraController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::Provider<std::shared_ptr<CallLocalVideoPresentationController>> callLocalVideoPresentationControllerProvider{
    [](state::Ref& ref) {
        // Shared, not unique like the mute controller, because the runtime's parts hold it as
        // well. The callback's copy keeps it alive until dispose has been called.
        auto controller = std::make_shared<CallLocalVideoPresentationController>();
        ref.onDispose([controller] { controller->dispose(); });
        return controller;
    },
    {.name = QStringLiteral("callLocalVideoPresentationController"),
     .scope = state::ScopeKind::Identity,
     .autoDispose = true}};

const state::Provider<std::shared_ptr<CallRemoteVideoPresentationController>> callRemoteVideoPresentationControllerProvider{
    [](state::Ref& ref) {
        auto controller = std::make_shared<CallRemoteVideoPresentationController>();
        ref.onDispose([controller] { controller->dispose(); });
        return controller;
    },
    {.name = QStringLiteral("callRemoteVideoPresentationController"),
     .scope = state::ScopeKind::Identity,
     .autoDispose = true}};

// Feeds the establishment from two sources, the app's foreground state and the current call. Both
// arrive through listeners, so a change in either updates the existing object and the probe bound
// to it is not lost to a rebuild.
const state::ControllerProvider<CallMediaEstablishment> callMediaEstablishmentProvider{
    [](state::Ref& ref) {
        auto establishment = std::make_unique<CallMediaEstablishment>(*ref.watch(platform::clockProvider));
        CallMediaEstablishment* raw = establishment.get();
        const std::shared_ptr<CallAndroidAppLifecycleSource> app = ref.watch(callAndroidAppLifecycleSourceProvider);
        // Sets the present value by hand, so the establishment does not start out waiting for the
        // first foreground change.
        raw->setForeground(app->foreground());
        const std::function<void()> removeForeground =
            app->listen([raw, weak = std::weak_ptr<CallAndroidAppLifecycleSource>(app)] {
                // The listener is registered with the source itself, so holding that source
                // strongly would make it keep itself alive. The weak pointer avoids the cycle.
                if (const auto source = weak.lock()) raw->setForeground(source->foreground());
            });
        auto states = std::make_shared<state::Subscription>(ref.container().listen(
            directCallControllerProvider,
            [raw](const std::optional<DirectCallState>&, const DirectCallState& next) {
                // A call that is not accepted, or whose media is elsewhere, is passed as no call.
                // An accepted call at revision 2 without media yet is observed as its id with 2
                // and media revision 0.
                raw->observe(observedCallOf(next), next.media ? next.media->mediaRevision : 0);
            },
            true));
        // Both inputs are cut off before the establishment is disposed, so neither can reach it
        // afterwards. The guarded pointer covers the case where the object has already been
        // deleted.
        ref.onDispose([held = QPointer<CallMediaEstablishment>(raw), removeForeground, states] {
            removeForeground();
            states->close();
            if (held) held->dispose();
        });
        return establishment;
    },
    {.name = QStringLiteral("callMediaEstablishment"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerProvider<CallLocalCaptureFailureController> callLocalCaptureFailureProvider{
    [](state::Ref& ref) {
        // The value is not used; the watch is there so that a change of call, revision or status
        // builds a new controller, which starts without the old failure.
        ref.watch(currentCallTripleProvider);
        return std::make_unique<CallLocalCaptureFailureController>();
    },
    {.name = QStringLiteral("callLocalCaptureFailure"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::Provider<std::shared_ptr<CallScreenRuntimeController>> callScreenRuntimeProvider{
    [](state::Ref& ref) -> std::shared_ptr<CallScreenRuntimeController> {
        const std::shared_ptr<RemoteRealtimeDataSource> realtime =
            ref.watch(conversations::remoteRealtimeDataSourceProvider);
        const std::shared_ptr<CallTurnCredentialsRealtimeClient> turn = ref.watch(callTurnCredentialsRealtimeClientProvider);
        async::Clock* const clock = ref.watch(platform::clockProvider);
        // The control and signal transports share the identity's realtime connection, and the peer
        // factory draws on the same TURN credentials client as the call sessions.
        auto runtime = CallScreenRuntimeController::create({
            .realtimeTransport = std::make_shared<RemoteCallScreenRealtimeTransport>(realtime),
            .signalTransport = std::make_shared<RemoteCallScreenSignalConnection>(realtime),
            .peerFactory = callScreenPeerFactory(turn, *clock),
            .clock = clock,
            .catalog = nullptr,
            .rendererFactory = {},
            .requestIds = {},
            .signalEventIds = {},
        });
        ref.onDispose([runtime] { runtime->dispose(); });
        return runtime;
    },
    {.name = QStringLiteral("callScreenRuntime"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::Provider<QPointer<CallScreenRuntimeController>> currentCallScreenRuntimeProvider{
    [](state::Ref& ref) -> QPointer<CallScreenRuntimeController> {
        state::ProviderContainer* session = currentSession(ref);
        return session ? session->read(callScreenRuntimeProvider).get() : nullptr;
    },
    {.name = QStringLiteral("currentCallScreenRuntime"), .autoDispose = true}};

const state::Provider<CallPeerSessionBuilder> callPeerSessionBuilderProvider{
    [](state::Ref&) -> CallPeerSessionBuilder {
        // Wraps the coordinator in an adapter, so the rest of the runtime sees the resource
        // lifecycle interface and not the coordinator.
        return [](CallPeerSessionDependencies dependencies) -> std::shared_ptr<CallPeerSessionResourceLifecycle> {
            return std::make_shared<CallPeerSessionResourceLifecycleAdapter>(
                CallPeerSessionCoordinator::create(std::move(dependencies)));
        };
    },
    {.name = QStringLiteral("callPeerSessionBuilder"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

// Gathers the parts, sets up recovery and creates the owner, but does not start it;
// startedCallPeerSessionRuntimeProvider does that. The closures read the parts when they run, so
// the fields have to be filled before the owner is started.
const state::Provider<std::shared_ptr<CallPeerSessionRuntimeLifecycle>> callPeerSessionRuntimeProvider{
    [](state::Ref& ref) -> std::shared_ptr<CallPeerSessionRuntimeLifecycle> {
        auto parts = std::make_shared<RuntimeParts>();
        parts->realtime = ref.watch(conversations::remoteRealtimeDataSourceProvider);
        // Kept alive as long as the runtime, without the runtime following its changes.
        auto captureFailureKept = std::make_shared<state::Subscription>(ref.container().listen(
            callLocalCaptureFailureProvider,
            [](const std::optional<std::optional<CallLocalCaptureFailure>>&, const std::optional<CallLocalCaptureFailure>&) {}));
        parts->live = std::make_shared<bool>(true);
        parts->establishment = &ref.watch(callMediaEstablishmentProvider.controller);
        // The callback captures the flag alone and not the parts, so it does not keep the whole
        // set alive.
        ref.onDispose([live = parts->live] { *live = false; });

        // Takes the controller object, where the capture failure's provider takes the state. Call
        // changes are meant to reach the owner through the controller, not by building a new
        // runtime.
        DirectCallController& controller = ref.watch(directCallControllerProvider.controller);
        parts->controller = &controller;
        parts->signaling = ref.watch(callSignalingRealtimeClientProvider);
        parts->turn = ref.watch(callTurnCredentialsRealtimeClientProvider);
        parts->screenRuntime = ref.watch(callScreenRuntimeProvider);
        parts->peerConnections = ref.watch(callPeerConnectionFactoryProvider);
        parts->mute = &ref.watch(callLocalAudioMuteControllerProvider.controller);
        parts->speakerphone = &ref.watch(callLocalSpeakerphoneControllerProvider.controller);
        parts->localPresentation = ref.watch(callLocalVideoPresentationControllerProvider);
        parts->camera = &ref.watch(callLocalVideoCameraControllerProvider.controller);
        parts->remotePresentation = ref.watch(callRemoteVideoPresentationControllerProvider);
        parts->outbound = ref.watch(callPeerSignalingOutboundBridgeProvider);
        parts->renewTimers = ref.watch(callEndpointRenewTimerFactoryProvider);
        const std::shared_ptr<CallAndroidAppLifecycleSource> app = ref.watch(callAndroidAppLifecycleSourceProvider);
        parts->clock = ref.watch(platform::clockProvider);
        parts->build = ref.watch(callPeerSessionBuilderProvider);

        parts->identity = ref.watch(auth::sessionIdentityProvider);
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        state::ProviderContainer* session = &ref.container();
        // Captures a copy of the identity, not the parts: the parts store this function, so a
        // function holding the parts would keep both alive for good. The copy must be taken after
        // the identity has been assigned above.
        parts->identityUnchanged = [session, guard, identity = parts->identity] {
            // The guard first: once the session has ended its container may be gone.
            return guard.isCurrent() && session->read(auth::sessionAuthStateProvider).sessionIdentity() == identity;
        };
        parts->reportCaptureFailure = [session, guard](CallLocalCaptureFailure failure) {
            // Looks the controller up at the moment of the report, and only while the session is
            // current, because the container is held here as a plain pointer.
            if (guard.isCurrent()) session->read(callLocalCaptureFailureProvider.controller).report(failure);
        };

        const std::shared_ptr<RemoteRealtimeDataSource> realtime = parts->realtime;
        // The recovery callbacks get a weak pointer so that they do not prolong the connection's
        // life. Once it is gone, it counts as not connected and resuming does nothing.
        const std::weak_ptr<RemoteRealtimeDataSource> weakRealtime = realtime;
        auto recovery = std::make_shared<AndroidCallPeerSessionRecoveryCoordinator>(
            app, controller, nullptr, [weakRealtime] {
                const auto connection = weakRealtime.lock();
                return connection && connection->isConnected();
            },
            realtime->connected(), realtime->disconnected(), [weakRealtime] {
                if (const auto connection = weakRealtime.lock()) connection->resumeConnection();
            });

        std::shared_ptr<CallPeerSessionRuntimeOwner> owner = CallPeerSessionRuntimeOwner::create(
            std::make_shared<DirectCallControllerRuntimeSource>(controller),
            [parts](const DirectCallSession& call) { return buildChild(parts, call); },
            std::make_shared<CallPeerSessionRuntimeRecoveryAdapter>(std::move(recovery)));
        // Disposal finishes asynchronously and its failure is ignored, since nobody is waiting for
        // it. Callbacks that arrive in the meantime are stopped by the live flag where they test
        // it. The listener that kept the capture failure alive is closed after disposal has begun.
        ref.onDispose([owner, captureFailureKept] {
            owner->dispose().then([] {}, [](std::exception_ptr) {});
            captureFailureKept->close();
        });
        return owner;
    },
    {.name = QStringLiteral("callPeerSessionRuntime"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::Provider<QPointer<CallLocalAudioMuteController>> currentCallLocalAudioMuteControllerProvider{
    [](state::Ref& ref) -> QPointer<CallLocalAudioMuteController> {
        state::ProviderContainer* session = currentSession(ref);
        // The session owns the controller, and the guarded pointer empties when it is destroyed.
        // Without a session the result is null, which the follower turns into the initial state.
        return session ? &session->read(callLocalAudioMuteControllerProvider.controller) : nullptr;
    },
    {.name = QStringLiteral("currentCallLocalAudioMuteController"), .autoDispose = true}};

const state::Provider<QPointer<CallLocalSpeakerphoneController>> currentCallLocalSpeakerphoneControllerProvider{
    [](state::Ref& ref) -> QPointer<CallLocalSpeakerphoneController> {
        state::ProviderContainer* session = currentSession(ref);
        return session ? &session->read(callLocalSpeakerphoneControllerProvider.controller) : nullptr;
    },
    {.name = QStringLiteral("currentCallLocalSpeakerphoneController"), .autoDispose = true}};

const state::Provider<QPointer<CallLocalVideoCameraController>> currentCallLocalVideoCameraControllerProvider{
    [](state::Ref& ref) -> QPointer<CallLocalVideoCameraController> {
        state::ProviderContainer* session = currentSession(ref);
        return session ? &session->read(callLocalVideoCameraControllerProvider.controller) : nullptr;
    },
    {.name = QStringLiteral("currentCallLocalVideoCameraController"), .autoDispose = true}};

namespace {
// These followers are the step between a session controller and the state providers below. Each
// keeps a reference to its source provider, which is at namespace scope and so lives long enough.
const auto currentMuteFollower =
    followerOf(currentCallLocalAudioMuteControllerProvider, "currentCallLocalAudioMuteFollower");
const auto currentSpeakerphoneFollower =
    followerOf(currentCallLocalSpeakerphoneControllerProvider, "currentCallLocalSpeakerphoneFollower");
const auto currentCameraFollower =
    followerOf(currentCallLocalVideoCameraControllerProvider, "currentCallLocalVideoCameraFollower");
const auto currentLocalPresentationFollower =
    followerOf(currentCallLocalVideoPresentationControllerProvider, "currentCallLocalVideoPresentationFollower");
const auto currentRemotePresentationFollower =
    followerOf(currentCallRemoteVideoPresentationControllerProvider, "currentCallRemoteVideoPresentationFollower");
}  // namespace

// Gives the interface a plain state value that is present even with nobody signed in, so a reader
// need not deal with a missing controller.
const state::Provider<CallLocalAudioMuteState> currentCallLocalAudioMuteStateProvider{
    [](state::Ref& ref) { return ref.watch(currentMuteFollower); },
    {.name = QStringLiteral("currentCallLocalAudioMuteState"), .autoDispose = true}};
const state::Provider<CallLocalSpeakerphoneState> currentCallLocalSpeakerphoneStateProvider{
    [](state::Ref& ref) { return ref.watch(currentSpeakerphoneFollower); },
    {.name = QStringLiteral("currentCallLocalSpeakerphoneState"), .autoDispose = true}};
const state::Provider<CallLocalVideoCameraState> currentCallLocalVideoCameraStateProvider{
    [](state::Ref& ref) { return ref.watch(currentCameraFollower); },
    {.name = QStringLiteral("currentCallLocalVideoCameraState"), .autoDispose = true}};
const state::Provider<CallLocalVideoPresentationState> currentCallLocalVideoPresentationStateProvider{
    [](state::Ref& ref) { return ref.watch(currentLocalPresentationFollower); },
    {.name = QStringLiteral("currentCallLocalVideoPresentationState"), .autoDispose = true}};
const state::Provider<CallRemoteVideoPresentationState> currentCallRemoteVideoPresentationStateProvider{
    [](state::Ref& ref) { return ref.watch(currentRemotePresentationFollower); },
    {.name = QStringLiteral("currentCallRemoteVideoPresentationState"), .autoDispose = true}};

namespace {

// Whether the per-call lifecycle ended because its peer session's negotiation failed while the call
// went on: the media path itself is gone (not the endpoint lease, a set-up step or the call's state).
bool negotiationOfARunningCallFailed(const std::exception_ptr& error) {
    try {
        // The error must hold an exception, since rethrowing an empty pointer is undefined. The
        // rejection handler in start is the caller and passes on the error it received.
        std::rethrow_exception(error);
    } catch (const CallPeerSessionLifecycleFailure& failure) {
        // Two levels have to match: the lifecycle failure must be of the peer session kind, and
        // the failure under it of the negotiation kind. A missing cause, or a cause of another
        // kind, gives false, and the call is left running.
        if (failure.kind() != CallPeerSessionLifecycleFailureKind::peerSession) return false;
        const CallPeerSessionFailure* cause = CallPeerSessionFailure::of(failure.cause());
        return cause && cause->kind() == CallPeerSessionFailureKind::negotiation;
    } catch (...) {
    }
    return false;
}

}  // namespace

async::Future<void> CallPeerSessionRuntimeChildAdapter::start() {
    // The caller gets this same future, so the handler attached below is a side branch: it logs
    // and may end the call, but the failure still reaches whoever waits on the result.
    async::Future<void> result = _lifecycle->start();
    // Copies the action and does not capture the adapter, so the handler still works if the
    // adapter is gone by the time the session fails.
    result.then([] {}, [endDeadCall = _endDeadCall](std::exception_ptr error) {
        qDebug().noquote() << "calls: the call's peer session ended:" << failureChainText(error);
        if (endDeadCall && negotiationOfARunningCallFailed(error)) {
            qDebug().noquote() << "calls: ending the call, which has no media left";
            endDeadCall();
        }
    });
    return result;
}

// Returns the lease that keeps the runtime and the engine process up, or null when API services
// are off or nobody is signed in. The caller has to keep it, because dropping the last copy ends
// both.
std::shared_ptr<void> startCallPeerSessionRuntime(state::ProviderContainer& session) {
    if (!session.read(config::useApiServicesProvider)) return nullptr;
    if (!session.read(auth::sessionAuthStateProvider).sessionIdentity()) return nullptr;
    // The engine's process comes up while the session does, so that a call does not wait for it,
    // and goes with the session.
    struct RuntimeLease {
        // Pairs preparing the engine process with releasing it, so each lease does both once. On
        // destruction the body runs before the members go, so the release is called first and the
        // subscription is destroyed after it.
        explicit RuntimeLease(state::Subscription runtime) : runtime(std::move(runtime)) {
            quorvel::WebRTC::prepareEngineProcess();
        }
        ~RuntimeLease() { quorvel::WebRTC::releaseEngineProcess(); }
        state::Subscription runtime;
    };
    // The caller sees an untyped pointer, yet the shared pointer remembers how to destroy the
    // lease, so the destructor above still runs. The listener has nothing to do with the value;
    // listening is what keeps the started runtime in use.
    return std::make_shared<RuntimeLease>(
        session.listen(startedCallPeerSessionRuntimeProvider, [](const std::optional<bool>&, const bool&) {}));
}

}  // namespace trivalo::calls
