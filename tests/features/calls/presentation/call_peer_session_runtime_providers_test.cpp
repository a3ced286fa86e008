#include "features/calls/presentation/call_peer_session_runtime.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/call_source_fakes.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/realtime_fake_socket.h"
#include "support/fake_app_lifecycle.h"

#include <gtest/gtest.h>

namespace trivalo::calls {
namespace {

using namespace testing;

// A peer session that runs until it is disposed.
class HeldPeerSession final : public CallPeerSessionResourceLifecycle {
public:
    // Counted on each call, so a test can prove that the runtime disposed its peer session exactly
    // once.
    int disposals = 0;
    async::Completer<void> ended;
    // The future stays open until the test fails it or dispose() completes it, which is how a test
    // decides when and how the peer session ends.
    async::Future<void> start() override { return ended.future(); }
    async::Future<void> dispose() override {
        ++disposals;
        // A test may already have ended the session with an error, and a completer takes only one
        // result; the check lets dispose() come afterwards or be repeated.
        if (!ended.isCompleted()) ended.complete();
        return async::Future<void>::ready();
    }
};

// A realtime connection over a fake socket the test opens.
std::shared_ptr<conversations::RemoteRealtimeDataSource> fakeSocketRealtime(
    async::Clock& clock, std::shared_ptr<conversations::testing::SocketRecord> record) {
    conversations::RemoteRealtimeDataSource::Dependencies d;
    d.socketUrl = QStringLiteral("ws://realtime.test/");
    d.clock = &clock;
    // The factory runs when the connection is made, which is later than this function, so it holds
    // the record by shared ownership. The test opens the socket and reads what was sent through
    // that same record.
    d.socketFactory = [record](const QString& url, const Json&) -> std::unique_ptr<conversations::RealtimeSocket> {
        record->url = url;
        return std::make_unique<conversations::testing::FakeSocket>(record);
    };
    return std::make_shared<conversations::RemoteRealtimeDataSource>(std::move(d));
}

// A signed-in app's process scope in API mode (or not), with the realtime connection, the
// repository and the media client replaced; the session scope opens and closes as the root does it.
class CallPeerRuntimeProvidersTest : public ::testing::Test {
protected:
    // The realtime connection and the container below hold its address, so the clock is declared
    // before them and destroyed after them.
    async::FakeClock clock;
    bool apiServices = true;
    // Read by the override each time its provider is built. Changing this field alone is not
    // enough; the provider has to be invalidated as well, which follow() does.
    auth::AuthState auth = auth::AuthState::signedOut();
    std::shared_ptr<conversations::testing::SocketRecord> socket =
        std::make_shared<conversations::testing::SocketRecord>();
    std::shared_ptr<conversations::RemoteRealtimeDataSource> realtime = fakeSocketRealtime(clock, socket);
    // What the runtime passed to each held peer session, in the order they were built. The entry
    // at index i belongs to peerSessions[i], and neither list grows while realPeerSessions is
    // true.
    std::vector<CallPeerSessionDependencies> built;
    // Build the product's peer session instead of a held stand-in.
    bool realPeerSessions = false;
    // Kept by shared ownership, so a test can still ask a coordinator about its end after the
    // runtime has let it go.
    std::vector<std::shared_ptr<CallPeerSessionCoordinator>> coordinators;
    std::vector<std::shared_ptr<HeldPeerSession>> peerSessions;
    std::shared_ptr<ScriptedCallRepository> repository = std::make_shared<ScriptedCallRepository>();
    std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
    // Declared last and so destroyed first, because the overrides capture this and read the
    // members above. The replaced repository, media client and peer-session builder are given to
    // the session's container and not to this one, so each identity gets its own providers built
    // on them.
    std::unique_ptr<state::ProviderContainer> process = std::make_unique<state::ProviderContainer>(std::vector{
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }),
        state::overrideWith(config::useApiServicesProvider, [this](state::Ref&) { return apiServices; }),
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWithValue(platform::appLifecycleProvider, std::shared_ptr<platform::AppLifecycle>(lifecycle)),
        state::overrideWith(conversations::remoteRealtimeDataSourceProvider, [this](state::Ref&) { return realtime; }),
        state::overrideWith(auth::sessionScopeProvider,
                            [this](state::Ref& ref) {
                                // Made when the scope is first read. It builds the session's
                                // container on this one, so whatever is not overridden for the
                                // session comes from the process.
                                auto scope = std::make_shared<auth::SessionScope>(
                                    ref.container(),
                                    std::vector{state::overrideWithValue(directCallRepositoryProvider,
                                                                         std::shared_ptr<DirectCallRepository>(repository)),
                                                state::overrideWithValue(callMediaRealtimeClientProvider,
                                                                         std::shared_ptr<CallMediaRealtimeClient>()),
                                                state::overrideWithValue(callPeerSessionBuilderProvider,
                                                                         CallPeerSessionBuilder(
                                                                             [this](CallPeerSessionDependencies d)
                                                                                 -> std::shared_ptr<CallPeerSessionResourceLifecycle> {
                                                                                 // Read when a peer session is built, so a test must
                                                                                 // set the flag before the connection comes up.
                                                                                 if (realPeerSessions) {
                                                                                     coordinators.push_back(
                                                                                         CallPeerSessionCoordinator::create(std::move(d)));
                                                                                     return std::make_shared<
                                                                                         CallPeerSessionResourceLifecycleAdapter>(
                                                                                         coordinators.back());
                                                                                 }
                                                                                 built.push_back(std::move(d));
                                                                                 peerSessions.push_back(
                                                                                     std::make_shared<HeldPeerSession>());
                                                                                 return peerSessions.back();
                                                                             }))});
                                // Disposing the process container closes the session too. The
                                // captured pointer keeps the scope alive until that moment.
                                ref.onDispose([scope] { scope->close(); });
                                return scope;
                            }),
    });

    // The container goes first, then the pump runs the clean-up it queued while the clock, the
    // socket record and the repository still exist.
    void TearDown() override {
        process->dispose();
        clock.pump();
    }

    // Moves the app to another sign-in state. The new state is stored and its provider invalidated
    // before the scope follows the identity, so that providers built in the new scope read the new
    // state and not the old one. The pump at the end lets the old scope's clean-up and the new
    // scope's start run.
    void follow(auth::AuthState next) {
        auth = std::move(next);
        process->invalidate(auth::sessionAuthStateProvider);
        process->read(auth::sessionScopeProvider)->follow(auth.sessionIdentity());
        clock.pump();
    }

    // The container belongs to the scope and is replaced with the identity, so a pointer taken
    // before follow() must not be used after it.
    state::ProviderContainer* session() { return process->read(auth::sessionScopeProvider)->container(); }

    // Reading the provider builds a runtime if there is none, so this can create one and not just
    // look it up. The cast gives null when the provider holds something other than the owner,
    // which is why the tests check the result.
    std::shared_ptr<CallPeerSessionRuntimeOwner> ownerOf(state::ProviderContainer& scope) {
        return std::dynamic_pointer_cast<CallPeerSessionRuntimeOwner>(scope.read(callPeerSessionRuntimeProvider));
    }
};

TEST_F(CallPeerRuntimeProvidersTest, ASignedInSessionRunsOneRuntimeThatItsLeaseAndTheSessionsEndDispose) {
    follow(auth::AuthState::signedIn(me, 3));
    ASSERT_NE(session(), nullptr);
    // The lease carries no interface; holding it is what keeps the runtime going, and dropping the
    // last copy ends it.
    std::shared_ptr<void> lease = startCallPeerSessionRuntime(*session());
    ASSERT_NE(lease, nullptr);
    clock.pump();
    const std::shared_ptr<CallPeerSessionRuntimeOwner> owner = ownerOf(*session());
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(owner->isRunning());
    // A second read gives the same object, so further readers share the runtime instead of
    // starting another for the same identity.
    EXPECT_EQ(ownerOf(*session()), owner) << "one runtime per identity";

    lease.reset();
    clock.pump();
    EXPECT_TRUE(owner->isTerminal()) << "releasing the gate's lease disposes the runtime";

    // The identity has not changed, so this shows that a new lease builds a fresh runtime and does
    // not revive the one that has ended.
    lease = startCallPeerSessionRuntime(*session());
    clock.pump();
    const std::shared_ptr<CallPeerSessionRuntimeOwner> again = ownerOf(*session());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, owner);
    EXPECT_TRUE(again->isRunning());

    // A renewed session is another identity: its scope and runtime replace the old ones.
    follow(auth::AuthState::signedIn(me, 4));
    // The lease is still held here, so the end comes from the closed session alone.
    EXPECT_TRUE(again->isTerminal());
    follow(auth::AuthState::signedOut());
    // The lease outlives its session on this path, so its release has to cope with a runtime that
    // has already ended.
    lease.reset();
    clock.pump();
}

TEST_F(CallPeerRuntimeProvidersTest, OutsideApiModeNoRuntimeIsStarted) {
    // Changed before the sign-in and invalidated, so the session starts with the new value. A null
    // lease is the sign that no runtime was started.
    apiServices = false;
    process->invalidate(config::useApiServicesProvider);
    follow(auth::AuthState::signedIn(me, 3));
    ASSERT_NE(session(), nullptr);
    EXPECT_EQ(startCallPeerSessionRuntime(*session()), nullptr);
}

TEST_F(CallPeerRuntimeProvidersTest, AnAcceptedCallGetsItsChildAndTheWatchdogFollowsTheCallAndTheForeground) {
    // Set before the runtime starts, because the accepted call is found by the read that the start
    // makes.
    repository->active = acceptedCall(2);
    follow(auth::AuthState::signedIn(me, 3));
    ASSERT_NE(session(), nullptr);
    std::shared_ptr<void> lease = startCallPeerSessionRuntime(*session());
    clock.pump();

    const std::shared_ptr<CallPeerSessionRuntimeOwner> owner = ownerOf(*session());
    ASSERT_NE(owner, nullptr);
    // The call's lifecycle exists as soon as the call is accepted; its peer session has to wait
    // for the connection, which no test step has opened here.
    const auto child = std::dynamic_pointer_cast<CallPeerSessionRuntimeChildAdapter>(owner->currentChild());
    ASSERT_NE(child, nullptr) << "the accepted call has its per-call lifecycle";
    EXPECT_EQ(child->lifecycle()->call().callId, callId);
    EXPECT_EQ(child->lifecycle()->sessionGeneration(), 3);
    EXPECT_EQ(child->lifecycle()->peerSession(), nullptr) << "no peer session while the connection is down";

    // A reference into the session's container, used only while the lease is held and the session
    // is open.
    const CallMediaEstablishment& watchdog = session()->read(callMediaEstablishmentProvider.controller);
    EXPECT_EQ(watchdog.state(),
              (CallMediaEstablishmentState{CallMediaEstablishmentKey{callId, 2}, CallMediaEstablishmentPhase::preparing}));
    // Moves exactly the length of the window, so the step from preparing to delayedPreparation is
    // checked at its limit.
    clock.advance(CallMediaEstablishment::foregroundWindow);
    EXPECT_EQ(watchdog.state().phase, CallMediaEstablishmentPhase::delayedPreparation)
        << "a resumed app is in the foreground, so the window ran on the app's clock";
    // Going to the background takes the delay back as well: the phase returns from
    // delayedPreparation to preparing instead of keeping its last value.
    lifecycle->setState(platform::AppLifecycleState::paused);
    clock.pump();
    EXPECT_EQ(watchdog.state().phase, CallMediaEstablishmentPhase::preparing) << "no window runs in the background";

    lease.reset();
    clock.pump();
    EXPECT_TRUE(owner->isTerminal());
    // The child is held by this test, so it can still be asked after the owner has dropped it.
    EXPECT_TRUE(child->lifecycle()->isTerminal()) << "the runtime's end ends the call's lifecycle";
}

TEST_F(CallPeerRuntimeProvidersTest, TheCaptureFailureIsResetWhenTheCurrentCallChanges) {
    repository->active = acceptedCall(2);
    follow(auth::AuthState::signedIn(me, 3));
    std::shared_ptr<void> lease = startCallPeerSessionRuntime(*session());
    clock.pump();
    // Reported straight to the controller, as a peer session would do through its reporter.
    session()->read(callLocalCaptureFailureProvider.controller).report(CallLocalCaptureFailure::camera);
    EXPECT_EQ(session()->read(callLocalCaptureFailureProvider), CallLocalCaptureFailure::camera);
    const std::shared_ptr<CallPeerSessionRuntimeOwner> owner = ownerOf(*session());
    EXPECT_FALSE(owner->isTerminal());

    // The same call read again at a new revision is another current call: the failure is gone,
    // and the runtime that holds the state is still the same.
    repository->active = acceptedCall(3);
    DirectCallController& controller = session()->read(directCallControllerProvider.controller);
    // Both handlers are empty because the outcome is read from the controller's state below; they
    // also take an error, so a failed read shows up as the wrong revision.
    controller.recoverActiveCall(DirectCallRecoveryTrigger::foreground)
        .then([](DirectCallRevalidationResult) {}, [](std::exception_ptr) {});
    clock.pump();
    // An ASSERT, since the next check proves nothing unless the call has really moved from
    // revision 2 to 3.
    ASSERT_EQ(controller.state().call->revision, 3);
    EXPECT_EQ(session()->read(callLocalCaptureFailureProvider), std::nullopt);
    EXPECT_EQ(ownerOf(*session()), owner) << "a reset failure does not rebuild the runtime";
    lease.reset();
    clock.pump();
}

TEST_F(CallPeerRuntimeProvidersTest, TheCurrentCallsControllersAreTheIdentitysAndNoneWithoutOne) {
    // Run before the first sign-in and again after signing out, so it proves both that the
    // process-level providers give empty values at the start and that they drop the identity's
    // objects later.
    const auto expectNone = [this] {
        EXPECT_TRUE(process->read(currentCallLocalAudioMuteControllerProvider).isNull());
        EXPECT_TRUE(process->read(currentCallLocalSpeakerphoneControllerProvider).isNull());
        EXPECT_TRUE(process->read(currentCallLocalVideoCameraControllerProvider).isNull());
        EXPECT_EQ(process->read(currentCallLocalAudioMuteStateProvider), CallLocalAudioMuteState{});
        EXPECT_EQ(process->read(currentCallLocalSpeakerphoneStateProvider), CallLocalSpeakerphoneState{});
        EXPECT_EQ(process->read(currentCallLocalVideoCameraStateProvider), CallLocalVideoCameraState{});
        EXPECT_EQ(process->read(currentCallLocalVideoPresentationStateProvider).phase,
                  CallLocalVideoPresentationPhase::unavailable);
        EXPECT_EQ(process->read(currentCallRemoteVideoPresentationStateProvider),
                  CallRemoteVideoPresentationState{});
    };
    {
        SCOPED_TRACE("signed out");
        expectNone();
    }

    EXPECT_TRUE(process->read(currentCallScreenRuntimeProvider).isNull()) << "no screen runtime signed out";

    follow(auth::AuthState::signedIn(me, 3));
    ASSERT_NE(session(), nullptr);
    // Compares addresses and not states: the process-level provider must hand out the session's
    // own controller, as a second one with equal state would not act on the call.
    EXPECT_EQ(process->read(currentCallLocalAudioMuteControllerProvider).data(),
              &session()->read(callLocalAudioMuteControllerProvider.controller));
    EXPECT_EQ(process->read(currentCallLocalSpeakerphoneControllerProvider).data(),
              &session()->read(callLocalSpeakerphoneControllerProvider.controller));
    EXPECT_EQ(process->read(currentCallLocalVideoCameraControllerProvider).data(),
              &session()->read(callLocalVideoCameraControllerProvider.controller));

    // The subscriptions stay in named variables until the test ends, so the current-call providers
    // are being listened to during the changes and also during the sign-out.
    const state::Subscription listening = process->listen(
        currentCallLocalAudioMuteStateProvider, [](const std::optional<CallLocalAudioMuteState>&, const CallLocalAudioMuteState&) {});
    EXPECT_EQ(process->read(currentCallLocalAudioMuteStateProvider),
              session()->read(callLocalAudioMuteControllerProvider.controller).state());

    // A change of the identity's controller reaches the current-call state.
    const state::Subscription following = process->listen(
        currentCallLocalSpeakerphoneStateProvider,
        [](const std::optional<CallLocalSpeakerphoneState>&, const CallLocalSpeakerphoneState&) {});
    // A session over the real output adapter is enough to give the controller something to bind;
    // no call has to be running.
    auto speaker = std::make_shared<CallLocalSpeakerphoneSession>(std::make_shared<QuorvelCallLocalAudioOutputAdapter>());
    CallLocalSpeakerphoneController& speakerphone = session()->read(callLocalSpeakerphoneControllerProvider.controller);
    speakerphone.bind(callId, speaker);
    clock.pump();
    // Makes sure that binding has changed the state, because the comparison below would also hold
    // between two default values.
    ASSERT_NE(speakerphone.state(), CallLocalSpeakerphoneState{});
    EXPECT_EQ(process->read(currentCallLocalSpeakerphoneStateProvider), speakerphone.state());
    // The controller is given the session it was bound to, so the release names the binding it
    // ends.
    speakerphone.unbind(speaker);
    clock.pump();
    EXPECT_EQ(process->read(currentCallLocalSpeakerphoneStateProvider), speakerphone.state());

    follow(auth::AuthState::signedOut());
    {
        SCOPED_TRACE("signed out again");
        expectNone();
    }
}

TEST_F(CallPeerRuntimeProvidersTest, APeerSessionIsBuiltFromTheIdentitysServicesAndReportsOnlyWhileItsRuntimeLives) {
    repository->active = acceptedCall(2);
    follow(auth::AuthState::signedIn(me, 3));
    state::ProviderContainer& scope = *session();
    std::shared_ptr<void> lease = startCallPeerSessionRuntime(scope);
    clock.pump();
    // The call is accepted and the runtime is running, so the missing connection is the only thing
    // that holds the peer session back.
    EXPECT_TRUE(built.empty()) << "no peer session before the connection is up";

    // The scripted repository hands its record over on each read; the recovery read that follows
    // the connection must see it again.
    repository->active = acceptedCall(2);
    realtime->connect(QStringLiteral("token"));
    socket->open();
    clock.pump();
    ASSERT_EQ(built.size(), 1u);
    // A reference into the vector, valid only while no further peer session is built. It is used
    // again after the runtime's end, on purpose, to call the functions the ended session would
    // still hold.
    CallPeerSessionDependencies& d = built[0];
    EXPECT_EQ(d.call.callId, callId);
    EXPECT_EQ(d.call.revision, 2);
    EXPECT_EQ(d.localUserId, me);
    EXPECT_NE(d.mediaBootstrapSource, nullptr);
    // The clients come from the session's container and the connection factory from the process,
    // so these comparisons show which scope each collaborator belongs to.
    EXPECT_EQ(d.turnCredentialsClient, scope.read(callTurnCredentialsRealtimeClientProvider));
    EXPECT_EQ(d.signalingClient, scope.read(callSignalingRealtimeClientProvider));
    EXPECT_EQ(d.peerConnectionFactory, process->read(callPeerConnectionFactoryProvider));
    EXPECT_EQ(d.localAudioMuteController.data(), &scope.read(callLocalAudioMuteControllerProvider.controller));
    EXPECT_TRUE(d.bindRemoteVideoPresentation && d.unbindRemoteVideoPresentation);
    EXPECT_EQ(d.clock, &clock);
    ASSERT_TRUE(d.endpointLeaseControllerFactory);
    // Both leases live until the comparison is done, so two different addresses really mean two
    // objects.
    EXPECT_NE(d.endpointLeaseControllerFactory(), d.endpointLeaseControllerFactory()) << "a new lease per call";
    ASSERT_TRUE(d.screenBindingFactory);
    EXPECT_EQ(d.screenBindingFactory(nullptr, nullptr), nullptr) << "nothing to follow, no binding";
    ASSERT_NE(scope.read(callScreenRuntimeProvider), nullptr);
    EXPECT_EQ(process->read(currentCallScreenRuntimeProvider).data(), scope.read(callScreenRuntimeProvider).get());

    d.localCaptureFailureReporter(CallLocalCaptureFailure::camera);
    EXPECT_EQ(scope.read(callLocalCaptureFailureProvider), CallLocalCaptureFailure::camera);
    const CallMediaEstablishmentKey key{callId, 2};
    // The probe answers at once, but its answer is taken in a later step: right after binding the
    // phase is awaitingInbound, and only the pump brings it to receiving.
    d.mediaEstablishmentBinder([] { return async::Future<std::optional<bool>>::ready(std::optional<bool>(true)); });
    EXPECT_EQ(scope.read(callMediaEstablishmentProvider.controller).state(),
              (CallMediaEstablishmentState{key, CallMediaEstablishmentPhase::awaitingInbound}));
    clock.pump();
    EXPECT_EQ(scope.read(callMediaEstablishmentProvider.controller).state(),
              (CallMediaEstablishmentState{key, CallMediaEstablishmentPhase::receiving}))
        << "the bound probe was asked at once";

    // Once the runtime is gone its peer session reports nothing any more (the watchdog is kept to
    // see that).
    const state::Subscription watchdogKept = scope.listen(
        callMediaEstablishmentProvider, [](const std::optional<CallMediaEstablishmentState>&, const CallMediaEstablishmentState&) {});
    lease.reset();
    clock.pump();
    // The session went through the runtime's disposal once, although both the call's lifecycle and
    // the runtime end here.
    EXPECT_EQ(peerSessions[0]->disposals, 1);
    // Fixes the starting point for the next step: the phase must still be receiving, or the late
    // binder could not be seen to do nothing.
    ASSERT_EQ(scope.read(callMediaEstablishmentProvider.controller).state(),
              (CallMediaEstablishmentState{key, CallMediaEstablishmentPhase::receiving}));
    // This probe knows no answer, so had it been bound the phase would have left receiving.
    d.mediaEstablishmentBinder([] { return async::Future<std::optional<bool>>::ready(std::nullopt); });
    EXPECT_EQ(scope.read(callMediaEstablishmentProvider.controller).state().phase, CallMediaEstablishmentPhase::receiving)
        << "the ended runtime's binder binds nothing (a new probe would start the wait again)";
    d.localCaptureFailureReporter(CallLocalCaptureFailure::microphone);
    // Only the late report is excluded. The value may be the earlier camera failure or none, since
    // the runtime's end may have reset it.
    EXPECT_NE(scope.read(callLocalCaptureFailureProvider), CallLocalCaptureFailure::microphone);
}

// A peer session that ends on its own while its call stays accepted leaves a call without media.
// When its negotiation failed (the media path is gone) the call is ended, so that both devices
// and the backend say so; a lost endpoint lease is the lease's own story and ends nothing here.
class DeadCallTest : public CallPeerRuntimeProvidersTest, public ::testing::WithParamInterface<CallPeerSessionFailureKind> {};

TEST_P(DeadCallTest, ACallIsEndedOnlyWhenItsPeerSessionsNegotiationFailed) {
    repository->active = acceptedCall(2);
    follow(auth::AuthState::signedIn(me, 3));
    std::shared_ptr<void> lease = startCallPeerSessionRuntime(*session());
    // The first read has taken the record, so it is set again for the read that follows the
    // connection; otherwise the call would be gone before a peer session is built.
    repository->active = acceptedCall(2);
    realtime->connect(QStringLiteral("token"));
    socket->open();
    clock.pump();
    ASSERT_EQ(peerSessions.size(), 1u);

    // Fails the future that start() returned, which is what the runtime sees when a peer session
    // ends by itself. The disposal that follows finds the completer already used.
    peerSessions[0]->ended.completeError(std::make_exception_ptr(CallPeerSessionFailure(GetParam())));
    clock.pump();
    const bool negotiation = GetParam() == CallPeerSessionFailureKind::negotiation;
    // A negotiation failure gives one request to end the call and an endpoint-lease failure gives
    // none. It is an ASSERT because the next line reads the first entry.
    ASSERT_EQ(repository->ended.size(), negotiation ? 1u : 0u) << "calls asked to end";
    if (negotiation) EXPECT_EQ(repository->ended[0].toStdString(), callId.toStdString());
}

INSTANTIATE_TEST_SUITE_P(PeerSessionFailures, DeadCallTest,
                         ::testing::Values(CallPeerSessionFailureKind::negotiation,
                                           CallPeerSessionFailureKind::endpointLease),
                         [](const ::testing::TestParamInfo<CallPeerSessionFailureKind>& info) {
                             // GoogleTest builds the test name from this text, so it has to be
                             // unique among the cases and consist of letters, digits and
                             // underscores.
                             return info.param == CallPeerSessionFailureKind::negotiation ? "Negotiation" : "EndpointLease";
                         });

TEST_F(CallPeerRuntimeProvidersTest, TheProductsPeerSessionStartsByClaimingTheEndpointAndEndsWithTheRuntime) {
    // Set before the runtime starts, so the builder makes a coordinator and the list of recorded
    // dependencies stays empty.
    realPeerSessions = true;
    repository->active = acceptedCall(2);
    follow(auth::AuthState::signedIn(me, 3));
    std::shared_ptr<void> lease = startCallPeerSessionRuntime(*session());
    // The scripted repository hands its record over on each read; the recovery read that follows
    // the connection must see it again.
    repository->active = acceptedCall(2);
    realtime->connect(QStringLiteral("token"));
    socket->open();
    clock.pump();

    ASSERT_EQ(coordinators.size(), 1u);
    // An own share of the coordinator, so that it can be asked for its end after the runtime has
    // released it.
    const std::shared_ptr<CallPeerSessionCoordinator> peer = coordinators[0];
    EXPECT_TRUE(peer->isStarted());
    EXPECT_TRUE(peer->isActive()) << "every collaborator the set-up needs first is there";
    // The fake socket sends no answer by itself, so the set-up stays at its first phase, with the
    // claim as the last event sent.
    EXPECT_EQ(peer->phase(), CallPeerSessionPhase::endpointLease);
    ASSERT_FALSE(socket->emitted.empty());
    EXPECT_EQ(socket->emitted.back().first, QStringLiteral("call:endpoint:claim"));
    EXPECT_NE(ownerOf(*session())->currentChild(), nullptr) << "the call's lifecycle waits for the lease";

    lease.reset();
    clock.pump();
    // The disposal may have to wait for timers, so fake time moves in steps of 5 seconds until it
    // is done, at most 20 of them or 100 seconds. A disposal that never ends then fails the check
    // below instead of hanging the test.
    for (int i = 0; i < 20 && !peer->isDisposed(); ++i) {
        clock.advance(std::chrono::seconds(5));
        clock.pump();
    }
    EXPECT_TRUE(peer->isDisposed()) << "the runtime's end disposes its peer session";
    // The claim the backend never answered times out, so nothing waits on it past the test.
    clock.advance(std::chrono::seconds(30));
    clock.pump();
}

}  // namespace
}  // namespace trivalo::calls
