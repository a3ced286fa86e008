#include "features/calls/presentation/calls_tab/calls_page_model.h"

#include "../application/call_source_fakes.h"
#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/calls/application/call_history_controller.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_peer_identity.h"
#include "features/conversations/application/local_history_controller.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/local_history/history_factory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace testing;

// Answers that no session is stored, so the local history controller finds no binding to resume.
QCoro::Task<std::optional<auth::StoredAuthenticatedSession>> noBinding(QString) { co_return std::nullopt; }
// Reports that nothing was saved; the callback it receives is never run.
QCoro::Task<bool> noSave(QString, auth::StoredAuthenticatedSession, std::function<bool()>) { co_return false; }

// Takes the list by value because a coroutine may outlive the caller's arguments; the copy lives
// in its frame.
QCoro::Task<QList<conversations::ConversationSummary>> listing(QList<conversations::ConversationSummary> summaries) {
    co_return summaries;
}

// One page of one ended call with the peer; the requests are counted.
class ScriptedHistory final : public CallHistoryRepository {
public:
    int requests = 0;
    QCoro::Task<CallHistoryPage> getCallHistory(std::optional<QString>) override {
        // Counted when the coroutine's body runs, which makes it the measure of how often a
        // session's history was read.
        ++requests;
        CallHistoryItem item;
        item.callId = callId;
        item.peerUserId = peer;
        item.direction = CallHistoryDirection::outgoing;
        item.kind = DirectCallKind::video;
        item.status = CallHistoryTerminalStatus::ended;
        item.createdAt = formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000);
        // Accepted and ended at the moment of creation: a complete ended call that lasted zero
        // seconds.
        item.acceptedAt = item.createdAt;
        item.endedAt = item.createdAt;
        // Without a next cursor this is the last page, so nothing further is asked for and the
        // request count stays at one per session.
        co_return CallHistoryPage{.items = {item}, .nextCursor = std::nullopt};
    }
    void activateSession(const auth::AuthenticatedSessionIdentity&) override {}
    void clearSession() override {}
};

// The tab over the app's own providers: a process scope in API mode whose session scope holds a
// scripted history, opened and closed as the root does it.
class CallsPageSourcesTest : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last: the realtime source, the providers and the model
    // are all built on it.
    async::FakeClock clock;
    // The providers read this member through a lambda. Changing it has no effect until the auth
    // provider is invalidated, which follow() does.
    auth::AuthState auth = auth::AuthState::signedOut();
    bool usesApiServices = true;
    std::shared_ptr<conversations::RemoteRealtimeDataSource> realtime = idleRealtime(clock);
    std::shared_ptr<ScriptedCallRepository> repository = std::make_shared<ScriptedCallRepository>();
    std::shared_ptr<ScriptedHistory> history = std::make_shared<ScriptedHistory>();
    // The overrides capture the fixture and read its members when a provider is computed, not when
    // this container is built. That is why a test can change a flag or the sign-in state later and
    // invalidate the matching provider.
    std::unique_ptr<state::ProviderContainer> process = std::make_unique<state::ProviderContainer>(std::vector{
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }),
        state::overrideWith(config::useApiServicesProvider, [this](state::Ref&) { return usesApiServices; }),
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWith(conversations::remoteRealtimeDataSourceProvider, [this](state::Ref&) { return realtime; }),
        // A history that opens nothing: the page reads the conversations, not the store, and a real
        // store would still be opening on its worker when the test ends.
        state::overrideWith(conversations::localHistoryControllerProvider,
                            [this](state::Ref&) {
                                conversations::LocalHistoryController::Dependencies d;
                                // The factory gets empty dependencies; together with the bindings
                                // below, which find and save nothing, it keeps the controller
                                // idle.
                                d.factory = std::make_shared<conversations::LocalHistoryFactory>(
                                    conversations::LocalHistoryFactory::Dependencies{});
                                d.bindings.read = noBinding;
                                d.bindings.save = noSave;
                                // Reads the fixture's current state at each call, so the
                                // controller sees a sign-in without being built again.
                                d.readAuthState = [this] { return auth; };
                                d.clock = &clock;
                                return std::make_unique<conversations::LocalHistoryController>(std::move(d));
                            }),
        state::overrideWith(auth::sessionScopeProvider,
                            [this](state::Ref& ref) {
                                // The scope layers its own overrides over the container that is
                                // computing this provider. Repositories placed here belong to a
                                // session and are reached through its container, not through the
                                // process one.
                                auto scope = std::make_shared<auth::SessionScope>(
                                    ref.container(),
                                    std::vector{state::overrideWithValue(callHistoryRepositoryProvider,
                                                                         std::shared_ptr<CallHistoryRepository>(history)),
                                                state::overrideWithValue(directCallRepositoryProvider,
                                                                         std::shared_ptr<DirectCallRepository>(repository)),
                                                state::overrideWithValue(callMediaRealtimeClientProvider,
                                                                         std::shared_ptr<CallMediaRealtimeClient>()),
                                                state::overrideWith(directCallPeerConversationSourceProvider,
                                                                    [this](state::Ref&) {
                                                                        return DirectCallPeerConversationSource{
                                                                            {}, [this](conversations::ConversationListScope scope) {
                                                                                // The summaries go out for the active scope alone;
                                                                                // another scope gets an empty list, so no
                                                                                // conversation is listed twice.
                                                                                return listing(scope == conversations::ConversationListScope::active
                                                                                                   ? activeSummaries
                                                                                                   : QList<conversations::ConversationSummary>{});
                                                                            }};
                                                                    })});
                                // The lambda holds a shared pointer, so the scope is still alive
                                // when the provider is disposed and can be closed then.
                                ref.onDispose([scope] { scope->close(); });
                                return scope;
                            }),
    });
    QList<conversations::ConversationSummary> activeSummaries;
    std::unique_ptr<CallsPageModel> model;

    void SetUp() override {
        model = std::make_unique<CallsPageModel>(makeCallsPageSources(*process), clock);
        // Called by hand because no QML engine creates the model here; this is the step that
        // schedules the first page.
        model->componentComplete();
    }

    void TearDown() override {
        // The order matters: the model releases its watches while the container still exists, then
        // the container is disposed, and the last pump runs what both left queued while the
        // fixture's members are still alive.
        model.reset();
        process->dispose();
        clock.pump();
    }

    // Signs in, out or over to another session. The member is set before the invalidation because
    // the override reads it when recomputed, and the scope is told last, once the provider can
    // already give the new state.
    void follow(auth::AuthState next) {
        auth = std::move(next);
        process->invalidate(auth::sessionAuthStateProvider);
        process->read(auth::sessionScopeProvider)->follow(auth.sessionIdentity());
        settle();
    }
    // The first pump runs queued work, the zero advance fires timers due now, such as the model's
    // next frame, and the second pump finishes what those timers started.
    void settle() {
        clock.pump();
        clock.advance(std::chrono::milliseconds(0));
        clock.pump();
    }
};

// Signed out the tab says so instead of spinning; a sign-in loads the session's history, and the
// next sign-in starts again from a new controller.
TEST_F(CallsPageSourcesTest, TheTabFollowsTheSignedInSessionsHistory) {
    settle();
    EXPECT_EQ(model->view(), QStringLiteral("signed-out"));
    // The page was already up and settled, so a signed-out tab must not reach the repository at
    // all.
    EXPECT_EQ(history->requests, 0);

    follow(auth::AuthState::signedIn(me, 3));
    EXPECT_EQ(history->requests, 1);
    EXPECT_EQ(model->view(), QStringLiteral("loaded"));
    ASSERT_EQ(model->rowViews().size(), 1u);
    EXPECT_EQ(model->rowViews()[0].callId, callId);
    // API services, a current call controller with nothing running, no block status known.
    EXPECT_TRUE(model->rowViews()[0].recallEnabled);

    follow(auth::AuthState::signedOut());
    EXPECT_EQ(model->view(), QStringLiteral("signed-out"));
    // The rows of the ended session must not stay on screen.
    EXPECT_TRUE(model->rowViews().empty());

    // The same user with generation 4 instead of 3 counts as a new session, so a second request is
    // due.
    follow(auth::AuthState::signedIn(me, 4));
    EXPECT_EQ(history->requests, 2);
    EXPECT_EQ(model->rowViews().size(), 1u);
}

// Without the server's call services there is no call controller to announce a new session: the
// opening session itself brings the tab its history.
TEST_F(CallsPageSourcesTest, ASignInIsFollowedWithoutTheCallServicesToo) {
    usesApiServices = false;
    // SetUp built the model in API mode; the flag is read by an override, so the change reaches
    // the page only through this invalidation.
    process->invalidate(config::useApiServicesProvider);
    settle();
    EXPECT_EQ(model->view(), QStringLiteral("signed-out"));

    follow(auth::AuthState::signedIn(me, 3));
    EXPECT_EQ(history->requests, 1);
    EXPECT_EQ(model->view(), QStringLiteral("loaded"));
    ASSERT_EQ(model->rowViews().size(), 1u);
    // The history is still listed, but without the API services a call back cannot be offered.
    EXPECT_FALSE(model->rowViews()[0].recallEnabled);
}

// The history controller lives while a page watches it; the page's end releases it.
TEST_F(CallsPageSourcesTest, LeavingThePageReleasesTheHistory) {
    follow(auth::AuthState::signedIn(me, 3));
    // A borrowed pointer to the open session's container, used to ask whether it still holds the
    // controller; the session stays open throughout this test.
    state::ProviderContainer* session = auth::openSessionContainer(*process);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->holds(callHistoryControllerProvider));
    model.reset();
    // Lets a deferred release run before the container is asked again.
    settle();
    EXPECT_FALSE(session->holds(callHistoryControllerProvider));
}

}  // namespace
}  // namespace trivalo::calls
