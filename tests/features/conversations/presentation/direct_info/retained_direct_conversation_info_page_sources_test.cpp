/*
 * Checks that the chat header's sources open the retained info page through the navigator, and
 * that the page follows the session from then on. The providers are overridden with a fake clock,
 * a fake lifecycle and a local `auth` value read by reference, so the test steers the session by
 * changing that value. The open call yields a task that stays pending while the page is on the
 * stack. Popping the page ends the task without a result.
 */
#include "features/conversations/presentation/chat/header/chat_header_menu_sources.h"
#include "features/conversations/presentation/direct_info/retained/retained_direct_conversation_info_page_model.h"

#include "../history_conversation_test_support.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_providers.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

// A stored session is reported as absent and a save as refused, so the history controller has no
// earlier binding to work from.
QCoro::Task<std::optional<StoredAuthenticatedSession>> noBinding(QString) { co_return std::nullopt; }
QCoro::Task<bool> noSave(QString, StoredAuthenticatedSession, std::function<bool()>) { co_return false; }

// The chat's retained branch opens the page from the local history under its own route, over the
// app's providers: the page follows them by itself, and a sign-out closes it for good.
TEST(RetainedDirectInfoPageSources, TheChatOpensTheLocalPageUnderItsRoute) {
    async::FakeClock clock;
    // Captured by reference in the provider and in readAuthState, so it must outlive the container
    // declared after it.
    AuthState auth = AuthState::initial();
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
    navigation::Navigator navigator;
    navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    const ChatHeaderMenuSources sources = makeChatHeaderMenuSources(container, directChat(), &navigator, {});
    clock.pump();

    QCoro::Task<std::optional<DirectConversationInfoResult>> opened = sources.openRetainedInfo(
        DirectConversationInfoRouteArgs{chatId, peer, DirectConversationIdentityFallback{QStringLiteral("Par"), {}}},
        identity);
    // Checked without a pump: the route is already pushed when the call returns its pending task.
    ASSERT_EQ(navigator.depth(), 2);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/conversations/") + chatId + QStringLiteral("/local-info"));
    // The navigator's entry holds the model; this plain pointer is good only while the entry is on
    // the stack.
    auto* page = qobject_cast<RetainedDirectConversationInfoPageModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->canClose());

    auth = AuthState::signedOut();
    // Changing the variable notifies nobody, so the provider has to be invalidated before the pump
    // lets the page learn of the sign-out.
    container.invalidate(auth::sessionAuthStateProvider);
    clock.pump();
    EXPECT_TRUE(page->closed()) << "followed without the host asking";
    page->search();
    EXPECT_EQ(navigator.depth(), 2) << "a closed page answers nothing";
    // A closed page still answers back: the depth falls from 2 to 1 and the waiting task ends with
    // nullopt.
    page->back();
    clock.pump();
    EXPECT_EQ(trivalo::testing::waitForTask(std::move(opened)), std::nullopt);
    EXPECT_EQ(navigator.depth(), 1);
}

}  // namespace
}  // namespace trivalo::conversations::testing
