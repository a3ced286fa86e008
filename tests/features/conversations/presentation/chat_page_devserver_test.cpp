#include "features/conversations/presentation/history_conversation_page_sources.h"
#include "features/conversations/presentation/chat/chat_page_sources.h"

#include "ruis_chat_session_fixture.h"
#include "core/async/scheduler.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/local_outbox_hooks.h"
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

// Ana signed in in API mode (see RuisChatSessionTest), with her direct conversation with Rui, who
// wrote first, on the server before the app starts.
class ChatPageDevServerTest : public testing::RuisChatSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWithRuisMessages({"olá, Ana"}));
    }

    void TearDown() override {
        pane.reset();
        RuisChatSessionTest::TearDown();
    }

    // There is no window here: the test ends each frame itself.
    bool showsAfterFrame(const QString& text) {
        async::flushFrameCallbacks();
        ChatPageModel* chat = pane ? pane->liveChat() : nullptr;
        if (!chat) return false;
        const QList<ChatMessage>& shown = chat->presentedMessages();
        return std::any_of(shown.begin(), shown.end(), [&](const ChatMessage& m) { return m.content() == text; });
    }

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
    EXPECT_EQ(chat->header()->title(), conversation.title);
    EXPECT_EQ(chat->body(), ChatPageModel::Body::List);
    auto* controller = qobject_cast<MessagesController*>(chat->boundController());
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->chatActive());
    // What the chat in front shows is read: the server's count, which the list shows and a
    // restart reads again, clears.
    const auto unreadOnServer = [&] {
        const auto list = server.control("GET", QStringLiteral("/api/v1/conversations?scope=active"), nullptr,
                                         ana.accessToken);
        for (const Json& row : list.body.at("items")) {
            if (row.at("id").get<std::string>() == conversation.id.toStdString()) return row.at("unreadCount").get<int>();
        }
        return -1;
    };
    ASSERT_TRUE(waitUntil([&] { return unreadOnServer() == 0; })) << server.stderrTail().toStdString();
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

// Rui answers while Ana's chat is open at its end: the answer reaches the list as his row, and the
// list follows it rather than counting it unseen.
// The page is made on its own, as the composer's test does: the pane can give its live chat up
// after a background pass fails on a loaded machine, which is the pane's concern, not the list's.
TEST_F(ChatPageDevServerTest, TheOtherPersonsAnswerArrivesAndTheListFollowsIt) {
    ChatPageParameters parameters;
    parameters.conversation = conversation;
    std::unique_ptr<ChatPageModel> page = makeChatPage(*container, std::move(parameters), ChatPageHost{});
    ChatPageModel* chat = page.get();
    const auto shows = [&](const QString& text) {
        async::flushFrameCallbacks();
        const QList<ChatMessage>& shown = chat->presentedMessages();
        return std::any_of(shown.begin(), shown.end(), [&](const ChatMessage& m) { return m.content() == text; });
    };
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("olá, Ana")); })) << server.stderrTail().toStdString();
    ASSERT_TRUE(chat->scroller());
    const auto answered = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", conversation.id.toStdString()},
                                              {"clientId", "00000000-0000-4000-8000-000000000002"},
                                              {"content", "chegaste bem?"}},
                                         rui.accessToken);
    ASSERT_EQ(answered.status, 201) << answered.body.dump();
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("chegaste bem?")); })) << server.stderrTail().toStdString();
    ASSERT_FALSE(chat->messageRows().empty());
    const ChatMessageRow& last = chat->messageRows().back();
    EXPECT_EQ(last.text, QStringLiteral("chegaste bem?"));
    EXPECT_FALSE(last.own);
    EXPECT_EQ(last.identity, QStringLiteral("00000000-0000-4000-8000-000000000002"));
    async::flushFrameCallbacks();
    EXPECT_EQ(chat->unseenCount(), 0) << "at the end the list follows the answer";
    page.reset();
}

// A group chat loads the group's details and members after its first frame and rebuilds as they
// arrive: the header names the group as the server does and counts its members, and the members
// are known by user id.
TEST_F(ChatPageDevServerTest, AGroupChatLoadsItsHeaderAndMembers) {
    const auto made = server.control("POST", QStringLiteral("/api/v1/conversations/groups"),
                                     Json{{"name", "Viagem"}, {"memberUserIds", Json::array({rui.id.toStdString()})}},
                                     ana.accessToken);
    ASSERT_LT(made.status, 300) << made.body.dump();
    ChatPageParameters parameters;
    parameters.conversation.id = QString::fromStdString(made.body.at("id").get<std::string>());
    parameters.conversation.type = ConversationType::group;
    parameters.conversation.title = QStringLiteral("Grupo");
    const std::unique_ptr<ChatPageModel> page = makeChatPage(*container, parameters, {});
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return page->groupMembers().contains(rui.id) && page->header()->title() == QStringLiteral("Viagem");
    })) << page->header()->title().toStdString() << server.stderrTail().toStdString();
    EXPECT_TRUE(page->groupMembers().contains(ana.id));
    EXPECT_EQ(page->header()->subtitleText(), QStringLiteral("2 membros"));
    EXPECT_FALSE(page->groupRemovedHandled());

    // Then it follows the group live, from the realtime events alone.
    const QString path = QStringLiteral("/api/v1/conversations/%1/group").arg(parameters.conversation.id);
    const auto renamed = server.control("PATCH", path, Json{{"name", "Viagem 2027"}}, ana.accessToken);
    ASSERT_LT(renamed.status, 300) << renamed.body.dump();
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return page->header()->title() == QStringLiteral("Viagem 2027");
    })) << page->header()->title().toStdString();
    const auto handed = server.control("POST", path + QStringLiteral("/transfer-ownership"),
                                       Json{{"newOwnerUserId", rui.id.toStdString()}}, ana.accessToken);
    ASSERT_LT(handed.status, 300) << handed.body.dump();
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return page->groupMembers().value(rui.id).role == GroupConversationRole::owner &&
               page->groupMembers().value(ana.id).role == GroupConversationRole::admin;
    }));
    const auto removed = server.control("DELETE", path + QStringLiteral("/members/") + ana.id, {}, rui.accessToken);
    ASSERT_LT(removed.status, 300) << removed.body.dump();
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return page->groupRemovedHandled();
    })) << "the user's removal reaches the open chat";
}

// The demo account signed in as a device does, with its lifecycle repository bound as the gate
// binds it. The demo home holds a chat with a person the demo account blocked.
class ChatPageDemoDevServerTest : public testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        const auto demo = server.control("POST", QStringLiteral("/__dev/demo"));
        ASSERT_EQ(demo.status, 201) << demo.body.dump();
        ana.id = QString::fromStdString(demo.body.at("account").at("id").get<std::string>());
        const QString email = QStringLiteral("demo@trivalo.test");
        ana.accessToken = server.signInWithEmailCode(email);
        ana.username = email;
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
        lifecycle = scope->container()->listen(authenticatedConversationLifecycleBootstrapProvider,
                                               [](const std::optional<bool>&, const bool&) {});
    }

    void TearDown() override {
        pane.reset();
        lifecycle.close();
        ApiModeSessionTest::TearDown();
    }

    // The demo's direct chat whose last message is `last`, as the server lists it.
    std::optional<Conversation> directChatEndingWith(const std::string& last) {
        const auto listed = server.control("GET", QStringLiteral("/api/v1/conversations?scope=active"), nullptr,
                                           ana.accessToken);
        EXPECT_EQ(listed.status, 200) << listed.body.dump();
        for (const Json& item : listed.body.at("items")) {
            if (item.at("type") != "direct") continue;
            const auto message = item.find("lastMessage");
            if (message == item.end() || !message->is_object() || message->value("content", std::string()) != last) continue;
            return Conversation::fromJson(item);
        }
        return std::nullopt;
    }

    state::Subscription lifecycle;
    std::unique_ptr<HistoryConversationPageModel> pane;
};

// The chat with the person the demo account blocked opens with the composer off and the notice
// offering "Desbloquear"; unblocking on the server gives the composer back.
TEST_F(ChatPageDemoDevServerTest, UnblockingAPeerTheUserBlockedGivesTheComposerBack) {
    const std::optional<Conversation> blocked = directChatEndingWith("Beleza, fechado.");
    ASSERT_TRUE(blocked.has_value());
    std::vector<QString> notices;
    pane = makeHistoryConversationPage(*container, *blocked, false,
                                       [&](const QString& text) { notices.push_back(text); });
    const auto chat = [this] { return pane ? pane->liveChat() : nullptr; };
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return chat() && chat()->availability()->unblockOffered();
    })) << "mode " << static_cast<int>(pane->mode()) << server.stderrTail().toStdString();
    EXPECT_FALSE(chat()->available());
    EXPECT_FALSE(chat()->composerEnabled());
    EXPECT_FALSE(chat()->header()->callButtonsVisible());
    EXPECT_EQ(chat()->availability()->noticeTitle(), QStringLiteral("Você pausou esta conexão."));

    chat()->availability()->unblock();
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return chat() && chat()->available() && chat()->composerEnabled() && !chat()->availability()->unblocking();
    })) << server.stderrTail().toStdString();
    EXPECT_FALSE(chat()->availability()->unblockOffered());
    EXPECT_TRUE(notices.empty());
    const QString peerId = chat()->availability()->directTargetUserId().value_or(QString());
    const auto status = server.control("GET", QStringLiteral("/api/v1/users/%1/block-status").arg(peerId), nullptr,
                                       ana.accessToken);
    EXPECT_EQ(status.body.value("blockedByMe", true), false) << status.body.dump();
}

}  // namespace
}  // namespace trivalo::conversations
