/*
 * Checks RemoteMessagesDataSource against a scripted client: which request a call produces, how
 * answers are read and which user text a failure becomes. Tests queue an answer, run the returned
 * task through waitForTask or failureOf, and then inspect the result and the requests the client
 * recorded. Tasks may start running when they are created, so the answer must be queued before the
 * call is made. Calls that should be refused locally queue no answer and mostly check that nothing
 * was sent. The last test uses a probe with its own client instead of the fixture.
 */
#include "conversations_scripted_api_client.h"
#include "features/conversations/data/messages_remote_data_source.h"
#include "support/hostile_path_ids.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::waitForTask;
using testing::queryText;
using testing::ScriptedApiClient;
namespace texts = messages_texts;
using S = ScriptedApiClient;
using network::Json;
using network::ApiErrorKind;

// Smallest message the tests treat as readable. Tests erase a field such as senderId or createdAt
// from it to get an unreadable one.
Json message(const std::string& id, const std::string& content = "olá") {
    return Json{{"id", id},
                {"clientId", "client-" + id},
                {"conversationId", "c1"},
                {"senderId", "u1"},
                {"content", content},
                {"createdAt", "2026-01-02T10:00:00.000Z"}};
}

class MessagesSourceTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedApiClient> client = std::make_shared<ScriptedApiClient>();
    RemoteMessagesDataSource source{client};

    // A template because page calls and message calls return different task types. The
    // availability pointer is written only when a MessagesException arrives, and then it is
    // overwritten even if the exception carries none. After a success it keeps its old value, the
    // test is marked as failed and the returned text is empty.
    template<class T>
    QString failureOf(QCoro::Task<T> task, std::optional<DirectConnectionAvailability>* availability = nullptr) {
        try {
            waitForTask(std::move(task));
        } catch (const MessagesException& failure) {
            if (availability) *availability = failure.availability();
            return failure.message();
        }
        ADD_FAILURE() << "the call succeeded";
        return {};
    }
};

TEST_F(MessagesSourceTest, PageSkipsUnreadableElementsAndReadsNullsAsAbsent) {
    // Of the three elements, the number 5 and the message without senderId are dropped and m1
    // stays, so one bad element does not cost the user the page. The sync repository is stricter
    // and rejects such a page. The null flag reads as false and the null cursor as no cursor.
    Json invalid = message("m2");
    invalid.erase("senderId");
    client->script(S::ok(Json{{"items", Json::array({5, message("m1"), invalid})},
                             {"nextCursor", nullptr},
                             {"hasMore", nullptr}}));
    const MessagePage page = waitForTask(source.messagesPage(QStringLiteral("c/1")));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].id(), QStringLiteral("m1"));
    EXPECT_FALSE(page.hasMore);
    EXPECT_FALSE(page.nextCursor.has_value());
    // The slash in the id c/1 must arrive as %2F; left as it is, it would split the id into two
    // path segments.
    EXPECT_EQ(client->last().path, QStringLiteral("/api/v1/conversations/c%2F1/messages"));
    EXPECT_EQ(queryText(client->last()), QStringLiteral("limit=30"));
}

TEST_F(MessagesSourceTest, PageSendsAnEmptyCursorAsItIs) {
    client->script(S::ok(Json{{"items", Json::array()}, {"nextCursor", "m0"}, {"hasMore", true}}));
    // A given but empty cursor is not the same as no cursor: here before= is sent with no value,
    // while the call without the argument in the previous test sends limit=30 alone.
    const MessagePage page = waitForTask(source.messagesPage(QStringLiteral("c1"), QString()));
    EXPECT_EQ(queryText(client->last()), QStringLiteral("limit=30&before="));
    EXPECT_EQ(page.nextCursor, QStringLiteral("m0"));
    EXPECT_TRUE(page.hasMore);
}

TEST_F(MessagesSourceTest, UnusablePageAnswers) {
    // Three unusable shapes: a list at the top level, an object without items, and items that is
    // an object instead of a list.
    for (const Json& answer : {Json::array(), Json{{"nextCursor", nullptr}}, Json{{"items", Json::object()}}}) {
        client->script(S::ok(answer));
        EXPECT_EQ(failureOf(source.messagesPage(QStringLiteral("c1"))), texts::invalidMessagesAnswer) << answer.dump();
    }
    // A cursor or flag of another type is a fault of the server's code, not a user text.
    client->script(S::ok(Json{{"items", Json::array()}, {"hasMore", "yes"}}));
    // failureOf would not do here, since the JsonTypeError reaches the caller without being turned
    // into a MessagesException.
    EXPECT_THROW(waitForTask(source.messagesPage(QStringLiteral("c1"))), formatting::JsonTypeError);
}

TEST_F(MessagesSourceTest, SendBodies) {
    const MessageReply reply{QStringLiteral("m0"), QStringLiteral("u2"), QStringLiteral("Rui"), QStringLiteral("oi")};
    // Content is trimmed before sending: three spaces become an empty text, allowed because an
    // attachment goes with it, and oi with spaces around it becomes oi. With no attachments the
    // key is left out instead of being sent as an empty list.
    struct Case {
        const char* name;
        QString content;
        OutgoingMessageParts parts;
        Json body;
    };
    const Case cases[] = {
        {"blank text with an attachment", QStringLiteral("   "), {{QStringLiteral("att1")}, {}, {}},
         Json{{"conversationId", "c1"}, {"clientId", "k1"}, {"content", ""}, {"attachments", {"att1"}}}},
        {"no attachments key for an empty list", QStringLiteral("  oi  "), {},
         Json{{"conversationId", "c1"}, {"clientId", "k1"}, {"content", "oi"}}},
        {"reply and forward in order", QStringLiteral("oi"),
         {{QStringLiteral("a")}, reply, MessageForwardReference{QStringLiteral("m9")}},
         Json{{"conversationId", "c1"}, {"clientId", "k1"}, {"content", "oi"}, {"replyTo", reply.toJson()},
              {"forwardedFrom", {{"messageId", "m9"}}}, {"attachments", {"a"}}}},
    };
    for (const Case& c : cases) {
        client->script(S::ok(message("m1"), 201));
        waitForTask(source.sendText(QStringLiteral("c1"), QStringLiteral("k1"), c.content, c.parts));
        EXPECT_EQ(client->last().method, "POST") << c.name;
        EXPECT_EQ(client->last().path, QStringLiteral("/api/v1/messages")) << c.name;
        // Comparing the dumped text means that a difference in how the body is written out fails
        // the row, not just a difference in its values.
        EXPECT_EQ(client->last().body->dump(), c.body.dump()) << c.name;
    }
}

// Space, newline, space trims to nothing, and without an attachment there is nothing to send. The
// call must fail before it reaches the client, which the empty list of sent requests shows.
TEST_F(MessagesSourceTest, BlankSendWithoutAttachmentsSendsNothing) {
    EXPECT_EQ(failureOf(source.sendText(QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral(" \n "))),
              texts::emptyMessage);
    EXPECT_TRUE(client->sent().empty());
}

TEST_F(MessagesSourceTest, SendForAnEndedSessionSendsNothing) {
    // The check captures this variable by reference, so the same source sees the session change
    // when the flag flips below. The variable is declared before the source and so outlives it.
    bool current = false;
    RemoteMessagesDataSource bound(client, [&current] { return current; });
    EXPECT_EQ(failureOf(bound.sendText(QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("oi"))),
              texts::cannotConnect);
    EXPECT_TRUE(client->sent().empty());

    current = true;
    client->script(S::ok(message("m1"), 201));
    waitForTask(bound.sendText(QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("oi")));
    // The count must hold before the first element is read. It also confirms that the refused
    // attempt above left no request behind.
    ASSERT_EQ(client->sent().size(), 1u);
    EXPECT_TRUE(client->sent()[0].withDrain);
}

// A known error code decides before the bare status does: 409 alone means alreadySent, but 409
// with DIRECT_CONNECTION_UNAVAILABLE means connectionUnavailable. Likewise 403 alone is forbidden,
// while the expired window code gives its own text. Only the two DIRECT_CONNECTION codes carry an
// availability. All rows go through editText, including those whose text speaks of sending or
// deleting.
TEST_F(MessagesSourceTest, FailureTable) {
    using A = DirectConnectionAvailability;
    struct Case { const char* name; network::ApiException failure; QString text; std::optional<A> availability; };
    const Case cases[] = {
        {"window expired", S::http(403, QStringLiteral("MESSAGE_DELETE_WINDOW_EXPIRED")), texts::deleteWindowExpired, {}},
        {"time unavailable", S::http(409, QStringLiteral("MESSAGE_DELETE_TIME_UNAVAILABLE")), texts::deleteTimeUnavailable, {}},
        {"paused", S::http(409, QStringLiteral("DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER")), texts::connectionPaused,
         A::pausedByCurrentUser},
        {"unavailable beats 409", S::http(409, QStringLiteral("DIRECT_CONNECTION_UNAVAILABLE")),
         texts::connectionUnavailable, A::unavailable},
        {"401", S::http(401), texts::sessionExpired, {}},
        {"403", S::http(403), texts::forbidden, {}},
        {"404", S::http(404), texts::conversationNotFound, {}},
        {"409", S::http(409), texts::alreadySent, {}},
        {"422", S::http(422), texts::invalidData, {}},
        {"429", S::http(429), texts::tooManyAttempts, {}},
        {"timeout", S::transport(ApiErrorKind::timeout), texts::cannotConnect, {}},
        {"network", S::transport(ApiErrorKind::network), texts::cannotConnect, {}},
        {"500", S::http(500), texts::sendFailed, {}},
    };
    for (const Case& c : cases) {
        client->script(S::failing(c.failure));
        // Declared inside the loop so that a value from one row cannot pass for the result of the
        // next. The text check below must run first, because it is the call that fills this in.
        std::optional<A> availability;
        EXPECT_EQ(failureOf(source.editText(QStringLiteral("m1"), QStringLiteral("x")), &availability), c.text) << c.name;
        EXPECT_EQ(availability, c.availability) << c.name;
    }
}

TEST_F(MessagesSourceTest, EveryMessagePathEncodesItsId) {
    // Holds the two characters that would change the address if sent raw: the slash would start a
    // new segment and the question mark the query. Encoded, the id reads m%2F1%3Fx.
    const QString id = QStringLiteral("m/1?x");
    // The call is kept as a function, not as a finished task, so that it starts only after the
    // loop has queued its answer.
    struct Case { const char* name; std::function<QCoro::Task<ChatMessage>()> call; QByteArray method; QString path; };
    const Case cases[] = {
        {"edit", [&] { return source.editText(id, QStringLiteral(" novo ")); }, "PATCH", QStringLiteral("/api/v1/messages/m%2F1%3Fx")},
        {"delete", [&] { return source.deleteMessage(id); }, "PATCH", QStringLiteral("/api/v1/messages/m%2F1%3Fx/delete")},
        {"react", [&] { return source.addReaction(QStringLiteral("👍"), id); }, "PUT",
         QStringLiteral("/api/v1/messages/m%2F1%3Fx/reaction")},
        {"unreact", [&] { return source.removeReaction(id); }, "DELETE", QStringLiteral("/api/v1/messages/m%2F1%3Fx/reaction")},
    };
    for (const Case& c : cases) {
        client->script(S::ok(message("m1")));
        waitForTask(c.call());
        EXPECT_EQ(client->last().method, c.method) << c.name;
        EXPECT_EQ(client->last().path, c.path) << c.name;
    }
    // The indexes follow the order of the table: 0 is the edit, 1 the delete, 2 the reaction.
    // Moving a row means changing these lines too. The edit text is trimmed, and the delete
    // carries no body at all.
    EXPECT_EQ(*client->sent()[0].request.body, (Json{{"content", "novo"}}));
    EXPECT_FALSE(client->sent()[1].request.body.has_value());
    EXPECT_EQ(*client->sent()[2].request.body, (Json{{"emoji", "👍"}}));
}

TEST_F(MessagesSourceTest, SessionBoundDeleteForAnEndedSession) {
    // The session check is passed to this one call, as the fixture's source was built without one.
    // It reports the session as ended, so the call fails with the connection text and no answer
    // needs to be queued.
    EXPECT_EQ(failureOf(source.deleteMessage(QStringLiteral("m1"), [] { return false; })), texts::cannotConnect);
}

TEST_F(MessagesSourceTest, UnusableMessageAnswersUseTheOperationText) {
    Json broken = message("m1");
    broken.erase("createdAt");
    struct Case { const char* name; std::function<QCoro::Task<ChatMessage>()> call; QString text; };
    const Case cases[] = {
        {"send", [&] { return source.sendText(QStringLiteral("c1"), QStringLiteral("k"), QStringLiteral("oi")); },
         texts::invalidSendAnswer},
        {"edit", [&] { return source.editText(QStringLiteral("m1"), QStringLiteral("x")); }, texts::invalidEditAnswer},
        {"delete", [&] { return source.deleteMessage(QStringLiteral("m1")); }, texts::invalidDeleteAnswer},
        {"react", [&] { return source.addReaction(QStringLiteral("x"), QStringLiteral("m1")); }, texts::invalidReactionAnswer},
        {"unreact", [&] { return source.removeReaction(QStringLiteral("m1")); }, texts::invalidReactionAnswer},
    };
    // Each call is made twice, which needs a new task each time. An object without createdAt gives
    // the text of the operation, whereas an answer that is not an object gives the shared
    // invalidMessagesAnswer whatever the operation.
    for (const Case& c : cases) {
        client->script(S::ok(broken));
        EXPECT_EQ(failureOf(c.call()), c.text) << c.name;
        client->script(S::ok(Json::array()));
        EXPECT_EQ(failureOf(c.call()), texts::invalidMessagesAnswer) << c.name << " (not an object)";
    }
}

TEST(MessagesSourceIds, EveryIdStaysInsideItsPathSegment) {
    using Probe = ::trivalo::testing::HostileIdProbe;
    Probe probe;
    RemoteMessagesDataSource source(probe.client());
    // A refusal counts only if it is a MessagesException with the invalidData text; another text
    // or type does not match.
    const auto refused = Probe::refusedAs<MessagesException>(
        [](const MessagesException& failure) { return failure.message() == texts::invalidData; });
    // %1 marks the place of the id. The reaction and delete patterns are built by appending to
    // this one.
    const QString message = QStringLiteral("/api/v1/messages/%1");

    probe.check("page", "GET", QStringLiteral("/api/v1/conversations/%1/messages?limit=30"),
                [&](QString id) { return source.messagesPage(id); }, refused);
    probe.check("edit", "PATCH", message, [&](QString id) { return source.editText(id, QStringLiteral("novo")); },
                refused);
    probe.check("delete", "PATCH", message + QStringLiteral("/delete"),
                [&](QString id) { return source.deleteMessage(id); }, refused);
    probe.check("react", "PUT", message + QStringLiteral("/reaction"),
                [&](QString id) { return source.addReaction(QStringLiteral("👍"), id); }, refused);
    probe.check("unreact", "DELETE", message + QStringLiteral("/reaction"),
                [&](QString id) { return source.removeReaction(id); }, refused);
}

}  // namespace
}  // namespace trivalo::conversations
