// The staging budget is counted as the scan goes; these check that the running totals stay exact
// across a refused import, a reopen and a promoted conversation giving its share back.
#include "trivalo_local_history/store_test_support.h"

namespace trivalo::history::testing {
namespace {

const QString kPlan = QStringLiteral("plan-1");
const QString kStream = QStringLiteral("history-sync-v2");

// Payload size depends on the id's length, so m1, m2, m8 and m9 all cost the same number of bytes.
// The byte test relies on that.
VersionedPayload chat(const QString& id) {
    return VersionedPayload(Json{{"kind", "chat-message"}, {"model", {{"id", id.toStdString()}, {"text", "hi"}}}});
}

// Cursors chain by step: step 0 has none, while step 1 with more to come carries p1 and names p2
// as next. The tag changes only the import id, so another attempt at the same step gets its own,
// such as imp-c1-1b.
ProjectionImport page(const QString& conv, int step, bool hasMore, const QStringList& ids, const QString& tag = {}) {
    std::vector<MessageRecord> messages;
    for (const QString& id : ids) messages.emplace_back(id, conv, "user-2", 3, 100, chat(id), false, false);
    std::optional<QString> cursor = step == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("p%1").arg(step));
    std::optional<QString> next = hasMore ? std::optional<QString>(QStringLiteral("p%1").arg(step + 1)) : std::nullopt;
    return ProjectionImport(QStringLiteral("imp-%1-%2%3").arg(conv).arg(step).arg(tag), testOwner(), kEpoch, 3, 10,
                            ReconciliationPage(kPlan, step, cursor, hasMore), true, std::nullopt, conv, kStream,
                            cursor, next,
                            ConversationVisibility(conv, 3, true, false, std::nullopt,
                                                   VersionedPayload(Json{{"kind", "history-visibility"}})),
                            ConversationRecord(conv, 3, 1000, VersionedPayload(Json{{"kind", "c"}}), false), messages);
}

class StagingBudgetTest : public StoreTest {
protected:
    void SetUp() override { _store = openStore(); }
    // An accepted import gives an empty string, a refused one its error code.
    QString import(const ProjectionImport& p) { return historyCode([&] { _store->importProjection(p); }); }
};

TEST_F(StagingBudgetTest, RevisionCountStaysExactAcrossAFailedImport) {
    _store->beginReconciliation(kPlan, kStream, std::nullopt, HistoryFeedCheckpoint(kEpoch, 10, "feed"), false,
                                std::nullopt, {{"c1", 5}}, 10);
    // The recursion yields 1 to 99,997, which leaves room for three more revisions. The rows go in
    // before the first import because the counts expected below include them.
    raw("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 99997) "
        "INSERT INTO projection_stage_revisions SELECT 'plan-1', 'c1', 'filler-' || i, 1, 'f' FROM n");
    EXPECT_EQ(import(page("c1", 0, true, {"m1"})), "");                                // 99,998
    EXPECT_EQ(import(page("c1", 1, true, {"m2", "m3", "m4"})), "staging_budget_exceeded");  // 100,001
    // The refused page must leave nothing behind. If its three rows still counted, or the scan had
    // moved past step 1, this page could not be accepted.
    EXPECT_EQ(import(page("c1", 1, true, {"m2", "m3"}, "b")), "");                     // 100,000
    EXPECT_EQ(import(page("c1", 2, true, {"m4"})), "staging_budget_exceeded");
    // Reopen: totals come from the file again.
    _store.reset();
    _store = openStore();
    EXPECT_EQ(import(page("c1", 2, true, {"m4"}, "c")), "staging_budget_exceeded");
    // An empty last page adds no revisions, so the scan can still finish with the count at its
    // limit.
    EXPECT_EQ(import(page("c1", 2, false, {}, "d")), "");
}

TEST_F(StagingBudgetTest, ByteBudgetFollowsAPromotedConversation) {
    _store->beginReconciliation(kPlan, kStream, std::nullopt, HistoryFeedCheckpoint(kEpoch, 10, "feed"), false,
                                std::nullopt, {{"c1", 5}, {"c2", 5}}, 10);
    const std::int64_t size = static_cast<std::int64_t>(chat("m1").text().size());
    const std::int64_t filler = 67108864 - size;  // with one staged message the plan is exactly at its budget
    // hex() writes two characters per zero byte, so only an even length can be filled exactly. A
    // 70-byte payload, for example, would give a filler of 67,108,794 and a blob of 33,554,397
    // bytes.
    ASSERT_EQ(filler % 2, 0);
    raw(QStringLiteral("INSERT INTO projection_stage_messages VALUES ('plan-1', 'c2', 'big', 'u', 1, 1, 0, 0, "
                       "hex(zeroblob(%1)))").arg(filler / 2));
    EXPECT_EQ(import(page("c1", 0, true, {"m1"})), "");
    EXPECT_EQ(import(page("c1", 1, true, {"m2"})), "staging_budget_exceeded");
    EXPECT_EQ(import(page("c1", 1, false, {}, "b")), "");  // promotes m1 and clears c1's staging
    EXPECT_EQ(_store->storedMessage("m1")->id(), "m1");
    // c2 may take exactly what c1 gave back, and not a byte more.
    raw("INSERT INTO projection_stage_scans VALUES ('plan-1', 'c2')");
    // Puts c2 where a first page would have left it, so the step 1 page below, which carries
    // cursor p1, can follow on. The terminal import named here is the one that finished c1.
    raw("UPDATE history_reconciliation_work SET step = 1, next_cursor = 'p1', min_observed = 10, "
        "terminal_import_id = 'imp-c1-1b', terminal_revision = 3 WHERE conversation_id = 'c2'");
    raw("INSERT INTO projection_cursors VALUES ('c2', 'history-sync-v2', 'p1', 3)");
    // m8 is as long as m1, so it brings the total back to exactly 67,108,864 and leaves no room
    // for m9.
    EXPECT_EQ(import(page("c2", 1, true, {"m8"})), "");
    EXPECT_EQ(import(page("c2", 2, true, {"m9"})), "staging_budget_exceeded");
}

}  // namespace
}  // namespace trivalo::history::testing
