/*
 * Checks which stars and drafts the store accepts, how repeated writes merge, and what is read
 * back. Each test opens its own store through the fixture, and the star helper turns a call into
 * an error code, empty on success, so refusals can be listed in tables. The visibility tests first
 * plant conversation, message and visibility rows with raw SQL, then call the store, whose answer
 * depends on those rows. Stars and drafts may also name conversations that have no row at all.
 */
#include "store_test_support.h"

namespace trivalo::history::testing {
namespace {

class StarsDraftsTest : public StoreTest {
protected:
    void SetUp() override { _store = openStore(); }

    QString star(const StarReference& reference, bool starred = true) {
        return historyCode([&] { _store->setStar(reference, starred); });
    }
};

// Leaves the client id empty, so the reference names its message by server id alone.
StarReference byId(const QString& conversation, const QString& message, std::int64_t at = 100,
                   const QString& sender = "u1") {
    return {conversation, message, QString(), sender, at};
}

const QString kClientId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

TEST_F(StarsDraftsTest, StarringIsIdempotentAndReadInOrder) {
    EXPECT_EQ(star(byId("c2", "m1")), "");
    EXPECT_EQ(star(byId("c2", "m1")), "");
    EXPECT_EQ(star(byId("c1", "m9")), "");
    const StarReference pending{"c1", "", kClientId, "u1", 50};
    EXPECT_EQ(star(pending), "");
    EXPECT_EQ(star(byId("c1", "m2")), "");

    // Rows went in as c2/m1, c1/m9, pending, c1/m2, so this order cannot come from insertion.
    // Conversations are grouped, and within c1 the pending star leads, having both the earliest
    // time and an empty server id. Starring c2/m1 twice left one row.
    const std::vector<StarReference> expected = {pending, byId("c1", "m2"), byId("c1", "m9"), byId("c2", "m1")};
    EXPECT_EQ(_store->readStars(), expected);

    EXPECT_EQ(star(byId("c1", "m2"), false), "");
    // Removing a star that was never set is not an error and changes nothing, so only m2 leaves
    // the four rows.
    EXPECT_EQ(star(byId("c1", "nothing"), false), "");
    EXPECT_EQ(_store->readStars().size(), 3u);

    _store->clearStars("c1");
    EXPECT_EQ(_store->readStars(), std::vector<StarReference>{byId("c2", "m1")});
}

TEST_F(StarsDraftsTest, AStarByClientIdIsReplacedOnceTheServerIdIsKnown) {
    EXPECT_EQ(star({"c1", "", kClientId, "u1", 50}), "");
    // The same message, now named by both ids, replaces the client-only row.
    EXPECT_EQ(star({"c1", "m1", kClientId, "u1", 60}), "");
    // The replacing row also brings its own time, 60 instead of 50.
    EXPECT_EQ(_store->readStars(), (std::vector<StarReference>{{"c1", "m1", kClientId, "u1", 60}}));
    // The same client id from another sender is another message.
    EXPECT_EQ(star({"c1", "", kClientId, "u2", 60}), "");
    EXPECT_EQ(_store->readStars().size(), 2u);
}

// Each refused row breaks one rule: no id at all, a leading space, a tab inside an id, or a
// negative time. The last row shows that an empty sender passes.
TEST_F(StarsDraftsTest, RefusesInvalidReferencesBeforeTouchingTheStore) {
    const struct {
        const char* what;
        StarReference reference;
        const char* code;
    } cases[] = {
        {"neither id", {"c1", "", "", "u1", 1}, "invalid_id"},
        {"bad conversation", {" c1", "m", "", "u1", 1}, "invalid_id"},
        {"bad client id", {"c1", "", "a\tb", "u1", 1}, "invalid_id"},
        {"bad time", {"c1", "m", "", "u1", -1}, "invalid_time"},
        {"no sender is allowed", {"c1", "m", "", "", 1}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(star(c.reference), c.code) << c.what;
}

TEST_F(StarsDraftsTest, RefusesStarsOnWhatTheUserCannotSee) {
    addConversation("gone", true);
    addConversation("removed");
    addVisibility("removed", true, true);
    addConversation("unavailable");
    addVisibility("unavailable", false, false);
    addConversation("cleared");
    // The clear boundary is the pair (100, m5), compared by time first and then by id. At time
    // 100, m4 and m5 fall inside it and m6 does not; at 101 even m0 is past it. A star without a
    // server id cannot be placed after m5, so at time 100 it is refused.
    addVisibility("cleared", true, false, 100, "m5");
    addConversation("c1");
    addMessage("deleted", "c1", "u1", 10, true);
    addMessage("hidden", "c1", "u1", 10, false, true);
    addMessage("mine", "c1", "u1", 10);
    const struct {
        const char* what;
        StarReference reference;
        const char* code;
    } cases[] = {
        {"deleted conversation", byId("gone", "m1"), "star_unavailable"},
        {"removed conversation", byId("removed", "m1"), "star_unavailable"},
        {"unavailable conversation", byId("unavailable", "m1"), "star_unavailable"},
        {"before the clear boundary", byId("cleared", "m9", 99), "star_unavailable"},
        {"the boundary message", byId("cleared", "m5", 100), "star_unavailable"},
        {"same time, smaller id", byId("cleared", "m4", 100), "star_unavailable"},
        {"same time, no server id yet", {"cleared", "", kClientId, "u1", 100}, "star_unavailable"},
        {"same time, greater id", byId("cleared", "m6", 100), ""},
        {"one millisecond after", byId("cleared", "m0", 101), ""},
        {"deleted message", byId("c1", "deleted", 10), "star_unavailable"},
        {"hidden message", byId("c1", "hidden", 10), "star_unavailable"},
        {"another sender", byId("c1", "mine", 10, "u2"), "star_unavailable"},
        {"another conversation", byId("cleared", "mine", 200), "star_unavailable"},
        {"stored message", byId("c1", "mine", 10), ""},
        {"unknown conversation", byId("new", "m1"), ""},
    };
    // In the "another conversation" row, time 200 lies past the boundary, so the refusal can only
    // come from "mine" being stored under c1. "mine" itself passes although c1 has no visibility
    // row.
    for (const auto& c : cases) EXPECT_EQ(star(c.reference), c.code) << c.what;
    // The accepted four are m6, m0, mine and the star in the unknown conversation; a refused star
    // must not leave a row.
    EXPECT_EQ(_store->readStars().size(), 4u);
}

TEST_F(StarsDraftsTest, UnstarringWorksEvenWhereStarringIsRefused) {
    EXPECT_EQ(star(byId("c1", "m1")), "");
    // The conversation is marked removed only after the star is set, since starring would be
    // refused from then on.
    addVisibility("c1", true, true);
    EXPECT_EQ(star(byId("c1", "m1"), false), "");
    EXPECT_TRUE(_store->readStars().empty());
}

TEST_F(StarsDraftsTest, DraftsAreWrittenReplacedAndRemoved) {
    _store->writeConversationDraft("c1", "hello");
    // A draft of spaces is kept as text; only an empty string removes one, and removing a draft
    // that does not exist is accepted.
    _store->writeConversationDraft("c2", "  ");
    _store->writeConversationDraft("c1", "olá de novo");
    EXPECT_EQ(_store->readConversationDrafts(),
              (std::map<QString, QString>{{"c1", QString::fromUtf8("olá de novo")}, {"c2", "  "}}));
    _store->writeConversationDraft("c1", "");
    _store->writeConversationDraft("none", "");
    EXPECT_EQ(_store->readConversationDrafts(), (std::map<QString, QString>{{"c2", "  "}}));
    EXPECT_EQ(historyCode([&] { _store->writeConversationDraft("", "x"); }), "invalid_id");
}

TEST_F(StarsDraftsTest, DraftsNeedAVisibleConversation) {
    addConversation("gone", true);
    addConversation("removed");
    addVisibility("removed", true, true);
    // This one has a visibility row but no conversation row, so the visibility row alone is enough
    // to refuse the draft.
    addVisibility("unavailable", false, false);
    addConversation("visible");
    // A clear boundary limits which messages can be starred but does not stop a draft.
    addVisibility("visible", true, false, 5, "m");
    for (const char* id : {"gone", "removed", "unavailable"}) {
        EXPECT_EQ(historyCode([&] { _store->writeConversationDraft(id, "text"); }), "conversation_unavailable") << id;
    }
    EXPECT_EQ(historyCode([&] { _store->writeConversationDraft("visible", "text"); }), "");
    EXPECT_EQ(_store->readConversationDrafts(), (std::map<QString, QString>{{"visible", "text"}}));
}

}  // namespace
}  // namespace trivalo::history::testing
