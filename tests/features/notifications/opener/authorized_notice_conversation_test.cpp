/*
 * Runs authorizedNoticeConversation against a scripted API client and checks both its answer and
 * the requests it sent. A test scripts a server answer first, then calls check(), which pairs a
 * session and a notice for the same account. An empty result means the notice may not open its
 * conversation, while a read that fails surfaces as an exception.
 */
#include "features/conversations/data/conversations_scripted_api_client.h"
#include "features/conversations/data/history_sync/history_sync_repository_exception.h"
#include "features/conversations/data/history_sync_wire_fixture.h"
#include "features/notifications/application/notice_chat_opener.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::notifications {
namespace {

namespace fx = conversations::testing;
using conversations::testing::ScriptedApiClient;
using trivalo::testing::waitForTask;

QString q(const std::string& text) { return QString::fromStdString(text); }

class AuthorizedNoticeConversationTest : public ::testing::Test {
protected:
    NoticeSession session() const {
        return NoticeSession{QStringLiteral("key"), q(fx::userA), 3, std::make_shared<NotificationDevices>(client)};
    }
    ChatNotice notice(const std::string& recipient = fx::userA) const {
        return ChatNotice{q(recipient), q(fx::conversationC), q(fx::oid(1))};
    }
    // The default isCurrent never goes stale, so a test passes its own when staleness is the
    // subject. An exception thrown by the task comes out of waitForTask, which the failed-read
    // test relies on.
    std::optional<conversations::Conversation> check(std::function<bool()> isCurrent = [] { return true; }) {
        return waitForTask(authorizedNoticeConversation(session(), notice(), std::move(isCurrent)));
    }

    // Shared with the NotificationDevices that session() builds on each call, so every request
    // lands in this one record.
    std::shared_ptr<ScriptedApiClient> client = std::make_shared<ScriptedApiClient>();
};

TEST_F(AuthorizedNoticeConversationTest, ReadsOneMessageOfTheProjectionAndAnswersItsConversation) {
    client->script(ScriptedApiClient::ok(fx::projectionJson({1})));
    const std::optional<conversations::Conversation> conversation = check();
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->id, q(fx::conversationC));
    ASSERT_EQ(client->sent().size(), 1u);
    EXPECT_EQ(client->last().path, QStringLiteral("/api/v1/history-sync/conversations/") + q(fx::conversationC));
    EXPECT_EQ(conversations::testing::queryText(client->last()), QStringLiteral("limit=1&schemaVersion=3"));
}

TEST_F(AuthorizedNoticeConversationTest, AConversationRemovedForTheUserOpensNothing) {
    // Starts from the projection that opens normally and changes just its visibility, so the empty
    // answer can come from nothing else.
    fx::WireJson body = fx::projectionJson({1});
    body["visibility"]["revision"] = 2;
    body["visibility"]["removedAt"] = fx::at(55);
    client->script(ScriptedApiClient::ok(body));
    EXPECT_FALSE(check());
}

TEST_F(AuthorizedNoticeConversationTest, NeverAsksTheServerForAnotherAccountOrAStaleCheck) {
    // The session belongs to user A, so a notice for user B is refused. A throwing isCurrent
    // counts as not current, and its exception stays inside the check.
    EXPECT_FALSE(waitForTask(authorizedNoticeConversation(session(), notice(fx::userB), [] { return true; })));
    EXPECT_FALSE(check([] { return false; }));
    EXPECT_FALSE(check([]() -> bool { throw std::runtime_error("gone"); }));
    EXPECT_TRUE(client->sent().empty());
}

TEST_F(AuthorizedNoticeConversationTest, ACheckThatFailsDuringTheReadOpensNothingWithoutAnError) {
    client->script(ScriptedApiClient::ok(fx::projectionJson({1})));
    // Current until the request has left, as when the person signs out while it is read.
    EXPECT_FALSE(check([client = client] { return client->sent().empty(); }));
    // One request proves the first look at isCurrent passed, so the empty answer comes from
    // looking again after the read.
    EXPECT_EQ(client->sent().size(), 1u);
}

TEST_F(AuthorizedNoticeConversationTest, AFailedReadReachesTheCaller) {
    client->script(ScriptedApiClient::failing(ScriptedApiClient::transport(network::ApiErrorKind::network)));
    EXPECT_THROW(check(), conversations::HistorySyncRepositoryException);

    // A successful answer without a usable projection is reported with the same exception type as
    // a transport failure.
    client->script(ScriptedApiClient::ok(fx::WireJson{{"status", "available"}}));
    EXPECT_THROW(check(), conversations::HistorySyncRepositoryException);
}

}  // namespace
}  // namespace trivalo::notifications
