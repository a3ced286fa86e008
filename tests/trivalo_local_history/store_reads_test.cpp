/*
 * Reads a history store back through its public calls and checks paging, page tokens, visibility
 * filtering and payload checks. SetUp opens a store for each test, which seeds it with the
 * fixture's add helpers or, where a table's exact content matters, with raw SQL. Pages are reduced
 * to lists of ids, so one comparison checks both membership and order. Refusals are compared as
 * the code that historyCode returns, an empty string standing for success. A token is tied to the
 * query and visibility state it was issued under, so tests that change that state take their
 * tokens first.
 */
#include "store_test_support.h"

#include <QByteArray>

namespace trivalo::history::testing {
namespace {

class ReadsTest : public StoreTest {
protected:
    void SetUp() override { _store = openStore(); }

    QStringList messageIds(const HistoryPage<MessageRecord>& page) {
        QStringList ids;
        for (const auto& m : page.items) ids << m.id();
        return ids;
    }
    QStringList conversationIds(const HistoryPage<ConversationRecord>& page) {
        QStringList ids;
        for (const auto& c : page.items) ids << c.id();
        return ids;
    }
};

// Rewrites one element of a token's JSON array, as a forger would.
QString forged(const QString& token, std::size_t index, const Json& value) {
    // The token is a JSON array in URL-safe base64. Changing one decoded element and encoding the
    // result again keeps the token well formed, so a refusal can only come from the changed value.
    const QByteArray bytes = QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding);
    Json array = Json::parse(bytes.toStdString());
    array[index] = value;
    const std::string text = array.dump();
    return QString::fromLatin1(QByteArray(text.data(), qsizetype(text.size())).toBase64(QByteArray::Base64UrlEncoding));
}

// Accepted limits run from 1 to 1000; 0 and 1001 lie just outside at either end.
TEST_F(ReadsTest, LimitsAreCheckedBeforeTheStore) {
    EXPECT_EQ(historyCode([&] { _store->conversations(false, 0); }), "invalid_limit");
    EXPECT_EQ(historyCode([&] { _store->conversations(false, 1001); }), "invalid_limit");
    EXPECT_EQ(historyCode([&] { _store->conversations(false, 1); }), "");
    EXPECT_EQ(historyCode([&] { _store->messages("c1", true, 1000); }), "");
    // Both arguments are bad here and the id is reported, so the id is checked before the limit.
    EXPECT_EQ(historyCode([&] { _store->messages(" c1", true, 0); }), "invalid_id");
    _store->close();
    // On a closed store a bad limit still yields invalid_limit, and only a valid call gets as far
    // as "closed". Moving the argument checks behind the open check would change this answer.
    EXPECT_EQ(historyCode([&] { _store->messages("c1", true, 0); }), "invalid_limit");
    EXPECT_EQ(historyCode([&] { _store->messages("c1", true, 1); }), "closed");
}

TEST_F(ReadsTest, PagesRunNewestFirstAndTiesByIdWithoutRepeatsOrGaps) {
    addConversation("c1");
    // m1, m2 and m3 share time 10, so their order falls to the id, highest first. With two items a
    // page the first page ends inside that tie, after m2: a position made of the time alone would
    // either repeat m3 and m2 or lose m1.
    for (const auto& [id, at] : std::vector<std::pair<QString, int>>{{"m1", 10}, {"m2", 10}, {"m3", 10}, {"m4", 9}, {"m5", 8}}) {
        addMessage(id, "c1", "u1", at);
    }
    auto first = _store->messages("c1", true, 2);
    EXPECT_EQ(messageIds(first), QStringList({"m3", "m2"}));
    ASSERT_TRUE(first.nextPageToken);
    // A newer message arriving between pages does not shift the next page.
    addMessage("m0", "c1", "u1", 11);
    // The token resumes behind m2 at time 10, giving m1 and then m4. m0 at time 11 sorts ahead of
    // that position and is left out, where an offset of two would have returned m2 again.
    auto second = _store->messages("c1", true, 2, first.nextPageToken);
    EXPECT_EQ(messageIds(second), QStringList({"m1", "m4"}));
    auto third = _store->messages("c1", true, 2, second.nextPageToken);
    EXPECT_EQ(messageIds(third), QStringList({"m5"}));
    EXPECT_FALSE(third.nextPageToken);

    // Six messages are stored by now, so the page is exactly full. A token appears only when
    // something lies behind the page, not whenever the limit is reached.
    EXPECT_FALSE(_store->messages("c1", true, 6).nextPageToken);
    EXPECT_EQ(_store->latestMessage("c1")->id(), "m0");
}

TEST_F(ReadsTest, TokensOnlyWorkForTheirOwnQuery) {
    addConversation("c1", false, 5);
    addConversation("c2", false, 6);
    addConversation("c3", true, 7);
    addMessage("m1", "c1", "u1", 1);
    addMessage("m2", "c1", "u1", 2);
    // Reading the token without a test relies on the seeding: three conversations and two
    // messages, read one at a time, leave a next page in both queries.
    const QString listToken = *_store->conversations(true, 1).nextPageToken;
    const QString messageToken = *_store->messages("c1", true, 1).nextPageToken;
    // The limit is not part of what a token is bound to: it was issued for pages of 1 and works
    // for a page of 5.
    EXPECT_EQ(conversationIds(_store->conversations(true, 5, listToken)), QStringList({"c2", "c1"}));

    // The forged cases rely on the layout of the list token: element 2 is the user, 7 the order
    // value and 8 the id, so a change of that layout must be followed here. The too-long case pads
    // the token to exactly 4097 characters.
    const struct {
        const char* what;
        std::function<void()> read;
    } refused[] = {
        {"list token on messages", [&] { _store->messages("c1", true, 1, listToken); }},
        {"message token on the list", [&] { _store->conversations(true, 1, messageToken); }},
        {"other deleted choice", [&] { _store->conversations(false, 1, listToken); }},
        {"other conversation", [&] { _store->messages("c2", true, 1, messageToken); }},
        {"other user", [&] { _store->conversations(true, 1, forged(listToken, 2, "user-2")); }},
        {"bad order value", [&] { _store->conversations(true, 1, forged(listToken, 7, -1)); }},
        {"fractional order value", [&] { _store->conversations(true, 1, forged(listToken, 7, 5.5)); }},
        {"bad id", [&] { _store->conversations(true, 1, forged(listToken, 8, " c2")); }},
        {"not base64", [&] { _store->conversations(true, 1, QString("%%%")); }},
        {"not an array", [&] { _store->conversations(true, 1, QString("e30=")); }},
        {"too long", [&] { _store->conversations(true, 1, listToken + QString(4097 - listToken.size(), 'A')); }},
    };
    for (const auto& r : refused) EXPECT_EQ(historyCode(r.read), "invalid_page_token") << r.what;
}

TEST_F(ReadsTest, AVisibilityChangeInvalidatesEarlierTokens) {
    addConversation("c1", false, 5);
    addConversation("c2", false, 6);
    addMessage("m1", "c1", "u1", 1);
    addMessage("m2", "c1", "u1", 2);
    // The last value is visibility_generation. It starts at 0 so that the update below is a real
    // change.
    raw(QStringLiteral("INSERT INTO server_binding VALUES (1, '%1', 0)").arg(kEpoch));
    const QString listToken = *_store->conversations(false, 1).nextPageToken;
    const QString messageToken = *_store->messages("c1", true, 1).nextPageToken;

    // The list token depends on the store-wide generation, while the message token outlives this
    // change. The message token fails only once the visibility of c1 itself changes, further down.
    raw("UPDATE server_binding SET visibility_generation = 1");
    EXPECT_EQ(historyCode([&] { _store->conversations(false, 1, listToken); }), "invalid_page_token");
    EXPECT_EQ(conversationIds(_store->conversations(false, 1)), QStringList({"c2"}));
    EXPECT_EQ(historyCode([&] { _store->messages("c1", true, 1, messageToken); }), "");

    addVisibility("c1", true, false);
    EXPECT_EQ(historyCode([&] { _store->messages("c1", true, 1, messageToken); }), "invalid_page_token");
}

TEST_F(ReadsTest, ConversationListHidesRemovedAndUnavailable) {
    addConversation("plain", false, 1);
    addConversation("removed", false, 2);
    addVisibility("removed", true, true);
    addConversation("unavailable", false, 3);
    addVisibility("unavailable", false, false);
    addConversation("cleared", false, 4);
    addVisibility("cleared", true, false, 1, "m");
    addConversation("tombstone", true, 5);
    addMessage("m1", "plain", "u1", 1);

    const auto list = _store->conversations(false, 10);
    // "cleared" stays listed although its history was cleared. It also reports local history below
    // while holding no message, so that flag is more than a count of stored rows.
    EXPECT_EQ(conversationIds(list), QStringList({"cleared", "plain"}));
    EXPECT_EQ(list.items[0].hasLocalMessageHistory(), true);
    EXPECT_TRUE(list.items[0].visibilityPayload().has_value());
    EXPECT_EQ(list.items[1].hasLocalMessageHistory(), true);
    EXPECT_FALSE(list.items[1].visibilityPayload().has_value());
    EXPECT_EQ(conversationIds(_store->conversations(true, 10)), QStringList({"tombstone", "cleared", "plain"}));

    // Single reads hide less than the list: a removed or deleted conversation is still found by id
    // and only an unavailable one is withheld. storedConversation returns even that one.
    EXPECT_TRUE(_store->getConversation("removed"));
    EXPECT_TRUE(_store->getConversation("tombstone"));
    EXPECT_FALSE(_store->getConversation("unavailable"));
    EXPECT_FALSE(_store->getConversation("unknown"));
    // A single read leaves this field unset; the list above fills it in.
    EXPECT_EQ(_store->getConversation("removed")->hasLocalMessageHistory(), std::nullopt);
    EXPECT_TRUE(_store->storedConversation("unavailable"));
}

TEST_F(ReadsTest, MessagesHideWhatTheUserCannotSee) {
    addConversation("c1");
    // The boundary is compared by time and then by id, and includes its own position. m4 at 9 and
    // m5 at 10 are cleared, while m6, also at 10, has the higher id and stays visible.
    addVisibility("c1", true, false, 10, "m5");
    addMessage("m4", "c1", "u1", 9);
    addMessage("m5", "c1", "u1", 10);
    addMessage("m6", "c1", "u1", 10);
    addMessage("hidden", "c1", "u1", 20, false, true);
    addMessage("deleted", "c1", "u1", 21, true);

    EXPECT_EQ(messageIds(_store->messages("c1", true, 10)), QStringList({"deleted", "m6"}));
    EXPECT_EQ(messageIds(_store->messages("c1", false, 10)), QStringList({"m6"}));
    EXPECT_FALSE(_store->getMessage("m5"));
    EXPECT_FALSE(_store->getMessage("m4"));
    EXPECT_FALSE(_store->getMessage("hidden"));
    EXPECT_TRUE(_store->getMessage("deleted")->deleted());
    // Without deleted messages the newest one, at time 21, is passed over. The hidden one at 20 is
    // skipped as well, which leaves m6 at 10.
    EXPECT_EQ(_store->latestMessage("c1", false)->id(), "m6");
    const auto stored = _store->storedMessage("hidden");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->hiddenForMe());

    // The message row exists, but its conversation is unavailable, so neither the page nor the
    // read by id gives it out.
    addConversation("gone");
    addVisibility("gone", false, false);
    addMessage("g1", "gone", "u1", 1);
    EXPECT_TRUE(_store->messages("gone", true, 10).items.empty());
    EXPECT_FALSE(_store->getMessage("g1"));
}

TEST_F(ReadsTest, SingleReadsOfVisibilityAndCursors) {
    addVisibility("c1", true, false, 10, "m5");
    const auto visibility = _store->getVisibility("c1");
    ASSERT_TRUE(visibility);
    EXPECT_EQ(visibility->clearThrough(), ClearBoundary(10, "m5"));
    EXPECT_FALSE(_store->getVisibility("c2"));
    raw("INSERT INTO cursors VALUES ('stream', 'opaque')");
    EXPECT_EQ(_store->cursorFor("stream"), "opaque");
    EXPECT_EQ(_store->cursorFor("other"), std::nullopt);
    // An id of 257 characters is refused as invalid instead of being looked up and reported as
    // absent.
    EXPECT_EQ(historyCode([&] { _store->cursorFor(QString(257, 's')); }), "invalid_id");
}

TEST_F(ReadsTest, AStoredEnvelopeIsRevalidatedOnRead) {
    // The raw row has extra spaces and its keys out of order. The read returns the canonical text,
    // with sorted keys and no spaces, so callers can compare payloads as text.
    raw("INSERT INTO conversations VALUES ('c1', 1, 1, 0, '{ \"schemaVersion\": 1, \"data\": {\"b\": 1, \"a\": 2} }')");
    EXPECT_EQ(_store->getConversation("c1")->payload().text(), R"({"data":{"a":2,"b":1},"schemaVersion":1})");
    raw("INSERT INTO conversations VALUES ('c2', 1, 1, 0, '{\"data\":{},\"schemaVersion\":2}')");
    EXPECT_EQ(historyCode([&] { _store->getConversation("c2"); }), "payload_version");
}

}  // namespace
}  // namespace trivalo::history::testing
