/*
 * Takes reconciliation plans from their beginning through catalogue pages, projection imports,
 * restarts, skips and abandonment to completion, and checks both the stored rows and the refusal
 * codes. A Page describes one import, projectionOf builds it, and the fixture's import hands it to
 * the store and returns the failure code, empty on success. The pages of a conversation must come
 * in step order, each naming the cursor left by the one before. Staged pages wait in the
 * projection_stage tables until the last page applies them together, while unstaged ones apply at
 * once. Tests that need a second plan over the same data delete the first plan's row by raw SQL.
 */
#include "store_test_support.h"

namespace trivalo::history::testing {
namespace {

const QString kPlan = QStringLiteral("plan-1");
const QString kStream = QStringLiteral("history-sync-v2");
const QString kClient = QStringLiteral("00000000-0000-4000-8000-000000000001");

// The plans begun through the fixture all end at revision 10 of this epoch, which makes 10 the
// highest revision they may require.
HistoryFeedCheckpoint at(std::int64_t revision, const QString& cursor = "feed") {
    return HistoryFeedCheckpoint(kEpoch, revision, cursor);
}

VersionedPayload chatMessage(const QString& id, const QString& text, const std::optional<QString>& clientId) {
    Json model = {{"id", id.toStdString()}, {"text", text.toStdString()}};
    // Written only when given. The client id is what ties a server message to the outbox record it
    // came from, so ordinary messages must go without it.
    if (clientId) model["clientId"] = clientId->toStdString();
    return VersionedPayload(Json{{"kind", "chat-message"}, {"model", model}});
}

// There is no version here: projectionOf gives each message the revision of its page. The default
// sender is user-2, the other side of a direct conversation, since the store's owner is user-1.
struct Msg {
    QString id;
    QString sender = "user-2";
    std::int64_t createdAtMs = 100;
    QString text = "hi";
    std::optional<QString> clientId{};
    bool deleted = false;
};

// One projection page of a conversation; the defaults are the single, last, staged page of c1.
struct Page {
    // Tests fill this struct with designated initializers, which C++ requires in declaration
    // order. Moving a field therefore breaks the tests that name it together with its neighbours.
    QString conversationId = "c1";
    std::int64_t revision = 3;
    // The feed revision seen when the page was read. It may not lie below what the plan requires
    // of the conversation, nor change between the pages of one staged scan.
    std::optional<std::int64_t> observed = 10;
    QString planId = kPlan;
    // Counts the pages of the current scan from 0, and goes back to 0 when the conversation is
    // restarted.
    std::int64_t step = 0;
    std::optional<QString> cursor{};          // what the plan and the store expect this page to answer
    std::optional<QString> previous = cursor;  // the store's cursor the page was requested from
    // The cursor the store keeps for the following page. When hasMore is set it must differ from
    // the cursor of this page, or the import is refused as making no progress.
    std::optional<QString> next{};
    bool hasMore = false;
    bool staged = true;
    bool available = true;
    std::optional<ClearBoundary> boundary{};
    std::vector<Msg> messages{};
    std::optional<QString> peer{};
    QString tag{};// varies the import id
};

// The parts are made to agree with one another, so a page is refused for what its test changed and
// not for a slip in the builder.
ProjectionImport projectionOf(const Page& p) {
    std::vector<MessageRecord> messages;
    for (const Msg& m : p.messages) {
        messages.emplace_back(m.id, p.conversationId, m.sender, p.revision, m.createdAtMs,
                              chatMessage(m.id, m.text, m.clientId), m.deleted, false);
    }
    std::optional<ConversationRecord> conversation;
    std::optional<VersionedPayload> visibilityPayload;
    // An unavailable conversation comes with neither record nor visibility payload. The import's
    // constructor refuses an available one that lacks its record.
    if (p.available) {
        conversation.emplace(p.conversationId, p.revision, 1000,
                             VersionedPayload(Json{{"kind", "conversation-summary"}, {"r", p.revision}}), false);
        visibilityPayload = VersionedPayload(Json{{"kind", "history-visibility"}});
    }
    // The id is made of conversation, revision, step and tag: c1 at revision 3, step 1, tag
    // "again" gives imp-c1-3-1again. Message content and plan id are not part of it. Two pages
    // that differ only in text therefore share an id, and a second scan at the same revision needs
    // a tag to be taken as new.
    return ProjectionImport(
        QStringLiteral("imp-%1-%2-%3%4").arg(p.conversationId).arg(p.revision).arg(p.step).arg(p.tag), testOwner(),
        kEpoch, p.revision, p.observed, ReconciliationPage(p.planId, p.step, p.cursor, p.hasMore), p.staged, p.peer,
        p.conversationId, kStream, p.previous, p.next,
        ConversationVisibility(p.conversationId, p.revision, p.available, false, p.boundary, visibilityPayload),
        conversation, messages);
}

class ReconciliationTest : public StoreTest {
protected:
    void SetUp() override { _store = openStore(); }

    // Without a broad revision the required conversations are the whole plan and its catalogue is
    // complete at once. With one, catalogue pages must follow before work is handed out.
    HistoryReconciliationPlan begin(const std::map<QString, std::int64_t>& required,
                                    std::optional<std::int64_t> broad = std::nullopt, std::int64_t max = 10000) {
        return _store->beginReconciliation(kPlan, kStream, std::nullopt, at(10), false, broad, required, max);
    }
    QString import(const Page& page, const ProjectionImportValidator& validator = {}) {
        return historyCode([&] { _store->importProjection(projectionOf(page), validator); });
    }
    // The result is read without a test, so the query must yield a row whose value is not null, as
    // a count does.
    std::int64_t count(const QString& sql) { return *_store->database().queryInteger(sql.toUtf8().constData()); }
    // Adds up messages, fingerprints and scan rows, so a zero shows that no part of a scan was
    // left behind.
    std::int64_t staged() {
        return count("SELECT (SELECT count(*) FROM projection_stage_messages) + (SELECT count(*) FROM "
                     "projection_stage_revisions) + (SELECT count(*) FROM projection_stage_scans)");
    }
    QStringList messageIds(const QString& conversationId = "c1") {
        QStringList ids;
        for (const MessageRecord& m : _store->messages(conversationId, true, 100).items) ids << m.id();
        return ids;
    }
};

TEST_F(ReconciliationTest, AStagedScanSurvivesAReopenAndCompletesThePlan) {
    const HistoryReconciliationPlan plan = begin({{"c1", 5}});
    EXPECT_TRUE(plan.catalogComplete);
    EXPECT_EQ(_store->nextReconciliationWork(kPlan), (HistoryReconciliationWork{"c1", 5, 0, std::nullopt}));

    // The newer message comes on the first page and the older on the last, as a scan backwards
    // through the history would bring them.
    const ProjectionImport first = projectionOf({.next = "p2", .hasMore = true, .messages = {{.id = "m2", .createdAtMs = 200}}});
    // The receipt names the cursor the store now holds, so the next page needs no visit to ask.
    const ProjectionImportReceipt staging{false, std::optional<QString>(QStringLiteral("p2"))};
    EXPECT_EQ(_store->importProjection(first), staging);
    // Nothing of a staged scan shows before its last page.
    EXPECT_EQ(_store->getVisibility("c1"), std::nullopt);
    EXPECT_EQ(_store->storedMessage("m2"), std::nullopt);

    // The old store is let go before the new one opens. A plain assignment would open the file a
    // second time while the first store still held it.
    _store.reset();
    _store = openStore();
    EXPECT_EQ(_store->reconciliationPlan(), plan);
    EXPECT_EQ(_store->nextReconciliationWork(kPlan), (HistoryReconciliationWork{"c1", 5, 1, "p2"}));
    EXPECT_EQ(_store->cursorForProjection("c1", kStream), "p2");
    // The first page again after the reopen is recognised by its id.
    EXPECT_EQ(_store->importProjection(first), staging);

    // The conversation has delivered only its first page, so the plan cannot finish yet. The
    // refusal must not harm the scan, which goes on with step 1 right after.
    EXPECT_EQ(historyCode([&] { _store->completeReconciliation(kPlan); }), "reconciliation_unproven");
    EXPECT_EQ(import({.step = 1, .cursor = "p2", .messages = {{.id = "m1", .createdAtMs = 100}}}), "");
    EXPECT_EQ(messageIds(), (QStringList{"m2", "m1"}));
    EXPECT_EQ(_store->getVisibility("c1")->revision(), 3);
    EXPECT_EQ(_store->cursorForProjection("c1", kStream), std::nullopt);
    EXPECT_EQ(staged(), 0);
    EXPECT_EQ(_store->nextReconciliationWork(kPlan), std::nullopt);

    // Completion returns the plan's target checkpoint, stores it as the feed's position and
    // removes the plan with its work rows. A second call therefore finds no plan and reports it
    // missing instead of succeeding again.
    EXPECT_EQ(_store->completeReconciliation(kPlan), at(10));
    EXPECT_EQ(_store->feedCheckpoint(), at(10));
    EXPECT_EQ(_store->reconciliationPlan(), std::nullopt);
    EXPECT_EQ(count("SELECT count(*) FROM history_reconciliation_work"), 0);
    EXPECT_EQ(historyCode([&] { _store->completeReconciliation(kPlan); }), "reconciliation_missing");
}

TEST_F(ReconciliationTest, AReplayedImportWritesNothingAndOtherContentUnderItsIdConflicts) {
    begin({{"c1", 5}});
    ASSERT_EQ(import({.messages = {{.id = "m1"}}}), "");
    // Both counters are taken after the first import, so that a replay which wrote a revision or
    // moved the visibility generation would show.
    const std::int64_t revisions = count("SELECT count(*) FROM revisions");
    const std::int64_t generation = count("SELECT visibility_generation FROM server_binding");

    // A replay names the cursor as stored too: none once the conversation was read to its end.
    EXPECT_EQ(_store->importProjection(projectionOf({.messages = {{.id = "m1"}}})),
              (ProjectionImportReceipt{true, std::optional<QString>()}));
    EXPECT_EQ(count("SELECT count(*) FROM revisions"), revisions);
    EXPECT_EQ(count("SELECT visibility_generation FROM server_binding"), generation);
    // The text is not part of the import id, so this arrives under the id already stored and is
    // refused for its different content. The tagged page below has a new id and gets as far as the
    // plan's own check.
    EXPECT_EQ(import({.messages = {{.id = "m1", .text = "edited"}}}), "projection_import_conflict");
    // A new page for the finished conversation is refused by the plan, not applied.
    EXPECT_EQ(import({.tag = "b"}), "reconciliation_work_complete");
}

TEST_F(ReconciliationTest, ImportsAreCheckedAgainstThePlan) {
    begin({{"c1", 5}});
    ASSERT_EQ(import({.next = "p2", .hasMore = true, .messages = {{.id = "m1"}}}), "");
    // The store now waits for step 1 with cursor p2. The cases break single points of that
    // expectation, or of what such a page must carry. The tag on the repeated step 0 matters:
    // without it the page would have the id of the first import and be judged as a replay, not as
    // a step out of order.
    const struct {
        const char* what;
        Page page;
        const char* code;
    } cases[] = {
        {"another plan id", {.planId = "plan-2", .step = 1, .cursor = "p2"}, "reconciliation_conflict"},
        {"a step already taken", {.step = 0, .tag = "x"}, "reconciliation_page_conflict"},
        {"a step not yet reached", {.step = 2, .cursor = "p2"}, "reconciliation_page_conflict"},
        {"another request cursor", {.step = 1, .cursor = "p9"}, "reconciliation_page_conflict"},
        {"requested from another cursor", {.step = 1, .cursor = "p2", .previous = "p9"}, "projection_cursor_conflict"},
        {"a conversation outside the plan", {.conversationId = "c9", .step = 0}, "reconciliation_work_missing"},
        {"observed below the requirement", {.observed = 4, .step = 1, .cursor = "p2"}, "reconciliation_observation"},
        {"more pages without moving on",
         {.step = 1, .cursor = "p2", .next = "p2", .hasMore = true},
         "reconciliation_cursor_progress"},
        {"unstaged after a staged first page", {.step = 1, .cursor = "p2", .staged = false}, "staging_mode_conflict"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(import(c.page), c.code) << c.what;
        // Checked after each refusal, since a step or cursor moved by a refused page would make
        // the cases behind it fail for the wrong reason.
        EXPECT_EQ(_store->nextReconciliationWork(kPlan), (HistoryReconciliationWork{"c1", 5, 1, "p2"})) << c.what;
    }
}

// Needs no store: the constructor itself refuses parts that do not fit together, so the store is
// never handed such an import.
TEST(ProjectionImportTest, AnImportWhosePartsDisagreeIsNeverBuilt) {
    const ProjectionImport base = projectionOf({.messages = {{.id = "m1"}}});
    // Holds the arguments a case may change. The others are taken from the valid base import.
    struct Parts {
        std::optional<std::int64_t> observed;
        ReconciliationPage page;
        bool staged;
        std::optional<QString> peer;
        ConversationVisibility visibility;
        std::optional<ConversationRecord> conversation;
        std::vector<MessageRecord> messages;
    };
    // Starts from a fresh copy of the base parts on each call, so the edit of one case does not
    // leak into the next.
    const auto build = [&](const std::function<void(Parts&)>& edit) {
        Parts p{base.observedChangeRevision(), base.page(), base.stageUntilTerminal(), base.terminalDirectPeerId(),
                base.visibility(), base.conversation(), base.messages()};
        edit(p);
        return historyCode([&] {
            ProjectionImport(base.id(), base.owner(), base.serverEpoch(), base.revision(), p.observed, p.page, p.staged,
                             p.peer, base.conversationId(), base.streamId(), base.previous(), base.next(),
                             p.visibility, p.conversation, p.messages);
        });
    };
    const MessageRecord& m1 = base.messages().front();
    // Has the conversation and revision of the base import, so that only availability can be out
    // of step when a case uses it.
    const ConversationVisibility unavailable("c1", 3, false, false, std::nullopt, std::nullopt);
    // A terminal peer is accepted only on a staged last page and may not be the owner, hence the
    // three cases that share one code. The unchanged import comes first and shows that the base is
    // accepted as it stands.
    const struct {
        const char* what;
        std::function<void(Parts&)> edit;
        const char* code;
    } cases[] = {
        {"as encoded", [](Parts&) {}, ""},
        {"a direct peer", [](Parts& p) { p.peer = "user-2"; }, ""},
        {"staged without an observation", [](Parts& p) { p.observed.reset(); }, "staging_requires_reconciliation"},
        {"a peer that is no identifier", [](Parts& p) { p.peer = "user\t2"; }, "invalid_id"},
        {"a peer before the last page",
         [](Parts& p) {
             p.peer = "user-2";
             p.page = ReconciliationPage(kPlan, 0, std::nullopt, true);
         },
         "invalid_terminal_direct_membership"},
        {"a peer of an unstaged page",
         [](Parts& p) {
             p.peer = "user-2";
             p.staged = false;
         },
         "invalid_terminal_direct_membership"},
        {"the owner as peer", [](Parts& p) { p.peer = "user-1"; }, "invalid_terminal_direct_membership"},
        {"a visibility of another revision",
         [](Parts& p) { p.visibility = ConversationVisibility("c1", 4, false, false, std::nullopt, std::nullopt); },
         "projection_record_mismatch"},
        {"a message of another conversation",
         [&](Parts& p) {
             // Keeps revision 3, so the conversation id is the only thing that disagrees with the
             // import.
             p.messages = {MessageRecord("m1", "c2", m1.senderId(), 3, 100, m1.payload(), false, false)};
         },
         "projection_record_mismatch"},
        {"available without its conversation", [](Parts& p) { p.conversation.reset(); }, "projection_availability_mismatch"},
        {"unavailable with messages", [&](Parts& p) {
             p.visibility = unavailable;
             // The record goes as well, which leaves the messages as the only part that
             // contradicts an unavailable conversation.
             p.conversation.reset();
         },
         "projection_availability_mismatch"},
        {"one message twice", [&](Parts& p) { p.messages = {m1, m1}; }, "duplicate_batch_id"},
        {"1001 messages",
         [&](Parts& p) {
             p.messages.clear();
             // The ids are all different, so the size of the batch is refused and not a duplicate
             // within it.
             for (int i = 0; i < 1001; ++i) {
                 p.messages.emplace_back(QStringLiteral("m%1").arg(i), "c1", "user-2", 3, 100, m1.payload(), false, false);
             }
         },
         "batch_too_large"},
    };
    for (const auto& c : cases) EXPECT_EQ(build(c.edit), c.code) << c.what;
}

TEST_F(ReconciliationTest, AStagedScanWhoseSnapshotMovedIsRestartedFromItsFirstPage) {
    begin({{"c1", 5}});
    ASSERT_EQ(import({.next = "p2", .hasMore = true, .messages = {{.id = "m1"}}}), "");
    // The first page was observed at 10. A later page seen at 11 belongs to another snapshot, and
    // mixing the two could apply a state that never existed. A page seen at 9 is refused with a
    // different code, although 9 still meets the required revision 5.
    EXPECT_EQ(import({.observed = 11, .step = 1, .cursor = "p2"}), "reconciliation_snapshot_changed");
    EXPECT_EQ(import({.observed = 9, .step = 1, .cursor = "p2"}), "reconciliation_observation");

    // A restart must name the step and cursor the store stands at, here 1 and p2, so a caller with
    // an outdated view cannot throw away a scan that has moved on. The upgrade flag is meant for
    // conversations read unstaged and is refused here.
    const struct {
        const char* what;
        std::int64_t step;
        std::optional<QString> cursor;
        bool upgrade;
    } refused[] = {
        {"wrong step", 2, "p2", false},
        {"step 0", 0, std::nullopt, false},
        {"wrong cursor", 1, "p3", false},
        {"upgrade of a staged scan", 1, "p2", true},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(historyCode([&] { _store->restartReconciliationConversation(kPlan, "c1", r.step, r.cursor, r.upgrade); }),
                  "reconciliation_restart_conflict")
            << r.what;
    }
    _store->restartReconciliationConversation(kPlan, "c1", 1, "p2", false);
    EXPECT_EQ(_store->nextReconciliationWork(kPlan), (HistoryReconciliationWork{"c1", 5, 0, std::nullopt}));
    EXPECT_EQ(staged(), 0);

    // The projection cursor walked on; the new scan starts from where the store stands.
    ASSERT_EQ(import({.observed = 11, .previous = "p2", .next = "q2", .hasMore = true, .messages = {{.id = "m9"}},
                      .tag = "again"}),
              "");
    // The tag sets the pages of this scan apart from those before the restart. Untagged, its first
    // page would have the id imp-c1-3-0, which was already imported.
    ASSERT_EQ(import({.observed = 11, .step = 1, .cursor = "q2", .tag = "again"}), "");
    // Only the new scan's messages are applied.
    EXPECT_EQ(messageIds(), (QStringList{"m9"}));
    // The conversation was observed at 11, yet completion returns revision 10: the checkpoint
    // comes from the plan and not from what the imports saw.
    EXPECT_EQ(_store->completeReconciliation(kPlan), at(10));
}

TEST_F(ReconciliationTest, AnAbandonedPlanGoesWithItsStagingAndAnEmptyStoreIsUnboundAgain) {
    // Nothing but an unfinished staged scan: the store is as good as new afterwards.
    begin({{"c1", 5}});
    ASSERT_EQ(import({.next = "p2", .hasMore = true, .messages = {{.id = "m1"}}}), "");
    EXPECT_EQ(historyCode([&] { _store->abandonReconciliation("plan-2"); }), "reconciliation_conflict");
    // Nothing was applied, so the epoch binding and the projection cursor go together with the
    // plan. Were the binding kept, the store would stay tied to an epoch from which it holds no
    // data.
    _store->abandonReconciliation(kPlan);
    EXPECT_EQ(_store->reconciliationPlan(), std::nullopt);
    EXPECT_EQ(staged(), 0);
    EXPECT_EQ(_store->serverEpoch(), std::nullopt);
    EXPECT_EQ(_store->cursorForProjection("c1", kStream), std::nullopt);
    _store->abandonReconciliation(kPlan);  // nothing left to abandon
    // A plan of the server's new generation binds the store to it.
    _store->beginReconciliation(kPlan, kStream, std::nullopt, HistoryFeedCheckpoint(kOtherEpoch, 2, "feed"), false,
                                std::nullopt, {{"c1", 2}}, 10000);
    EXPECT_EQ(_store->serverEpoch(), kOtherEpoch);

    // A store holding what an earlier page applied keeps its epoch, and its data.
    _store.reset();
    _store = openStore(path("applied.db"));
    begin({{"c1", 5}, {"c2", 5}});
    ASSERT_EQ(import({.messages = {{.id = "m1"}}}), "");
    // c1 is fully applied and c2 only staged when the plan is abandoned. That must clear the
    // staging of c2 and leave m1 in place.
    ASSERT_EQ(import({.conversationId = "c2", .next = "p2", .hasMore = true, .messages = {{.id = "m2"}}}), "");
    _store->abandonReconciliation(kPlan);
    EXPECT_EQ(_store->reconciliationPlan(), std::nullopt);
    EXPECT_EQ(staged(), 0);
    EXPECT_EQ(count("SELECT count(*) FROM history_reconciliation_work"), 0);
    EXPECT_EQ(_store->serverEpoch(), kEpoch);
    EXPECT_EQ(messageIds(), QStringList{"m1"});
    // Only completion stores a checkpoint; an abandoned plan leaves the feed's position unset.
    EXPECT_EQ(_store->feedCheckpoint(), std::nullopt);
}

TEST_F(ReconciliationTest, ASkippedConversationLeavesThePlanSoTheOthersComplete) {
    begin({{"c1", 5}, {"c2", 5}, {"c3", 5}});
    ASSERT_EQ(import({.next = "p2", .hasMore = true, .messages = {{.id = "m1"}}}), "");
    ASSERT_EQ(import({.conversationId = "c3", .messages = {{.id = "m3"}}}), "");

    // Takes c1 out of the plan along with its staged rows. m1 was only staged, so it does not
    // appear in the store either.
    _store->skipReconciliationConversation(kPlan, "c1");
    EXPECT_EQ(staged(), 0);
    EXPECT_EQ(_store->storedMessage("m1"), std::nullopt);
    EXPECT_EQ(_store->nextReconciliationWork(kPlan), (HistoryReconciliationWork{"c2", 5, 0, std::nullopt}));
    // Only a conversation still open in the current plan can be skipped. One that was skipped has
    // no work row left, and a finished one keeps its result.
    const struct {
        const char* what;
        QString planId;
        QString conversationId;
        const char* code;
    } refused[] = {
        {"skipped already", kPlan, "c1", "reconciliation_work_missing"},
        {"complete", kPlan, "c3", "reconciliation_work_complete"},
        {"another plan", "plan-2", "c2", "reconciliation_conflict"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(historyCode([&] { _store->skipReconciliationConversation(c.planId, c.conversationId); }), c.code)
            << c.what;
    }

    ASSERT_EQ(import({.conversationId = "c2", .messages = {{.id = "m2"}}}), "");
    // Completion asks for proof of c2 and c3 only. c1 left the plan and does not hold it back,
    // although its scan never ended.
    EXPECT_EQ(_store->completeReconciliation(kPlan), at(10));
    EXPECT_EQ(messageIds("c2"), QStringList{"m2"});
    EXPECT_EQ(messageIds("c3"), QStringList{"m3"});
}

// Conversations are read side by side: one that ends while a longer scan is staged takes only its
// own rows from the staging, and the longer scan, ending later, all of its own.
TEST_F(ReconciliationTest, ConversationsEndingWhileAnotherScanIsStagedPromoteOnlyTheirOwnRows) {
    begin({{"c1", 5}, {"c2", 5}});
    ASSERT_EQ(import({.next = "p2",
                      .hasMore = true,
                      .messages = {{.id = "m1", .createdAtMs = 100},
                                   {.id = "m2", .createdAtMs = 200},
                                   {.id = "m3", .createdAtMs = 300}}}),
              "");
    ASSERT_EQ(import({.conversationId = "c2", .messages = {{.id = "n1", .createdAtMs = 150}}}), "");
    EXPECT_EQ(messageIds("c2"), QStringList{"n1"});
    EXPECT_EQ(_store->storedMessage("m1"), std::nullopt);
    // The promotion of c2 must select by conversation as well as by plan. Selecting by plan alone
    // would have taken these three rows too, before the scan of c1 had ended.
    EXPECT_EQ(count("SELECT count(*) FROM projection_stage_messages WHERE conversation_id = 'c1'"), 3);

    // The last page brings only m4; the other three messages come out of the staging with it,
    // giving four in all.
    ASSERT_EQ(import({.step = 1, .cursor = "p2", .messages = {{.id = "m4", .createdAtMs = 400}}}), "");
    EXPECT_EQ(messageIds("c1"), (QStringList{"m4", "m3", "m2", "m1"}));
    EXPECT_EQ(messageIds("c2"), QStringList{"n1"});
    EXPECT_EQ(staged(), 0);
    EXPECT_EQ(_store->completeReconciliation(kPlan), at(10));
}

// One read lists the works a pass reads side by side, each with the cursor its next import must
// name; conversations whose import already saw a change are proven by the rule a feed commit uses.
TEST_F(ReconciliationTest, WorksAreListedWithTheirCursorsAndProvenConversationsAreNamed) {
    begin({{"c1", 5}, {"c2", 5}, {"c3", 5}, {"c4", 5}});
    ASSERT_EQ(import({.next = "p2", .hasMore = true, .messages = {{.id = "m1"}}}), "");
    // Observed at 12, beyond the plan's own target of 10. That later observation is what
    // provenProjections can rely on below.
    ASSERT_EQ(import({.conversationId = "c3", .observed = 12, .messages = {{.id = "m3"}}}), "");

    using Item = ReconciliationWorkItem;
    // The inner braces hold the conversation, its required revision, the next step and the cursor
    // that step must answer; the second value is the projection cursor the store holds. They agree
    // here, but after a restart the first is empty while the second stays where it was.
    const Item c1{{"c1", 5, 1, "p2"}, "p2"};
    const Item c2{{"c2", 5, 0, std::nullopt}, std::nullopt};
    const Item c4{{"c4", 5, 0, std::nullopt}, std::nullopt};
    // c3 is already complete and is left out, so the list holds open work only.
    EXPECT_EQ(_store->reconciliationWorks(kPlan, kStream, std::nullopt, 6), (std::vector<Item>{c1, c2, c4}));
    EXPECT_EQ(_store->reconciliationWorks(kPlan, kStream, std::nullopt, 2), (std::vector<Item>{c1, c2}));
    // The third argument is the id to continue behind and is itself excluded: after c2 comes c4,
    // and after c4 nothing.
    EXPECT_EQ(_store->reconciliationWorks(kPlan, kStream, QString("c2"), 6), (std::vector<Item>{c4}));
    EXPECT_EQ(_store->reconciliationWorks(kPlan, kStream, QString("c4"), 6), (std::vector<Item>{}));
    EXPECT_EQ(historyCode([&] { _store->reconciliationWorks("plan-2", kStream, std::nullopt, 6); }),
              "reconciliation_conflict");
    EXPECT_EQ(historyCode([&] { _store->reconciliationWorks(kPlan, kStream, std::nullopt, 0); }), "invalid_limit");

    // c3 saw revision 12; c1 is only half read; c9 was never imported; another epoch proves nothing.
    EXPECT_EQ(_store->provenProjections({{"c1", 5}, {"c3", 12}, {"c9", 1}}, kEpoch), (std::vector<QString>{"c3"}));
    // An observation at 12 proves changes up to and including 12, so 13 is not covered.
    EXPECT_EQ(_store->provenProjections({{"c3", 13}}, kEpoch), (std::vector<QString>{}));
    EXPECT_EQ(_store->provenProjections({{"c3", 1}}, QStringLiteral("another-epoch")), (std::vector<QString>{}));
}

TEST_F(ReconciliationTest, AConversationReadUnstagedMustBeUpgradedBeforeAStagedPage) {
    begin({{"c1", 5}});
    ASSERT_EQ(import({.next = "p2", .hasMore = true, .staged = false, .messages = {{.id = "m1"}}}), "");
    // Unstaged pages apply at once.
    EXPECT_EQ(messageIds(), (QStringList{"m1"}));
    // The first page was applied directly, so staging only the rest would leave the scan half in
    // either mode. The store asks for a restart with the upgrade flag instead.
    EXPECT_EQ(import({.step = 1, .cursor = "p2"}), "reconciliation_staging_upgrade_required");
    EXPECT_EQ(historyCode([&] { _store->restartReconciliationConversation(kPlan, "c1", 1, "p2", false); }),
              "reconciliation_restart_conflict");
    // The flag has to match how the conversation was read: true here, after an unstaged page, and
    // false for a staged scan.
    _store->restartReconciliationConversation(kPlan, "c1", 1, "p2", true);
    // A new scan of one staged page. It begins at step 0 with no request cursor, yet names p2 as
    // the cursor the store still holds, and the tag keeps its id apart from the first import's.
    EXPECT_EQ(import({.previous = "p2", .tag = "staged"}), "");
    EXPECT_EQ(_store->completeReconciliation(kPlan), at(10));
}

TEST_F(ReconciliationTest, StagingStopsAtItsBudgetAndKeepsWhatWasStaged) {
    begin({{"c1", 5}});
    // Fill the plan's staged revisions to one below the limit of 100,000.
    raw("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
        "INSERT INTO projection_stage_revisions SELECT 'plan-1', 'c1', 'filler-' || i, 1, 'f' FROM n");
    // The 99,999 fillers and the fingerprint of m1 make exactly 100,000, which is still accepted.
    // The next page would add one more and is refused.
    ASSERT_EQ(import({.next = "p2", .hasMore = true, .messages = {{.id = "m1"}}}), "");
    EXPECT_EQ(import({.step = 1, .cursor = "p2", .next = "p3", .hasMore = true, .messages = {{.id = "m2"}}}),
              "staging_budget_exceeded");
    EXPECT_EQ(count("SELECT count(*) FROM projection_stage_revisions"), 100000);
    // The fillers were put into the revisions table only, so the single staged message is m1. The
    // refused page left no row of m2 behind.
    EXPECT_EQ(count("SELECT count(*) FROM projection_stage_messages"), 1);
    EXPECT_EQ(_store->nextReconciliationWork(kPlan), (HistoryReconciliationWork{"c1", 5, 1, "p2"}));
}

TEST_F(ReconciliationTest, BeginAndCatalogueFollowTheStoredPlan) {
    raw("INSERT INTO server_binding VALUES (1, '" + kEpoch + "', 0)");
    addConversation("k-local");
    // k-gone has a visibility but no conversation record. That alone makes it locally known, and
    // it turns up in the final work list.
    addVisibility("k-gone", false, false);

    // The broad revision 6 applies to whatever the catalogue lists, so the plan stays incomplete
    // until the last catalogue page has come.
    const HistoryReconciliationPlan plan = begin({{"c1", 8}}, 6);
    EXPECT_FALSE(plan.catalogComplete);
    // Beginning again with the same arguments returns the stored plan, which lets a caller resume
    // after an interruption. Any difference, here 9 in place of 8, is refused while a plan is
    // active.
    EXPECT_EQ(begin({{"c1", 8}}, 6), plan);
    EXPECT_EQ(historyCode([&] { begin({{"c1", 9}}, 6); }), "reconciliation_active");
    EXPECT_EQ(historyCode([&] { _store->nextReconciliationWork(kPlan); }), "reconciliation_catalog_incomplete");

    // Sends one catalogue page: its step, the cursor it was requested with, the cursor of the next
    // page, whether more follow, and the ids it lists.
    const auto append = [&](std::int64_t step, std::optional<QString> request, std::optional<QString> next, bool more,
                            std::vector<QString> ids) {
        return historyCode([&] { _store->appendReconciliationCatalog(kPlan, step, request, next, more, ids); });
    };
    EXPECT_EQ(append(0, std::nullopt, "k1", true, {"c2", "c2"}), "invalid_reconciliation_catalog");
    EXPECT_EQ(append(0, std::nullopt, std::nullopt, true, {"c2"}), "reconciliation_cursor_progress");
    EXPECT_EQ(append(0, std::nullopt, "k1", true, {"c0", "c1", "c2"}), "");
    // Sending a catalogue page twice is a conflict, unlike a projection import, whose replay is
    // recognised by its id.
    EXPECT_EQ(append(0, std::nullopt, "k1", true, {"c0", "c1", "c2"}), "reconciliation_catalog_conflict");
    // The step is right, but the page was requested with k0 while the page before it ended at k1.
    EXPECT_EQ(append(1, "k0", std::nullopt, false, {"c3"}), "reconciliation_catalog_conflict");
    EXPECT_EQ(append(1, "k1", std::nullopt, false, {"c3"}), "");
    EXPECT_EQ(append(1, "k1", std::nullopt, false, {"c3"}), "reconciliation_catalog_complete");

    // Listed, required and locally known conversations, each once, the larger requirement kept.
    EXPECT_EQ(_store->nextReconciliationWork(kPlan), (HistoryReconciliationWork{"c0", 6, 0, std::nullopt}));
    QStringList work;
    SqliteStatement rows = _store->database().prepare(
        "SELECT conversation_id, required_revision FROM history_reconciliation_work ORDER BY conversation_id");
    while (rows.step()) work << QStringLiteral("%1@%2").arg(rows.text(0)).arg(rows.integer(1));
    // c1 is required at 8 and also listed at the broad revision 6; it appears once, at 8. The two
    // k- ids were not on any catalogue page and are added from the local tables at the broad
    // revision.
    EXPECT_EQ(work, (QStringList{"c0@6", "c1@8", "c2@6", "c3@6", "k-gone@6", "k-local@6"}));
}

TEST_F(ReconciliationTest, PlanLimitsAndRequirements) {
    const std::map<QString, std::int64_t> two{{"a", 1}, {"b", 1}};
    // The plans target revision 10, so 11 is past the end both as a broad revision and as a single
    // requirement. An accepted plan would block the cases after it, which is why the loop checks
    // that none was stored.
    const struct {
        const char* what;
        std::function<void()> action;
        const char* code;
    } cases[] = {
        {"no conversations allowed", [&] { begin({}, std::nullopt, 0); }, "invalid_reconciliation_limit"},
        {"above 10000", [&] { begin({}, std::nullopt, 10001); }, "invalid_reconciliation_limit"},
        {"more required than allowed", [&] { begin(two, std::nullopt, 1); }, "reconciliation_limit"},
        {"broad revision past next", [&] { begin({}, 11); }, "invalid_reconciliation_requirement"},
        {"requirement past next", [&] { begin({{"a", 11}}); }, "invalid_reconciliation_requirement"},
        {"previous of another epoch",
         [&] {
             _store->beginReconciliation(kPlan, kStream, HistoryFeedCheckpoint(kOtherEpoch, 1, "x"), at(10), false,
                                         std::nullopt, {}, 10);
         },
         "server_epoch_mismatch"},
        {"previous that is not stored",
         [&] { _store->beginReconciliation(kPlan, kStream, at(1), at(10), false, std::nullopt, {}, 10); },
         "feed_checkpoint_conflict"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(historyCode(c.action), c.code) << c.what;
        EXPECT_EQ(_store->reconciliationPlan(), std::nullopt) << c.what;
    }

    // Locally known conversations count against the plan's limit on the last catalogue page.
    raw("INSERT INTO server_binding VALUES (1, '" + kEpoch + "', 0)");
    addConversation("k1");
    begin({{"a", 1}}, 2, 2);
    // The plan allows two conversations. a is required, b is listed here and k1 is known locally,
    // which makes three.
    EXPECT_EQ(historyCode([&] { _store->appendReconciliationCatalog(kPlan, 0, std::nullopt, std::nullopt, false, {"b"}); }),
              "reconciliation_limit");
    // The refusal undoes the whole catalogue page, so the plan still waits for its last one.
    EXPECT_FALSE(_store->reconciliationPlan()->catalogComplete);
}

TEST_F(ReconciliationTest, TheServerCopyRetiresTheOutboxRecordAndCarriesItsStar) {
    begin({{"c1", 5}});
    // The message does not have a server id yet, so the star below leaves that field empty and
    // names the message by its client id.
    _store->enqueueOutgoing(OutboxRecord(kClient, "c1", 50, VersionedPayload(Json{{"text", "hi"}})));
    _store->setStar({"c1", "", kClient, "user-1", 50}, true);

    // The server's copy carries the same client id. That retires the outbox record and moves the
    // star onto m1, with the server's time 60 in place of the local 50.
    ASSERT_EQ(import({.messages = {{.id = "m1", .sender = "user-1", .createdAtMs = 60, .clientId = kClient}}}), "");
    EXPECT_TRUE(_store->outgoing(std::nullopt, 10).empty());
    EXPECT_EQ(_store->database().queryText("SELECT reason FROM outgoing_retired"), "canonical_observed");
    EXPECT_TRUE(_store->outgoingCanonicalObserved(kClient));
    EXPECT_EQ(_store->readStars(), (std::vector<StarReference>{{"c1", "m1", kClient, "user-1", 60}}));
}

TEST_F(ReconciliationTest, AClearBoundaryDropsOlderStarsAndRetiresClearedConfirmations) {
    begin({{"c1", 5}});
    ASSERT_EQ(import({.revision = 3, .next = "p", .hasMore = true, .staged = false}), "");
    // The two stars lie on either side of the boundary at 200 that the next page brings.
    _store->setStar({"c1", "m-old", "", "user-2", 100}, true);
    _store->setStar({"c1", "m-new", "", "user-2", 300}, true);
    _store->writeConversationDraft("c1", "draft");
    _store->enqueueOutgoing(OutboxRecord(kClient, "c1", 50, VersionedPayload(Json{{"text", "hi"}})));
    _store->markOutgoingDispatched(kClient);
    // The confirmed time is 150 milliseconds after the Unix epoch, which puts the message behind
    // the boundary at 200. No server copy of it is imported in this test, so the record must be
    // retired without one.
    _store->confirmOutgoing(kClient, VersionedPayload(Json{{"id", "0123456789abcdef01234567"},
                                                           {"createdAt", "1970-01-01T00:00:00.150Z"},
                                                           {"senderId", "user-1"},
                                                           {"conversationId", "c1"},
                                                           {"clientId", kClient.toStdString()}}));

    ASSERT_EQ(import({.revision = 4, .step = 1, .cursor = "p", .staged = false, .boundary = ClearBoundary(200, "m-b")}), "");
    EXPECT_EQ(_store->readStars(), (std::vector<StarReference>{{"c1", "m-new", "", "user-2", 300}}));
    EXPECT_TRUE(_store->outgoing(std::nullopt, 10).empty());
    // The reason tells the two ways of retiring apart: "confirmed" here, "canonical_observed" when
    // the server's copy itself arrives.
    EXPECT_EQ(_store->database().queryText("SELECT reason FROM outgoing_retired"), "confirmed");
    // Clearing the history leaves the draft alone. It is dropped only when the conversation
    // becomes unavailable, as a later test shows.
    EXPECT_EQ(_store->readConversationDrafts().size(), 1u);
}

TEST_F(ReconciliationTest, StoredRecordsOnlyMoveForward) {
    begin({{"c1", 1}, {"c2", 1}});
    // The messages are created at 100, behind the boundary at 200, so the checks further down use
    // storedMessage, which does not apply visibility.
    ASSERT_EQ(import({.revision = 5, .staged = false, .boundary = ClearBoundary(200, "m"),
                      .messages = {{.id = "m1"}, {.id = "d1", .deleted = true}}}),
              "");
    // m1 already belongs to c1. A message id stands for one conversation, so c2 cannot take it
    // over.
    EXPECT_EQ(import({.conversationId = "c2", .staged = false, .messages = {{.id = "m1"}}}),
              "message_identity_conflict");

    // The same conversation under a later plan: newer versions apply, older ones never win.
    raw("DELETE FROM history_reconciliation");
    _store->beginReconciliation("plan-2", kStream, std::nullopt, at(10), false, std::nullopt, {{"c1", 1}}, 10);
    // Sets what the second plan's pages share, so the cases name only what they are about. Their
    // imports are refused, which keeps the plan at step 0 for the next one.
    const auto again = [&](Page page) {
        page.planId = "plan-2";
        page.staged = false;
        return import(page);
    };
    // The boundary case shows that time decides before the id: 199 with "z" still lies before 200
    // with "m". The last case needs its tag because the first import of this test already used the
    // id for revision 5 at step 0, and the refusal would otherwise concern the import and not the
    // record.
    const struct {
        const char* what;
        Page page;
        const char* code;
    } cases[] = {
        {"a deleted message comes back", {.revision = 6, .messages = {{.id = "d1"}}}, "tombstone_is_terminal"},
        {"the clear boundary moves back", {.revision = 6, .boundary = ClearBoundary(199, "z")}, "clear_boundary_regression"},
        {"an older projection", {.revision = 4, .messages = {{.id = "m1", .text = "old"}}}, "reconciliation_stale_projection"},
        {"a seen version with other content",
         {.revision = 5, .messages = {{.id = "m1", .text = "x"}}, .tag = "b"},
         "record_conflict"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(again(c.page), c.code) << c.what;
        EXPECT_EQ(_store->storedMessage("m1")->version(), 5) << c.what;
        EXPECT_EQ(_store->getVisibility("c1")->revision(), 5) << c.what;
    }

    // Unavailable: the boundary and payload stay, the draft and stars go.
    _store->setStar({"c1", "m1", "", "user-2", 300}, true);
    _store->writeConversationDraft("c1", "draft");
    // The star's time of 300 lies past the boundary at 200, so its loss can only come from the
    // conversation becoming unavailable.
    ASSERT_EQ(again({.revision = 7, .available = false}), "");
    // The page brought neither boundary nor payload, so both values checked here were carried over
    // from revision 5. Losing the boundary would show cleared messages again if the conversation
    // came back.
    const ConversationVisibility gone = *_store->getVisibility("c1");
    EXPECT_FALSE(gone.available());
    EXPECT_EQ(gone.clearThrough(), ClearBoundary(200, "m"));
    EXPECT_TRUE(gone.payload().has_value());
    EXPECT_TRUE(_store->readStars().empty());
    EXPECT_TRUE(_store->readConversationDrafts().empty());
}

TEST_F(ReconciliationTest, TheLastPageOfADirectScanHidesForeignMessages) {
    begin({{"c1", 1}});
    // One message each from the owner, the peer and a third user. This page names no peer, so all
    // three are stored without being hidden.
    ASSERT_EQ(import({.revision = 2, .staged = false,
                      .messages = {{.id = "own", .sender = "user-1"}, {.id = "peer"}, {.id = "stranger", .sender = "user-9"}}}),
              "");
    raw("DELETE FROM history_reconciliation");
    _store->beginReconciliation("plan-2", kStream, std::nullopt, at(10), false, std::nullopt, {{"c1", 1}}, 10);
    // Carries no messages at all. Naming the peer on the last page is enough to hide what the
    // store already holds from anyone but user-1 and user-2.
    ASSERT_EQ(import({.revision = 3, .planId = "plan-2", .peer = "user-2"}), "");
    EXPECT_EQ(messageIds(), (QStringList{"peer", "own"}));
    // The foreign message is marked as hidden and not deleted, so its row can still be read by
    // storedMessage.
    EXPECT_TRUE(_store->storedMessage("stranger")->hiddenForMe());
}

TEST_F(ReconciliationTest, AFailingValidatorRollsTheWholeImportBack) {
    begin({{"c1", 5}});
    ASSERT_EQ(import({.next = "p2", .hasMore = true, .messages = {{.id = "m1"}}}), "");
    // Keeps the reader beyond the validator call, to show below that it stops working once the
    // import has ended.
    std::optional<HistoryTransactionReader> kept;
    const auto refuse = [&](const HistoryTransactionReader& reader, const ProjectionImport& projection) {
        // The reader sees the applied but uncommitted result.
        const std::optional<MessageRecord> latest = reader.latestMessage(projection.conversationId());
        // m1 from the staging and m2 from this page are both applied at this point. m2 is the
        // newer, at 200 against 100.
        EXPECT_EQ(latest ? latest->id() : QString(), "m2");
        kept = reader;
        // A validator refuses by throwing; its code reaches the caller unchanged as the failure of
        // the import.
        throw HistoryException("inconsistent_conversation_projection");
    };
    EXPECT_EQ(import({.step = 1, .cursor = "p2", .messages = {{.id = "m2", .createdAtMs = 200}}}, refuse),
              "inconsistent_conversation_projection");
    // The reader looks into a transaction that is gone, so using it is refused and does not
    // quietly return data from outside that transaction.
    EXPECT_EQ(historyCode([&] { kept->visibility("c1"); }), "expired_transaction_reader");
    EXPECT_EQ(_store->storedMessage("m1"), std::nullopt);
    EXPECT_EQ(_store->getVisibility("c1"), std::nullopt);
    EXPECT_EQ(_store->nextReconciliationWork(kPlan), (HistoryReconciliationWork{"c1", 5, 1, "p2"}));
    // The promotion had already run inside the transaction. The rollback puts m1 back into the
    // staging, so step 1 can be sent again without reading the first page anew.
    EXPECT_EQ(count("SELECT count(*) FROM projection_stage_messages"), 1);
}

TEST_F(ReconciliationTest, KnownConversationIdsArePagedWithABoundToken) {
    // The ids are added out of order. c is known only by its visibility and a by both tables, so
    // the pages must merge the two sources, sort them and name a once.
    for (const char* id : {"b", "a", "d"}) addConversation(id);
    addVisibility("c", false, false);
    addVisibility("a", true, false);
    const HistoryPage<QString> first = _store->knownConversationIds(3);
    EXPECT_EQ(first.items, (std::vector<QString>{"a", "b", "c"}));
    ASSERT_TRUE(first.nextPageToken);
    const HistoryPage<QString> second = _store->knownConversationIds(3, first.nextPageToken);
    EXPECT_EQ(second.items, (std::vector<QString>{"d"}));
    EXPECT_EQ(second.nextPageToken, std::nullopt);

    // A malformed token, one of 5000 characters and one cut to its first 10 all get the same code,
    // so callers need a single way to start over.
    for (const QString& token : {QStringLiteral("!!"), QString(5000, 'A'), first.nextPageToken->left(10)}) {
        EXPECT_EQ(historyCode([&] { _store->knownConversationIds(3, token); }), "invalid_page_token");
    }
    // The token is well formed but was issued to user-1, and a store opened for user-2 refuses it.
    const auto other = LocalHistoryStore::open(path("other.db"), testKey(), testOwner("user-2"));
    EXPECT_EQ(historyCode([&] { other->knownConversationIds(3, first.nextPageToken); }), "invalid_page_token");
    EXPECT_EQ(historyCode([&] { _store->knownConversationIds(0); }), "invalid_limit");
}

}  // namespace
}  // namespace trivalo::history::testing
