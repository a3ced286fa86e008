#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include "chat_row_fixtures.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using test::message;
using test::Msg;

TEST(ChatMessageIdentityTest, ChatAndSearchIdentities) {
    struct Case {
        Msg msg;
        const char* chat;
        const char* search;
    };
    const Case cases[] = {
        // Confirmed copy of a message sent here: the chat keeps its client id, search the server's.
        {{.id = "s1", .clientId = "c1", .sender = "u1"}, "c1", "server:s1"},
        {{.id = "s1", .sender = "u1"}, "s1", "server:s1"},
        {{.clientId = "c-9", .sender = "u1"}, "c-9", "client:2:u1c-9"},
        // The length keeps a sender that ends like another one's client id apart.
        {{.clientId = "-9", .sender = "u1c"}, "-9", "client:3:u1c-9"},
        {{.clientId = "c1", .sender = ""}, "c1", "client:0:c1"},
        // Lengths count UTF-16 units, as every text length here does.
        {{.clientId = "c1", .sender = "\xF0\x9F\x98\x80"}, "c1", "client:2:\xF0\x9F\x98\x80" "c1"},
        {{.sender = "u1"}, "", "client:2:u1"},
    };
    for (const Case& c : cases) {
        const ChatMessage m = message(c.msg);
        EXPECT_EQ(chatMessageIdentity(m), QString::fromUtf8(c.chat)) << c.search;
        EXPECT_EQ(inChatSearchIdentity(m), QString::fromUtf8(c.search)) << c.search;
    }
    // The client form stays available for a message that has a server id.
    EXPECT_EQ(inChatSearchClientIdentity(message({.id = "s1", .clientId = "c-9", .sender = "u1"})),
              QStringLiteral("client:2:u1c-9"));
}

TEST(ChatMessageIdentityTest, OwnMessages) {
    struct Case {
        const char* sender;
        std::optional<QString> user;
        bool own;
    };
    const Case cases[] = {
        {"", std::nullopt, true},
        {"", QStringLiteral("u1"), true},
        {"u1", QStringLiteral("u1"), true},
        {"u1", QStringLiteral("u2"), false},
        {"u1", std::nullopt, false},
        {"u1", QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isOwnChatMessage(message({.sender = c.sender}), c.user), c.own)
            << c.sender << " / " << c.user.value_or(QStringLiteral("<none>")).toStdString();
    }
}

}  // namespace
}  // namespace trivalo::conversations
