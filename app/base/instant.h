#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <cstddef>
#include <optional>

namespace trivalo::formatting {

// A point in time with microsecond precision, remembering whether it is held in UTC or in the
// computer's local time. QDateTime stops at milliseconds, but the wire form keeps microseconds and
// a message's own times must be written back exactly as they were read (local or UTC), because the
// encrypted history refuses any byte difference between what it stored and what it reads back.
//
// Comparison and hashing look at the moment only; `isUtc()` only decides how the value is written.
class Instant {
public:
    // The Unix epoch, in UTC.
    constexpr Instant() = default;

    static Instant fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc = true);
    static Instant fromMillisecondsSinceEpoch(std::int64_t milliseconds, bool isUtc = true);
    // Keeps the QDateTime's zone choice: UTC stays UTC, anything else is held as local time.
    static Instant fromDateTime(const QDateTime& dateTime);
    // A UTC calendar time; fields out of range carry into the next unit (month 13 is January of the
    // next year). Empty when the result lies outside the supported range.
    static std::optional<Instant> utc(int year, int month = 1, int day = 1, int hour = 0,
                                      int minute = 0, int second = 0, int millisecond = 0,
                                      int microsecond = 0);
    // A local wall-clock time of this computer, with the same carrying rules.
    static std::optional<Instant> local(int year, int month = 1, int day = 1, int hour = 0,
                                        int minute = 0, int second = 0, int millisecond = 0,
                                        int microsecond = 0);

    // The lenient ISO-8601 reader shared by the conversation records: a calendar date (basic or
    // extended), an optional time with an optional fraction, and an optional zone. A text with a zone
    // gives a UTC instant; one without is read as local time. Anything else gives none.
    static std::optional<Instant> parseIso8601(QStringView text);

    std::int64_t microsecondsSinceEpoch() const noexcept { return _microseconds; }
    // Rounded toward negative infinity, so the sub-millisecond part is never negative.
    std::int64_t millisecondsSinceEpoch() const noexcept;
    bool isUtc() const noexcept { return _isUtc; }

    Instant toUtc() const noexcept { return Instant(_microseconds, true); }
    Instant toLocal() const noexcept { return Instant(_microseconds, false); }
    Instant addMicroseconds(std::int64_t microseconds) const noexcept {
        return Instant(_microseconds + microseconds, _isUtc);
    }
    Instant addMilliseconds(std::int64_t milliseconds) const noexcept {
        return addMicroseconds(milliseconds * 1000);
    }
    // Millisecond precision, in UTC or local time as held.
    QDateTime toDateTime() const;

    // Extended ISO-8601 as held: date, "T", time with three millisecond digits (three more only when
    // the microseconds are not zero), and "Z" only for a UTC value. Local values are written as the
    // computer's wall-clock time without an offset.
    QString toIso8601() const;
    // The form every record writes: the same text for the value converted to UTC, always ending in "Z".
    QString toUtcIso8601() const { return toUtc().toIso8601(); }

    friend bool operator==(const Instant& a, const Instant& b) noexcept {
        return a._microseconds == b._microseconds;
    }
    friend std::strong_ordering operator<=>(const Instant& a, const Instant& b) noexcept {
        return a._microseconds <=> b._microseconds;
    }

private:
    constexpr Instant(std::int64_t microseconds, bool isUtc) : _microseconds(microseconds), _isUtc(isUtc) {}

    std::int64_t _microseconds = 0;
    bool _isUtc = true;
};

std::size_t qHash(const Instant& instant, std::size_t seed = 0) noexcept;

}  // namespace trivalo::formatting

template <>
struct std::hash<trivalo::formatting::Instant> {
    std::size_t operator()(const trivalo::formatting::Instant& instant) const noexcept {
        return std::hash<std::int64_t>()(instant.microsecondsSinceEpoch());
    }
};
