/*
 * Table-driven tests that feed JSON bodies and cursor texts to the history sync parsers and check
 * either the parsed values or the code of the refusal. Bodies and cursors come from the wire
 * fixture's builders, which give valid input; a case then bends it, often in one place, so that
 * the expected code points to the rule under test. The outcome helper turns a parse into a plain
 * string, which lets accepted and refused cases share one table. The cursor and wire value tests
 * come first, because the changes, catalogue and projection pages carry cursors, ids and times of
 * the same forms. The tests share no mutable state and may run in any order.
 */
#include "features/conversations/data/history_sync/history_sync_catalog_page.h"
#include "features/conversations/data/history_sync/history_sync_changes_page.h"
#include "features/conversations/data/history_sync/history_sync_cursor.h"
#include "features/conversations/data/history_sync/history_sync_json.h"
#include "features/conversations/data/history_sync/history_sync_projection.h"
#include "features/conversations/data/history_sync/history_sync_protocol_exception.h"
#include "features/conversations/data/history_sync/history_sync_visibility.h"
#include "features/conversations/data/history_sync/history_sync_wire_values.h"
#include "history_sync_wire_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::conversations {
namespace {

using namespace testing;  // NOLINT: the fixture's builders
using Json = WireJson;
namespace hs = history_sync;

// Stands in the code column of a table for a parse that must succeed, so no second column is
// needed for accepted cases.
const QString kOk = QStringLiteral("ok");

// The fixture builds std::string because its values are spliced into JSON text, while the parsers
// take and return QString.
QString q(const std::string& text) { return QString::fromStdString(text); }
std::optional<QString> oq(const std::string& text) { return q(text); }

// Runs one parse and reduces it to a string: the exception's code, or kOk when nothing was thrown.
// The parsed value is dropped, so tests that need it parse again. Only the protocol exception is
// caught; another type escapes and fails the test instead of passing as a refusal.
QString outcome(const std::function<void()>& parse) {
    try {
        parse();
        return kOk;
    } catch (const HistorySyncProtocolException& failure) {
        return failure.code();
    }
}

// ---- cursors ---------------------------------------------------------------------------------

TEST(HistorySyncCursor, AcceptsOnlyTheCanonicalCursorOfItsOwner) {
    // The user and epoch pair without braces, to be spliced between a version and a revision. A
    // case that writes its own cursor text can then change the version, the white space or the
    // tail and leave the owner and epoch right.
    const std::string feedKeys = R"("userId":")" + userA + R"(","epoch":")" + epochOne + R"(")";
    // The epoch is the one the caller expects, and nullopt means that any epoch will do. The code
    // is kOk or the code of the expected refusal.
    struct Case { const char* name; hs::CursorKind kind; std::string raw; std::optional<QString> epoch; QString code; };
    // Text that is not in the one accepted spelling gives invalid_cursor, even if its JSON means
    // the same: other key order, white space, padding or a version of 1.0 instead of 1. Text that
    // decodes but has the wrong keys or values, such as revision -1, gives invalid_payload. A
    // well-formed cursor of someone else gives owner_mismatch or epoch_mismatch, so a caller can
    // tell a damaged cursor from one that belongs elsewhere.
    const Case cases[] = {
        {"canonical feed", hs::CursorKind::feed, feedCursor(7), oq(epochOne), kOk},
        {"any epoch when none is expected", hs::CursorKind::feed, feedCursor(7, epochTwo), std::nullopt, kOk},
        {"keys in another order", hs::CursorKind::feed,
         base64url(R"({"userId":")" + userA + R"(","version":1,"epoch":")" + epochOne + R"(","revision":7})"),
         std::nullopt, QStringLiteral("invalid_cursor")},
        {"white space", hs::CursorKind::feed, base64url(R"({"version": 1,)" + feedKeys + R"(,"revision":7})"),
         std::nullopt, QStringLiteral("invalid_cursor")},
        {"padding", hs::CursorKind::feed, feedCursor(7) + "=", std::nullopt, QStringLiteral("invalid_cursor")},
        {"version 2", hs::CursorKind::feed, base64url(R"({"version":2,)" + feedKeys + R"(,"revision":7})"),
         std::nullopt, QStringLiteral("invalid_cursor")},
        {"version 1.0", hs::CursorKind::feed, base64url(R"({"version":1.0,)" + feedKeys + R"(,"revision":7})"),
         std::nullopt, QStringLiteral("invalid_cursor")},
        {"another user", hs::CursorKind::feed, feedCursor(7, epochOne, userB), std::nullopt,
         QStringLiteral("owner_mismatch")},
        {"another epoch", hs::CursorKind::feed, feedCursor(7, epochTwo), oq(epochOne),
         QStringLiteral("epoch_mismatch")},
        {"extra key", hs::CursorKind::feed,
         base64url(R"({"version":1,)" + feedKeys + R"(,"revision":7,"x":1})"), std::nullopt,
         QStringLiteral("invalid_payload")},
        {"negative revision", hs::CursorKind::feed, feedCursor(-1), std::nullopt, QStringLiteral("invalid_payload")},
        {"not JSON", hs::CursorKind::feed, base64url("not json"), std::nullopt, QStringLiteral("invalid_payload")},
        {"outside the alphabet", hs::CursorKind::feed, "abc+def", std::nullopt, QStringLiteral("invalid_cursor")},
        {"empty", hs::CursorKind::feed, "", std::nullopt, QStringLiteral("invalid_cursor")},
        {"too long", hs::CursorKind::feed, std::string(513, 'A'), std::nullopt, QStringLiteral("invalid_cursor")},
        {"feed cursor read as catalogue", hs::CursorKind::catalog, feedCursor(7), std::nullopt,
         QStringLiteral("invalid_payload")},
        {"canonical catalogue", hs::CursorKind::catalog, catalogCursor(oid(5)), std::nullopt, kOk},
        {"canonical projection", hs::CursorKind::projection, projectionCursor(at(3), oid(3)), std::nullopt, kOk},
        {"projection of another conversation", hs::CursorKind::projection,
         projectionCursor(at(3), oid(3), oid(99)), std::nullopt, QStringLiteral("owner_mismatch")},
        {"projection on a 30th of February", hs::CursorKind::projection,
         projectionCursor("2026-02-30T10:00:00.000Z", oid(3)), std::nullopt, QStringLiteral("invalid_payload")},
    };
    // The user and conversation are the same for each case, so an owner mismatch has to come from
    // the cursor itself. The conversation id is passed for feed and catalogue cursors too, which
    // are accepted with it.
    for (const Case& c : cases) {
        EXPECT_EQ(outcome([&] { hs::decodeCursor(c.kind, q(c.raw), q(userA), c.epoch, q(conversationC)); }), c.code)
            << c.name;
    }
}

// Only one spelling of a time is accepted: a T, exactly three decimals and a Z. An offset of
// +00:00 names the same instant and is still refused, as are dates that a lenient parser would
// roll over, such as 30 February or 24:00. The 29th of February passes for 2024 because that is a
// leap year.
TEST(HistorySyncWireValues, TimestampsMustBeExactUtcMilliseconds) {
    const struct { const char* text; bool accepted; } cases[] = {
        {"2026-03-01T10:00:00.000Z", true},  {"2024-02-29T23:59:59.999Z", true},
        {"2026-03-01T10:00:00Z", false},     {"2026-03-01T10:00:00.000+00:00", false},
        {"2026-02-30T10:00:00.000Z", false}, {"2026-03-01T24:00:00.000Z", false},
        {"2026-03-01T10:00:00.0000Z", false}, {"2026-03-01 10:00:00.000Z", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hs::parseTimestamp(QString::fromLatin1(c.text)).has_value(), c.accepted) << c.text;
    // Epochs and object ids have one spelling as well, so they can be compared as plain strings.
    EXPECT_TRUE(hs::isEpoch(q(epochOne)));
    EXPECT_FALSE(hs::isEpoch(QStringLiteral("0f8fad5b-d9cb-969f-a165-70867728950e")));  // version 9
    // The version digit is 4 here, so the upper-case letters are what gets it refused.
    EXPECT_FALSE(hs::isEpoch(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
    // The letter A is a hexadecimal digit and the length is that of an object id; only the case is
    // wrong.
    EXPECT_FALSE(hs::isObjectId(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA")));
}

TEST(HistorySyncWireValues, DepthCountsNestedListsAndObjectsOnly) {
    // Wraps a value in the given number of one-element lists, from the inside out: nested(2, 1)
    // gives [[1]].
    const auto nested = [](int levels, Json innermost) {
        Json value = std::move(innermost);
        for (int n = 0; n < levels; ++n) value = Json::array({std::move(value)});
        return value;
    };
    // The top list is level 0, so 21 lists put the innermost one 20 levels below it.
    EXPECT_EQ(outcome([&] { hs::detail::checkDepth(nested(21, 1)); }), kOk);
    // Still 21 lists, but the empty object inside them is a container at level 21, one past the
    // limit. The number in the same place above did not count.
    EXPECT_EQ(outcome([&] { hs::detail::checkDepth(nested(21, Json::object())); }), QStringLiteral("invalid_payload"));
    // With 22 lists the innermost list itself is at level 21.
    EXPECT_EQ(outcome([&] { hs::detail::checkDepth(nested(22, 1)); }), QStringLiteral("invalid_payload"));
}

// ---- changes feed ----------------------------------------------------------------------------

Json change(const std::string& scope, int revision, const std::string& conversationId = "") {
    // An empty conversation id becomes JSON null and not an empty string, which is the form a
    // history change must have.
    return Json{{"scope", scope},
                {"conversationId", conversationId.empty() ? Json(nullptr) : Json(conversationId)},
                {"revision", revision}};
}

// The watermark, the cursor and the flag are set independently of the changes, so that a case can
// make them contradict each other. The cursor is a Json value because one case needs null there.
Json changesBody(Json changes, int watermark, Json nextCursor, bool hasMore = false) {
    return Json{{"changes", std::move(changes)}, {"watermark", watermark}, {"nextCursor", std::move(nextCursor)},
                {"hasMore", hasMore}};
}

// Builds changes at revisions 1 to count, each for its own conversation, with the cursor at the
// last one and the watermark at 150. For 100 changes that leaves 50 revisions to come, so hasMore
// is true to the numbers. With 99 the same claim is refused, because only a full page may say that
// more follows.
Json fullChangesPage(int count) {
    Json changes = Json::array();
    for (int n = 1; n <= count; ++n) changes.push_back(change("conversation", n, oid(n)));
    return changesBody(changes, 150, feedCursor(count), true);
}

TEST(HistorySyncChangesPage, ParsesAValidPage) {
    // The request cursor is at 2 and the changes are at 3 and 5. Revisions may skip numbers, here
    // 4, as long as they rise, start after the cursor and, on the final page, end at the
    // watermark.
    const Json body = changesBody({change("history", 3), change("conversation", 5, oid(1))}, 5, feedCursor(5));
    const auto page = HistorySyncChangesPage::parse(body, std::nullopt, q(userA), q(feedCursor(2)));
    // The body has no epoch key and the call passes no expected epoch, so this value can only come
    // from the cursors.
    EXPECT_EQ(page.epoch, q(epochOne));
    EXPECT_EQ(page.revision, 5);
    EXPECT_EQ(page.nextCursor, q(feedCursor(5)));
    EXPECT_FALSE(page.hasMore);
    // Fatal on a wrong size, because the next two lines index into the list.
    ASSERT_EQ(page.changes.size(), 2);
    // A history change concerns no single conversation, so its id is nullopt and not an empty
    // string.
    EXPECT_EQ(page.changes[0], (HistorySyncChange{HistorySyncChangeScope::history, std::nullopt, 3}));
    EXPECT_EQ(page.changes[1], (HistorySyncChange{HistorySyncChangeScope::conversation, q(oid(1)), 5}));
}

TEST(HistorySyncChangesPage, RefusesEveryBrokenRule) {
    // The cursor is the one the request was made with, and the epoch is the one the caller
    // expects; empty braces leave either out.
    struct Case { const char* name; Json body; std::optional<std::string> cursor; std::optional<std::string> epoch; QString code; };
    // A revision of 1.0 equals 1 as a number but is stored as a floating-point value. The parser
    // must look at the JSON type, not only at the value.
    Json floatRevision = changesBody({change("conversation", 1, oid(1))}, 1, feedCursor(1));
    floatRevision["changes"][0]["revision"] = 1.0;
    // A catalogue body does carry an epoch key, but a feed body may not: the keys must be exactly
    // the known ones, so even a correct value is refused.
    Json extraKey = changesBody(Json::array(), 0, feedCursor(0));
    extraKey["epoch"] = epochOne;
    // The number rules, by example. Without a cursor an empty page is right only at watermark 0;
    // at 3 it would hide three revisions. A final page must reach its watermark, so a last change
    // at 4 under watermark 5 is refused. A watermark of 4 for a request cursor at 5 would move the
    // reader backwards and has its own code, cursor_regression. If the caller names no epoch, the
    // epoch inside the request cursor still binds the next cursor.
    const Case cases[] = {
        {"empty first page at 0", changesBody(Json::array(), 0, feedCursor(0)), {}, {}, kOk},
        {"empty first page above 0", changesBody(Json::array(), 3, feedCursor(3)), {}, {}, QStringLiteral("invalid_payload")},
        {"full page with more", fullChangesPage(100), {}, {}, kOk},
        {"99 changes with more", fullChangesPage(99), {}, {}, QStringLiteral("invalid_payload")},
        {"history with a conversation id", changesBody({change("history", 1, oid(1))}, 1, feedCursor(1)), {}, {},
         QStringLiteral("invalid_payload")},
        {"two history changes", changesBody({change("history", 1), change("history", 2)}, 2, feedCursor(2)), {}, {},
         QStringLiteral("invalid_payload")},
        {"conversation twice",
         changesBody({change("conversation", 1, oid(1)), change("conversation", 2, oid(1))}, 2, feedCursor(2)), {},
         {}, QStringLiteral("invalid_payload")},
        {"revisions not rising",
         changesBody({change("conversation", 2, oid(1)), change("conversation", 2, oid(2))}, 2, feedCursor(2)), {},
         {}, QStringLiteral("invalid_payload")},
        {"revision not after the cursor", changesBody({change("conversation", 4, oid(1))}, 4, feedCursor(4)),
         feedCursor(4), {}, QStringLiteral("invalid_payload")},
        {"revision above the watermark", changesBody({change("conversation", 6, oid(1))}, 5, feedCursor(5)), {}, {},
         QStringLiteral("invalid_payload")},
        {"final page short of the watermark", changesBody({change("conversation", 4, oid(1))}, 5, feedCursor(5)), {},
         {}, QStringLiteral("invalid_payload")},
        {"unknown scope", changesBody({change("user", 1, oid(1))}, 1, feedCursor(1)), {}, {},
         QStringLiteral("invalid_payload")},
        {"fractional revision", floatRevision, {}, {}, QStringLiteral("invalid_payload")},
        {"extra key", extraKey, {}, {}, QStringLiteral("invalid_payload")},
        {"null next cursor", changesBody(Json::array(), 0, nullptr), {}, {}, QStringLiteral("invalid_cursor")},
        {"watermark behind the cursor", changesBody(Json::array(), 4, feedCursor(4)), feedCursor(5), {},
         QStringLiteral("cursor_regression")},
        {"next cursor of another epoch", changesBody(Json::array(), 0, feedCursor(0, epochTwo)), {}, epochOne,
         QStringLiteral("epoch_mismatch")},
        {"next cursor of the cursor's epoch only", changesBody(Json::array(), 2, feedCursor(2, epochTwo)),
         feedCursor(2), {}, QStringLiteral("epoch_mismatch")},
        {"next cursor of another user", changesBody(Json::array(), 0, feedCursor(0, epochOne, userB)), {}, {},
         QStringLiteral("owner_mismatch")},
        {"not an object", Json::array(), {}, {}, QStringLiteral("invalid_payload")},
    };
    for (const Case& c : cases) {
        const std::optional<QString> cursor = c.cursor ? oq(*c.cursor) : std::nullopt;
        const std::optional<QString> epoch = c.epoch ? oq(*c.epoch) : std::nullopt;
        // Each row is a soft check labelled with its name, so one broken rule does not hide the
        // rest of the table.
        EXPECT_EQ(outcome([&] { HistorySyncChangesPage::parse(c.body, epoch, q(userA), cursor); }), c.code) << c.name;
    }
    // The next cursor belongs to userA, so a plain comparison with this user would give
    // owner_mismatch. The code invalid_payload shows that the form of the user id is checked
    // before the cursor's owner.
    EXPECT_EQ(outcome([] { HistorySyncChangesPage::parse(changesBody(Json::array(), 0, feedCursor(0)), std::nullopt,
                                                         QStringLiteral("nobody"), std::nullopt); }),
              QStringLiteral("invalid_payload"));
}

// ---- catalogue -------------------------------------------------------------------------------

Json catalogBody(std::vector<int> ids, Json nextCursor, bool hasMore = false, const std::string& epoch = epochOne) {
    // Ids are written in the order given, with repeats kept, so a case can break the order or
    // uniqueness. Unlike the feed, the catalogue states its epoch in the body as well as in the
    // cursor.
    Json list = Json::array();
    for (int n : ids) list.push_back(oid(n));
    return Json{{"epoch", epoch}, {"conversationIds", list}, {"nextCursor", std::move(nextCursor)}, {"hasMore", hasMore}};
}

TEST(HistorySyncCatalogPage, ParsesAndRefuses) {
    // One hundred rising ids make a full page, the only size at which hasMore may be true.
    std::vector<int> hundred;
    for (int n = 1; n <= 100; ++n) hundred.push_back(n);
    struct Case { const char* name; Json body; std::optional<std::string> cursor; std::optional<std::string> epoch; QString code; };
    // Ids must rise strictly and start after the request cursor: with the cursor at 3, a page that
    // starts at 3 is a regression. Falling ids and a repeated id get different codes. The next
    // cursor must name the last id of the page; an empty page must hand back the request cursor,
    // or null if there was none. In the case of another epoch the body and its cursor agree with
    // each other, so only the expected epoch can refuse it.
    const Case cases[] = {
        {"two ids", catalogBody({1, 2}, catalogCursor(oid(2))), {}, epochOne, kOk},
        {"a full page with more", catalogBody(hundred, catalogCursor(oid(100)), true), {}, {}, kOk},
        {"more after a short page", catalogBody({1, 2}, catalogCursor(oid(2)), true), {}, {},
         QStringLiteral("invalid_payload")},
        {"another epoch", catalogBody({1}, catalogCursor(oid(1), epochTwo), false, epochTwo), {}, epochOne,
         QStringLiteral("epoch_mismatch")},
        {"ids falling", catalogBody({2, 1}, catalogCursor(oid(1))), {}, {}, QStringLiteral("cursor_regression")},
        {"id at the cursor", catalogBody({3, 4}, catalogCursor(oid(4))), catalogCursor(oid(3)), {},
         QStringLiteral("cursor_regression")},
        {"id twice", catalogBody({1, 1}, catalogCursor(oid(1))), {}, {}, QStringLiteral("invalid_payload")},
        {"next cursor short of the last id", catalogBody({1, 2}, catalogCursor(oid(1))), {}, {},
         QStringLiteral("cursor_mismatch")},
        {"ids without a next cursor", catalogBody({1}, nullptr), {}, {}, QStringLiteral("cursor_mismatch")},
        {"empty end at the cursor", catalogBody({}, catalogCursor(oid(3))), catalogCursor(oid(3)), {}, kOk},
        {"empty first page", catalogBody({}, nullptr), {}, {}, kOk},
        {"empty page moving the cursor", catalogBody({}, catalogCursor(oid(4))), catalogCursor(oid(3)), {},
         QStringLiteral("invalid_payload")},
        {"cursor of another user", catalogBody({1}, catalogCursor(oid(1), epochOne, userB)), {}, {},
         QStringLiteral("owner_mismatch")},
    };
    for (const Case& c : cases) {
        const std::optional<QString> cursor = c.cursor ? oq(*c.cursor) : std::nullopt;
        const std::optional<QString> epoch = c.epoch ? oq(*c.epoch) : std::nullopt;
        EXPECT_EQ(outcome([&] { HistorySyncCatalogPage::parse(c.body, epoch, q(userA), cursor); }), c.code) << c.name;
    }
    // The table sees only codes, so a valid page is parsed once more to check that ids keep their
    // order and that the cursor is passed on unchanged.
    const auto page = HistorySyncCatalogPage::parse(catalogBody({1, 2}, catalogCursor(oid(2))), std::nullopt,
                                                    q(userA), std::nullopt);
    EXPECT_EQ(page.conversationIds, (QStringList{q(oid(1)), q(oid(2))}));
    EXPECT_EQ(page.nextCursor, oq(catalogCursor(oid(2))));
}

// ---- visibility ------------------------------------------------------------------------------

TEST(HistorySyncVisibility, ParsesAndRefuses) {
    // Starts from an empty visibility and sets the given keys. Assigning to a missing key adds it,
    // which is how the unknown key case gets its hiddenAt.
    const auto with = [](std::initializer_list<std::pair<const char*, Json>> changes) {
        Json visibility = emptyVisibility();
        // State is refused at revision 0, so the revision is raised here; otherwise the refusals
        // in the table could come from the revision and not from the rule they name.
        visibility["revision"] = 2;
        for (const auto& [key, value] : changes) visibility[key] = value;
        return visibility;
    };
    // A clearing boundary is a time together with a message id, the same pair that a projection
    // cursor is built from.
    const Json boundary{{"createdAt", at(1)}, {"messageId", oid(1)}};
    struct Case { const char* name; Json value; QString code; };
    // Archived excludes both removed and pinned. A mute end needs a mute that began earlier: from
    // 2 to 3 is accepted, from 3 to 2 is not. Eligibility may be left out but not be null. The
    // case at revision 0 builds its value in a lambda called on the spot, because it has to undo
    // the revision that the helper set.
    const Case cases[] = {
        {"nothing at revision 0", emptyVisibility(), kOk},
        {"archived and muted until later", with({{"archivedAt", at(1)}, {"mutedAt", at(2)}, {"muteExpiresAt", at(3)}}), kOk},
        {"cleared with eligibility", with({{"clearedThrough", boundary}, {"inboxEligible", true}}), kOk},
        {"state at revision 0", [&] { Json v = with({{"pinnedAt", at(1)}}); v["revision"] = 0; return v; }(),
         QStringLiteral("invalid_payload")},
        {"removed and archived", with({{"removedAt", at(1)}, {"archivedAt", at(1)}}), QStringLiteral("invalid_payload")},
        {"archived and pinned", with({{"archivedAt", at(1)}, {"pinnedAt", at(1)}}), QStringLiteral("invalid_payload")},
        {"mute end without mute", with({{"muteExpiresAt", at(3)}}), QStringLiteral("invalid_payload")},
        {"mute ending before it began", with({{"mutedAt", at(3)}, {"muteExpiresAt", at(2)}}),
         QStringLiteral("invalid_payload")},
        {"null eligibility", with({{"inboxEligible", nullptr}}), QStringLiteral("invalid_payload")},
        {"boundary with an extra key", with({{"clearedThrough", Json{{"createdAt", at(1)}, {"messageId", oid(1)}, {"x", 1}}}}),
         QStringLiteral("invalid_payload")},
        {"unknown key", with({{"hiddenAt", nullptr}}), QStringLiteral("invalid_payload")},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome([&] { HistorySyncVisibility::parse(c.value); }), c.code) << c.name;

    const auto visibility = HistorySyncVisibility::parse(with({{"clearedThrough", boundary}, {"inboxEligible", false}}));
    // False must stay distinct from not stated: a value that was sent as false is kept, while the
    // empty visibility below reads as nullopt.
    EXPECT_EQ(visibility.inboxEligible(), std::optional<bool>(false));
    // Fatal when the boundary is missing, because the next line dereferences it.
    ASSERT_TRUE(visibility.clearedThrough());
    EXPECT_EQ(visibility.clearedThrough()->messageId, q(oid(1)));
    EXPECT_EQ(HistorySyncVisibility::parse(emptyVisibility()).inboxEligible(), std::nullopt);
}

// ---- projection ------------------------------------------------------------------------------

TEST(HistorySyncProjection, ParsesAnAvailablePage) {
    const Json body = projectionJson({1, 2, 3});
    // The arguments after the body are what the caller asked for: conversation, epoch, user,
    // request cursor and page size. The parser holds the body against each of them.
    const auto page = HistorySyncProjection::parse(body, q(conversationC), oq(epochOne), q(userA), std::nullopt, 100);
    ASSERT_TRUE(page.isAvailable());
    // The projection's own revision and the observed change revision are separate numbers, here 4
    // and 9; neither may be filled from the other.
    EXPECT_EQ(page.revision, 4);
    EXPECT_EQ(page.observedChangeRevision, 9);
    EXPECT_EQ(page.unreadCount, std::optional<std::int64_t>(2));
    ASSERT_EQ(page.messages.size(), 3);
    EXPECT_EQ(page.messages[2].id(), q(oid(3)));
    // Both pointers are tested in one fatal check, since the next line follows them.
    ASSERT_TRUE(page.conversation && page.conversation->lastMessage);
    EXPECT_EQ(page.conversation->lastMessage->id(), q(oid(3)));
    EXPECT_EQ(page.nextCursor, oq(projectionCursor(at(3), oid(3))));
    // The body is kept beside the parsed model with nothing dropped or rewritten.
    EXPECT_EQ(*page.payload, body);
}

// Takes a body that parses as it stands and applies one change to it, so a refusal can be traced
// to that change.
Json mutated(const std::vector<int>& ids, const std::function<void(Json&)>& change) {
    Json body = projectionJson(ids);
    change(body);
    return body;
}

TEST(HistorySyncProjection, RefusesEveryBrokenRule) {
    // The limit is the page size the caller asked for. It decides whether a page counts as full
    // and how many messages the body may hold.
    struct Case { const char* name; Json body; std::optional<std::string> cursor; int limit; QString code; };
    // The newest message appears twice in a body, in the message list and as the conversation's
    // latest message. Changing only one copy is refused as lossy_model, so a case that means to
    // test the field itself must change both.
    const auto both = [](Json& body, const char* key, const Json& value) {
        // The same change to the newest message and to the conversation's copy of it.
        body["messages"].back()[key] = value;
        body["conversation"]["lastMessage"][key] = value;
    };
    // Older messages have no second copy, so cases that touch messages[0] of two can edit it
    // directly. Schema 2 has a code of its own, schema_mismatch, while schema 4 is plain
    // invalid_payload. Cases that are accepted stand next to refused ones that differ little from
    // them, to show where a rule begins.
    const Case cases[] = {
        {"schema 2", mutated({1}, [](Json& b) { b["schemaVersion"] = 2; }), {}, 100, QStringLiteral("schema_mismatch")},
        {"schema 4", mutated({1}, [](Json& b) { b["schemaVersion"] = 4; }), {}, 100, QStringLiteral("invalid_payload")},
        {"no observed revision", mutated({1}, [](Json& b) { b.erase("observedChangeRevision"); }), {}, 100,
         QStringLiteral("invalid_payload")},
        {"page size 0", projectionJson({1}), {}, 0, QStringLiteral("invalid_limit")},
        {"another user", mutated({1}, [](Json& b) { b["userId"] = userB; }), {}, 100, QStringLiteral("owner_mismatch")},
        {"message of another conversation", mutated({1, 2}, [](Json& b) { b["messages"][0]["conversationId"] = oid(77); }),
         {}, 100, QStringLiteral("owner_mismatch")},
        {"edited null", mutated({1, 2}, [](Json& b) { b["messages"][0]["editedAt"] = nullptr; }), {}, 100,
         QStringLiteral("invalid_payload")},
        {"edited", mutated({1, 2}, [&](Json& b) { both(b, "editedAt", at(9)); }), {}, 100, kOk},
        {"time without milliseconds", mutated({1, 2}, [](Json& b) { b["messages"][0]["createdAt"] = "2026-03-01T10:00:01Z"; }),
         {}, 100, QStringLiteral("invalid_payload")},
        {"time with an offset",
         mutated({1, 2}, [](Json& b) { b["messages"][0]["createdAt"] = "2026-03-01T10:00:01.000+00:00"; }), {}, 100,
         QStringLiteral("invalid_payload")},
        {"reaction", mutated({1, 2}, [&](Json& b) { both(b, "reactions", Json::array({Json{{"emoji", "👍"}, {"userIds", {userA}}}})); }),
         {}, 100, kOk},
        {"emoji of 17 units",
         mutated({1, 2}, [&](Json& b) { both(b, "reactions", Json::array({Json{{"emoji", std::string(17, 'x')}, {"userIds", {userA}}}})); }),
         {}, 100, QStringLiteral("invalid_payload")},
        {"same emoji twice",
         mutated({1, 2}, [&](Json& b) {
             // The two entries name different users, and the repeated emoji is refused all the
             // same: one emoji has one entry with all its users.
             both(b, "reactions", Json::array({Json{{"emoji", "x"}, {"userIds", {userA}}}, Json{{"emoji", "x"}, {"userIds", {userB}}}}));
         }), {}, 100, QStringLiteral("invalid_payload")},
        {"three members of a direct conversation",
         mutated({1}, [](Json& b) { b["conversation"]["members"].push_back(member(userC, "Caio")); }), {}, 100,
         QStringLiteral("owner_mismatch")},
        {"user not a member",
         mutated({1}, [](Json& b) { b["conversation"]["members"][0] = member(userC, "Caio"); }), {}, 100,
         QStringLiteral("owner_mismatch")},
        {"group with a wrong member count",
         mutated({1}, [](Json& b) {
             // A reference into the body, so the assignments below change the body itself.
             Json& c = b["conversation"];
             c["type"] = "group";
             c["createdByUserId"] = userA;
             // The conversation lists two members. This count of 3 is the only difference from the
             // accepted group in the next case, which says 2.
             c["memberCount"] = 3;
             c["currentUserRole"] = "owner";
         }), {}, 100, QStringLiteral("invalid_payload")},
        {"group", mutated({1}, [](Json& b) {
             Json& c = b["conversation"];
             c["type"] = "group";
             c["createdByUserId"] = userA;
             c["memberCount"] = 2;
             c["currentUserRole"] = "owner";
         }), {}, 100, kOk},
        {"latest message elsewhere",
         mutated({1, 2}, [](Json& b) { b["conversation"]["lastMessage"] = messageJson(1); }), {}, 100,
         QStringLiteral("inconsistent_latest")},
        {"latest message without the conversation's",
         mutated({1}, [](Json& b) { b["conversation"]["lastMessage"] = nullptr; }), {}, 100,
         QStringLiteral("inconsistent_latest")},
        {"latest message told differently",
         mutated({1}, [](Json& b) { b["conversation"]["lastMessage"]["content"] = "other"; }), {}, 100,
         QStringLiteral("lossy_model")},
        {"hidden newest message", mutated({1, 2}, [](Json& b) {
             // A message hidden for the user is a private tombstone without content.
             b["messages"][1]["hiddenForMeAt"] = at(30);
             b["messages"][1]["content"] = "";
             // The conversation's latest message is the newest one the user can see. With message
             // 2 hidden that is message 1; the same assignment without the hiding gives
             // inconsistent_latest in an earlier case.
             b["conversation"]["lastMessage"] = messageJson(1);
         }), {}, 100, kOk},
        {"message at the cleared boundary",
         mutated({1, 2}, [](Json& b) {
             // Raised from 0 because a visibility that holds state at revision 0 is refused by its
             // own parser, before the messages could be compared with it.
             b["visibility"]["revision"] = 1;
             // The boundary is message 1 itself, and it is inclusive: a message exactly at the
             // boundary is already cleared and may not appear, even though message 2 after it may.
             b["visibility"]["clearedThrough"] = Json{{"createdAt", at(1)}, {"messageId", oid(1)}};
         }), {}, 100, QStringLiteral("visibility_mismatch")},
        {"inbox-ineligible with messages", mutated({1}, [](Json& b) { b["visibility"]["inboxEligible"] = false; }), {},
         100, QStringLiteral("visibility_mismatch")},
        {"group with a pin", mutated({1}, [](Json& b) {
             Json& c = b["conversation"];
             c["type"] = "group";
             c["createdByUserId"] = userA;
             c["memberCount"] = 2;
             c["currentUserRole"] = "member";
             b["visibility"]["revision"] = 1;
             // A group with these fields is accepted without a pin, and the visibility would be
             // valid by itself. Only the two together are refused.
             b["visibility"]["pinnedAt"] = at(1);
         }), {}, 100, QStringLiteral("invalid_payload")},
        {"messages out of order", mutated({1, 2}, [](Json& b) { std::swap(b["messages"][0], b["messages"][1]); }), {}, 100,
         QStringLiteral("invalid_payload")},
        {"message outside the page", mutated({1, 2}, [](Json& b) { b["pageMessageIds"].erase(0); }), {}, 100,
         QStringLiteral("invalid_payload")},
        {"page at the request cursor", projectionJson({3, 4}), projectionCursor(at(3), oid(3)), 100,
         QStringLiteral("cursor_regression")},
        {"page after the request cursor", projectionJson({3, 4}), projectionCursor(at(2), oid(2)), 100, kOk},
        {"next cursor short of the page", mutated({1, 2}, [](Json& b) { b["nextCursor"] = projectionCursor(at(1), oid(1)); }),
         {}, 100, QStringLiteral("cursor_mismatch")},
        {"no next cursor", mutated({1, 2}, [](Json& b) { b["nextCursor"] = nullptr; }), {}, 100,
         QStringLiteral("cursor_mismatch")},
        {"more with a short page", mutated({1, 2}, [](Json& b) { b["hasMore"] = true; }), {}, 100,
         QStringLiteral("invalid_payload")},
        // A full page of 2 plus the conversation's newest message beyond it.
        {"latest message beyond a full page", mutated({1, 2, 3}, [](Json& b) {
             // Removes message 3 from the page but leaves it in the message list, where it backs
             // the conversation's latest message. The body then holds three messages for a page
             // size of 2, which is allowed only for that one extra message.
             b["pageMessageIds"].erase(2);
             // The next cursor follows the last message of the page, message 2, and not the last
             // one in the list.
             b["nextCursor"] = projectionCursor(at(2), oid(2));
             // Needed because message 3 is still to come; the next case is the same body without
             // this line and is refused.
             b["hasMore"] = true;
         }), {}, 2, kOk},
        {"final page missing the latest message", mutated({1, 2, 3}, [](Json& b) {
             b["pageMessageIds"].erase(2);
             b["nextCursor"] = projectionCursor(at(2), oid(2));
         }), {}, 2, QStringLiteral("invalid_payload")},
        {"too many messages", projectionJson({1, 2, 3}), {}, 2, QStringLiteral("invalid_payload")},
        {"empty final page after the cursor", mutated({3}, [](Json& b) {
             b["messages"] = Json::array({messageJson(3)});
             // The message list is not empty, because the conversation's latest message must still
             // be present, but none of it belongs to this page.
             b["pageMessageIds"] = Json::array();
             // An empty page hands back the cursor of the request, here message 3.
             b["nextCursor"] = projectionCursor(at(3), oid(3));
         }), projectionCursor(at(3), oid(3)), 100, kOk},
        {"empty page moving the cursor", mutated({3}, [](Json& b) {
             b["pageMessageIds"] = Json::array();
             // Message 4 is not on the page, so nothing accounts for a move from 3 to 4. The
             // catalogue refuses the same move with a different code, invalid_payload.
             b["nextCursor"] = projectionCursor(at(4), oid(4));
         }), projectionCursor(at(3), oid(3)), 100, QStringLiteral("cursor_mismatch")},
        {"unavailable", Json{{"schemaVersion", 3}, {"userId", userA}, {"conversationId", conversationC},
                             {"epoch", epochOne}, {"revision", 2}, {"observedChangeRevision", 0},
                             {"status", "unavailable"}, {"conversation", nullptr}, {"visibility", nullptr},
                             {"messages", Json::array()}, {"pageMessageIds", Json::array()}, {"nextCursor", nullptr},
                             {"hasMore", false}}, {}, 100, kOk},
        {"unavailable with a conversation", mutated({1}, [](Json& b) {
             // The lines below empty the other parts that an unavailable projection may not have,
             // so the conversation left in the body is what gets it refused.
             b["status"] = "unavailable";
             b["messages"] = Json::array();
             b["pageMessageIds"] = Json::array();
             b["nextCursor"] = nullptr;
             b["visibility"] = nullptr;
         }), {}, 100, QStringLiteral("invalid_payload")},
        {"unknown status", mutated({1}, [](Json& b) { b["status"] = "gone"; }), {}, 100, QStringLiteral("invalid_payload")},
    };
    for (const Case& c : cases) {
        const std::optional<QString> cursor = c.cursor ? oq(*c.cursor) : std::nullopt;
        // Conversation, epoch and user are fixed for the whole table; only the body, the request
        // cursor and the page size differ between cases.
        EXPECT_EQ(outcome([&] {
                      HistorySyncProjection::parse(c.body, q(conversationC), oq(epochOne), q(userA), cursor, c.limit);
                  }),
                  c.code)
            << c.name;
    }
}

}  // namespace
}  // namespace trivalo::conversations
