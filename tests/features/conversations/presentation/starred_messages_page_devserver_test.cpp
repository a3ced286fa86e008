/*
 * Takes one star through the whole app against a development server, from the message's arrival in
 * the chat to the identity the closed page hands back. The fixture signs in and seeds two
 * messages; the test waits for them, stars one through the store, then pushes the page on a
 * navigator and reads its model. Steps that finish later are polled with waitUntil, because the
 * step after each of them reads its result.
 */
#include "features/conversations/presentation/starred/starred_messages_page.h"

#include "ruis_chat_session_fixture.h"
#include "core/navigation/navigator.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/messages_providers.h"
#include "features/conversations/presentation/starred/starred_messages_page_model.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// The row id expected for "olá, Ana", the first of the two seeded messages. A row goes by the
// message's client id when it has one.
const QString kFirstClientId = QStringLiteral("00000000-0000-4000-8000-000000000001");

// Ana signed in in API mode (see RuisChatSessionTest) with her direct conversation with Rui, who
// wrote two messages before the app started.
class StarredMessagesPageDevServerTest : public testing::RuisChatSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWithRuisMessages({"olá, Ana", "guarda isto"}));
    }

    void TearDown() override {
        // The subscriptions end before the base fixture takes its session down. Left to the
        // destructor, they would outlast that teardown.
        held.clear();
        RuisChatSessionTest::TearDown();
    }

    // Empty both while the list has no value yet and when no message has this text, so it can be
    // polled from the start. The result is a copy and does not depend on the list it came from.
    std::optional<ChatMessage> find(MessagesController& chat, const QString& text) const {
        const std::optional<QList<ChatMessage>> list = chat.messages();
        if (!list) return std::nullopt;
        const auto found = std::find_if(list->begin(), list->end(), [&](const ChatMessage& m) { return m.content() == text; });
        return found == list->end() ? std::nullopt : std::optional(*found);
    }

    std::vector<state::Subscription> held;
};

// A star set through the app's store lands in Ana's history; the page pushed on a navigator lists
// it, and choosing it closes the page with the message's identity for the chat to jump to.
TEST_F(StarredMessagesPageDevServerTest, ThePageListsAStarFromTheHistoryAndAnswersTheChosenMessage) {
    state::ProviderContainer& session = *scope->container();
    held.push_back(session.listen(messagesProvider(conversation), [](const auto&, const auto&) {}));
    MessagesController& chat = session.read(messagesProvider(conversation).controller);
    ASSERT_TRUE(waitUntil([&] { return find(chat, QStringLiteral("guarda isto")).has_value(); }))
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
    const ChatMessage kept = *find(chat, QStringLiteral("olá, Ana"));

    const std::shared_ptr<StarredMessages> stars = container->read(starredMessagesProvider);
    ASSERT_TRUE(waitUntil([&] { return stars->isAvailable(); }));
    // Set only once the store reports itself available, and awaited before the page opens, so the
    // page is not built while the star is still on its way.
    const async::Future<bool> starring = stars->setSelected(conversation.id, kept, true);
    ASSERT_TRUE(waitUntil([&] { return starring.isCompleted(); }));
    ASSERT_TRUE(stars->isStarred(conversation.id, kept));

    navigation::Navigator navigator;
    navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    // The page is already pushed when this returns, hence the depth of 2 on the next line, but the
    // task stays pending until the page closes.
    QCoro::Task<std::optional<QString>> opened = openStarredMessagesPage(*container, navigator, conversation);
    ASSERT_EQ(navigator.depth(), 2);
    auto* page = qobject_cast<StarredMessagesPageModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->rowItems().size() == 1; }))
        << "body " << static_cast<int>(page->body());
    EXPECT_EQ(page->rowItems().front().id, kFirstClientId);
    EXPECT_EQ(page->rowItems().front().content, QStringLiteral("olá, Ana"));

    // Choosing pops the page, so the depth falls from 2 to 1, and the pending task ends with the
    // chosen id.
    page->choose(kFirstClientId);
    EXPECT_EQ(trivalo::testing::waitForTask(std::move(opened)), std::optional<QString>(kFirstClientId));
    EXPECT_EQ(navigator.depth(), 1);
}

}  // namespace
}  // namespace trivalo::conversations
