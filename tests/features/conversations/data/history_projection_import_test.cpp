/*
 * Checks how a server projection page is encoded into a local import, which pages the encoder
 * refuses, and when the validator finds that a store disagrees with a page. The first tests work
 * on values alone; the fixture tests open a store in a temporary directory and begin a plan in it
 * before they import. The helpers and that plan share one plan id, stream and owner, so the
 * encoded pages fit the plan. Failures are compared by their HistoryException code, which codeOf
 * extracts.
 */
#include "features/conversations/data/local_history/history_projection_import.h"

#include "features/conversations/data/history_model_codec.h"
#include "history_sync_wire_fixture.h"
#include "trivalo_local_history/local_history_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace trivalo::conversations {
namespace {

using namespace testing;
using history::HistoryException;
using history::LocalHistoryStore;
using history::OwnerScope;
using history::ProjectionImport;
using history::ReconciliationPage;

const QString kPlan = QStringLiteral("plan-1");
const QString kStream = QStringLiteral("history-sync-v2");

QString q(const std::string& text) { return QString::fromStdString(text); }

OwnerScope owner(const std::string& user = userA) { return OwnerScope("env-1", q(user), "device-1"); }

// Empty text means that the action threw nothing, so a case can expect success as "". An exception
// of another type gives "other", which no case expects.
QString codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HistoryException& e) {
        return e.code();
    } catch (...) {
        return QStringLiteral("other");
    }
    return QString();
}

// Goes through the real wire reader, so the encoder gets what parsing yields and not a value built
// by hand.
HistorySyncProjection parsed(const WireJson& body) {
    return HistorySyncProjection::parse(body, q(conversationC), q(epochOne), q(userA), std::nullopt, 100);
}

// The place in the plan of a page that was asked without a cursor. Its hasMore must agree with the
// projection, or encoding ends in reconciliation_page_mismatch.
ReconciliationPage firstPage(bool hasMore = false) { return ReconciliationPage(kPlan, 0, std::nullopt, hasMore); }

ProjectionImport encoded(const HistorySyncProjection& projection, const std::optional<QString>& previous = std::nullopt) {
    return HistoryProjectionImport::encode(projection, previous, firstPage(), kStream, owner());
}

TEST(HistoryProjectionImport, EncodesAFinalDirectPageAsAStagedImport) {
    const ProjectionImport page = encoded(parsed(projectionJson({1, 2})));
    EXPECT_TRUE(page.stageUntilTerminal());
    // The peer is the member who is not the owner: user B, as the page was read for user A.
    EXPECT_EQ(page.terminalDirectPeerId(), q(userB));
    // Two counters that must not be mixed up: 4 is the conversation's own revision, which the
    // messages take as their version, and 9 is how far into the change feed the page has seen.
    EXPECT_EQ(page.revision(), 4);
    EXPECT_EQ(page.observedChangeRevision(), 9);
    EXPECT_EQ(page.serverEpoch(), q(epochOne));
    ASSERT_EQ(page.messages().size(), 2u);
    for (const auto& message : page.messages()) EXPECT_EQ(message.version(), 4);
    ASSERT_TRUE(page.conversation());
    const ConversationSummary summary = HistoryModelCodec::decodeConversation(*page.conversation());
    EXPECT_EQ(summary.unreadCount(), 2);
    EXPECT_FALSE(summary.isArchived() || summary.isPinned() || summary.isMuted() || summary.isFavorite());

    // The server's visibility object is kept whole under its own key, next to the kind and schema
    // number that tell what the payload is.
    const formatting::Json envelope = page.visibility().payload()->data();
    EXPECT_EQ(envelope["kind"], "history-visibility");
    EXPECT_EQ(envelope["projectionSchemaVersion"], 3);
    EXPECT_TRUE(sameJson(envelope["visibility"], emptyVisibility()));
    EXPECT_FALSE(page.visibility().removed());
    EXPECT_EQ(page.visibility().clearThrough(), std::nullopt);

    // The id names the answer and the question: the same page encodes to the same id, a page asked
    // from another cursor to another one.
    EXPECT_EQ(encoded(parsed(projectionJson({1, 2}))).id(), page.id());
    EXPECT_NE(encoded(parsed(projectionJson({1, 2})), QStringLiteral("elsewhere")).id(), page.id());
    // Content counts as well: one message instead of two gives another id.
    EXPECT_NE(encoded(parsed(projectionJson({1}))).id(), page.id());
}

TEST(HistoryProjectionImport, RefusesAPageForAnotherOwnerOrPlanPosition) {
    const HistorySyncProjection projection = parsed(projectionJson({1}));
    // The wire reader refuses such a member list; the encoder must not rely on that.
    HistorySyncProjection strangers = projection;
    // Leaves no member other than user A, so there is no peer to name.
    strangers.conversation->members[1].id = q(userA);
    // The lambdas capture by reference, so both projections must live until the loop below has run
    // them.
    const struct {
        const char* what;
        std::function<void()> action;
        const char* code;
    } cases[] = {
        {"another user's page", [&] { HistoryProjectionImport::encode(projection, {}, firstPage(), kStream, owner(userB)); },
         "wrong_owner"},
        {"page says more follow", [&] { HistoryProjectionImport::encode(projection, {}, firstPage(true), kStream, owner()); },
         "reconciliation_page_mismatch"},
        {"page asked with a cursor",
         [&] {
             HistoryProjectionImport::encode(projection, {}, ReconciliationPage(kPlan, 0, QStringLiteral("c"), false),
                                             kStream, owner());
         },
         "reconciliation_page_mismatch"},
        {"direct conversation without another member", [&] { encoded(strangers); },
         "invalid_terminal_direct_membership"},
    };
    for (const auto& c : cases) EXPECT_EQ(codeOf(c.action), c.code) << c.what;
}

// An unavailable conversation still gives an import, but one without a conversation, a visibility
// payload or a peer, so code that reads these optionals has to check them.
TEST(HistoryProjectionImport, EncodesAnUnavailableConversationWithoutRecords) {
    HistorySyncProjection projection;
    projection.userId = q(userA);
    projection.conversationId = q(conversationC);
    projection.epoch = q(epochOne);
    projection.revision = 6;
    projection.observedChangeRevision = 9;
    projection.payload = std::make_shared<const WireJson>(WireJson{{"status", "unavailable"}});
    const ProjectionImport page = encoded(projection);
    EXPECT_FALSE(page.visibility().available());
    EXPECT_EQ(page.visibility().payload(), std::nullopt);
    EXPECT_EQ(page.conversation(), std::nullopt);
    EXPECT_EQ(page.terminalDirectPeerId(), std::nullopt);
}

class ProjectionImportStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        _store = LocalHistoryStore::open(_dir.filePath("history.db"), std::vector<int>(32, 5), owner());
        // The plan requires conversation C up to revision 9, which is just what the test pages
        // report as observed.
        _store->beginReconciliation(kPlan, kStream, std::nullopt, history::HistoryFeedCheckpoint(q(epochOne), 9, "f"),
                                    false, std::nullopt, {{q(conversationC), 9}}, 10000);
    }

    // Declared before the store, so that the store is destroyed before the directory that holds
    // its file is removed.
    QTemporaryDir _dir;
    std::unique_ptr<LocalHistoryStore> _store;
};

TEST_F(ProjectionImportStoreTest, AValidatedImportCompletesThePlan) {
    const ProjectionImport page = encoded(parsed(projectionJson({1, 2})));
    EXPECT_TRUE(_store->importProjection(page, &HistoryProjectionImport::validate).applied);
    const ConversationSummary stored =
        HistoryModelCodec::decodeConversation(*_store->getConversation(q(conversationC)));
    EXPECT_EQ(stored.lastMessage()->id(), q(oid(2)));
    // The conversation's stored summary and the message lookup must name the same last message.
    EXPECT_EQ(_store->latestMessage(q(conversationC))->id(), q(oid(2)));
    // C is the one conversation the plan requires, and the page covers it up to 9, so the plan can
    // complete at 9.
    EXPECT_EQ(_store->completeReconciliation(kPlan).revision(), 9);
}

TEST_F(ProjectionImportStoreTest, TheValidatorRefusesAStoreThatDisagreesWithThePage) {
    const ProjectionImport page = encoded(parsed(projectionJson({1, 2})));
    // Imported without the validator, which the loop below then calls by hand on altered rows.
    ASSERT_TRUE(_store->importProjection(page).applied);
    history::SqliteDatabase& db = _store->database();

    // Starts from the stored envelope, so the added member is the only difference.
    formatting::Json extra = _store->getVisibility(q(conversationC))->payload()->data();
    extra["extra"] = true;
    const std::string extraPayload = history::VersionedPayload(extra).text();

    // Each change spoils one point. For example, revision = 5 puts the visibility ahead of the
    // conversation, which the page has at 4.
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"nothing changed", [] {}},
        {"removed without removedAt", [&] { db.execute("UPDATE conversation_visibility SET removed = 1"); }},
        {"a boundary the server did not send",
         [&] { db.execute("UPDATE conversation_visibility SET clear_created_at = 1, clear_message_id = 'x'"); }},
        {"visibility ahead of the conversation", [&] { db.execute("UPDATE conversation_visibility SET revision = 5"); }},
        {"an extra envelope member",
         [&] { db.prepare("UPDATE conversation_visibility SET payload = ?").bind(1, extraPayload).run(); }},
        {"last message not stored", [&] {
             // The conversation's summary still names this message as its last one.
             db.prepare("DELETE FROM messages WHERE id = ?").bind(1, q(oid(2))).run();
         }},
    };
    for (const auto& c : cases) {
        // The change is made inside a transaction and rolled back, so the next case starts again
        // from the imported rows. The reader is created after the change so that it looks at the
        // altered state.
        db.execute("BEGIN");
        c.change();
        history::HistoryTransactionReader reader(*_store);
        const QString code = codeOf([&] { HistoryProjectionImport::validate(reader, page); });
        // Reached even when the validator throws, because codeOf has caught the exception.
        db.execute("ROLLBACK");
        // The unchanged store has to pass; this shows that the other cases fail because of their
        // change and not because of the import.
        const bool consistent = std::string(c.what) == "nothing changed";
        EXPECT_EQ(code, consistent ? "" : "inconsistent_conversation_projection") << c.what;
    }
}

}  // namespace
}  // namespace trivalo::conversations
