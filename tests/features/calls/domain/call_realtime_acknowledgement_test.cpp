/*
 * Checks the small readers that decide whether a piece of a realtime acknowledgement can be
 * believed: counters, event ids, timestamps, key sets and refusals. Each is given JSON just inside
 * and just outside its limits, and bad input has to come back as false or an empty optional, not
 * as an exception. The last test covers the other way a request can end, where an exception caught
 * while sending is sorted into one of three kinds.
 */
#include "features/calls/data/call_realtime_acknowledgement.h"

#include "features/calls/domain/direct_call_records.h"
#include "features/conversations/data/realtime_exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::calls {
namespace {

// Numbers as the wire writes them: nlohmann keeps the spelling's type, so "3.0" stays a real.
Json wire(const char* text) { return Json::parse(text); }

TEST(WireCounterTest, TakesJsonIntegersUpToTwoToTheFiftyThirdMinusOne) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> counter;
    };
    // The limit 9007199254740991 is 2^53 - 1, up to which a double holds each integer exactly.
    // 18446744073709551615 is 2^64 - 1: it parses as an unsigned integer and would turn into -1 if
    // it were cast to a signed one before the range check. 3.0 and 1e3 are whole numbers in value,
    // but the parser stores them as reals, and the stored type decides.
    const std::vector<Case> cases = {
        {"0", 0},
        {"1", 1},
        {"9007199254740991", 9007199254740991LL},
        {"9007199254740992", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"-1", std::nullopt},
        {"3.0", std::nullopt},
        {"1e3", std::nullopt},
        {"1.5", std::nullopt},
        {"\"3\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wireCounter(wire(c.text)), c.counter) << c.text;
        EXPECT_EQ(isWireCounter(wire(c.text)), c.counter.has_value()) << c.text;
        // A refused counter becomes 0 here and so fails the comparison, just as a real 0 does. A
        // media revision is thus a valid counter that starts at 1.
        EXPECT_EQ(isWireMediaRevision(wire(c.text)), c.counter.value_or(0) >= 1) << c.text;
    }
}

TEST(SignalingEventIdTest, FollowsTheStrictUuidForm) {
    // The first digit of the third group is the version and the first of the fourth is the
    // variant. Versions 0, 4 and 8 pass while 9 and f do not; variants 8, a and b pass in either
    // case while 7 and c do not. The all-zero and all-f ids break the variant rule and are
    // accepted as whole texts, which is why changing the last zero to f makes the id invalid.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"123e4567-e89b-42d3-a456-426614174000", true},
        {"123E4567-E89B-42D3-A456-426614174000", true},
        {"123e4567-e89b-02d3-8456-426614174000", true},   // version 0
        {"123e4567-e89b-82d3-b456-426614174000", true},   // version 8
        {"123e4567-e89b-92d3-a456-426614174000", false},  // version 9
        {"123e4567-e89b-f2d3-a456-426614174000", false},
        {"123e4567-e89b-42d3-7456-426614174000", false},  // variant 7
        {"123e4567-e89b-42d3-c456-426614174000", false},  // variant c
        {"123e4567-e89b-42d3-B456-426614174000", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"ffffffff-ffff-ffff-ffff-ffffffffffff", true},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", true},
        {"00000000-0000-0000-0000-00000000000f", false},
        {"123e4567e89b42d3a456426614174000", false},
        {"{123e4567-e89b-42d3-a456-426614174000}", false},
        {"123e4567-e89b-42d3-a456-42661417400", false},
        {"123e4567-e89b-42d3-a456-4266141740000", false},
        {"123e4567+e89b-42d3-a456-426614174000", false},
        {"123e4567-e89b-42d3-a456-42661417400g", false},
        {" 23e4567-e89b-42d3-a456-426614174000", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(isSignalingEventId(QString::fromLatin1(text)), expected) << text;
        // The JSON overload must agree with the text one on each row.
        EXPECT_EQ(isSignalingEventId(Json(text)), expected) << text;
    }
    // JSON that is not a string gives a plain false.
    EXPECT_FALSE(isSignalingEventId(Json(nullptr)));
    EXPECT_FALSE(isSignalingEventId(Json(42)));
}

TEST(ServerTimestampTest, RefusesAnyTextWhoseFieldsWouldRollOver) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> micros;
    };
    // The fraction counts from the left, so .1 means 100000 microseconds and not 1. Digits past
    // the sixth are cut off: .123456789 gives 123456, where rounding would give 123457.
    const std::vector<Case> cases = {
        {"2025-02-28T10:00:00Z", 1740736800000000LL},
        {"2025-02-28T10:00:00.123456Z", 1740736800123456LL},
        {"2025-02-28T10:00:00.1Z", 1740736800100000LL},
        {"2025-02-28T10:00:00.123456789Z", 1740736800123456LL},
        {"2024-02-29T00:00:00Z", 1709164800000000LL},
        {"2025-02-30T10:00:00Z", std::nullopt},
        {"2025-02-29T10:00:00Z", std::nullopt},
        {"2025-04-31T10:00:00Z", std::nullopt},
        {"2025-13-01T10:00:00Z", std::nullopt},
        {"2025-00-10T10:00:00Z", std::nullopt},
        {"2025-01-00T10:00:00Z", std::nullopt},
        {"2025-01-01T24:00:00Z", std::nullopt},
        {"2025-01-01T10:60:00Z", std::nullopt},
        {"2025-01-01T10:00:60Z", std::nullopt},
        {"2025-01-01T10:00:00", std::nullopt},
        {"2025-01-01T10:00:00+00:00", std::nullopt},
        {"2025-01-01T10:00:00z", std::nullopt},
        {"2025-01-01 10:00:00Z", std::nullopt},
        {"2025-01-01T10:00:00.Z", std::nullopt},
        {"2025-01-01T10:00Z", std::nullopt},
        {"20250101T100000Z", std::nullopt},
        {"2025-01-01T10:00:00Z\n", std::nullopt},
        {"+2025-01-01T10:00:00Z", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto instant = readServerTimestamp(Json(c.text));
        // Ends the test on a mismatch, so that the expected value is read only when the row has
        // one.
        ASSERT_EQ(instant.has_value(), c.micros.has_value()) << c.text;
        if (instant) {
            EXPECT_EQ(instant->microsecondsSinceEpoch(), *c.micros) << c.text;
            EXPECT_TRUE(instant->isUtc());
        }
    }
    // The number is the first row's instant in milliseconds; a timestamp must be text even when a
    // number could name the same moment.
    EXPECT_FALSE(readServerTimestamp(Json(1740736800000)));
    EXPECT_FALSE(readServerTimestamp(Json(nullptr)));
}

TEST(ExactKeysTest, CountsNullKeysAndRefusesMissingExtraAndMisspeltOnes) {
    // A key with a null value counts as present, and the order of the keys does not matter. A null
    // JSON value fails even against an empty key list, because it is not an object, while an empty
    // object passes.
    EXPECT_TRUE(hasExactKeys(wire(R"({"ok": true, "leaseExpiresAt": null})"), {"ok", "leaseExpiresAt"}));
    EXPECT_TRUE(hasExactKeys(wire(R"({"leaseExpiresAt": 1, "ok": true})"), {"ok", "leaseExpiresAt"}));
    EXPECT_FALSE(hasExactKeys(wire(R"({"ok": true})"), {"ok", "leaseExpiresAt"}));
    EXPECT_FALSE(hasExactKeys(wire(R"({"ok": true, "leaseExpiresAt": 1, "x": 1})"), {"ok", "leaseExpiresAt"}));
    EXPECT_FALSE(hasExactKeys(wire(R"({"ok": true, "leaseexpiresAt": 1})"), {"ok", "leaseExpiresAt"}));
    EXPECT_FALSE(hasExactKeys(wire(R"([["ok", true]])"), {"ok"}));
    EXPECT_FALSE(hasExactKeys(Json(), {}));
    EXPECT_TRUE(hasExactKeys(Json::object(), {}));
}

TEST(BackendRefusalTest, NeedsExactlyOkCodeAndAShortError) {
    const QString longest(160, QLatin1Char('e'));
    const std::string longestUtf8 = longest.toStdString();
    // 80 emoji are 160 UTF-16 units: the limit counts units, not code points.
    std::string emoji;
    // Each emoji is four UTF-8 bytes, so a limit counted in bytes would see 320 and refuse a text
    // that has to pass.
    for (int i = 0; i < 80; ++i) emoji += "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        Json value;
        std::optional<QString> error;
    };
    // The limit of 160 is tried from both sides with plain letters and with emoji; one more letter
    // makes 161 units although the emoji text is then only 81 code points long. The code must be a
    // text but need not be a known one, as X is accepted. An ok of 0 is not false, and a fourth
    // key spoils the refusal even when it is null.
    const std::vector<Case> cases = {
        {"one character", {{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", "x"}}, QStringLiteral("x")},
        {"160 characters", {{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", longestUtf8}}, longest},
        {"160 units of emoji", {{"ok", false}, {"code", "X"}, {"error", emoji}}, QString::fromStdString(emoji)},
        {"161 characters", {{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", longestUtf8 + "e"}}, std::nullopt},
        {"161 units of emoji", {{"ok", false}, {"code", "X"}, {"error", emoji + "e"}}, std::nullopt},
        {"empty error", {{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", ""}}, std::nullopt},
        {"numeric error", {{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", 5}}, std::nullopt},
        {"numeric code", {{"ok", false}, {"code", 404}, {"error", "x"}}, std::nullopt},
        {"fourth key", {{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", "x"}, {"details", nullptr}}, std::nullopt},
        {"no code", {{"ok", false}, {"error", "x"}}, std::nullopt},
        {"ok true", {{"ok", true}, {"code", "CALL_NOT_FOUND"}, {"error", "x"}}, std::nullopt},
        {"ok zero", {{"ok", 0}, {"code", "CALL_NOT_FOUND"}, {"error", "x"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto refusal = readBackendRefusal(c.value);
        ASSERT_EQ(refusal.has_value(), c.error.has_value()) << c.name;
        if (refusal) {
            EXPECT_EQ(refusal->error, *c.error) << c.name;
            EXPECT_EQ(refusal->code, QString::fromStdString(c.value["code"].get<std::string>())) << c.name;
        }
    }
}

TEST(BackendRefusalTest, OnlyABooleanFalseOkAsksForTheRefusalTest) {
    // Only the ok key is looked at, so a refusal with missing or extra keys still counts as one
    // here; its shape is the business of readBackendRefusal.
    EXPECT_TRUE(isRefusal(wire(R"({"ok": false})")));
    EXPECT_TRUE(isRefusal(wire(R"({"ok": false, "code": 1, "extra": 2})")));
    EXPECT_FALSE(isRefusal(wire(R"({"ok": true})")));
    EXPECT_FALSE(isRefusal(wire(R"({"ok": 0})")));
    EXPECT_FALSE(isRefusal(wire(R"({"ok": null})")));
    EXPECT_FALSE(isRefusal(wire(R"({"code": "CALL_NOT_FOUND"})")));
    EXPECT_FALSE(isRefusal(wire(R"([false])")));
    EXPECT_FALSE(isRefusal(wire("false")));
}

TEST(EmitFailureTest, TellsTheThreeRealtimeFailuresApartAndCallsTheRestTransport) {
    using Kind = RealtimeEmitFailureKind;
    // The int shows that a thrown value need not derive from std::exception. The empty pointer
    // holds nothing, and rethrowing it would be undefined behaviour, so it has to be sorted
    // without a rethrow.
    const std::vector<std::pair<std::exception_ptr, Kind>> cases = {
        {std::make_exception_ptr(conversations::RealtimeDisconnectedException()), Kind::disconnected},
        {std::make_exception_ptr(conversations::RealtimeAckTimeoutException()), Kind::timeout},
        {std::make_exception_ptr(conversations::RealtimeTransportException()), Kind::transport},
        {std::make_exception_ptr(std::runtime_error("boom")), Kind::transport},
        {std::make_exception_ptr(42), Kind::transport},
        {std::exception_ptr(), Kind::transport},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // An exception pointer has no printable form, so the index names the failing row.
        EXPECT_EQ(classifyEmitFailure(cases[i].first), cases[i].second) << i;
    }
}

}  // namespace
}  // namespace trivalo::calls
