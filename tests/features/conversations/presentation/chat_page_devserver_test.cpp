#include "features/conversations/presentation/history_conversation_page_sources.h"

#include "../application/api_mode_session_fixture.h"
#include "core/async/scheduler.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/local_outbox_hooks.h"
#include "features/conversations/application/messages_controller.h"
#include "features/conversations/presentation/chat/chat_page_sources.h"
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

    chat->composer()->userEdited(QStringLiteral("até já"), 6);
    const std::shared_ptr<ConversationDrafts> drafts = container->read(conversationDraftsProvider);
    EXPECT_EQ(drafts->textFor(chat->draftKey()), QStringLiteral("até já"));
    chat->composer()->send();
    ASSERT_TRUE(waitUntil([&] { return !chat->sending() && showsAfterFrame(QStringLiteral("até já")); }))
        << server.stderrTail().toStdString();
    EXPECT_EQ(chat->composer()->text(), QString());
    EXPECT_EQ(drafts->textFor(chat->draftKey()), QString());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(chat->unseenCount(), 0) << "own messages never count";
}

// Through the page's composer: the outbox's copy of a sent text gives way to the server's, and an
// edit of that copy loads into the composer and is saved on the server.
TEST_F(ChatPageDevServerTest, TheComposerSendsThenEditsTheServersCopy) {
    // The outbox goes online with the realtime connection, as the gate starts it.
    std::shared_ptr<void> outboxLease = startOutboxBootstrap(*scope->container());
    ChatPageParameters parameters;
    parameters.conversation = conversation;
    std::unique_ptr<ChatPageModel> chat = makeChatPage(*container, std::move(parameters), ChatPageHost{});
    ChatComposerModel* composer = chat->composer();
    const auto withText = [&](const QString& start) -> std::optional<ChatMessage> {
        async::flushFrameCallbacks();
        for (const ChatMessage& m : chat->presentedMessages()) {
            if (m.content().startsWith(start)) return m;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return withText(QStringLiteral("olá, Ana")) && composer->enabled(); }))
        << server.stderrTail().toStdString();
    composer->userEdited(QStringLiteral("vejo-te às oito"), 15);
    composer->send();
    // The server's copy: a server id, Ana as its sender, no outbox record behind it.
    const auto serverCopy = [&]() -> std::optional<ChatMessage> {
        const std::optional<ChatMessage> m = withText(QStringLiteral("vejo-te"));
        if (!m || m->senderId() != ana.id || m->id().startsWith(QStringLiteral("local:")) ||
            composer->localOutboxRecord(*m))
            return std::nullopt;
        return m;
    };
    ASSERT_TRUE(waitUntil([&] { return serverCopy().has_value(); })) << server.stderrTail().toStdString();
    const int copies = static_cast<int>(std::count_if(
        chat->presentedMessages().begin(), chat->presentedMessages().end(),
        [](const ChatMessage& m) { return m.content() == QStringLiteral("vejo-te às oito"); }));
    EXPECT_EQ(copies, 1) << "the outbox's copy is gone";

    auto* controller = qobject_cast<MessagesController*>(chat->boundController());
    ASSERT_TRUE(controller);
    controller->startEdit(*serverCopy(), false);
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return composer->editVisible() && composer->text() == QStringLiteral("vejo-te às oito");
    }));
    composer->userEdited(QStringLiteral("vejo-te às nove"), 15);
    composer->send();
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<ChatMessage> m = serverCopy();
        return m && m->content() == QStringLiteral("vejo-te às nove") && m->editedAt().has_value() &&
               !composer->editVisible();
    })) << server.stderrTail().toStdString();
    EXPECT_EQ(composer->text(), QString());
    chat.reset();
}

}  // namespace
}  // namespace trivalo::conversations
