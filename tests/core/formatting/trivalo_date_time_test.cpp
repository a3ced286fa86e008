/*
 * Checks the Portuguese and English texts for times, dates, day labels and last-seen lines, with
 * the current time and the zone fixed. Instants are written as local times but passed as UTC, so
 * the formatter has to convert them back itself. TrivaloDateTime takes language and hour format
 * with each call; ChatDateLabels fixes both once and is checked on top of it. Day labels go by
 * calendar days, whereas last-seen texts go by elapsed time.
 */
#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::formatting {
namespace {

// São Paulo (UTC−3, no daylight saving since 2019): local dates differ from UTC ones in the
// evening, which catches formatting done in UTC.
const QTimeZone kSaoPaulo("America/Sao_Paulo");

// Returns UTC so that a text made without converting to the zone shows up as wrong: 22:30 on 28
// February becomes 01:30 on 1 March.
QDateTime localAt(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kSaoPaulo).toUTC();
}

class DateTimeTextsTest : public ::testing::Test {
protected:
    // "Now" is 1 March 2025, 10:00 local time.
    async::FakeClock clock{localAt(2025, 3, 1, 10, 0)};
    // Takes the clock above, so it has to be declared after it.
    TrivaloDateTime texts{clock, kSaoPaulo};
};

TEST_F(DateTimeTextsTest, TimeOfDay) {
    struct Case {
        int hour, minute;
        const char* portuguese;
        const char* english12;
        const char* english24;
    };
    // The rows cover the awkward hours of the 12-hour form: midnight and noon both read 12, with
    // AM and PM telling them apart, and 9:05 has no leading zero. The other two forms pad the hour
    // to two digits.
    const Case cases[] = {
        {0, 5, "00h05", "12:05 AM", "00:05"},
        {9, 5, "09h05", "9:05 AM", "09:05"},
        {12, 0, "12h00", "12:00 PM", "12:00"},
        {21, 30, "21h30", "9:30 PM", "21:30"},
        {23, 59, "23h59", "11:59 PM", "23:59"},
    };
    for (const Case& c : cases) {
        const QDateTime instant = localAt(2025, 2, 27, c.hour, c.minute);
        EXPECT_EQ(texts.time(instant), c.portuguese);
        EXPECT_EQ(texts.time(instant, false, true), c.portuguese);  // Portuguese ignores the setting
        // The second argument selects English, the third the 24-hour form.
        EXPECT_EQ(texts.time(instant, true), c.english12);
        EXPECT_EQ(texts.time(instant, true, true), c.english24);
    }
}

TEST_F(DateTimeTextsTest, DatesAndDayLabels) {
    // 7 March shows the order of the parts: Portuguese puts the day first and pads it, English
    // puts the month first and does not.
    EXPECT_EQ(texts.numericDate(localAt(2025, 3, 7, 12, 0)), "07/03/2025");
    EXPECT_EQ(texts.numericDate(localAt(2025, 3, 7, 12, 0), true), "3/7/2025");
    // 22:30 local on 28 February is already 1 March in UTC.
    struct Case {
        QDateTime instant;
        const char* portuguese;
        const char* english;
    };
    // Both ends of a day are tried. 28 February 00:00 is 34 hours before now and still yesterday,
    // while one minute earlier the date takes over. The last row has today's day and month in
    // another year, so the year must count too.
    const Case cases[] = {
        {localAt(2025, 3, 1, 0, 0), "Hoje", "Today"},
        {localAt(2025, 3, 1, 23, 59), "Hoje", "Today"},
        {localAt(2025, 2, 28, 22, 30), "Ontem", "Yesterday"},
        {localAt(2025, 2, 28, 0, 0), "Ontem", "Yesterday"},
        {localAt(2025, 2, 27, 23, 59), "27/02/2025", "2/27/2025"},
        {localAt(2024, 3, 1, 10, 0), "01/03/2024", "3/1/2024"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts.dayLabel(c.instant, false), c.portuguese);
        EXPECT_EQ(texts.dayLabel(c.instant, true), c.english);
    }
    // A timestamp is the day label, a comma and the time, both in the same language.
    EXPECT_EQ(texts.timestamp(localAt(2025, 2, 28, 21, 30), true, false), "Yesterday, 9:30 PM");
    EXPECT_EQ(texts.timestamp(localAt(2025, 3, 1, 9, 5), false, false), "Hoje, 09h05");
}

TEST_F(DateTimeTextsTest, YesterdayAcrossAYear) {
    // Needs its own clock, set to 1 January. Yesterday then differs in day, month and year, so
    // comparing day numbers within one year would not find it.
    async::FakeClock newYear{localAt(2025, 1, 1, 8, 0)};
    TrivaloDateTime texts2025{newYear, kSaoPaulo};
    EXPECT_EQ(texts2025.dayLabel(localAt(2024, 12, 31, 23, 0), false), "Ontem");
}

TEST_F(DateTimeTextsTest, LastSeenLadder) {
    const QDateTime now = localAt(2025, 3, 1, 10, 0);
    using std::chrono::seconds;
    struct Case {
        qint64 secondsAgo;
        const char* english;     // "en", 12-hour
        const char* portuguese;  // "pt_BR"
    };
    // Units are rounded down, and each step starts at its exact boundary: 3,599 s is 59 minutes
    // and 3,600 s is 1 hour; 86,399 s is 23 hours. From 24 hours up to 48 the text says yesterday,
    // then the date appears. A time in the future, such as -120, counts as less than a minute. The
    // Portuguese clock time here is written 04:00, not 04h00 as in the time of day.
    const Case cases[] = {
        {-120, "Last seen less than a minute ago", "Visto por último há menos de 1 minuto"},
        {0, "Last seen less than a minute ago", "Visto por último há menos de 1 minuto"},
        {59, "Last seen less than a minute ago", "Visto por último há menos de 1 minuto"},
        {60, "Last seen 1 minute ago", "Visto por último há 1 minuto"},
        {119, "Last seen 1 minute ago", "Visto por último há 1 minuto"},
        {59 * 60 + 59, "Last seen 59 minutes ago", "Visto por último há 59 minutos"},
        {60 * 60, "Last seen 1 hour ago", "Visto por último há 1 hora"},
        {23 * 3600 + 3599, "Last seen 23 hours ago", "Visto por último há 23 horas"},
        // 30 hours back is 28 February 04:00: "yesterday" by elapsed time, whatever the days.
        {30 * 3600, "Last seen yesterday at 4:00 AM", "Visto por último ontem às 04:00"},
        // 47 h back is 27 February 11:00, two calendar days back, still "yesterday".
        {47 * 3600, "Last seen yesterday at 11:00 AM", "Visto por último ontem às 11:00"},
        {48 * 3600, "Last seen 2/27/2025 at 10:00 AM", "Visto por último 27/02/2025 às 10:00"},
    };
    for (const Case& c : cases) {
        const QDateTime seen = now.addSecs(-c.secondsAgo);
        EXPECT_EQ(texts.lastSeen(seen, "en", now, false), c.english) << c.secondsAgo;
        EXPECT_EQ(texts.lastSeen(seen, "pt_BR", now, false), c.portuguese) << c.secondsAgo;
    }
    const QDateTime twoDaysBack = now.addSecs(-50 * 3600);
    // The language part of the tag decides, in either case and with a hyphen or an underscore. The
    // region changes nothing here: en-GB still gets the month first. The hour format comes from
    // the last argument alone.
    EXPECT_EQ(texts.lastSeen(twoDaysBack, "en-GB", now, true), "Last seen 2/27/2025 at 08:00");
    EXPECT_EQ(texts.lastSeen(twoDaysBack, "EN_us", now, false), "Last seen 2/27/2025 at 8:00 AM");
    EXPECT_EQ(texts.lastSeen(twoDaysBack, "pt", now, true), "Visto por último 27/02/2025 às 08:00");
}

TEST_F(DateTimeTextsTest, ViewLabelsFollowTheScopeAndSetting) {
    const localization::AppCopyLocale english{QLocale(QLocale::English)};
    const localization::AppCopyLocale portuguese{QLocale(QLocale::Portuguese, QLocale::Brazil)};
    const QDateTime evening = localAt(2025, 2, 28, 21, 30);

    ChatDateLabels english12(texts, &english, false);
    EXPECT_EQ(english12.messageTime(evening), "9:30 PM");
    EXPECT_EQ(english12.messageTimestamp(evening), "Yesterday, 9:30 PM");
    EXPECT_EQ(english12.messageDay(evening), "Yesterday");
    // The evening is 12 hours 30 minutes before now, so this text counts 12 hours although the day
    // label says yesterday.
    EXPECT_EQ(english12.lastSeen(evening, clock.now()), "Last seen 12 hours ago");

    ChatDateLabels english24(texts, &english, true);
    EXPECT_EQ(english24.messageTime(evening), "21:30");

    ChatDateLabels portuguese24(texts, &portuguese, true);
    EXPECT_EQ(portuguese24.messageTimestamp(evening), "Ontem, 21h30");
    EXPECT_EQ(portuguese24.lastSeen(evening, clock.now()), "Visto por último há 12 horas");

    // Without a locale the labels fall back to Portuguese instead of failing.
    ChatDateLabels outsideScope(texts, nullptr, false);
    EXPECT_EQ(outsideScope.messageDay(evening), "Ontem");
    EXPECT_EQ(outsideScope.lastSeen(evening, clock.now()), "Visto por último há 12 horas");
}

}  // namespace
}  // namespace trivalo::formatting
