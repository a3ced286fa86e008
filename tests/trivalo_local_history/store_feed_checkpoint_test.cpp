/*
 * Checks the one feed position a history keeps: how a first commit binds the store to a server
 * epoch, how later commits replace the position the caller names as previous, and when a commit is
 * refused. The fixture opens a store for each of its tests, and its commit helper turns the
 * outcome into a code, empty on success. Rows that prove a projection or block a commit are put in
 * with raw SQL, and several of those inserts depend on the column order of their tables.
 */
#include "store_test_support.h"

namespace trivalo::history::testing {
namespace {

class FeedCheckpointTest : public StoreTest {
protected:
    void SetUp() override { _store = openStore(); }

    HistoryFeedCheckpoint at(std::int64_t revision, const QString& cursor = "c", const QString& epoch = kEpoch) {
        return HistoryFeedCheckpoint(epoch, revision, cursor);
    }
    // Drops the checkpoint that commitFeedCheckpoint returns, so a test that needs it calls the
    // store itself. The map gives, for a conversation id, the feed revision its projection must be
    // proven for.
    QString commit(const std::optional<HistoryFeedCheckpoint>& previous, const HistoryFeedCheckpoint& next,
                   const std::map<QString, std::int64_t>& required = {}) {
        return historyCode([&] { _store->commitFeedCheckpoint(previous, next, required); });
    }
    // A conversation whose newest import (projection revision 2) was observed at the given feed revision.
    void observe(const QString& conversationId, std::int64_t observedAt, const QString& epoch = kEpoch) {
        // Proof takes three rows that agree: for c1, the import i-c1 carries the epoch, the
        // visibility holds projection revision 2, and the observation ties that import and
        // revision to the feed revision.
        raw(QStringLiteral("INSERT INTO projection_imports VALUES ('i-%1', '%1', '%2', 2, 'f')").arg(conversationId, epoch));
        raw(QStringLiteral("INSERT INTO conversation_visibility VALUES ('%1', 2, 1, 0, NULL, NULL, '{}')").arg(conversationId));
        raw(QStringLiteral("INSERT INTO projection_feed_observations VALUES ('%1', 2, %2, 'i-%1')")
                .arg(conversationId)
                .arg(observedAt));
    }
    std::int64_t count(const char* table) {
        // count(*) yields a row even for an empty table, so the result can be dereferenced.
        return *_store->database().queryInteger(("SELECT count(*) FROM " + std::string(table)).c_str());
    }
};

TEST_F(FeedCheckpointTest, StartsUnboundWithoutACheckpoint) {
    EXPECT_EQ(_store->serverEpoch(), std::nullopt);
    EXPECT_EQ(_store->feedCheckpoint(), std::nullopt);
}

TEST_F(FeedCheckpointTest, BindsTheEpochOnceOnAnEmptyStore) {
    _store->transaction([&] { _store->bindEpoch(kEpoch); });
    EXPECT_EQ(_store->serverEpoch(), kEpoch);
    EXPECT_EQ(historyCode([&] { _store->bindEpoch(kEpoch); }), "");
    EXPECT_EQ(historyCode([&] { _store->bindEpoch(kOtherEpoch); }), "server_epoch_mismatch");
    EXPECT_EQ(commit(std::nullopt, at(1, "c", kOtherEpoch)), "server_epoch_mismatch");
}

TEST_F(FeedCheckpointTest, AnUnboundStoreWithRowsRefusesBinding) {
    for (const char* row : {"INSERT INTO cursors VALUES ('s', 'v')",
                            "INSERT INTO deliveries (envelope_id, fingerprint, ack_pending) VALUES ('e', 'f', 1)",
                            "INSERT INTO conversations VALUES ('c', 1, 1, 0, '{}')"}) {
        raw(row);
        // A first commit also has to bind the epoch, which a store already holding such rows
        // refuses.
        EXPECT_EQ(commit(std::nullopt, at(1)), "projection_requires_empty_unbound_store") << row;
        EXPECT_EQ(_store->serverEpoch(), std::nullopt);
    }
}

TEST_F(FeedCheckpointTest, CommitsMoveForwardAndReplaysChangeNothing) {
    ASSERT_EQ(commit(std::nullopt, at(5, "a")), "");
    EXPECT_EQ(_store->feedCheckpoint(), at(5, "a"));
    EXPECT_EQ(_store->serverEpoch(), kEpoch);
    // Read before the replay, to show that recognising a repeated step leaves the stored row as it
    // was.
    const auto storedFingerprint = _store->database().queryText("SELECT fingerprint FROM history_feed_checkpoint");

    // The same step again is recognised and answered with what is stored.
    EXPECT_EQ(_store->commitFeedCheckpoint(std::nullopt, at(5, "a"), {}), at(5, "a"));
    EXPECT_EQ(_store->database().queryText("SELECT fingerprint FROM history_feed_checkpoint"), storedFingerprint);

    // The last case shows the order of the checks: a previous checkpoint of another epoch differs
    // from the stored one too, yet the answer is the epoch code and not a conflict. Cursors are
    // not ranked: at(4, "z") fails by its revision, and at(5, "b") because a revision keeps the
    // cursor it was stored with.
    const struct {
        const char* what;
        std::optional<HistoryFeedCheckpoint> previous;
        HistoryFeedCheckpoint next;
        const char* code;
    } cases[] = {
        {"previous is not what is stored", std::nullopt, at(6), "feed_checkpoint_conflict"},
        {"previous from another position", at(4, "a"), at(6), "feed_checkpoint_conflict"},
        {"same revision, other cursor", at(5, "a"), at(5, "b"), "feed_checkpoint_regression"},
        {"lower revision", at(5, "a"), at(4, "z"), "feed_checkpoint_regression"},
        {"previous of another epoch", at(5, "a", kOtherEpoch), at(6), "server_epoch_mismatch"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commit(c.previous, c.next), c.code) << c.what;
        EXPECT_EQ(_store->feedCheckpoint(), at(5, "a")) << c.what;
    }
    EXPECT_EQ(commit(at(5, "a"), at(6, "any")), "");
    EXPECT_EQ(_store->feedCheckpoint(), at(6, "any"));
    // A replay of an older step is a conflict now, not a replay.
    EXPECT_EQ(commit(std::nullopt, at(5, "a")), "feed_checkpoint_conflict");
}

TEST_F(FeedCheckpointTest, RequiredProjectionsMustBeProven) {
    ASSERT_EQ(commit(std::nullopt, at(1)), "");
    observe("c1", 7);
    // An observation at 7 does not prove 8. In the next call c1 is proven, but c2 has no
    // observation, and one unproven conversation refuses the whole commit.
    EXPECT_EQ(commit(at(1), at(8), {{"c1", 8}}), "feed_projection_unproven");
    EXPECT_EQ(commit(at(1), at(8), {{"c1", 7}, {"c2", 1}}), "feed_projection_unproven");
    EXPECT_EQ(_store->feedCheckpoint(), at(1));

    // An observation whose projection is older than the stored visibility proves nothing.
    raw("UPDATE conversation_visibility SET revision = 3 WHERE conversation_id = 'c1'");
    EXPECT_EQ(commit(at(1), at(8), {{"c1", 7}}), "feed_projection_unproven");
    raw("UPDATE conversation_visibility SET revision = 2 WHERE conversation_id = 'c1'");

    EXPECT_EQ(commit(at(1), at(8), {{"c1", 7}}), "");
    EXPECT_EQ(_store->feedCheckpoint(), at(8));
}

TEST_F(FeedCheckpointTest, ImportsOfAnotherEpochProveNothing) {
    ASSERT_EQ(commit(std::nullopt, at(1)), "");
    // The same observation at 7 passes in the test above; here just the import's epoch differs.
    observe("c1", 7, kOtherEpoch);
    EXPECT_EQ(commit(at(1), at(8), {{"c1", 7}}), "feed_projection_unproven");
}

TEST_F(FeedCheckpointTest, RefusesWhileAPlanIsStoredAndBadArguments) {
    ASSERT_EQ(commit(std::nullopt, at(1)), "");
    raw("INSERT INTO history_reconciliation (singleton, plan_id, stream_id, next_epoch, next_revision, next_cursor, "
        "feed_has_more, max_conversations, catalog_step, catalog_complete, fingerprint) "
        "VALUES (1, 'p1', 's', 'e', 5, 'n', 0, 10, 0, 0, 'f')");
    EXPECT_EQ(commit(at(1), at(2)), "reconciliation_active");
    // The plan is still stored, so these codes also show that the arguments are checked before the
    // plan. The refused id begins with a space.
    EXPECT_EQ(commit(at(1), at(2), {{" c", 1}}), "invalid_id");
    EXPECT_EQ(commit(at(1), at(2), {{"c", -1}}), "invalid_change_revision");
}

TEST_F(FeedCheckpointTest, AFailedFirstCommitLeavesTheStoreUnbound) {
    // A first commit binds the epoch and stores the position together, so a refusal must leave
    // neither behind.
    EXPECT_EQ(commit(std::nullopt, at(3), {{"c1", 1}}), "feed_projection_unproven");
    EXPECT_EQ(_store->serverEpoch(), std::nullopt);
    EXPECT_EQ(count("history_feed_checkpoint"), 0);
}

// Tests the rule by itself, without a store. Repeating the current position is allowed, and with
// no current checkpoint even revision 0 passes.
TEST(FeedProgress, NeverMovesBack) {
    const HistoryFeedCheckpoint current(kEpoch, 5, "a");
    const struct {
        HistoryFeedCheckpoint next;
        const char* code;
    } cases[] = {
        {{kEpoch, 5, "a"}, ""},
        {{kEpoch, 6, "b"}, ""},
        {{kEpoch, 5, "b"}, "feed_checkpoint_regression"},
        {{kEpoch, 4, "a"}, "feed_checkpoint_regression"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(historyCode([&] { LocalHistoryStore::checkFeedProgress(current, c.next); }), c.code);
    }
    EXPECT_EQ(historyCode([] { LocalHistoryStore::checkFeedProgress(std::nullopt, {kEpoch, 0, "x"}); }), "");
}

}  // namespace
}  // namespace trivalo::history::testing
