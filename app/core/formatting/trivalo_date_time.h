#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace trivalo::async {
class Clock;
}

namespace trivalo::formatting {

// Times, days and last-seen lines in Portuguese and English. Every instant is shown in the
// given time zone (the system's by default); "today" is read from the clock.
class TrivaloDateTime {
public:
    explicit TrivaloDateTime(const async::Clock& clock, QTimeZone zone = QTimeZone::systemTimeZone());

    // Portuguese "09h05"; English 24-hour "09:05"; English 12-hour "9:05 AM", "12:05 AM".
    QString time(const QDateTime& instant, bool english = false, bool use24Hours = false) const;

    // Portuguese "07/03/2025"; English "3/7/2025".
    QString numericDate(const QDateTime& instant, bool english = false) const;

    // "Hoje"/"Today", "Ontem"/"Yesterday" (the previous calendar day), otherwise the date.
    QString dayLabel(const QDateTime& instant, bool english) const;

    // The day label, ", " and the time.
    QString timestamp(const QDateTime& instant, bool english, bool use24Hours) const;

    // The last-seen line for a locale name ("pt_BR", "en", "en-GB"...). Elapsed time decides the
    // wording: "yesterday" here means 24 to 48 hours ago, not the previous calendar day.
    QString lastSeen(const QDateTime& lastSeenAt, const QString& localeName, const QDateTime& now,
                     bool use24Hours) const;

private:
    QDateTime local(const QDateTime& instant) const;

    const async::Clock& _clock;
    QTimeZone _zone;
};

}  // namespace trivalo::formatting
