/*
 * Turns instants into Portuguese or English text. Times, dates and day labels first move the
 * instant into the configured zone; day labels then compare calendar days with the clock's today.
 * Last-seen lines work from elapsed milliseconds against the caller's now, and need the zone only
 * when they show a time or a date, from 24 hours on.
 */
#include "core/formatting/trivalo_date_time.h"

#include "core/async/clock.h"

namespace trivalo::formatting {

namespace {

QString twoDigits(int value) {
    // Pads with zeros to two digits: 5 gives "05", 12 stays "12".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool isEnglishLocaleName(const QString& localeName) {
    // Only the language part counts, in any case and with either separator: "en-GB" becomes
    // "en_gb" and then "en".
    const QString normalised = QString(localeName).replace(QLatin1Char('-'), QLatin1Char('_')).toLower();
    return normalised.section(QLatin1Char('_'), 0, 0) == QLatin1String("en");
}

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

}  // namespace

TrivaloDateTime::TrivaloDateTime(const async::Clock& clock, QTimeZone zone) : _clock(clock), _zone(std::move(zone)) {}

QDateTime TrivaloDateTime::local(const QDateTime& instant) const {
    return instant.toTimeZone(_zone);
}

QString TrivaloDateTime::time(const QDateTime& instant, bool english, bool use24Hours) const {
    const QTime clockTime = local(instant).time();
    const int hour = clockTime.hour();
    const QString minute = twoDigits(clockTime.minute());
    if (!english) {
        return twoDigits(hour) + QLatin1Char('h') + minute;
    }
    if (use24Hours) {
        return twoDigits(hour) + QLatin1Char(':') + minute;
    }
    // Hours 0 and 12 both show as 12, and 13 shows as 1; AM or PM comes from the 24-hour value.
    const int twelveHour = hour % 12 == 0 ? 12 : hour % 12;
    return QString::number(twelveHour) + QLatin1Char(':') + minute +
           (hour >= 12 ? QStringLiteral(" PM") : QStringLiteral(" AM"));
}

QString TrivaloDateTime::numericDate(const QDateTime& instant, bool english) const {
    const QDate date = local(instant).date();
    if (english) {
        return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
    }
    return twoDigits(date.day()) + QLatin1Char('/') + twoDigits(date.month()) + QLatin1Char('/') +
           QString::number(date.year());
}

QString TrivaloDateTime::dayLabel(const QDateTime& instant, bool english) const {
    const QDate day = local(instant).date();
    // Today is taken in the same zone as the instant; otherwise the two days could differ near
    // midnight.
    const QDate today = local(_clock.now()).date();
    if (day == today) {
        return english ? QStringLiteral("Today") : QStringLiteral("Hoje");
    }
    // Calendar days, not hours: at 00:10 a message from 23:50 is already "Yesterday", though it is
    // 20 minutes old.
    if (day == today.addDays(-1)) {
        return english ? QStringLiteral("Yesterday") : QStringLiteral("Ontem");
    }
    return numericDate(instant, english);
}

QString TrivaloDateTime::timestamp(const QDateTime& instant, bool english, bool use24Hours) const {
    return dayLabel(instant, english) + QStringLiteral(", ") + time(instant, english, use24Hours);
}

QString TrivaloDateTime::lastSeen(const QDateTime& lastSeenAt, const QString& localeName, const QDateTime& now,
                                  bool use24Hours) const {
    // Milliseconds since the epoch don't depend on either value's zone. A last-seen time later
    // than now gives a negative figure, which falls under "less than a minute".
    const qint64 elapsed = now.toMSecsSinceEpoch() - lastSeenAt.toMSecsSinceEpoch();
    const bool english = isEnglishLocaleName(localeName);
    if (english) {
        const QString prefix = QStringLiteral("Last seen");
        if (elapsed < kMinuteMs) {
            return QStringLiteral("Last seen less than a minute ago");
        }
        if (elapsed < kHourMs) {
            // Whole minutes, rounded down: 119,999 ms is 1 minute and takes the singular.
            const qint64 minutes = elapsed / kMinuteMs;
            return prefix + QLatin1Char(' ') + QString::number(minutes) +
                   (minutes == 1 ? QStringLiteral(" minute ago") : QStringLiteral(" minutes ago"));
        }
        if (elapsed < kDayMs) {
            const qint64 hours = elapsed / kHourMs;
            return prefix + QLatin1Char(' ') + QString::number(hours) +
                   (hours == 1 ? QStringLiteral(" hour ago") : QStringLiteral(" hours ago"));
        }
        const QString at = time(lastSeenAt, true, use24Hours);
        // From 24 up to 48 hours; at exactly 48 hours the line changes to the date.
        if (elapsed < 2 * kDayMs) {
            return prefix + QStringLiteral(" yesterday at ") + at;
        }
        return prefix + QLatin1Char(' ') + numericDate(lastSeenAt, true) + QStringLiteral(" at ") + at;
    }
    const QString prefix = QStringLiteral("Visto por último");
    if (elapsed < kMinuteMs) {
        return QStringLiteral("Visto por último há menos de 1 minuto");
    }
    if (elapsed < kHourMs) {
        const qint64 minutes = elapsed / kMinuteMs;
        return prefix + QStringLiteral(" há ") + QString::number(minutes) +
               (minutes == 1 ? QStringLiteral(" minuto") : QStringLiteral(" minutos"));
    }
    if (elapsed < kDayMs) {
        const qint64 hours = elapsed / kHourMs;
        return prefix + QStringLiteral(" há ") + QString::number(hours) +
               (hours == 1 ? QStringLiteral(" hora") : QStringLiteral(" horas"));
    }
    // The default arguments give the Portuguese form, always in 24 hours, so use24Hours has no
    // effect here; "09h05" becomes "09:05" within the sentence.
    const QString at = time(lastSeenAt).replace(QLatin1Char('h'), QLatin1Char(':'));
    if (elapsed < 2 * kDayMs) {
        return prefix + QStringLiteral(" ontem às ") + at;
    }
    return prefix + QLatin1Char(' ') + numericDate(lastSeenAt) + QStringLiteral(" às ") + at;
}

}  // namespace trivalo::formatting
