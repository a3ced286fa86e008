/*
 * Checks the rules that history values must meet and the records that apply them. The single-value
 * checks are tried on both sides of their limits, then the record constructors are given several
 * bad fields at once, so that the code returned shows which field is checked first. The remaining
 * tests fix the JSON text of each record's fingerprint form, the order of clear boundaries, and
 * equality with matching hashes for feed checkpoints. Failures are read as codes through
 * historyCode, with an empty code for success.
 */
#include "history_code.h"

#include "trivalo_local_history/history_records.h"
#include "trivalo_local_history/value_rules.h"

#include <gtest/gtest.h>

namespace trivalo::history {
namespace {

using testing::historyCode;

// A valid payload for the records below, so that a refusal there comes from another field. Its
// text is {"data":{"k":1},"schemaVersion":1}.
VersionedPayload payload() { return VersionedPayload(Json::object({{"k", 1}})); }

TEST(HistoryValueRules, AcceptOnlyStorableValues) {
    const QString id256(256, QLatin1Char('a'));
    const QString id257(257, QLatin1Char('a'));
    const QString twoByte128(128, QChar(0x00E9));  // 256 UTF-8 bytes
    // Lengths are limits on UTF-8 bytes, not on characters: 128 two-byte characters fill the 256
    // bytes of an identifier, and one more "a" makes 257. The three text rules differ. A cursor
    // may have spaces around it, an identifier may not but may contain U+0085, and a feed cursor
    // refuses both.
    const struct {
        const char* what;
        std::function<void()> check;
        const char* code;
    } cases[] = {
        {"plain id", [] { requireIdentifier("abc"); }, ""},
        {"256-byte id", [&] { requireIdentifier(id256); }, ""},
        {"256 bytes of two-byte characters", [&] { requireIdentifier(twoByte128); }, ""},
        {"257-byte id", [&] { requireIdentifier(id257); }, "invalid_id"},
        {"257 bytes", [&] { requireIdentifier(twoByte128 + "a"); }, "invalid_id"},
        {"empty id", [] { requireIdentifier(""); }, "invalid_id"},
        {"leading space", [] { requireIdentifier(" a"); }, "invalid_id"},
        {"trailing space", [] { requireIdentifier("a "); }, "invalid_id"},
        {"tab inside", [] { requireIdentifier("a\tb"); }, "invalid_id"},
        {"DEL inside", [] { requireIdentifier("a\x7f" "b"); }, "invalid_id"},
        {"U+0085 is allowed in ids", [] { requireIdentifier(QString("a") + QChar(0x85) + "b"); }, ""},
        {"cursor with spaces", [] { requireCursor(" any text "); }, ""},
        {"cursor of 4096 bytes", [] { requireCursor(QString(4096, QLatin1Char('c'))); }, ""},
        {"cursor of 4097 bytes", [] { requireCursor(QString(4097, QLatin1Char('c'))); }, "invalid_cursor"},
        {"cursor with NUL", [] { requireCursor(QString("a") + QChar(0)); }, "invalid_cursor"},
        {"empty cursor", [] { requireCursor(""); }, "invalid_cursor"},
        {"last time", [] { requireTime(253402300799999); }, ""},
        {"time zero", [] { requireTime(0); }, ""},
        {"time after 9999", [] { requireTime(253402300800000); }, "invalid_time"},
        {"time before 1970", [] { requireTime(-1); }, "invalid_time"},
        {"version 1", [] { requireVersion(1); }, ""},
        {"version 2^53-1", [] { requireVersion(9007199254740991); }, ""},
        {"version 0", [] { requireVersion(0); }, "invalid_version"},
        {"version 2^53", [] { requireVersion(9007199254740992); }, "invalid_version"},
        {"change revision 0", [] { requireChangeRevision(0); }, ""},
        {"change revision -1", [] { requireChangeRevision(-1); }, "invalid_change_revision"},
        {"epoch", [] { requireServerEpoch("0123abcd-ef01-2345-6789-abcdef012345"); }, ""},
        {"epoch in upper case", [] { requireServerEpoch("0123ABCD-ef01-2345-6789-abcdef012345"); },
         "invalid_server_epoch"},
        {"epoch too long", [] { requireServerEpoch("0123abcd-ef01-2345-6789-abcdef0123456"); },
         "invalid_server_epoch"},
        {"epoch without dashes", [] { requireServerEpoch("0123abcdef01234567890abcdef0123456"); },
         "invalid_server_epoch"},
        {"feed cursor", [] { requireFeedCursor("r:12"); }, ""},
        {"feed cursor of 513 bytes", [] { requireFeedCursor(QString(513, QLatin1Char('c'))); },
         "invalid_feed_cursor"},
        {"feed cursor with U+0085", [] { requireFeedCursor(QString("a") + QChar(0x85)); }, "invalid_feed_cursor"},
        {"feed cursor with a space around", [] { requireFeedCursor("a "); }, "invalid_feed_cursor"},
    };
    // The row's label is added to a failure message, since the code alone does not tell which row
    // went wrong.
    for (const auto& c : cases) EXPECT_EQ(historyCode(c.check), c.code) << c.what;
}

TEST(HistoryRecords, CheckFieldsInOrder) {
    // Identifiers, version and time are all wrong here, and the identifier is reported. The next
    // two lines repair one group at a time, which shows that version comes second and time third.
    EXPECT_EQ(historyCode([] { MessageRecord(" m", "", "", 0, -1, payload(), false, false); }), "invalid_id");
    EXPECT_EQ(historyCode([] { MessageRecord("m", "c", "s", 0, -1, payload(), false, false); }), "invalid_version");
    EXPECT_EQ(historyCode([] { MessageRecord("m", "c", "s", 1, -1, payload(), false, false); }), "invalid_time");
    EXPECT_EQ(historyCode([] { ConversationRecord("c", 0, -1, payload(), false); }), "invalid_version");
    // A boundary checks its time before its message id: both are wrong, and the time is reported.
    EXPECT_EQ(historyCode([] { ClearBoundary(-1, ""); }), "invalid_time");
    EXPECT_EQ(historyCode([] { OwnerScope("env", "", "dev"); }), "invalid_id");
    // The epoch is checked before the revision and the cursor, which are wrong as well.
    EXPECT_EQ(historyCode([] { HistoryFeedCheckpoint("bad", -1, ""); }), "invalid_server_epoch");
    EXPECT_EQ(historyCode([] { ReconciliationPage("plan", -1, std::nullopt, false); }), "invalid_change_revision");
    // A null QString inside the optional still counts as a cursor that is present, and an empty
    // cursor is refused. Only std::nullopt stands for having no cursor.
    EXPECT_EQ(historyCode([] { ReconciliationPage("plan", 0, QString(), false); }), "invalid_cursor");
    // The third argument is availability. An available conversation may not lack both its clear
    // boundary and its payload; the same call with false is accepted.
    EXPECT_EQ(historyCode([] { ConversationVisibility("c", 1, true, false, std::nullopt, std::nullopt); }),
              "incomplete_visibility");
    EXPECT_EQ(historyCode([] { ConversationVisibility("c", 1, false, false, std::nullopt, std::nullopt); }), "");
}

TEST(HistoryRecords, WriteTheirFingerprintForms) {
    const MessageRecord visible("m", "c", "s", 3, 10, payload(), false, false);
    // Comparing the dumped text fixes the order of the keys as well as their values. The keys are
    // not sorted as canonicalText would sort them, and a message that is not hidden has no
    // hiddenForMe key at all.
    EXPECT_EQ(visible.toJson().dump(),
              R"({"id":"m","conversationId":"c","senderId":"s","version":3,"createdAtMs":10,)"
              R"("payload":{"data":{"k":1},"schemaVersion":1},"deleted":false})");
    // The fallback is false, so this also fails when the key is missing.
    EXPECT_EQ(MessageRecord("m", "c", "s", 3, 10, payload(), true, true).toJson().value("hiddenForMe", false), true);

    const ConversationVisibility visibility("c", 2, false, true, ClearBoundary(5, "m"), std::nullopt);
    // Unlike hiddenForMe, an absent payload is not left out but written as null. The boundary is
    // written as a nested object with its own two keys.
    EXPECT_EQ(visibility.toJson().dump(),
              R"({"conversationId":"c","revision":2,"available":false,"removed":true,)"
              R"("clearThrough":{"createdAtMs":5,"messageId":"m"},"payload":null})");
    EXPECT_EQ(HistoryFeedCheckpoint("0123abcd-ef01-2345-6789-abcdef012345", 7, "x").toJson().dump(),
              R"({"epoch":"0123abcd-ef01-2345-6789-abcdef012345","revision":7,"cursor":"x"})");
    // An absent request cursor also appears as null, so the key is there whether or not a cursor
    // was given.
    EXPECT_EQ(ReconciliationPage("p", 0, std::nullopt, true).toJson().dump(),
              R"({"planId":"p","expectedStep":0,"requestCursor":null,"hasMore":true})");
    EXPECT_EQ(ConversationRecord("c", 1, 2, payload(), false).toJson().dump(),
              R"({"id":"c","version":1,"updatedAtMs":2,"payload":{"data":{"k":1},"schemaVersion":1},"deleted":false})");
}

TEST(ClearBoundary, OrdersByTimeThenIdBytes) {
    // Time decides first, so (4, "z") sorts before (5, "a") although its id is larger. At equal
    // times the ids are compared byte by byte: "a" comes before "ab" because it is a prefix, and
    // "ab" before "b" because the first byte settles it.
    const ClearBoundary a(5, "a"), ab(5, "ab"), b(5, "b"), earlier(4, "z");
    EXPECT_LT(ClearBoundary::compare(a, ab), 0);
    EXPECT_LT(ClearBoundary::compare(ab, b), 0);
    EXPECT_LT(ClearBoundary::compare(earlier, a), 0);
    EXPECT_EQ(ClearBoundary::compare(b, ClearBoundary(5, "b")), 0);
    // Bytes are unsigned: a non-ASCII id sorts after every ASCII one.
    EXPECT_GT(ClearBoundary::compare(ClearBoundary(5, QString(QChar(0xE9))), ClearBoundary(5, "z")), 0);
}

TEST(HistoryFeedCheckpoint, IsEqualOnAllThreeFields) {
    const QString epoch = "0123abcd-ef01-2345-6789-abcdef012345";
    EXPECT_EQ(HistoryFeedCheckpoint(epoch, 1, "a"), HistoryFeedCheckpoint(epoch, 1, "a"));
    EXPECT_NE(HistoryFeedCheckpoint(epoch, 1, "a"), HistoryFeedCheckpoint(epoch, 1, "b"));
    // Equal checkpoints must hash alike, or lookups in hashed Qt containers would miss them.
    // Nothing is asked of the hashes of unequal ones, which may collide.
    EXPECT_EQ(qHash(HistoryFeedCheckpoint(epoch, 1, "a")), qHash(HistoryFeedCheckpoint(epoch, 1, "a")));
}

}  // namespace
}  // namespace trivalo::history
