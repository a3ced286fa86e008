#include "base/instant.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace trivalo::formatting {

namespace {

using Wide = __int128;

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
// The widest range any instant may take: 100 000 000 days either side of the epoch. Texts beyond it
// (six-digit years allow them) give no instant instead of an overflowed one.
constexpr Wide kMaxMicros = Wide(100'000'000) * kMicrosPerDay;

Wide floorDiv(Wide a, Wide b) {
    Wide q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days from 1970-01-01 of a proleptic Gregorian date with astronomical year numbering.
Wide daysFromCivil(Wide year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const Wide era = floorDiv(year, 400);
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + Wide(dayOfEra) - 719468;
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

Civil civilFromDays(Wide days) {
    days += 719468;
    const Wide era = floorDiv(days, 146097);
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const Wide year = Wide(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<std::int64_t>(year), static_cast<int>(month), static_cast<int>(day)};
}

// Microseconds of a broken-down time read as if it were UTC; out-of-range fields carry over.
std::optional<std::int64_t> wallMicros(std::int64_t year, std::int64_t month, std::int64_t day,
                                       std::int64_t hour, std::int64_t minute, std::int64_t second,
                                       std::int64_t millisecond, std::int64_t microsecond) {
    const Wide monthIndex = Wide(year) * 12 + (month - 1);
    const Wide normalizedYear = floorDiv(monthIndex, 12);
    const unsigned normalizedMonth = static_cast<unsigned>(monthIndex - normalizedYear * 12) + 1;
    const Wide days = daysFromCivil(normalizedYear, normalizedMonth, 1) + (day - 1);
    // A generous bound that keeps the arithmetic below far from overflowing even 128 bits.
    if (days > Wide(1) << 40 || days < -(Wide(1) << 40)) return std::nullopt;
    const Wide micros = days * kMicrosPerDay
        + ((Wide(hour) * 60 + minute) * 60 + second) * kMicrosPerSecond
        + Wide(millisecond) * 1000 + microsecond;
    // Local times may still move by a zone offset, so allow a day's margin here; the exact bound is
    // applied to the final instant.
    if (micros > kMaxMicros + kMicrosPerDay || micros < -kMaxMicros - kMicrosPerDay) return std::nullopt;
    return static_cast<std::int64_t>(micros);
}

std::optional<Instant> checkedInstant(std::int64_t micros, bool isUtc) {
    if (Wide(micros) > kMaxMicros || Wide(micros) < -kMaxMicros) return std::nullopt;
    return Instant::fromMicrosecondsSinceEpoch(micros, isUtc);
}

std::int64_t floorMillis(std::int64_t micros) {
    return static_cast<std::int64_t>(floorDiv(micros, 1000));
}

// The computer's offset from UTC, in microseconds, at the given moment.
std::int64_t localOffsetMicrosAt(std::int64_t micros) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(floorMillis(micros), Qt::LocalTime);
    return std::int64_t(local.offsetFromUtc()) * kMicrosPerSecond;
}

// The moment at which the local clock shows `wall`. Offsets change at most a few times a year, so the
// offsets a day before and a day after cover every moment that can show `wall`. A wall time shown
// twice (clocks moved back) gives the earlier moment; one never shown (clocks moved forward) gives
// the moment the same distance after the change, as if the clock had not moved yet.
std::int64_t localWallToMicros(std::int64_t wall) {
    const std::int64_t before = wall - localOffsetMicrosAt(wall - kMicrosPerDay);
    const std::int64_t after = wall - localOffsetMicrosAt(wall + kMicrosPerDay);
    auto shows = [wall](std::int64_t moment) { return moment + localOffsetMicrosAt(moment) == wall; };
    const bool beforeShows = shows(before);
    const bool afterShows = shows(after);
    if (beforeShows && afterShows) return std::min(before, after);
    if (beforeShows) return before;
    if (afterShows) return after;
    return std::max(before, after);
}

// Writes `value` (not negative) with at least `width` digits, zero-padded; returns the end.
char* putDigits(char* out, std::int64_t value, int width) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = count; i < width; ++i) *out++ = '0';
    while (count > 0) *out++ = digits[--count];
    return out;
}

// Longest text: sign, a year far beyond any instant's range, and "-MM-DDTHH:MM:SS.mmmuuuZ".
constexpr std::size_t kIso8601Capacity = 48;

// The text in one buffer: every record read and written formats its times, and building the text
// from a dozen small strings was a visible share of decoding a page of messages.
std::size_t writeIso8601(char* text, std::int64_t wall, bool isUtc) {
    const Wide days = floorDiv(wall, kMicrosPerDay);
    const std::int64_t ofDay = static_cast<std::int64_t>(Wide(wall) - days * kMicrosPerDay);
    const Civil civil = civilFromDays(days);
    const std::int64_t seconds = ofDay / kMicrosPerSecond;
    const std::int64_t subsecond = ofDay % kMicrosPerSecond;
    const std::int64_t micro = subsecond % 1000;

    char* out = text;
    const std::int64_t magnitude = civil.year < 0 ? -civil.year : civil.year;
    const bool shortYear = civil.year >= -9999 && civil.year <= 9999;
    if (civil.year < 0) {
        *out++ = '-';
    } else if (!shortYear) {
        *out++ = '+';
    }
    out = putDigits(out, magnitude, shortYear ? 4 : 6);
    *out++ = '-';
    out = putDigits(out, civil.month, 2);
    *out++ = '-';
    out = putDigits(out, civil.day, 2);
    *out++ = 'T';
    out = putDigits(out, seconds / 3600, 2);
    *out++ = ':';
    out = putDigits(out, seconds / 60 % 60, 2);
    *out++ = ':';
    out = putDigits(out, seconds % 60, 2);
    *out++ = '.';
    out = putDigits(out, subsecond / 1000, 3);
    if (micro != 0) out = putDigits(out, micro, 3);
    if (isUtc) *out++ = 'Z';
    return static_cast<std::size_t>(out - text);
}

std::int64_t digitsValue(QStringView digits) {
    std::int64_t value = 0;
    for (const QChar c : digits) value = value * 10 + (c.unicode() - u'0');
    return value;
}

}  // namespace

Instant Instant::fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc) {
    return Instant(microseconds, isUtc);
}

Instant Instant::fromMillisecondsSinceEpoch(std::int64_t milliseconds, bool isUtc) {
    return Instant(milliseconds * 1000, isUtc);
}

Instant Instant::fromDateTime(const QDateTime& dateTime) {
    return Instant(dateTime.toMSecsSinceEpoch() * 1000, dateTime.timeSpec() == Qt::UTC);
}

std::optional<Instant> Instant::utc(int year, int month, int day, int hour, int minute, int second,
                                    int millisecond, int microsecond) {
    const auto micros = wallMicros(year, month, day, hour, minute, second, millisecond, microsecond);
    if (!micros) return std::nullopt;
    return checkedInstant(*micros, true);
}

std::optional<Instant> Instant::local(int year, int month, int day, int hour, int minute, int second,
                                      int millisecond, int microsecond) {
    const auto micros = wallMicros(year, month, day, hour, minute, second, millisecond, microsecond);
    if (!micros) return std::nullopt;
    return checkedInstant(localWallToMicros(*micros), false);
}

std::optional<Instant> Instant::parseIso8601(QStringView text) {
    // ASCII digits only and an end anchor that refuses a trailing line break, which "$" would accept.
    static const QRegularExpression pattern(QStringLiteral(
        "^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
        "(?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
        "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?\\z"));
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch()) return std::nullopt;

    auto group = [&match](int index) { return match.capturedView(index); };
    auto number = [&group](int index) -> std::int64_t {
        const QStringView digits = group(index);
        if (digits.isEmpty()) return 0;
        if (digits.front() == u'+' || digits.front() == u'-') {
            const std::int64_t value = digitsValue(digits.mid(1));
            return digits.front() == u'-' ? -value : value;
        }
        return digitsValue(digits);
    };

    // Only the first six fraction digits count; the rest are dropped, not rounded.
    std::int64_t fraction = 0;
    const QStringView fractionDigits = group(7);
    for (int i = 0; i < 6; ++i) {
        fraction *= 10;
        if (i < fractionDigits.size()) fraction += fractionDigits[i].unicode() - u'0';
    }

    std::int64_t minute = number(5);
    const bool hasZone = match.capturedStart(8) >= 0;
    if (hasZone && match.capturedStart(9) >= 0) {
        const std::int64_t sign = group(9) == u"-" ? -1 : 1;
        minute -= sign * (number(10) * 60 + number(11));
    }

    const auto wall = wallMicros(number(1), number(2), number(3), number(4), minute, number(6),
                                 fraction / 1000, fraction % 1000);
    if (!wall) return std::nullopt;
    return checkedInstant(hasZone ? *wall : localWallToMicros(*wall), hasZone);
}

std::int64_t Instant::millisecondsSinceEpoch() const noexcept {
    return floorMillis(_microseconds);
}

QDateTime Instant::toDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), _isUtc ? Qt::UTC : Qt::LocalTime);
}

QString Instant::toIso8601() const {
    const std::int64_t wall = _isUtc ? _microseconds : _microseconds + localOffsetMicrosAt(_microseconds);
    char text[kIso8601Capacity];
    return QString::fromLatin1(text, static_cast<qsizetype>(writeIso8601(text, wall, _isUtc)));
}

std::size_t qHash(const Instant& instant, std::size_t seed) noexcept {
    return ::qHash(instant.microsecondsSinceEpoch(), seed);
}

}  // namespace trivalo::formatting
