/*
 * Names months and weekdays in US English or Brazilian Portuguese, chosen anew on each call from
 * the interface language; a number out of range gives an empty string.
 */
#include "features/contacts/presentation/contact_form_layout.h"

#include "core/localization/ui_language.h"

#include <QLocale>

namespace trivalo::contacts {
namespace {

QLocale interfaceLocale() {
    return localization::UiLanguage::instance().english() ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                          : QLocale(QLocale::Portuguese, QLocale::Brazil);
}

}  // namespace

QString ContactFormLayout::monthTitle(int year, int month) const {
    if (month < 1 || month > 12) return {};
    return interfaceLocale().standaloneMonthName(month, QLocale::LongFormat) + QLatin1Char(' ') + QString::number(year);
}

QString ContactFormLayout::weekdayName(int weekday) const {
    // The calendar's row counts Sunday as 0.
    if (weekday == 0) weekday = 7;
    // Sunday is 7 by now, Qt's own number for it, so 0 passes while 8 or -1 gives an empty string.
    if (weekday < 1 || weekday > 7) return {};
    return interfaceLocale().standaloneDayName(weekday, QLocale::ShortFormat);
}

}  // namespace trivalo::contacts
