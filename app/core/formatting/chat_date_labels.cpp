/*
 * Binds one view's language and hour setting to the shared date formatter, so callers pass only
 * the instant. Times and days choose their language by a flag, last-seen lines by the locale name;
 * both come from the same scope in the constructor.
 */
#include "core/formatting/chat_date_labels.h"

#include "core/localization/app_strings.h"

#include <QLocale>

namespace trivalo::formatting {

bool systemUses24HourFormat() {
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    // Qt writes the AM/PM marker as "AP" or "ap": "h:mm AP" gives false, "HH:mm" gives true.
    return !format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

ChatDateLabels::ChatDateLabels(const TrivaloDateTime& dateTime, const localization::AppCopyLocale* scope,
                               bool use24Hours)
    : _dateTime(dateTime),
      _english(localization::AppStrings::usesEnglish(scope)),
      _use24Hours(use24Hours),
      _localeName(scope ? scope->locale.name() : QStringLiteral("pt_BR")) {}

QString ChatDateLabels::messageTime(const QDateTime& instant) const {
    return _dateTime.time(instant, _english, _use24Hours);
}

QString ChatDateLabels::messageTimestamp(const QDateTime& instant) const {
    return _dateTime.timestamp(instant, _english, _use24Hours);
}

QString ChatDateLabels::messageDay(const QDateTime& instant) const {
    return _dateTime.dayLabel(instant, _english);
}

QString ChatDateLabels::lastSeen(const QDateTime& lastSeenAt, const QDateTime& now) const {
    return _dateTime.lastSeen(lastSeenAt, _localeName, now, _use24Hours);
}

}  // namespace trivalo::formatting
