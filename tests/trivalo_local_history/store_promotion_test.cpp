// The last page of a staged scan promotes the whole conversation with a few set-based statements
// unless stars or outbox records need the messages one by one. Both ways must end in the same
// rows, or fail with the same first failure and leave the file as it was: each case below runs
// once plainly and once with a star in the conversation, which forces the writes one by one.
#include "store_test_support.h"

namespace trivalo::history::testing {
namespace {

const QString kStream = QStringLiteral("history-sync-v2");

struct Message {
    QString id;
    QString text = "hi";
    bool deleted = false;
    bool hidden = false;
    std::int64_t createdAtMs = 100;
};

VersionedPayload chat(const Message& m) {
    const Json model{{"id", m.id.toStdString()}, {"text", m.text.toStdString()}};
    return VersionedPayload(Json{{"kind", "chat-message"}, {"model", model}});
}

// Page `step` of a staged scan of `conversation` at `revision` under `plan`; the last page when
// `hasMore` is false.
ProjectionImport stagedPage(const QString& plan, const QString& conversation, std::int64_t revision, int step,
                            bool hasMore, const std::vector<Message>& messages, bool staged = true) {
    std::vector<MessageRecord> records;
    for (const Message& m : messages) {
        records.emplace_back(m.id, conversation, "user-2", revision, m.createdAtMs, chat(m), m.deleted, m.hidden);
    }
    const auto cursor = [](int at) {
        return at == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("p%1").arg(at));
    };
    return ProjectionImport(
        QStringLiteral("%1-%2-%3-%4").arg(plan, conversation).arg(revision).arg(step), testOwner(), kEpoch, revision,
        10, ReconciliationPage(plan, step, cursor(step), hasMore), staged, std::nullopt, conversation, kStream,
        cursor(step), hasMore ? cursor(step + 1) : std::nullopt,
        ConversationVisibility(conversation, revision, true, false, std::nullopt,
                               VersionedPayload(Json{{"kind", "history-visibility"}})),
        ConversationRecord(conversation, revision, 1000, VersionedPayload(Json{{"kind", "c"}}), false), records);
}

struct Case {
    const char* what;
    std::vector<Message> stored;        // imported under a first plan at revision 3
    std::vector<Message> firstPage;     // staged under the second plan at revision 5
    std::vector<Message> lastPage;
    const char* betweenPages;           // SQL run on the file between the two staged pages, or ""
    bool otherConversationTakesM9;      // an unstaged import of c2 stores m9 between the pages
    const char* code;
};

class PromotionTest : public StoreTest {
protected:
    QString run(const Case& c, bool withStar) {
        _store->beginReconciliation("plan-1", kStream, std::nullopt, HistoryFeedCheckpoint(kEpoch, 10, "feed"), false,
                                    std::nullopt, {{"c1", 1}}, 10);
        if (!c.stored.empty()) {
            const QString code =
                historyCode([&] { _store->importProjection(stagedPage("plan-1", "c1", 3, 0, false, c.stored)); });
            if (!code.isEmpty()) return "setup: " + code;
        }
        raw("DELETE FROM history_reconciliation");
        _store->beginReconciliation("plan-2", kStream, std::nullopt, HistoryFeedCheckpoint(kEpoch, 10, "feed"), false,
                                    std::nullopt, {{"c1", 1}, {"c2", 1}}, 10);
        if (withStar) _store->setStar({"c1", "", "client-x", "user-9", 1}, true);
        const QString first =
            historyCode([&] { _store->importProjection(stagedPage("plan-2", "c1", 5, 0, true, c.firstPage)); });
        if (!first.isEmpty()) return "first page: " + first;
        if (c.otherConversationTakesM9) {
            _store->importProjection(stagedPage("plan-2", "c2", 5, 0, false, {{.id = "m9"}}, false));
        }
        if (*c.betweenPages) raw(c.betweenPages);
        _before = rows();
        return historyCode([&] { _store->importProjection(stagedPage("plan-2", "c1", 5, 1, false, c.lastPage)); });
    }

    // Messages, hidden marks and message revisions of the file, one a line, in a fixed order.
    std::string rows() {
        QStringList out;
        for (const char* sql :
             {"SELECT id || ' ' || conversation_id || ' v' || version || ' d' || deleted || ' ' || payload "
              "FROM messages ORDER BY id",
              "SELECT 'hidden ' || message_id FROM message_hidden ORDER BY message_id",
              "SELECT 'revision ' || id || ' v' || version || ' ' || fingerprint FROM revisions WHERE kind = 'message' "
              "ORDER BY id, version"}) {
            SqliteStatement statement = _store->database().prepare(sql);
            while (statement.step()) out << statement.text(0);
        }
        return out.join('\n').toStdString();
    }

    std::string _before;
};

TEST_F(PromotionTest, SetBasedAndRowByRowPromotionsAgree) {
    const Case cases[] = {
        {"new, newer, older and hidden messages",
         {{.id = "m1"}, {.id = "m2"}, {.id = "m3", .hidden = true}},
         {{.id = "m1", .text = "edited"}, {.id = "m4", .hidden = true}},
         {{.id = "m3", .hidden = true}, {.id = "m5", .deleted = true}, {.id = "m6"}},
         "",
         false,
         ""},
        {"a stored copy deleted between the pages", {{.id = "m1"}}, {{.id = "m1", .text = "edited"}}, {{.id = "m2"}},
         "UPDATE messages SET deleted = 1, version = 4 WHERE id = 'm1'", false, "tombstone_is_terminal"},
        {"a stored copy hidden between the pages", {{.id = "m1"}}, {{.id = "m1"}}, {{.id = "m2"}},
         "INSERT INTO message_hidden (message_id) VALUES ('m1')", false, "private_tombstone_is_terminal"},
        {"the staged version met with other content between the pages", {}, {{.id = "m1"}}, {{.id = "m2"}},
         "INSERT INTO revisions (kind, id, version, fingerprint) VALUES ('message', 'm1', 5, 'other')", false,
         "record_conflict"},
        {"another conversation took a staged id between the pages", {}, {{.id = "m9"}}, {{.id = "m2"}}, "", true,
         "message_identity_conflict"},
        // m1 comes first in (version, id) order, so its failure is the one reported.
        {"two failures: the first in order wins", {{.id = "m1"}}, {{.id = "m1"}, {.id = "m9"}}, {{.id = "m2"}},
         "UPDATE messages SET deleted = 1, version = 4 WHERE id = 'm1'", true, "tombstone_is_terminal"},
        {"a staged row without its staged fingerprint", {}, {{.id = "m1"}, {.id = "m2"}}, {{.id = "m3"}},
         "DELETE FROM projection_stage_revisions WHERE message_id = 'm1'", false, ""},
    };
    int file = 0;
    for (const Case& c : cases) {
        std::string results[2];
        QString codes[2];
        for (const bool withStar : {false, true}) {
            _store = openStore(path(QStringLiteral("history-%1.db").arg(++file)));
            codes[withStar] = run(c, withStar);
            results[withStar] = rows();
            if (!QString(c.code).isEmpty()) EXPECT_EQ(results[withStar], _before) << c.what << " changed the file";
        }
        EXPECT_EQ(codes[0].toStdString(), c.code) << c.what;
        EXPECT_EQ(codes[1].toStdString(), c.code) << c.what << " (one by one)";
        EXPECT_EQ(results[0], results[1]) << c.what;
    }
}

}  // namespace
}  // namespace trivalo::history::testing
