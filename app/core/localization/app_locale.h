#pragma once

#include "core/localization/app_language.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace trivalo::localization {

// The locale the app's views are built with. Views that are given none (outside the app's
// localisation scope) are treated as Portuguese.
struct AppCopyLocale {
    QLocale locale;

    friend bool operator==(const AppCopyLocale& a, const AppCopyLocale& b) { return a.locale == b.locale; }
};

// The locale's ISO 639 language code with deprecated codes replaced by their current ones
// ("iw" reads as "he"), so that two spellings of one language compare equal.
QString canonicalLanguageCode(const QLocale& locale);

// Portuguese of Brazil, then English: the order in which device locales are matched.
QList<QLocale> supportedAppLocales();

// The first device locale whose language is supported decides (any Portuguese gives Portuguese
// of Brazil, any English gives English); without a match, English.
QLocale resolveAppLocale(const std::optional<QList<QLocale>>& deviceLocales,
                         const QList<QLocale>& supported = supportedAppLocales());

// True for any Portuguese or English locale.
bool isSupportedAppLocale(const QLocale& locale);

// The app's locale for a language choice: the choice's own locale, or for `system` the
// resolution of the device's locales.
QLocale appLocaleFor(AppLanguage language, const std::optional<QList<QLocale>>& deviceLocales);

// The device's preferred locales as the system reports them, in order.
QList<QLocale> deviceLocales();

}  // namespace trivalo::localization
