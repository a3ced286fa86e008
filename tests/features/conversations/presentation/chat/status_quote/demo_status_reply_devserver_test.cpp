/*
 * Follows a story reply from the development server to the row that a chat would show. The fixture
 * creates the demo home and signs its account in; the test then finds the direct chat with the
 * second user, parses its messages and feeds them to the row builder together with a quote
 * function. The same input is built into rows twice, first in Portuguese and then in English.
 */
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"

#include "support/dev_server.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using Json = nlohmann::ordered_json;
using testing::DevServer;

// The demo account signed in on the development backend's demo home; the second user's reply
// to the demo account's photo story reaches the chat's rows as a quote.
class DemoStatusReplyTest : public ::testing::Test {
protected:
    DevServer server;
    async::FakeClock clock;
    QString token;
    QString demoId;
    QString ruiId;

    void SetUp() override {
        // Comes before the sign-in because its answer supplies both user ids, which the test needs
        // to tell who wrote the reply and whose story it cites.
        const auto demo = server.control("POST", QStringLiteral("/__dev/demo"));
        ASSERT_EQ(demo.status, 201) << demo.body.dump();
        demoId = QString::fromStdString(demo.body.at("account").at("id").get<std::string>());
        ruiId = QString::fromStdString(demo.body.at("secondUser").at("id").get<std::string>());
        token = server.signInWithEmailCode(QStringLiteral("demo@trivalo.test"));
    }
};

TEST_F(DemoStatusReplyTest, TheSecondUsersReplyToAStoryShowsAsAQuoteOfThatStory) {
    const auto conversations = server.control("GET", QStringLiteral("/api/v1/conversations?scope=active"), nullptr, token);
    ASSERT_EQ(conversations.status, 200);
    std::optional<Conversation> chat;
    for (const Json& item : conversations.body.at("items")) {
        const Conversation conversation = Conversation::fromJson(item);
        // Groups are skipped because the second user could be a member there too, and only the
        // direct chat is wanted.
        if (conversation.isGroup()) continue;
        for (const Contact& member : conversation.members) {
            if (member.id == ruiId) chat = conversation;
        }
    }
    ASSERT_TRUE(chat);
    const auto answer = server.control(
        "GET", QStringLiteral("/api/v1/conversations/%1/messages?limit=100").arg(chat->id), nullptr, token);
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    ChatRowsInput in;
    for (const Json& item : answer.body.at("items")) in.messages.append(ChatMessage::fromJson(item));
    in.conversation = *chat;
    in.userId = demoId;
    in.statusPreviewEnabled = true;
    // The product's stories: none in this build, so the quote stands for the story's kind.
    ChatStatusQuotes quotes(nullptr, &clock);
    // Captures `quotes` by reference, so it must live as long as `in` is used to build rows; both
    // last to the end of the test.
    in.statusQuoteFor = [&quotes](const ChatStatusQuoteInputs& quote) { return quotes.quoteFor(quote); };

    QString ruiName;
    for (const Contact& member : chat->members) {
        if (member.id == ruiId) ruiName = member.name;
    }
    // Returns a copy of the first story reply, because the rows passed in are a temporary that is
    // gone once the call's statement ends.
    const auto find = [](const std::vector<ChatMessageRow>& rows) -> std::optional<ChatMessageRow> {
        for (const ChatMessageRow& row : rows) {
            if (row.mainBlock == ChatMainBlock::statusReply) return row;
        }
        return std::nullopt;
    };
    std::optional<ChatMessageRow> row = find(buildChatMessageRows(in));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->statusQuote.present());
    EXPECT_EQ(row->statusQuote.headerText(), ruiName + " respondeu ao seu status");
    EXPECT_EQ(row->statusQuote.kind(), "photo");
    EXPECT_EQ(row->statusQuote.badge(), "Foto");
    EXPECT_FALSE(row->statusQuote.unavailable());
    EXPECT_EQ(row->text, "Que vista linda!");

    ::trivalo::testing::InterfaceLanguage english(true);
    // Built again rather than read again, so that the header and the badge are made under the new
    // language.
    row = find(buildChatMessageRows(in));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusQuote.headerText(), ruiName + " replied to your status");
    EXPECT_EQ(row->statusQuote.badge(), "Photo");
}

}  // namespace
}  // namespace trivalo::conversations
