/*
 * Runs the history import from end to end: a server seeded with conversations, the REST repository
 * as source, HistorySyncCoordinator in the middle and an encrypted local history as destination.
 * Each pass of the coordinator reads the server's changes and brings the local history up to date,
 * and the tests compare what the session's pages then return with what was seeded or sent. Two
 * pass-through classes sit between the coordinator and its neighbours, one to count plans and one
 * to lose a chosen read. The session has to be opened before the coordinator is built and to
 * outlive it, since both wrappers and coordinator work on references.
 */
#include "conversations_rest_fixture.h"
#include "features/conversations/data/history_sync/history_sync_coordinator.h"
#include "features/conversations/data/history_sync/history_sync_repository.h"
#include "features/conversations/data/history_sync/history_sync_repository_exception.h"
#include "features/conversations/data/local_history/history_factory.h"
#include "features/conversations/data/messages_remote_data_source.h"
#include "keyring_history_folder.h"
#include "support/task_waiting.h"

#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <map>

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::waitForTask;

// In string order directId comes before otherDirectId and groupId, which the comparisons with a
// sorted list of changed ids rely on.
const QString directId = QStringLiteral("d3d3d3d3d3d3d3d3d3d3d3d3");
const QString otherDirectId = QStringLiteral("d4d4d4d4d4d4d4d4d4d4d4d4");
const QString groupId = QStringLiteral("e3e3e3e3e3e3e3e3e3e3e3e3");
// A conversation between Rui and Eva. Ana is no member, so it must not turn up in her history.
const QString foreignId = QStringLiteral("c3c3c3c3c3c3c3c3c3c3c3c3");
const QString environmentId = QString(64, u'e');

// The direct conversation with Rui runs past one projection page, so its import spans several.
constexpr int longConversation = HistorySyncCoordinator::pageSize + 30;

// Turns a message number into a time, one second per number from 09:00 UTC, so a higher number is
// a newer message: at(75) is 09:01:15.
std::string at(int second) {
    const QDateTime start(QDate(2026, 4, 2), QTime(9, 0), Qt::UTC);
    return start.addSecs(second).toString(Qt::ISODateWithMs).toStdString();
}

QString text(int n) { return QStringLiteral("mensagem %1").arg(n); }

// The id is the number in hexadecimal, padded with zeros to 24 digits: message 26 ends in 1a after
// 22 zeros. A test can therefore rebuild the id of a seeded message from its number.
Json message(int n, const QString& conversationId, const QString& senderId) {
    return Json{{"id", QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0')).toStdString()},
                {"conversationId", utf8(conversationId)}, {"senderId", utf8(senderId)},
                {"content", utf8(text(n))}, {"createdAt", at(n)}};
}

Json conversation(const QString& id, const char* type, const QStringList& members) {
    Json json{{"id", utf8(id)}, {"type", type}, {"memberIds", Json::array()}, {"createdAt", at(0)}, {"updatedAt", at(0)}};
    for (const QString& member : members) json["memberIds"].push_back(utf8(member));
    return json;
}

// Wraps the coordinator's future in a task that waitForTask can run. The result is dropped, while
// a failure of the pass is thrown on to the caller.
QCoro::Task<void> passOf(HistorySyncCoordinator& coordinator) {
    const async::Future<HistorySyncRunResult> pass = coordinator.runOnce();
    co_await pass;
}

// Every stored conversation with the texts of its messages, newest first, read through the
// session's pages (small pages, so that page tokens are walked too).
std::map<QString, QStringList> storedHistory(LocalHistorySession& session) {
    std::map<QString, QStringList> stored;
    std::optional<QString> conversationToken;
    // The first request carries no token, and the walk ends when a page brings none. Three
    // conversations at two per page make two rounds, the second with one item.
    do {
        const auto page = waitForTask(session.conversations(2, conversationToken));
        for (const ConversationSummary& summary : page.items) {
            // Looking the id up creates its entry, so a conversation without messages shows up
            // with an empty list and is not mistaken for a missing one.
            QStringList& texts = stored[summary.id()];
            std::optional<QString> messageToken;
            do {
                const auto messages = waitForTask(session.messages(summary.id(), 2, messageToken));
                // Pages follow one another from newest to oldest, so appending keeps that order
                // over the whole conversation.
                for (const ChatMessage& item : messages.items) texts.append(item.content());
                messageToken = messages.nextPageToken;
            } while (messageToken);
        }
        conversationToken = page.nextPageToken;
    } while (conversationToken);
    return stored;
}

// Passes every call to the real session and counts the plans begun, which the store does not keep
// once they are committed.
class PlanCountingSession final : public HistorySyncSessionPort {
public:
    // Keeps a reference, so the session must live longer than this object.
    explicit PlanCountingSession(LocalHistorySession& session) : _session(session) {}

    int plansBegun = 0;

    QString userId() const override { return _session.userId(); }
    // The codes must come from the real session, so that the coordinator sees the same failures as
    // without the counter between them.
    std::optional<QString> failureCode(std::exception_ptr failure) const override {
        return _session.failureCode(std::move(failure));
    }
    // Like the other forwards, this returns the session's own task without awaiting it, so results
    // and failures reach the coordinator unchanged.
    QCoro::Task<std::optional<history::HistoryFeedCheckpoint>> feedCheckpoint() override {
        return _session.feedCheckpoint();
    }
    QCoro::Task<std::optional<QString>> serverEpoch() override { return _session.serverEpoch(); }
    QCoro::Task<std::optional<history::HistoryReconciliationPlan>> reconciliationPlan() override {
        return _session.reconciliationPlan();
    }
    QCoro::Task<history::HistoryReconciliationPlan> beginReconciliation(
        QString planId, std::optional<history::HistoryFeedCheckpoint> previous, history::HistoryFeedCheckpoint next,
        bool feedHasMore, std::optional<std::int64_t> broadRevision,
        std::map<QString, std::int64_t> requiredProjections) override {
        // Counted before the call goes on, so a plan the session refuses to begin counts as well.
        ++plansBegun;
        return _session.beginReconciliation(std::move(planId), std::move(previous), std::move(next), feedHasMore,
                                            broadRevision, std::move(requiredProjections));
    }
    QCoro::Task<history::HistoryReconciliationPlan> appendReconciliationCatalog(
        QString planId, std::int64_t catalogStep, std::optional<QString> requestCursor,
        std::optional<QString> nextCursor, bool hasMore, QStringList conversationIds) override {
        return _session.appendReconciliationCatalog(std::move(planId), catalogStep, std::move(requestCursor),
                                                    std::move(nextCursor), hasMore, std::move(conversationIds));
    }
    QCoro::Task<std::optional<history::HistoryReconciliationWork>> nextReconciliationWork(QString planId) override {
        return _session.nextReconciliationWork(std::move(planId));
    }
    QCoro::Task<std::optional<QString>> cursorForProjection(QString conversationId, QString streamId) override {
        return _session.cursorForProjection(std::move(conversationId), std::move(streamId));
    }
    QCoro::Task<history::ProjectionImportReceipt> importProjection(HistorySyncProjection projection,
                                                                   std::optional<QString> projectionCursor,
                                                                   history::ReconciliationPage page,
                                                                   QString streamId) override {
        return _session.importProjection(std::move(projection), std::move(projectionCursor), std::move(page),
                                         std::move(streamId));
    }
    QCoro::Task<void> restartReconciliationConversation(QString conversationId, std::optional<QString> nextCursor,
                                                        std::int64_t step, bool stagingUpgrade,
                                                        QString planId) override {
        return _session.restartReconciliationConversation(std::move(conversationId), std::move(nextCursor), step,
                                                          stagingUpgrade, std::move(planId));
    }
    QCoro::Task<history::HistoryFeedCheckpoint> completeReconciliation(QString planId) override {
        return _session.completeReconciliation(std::move(planId));
    }
    QCoro::Task<void> abandonReconciliation(QString planId) override {
        return _session.abandonReconciliation(std::move(planId));
    }
    QCoro::Task<void> skipReconciliationConversation(QString conversationId, QString planId) override {
        return _session.skipReconciliationConversation(std::move(conversationId), std::move(planId));
    }

private:
    LocalHistorySession& _session;
};

// The server's reads, except that one chosen projection read fails as a lost connection would.
class InterruptedSource final : public HistorySyncSource {
public:
    // Keeps a reference, so the wrapped source must live longer than this object.
    explicit InterruptedSource(HistorySyncSource& source) : _source(source) {}

    // The count never takes the value -1, so by default no read fails.
    int failingProjection = -1;  // counted from 0

    QString userId() const override { return _source.userId(); }
    QCoro::Task<HistorySyncChangesPage> changes(std::optional<QString> cursor, std::optional<QString> epoch) override {
        return _source.changes(std::move(cursor), std::move(epoch));
    }
    QCoro::Task<HistorySyncCatalogPage> catalog(std::optional<QString> cursor, std::optional<QString> epoch) override {
        return _source.catalog(std::move(cursor), std::move(epoch));
    }
    QCoro::Task<HistorySyncProjection> projection(QString conversationId, int pageSize, std::optional<QString> cursor,
                                                  std::optional<QString> epoch) override {
        // The count goes up with every call, the failing one included, and is not reset between
        // passes. With failingProjection at 1 the first read passes, the second fails, and the
        // third and later ones pass again, so a retry is not cut short a second time.
        if (_projections++ == failingProjection) {
            // This method is not a coroutine, so the exception leaves the call itself, before
            // there is a task to await.
            throw HistorySyncRepositoryException(history_sync_repository_codes::networkError);
        }
        return _source.projection(std::move(conversationId), pageSize, std::move(cursor), std::move(epoch));
    }

private:
    HistorySyncSource& _source;
    int _projections = 0;
};

// Runs one pass and gives the code it failed with, or an empty string when it finished. Exceptions
// of other types are not caught and fail the test.
QString passFailure(HistorySyncCoordinator& coordinator) {
    try {
        waitForTask(passOf(coordinator));
    } catch (const HistorySyncCoordinatorException& failure) {
        return failure.code();
    }
    return QString();
}

// A fresh history in a temporary folder, its key kept by the real key store under a group of its
// own (removed at the end) so that the test never touches the records of an installed app.
class HistoryImportIntegrationTest : public RestSourcesTest {
protected:
    void SetUp() override {
        RestSourcesTest::SetUp();
        Json group = conversation(groupId, "group", {anaId, ruiId, evaId});
        group["title"] = "Equipa";
        group["createdByUserId"] = utf8(anaId);
        // A braced pair whose first element is a string becomes a JSON object, so this is a map
        // from Ana's id to "owner", not an array.
        group["roles"] = Json{{utf8(anaId), "owner"}};
        Json messages = Json::array();
        // Ana writes the odd numbers and Rui the even ones, so message 1, the oldest, is Ana's own
        // and hers to edit.
        for (int n = 1; n <= longConversation; ++n) messages.push_back(message(n, directId, n % 2 ? anaId : ruiId));
        // The numbers carry on after the long conversation, which keeps the ids unique and makes
        // these messages newer than all of its own. The newest of all belongs to the conversation
        // Ana is not in.
        messages.push_back(message(longConversation + 1, groupId, evaId));
        messages.push_back(message(longConversation + 2, groupId, anaId));
        messages.push_back(message(longConversation + 3, otherDirectId, evaId));
        messages.push_back(message(longConversation + 4, foreignId, ruiId));
        seed(Json{{"collections",
                   {{"chat_conversations",
                     Json::array({conversation(directId, "direct", {anaId, ruiId}), group,
                                  conversation(otherDirectId, "direct", {anaId, evaId}),
                                  conversation(foreignId, "direct", {ruiId, evaId})})},
                    {"chat_messages", messages}}}});
    }

    // User and environment are the same at each call, so a second open within a test reaches the
    // same database. The generation is the caller's to choose, and a reopen passes a higher one.
    std::shared_ptr<LocalHistorySession> open(std::int64_t generation) {
        auto current = [] { return true; };
        return waitForTask(_folder.factory().openAuthenticated(environmentId, current, current, generation, anaId));
    }

    testing::KeyringHistoryFolder _folder;
};

TEST_F(HistoryImportIntegrationTest, ImportsTheAccountFollowsANewMessageAndKeepsItAcrossAReopen) {
    std::shared_ptr<LocalHistorySession> session = open(1);
    ASSERT_TRUE(session);
    // Starts from nothing, so whatever is found later was brought by a pass.
    EXPECT_TRUE(waitForTask(session->conversations(10, std::nullopt)).items.empty());

    HistorySyncRepository source(*client, anaId, [] { return true; });
    PlanCountingSession counted(*session);
    // Collects the ids the coordinator reports. The list is captured by reference and has to be
    // cleared before a pass whose reports are to be checked alone.
    QStringList changed;
    HistorySyncCoordinator coordinator([] { return true; }, [&changed](const QString& id) { changed.append(id); },
                                       source, counted);

    // First pass: everything Ana can see, nothing of the conversation she is not in.
    waitForTask(passOf(coordinator));
    // The order of the reports is not what is tested here, so they are sorted before the
    // comparison.
    changed.sort();
    EXPECT_EQ(changed, (QStringList{directId, otherDirectId, groupId}));
    // Texts are listed newest first: in the group, number longConversation + 2 stands before + 1,
    // and the loop for the long conversation counts down for the same reason.
    std::map<QString, QStringList> imported{{otherDirectId, {text(longConversation + 3)}},
                                            {groupId, {text(longConversation + 2), text(longConversation + 1)}}};
    for (int n = longConversation; n >= 1; --n) imported[directId].append(text(n));
    EXPECT_EQ(storedHistory(*session), imported);
    // Kept for comparison with the next checkpoint, whose revision must be higher.
    const auto firstCheckpoint = waitForTask(session->feedCheckpoint());
    ASSERT_TRUE(firstCheckpoint);

    const auto page = waitForTask(session->conversations(10, std::nullopt));
    for (const ConversationSummary& summary : page.items) {
        EXPECT_EQ(summary.isGroup(), summary.id() == groupId) << summary.id().toStdString();
        if (summary.id() == groupId) {
            EXPECT_EQ(summary.title(), QStringLiteral("Equipa"));
        }
    }

    // A message sent through the REST route brings exactly its conversation back.
    RemoteMessagesDataSource messages(client);
    const ChatMessage sent = waitForTask(messages.sendText(
        otherDirectId, QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("chegou agora")));
    changed.clear();
    waitForTask(passOf(coordinator));
    EXPECT_EQ(changed, QStringList{otherDirectId});
    std::map<QString, QStringList> expected = imported;
    // The new message is the newest of its conversation, so it goes to the front. The other
    // conversations must be exactly as the first pass left them.
    expected[otherDirectId].prepend(QStringLiteral("chegou agora"));
    EXPECT_EQ(storedHistory(*session), expected);
    // Of Ana's conversations this one already held the newest seeded message, so its place at the
    // top says little. It is the id of lastMessage, compared with the one the server returned,
    // that shows the new message arrived.
    const auto newest = waitForTask(session->conversations(1, std::nullopt));
    ASSERT_EQ(newest.items.size(), 1u);
    EXPECT_EQ(newest.items[0].id(), otherDirectId);
    ASSERT_TRUE(newest.items[0].lastMessage());
    EXPECT_EQ(newest.items[0].lastMessage()->id(), sent.id());
    const auto stored = waitForTask(session->messages(otherDirectId, 1, std::nullopt));
    ASSERT_EQ(stored.items.size(), 1u);
    EXPECT_EQ(stored.items[0].id(), sent.id());
    const auto secondCheckpoint = waitForTask(session->feedCheckpoint());
    ASSERT_TRUE(secondCheckpoint);
    EXPECT_GT(secondCheckpoint->revision(), firstCheckpoint->revision());

    // Nothing new: no plan, no change, the checkpoint stays.
    changed.clear();
    // Two passes with something to fetch have run by now, each with at least one plan of its own,
    // hence the lower bound of 2. The idle pass that follows must leave the number as it is.
    const int plansBefore = counted.plansBegun;
    EXPECT_GE(plansBefore, 2);
    waitForTask(passOf(coordinator));
    EXPECT_EQ(counted.plansBegun, plansBefore);
    EXPECT_TRUE(changed.isEmpty());
    // No plan may be left open in the store either, as the next pass would take it for unfinished
    // work.
    EXPECT_FALSE(waitForTask(session->reconciliationPlan()));
    EXPECT_EQ(waitForTask(session->feedCheckpoint()), secondCheckpoint);

    // The path depends on the session's scope, so it is worked out before the session is let go.
    const QString database = LocalHistoryFactory::databasePath(_folder.path(), session->access().scope().scopeId());
    waitForTask(session->close());
    session.reset();

    // The file is encrypted: it opens again only with the key record the key store kept.
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An unencrypted SQLite file begins with this text in its 16-byte header, so its absence shows
    // that even the header is encrypted.
    EXPECT_FALSE(file.read(16).startsWith("SQLite format 3"));
    file.close();
    // An open that made a new key would add a record. The same count after the reopen means the
    // stored key was used.
    const qsizetype keyWrites = _folder.written().size();

    std::shared_ptr<LocalHistorySession> reopened = open(2);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(_folder.written().size(), keyWrites);
    EXPECT_EQ(storedHistory(*reopened), expected);
    EXPECT_EQ(waitForTask(reopened->feedCheckpoint()), secondCheckpoint);

    // The reopened history carries on from where it stopped: nothing to fetch again.
    PlanCountingSession countedAgain(*reopened);
    HistorySyncCoordinator resumed([] { return true; }, [&changed](const QString& id) { changed.append(id); }, source,
                                   countedAgain);
    waitForTask(passOf(resumed));
    // The counter is new, so 0 means that this pass began no plan at all. The list of changed ids
    // was already empty before it.
    EXPECT_EQ(countedAgain.plansBegun, 0);
    EXPECT_TRUE(changed.isEmpty());
    waitForTask(reopened->close());
}

TEST_F(HistoryImportIntegrationTest, AFirstPassCutShortBeforeTheServerStartedANewHistoryBeginsAgainUnderIt) {
    std::shared_ptr<LocalHistorySession> session = open(1);
    ASSERT_TRUE(session);
    HistorySyncRepository repository(*client, anaId, [] { return true; });
    InterruptedSource source(repository);
    // This test does not look at the reported ids, so the change callback is left empty. The
    // session is passed directly, since no plans are counted.
    HistorySyncCoordinator coordinator([] { return true; }, {}, source, *session);

    // The long conversation comes first; its second page is lost, so its scan stays staged.
    source.failingProjection = 1;
    EXPECT_EQ(passFailure(coordinator).toStdString(), "network_error");
    // The failed pass leaves its plan in the store for a later pass to take up. Without it the
    // reset below would have no old plan to invalidate.
    ASSERT_TRUE(waitForTask(session->reconciliationPlan()));
    const std::optional<QString> oldEpoch = waitForTask(session->serverEpoch());
    ASSERT_TRUE(oldEpoch);
    // The first page of the long conversation was already handed over, yet no conversation is
    // visible: staged pages must not show until their scan is complete, or a reader would see half
    // a history.
    EXPECT_TRUE(storedHistory(*session).empty());

    // The server starts a new generation of Ana's history: the stored plan's reads are refused.
    const auto reset = server->control("POST", QStringLiteral("/__dev/history-sync/reset"), Json{{"userId", utf8(anaId)}});
    ASSERT_EQ(reset.status, 200);
    const QString newEpoch = QString::fromStdString(reset.body.at("epoch").get<std::string>());
    // Makes sure that the reset did change the epoch; otherwise the rest of the test would pass
    // without having met a stale plan.
    ASSERT_NE(newEpoch, *oldEpoch);

    // One pass by the same coordinator has to be enough: it drops the plan of the old epoch and
    // imports everything under the new one. An empty code means that it finished.
    EXPECT_EQ(passFailure(coordinator).toStdString(), "");
    EXPECT_FALSE(waitForTask(session->reconciliationPlan()));
    EXPECT_EQ(waitForTask(session->serverEpoch()), std::optional<QString>(newEpoch));
    const std::map<QString, QStringList> stored = storedHistory(*session);
    EXPECT_EQ(stored.size(), 3u);
    ASSERT_TRUE(stored.contains(directId));
    // The exact number shows that the page staged under the old epoch was neither counted twice
    // nor left as a gap.
    EXPECT_EQ(stored.at(directId).size(), longConversation);
    waitForTask(session->close());
}

TEST_F(HistoryImportIntegrationTest, FollowsEditsDeletionsAndALostGroup) {
    std::shared_ptr<LocalHistorySession> session = open(1);
    ASSERT_TRUE(session);
    HistorySyncRepository source(*client, anaId, [] { return true; });
    QStringList changed;
    HistorySyncCoordinator coordinator([] { return true; }, [&changed](const QString& id) { changed.append(id); },
                                       source, *session);
    waitForTask(passOf(coordinator));

    // The oldest message of the long conversation sits beyond its first projection page.
    RemoteMessagesDataSource messages(client);
    // This is the id that message() gave to number 1, made of 23 zeros and a 1. Ana wrote it, so
    // her client may edit it.
    waitForTask(messages.editText(QStringLiteral("%1").arg(1, 24, 16, QLatin1Char('0')), QStringLiteral("editada")));
    const ChatMessage sent = waitForTask(messages.sendText(
        otherDirectId, QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("por engano")));
    // Sent and deleted between two passes, so the local history never saw this message with its
    // text. It still has to arrive as a deleted one.
    waitForTask(messages.deleteMessage(sent.id()));
    changed.clear();
    waitForTask(passOf(coordinator));
    changed.sort();
    EXPECT_EQ(changed, (QStringList{directId, otherDirectId}));
    const std::map<QString, QStringList> stored = storedHistory(*session);
    // An edit replaces the stored message, so the number stays the same. Texts are newest first,
    // which puts message 1 at the end of the list.
    ASSERT_EQ(stored.at(directId).size(), longConversation);
    EXPECT_EQ(stored.at(directId).last(), QStringLiteral("editada"));
    const auto deleted = waitForTask(session->messages(otherDirectId, 1, std::nullopt));
    ASSERT_EQ(deleted.items.size(), 1u);
    EXPECT_EQ(deleted.items[0].id(), sent.id());
    // A deleted message keeps its id and its place in the conversation but has lost its content.
    EXPECT_TRUE(deleted.items[0].isTombstone());
    EXPECT_TRUE(deleted.items[0].content().isEmpty());

    // Ana hands the group over and leaves it: it leaves her history too.
    const auto handed = server->control(
        "POST", QStringLiteral("/api/v1/conversations/%1/group/transfer-ownership").arg(groupId),
        Json{{"newOwnerUserId", utf8(ruiId)}}, QStringLiteral("token-ana"));
    ASSERT_EQ(handed.status, 200);
    // Ana was seeded as the group's owner, so ownership goes to Rui first and her own membership
    // is removed afterwards.
    const auto left = server->control(
        "DELETE", QStringLiteral("/api/v1/conversations/%1/group/members/%2").arg(groupId, anaId), nullptr,
        QStringLiteral("token-ana"));
    ASSERT_EQ(left.status, 204);
    changed.clear();
    waitForTask(passOf(coordinator));
    // Losing a conversation is reported through the same callback as a change in one, so a
    // listener must be ready for an id it can no longer list.
    EXPECT_EQ(changed, QStringList{groupId});
    // The answer must be a definite false and not an empty optional: the history still knows the
    // group and knows that it is no longer available. The listing on the next line leaves it out.
    EXPECT_EQ(waitForTask(session->conversationAvailable(groupId)), std::optional<bool>(false));
    EXPECT_FALSE(storedHistory(*session).contains(groupId));
    waitForTask(session->close());
}

}  // namespace
}  // namespace trivalo::conversations::testing
