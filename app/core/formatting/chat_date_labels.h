#pragma once

#include "core/formatting/trivalo_date_time.h"
#include "core/localization/app_locale.h"

#include <QDateTime>
#include <QString>

namespace trivalo::formatting {

// Whether the system asks for 24-hour times (its short time format has no AM/PM marker).
bool systemUses24HourFormat();

// The date and time texts of one view: its language (from its localisation scope) and the
// platform's 24-hour setting.
class ChatDateLabels {
public:
    ChatDateLabels(const TrivaloDateTime& dateTime, const localization::AppCopyLocale* scope,
                   bool use24Hours = systemUses24HourFormat());

    QString messageTime(const QDateTime& instant) const;
    QString messageTimestamp(const QDateTime& instant) const;
    QString messageDay(const QDateTime& instant) const;

    // The last-seen line in the view's locale ("pt_BR" outside the app's scope), as of `now`.
    QString lastSeen(const QDateTime& lastSeenAt, const QDateTime& now) const;

private:
    const TrivaloDateTime& _dateTime;
    bool _english;
    bool _use24Hours;
    QString _localeName;
};

}  // namespace trivalo::formatting
