#include "features/conversations/presentation/history_conversation_page_sources.h"

#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_providers.h"
#include "history_conversation_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using Mode = HistoryConversationPageModel::Mode;

QCoro::Task<std::optional<StoredAuthenticatedSession>> noBinding(QString) { co_return std::nullopt; }
QCoro::Task<bool> noSave(QString, StoredAuthenticatedSession, std::function<bool()>) { co_return false; }

// A page made by the factory over a process container follows the container on its own: the
// session state and whether the local history is in use reach it without the host calling
// refresh. Nobody is signed in while the history is in use, so the history controller stays
// closed and opens nothing.
TEST(HistoryConversationPageSources, APageMadeFromTheContainerFollowsItsProviders) {
    async::FakeClock clock;
    bool enabled = false;
    AuthState auth = AuthState::signedIn(me, identity.generation);
    state::ProviderContainer container{{
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWithValue(platform::appLifecycleProvider,
                                 std::shared_ptr<platform::AppLifecycle>(std::make_shared<platform::FakeAppLifecycle>())),
        state::overrideWith(auth::localHistoryEnabledProvider, [&](state::Ref&) { return enabled; }),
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
    std::vector<QString> notices;
    const auto page = makeHistoryConversationPage(container, directChat(), false,
                                                  [&](const QString& text) { notices.push_back(text); });
    const auto signedOutPage = makeHistoryConversationPage(container, directChat(), true, {});
    EXPECT_EQ(page->mode(), Mode::LiveChat);
    EXPECT_EQ(signedOutPage->mode(), Mode::Nothing);

    auth = AuthState::signedOut();
    container.invalidate(auth::sessionAuthStateProvider);
    enabled = true;
    container.invalidate(auth::localHistoryEnabledProvider);
    clock.pump();
    // In use, but no history is shown: nothing, and the modes were re-read without a refresh.
    EXPECT_EQ(page->mode(), Mode::Nothing);
    EXPECT_EQ(page->timeline(), HistoryConversationPageModel::Timeline::Blank);
    EXPECT_FALSE(page->composerEnabled());
    EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace trivalo::conversations::testing
