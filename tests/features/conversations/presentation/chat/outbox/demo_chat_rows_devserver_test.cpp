/*
 * Checks the development backend's demo data against the app's own message reader. SetUp creates
 * the demo home, keeps both account ids and signs in, and each later request carries that token.
 * One test finds the direct chat with the second user and looks for every listed kind of message
 * in it; the other seeds a long conversation and reads its newest page. Messages go through
 * ChatMessage::fromJson, so a payload the app would refuse fails the test.
 */
#include "features/conversations/domain/chat_message.h"

#include "support/dev_server.h"

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::conversations {
namespace {

using Json = nlohmann::ordered_json;
using testing::DevServer;

std::string u(const QString& text) { return text.toStdString(); }

// The demo account signed in on the development backend's demo home, as a device does.
class DemoChatRowsTest : public ::testing::Test {
protected:
    // A fixture member, so each test works with its own DevServer object and signs in anew; the
    // ids and the token below belong to that one setup.
    DevServer server;
    QString token;
    QString demoId;
    QString ruiId;

    void SetUp() override {
        // The demo home has to exist before the sign-in, since this call creates the account that
        // the code is requested for. The answer also carries the id used to find the direct chat.
        const auto demo = server.control("POST", QStringLiteral("/__dev/demo"));
        ASSERT_EQ(demo.status, 201) << demo.body.dump();
        demoId = QString::fromStdString(demo.body.at("account").at("id").get<std::string>());
        ruiId = QString::fromStdString(demo.body.at("secondUser").at("id").get<std::string>());
        token = server.signInWithEmailCode(QStringLiteral("demo@trivalo.test"));
    }

    // Every message of a page, each through the app's strict reader.
    std::vector<ChatMessage> page(const QString& conversationId, int limit = 100) {
        const auto answer = server.control(
            "GET", QStringLiteral("/api/v1/conversations/%1/messages?limit=%2").arg(conversationId).arg(limit), nullptr,
            token);
        // A non-fatal check, because GoogleTest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        std::vector<ChatMessage> messages;
        for (const Json& item : answer.body.at("items")) {
            try {
                messages.push_back(ChatMessage::fromJson(item));
            } catch (const std::exception& error) {
                // A refused message is reported with its JSON and left out, and the loop goes on,
                // so one run names every message the reader rejects and the test still fails.
                ADD_FAILURE() << "refused: " << error.what() << " " << item.dump();
            }
        }
        return messages;
    }
};

TEST_F(DemoChatRowsTest, TheChatWithTheSecondUserReadsAsEveryKindOfRow) {
    const auto conversations = server.control("GET", QStringLiteral("/api/v1/conversations?scope=active"), nullptr, token);
    ASSERT_EQ(conversations.status, 200);
    QString rui;
    // The chat is found by its members, since the setup answer gives the second user's id but the
    // test holds no conversation id. Group chats are skipped even if that user is in them.
    for (const Json& item : conversations.body.at("items")) {
        if (item.at("type") != "direct") continue;
        for (const Json& member : item.at("members")) {
            if (member.at("id") == u(ruiId)) rui = QString::fromStdString(item.at("id").get<std::string>());
        }
    }
    // Without this, an unmatched user would lead to a request with an empty conversation id.
    ASSERT_FALSE(rui.isEmpty());
    const std::vector<ChatMessage> messages = page(rui);

    const struct {
        const char* kind;
        std::function<bool(const ChatMessage&)> is;
    } kinds[] = {
        {"reply", [](const ChatMessage& m) { return m.replyTo().has_value(); }},
        {"forward", [](const ChatMessage& m) { return m.forwardedFrom().has_value(); }},
        {"reactions", [](const ChatMessage& m) { return m.reactions().size() == 2; }},
        {"edit", [](const ChatMessage& m) { return m.editedAt().has_value(); }},
        {"deletion", [](const ChatMessage& m) { return m.deletedAt().has_value() && m.content().isEmpty(); }},
        {"sticker", [](const ChatMessage& m) { return m.isSticker(); }},
        {"poll", [](const ChatMessage& m) { return m.poll().has_value(); }},
        {"contact card", [](const ChatMessage& m) { return m.contactCard().has_value(); }},
        {"point", [](const ChatMessage& m) { return m.mapPoint().has_value(); }},
        {"status reply", [](const ChatMessage& m) { return m.statusReply().has_value(); }},
        {"picture",
         [](const ChatMessage& m) {
             // The sticker check keeps a sticker with a single image attachment from counting as a
             // picture.
             return !m.isSticker() && m.attachments().size() == 1 && m.attachments().first().kind == AttachmentKind::image;
         }},
        {"document",
         [](const ChatMessage& m) {
             return m.attachments().size() == 1 && m.attachments().first().kind == AttachmentKind::document;
         }},
    };
    // Each kind needs one matching message somewhere in the page. One message may satisfy several
    // kinds, and their order does not matter.
    for (const auto& kind : kinds) {
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), kind.is)) << kind.kind;
    }
}

TEST_F(DemoChatRowsTest, TheLongConversationReadsPageByPage) {
    const auto bulk = server.control("POST", QStringLiteral("/__dev/seed-bulk"), Json{{"messages", 10000}}, token);
    ASSERT_EQ(bulk.status, 201) << bulk.body.dump();
    EXPECT_EQ(bulk.body.at("created"), 10000);
    const QString id = QString::fromStdString(bulk.body.at("conversationId").get<std::string>());
    // Uses the default limit of 100, so of 10000 messages this holds the newest 100, with the
    // latest at the back: message 10000, whose text shows that it was edited.
    const std::vector<ChatMessage> newest = page(id);
    ASSERT_EQ(newest.size(), 100u);
    EXPECT_EQ(u(newest.back().content()), "Mensagem 10000 (corrigida)");
    EXPECT_TRUE(std::any_of(newest.begin(), newest.end(), [](const ChatMessage& m) { return m.replyTo().has_value(); }));
    EXPECT_TRUE(std::any_of(newest.begin(), newest.end(), [](const ChatMessage& m) { return !m.reactions().isEmpty(); }));
}

}  // namespace
}  // namespace trivalo::conversations
