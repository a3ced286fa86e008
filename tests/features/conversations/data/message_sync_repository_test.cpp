/*
 * Drives RemoteMessageSyncRepository through a scripted client, with no network involved. A test
 * queues an answer or a failure with script(), runs fetchPage() to its end through waitForTask,
 * and then checks the page, the recorded request or the text of the MessageSyncException. The
 * answer has to be queued before the fetch that consumes it. GoogleTest builds a new fixture for
 * each test, so client and repository carry nothing over.
 */
#include "conversations_scripted_api_client.h"
#include "features/conversations/data/message_sync_repository.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::waitForTask;
using testing::queryText;
using testing::ScriptedApiClient;
using S = ScriptedApiClient;
using network::ApiErrorKind;
using network::Json;
namespace texts = message_sync_texts;

Json message(const std::string& id) {
    return Json{{"id", id}, {"clientId", "k" + id}, {"conversationId", "c1"}, {"senderId", "u1"},
                {"content", "oi"}, {"createdAt", "2026-01-02T10:00:00.000Z"}};
}

class MessageSyncTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedApiClient> client = std::make_shared<ScriptedApiClient>();
    RemoteMessageSyncRepository repository{client};

    // Queues the answer itself, so a table row needs only JSON. An accepted page records a
    // non-fatal failure and returns an empty string, which lets the caller's loop go on to its
    // next row. Other exception types are not caught here and fail the test.
    QString failureOf(const Json& answer) {
        client->script(S::ok(answer));
        try {
            waitForTask(repository.fetchPage());
        } catch (const MessageSyncException& failure) {
            return failure.message();
        }
        ADD_FAILURE() << "the page was accepted: " << answer.dump();
        return {};
    }
};

TEST_F(MessageSyncTest, ReadsAPageAndSendsTheCursorOnlyWhenNotEmpty) {
    client->script(S::ok(Json{{"messages", {message("m1"), message("m2")}}, {"nextCursor", "7"}, {"hasMore", true}}));
    const MessageSyncPage page = waitForTask(repository.fetchPage(QStringLiteral("3")));
    EXPECT_EQ(page.messages.size(), 2);
    EXPECT_EQ(page.nextCursor, QStringLiteral("7"));
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(client->last().path, QStringLiteral("/api/v1/sync/messages"));
    EXPECT_EQ(queryText(client->last()), QStringLiteral("limit=30&after=3"));

    // An empty cursor must leave the after parameter out altogether: the query is just limit=30,
    // not limit=30&after=.
    client->script(S::ok(Json{{"messages", Json::array()}, {"nextCursor", nullptr}, {"hasMore", false}}));
    waitForTask(repository.fetchPage(QString()));
    EXPECT_EQ(queryText(client->last()), QStringLiteral("limit=30"));
}

TEST_F(MessageSyncTest, UnusableAnswers) {
    // Both start from a readable message and differ in one field, so the rejection can be traced
    // to it: broken lacks createdAt, badRetry has text in retryCount. One such element is enough
    // to reject the whole page.
    Json broken = message("m2");
    broken.erase("createdAt");
    Json badRetry = message("m3");
    badRetry["retryCount"] = "x";
    struct Case { const char* name; Json answer; QString text; };
    const Case cases[] = {
        {"array", Json::array(), texts::invalidAnswer},
        {"no hasMore", Json{{"messages", Json::array()}}, texts::invalidAnswer},
        {"numeric cursor", Json{{"messages", Json::array()}, {"nextCursor", 5}, {"hasMore", false}}, texts::invalidCursor},
        {"no messages", Json{{"hasMore", false}}, texts::invalidAnswer},
        {"element not an object", Json{{"messages", {1}}, {"hasMore", false}}, texts::invalidAnswer},
        {"unreadable message", Json{{"messages", {broken}}, {"hasMore", false}}, texts::invalidAnswer},
        {"type failure", Json{{"messages", {badRetry}}, {"hasMore", false}}, texts::invalidAnswer},
        {"same id twice", Json{{"messages", {message("m1"), message("m1")}}, {"hasMore", false}}, texts::duplicateMessage},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.answer), c.text) << c.name;
}

TEST_F(MessageSyncTest, TransportFailures) {
    struct Case { const char* name; network::ApiException failure; QString text; };
    const Case cases[] = {
        {"401", S::http(401), texts::sessionExpired},
        {"429", S::http(429), texts::tooManyAttempts},
        {"timeout", S::transport(ApiErrorKind::timeout), texts::cannotConnect},
        {"network", S::transport(ApiErrorKind::network), texts::cannotConnect},
        {"500", S::http(500), texts::syncFailed},
        {"404", S::http(404), texts::syncFailed},
    };
    // Only 401 and 429 have texts of their own among the statuses here; 404 and 500 share
    // syncFailed, while timeout and network failures share cannotConnect.
    for (const Case& c : cases) {
        client->script(S::failing(c.failure));
        try {
            waitForTask(repository.fetchPage());
            ADD_FAILURE() << c.name;
        } catch (const MessageSyncException& failure) {
            EXPECT_EQ(failure.message(), c.text) << c.name;
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
