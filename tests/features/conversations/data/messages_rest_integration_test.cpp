/*
 * Runs RemoteMessagesDataSource against the server that the RestSourcesTest fixture provides, so
 * requests, stored data and refusals are checked together. SetUp opens a direct conversation with
 * Rui, and the tests work in it through the fixture's client, which acts as Ana. Where a test
 * needs history, old messages or blocks, it puts them into the server's collections with seed()
 * before making its calls. Results are checked on the returned messages, on a page fetched again,
 * or in the stored collection.
 */
#include "conversations_rest_fixture.h"
#include "features/conversations/data/conversations_remote_data_source.h"
#include "features/conversations/data/messages_remote_data_source.h"
#include "support/task_waiting.h"

#include <QUuid>

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::waitForTask;
namespace texts = messages_texts;

// A new value on every call keeps separate sends separate, since the server stores a repeated
// client id only once. A test of repetition must keep the value and pass it twice.
QString newClientId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

class MessagesRestTest : public RestSourcesTest {
protected:
    // The base SetUp has to run first, because the client and Rui's id are used right after it.
    // Creating the conversation here gives each test a valid conversationId.
    void SetUp() override {
        RestSourcesTest::SetUp();
        RemoteConversationsDataSource conversations(client);
        conversationId = waitForTask(conversations.createDirect(ruiId)).id;
    }

    // Takes message tasks only, as no test here expects a page to fail. The availability is
    // written only when a MessagesException is caught.
    QString failureOf(QCoro::Task<ChatMessage> task, std::optional<DirectConnectionAvailability>* availability = nullptr) {
        try {
            waitForTask(std::move(task));
        } catch (const MessagesException& failure) {
            if (availability) *availability = failure.availability();
            return failure.message();
        }
        ADD_FAILURE() << "the call succeeded";
        return {};
    }

    ChatMessage send(RemoteMessagesDataSource& source, const QString& text) {
        return waitForTask(source.sendText(conversationId, newClientId(), text));
    }

    QString conversationId;
};

TEST_F(MessagesRestTest, TheSameClientIdIsStoredOnce) {
    RemoteMessagesDataSource messages(client);
    const QString clientId = newClientId();
    const ChatMessage first = waitForTask(messages.sendText(conversationId, clientId, QStringLiteral("  olá  ")));
    // Repeating a send with the same client id is not an error: the server answers with the
    // message it already has, so both ids agree and the collection holds one entry.
    const ChatMessage repeated = waitForTask(messages.sendText(conversationId, clientId, QStringLiteral("olá")));
    EXPECT_EQ(first.content(), QStringLiteral("olá"));
    EXPECT_EQ(first.clientId(), clientId);
    EXPECT_EQ(repeated.id(), first.id());
    EXPECT_EQ(collection("chat_messages").size(), 1u);
    const MessagePage page = waitForTask(messages.messagesPage(conversationId));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].id(), first.id());
}

TEST_F(MessagesRestTest, PagesWalkBackwardsThroughTheHistory) {
    // 35 messages are five more than a page of 30 holds. Ids and seconds are padded with zeros so
    // that their text order matches the number order: message 7 gets an id ending in 07 and the
    // second 07. The number also serves as the seconds field, so the loop must stay below 60.
    Json seeded = Json::array();
    for (int i = 0; i < 35; ++i) {
        seeded.push_back(Json{{"id", QStringLiteral("%1").arg(i, 24, 10, QLatin1Char('0')).toStdString()},
                              {"conversationId", utf8(conversationId)},
                              {"senderId", i % 2 == 0 ? utf8(anaId) : utf8(ruiId)},
                              {"content", "mensagem " + std::to_string(i)},
                              {"createdAt", QStringLiteral("2026-01-01T10:00:%1.000Z").arg(i, 2, 10, QLatin1Char('0')).toStdString()}});
    }
    seed(Json{{"collections", {{"chat_messages", seeded}}}});
    RemoteMessagesDataSource messages(client);
    const MessagePage newest = waitForTask(messages.messagesPage(conversationId));
    ASSERT_EQ(newest.items.size(), 30);
    EXPECT_TRUE(newest.hasMore);
    // The first page holds the newest 30 messages, 5 to 34, with the oldest of them in front. Its
    // cursor then leads back to the remaining five, 0 to 4.
    EXPECT_EQ(newest.items.front().content(), QStringLiteral("mensagem 5"));
    EXPECT_EQ(newest.items.back().content(), QStringLiteral("mensagem 34"));
    ASSERT_TRUE(newest.nextCursor.has_value());
    const MessagePage oldest = waitForTask(messages.messagesPage(conversationId, newest.nextCursor));
    ASSERT_EQ(oldest.items.size(), 5);
    EXPECT_FALSE(oldest.hasMore);
    EXPECT_EQ(oldest.items.front().content(), QStringLiteral("mensagem 0"));
}

TEST_F(MessagesRestTest, EditReactAndDelete) {
    RemoteMessagesDataSource messages(client);
    const ChatMessage sent = send(messages, QStringLiteral("primeiro"));

    const ChatMessage edited = waitForTask(messages.editText(sent.id(), QStringLiteral("  segundo ")));
    EXPECT_EQ(edited.content(), QStringLiteral("segundo"));
    EXPECT_TRUE(edited.editedAt().has_value());

    // A second client with Rui's token, so that two users react to the same message.
    RemoteMessagesDataSource ruiMessages(clientFor(QStringLiteral("token-rui")));
    waitForTask(ruiMessages.addReaction(QStringLiteral("❤️"), sent.id()));
    const ChatMessage reacted = waitForTask(messages.addReaction(QStringLiteral("👍"), sent.id()));
    ASSERT_EQ(reacted.reactions().size(), 2);
    // A user has one reaction per message, so a new one replaces the old. Rui's heart and Ana's
    // thumb make two groups; when Ana changes to the heart, the thumb group disappears and the
    // heart group lists Rui, then Ana. Removing Ana's reaction leaves Rui alone in it.
    const ChatMessage replaced = waitForTask(messages.addReaction(QStringLiteral("❤️"), sent.id()));
    ASSERT_EQ(replaced.reactions().size(), 1);
    EXPECT_EQ(replaced.reactions()[0].userIds(), (QStringList{ruiId, anaId}));
    const ChatMessage unreacted = waitForTask(messages.removeReaction(sent.id()));
    ASSERT_EQ(unreacted.reactions().size(), 1);
    EXPECT_EQ(unreacted.reactions()[0].userIds(), QStringList{ruiId});

    // Rui belongs to the conversation but did not write the message, so the server refuses his
    // edit.
    EXPECT_EQ(failureOf(ruiMessages.editText(sent.id(), QStringLiteral("meu"))), texts::forbidden);

    const ChatMessage deleted = waitForTask(messages.deleteMessage(sent.id(), [] { return true; }));
    EXPECT_TRUE(deleted.deletedAt().has_value());
    EXPECT_TRUE(deleted.content().isEmpty());
    // A deleted message stays in the history: the page still returns it, with deletedAt set and
    // its text gone.
    EXPECT_TRUE(waitForTask(messages.messagesPage(conversationId)).items[0].deletedAt().has_value());
}

TEST_F(MessagesRestTest, ServerRefusals) {
    // The seeded conversation joins Rui and Eva, so Ana is not a member and her send is forbidden.
    // The seeded message is Ana's own but dates from 2020, so its deletion is refused because of
    // its age and not because of its sender.
    seed(Json{{"collections",
               {{"chat_conversations",
                 Json::array({Json{{"id", "c0c0c0c0c0c0c0c0c0c0c0c0"}, {"type", "direct"},
                                   {"memberIds", {utf8(ruiId), utf8(evaId)}}}})},
                {"chat_messages",
                 Json::array({Json{{"id", "d0d0d0d0d0d0d0d0d0d0d0d0"}, {"conversationId", utf8(conversationId)},
                                   {"senderId", utf8(anaId)}, {"content", "antiga"},
                                   {"createdAt", "2020-01-01T10:00:00.000Z"}}})}}}});
    RemoteMessagesDataSource messages(client);
    // The attachment row sends no text, which gets past the local check for blank messages because
    // an attachment id is present; the refusal is the server's. An unknown message gives the same
    // text as an unknown conversation.
    struct Case { const char* name; std::function<QCoro::Task<ChatMessage>()> call; QString text; };
    const Case cases[] = {
        {"unknown conversation",
         [&] { return messages.sendText(QStringLiteral("f0f0f0f0f0f0f0f0f0f0f0f0"), newClientId(), QStringLiteral("oi")); },
         texts::conversationNotFound},
        {"someone else's conversation",
         [&] { return messages.sendText(QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0"), newClientId(), QStringLiteral("oi")); },
         texts::forbidden},
        {"unknown attachment",
         [&] { return messages.sendText(conversationId, newClientId(), QString(), {{QStringLiteral("nope")}, {}, {}}); },
         texts::invalidData},
        {"delete after 24 hours",
         [&] { return messages.deleteMessage(QStringLiteral("d0d0d0d0d0d0d0d0d0d0d0d0")); }, texts::deleteWindowExpired},
        {"react to an unknown message",
         [&] { return messages.addReaction(QStringLiteral("👍"), QStringLiteral("../d0d0d0d0d0d0d0d0d0d0d0")); },
         texts::conversationNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.call()), c.text) << c.name;

    // Needs a client of its own, as the token belongs to the client and not to the call.
    RemoteMessagesDataSource signedOut(clientFor(QStringLiteral("stale-token")));
    EXPECT_EQ(failureOf(signedOut.sendText(conversationId, newClientId(), QStringLiteral("oi"))), texts::sessionExpired);
}

TEST_F(MessagesRestTest, BlockedConnectionsRefuseSends) {
    RemoteMessagesDataSource messages(client);
    // Who blocked whom decides the outcome. Here Rui blocked Ana, so Ana learns only that the
    // connection is unavailable. In the second half Ana is the blocker and gets the paused state
    // instead. The entry's id is the blocker's id, a colon and the blocked user's id.
    seed(Json{{"collections", {{"chat_blocks", Json::array({Json{{"id", utf8(ruiId + QLatin1Char(':') + anaId)},
                                                              {"blockerId", utf8(ruiId)}, {"blockedId", utf8(anaId)}}})}}}});
    std::optional<DirectConnectionAvailability> availability;
    EXPECT_EQ(failureOf(messages.sendText(conversationId, newClientId(), QStringLiteral("oi")), &availability),
              texts::connectionUnavailable);
    EXPECT_EQ(availability, DirectConnectionAvailability::unavailable);

    server->reset();
    // Called by hand because the reset takes place in the middle of a test. It creates the
    // conversation anew and updates conversationId, so it must come before the next seed and send.
    // The source is then built again from the current client.
    SetUp();
    seed(Json{{"collections", {{"chat_blocks", Json::array({Json{{"id", utf8(anaId + QLatin1Char(':') + ruiId)},
                                                              {"blockerId", utf8(anaId)}, {"blockedId", utf8(ruiId)}}})}}}});
    RemoteMessagesDataSource again(client);
    EXPECT_EQ(failureOf(again.sendText(conversationId, newClientId(), QStringLiteral("oi")), &availability),
              texts::connectionPaused);
    EXPECT_EQ(availability, DirectConnectionAvailability::pausedByCurrentUser);
    // A refused send must leave nothing stored. Checked after the reset, this speaks for the
    // second send.
    EXPECT_TRUE(collection("chat_messages").empty());
}

}  // namespace
}  // namespace trivalo::conversations::testing
