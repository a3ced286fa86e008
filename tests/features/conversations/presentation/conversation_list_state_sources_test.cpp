/*
 * Checks that a conversation list state built from a provider container keeps itself current.
 * Fakes and fixed values override the container's providers, while the session's auth state comes
 * from a local variable the test can change. The test changes that variable, invalidates its
 * provider, pumps the clock and flushes the frame callbacks, in that order, and counts what
 * reached the unread hook.
 */
#include "features/conversations/presentation/list/conversation_list_state_sources.h"

#include "core/async/scheduler.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_providers.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using auth::AuthState;
using auth::StoredAuthenticatedSession;

// The stored binding reads as absent and saving answers false, which gives the controller no
// session to open a history for.
QCoro::Task<std::optional<StoredAuthenticatedSession>> noBinding(QString) { co_return std::nullopt; }
QCoro::Task<bool> noSave(QString, StoredAuthenticatedSession, std::function<bool()>) { co_return false; }

// A state made over a process container follows it without anyone calling refresh: a change of
// the session rebuilds it, and each rebuild reaches the home's unread hook. The history is in use
// but no history is open, so the controller stays closed.
TEST(ConversationListStateSources, FollowsTheContainer) {
    async::FakeClock clock;
    // Both the provider override and the controller read this variable by reference. It is
    // declared before the container so that it outlives it, and assigning to it notifies nobody
    // until the provider is invalidated.
    AuthState auth = AuthState::signedIn(QStringLiteral("user-me"), 3);
    state::ProviderContainer container{{
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWithValue(platform::appLifecycleProvider,
                                 std::shared_ptr<platform::AppLifecycle>(std::make_shared<platform::FakeAppLifecycle>())),
        state::overrideWith(auth::localHistoryEnabledProvider, [](state::Ref&) { return true; }),
        state::overrideWith(auth::sessionAuthStateProvider, [&](state::Ref&) { return auth; }),
        state::overrideWith(localHistoryControllerProvider,
                            [&](state::Ref&) {
                                LocalHistoryController::Dependencies d;
                                d.factory = std::make_shared<LocalHistoryFactory>(LocalHistoryFactory::Dependencies{});
                                d.bindings.read = noBinding;
                                d.bindings.save = noSave;
                                d.readAuthState = [&] { return auth; };
                                d.clock = &clock;
                                return std::make_unique<LocalHistoryController>(std::move(d));
                            }),
    }};
    // Declared before the list, because the hook writes here for as long as the list lives.
    std::vector<ConversationListState::UnreadTotal> reports;
    const auto list = makeConversationListState(
        container, false, {.onUnreadCountChanged = [&](ConversationListState::UnreadTotal t) { reports.push_back(t); }});
    EXPECT_EQ(list->source(), ConversationListState::Source::localHistory);
    EXPECT_TRUE(list->items().isEmpty());
    // The hook runs from a frame callback, so the first total arrives with this flush.
    async::flushFrameCallbacks();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), (ConversationListState::UnreadTotal{false, 0})) << "no readable history: not complete";

    auth = AuthState::signedOut();
    container.invalidate(auth::sessionAuthStateProvider);
    // The pump lets the invalidation reach the list; the flush after it delivers the report which
    // that rebuild queued.
    clock.pump();
    async::flushFrameCallbacks();
    EXPECT_EQ(reports.size(), 2u) << "the session change rebuilt the list";
}

}  // namespace
}  // namespace trivalo::conversations
