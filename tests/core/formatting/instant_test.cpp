/*
 * Tests the time type from text to moment and back. Parsing tables cover the accepted and refused
 * spellings, writing tables the exact output, and the last tests the round trip, comparison and
 * conversion to Qt's date type. Each instant is a moment in microseconds plus a mark for UTC or
 * local, and the tests check the two separately.
 */
#include "base/instant.h"

#include <gtest/gtest.h>

#include <optional>

namespace trivalo::formatting {
namespace {

// Dereferences the result unchecked, so use it only with dates that Instant::utc accepts.
Instant utcAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0, int us = 0) {
    return *Instant::utc(y, mo, d, h, mi, s, ms, us);
}

struct ParseCase {
    const char* text;
    std::optional<Instant> moment;  // none: refused
    // Not looked at for refused rows, since the loop moves on before comparing it.
    bool isUtc;
};

TEST(InstantParse, LenientIso8601Table) {
    // An offset is subtracted to reach UTC: 10:00 at -02:30 becomes 12:30, and the result counts
    // as UTC. In the carry rows, February 2024 has 29 days, so day 30 is March 1 and hour 24 moves
    // it on to March 2.
    const ParseCase cases[] = {
        {"2024-05-01T10:00:00Z", utcAt(2024, 5, 1, 10), true},
        {"2024-05-01T10:00:00z", utcAt(2024, 5, 1, 10), true},
        {"2024-05-01T10:00:00.123456Z", utcAt(2024, 5, 1, 10, 0, 0, 123, 456), true},
        {"2024-05-01T10:00:00,5Z", utcAt(2024, 5, 1, 10, 0, 0, 500), true},
        // Only six fraction digits count; the rest are dropped, not rounded.
        {"2024-05-01T10:00:00.1234569Z", utcAt(2024, 5, 1, 10, 0, 0, 123, 456), true},
        {"20240501T100000Z", utcAt(2024, 5, 1, 10), true},
        {"2024-0501 1000Z", utcAt(2024, 5, 1, 10), true},
        {"2024-05-01T10z", utcAt(2024, 5, 1, 10), true},
        {"2024-05-01T10:00:00+02:00", utcAt(2024, 5, 1, 8), true},
        {"2024-05-01T10:00:00-0230", utcAt(2024, 5, 1, 12, 30), true},
        {"2024-05-01T10:00:00 +02", utcAt(2024, 5, 1, 8), true},
        {"2024-05-01T10:00 Z", utcAt(2024, 5, 1, 10), true},
        {"+002024-05-01T10:00:00Z", utcAt(2024, 5, 1, 10), true},
        {"-0001-12-31T00:00:00Z", utcAt(-1, 12, 31), true},
        // Fields out of range carry into the next unit.
        {"2024-13-01T00:00:00Z", utcAt(2025, 1, 1), true},
        {"2024-02-30T24:00:00Z", utcAt(2024, 3, 2), true},
        // No zone: local time, three hours behind UTC in this test.
        {"2024-05-01", utcAt(2024, 5, 1, 3), false},
        {"2024-05-01 10:00", utcAt(2024, 5, 1, 13), false},
        {"2024-05-01T10:00:00.250", utcAt(2024, 5, 1, 13, 0, 0, 250), false},
        // Refused.
        {"", std::nullopt, false},
        {"2024-5-01", std::nullopt, false},
        {"2024/05/01", std::nullopt, false},
        {"2024-05-01T1", std::nullopt, false},
        {"2024-05-01T10:00:00.Z", std::nullopt, false},
        {"2024-05-01T10:00:00Zjunk", std::nullopt, false},
        {"2024-05-01T10:00:00Z\n", std::nullopt, false},
        {" 2024-05-01", std::nullopt, false},
        {"2024-05-01T10:00:00+2", std::nullopt, false},
        {"2024-05-01T10:00:00  Z", std::nullopt, false},
        {"1234567-01-01", std::nullopt, false},
        {"+275761-01-01T00:00:00Z", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = Instant::parseIso8601(QString::fromUtf8(c.text));
        // Must come before the reads below: when both sides agree, a parsed value also guarantees
        // that the expected moment exists.
        ASSERT_EQ(parsed.has_value(), c.moment.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.moment->microsecondsSinceEpoch());
        // Checked on its own because equal moments may be held differently, and comparing
        // microseconds would not show it.
        EXPECT_EQ(parsed->isUtc(), c.isUtc);
    }
}

TEST(InstantParse, RefusesNonAsciiDigits) {
    // These are Arabic-Indic digits spelling 2024. They count as digits in Unicode, so a parser
    // using a general digit test would let them through.
    EXPECT_FALSE(Instant::parseIso8601(QStringLiteral("\u0662\u0660\u0662\u0664-05-01")));
}

TEST(InstantWrite, Iso8601Table) {
    // Three fraction digits are written unless there are microseconds, which make it six. Years
    // beyond four digits get a sign and six digits, so -12345 becomes -012345, while -1 stays at
    // four.
    const struct {
        Instant instant;
        const char* text;
    } cases[] = {
        {utcAt(2024, 5, 1, 10), "2024-05-01T10:00:00.000Z"},
        {utcAt(2024, 5, 1, 10, 0, 0, 123, 456), "2024-05-01T10:00:00.123456Z"},
        {utcAt(2024, 5, 1, 10, 0, 0, 120), "2024-05-01T10:00:00.120Z"},
        {utcAt(2024, 5, 1, 10, 0, 0, 0, 1), "2024-05-01T10:00:00.000001Z"},
        {Instant::fromMicrosecondsSinceEpoch(-1), "1969-12-31T23:59:59.999999Z"},
        {utcAt(10000, 1, 1), "+010000-01-01T00:00:00.000Z"},
        {utcAt(-1, 1, 1), "-0001-01-01T00:00:00.000Z"},
        {utcAt(-12345, 1, 1), "-012345-01-01T00:00:00.000Z"},
        {utcAt(999, 1, 1), "0999-01-01T00:00:00.000Z"},
        // Held as local time: the computer's wall clock, without a zone.
        {utcAt(2024, 5, 1, 13).toLocal(), "2024-05-01T10:00:00.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.instant.toIso8601(), QString::fromUtf8(c.text));
    }
    // toLocal changes how the moment is held, not the moment: 13:00 UTC comes back unchanged.
    EXPECT_EQ(utcAt(2024, 5, 1, 13).toLocal().toUtcIso8601(), QStringLiteral("2024-05-01T13:00:00.000Z"));
}

TEST(InstantWrite, TextsReadBackAsHeld) {
    // The text without a zone is read and written as local time, so it returns the same in any
    // zone that has no clock change at that hour.
    for (const char* text : {"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.123456", "1999-12-31T23:59:59.999001Z"}) {
        const auto parsed = Instant::parseIso8601(QString::fromUtf8(text));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->toIso8601(), QString::fromUtf8(text));
    }
}

TEST(Instant, ComparesMomentsAndConvertsToDateTime) {
    const Instant utc = utcAt(2024, 5, 1, 10, 0, 0, 5, 999);
    EXPECT_EQ(utc, utc.toLocal());
    EXPECT_LT(utc, utc.addMicroseconds(1));
    // The 999 microseconds are cut off, not rounded up to 6 milliseconds.
    EXPECT_EQ(utc.millisecondsSinceEpoch(), utcAt(2024, 5, 1, 10, 0, 0, 5).millisecondsSinceEpoch());
    // Rounds down, not towards zero: one microsecond before the epoch is millisecond -1, not 0.
    EXPECT_EQ(Instant::fromMicrosecondsSinceEpoch(-1).millisecondsSinceEpoch(), -1);
    EXPECT_EQ(utc.toDateTime().timeSpec(), Qt::UTC);
    // QDateTime holds milliseconds, so this round trip loses the 999 microseconds.
    EXPECT_EQ(Instant::fromDateTime(utc.toDateTime()), utcAt(2024, 5, 1, 10, 0, 0, 5));
    EXPECT_FALSE(Instant::fromDateTime(utc.toLocal().toDateTime()).isUtc());
}

}  // namespace
}  // namespace trivalo::formatting
