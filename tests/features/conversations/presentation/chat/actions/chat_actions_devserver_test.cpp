/*
 * Exercises the chat page's message actions end to end: a test picks an entry on the action sheet
 * and then polls until the effect appears on the server, in the page or in the session's
 * providers. The fixture seeds its data over HTTP before the session starts, so the page has a
 * message to load when it opens. The page's view is read through shown() and the server's through
 * messagesOnServer(), and a test may need both, since a change can reach one before the other.
 * Nothing completes synchronously, so each step waits for its own sign of completion before the
 * next one starts.
 */
#include "features/conversations/presentation/chat/chat_page_sources.h"

#include "../../../application/api_mode_session_fixture.h"
#include "core/async/scheduler.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/local_outbox_hooks.h"
#include "features/conversations/application/messages_controller.h"
#include "features/conversations/application/preferred_reaction.h"
#include "features/conversations/application/starred_messages.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

QString u(const char* text) { return QString::fromUtf8(text); }

// Ana signed in in API mode with her direct conversation with Rui, who wrote first, and her chat
// with him open as the home's pane opens it.
class ChatActionsDevServerTest : public testing::ApiModeSessionTest {
protected:
    // ASSERT macros leave only the function they stand in, so the helpers' fatal failures are
    // turned into an exit from SetUp by ASSERT_NO_FATAL_FAILURE. The conversation must exist
    // before the message is posted, since its id goes into the body.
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
        ruiMessageId = QString::fromStdString(sent.body.at("id").get<std::string>());
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
        // The lease is held in a member for the whole test, because the reply and the edit are
        // sent through the composer and its outbox.
        outboxLease = startOutboxBootstrap(*scope->container());
        ChatPageParameters parameters;
        parameters.conversation = conversation;
        chat = makeChatPage(*container, std::move(parameters), ChatPageHost{[this](const QString& text) {
                                notices.push_back(text);
                            }});
        // Waiting for the composer as well as the message lets a test type and send at once.
        ASSERT_TRUE(waitUntil([&] { return shown(u("olá, Ana")) && chat->composer()->enabled(); }))
            << server.stderrTail().toStdString();
    }

    void TearDown() override {
        // The page goes before the lease, and both before the base fixture ends the session they
        // were built on.
        chat.reset();
        outboxLease.reset();
        ApiModeSessionTest::TearDown();
    }

    // The presented message whose text starts with `start`; the test ends each frame itself.
    std::optional<ChatMessage> shown(const QString& start) {
        // Updates waiting for a frame are run first, so the list read below is current. This also
        // makes shown() usable directly as a polling condition: it gives null until the message
        // arrives.
        async::flushFrameCallbacks();
        for (const ChatMessage& m : chat->presentedMessages()) {
            if (m.content().startsWith(start)) return m;
        }
        return std::nullopt;
    }

    // Opens the sheet on the message shown with `start` and chooses `key`.
    void choose(const QString& start, const QString& key) {
        // The message must already be presented; choose() does not wait for it.
        const std::optional<ChatMessage> m = shown(start);
        ASSERT_TRUE(m.has_value()) << start.toStdString();
        // A message is addressed by its client id when it has one, and by its id otherwise.
        chat->requestMessageActions(m->clientId().isEmpty() ? m->id() : m->clientId());
        ASSERT_TRUE(chat->messageActions()->open());
        chat->messageActions()->choose(key);
        // The sheet closing is the sign that it took the key.
        EXPECT_FALSE(chat->messageActions()->open()) << key.toStdString() << " is offered";
    }

    // Read with Ana's token. A body without items counts as an empty list, so a polling caller
    // simply tries again, but a status other than 200 in a single poll already fails the test.
    Json messagesOnServer() {
        const auto listed = server.control(
            "GET", QStringLiteral("/api/v1/conversations/%1/messages").arg(conversation.id), nullptr, ana.accessToken);
        EXPECT_EQ(listed.status, 200) << listed.body.dump();
        return listed.body.contains("items") ? listed.body.at("items") : Json::array();
    }
    std::optional<Json> onServer(const QString& id) {
        for (const Json& m : messagesOnServer()) {
            if (QString::fromStdString(m.value("id", std::string())) == id) return m;
        }
        return std::nullopt;
    }

    SeededUser rui;
    Conversation conversation;
    QString ruiMessageId;
    std::shared_ptr<void> outboxLease;
    // Texts the page asked its host to show, in order; empty means that no action raised a notice.
    std::vector<QString> notices;
    std::unique_ptr<ChatPageModel> chat;
};

// The sheet leads with the server's preferred reaction; choosing another in the picker stores it
// on the server, and the next sheet leads with it.
TEST_F(ChatActionsDevServerTest, ThePreferredReactionRoundTripsThroughThePicker) {
    // The preference is settled before the sheet opens, so the picker starts from a known emoji.
    ASSERT_TRUE(waitUntil([&] { return currentPreferredReaction(*container) == u("👍"); }));
    choose(u("olá"), QStringLiteral("customize-reaction"));
    DefaultReactionPickerModel* picker = chat->messageActions()->picker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return picker->open(); }));
    EXPECT_EQ(picker->currentEmoji(), u("👍"));
    picker->select(u("🔥"));
    // The picker closes once the choice is accepted; if it stays open, its error text explains the
    // failure.
    ASSERT_TRUE(waitUntil([&] { return !picker->open(); })) << picker->errorText().toStdString();
    EXPECT_TRUE(picker->errorText().isEmpty());
    const auto stored = server.control("GET", QStringLiteral("/api/v1/messages/reaction-preference"), nullptr,
                                       ana.accessToken);
    // The whole body is compared, so an additional field would fail this too.
    EXPECT_EQ(stored.body, (Json{{"emoji", "🔥"}}));
    // The server having the new emoji does not mean the provider has it yet, and the next sheet is
    // opened only after it does.
    ASSERT_TRUE(waitUntil([&] { return currentPreferredReaction(*container) == u("🔥"); }));

    const std::optional<ChatMessage> m = shown(u("olá"));
    chat->requestMessageActions(m->clientId());
    ASSERT_FALSE(chat->messageActions()->quickReactionItems().empty());
    EXPECT_EQ(chat->messageActions()->quickReactionItems().front().emoji, u("🔥"));
    chat->messageActions()->dismiss();
}

// A quick reaction reaches the server on Rui's message, and the star goes to Ana's starred store.
TEST_F(ChatActionsDevServerTest, AQuickReactionAndAStarLandWhereTheyBelong) {
    choose(u("olá"), QStringLiteral("reaction:❤️"));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Json> m = onServer(ruiMessageId);
        // A message without reactions is not an error here, only a reason to poll again.
        if (!m || !m->contains("reactions")) return false;
        for (const Json& r : m->at("reactions")) {
            if (r.value("emoji", std::string()) != "❤️" || !r.contains("userIds")) continue;
            for (const Json& user : r.at("userIds")) {
                if (user == ana.id.toStdString()) return true;
            }
        }
        return false;
    })) << server.stderrTail().toStdString();

    choose(u("olá"), QStringLiteral("star"));
    // The star is looked up in the session's store, whereas the reaction above was looked up on
    // the server.
    const std::shared_ptr<StarredMessages> stars = container->read(starredMessagesProvider);
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<ChatMessage> m = shown(u("olá"));
        return m && stars->isStarred(conversation.id, *m);
    }));
    EXPECT_TRUE(notices.empty());
}

// "Responder" makes the next text an answer to Rui's message; "Editar" on Ana's own message loads
// it into the composer and saves the change on the server.
TEST_F(ChatActionsDevServerTest, ReplyThenEditThroughTheSheet) {
    choose(u("olá"), QStringLiteral("reply"));
    // Sending before the reply is in place would post an ordinary message without replyTo.
    ASSERT_TRUE(waitUntil([&] { return chat->replying(); }));
    // The number equals the length of the text in QString units: 8 for "tudo bem", and 10 for
    // "tudo ótimo" below, where the accented letter counts once although it takes two bytes in
    // UTF-8.
    chat->composer()->userEdited(QStringLiteral("tudo bem"), 8);
    chat->composer()->send();
    // Fetches the list again on each call, so it can be polled, and the checks after the wait read
    // fresh answers.
    const auto answer = [&]() -> std::optional<Json> {
        for (const Json& m : messagesOnServer()) {
            if (m.value("content", std::string()) == "tudo bem") return m;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return answer().has_value(); })) << server.stderrTail().toStdString();
    ASSERT_TRUE(answer()->contains("replyTo")) << answer()->dump();
    EXPECT_EQ(QString::fromStdString(answer()->at("replyTo").value("messageId", std::string())), ruiMessageId);

    // Edit the server's copy, once the outbox's has given way to it.
    const auto serverCopy = [&]() -> std::optional<ChatMessage> {
        const std::optional<ChatMessage> m = shown(u("tudo bem"));
        // The null test must come first, as the other two read the message. A local id or a
        // remaining outbox record means that the page still shows the outbox's copy.
        if (!m || m->id().startsWith(QStringLiteral("local:")) || chat->composer()->localOutboxRecord(*m)) return std::nullopt;
        return m;
    };
    // The composer must be empty first, so that the "tudo bem" awaited after choosing the edit is
    // text the edit loaded and not what was left from sending the reply.
    ASSERT_TRUE(waitUntil([&] { return serverCopy().has_value() && chat->composer()->text().isEmpty(); }));
    choose(u("tudo bem"), QStringLiteral("edit"));
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return chat->editing() && chat->composer()->text() == QStringLiteral("tudo bem");
    }));
    chat->composer()->userEdited(QStringLiteral("tudo ótimo"), 10);
    chat->composer()->send();
    ASSERT_TRUE(waitUntil([&] {
        for (const Json& m : messagesOnServer()) {
            if (m.value("content", std::string()) == "tudo ótimo") return true;
        }
        return false;
    })) << server.stderrTail().toStdString();
    // The server holds the new text at this point; the page must also show it and leave editing
    // mode.
    ASSERT_TRUE(waitUntil([&] { return shown(u("tudo ótimo")).has_value() && !chat->editing(); }));
}

}  // namespace
}  // namespace trivalo::conversations
