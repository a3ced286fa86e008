/*
 * Runs the history sync reader against the fixture's server, first alone and then behind a
 * coordinator that stores into a FakeSession. SetUp gives each test the same four conversations
 * and five messages, and a reader for anaId, who is a member of three of them. The two reader
 * tests carry the epoch and cursors of one answer into later requests; the last test runs whole
 * passes and checks which conversations they report and where the checkpoint lands.
 */
#include "conversations_rest_fixture.h"
#include "features/conversations/data/history_sync/history_sync_coordinator.h"
#include "features/conversations/data/history_sync/history_sync_repository.h"
#include "history_sync_fake_session.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::waitForTask;

const QString directId = QStringLiteral("d2d2d2d2d2d2d2d2d2d2d2d2");
const QString groupId = QStringLiteral("e2e2e2e2e2e2e2e2e2e2e2e2");
const QString selfId = QStringLiteral("f2f2f2f2f2f2f2f2f2f2f2f2");
const QString foreignId = QStringLiteral("c2c2c2c2c2c2c2c2c2c2c2c2");

// Pads the second to two digits, so at(3) ends in :03.000Z. Values from 0 to 59 give a valid time.
std::string at(int second) { return "2026-03-01T10:00:" + QStringLiteral("%1").arg(second, 2, 10, QLatin1Char('0')).toStdString() + ".000Z"; }

// One number sets both id and time: n becomes 24 hex digits padded with zeros, and also the second
// of creation, so a higher n is both the later message and the higher id. For n = 10 the id ends
// in 0a.
Json message(int n, const QString& conversationId, const QString& senderId) {
    return Json{{"id", QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0')).toStdString()},
                {"conversationId", utf8(conversationId)}, {"senderId", utf8(senderId)},
                {"content", "mensagem " + std::to_string(n)}, {"createdAt", at(n)}};
}

class HistorySyncIntegrationTest : public RestSourcesTest {
protected:
    void SetUp() override {
        RestSourcesTest::SetUp();
        const auto conversation = [](const QString& id, const char* type, QStringList members) {
            Json json{{"id", utf8(id)}, {"type", type}, {"memberIds", Json::array()}, {"createdAt", at(0)},
                      {"updatedAt", at(0)}};
            for (const QString& member : members) json["memberIds"].push_back(utf8(member));
            return json;
        };
        Json group = conversation(groupId, "group", {anaId, ruiId, evaId});
        group["title"] = "Equipa";
        group["createdByUserId"] = utf8(anaId);
        group["roles"] = Json{{utf8(anaId), "owner"}};
        // foreignId leaves out anaId, and selfId has anaId alone; the tests rely on the first
        // being withheld and the second being seen as a self conversation.
        seed(Json{{"collections",
                   {{"chat_conversations",
                     Json::array({conversation(directId, "direct", {anaId, ruiId}), group,
                                  conversation(selfId, "direct", {anaId}),
                                  conversation(foreignId, "direct", {ruiId, evaId})})},
                    {"chat_messages",
                     Json::array({message(1, directId, anaId), message(2, directId, ruiId), message(3, directId, anaId),
                                  message(4, groupId, evaId), message(5, selfId, anaId)})}}}});
        reader = std::make_unique<HistorySyncRepository>(*client, anaId, [] { return true; });
    }

    // Built in SetUp, once the fixture has its client.
    std::unique_ptr<HistorySyncRepository> reader;
};

TEST_F(HistorySyncIntegrationTest, WalksTheFeedTheCatalogueAndEveryProjection) {
    const HistorySyncChangesPage feed = waitForTask(reader->changes(std::nullopt, std::nullopt));
    // One entry for each conversation anaId belongs to: the five messages add none of their own,
    // and foreignId is absent.
    EXPECT_EQ(feed.changes.size(), 3);
    EXPECT_FALSE(feed.hasMore);

    const HistorySyncCatalogPage catalogue = waitForTask(reader->catalog(std::nullopt, feed.epoch));
    EXPECT_EQ(catalogue.conversationIds, (QStringList{directId, groupId, selfId}));

    // The direct conversation in pages of two: the newest message rides along with the first.
    const HistorySyncProjection first = waitForTask(reader->projection(directId, 2, std::nullopt, feed.epoch));
    ASSERT_TRUE(first.isAvailable());
    // Three messages at two a page: the first answer brings 2 plus the newest, the second the 1
    // that remains, so the newest arrives twice.
    EXPECT_EQ(first.messages.size(), 3);
    EXPECT_TRUE(first.hasMore);
    EXPECT_GE(first.observedChangeRevision, feed.revision);
    // The direct conversation was seeded without a title, so this one has to come from its other
    // member.
    EXPECT_EQ(first.conversation->title, QStringLiteral("Rui"));
    const HistorySyncProjection second = waitForTask(reader->projection(directId, 2, first.nextCursor, feed.epoch));
    EXPECT_EQ(second.messages.size(), 1);
    EXPECT_FALSE(second.hasMore);

    const HistorySyncProjection group = waitForTask(reader->projection(groupId, 100, std::nullopt, feed.epoch));
    ASSERT_TRUE(group.conversation);
    EXPECT_TRUE(group.conversation->isGroup());
    EXPECT_EQ(group.conversation->memberCount, std::optional<std::int64_t>(3));
    const HistorySyncProjection self = waitForTask(reader->projection(selfId, 100, std::nullopt, feed.epoch));
    EXPECT_TRUE(self.conversation->isSelf);
    const HistorySyncProjection foreign = waitForTask(reader->projection(foreignId, 100, std::nullopt, feed.epoch));
    EXPECT_FALSE(foreign.isAvailable());

    // A change of the whole history reaches the feed as one entry of scope "history".
    const auto sent = server->control("POST", QStringLiteral("/__dev/history-sync/reset"),
                                      Json{{"userId", utf8(anaId)}, {"touch", true}});
    ASSERT_EQ(sent.status, 200);
    const HistorySyncChangesPage next = waitForTask(reader->changes(feed.nextCursor, feed.epoch));
    ASSERT_EQ(next.changes.size(), 1);
    EXPECT_EQ(next.changes[0].scope, HistorySyncChangeScope::history);
}

TEST_F(HistorySyncIntegrationTest, ReportsTheServersRefusals) {
    const HistorySyncChangesPage feed = waitForTask(reader->changes(std::nullopt, std::nullopt));
    // The catalogue call below meets this 429. The changes call later in the test expects a
    // different refusal, so the 429 must not last until then.
    server->control("POST", QStringLiteral("/__dev/history-sync/failures"),
                    Json{{"userId", utf8(anaId)}, {"status", 429}, {"retryAfter", 7}});
    try {
        waitForTask(reader->catalog(std::nullopt, feed.epoch));
        // Reached only if the call did not throw; without this line a missing refusal would pass
        // unnoticed.
        ADD_FAILURE() << "no rate limit";
    } catch (const HistorySyncRepositoryException& failure) {
        EXPECT_EQ(failure.code(), QStringLiteral("rate_limited"));
        EXPECT_EQ(failure.retryAfterSeconds(), std::optional<int>(7));
    }

    server->control("POST", QStringLiteral("/__dev/history-sync/reset"), Json{{"userId", utf8(anaId)}});
    try {
        waitForTask(reader->changes(feed.nextCursor, feed.epoch));
        ADD_FAILURE() << "no reset";
    } catch (const HistorySyncRepositoryException& failure) {
        EXPECT_EQ(failure.code(), QStringLiteral("reset_required"));
        EXPECT_EQ(failure.statusCode(), std::optional<int>(409));
    }
}

// Wraps the future from runOnce in a task, which waitForTask can wait for, and drops the result.
// The coordinator is held by reference and must outlive the task.
QCoro::Task<void> passOf(HistorySyncCoordinator& coordinator) {
    const async::Future<HistorySyncRunResult> pass = coordinator.runOnce();
    co_await pass;
}

TEST_F(HistorySyncIntegrationTest, PassesFollowTheServer) {
    FakeSession session;
    session.user = anaId;
    QStringList changed;
    HistorySyncCoordinator coordinator([] { return true; }, [&changed](const QString& id) { changed.append(id); },
                                       *reader, session);

    waitForTask(passOf(coordinator));
    // With no checkpoint stored, the first pass has to bring every conversation of the user, in
    // the ascending id order in which FakeSession hands out work.
    EXPECT_EQ(changed, (QStringList{directId, groupId, selfId}));
    ASSERT_TRUE(session.checkpoint);
    const std::int64_t first = session.checkpoint->revision();

    // Emptied so that the second pass is judged alone: nothing was added on the server, so no
    // conversation may be reported and the revision must stay.
    changed.clear();
    waitForTask(passOf(coordinator));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(session.checkpoint->revision(), first);

    // A new message in one conversation brings exactly that conversation back.
    seed(Json{{"collections", {{"chat_messages", Json::array({message(6, groupId, ruiId)})}}}});
    waitForTask(passOf(coordinator));
    EXPECT_EQ(changed, QStringList{groupId});
    EXPECT_GT(session.checkpoint->revision(), first);
}

}  // namespace
}  // namespace trivalo::conversations::testing
