/*
 * Drives the call page model through the app's own providers, replacing only the edges: the clock,
 * app lifecycle, auth state, realtime source, call repository, media client and contact lookup.
 * The fixture builds a process container whose overrides read its fields when a provider is built,
 * so a test first scripts those fields and then calls follow() to sign in or out. Signing in opens
 * a session scope with its own container, where the call providers live, and the page model reads
 * them through the process container. Time passes only through the fake clock: pending work runs
 * when it is pumped or advanced, and the tests then check the model's picture, controls and
 * panels.
 */
#include "features/calls/presentation/page/direct_call_page_model.h"

#include "../application/call_source_fakes.h"
#include "core/config/app_environment_providers.h"
#include "core/navigation/messenger.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_peer_identity.h"
#include "features/calls/data/call_media_establishment.h"
#include "features/calls/presentation/call_peer_session_runtime.h"
#include "features/calls/presentation/screen_share/call_screen_runtime_panel.h"
#include "features/conversations/application/local_history_controller.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/local_history/history_factory.h"
#include "features/calls/presentation/controls/call_duration_presentation.h"
#include "support/fake_app_lifecycle.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace testing;

// Acts as a store with nothing bound: a read finds no session, and a save reports false without
// calling the predicate it is given.
QCoro::Task<std::optional<auth::StoredAuthenticatedSession>> noBinding(QString) { co_return std::nullopt; }
QCoro::Task<bool> noSave(QString, auth::StoredAuthenticatedSession, std::function<bool()>) { co_return false; }

// The server's media side: answers every media read with the state it holds and notes what was
// asked of it.
class RecordingMediaTransport final : public CallMediaRealtimeTransport {
public:
    // Serialised anew for each reply, so a change made between two reads shows up in the second
    // one only.
    DirectCallMediaState state;
    QStringList events;

    // The payload is ignored and any event gets the same successful answer. The name is noted
    // before the reply is made, so the tests can tell a read from a request by counting names.
    async::Future<Json> emitWithAck(const QString& event, Json) override {
        events << event;
        return async::Future<Json>::ready(Json{{"ok", true}, {"state", state.toJson()}});
    }
    async::Stream<RealtimeSignal> connected() const override { return connects.stream(); }
    async::Stream<Json> mediaStateEvents() const override { return states.stream(); }

    async::StreamController<RealtimeSignal> connects;
    async::StreamController<Json> states;
};

// What the peer lookups list of the session's conversations: the test changes it as it goes.
QCoro::Task<QList<conversations::ConversationSummary>> listing(QList<conversations::ConversationSummary> summaries) {
    // The list arrives by value and lives in the coroutine's frame, so clearing activeSummaries
    // later doesn't touch a lookup already under way.
    co_return summaries;
}

// A direct conversation between the signed-in user and the peer, in which only the peer's contact
// carries the name under test.
conversations::ConversationSummary directWith(const QString& peerName) {
    conversations::Contact mine;
    mine.id = me;
    mine.name = QStringLiteral("Eu");
    conversations::Contact theirs;
    theirs.id = peer;
    theirs.name = peerName;
    conversations::ConversationSummary::Fields f;
    f.id = QStringLiteral("d");
    // Differs from the peer's name, so a picture that shows "Ana" must have taken it from the
    // member and not from the conversation's title.
    f.title = QStringLiteral("d");
    f.members = {mine, theirs};
    f.type = conversations::ConversationType::direct;
    return conversations::ConversationSummary(std::move(f));
}

// The page over the app's own providers: a signed-in process scope in API mode whose session
// scope holds a scripted call repository, opened and closed as the root does it.
class DirectCallPageSourcesTest : public ::testing::Test {
protected:
    // Declared before the container and the model because the container's overrides hold its plain
    // address: members are destroyed in reverse order, so the clock outlives both.
    async::FakeClock clock;
    std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
    // None: the session's calls have no media side.
    std::shared_ptr<CallMediaRealtimeClient> mediaClient;
    // The single source of the sign-in state: both the auth provider and the history controller
    // read it through the fixture, and follow() is what changes it.
    auth::AuthState auth = auth::AuthState::signedOut();
    std::shared_ptr<conversations::RemoteRealtimeDataSource> realtime = idleRealtime(clock);
    // Held by the fixture rather than by a session, so whatever a test scripts here survives a
    // sign-out and serves the next session too.
    std::shared_ptr<ScriptedCallRepository> repository = std::make_shared<ScriptedCallRepository>();
    // The overrides capture the fixture and run when their provider is first read or rebuilt.
    // Assigning a field therefore has no effect on a value already built until that provider is
    // invalidated or a new session is opened.
    std::unique_ptr<state::ProviderContainer> process = std::make_unique<state::ProviderContainer>(std::vector{
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }),
        state::overrideWithValue(config::useApiServicesProvider, true),
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWith(platform::appLifecycleProvider,
                            [this](state::Ref&) -> std::shared_ptr<platform::AppLifecycle> { return lifecycle; }),
        state::overrideWith(conversations::remoteRealtimeDataSourceProvider, [this](state::Ref&) { return realtime; }),
        // A history that opens nothing: the page reads the conversations, not the store, and a real
        // store would still be opening on its worker when the test ends.
        state::overrideWith(conversations::localHistoryControllerProvider,
                            [this](state::Ref&) {
                                conversations::LocalHistoryController::Dependencies d;
                                d.factory = std::make_shared<conversations::LocalHistoryFactory>(
                                    conversations::LocalHistoryFactory::Dependencies{});
                                d.bindings.read = noBinding;
                                d.bindings.save = noSave;
                                d.readAuthState = [this] { return auth; };
                                d.clock = &clock;
                                return std::make_unique<conversations::LocalHistoryController>(std::move(d));
                            }),
        state::overrideWith(auth::sessionScopeProvider,
                            [this](state::Ref& ref) {
                                // The scope hangs its session containers under this process
                                // container and gives each the overrides below. They apply inside
                                // a session only, which is why the tests fetch the session's
                                // container when they need to reach these providers directly.
                                auto scope = std::make_shared<auth::SessionScope>(
                                    ref.container(),
                                    std::vector{state::overrideWithValue(directCallRepositoryProvider,
                                                                         std::shared_ptr<DirectCallRepository>(repository)),
                                                state::overrideWith(callMediaRealtimeClientProvider,
                                                                    [this](state::Ref&) { return mediaClient; }),
                                                state::overrideWith(directCallPeerConversationSourceProvider,
                                                                    [this](state::Ref&) {
                                                                        // Only the active scope yields the scripted
                                                                        // conversations, and any other scope yields an empty
                                                                        // list. activeSummaries is read at the time of the
                                                                        // lookup, not when the source is built.
                                                                        return DirectCallPeerConversationSource{
                                                                            {}, [this](conversations::ConversationListScope scope) {
                                                                                return listing(scope == conversations::ConversationListScope::active
                                                                                                   ? activeSummaries
                                                                                                   : QList<conversations::ConversationSummary>{});
                                                                            }};
                                                                    })});
                                // The callback keeps its own reference, so the scope is still
                                // alive to be closed when the provider is disposed.
                                ref.onDispose([scope] { scope->close(); });
                                return scope;
                            }),
    });
    QList<conversations::ConversationSummary> activeSummaries;
    std::unique_ptr<DirectCallPageModel> model;

    void SetUp() override {
        // Installed before the model exists, so nothing the model builds can read the call
        // screen's time from another clock.
        setCallScreenClock(&clock);
        model = std::make_unique<DirectCallPageModel>(DirectCallPageModel::Dependencies{
            .sources = makeDirectCallPageSources(*process), .messenger = nullptr, .newClientId = {}});
    }

    void TearDown() override {
        // The order matters. The model goes first, while the providers it reads still exist;
        // disposing the container then closes the session; the pump runs what that leaves queued;
        // and only after that is the clock taken away from the call screen.
        model.reset();
        process->dispose();
        clock.pump();
        setCallScreenClock(nullptr);
    }

    void follow(auth::AuthState next) {
        // The field has to change before the invalidation, since the provider's override reads it
        // again when rebuilt. The scope is then told of the new identity, and the pump lets the
        // opening or closing of the session reach the model before the test goes on.
        auth = std::move(next);
        process->invalidate(auth::sessionAuthStateProvider);
        process->read(auth::sessionScopeProvider)->follow(auth.sessionIdentity());
        clock.pump();
    }

    DirectCallSession ringingFromPeer() const {
        DirectCallSession call;
        call.callId = QStringLiteral("0000000000000000000000a1");
        // The peer calls and the signed-in user is called, which makes this an incoming call for
        // the page.
        call.callerUserId = peer;
        call.calleeUserId = me;
        call.status = DirectCallStatus::ringing;
        call.revision = 1;
        // Taken from the fake clock, so the ring is fresh whenever the test makes it and its
        // 30,000 ms run only as the test advances time.
        const auto now = formatting::Instant::fromMillisecondsSinceEpoch(clock.now().toMSecsSinceEpoch());
        call.createdAt = now;
        call.ringingAt = now;
        call.ringExpiresAt = now.addMilliseconds(30'000);
        return call;
    }
};

TEST_F(DirectCallPageSourcesTest, ThePictureFollowsTheSignedInSessionsCall) {
    EXPECT_TRUE(model->picture().empty);

    // Scripted before signing in, so the session finds the call while it opens.
    repository->active = ringingFromPeer();
    follow(auth::AuthState::signedIn(me, 3));
    ASSERT_FALSE(model->picture().empty);
    EXPECT_TRUE(model->picture().incomingRinging);
    EXPECT_EQ(model->picture().statusText, QStringLiteral("Chamada de voz recebida"));
    // activeSummaries is empty here, so the lookup names nobody and the page falls back to this
    // text.
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Contacto"));
    EXPECT_EQ(model->picture().secondaryAction, DirectCallSecondaryAction::replyWithMessage);

    // The repository still holds the ringing call, so the picture empties because the session
    // ended and not because the call did.
    follow(auth::AuthState::signedOut());
    EXPECT_TRUE(model->picture().empty);
}

// The callee's own lookup is never remembered: once it no longer names the peer (here a lookup
// made again that finds nobody), the page is back to "Contacto".
TEST_F(DirectCallPageSourcesTest, TheCalleesLookupIsNotRememberedOnceItStopsNamingThePeer) {
    activeSummaries = {directWith(QStringLiteral("Ana"))};
    repository->active = ringingFromPeer();
    follow(auth::AuthState::signedIn(me, 3));
    ASSERT_TRUE(model->picture().lookupCallId.has_value());
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Ana"));

    // Clearing the list is not enough by itself, since the name already found came from an earlier
    // lookup. Invalidating the source in the session's container, where it is overridden, makes
    // the lookup run again and find nobody.
    activeSummaries.clear();
    state::ProviderContainer* session = auth::openSessionContainer(*process);
    ASSERT_NE(session, nullptr);
    session->invalidate(directCallPeerConversationSourceProvider);
    clock.pump();
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Contacto"));
    EXPECT_FALSE(model->picture().hasName);
}

TEST_F(DirectCallPageSourcesTest, AStartAndItsFailureReachThePicture) {
    follow(auth::AuthState::signedIn(me, 3));
    // The session owns the controller, so it is held by a pointer that turns null if the
    // controller is destroyed.
    const QPointer<DirectCallController> controller = process->read(currentDirectCallControllerProvider);
    ASSERT_FALSE(controller.isNull());
    controller->startVideoCall(peer);
    clock.pump();
    // The failed start keeps its intent, and this is what lets the page go on showing whom the
    // call was for, its video title and the retry until the start is abandoned.
    EXPECT_TRUE(model->picture().hasStartIntent());
    EXPECT_EQ(model->picture().peerUserId, peer);
    EXPECT_TRUE(model->picture().offersRetry);
    EXPECT_EQ(model->picture().errorLine, QStringLiteral("Sem ligação. Tente novamente."));
    EXPECT_EQ(model->picture().title, QStringLiteral("Chamada de vídeo"));

    model->abandonStartCall();
    clock.pump();
    EXPECT_FALSE(model->picture().hasStartIntent());
}

// Over the app's own providers: the foreground state comes from the app's lifecycle, and the sync
// offered for a change that never converges re-reads the media state through the session's media
// controls.
TEST_F(DirectCallPageSourcesTest, AStalledChangeOffersASyncThatRereadsTheMedia) {
    const auto transport = std::make_shared<RecordingMediaTransport>();
    transport->state = audioMedia();
    transport->state.mediaMode = DirectCallMediaMode::video;
    // The accepted change is revision 2 while the applied one is still 1, and this gap is what the
    // page shows as a change being applied.
    transport->state.mediaRevision = 2;
    transport->state.appliedMediaRevision = 1;
    DirectCallMediaTransition accepted;
    accepted.revision = 2;
    accepted.requesterUserId = peer;
    accepted.targetUserId = me;
    accepted.targetMode = DirectCallMediaMode::video;
    accepted.status = DirectCallMediaTransitionStatus::accepted;
    accepted.requestedAt = formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000);
    accepted.resolvedAt = accepted.requestedAt.addMilliseconds(1'000);
    transport->state.transition = accepted;
    mediaClient = std::make_shared<CallMediaRealtimeClient>(transport);
    repository->active = acceptedCall(2);
    follow(auth::AuthState::signedIn(me, 3));
    ASSERT_TRUE(model->picture().active);
    ASSERT_TRUE(model->picture().hasMediaControls);
    ASSERT_TRUE(model->picture().mediaChangeApplying());
    // Looks through the control row afresh at each call, so it answers for the present moment.
    const auto offersSync = [this] {
        for (const DirectCallControl& c : model->controls()->row().controls)
            if (c.key == QStringLiteral("synchronize-call-media")) return true;
        return false;
    };

    lifecycle->setState(platform::AppLifecycleState::hidden);
    // Longer than the 20 seconds the offer needs, so it would appear here if hidden time counted.
    // After the return, 19 seconds are still too few and the twentieth brings the offer.
    clock.advance(std::chrono::seconds(30));
    EXPECT_FALSE(offersSync()) << "no time counts while hidden";
    lifecycle->setState(platform::AppLifecycleState::resumed);
    clock.advance(std::chrono::seconds(19));
    EXPECT_FALSE(offersSync());
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(offersSync());

    // Opening the session may already have read the media, so the test compares against this count
    // instead of expecting a fixed total.
    const qsizetype reads = transport->events.count(QStringLiteral("call:media:get"));
    // Both devices applied it; only the state saying so was missed.
    transport->state.appliedMediaRevision = 2;
    transport->state.transition.reset();
    model->controls()->trigger(QStringLiteral("synchronize-call-media"));
    clock.pump();
    EXPECT_EQ(transport->events.count(QStringLiteral("call:media:get")), reads + 1);
    // Synchronizing only reads: asking for the change again would show up here as a request.
    EXPECT_EQ(transport->events.count(QStringLiteral("call:media:request")), 0);
    EXPECT_FALSE(model->picture().mediaChangeApplying()) << "the re-read found the change converged";
    EXPECT_FALSE(offersSync());
    EXPECT_TRUE(model->controls()->mediaNoticeText().isEmpty());
}

// The panels of an accepted call read the signed-in session's own screen runtime, for that call;
// signed out there is none.
TEST_F(DirectCallPageSourcesTest, TheShownCallsPanelsReadTheSessionsScreenRuntime) {
    repository->active = acceptedCall(2);
    follow(auth::AuthState::signedIn(me, 3));
    ASSERT_TRUE(model->picture().active);
    // The cast gives null both for no panel and for a panel of another type, so the assertion
    // below must come before any use of it.
    const auto* panel = qobject_cast<CallScreenRuntimePanel*>(model->screenRuntime());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->callId(), model->picture().callId());
    const QPointer<CallScreenRuntimeController> runtime = process->read(currentCallScreenRuntimeProvider);
    ASSERT_TRUE(runtime);
    // Compares addresses: the panel must hold the very controller the session provides, not an
    // equal one.
    EXPECT_EQ(panel->runtime().get(), runtime.data());
    // No sharing controller is shown before the call's screen binding makes one.
    EXPECT_FALSE(panel->facts().presented());
    EXPECT_FALSE(model->picture().screenShare.has_value());

    follow(auth::AuthState::signedOut());
    EXPECT_EQ(model->screenRuntime(), nullptr);
}

// The session's own watchdog, bound as the peer session binds it (a probe at the start, a fresh one
// when the transport is lost and another when it is back): the page says at once that the
// connection is being re-established, gives the delay notice once the window ran out, and says
// nothing more once media arrives again.
TEST_F(DirectCallPageSourcesTest, ALostConnectionReadsReconnectingThenDelayedUntilMediaIsBack) {
    repository->active = acceptedCall(2);
    follow(auth::AuthState::signedIn(me, 3));
    ASSERT_TRUE(model->picture().active);
    state::ProviderContainer* session = process->read(auth::sessionScopeProvider)->container();
    ASSERT_NE(session, nullptr);
    // Belongs to the session's container, so the reference is good only while the user stays
    // signed in, which here is until the test ends.
    CallMediaEstablishment& watchdog = session->read(callMediaEstablishmentProvider.controller);
    // Names the call together with its revision. The same key is used for every bind below, so
    // what changes between them is the probe and not the call.
    const CallMediaEstablishmentKey key{model->picture().callId(), model->picture().shownCall->revision};
    const auto bindAnswering = [&](bool answer) {
        // The probe answers at once with a fixed result, and it copies that result because the
        // watchdog may call it after this helper has returned.
        watchdog.bind(key, [answer] { return async::Future<std::optional<bool>>::ready(answer); });
        clock.pump();
    };
    // The notice slot, the stage's caption and the floating window's notice.
    const auto seen = [this] {
        // Read as one list so that each step checks all three texts together, including those that
        // must stay as they were.
        const DirectCallPicture& p = model->picture();
        return QStringList{p.noticeText, p.remoteStatus, p.floatingNotice};
    };
    const QString reconnecting = QStringLiteral("Reconectando…");
    const QString waiting = QStringLiteral("Aguardando mídia");
    const QString delayed = QStringLiteral(
        "Ainda não foi possível confirmar o recebimento de áudio ou vídeo. Você pode aguardar ou encerrar.");

    bindAnswering(true);
    // With media arriving both notices are empty and the caption speaks only of the missing
    // picture. An empty pair of braces is a null string, which Qt compares as equal to an empty
    // one.
    EXPECT_EQ(seen(), (QStringList{{}, QStringLiteral("Sem imagem da outra pessoa"), {}})) << "media flows";
    bindAnswering(false);
    EXPECT_EQ(seen(), (QStringList{reconnecting, waiting, reconnecting})) << "the transport was lost";
    // Advances by exactly the watchdog's own window, so the test follows that constant if it
    // changes. Only the notice slot turns to the delay text; the caption and the floating window
    // keep what they said.
    clock.advance(CallMediaEstablishment::foregroundWindow);
    EXPECT_EQ(seen(), (QStringList{delayed, waiting, reconnecting})) << "still nothing after the window";
    // A fresh bind that finds media clears the delay notice even though the window had already run
    // out.
    bindAnswering(true);
    EXPECT_EQ(seen(), (QStringList{{}, QStringLiteral("Sem imagem da outra pessoa"), {}})) << "the transport is back";
}

}  // namespace
}  // namespace trivalo::calls
