/*
 * Feeds hand-written JSON to the call history readers and checks the record they build or the
 * exact message they fail with. The item and page tables start from a valid object and alter it
 * through with and without, and failureOf turns the outcome into a text the table can hold. The
 * paging tests then work on built records: normalizePage is checked on one page with repeats,
 * mergePage on a page joined to calls already shown. They compare lists through idsOf, so what
 * they see of a record is its id and creation time. The last test takes each enumeration value to
 * text and back.
 */
#include "features/calls/domain/call_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace trivalo::calls {
namespace {

using formatting::Instant;
using formatting::Json;

// An ended call: the status with the most required instants.
Json endedItem(const std::string& callId = "c0ffeec0ffeec0ffeec0ffee") {
    // All eleven keys are present, the unused instants as null, because an item that lacks a key
    // is refused even when its value would have been null. The id starts blank since a raw string
    // cannot take the argument; it is filled in below.
    Json item = Json::parse(R"({
        "callId": "",
        "peerUserId": "bbbbbbbbbbbbbbbbbbbbbbbb",
        "direction": "outgoing",
        "kind": "video",
        "status": "ended",
        "createdAt": "2024-05-01T10:00:00.000Z",
        "acceptedAt": "2024-05-01T10:00:05.250Z",
        "declinedAt": null,
        "cancelledAt": null,
        "missedAt": null,
        "endedAt": "2024-05-01T10:30:00.999Z"
    })");
    item["callId"] = callId;
    return item;
}

// Works on its own copy, so the object passed in stays as it was. It replaces or adds top-level
// keys only, and a null in the changes is stored as null and does not remove the key:
// {"acceptedAt": null} leaves eleven keys in the item.
Json with(Json object, const Json& changes) {
    for (const auto& [key, value] : changes.items()) object[key] = value;
    return object;
}

// Drops the key altogether, which the readers treat differently from a null value: a missing
// missedAt breaks the key check, while a null one is normal for an ended call.
Json without(Json object, const char* key) {
    object.erase(key);
    return object;
}

// The message fromJson failed with, or "" when it read the value.
template <class Record>
std::string failureOf(const Json& value) {
    // Only the format exception is turned into text. An exception of another type leaves the
    // function and fails the running test, so a reader that throws the wrong type cannot pass as a
    // refusal.
    try {
        // The record itself is dropped; what counts here is whether reading it throws.
        Record::fromJson(value);
    } catch (const CallHistoryFormatException& error) {
        return error.message().toStdString();
    }
    return {};
}

TEST(CallHistoryItemTest, ReadsEveryFieldOfAValidItem) {
    const CallHistoryItem item = CallHistoryItem::fromJson(endedItem());
    EXPECT_EQ(item.callId, QStringLiteral("c0ffeec0ffeec0ffeec0ffee"));
    EXPECT_EQ(item.peerUserId, QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"));
    EXPECT_EQ(item.direction, CallHistoryDirection::outgoing);
    EXPECT_EQ(item.kind, DirectCallKind::video);
    EXPECT_EQ(item.status, CallHistoryTerminalStatus::ended);
    // The creation time is a plain instant, so the optional from Instant::utc is unwrapped first.
    // The later instants are optional themselves and are compared as they come, which also proves
    // that they are set.
    EXPECT_EQ(item.createdAt, *Instant::utc(2024, 5, 1, 10, 0, 0, 0));
    EXPECT_EQ(item.acceptedAt, Instant::utc(2024, 5, 1, 10, 0, 5, 250));
    EXPECT_EQ(item.endedAt, Instant::utc(2024, 5, 1, 10, 30, 0, 999));
    // An ended call carries none of the three other endings; one of them being set would make this
    // true.
    EXPECT_FALSE(item.declinedAt || item.cancelledAt || item.missedAt);
    EXPECT_TRUE(item.createdAt.isUtc());
    // Written back, it is the same wire object, key for key.
    EXPECT_EQ(item.toJson(), endedItem());
}

TEST(CallHistoryItemTest, RefusesEachBrokenRuleWithItsOwnMessage) {
    const std::string keys = "Call history item keys are invalid.";
    const std::string id = "Call history id is invalid.";
    const std::string inconsistent = "Call history timestamps are inconsistent.";
    struct Case {
        const char* name;
        Json value;
        std::string message;
    };
    // Each row alters a valid ended item, and an empty message means the item must be accepted. A
    // change of status has to bring its instants along: missed needs acceptedAt and endedAt
    // cleared and missedAt set, and leaving endedAt in place is already inconsistent. The
    // cancelled row is accepted with cancelledAt at 09:00 and createdAt at 10:00, so the check is
    // about which instants are set and not about their order.
    const Case cases[] = {
        {"an upper-case id", with(endedItem(), {{"callId", "C0FFEEC0FFEEC0FFEEC0FFEE"}}), ""},
        {"not an object", Json::array({endedItem()}), "Call history item must be an object."},
        {"null", Json(nullptr), "Call history item must be an object."},
        {"an extra key", with(endedItem(), {{"revision", 3}}), keys},
        {"a key missing", without(endedItem(), "missedAt"), keys},
        {"23 digits", with(endedItem(), {{"callId", "c0ffeec0ffeec0ffeec0ffe"}}), id},
        {"25 digits", with(endedItem(), {{"callId", "c0ffeec0ffeec0ffeec0ffeee"}}), id},
        {"not hexadecimal", with(endedItem(), {{"callId", "g0ffeec0ffeec0ffeec0ffee"}}), id},
        {"a numeric id", with(endedItem(), {{"peerUserId", 123}}), id},
        {"a bad peer id", with(endedItem(), {{"peerUserId", "bob"}}), id},
        // The id checks come before the enumerations.
        {"a bad id and direction", with(endedItem(), {{"callId", ""}, {"direction", "up"}}), id},
        {"a capitalised direction", with(endedItem(), {{"direction", "Outgoing"}}), "Call history direction is invalid."},
        {"an audio kind", with(endedItem(), {{"kind", "audio"}}), "Call history kind is invalid."},
        {"a live status", with(endedItem(), {{"status", "accepted"}}), "Call history status is invalid."},
        {"a null status", with(endedItem(), {{"status", nullptr}}), "Call history status is invalid."},
        {"createdAt null", with(endedItem(), {{"createdAt", nullptr}}), "createdAt is invalid."},
        {"createdAt a number", with(endedItem(), {{"createdAt", 1714557600000}}), "createdAt is invalid."},
        {"no milliseconds", with(endedItem(), {{"acceptedAt", "2024-05-01T10:00:00Z"}}), "acceptedAt is invalid."},
        {"an offset", with(endedItem(), {{"endedAt", "2024-05-01T10:00:00.000+00:00"}}), "endedAt is invalid."},
        {"the 30th of February", with(endedItem(), {{"createdAt", "2024-02-30T10:00:00.000Z"}}), "createdAt is invalid."},
        // The timestamps are read in their fixed order, so the first broken one is named.
        {"two broken timestamps", with(endedItem(), {{"endedAt", "x"}, {"declinedAt", "y"}}), "declinedAt is invalid."},
        {"ended without acceptedAt", with(endedItem(), {{"acceptedAt", nullptr}}), inconsistent},
        {"ended and cancelled", with(endedItem(), {{"cancelledAt", "2024-05-01T10:00:00.000Z"}}), inconsistent},
        {"missed with endedAt", with(endedItem(), {{"status", "missed"}, {"acceptedAt", nullptr},
                                                   {"missedAt", "2024-05-01T10:00:45.000Z"}}), inconsistent},
        {"missed", with(endedItem(), {{"status", "missed"}, {"acceptedAt", nullptr}, {"endedAt", nullptr},
                                      {"missedAt", "2024-05-01T10:00:45.000Z"}}), ""},
        {"declined without declinedAt", with(endedItem(), {{"status", "declined"}, {"acceptedAt", nullptr},
                                                           {"endedAt", nullptr}}), inconsistent},
        {"cancelled", with(endedItem(), {{"status", "cancelled"}, {"direction", "incoming"}, {"kind", "voice"},
                                         {"acceptedAt", nullptr}, {"endedAt", nullptr},
                                         {"cancelledAt", "2024-05-01T09:00:00.000Z"}}), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf<CallHistoryItem>(c.value), c.message) << c.name;
    }
}

TEST(CallHistoryTimestampTest, AcceptsOnlyTextsThatReadBackIdentically) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Calendar mistakes and spelling mistakes share one table because one rule covers both: the
    // text must equal what its instant prints. An hour of 24 could name midnight of the next day,
    // but it would print as 00:00 on 2 May and so is refused. Two or four fraction digits fail
    // although the instant would be clear.
    const Case cases[] = {
        {"2024-05-01T10:00:00.000Z", true},
        {"2024-02-29T23:59:59.999Z", true},  // a leap day
        {"1970-01-01T00:00:00.000Z", true},
        {"0999-12-31T00:00:00.000Z", true},
        {"2023-02-29T10:00:00.000Z", false},  // not a leap year
        {"2024-04-31T10:00:00.000Z", false},
        {"2024-13-01T10:00:00.000Z", false},
        {"2024-05-01T24:00:00.000Z", false},
        {"2024-05-01T10:60:00.000Z", false},
        {"2024-05-01T10:00:60.000Z", false},  // no leap second in this form
        {"2024-05-01T10:00:00.000z", false},
        {"2024-05-01T10:00:00.0000Z", false},
        {"2024-05-01T10:00:00.00Z", false},
        {"2024-05-01 10:00:00.000Z", false},
        {"2024-05-01T10:00:00.000", false},
        {" 2024-05-01T10:00:00.000Z", false},
        {"2024-05-01T10:00:00.000Z\n", false},
        {"+02024-05-01T10:00:00.000Z", false},
        {"2024-05-01T10:00:00.000Z2024-05-01T10:00:00.000Z", false},
        {"２024-05-01T10:00:00.000Z", false},  // a full-width digit
        {"", false},
    };
    for (const Case& c : cases) {
        // The table holds UTF-8 and the full-width digit takes several bytes, so the text is
        // decoded as UTF-8 to reach the function as one character that looks like a digit.
        const QString text = QString::fromUtf8(c.text);
        const auto instant = detail::canonicalHistoryTimestamp(text);
        EXPECT_EQ(instant.has_value(), c.valid) << c.text;
        // Runs for accepted texts only, as a refused one has no instant to print.
        if (instant) EXPECT_EQ(instant->toUtcIso8601(), text) << c.text;
    }
}

TEST(CallHistoryPageTest, ReadsItemsInOrderWithTheirCursor) {
    // The ids run downwards, ending in 2 and then 1, so a reader that sorted the items would be
    // caught.
    const Json body = {{"items", Json::array({endedItem("aaaaaaaaaaaaaaaaaaaaaaa2"), endedItem("aaaaaaaaaaaaaaaaaaaaaaa1")})},
                       {"nextCursor", "opaque=="}};
    const CallHistoryPage page = CallHistoryPage::fromJson(body);
    // Stops the test on a wrong size, because the lines below index into the list.
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items[0].callId, QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaa2"));
    EXPECT_EQ(page.items[1].callId, QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaa1"));
    EXPECT_EQ(page.nextCursor, QStringLiteral("opaque=="));

    // A null cursor is read as no cursor, and a page without items is still a valid page.
    const CallHistoryPage last = CallHistoryPage::fromJson(Json{{"items", Json::array()}, {"nextCursor", nullptr}});
    EXPECT_TRUE(last.items.isEmpty());
    EXPECT_EQ(last.nextCursor, std::nullopt);
}

TEST(CallHistoryPageTest, RefusesABrokenPageAsAWhole) {
    const Json good = {{"items", Json::array({endedItem()})}, {"nextCursor", nullptr}};
    const std::string invalid = "Call history page is invalid.";
    const std::string keys = "Call history page keys are invalid.";
    struct Case {
        const char* name;
        Json value;
        std::string message;
    };
    // The page is checked from the outside in: first that it is an object, then its keys, then the
    // types of its two values, and an item's own message comes through unchanged. An empty cursor
    // is refused, so null is the one way to write that there is no cursor.
    const Case cases[] = {
        {"an array", Json::array(), "Call history page must be an object."},
        {"a text", Json("page"), "Call history page must be an object."},
        {"no nextCursor key", without(good, "nextCursor"), keys},
        {"no items key", without(good, "items"), keys},
        {"an extra key", with(good, {{"total", 1}}), keys},
        {"an empty cursor", with(good, {{"nextCursor", ""}}), invalid},
        {"a numeric cursor", with(good, {{"nextCursor", 2}}), invalid},
        {"items an object", with(good, {{"items", Json::object()}}), invalid},
        {"items null", with(good, {{"items", nullptr}}), invalid},
        // The first bad item fails the page, whatever follows it.
        {"a bad item", with(good, {{"items", Json::array({endedItem(), with(endedItem(), {{"kind", "fax"}}),
                                                          with(endedItem(), {{"callId", "x"}})})}}),
         "Call history kind is invalid."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf<CallHistoryPage>(c.value), c.message) << c.name;
    }
}

// The minute sets the creation time within the hour from 09:00, replacing the 10:00 of the JSON.
// Two records with one id and different minutes therefore stand for a call that changed between
// two reads, and with equal minutes for a plain repeat.
CallHistoryItem item(const char* callId, int minute = 0) {
    CallHistoryItem value = CallHistoryItem::fromJson(endedItem(callId));
    value.createdAt = *Instant::utc(2024, 5, 1, 9, minute);
    return value;
}

// Joins id and creation time into one text, so that a failed comparison prints something readable.
// Other fields do not take part, which is enough here because list varies nothing else.
QStringList idsOf(const QList<CallHistoryItem>& items) {
    QStringList ids;
    for (const CallHistoryItem& value : items) ids.append(value.callId + QLatin1Char('@') + value.createdAt.toUtcIso8601());
    return ids;
}

// Each list given as "callId:minute" pairs.
QList<CallHistoryItem> list(std::initializer_list<std::pair<const char*, int>> entries) {
    QList<CallHistoryItem> items;
    for (const auto& [id, minute] : entries) items.append(item(id, minute));
    return items;
}

// These must stay 24 hexadecimal digits, since item sends them through fromJson, which refuses
// other ids.
constexpr const char* A = "aaaaaaaaaaaaaaaaaaaaaaaa";
constexpr const char* B = "bbbbbbbbbbbbbbbbbbbbbbbb";
constexpr const char* C = "cccccccccccccccccccccccc";
constexpr const char* D = "dddddddddddddddddddddddd";

TEST(CallHistoryDeduplicationTest, NormalizeKeepsFirstOccurrencesAndRefusesChangedRepeats) {
    struct Case {
        const char* name;
        QList<CallHistoryItem> page;
        std::optional<QList<CallHistoryItem>> expected;  // none: a conflict
    };
    // The second A in the repeat row equals the first and is dropped, leaving the order of the
    // rest alone. In the changed row A comes at minute 3 and again at minute 4, and the whole page
    // is refused instead of one of the two being picked. The empty row names its list type because
    // bare braces would leave the optional empty, which here means a conflict.
    const Case cases[] = {
        {"no repeats", list({{A, 3}, {B, 2}, {C, 1}}), list({{A, 3}, {B, 2}, {C, 1}})},
        {"an identical repeat", list({{A, 3}, {B, 2}, {A, 3}, {C, 1}}), list({{A, 3}, {B, 2}, {C, 1}})},
        {"a changed repeat", list({{A, 3}, {B, 2}, {A, 4}}), std::nullopt},
        {"empty", {}, QList<CallHistoryItem>{}},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(idsOf(detail::normalizePage(c.page)), idsOf(*c.expected)) << c.name;
        } else {
            EXPECT_THROW(detail::normalizePage(c.page), CallHistoryPageConflictException) << c.name;
        }
    }
}

TEST(CallHistoryDeduplicationTest, MergeAppendsOnlyNewCallsAndRefusesChangedOnes) {
    // Stands for the calls already on screen; they keep their place at the front of each merged
    // result.
    const QList<CallHistoryItem> shown = list({{A, 9}, {B, 8}});
    struct Case {
        const char* name;
        QList<CallHistoryItem> page;
        std::optional<QList<CallHistoryItem>> expected;
    };
    // A call that is shown and comes again unchanged, such as B at minute 8, is neither doubled
    // nor moved. A at minute 5 contradicts the shown A at minute 9, so the merge throws even
    // though the new C came before it in the page. C at minutes 7 and 1 clashes inside the page
    // alone, so merging also has to compare the page with itself.
    const Case cases[] = {
        {"new calls", list({{C, 7}, {D, 6}}), list({{A, 9}, {B, 8}, {C, 7}, {D, 6}})},
        {"an unchanged shown call", list({{B, 8}, {C, 7}}), list({{A, 9}, {B, 8}, {C, 7}})},
        {"a repeat within the page", list({{C, 7}, {C, 7}, {D, 6}}), list({{A, 9}, {B, 8}, {C, 7}, {D, 6}})},
        {"a changed shown call", list({{C, 7}, {A, 5}}), std::nullopt},
        {"a changed repeat within the page", list({{C, 7}, {D, 6}, {C, 1}}), std::nullopt},
        {"an empty page", {}, shown},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(idsOf(detail::mergePage(shown, c.page)), idsOf(*c.expected)) << c.name;
        } else {
            EXPECT_THROW(detail::mergePage(shown, c.page), CallHistoryPageConflictException) << c.name;
        }
    }
}

TEST(CallHistoryEnumerationTest, WireTextsAreExactAndCaseSensitive) {
    for (const auto status : {CallHistoryTerminalStatus::declined, CallHistoryTerminalStatus::cancelled,
                              CallHistoryTerminalStatus::missed, CallHistoryTerminalStatus::ended}) {
        EXPECT_EQ(callHistoryTerminalStatusFromWire(toWire(status)), status);
        // The upper-case form of the same text must not be recognised, so reading does not fold
        // case.
        EXPECT_EQ(callHistoryTerminalStatusFromWire(toWire(status).toUpper()), std::nullopt);
    }
    for (const auto direction : {CallHistoryDirection::incoming, CallHistoryDirection::outgoing}) {
        EXPECT_EQ(callHistoryDirectionFromWire(toWire(direction)), direction);
    }
    // The phases go through toName, not toWire, and must come back from their own text unchanged.
    for (const auto phase : {CallHistoryLoadPhase::idle, CallHistoryLoadPhase::loading, CallHistoryLoadPhase::loaded,
                             CallHistoryLoadPhase::failed}) {
        EXPECT_EQ(callHistoryLoadPhaseFromWire(toName(phase)), phase);
    }
}

}  // namespace
}  // namespace trivalo::calls
