#include "features/conversations/presentation/history_conversation_page_sources.h"

#include "../application/api_mode_session_fixture.h"
#include "core/async/scheduler.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/messages_controller.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// Ana signed in in API mode (see ApiModeSessionTest), with her direct conversation with Rui, who
// wrote first, on the server before the app starts.
class ChatPageDevServerTest : public testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, conversation));
        const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", conversation.id.toStdString()},
                                              {"clientId", "00000000-0000-4000-8000-000000000001"},
                                              {"content", "olá, Ana"}},
                                         rui.accessToken);
        ASSERT_EQ(sent.status, 201) << sent.body.dump();
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
    }

    void TearDown() override {
        pane.reset();
        ApiModeSessionTest::TearDown();
    }

    // There is no window here: the test ends each frame itself.
    bool showsAfterFrame(const QString& text) {
        async::flushFrameCallbacks();
        ChatPageModel* chat = pane ? pane->liveChat() : nullptr;
        if (!chat) return false;
        const QList<ChatMessage>& shown = chat->presentedMessages();
        return std::any_of(shown.begin(), shown.end(), [&](const ChatMessage& m) { return m.content() == text; });
    }

    SeededUser rui;
    Conversation conversation;
    std::unique_ptr<HistoryConversationPageModel> pane;
};

// The home's pane for a signed-in session opens the live chat over the session's own messages
// controller: Rui's message shows, the chat counts as active, and Ana's text goes through her
// outbox into the list.
TEST_F(ChatPageDevServerTest, TheHomesPaneOpensTheLiveChatAndSendsThroughTheOutbox) {
    std::vector<QString> notices;
    pane = makeHistoryConversationPage(*container, conversation, false,
                                       [&](const QString& text) { notices.push_back(text); });
    ASSERT_TRUE(waitUntil([&] { return showsAfterFrame(QStringLiteral("olá, Ana")); }))
        << "mode " << static_cast<int>(pane->mode()) << server.stderrTail().toStdString();
    ChatPageModel* chat = pane->liveChat();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->title(), conversation.title);
    EXPECT_EQ(chat->body(), ChatPageModel::Body::List);
    auto* controller = qobject_cast<MessagesController*>(chat->boundController());
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->chatActive());
    ASSERT_TRUE(waitUntil([&] { return chat->composerEnabled(); }));

    chat->setComposerText(QStringLiteral("até já"));
    const std::shared_ptr<ConversationDrafts> drafts = container->read(conversationDraftsProvider);
    EXPECT_EQ(drafts->textFor(chat->draftKey()), QStringLiteral("até já"));
    chat->send();
    ASSERT_TRUE(waitUntil([&] { return !chat->sending() && showsAfterFrame(QStringLiteral("até já")); }))
        << server.stderrTail().toStdString();
    EXPECT_EQ(chat->composerText(), QString());
    EXPECT_EQ(drafts->textFor(chat->draftKey()), QString());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(chat->unseenCount(), 0) << "own messages never count";
}

// Rui answers while Ana's chat is open at its end: the answer reaches the list as his row, and the
// list follows it rather than counting it unseen.
TEST_F(ChatPageDevServerTest, TheOtherPersonsAnswerArrivesAndTheListFollowsIt) {
    pane = makeHistoryConversationPage(*container, conversation, false, [](const QString&) {});
    ASSERT_TRUE(waitUntil([&] { return showsAfterFrame(QStringLiteral("olá, Ana")); }))
        << server.stderrTail().toStdString();
    ChatPageModel* chat = pane->liveChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(chat->scroller());
    const auto answered = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", conversation.id.toStdString()},
                                              {"clientId", "00000000-0000-4000-8000-000000000002"},
                                              {"content", "chegaste bem?"}},
                                         rui.accessToken);
    ASSERT_EQ(answered.status, 201) << answered.body.dump();
    ASSERT_TRUE(waitUntil([&] { return showsAfterFrame(QStringLiteral("chegaste bem?")); }))
        << server.stderrTail().toStdString();
    ASSERT_FALSE(chat->messageRows().empty());
    const ChatMessageRow& last = chat->messageRows().back();
    EXPECT_EQ(last.text, QStringLiteral("chegaste bem?"));
    EXPECT_FALSE(last.own);
    EXPECT_EQ(last.identity, QStringLiteral("00000000-0000-4000-8000-000000000002"));
    async::flushFrameCallbacks();
    EXPECT_EQ(chat->unseenCount(), 0) << "at the end the list follows the answer";
}

}  // namespace
}  // namespace trivalo::conversations
