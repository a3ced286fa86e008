/*
 * Chooses the app's locale from the user's choice or, failing a fixed one, from the device's
 * languages, comparing by language code so that country and script play no part.
 */
#include "core/localization/app_locale.h"

#include <QStringList>

namespace trivalo::localization {

QString canonicalLanguageCode(const QLocale& locale) {
    // QLocale already maps legacy subtags ("iw", "in", "ji") to the language they stand for.
    return QLocale::languageToCode(locale.language());
}

QList<QLocale> supportedAppLocales() {
    return {QLocale(QLocale::Portuguese, QLocale::Brazil), QLocale(QLocale::English)};
}

QLocale resolveAppLocale(const std::optional<QList<QLocale>>& deviceLocales, const QList<QLocale>& supported) {
    if (deviceLocales) {
        // Device order comes before supported order: French, English, Portuguese gives English,
        // although Portuguese is listed first in the supported set.
        for (const QLocale& device : *deviceLocales) {
            const QString code = canonicalLanguageCode(device);
            for (const QLocale& candidate : supported) {
                if (canonicalLanguageCode(candidate) == code) {
                    return candidate;
                }
            }
        }
    }
    // Also the answer for an absent or empty device list, even if the caller's supported list has
    // no English.
    return QLocale(QLocale::English);
}

bool isSupportedAppLocale(const QLocale& locale) {
    const QString code = canonicalLanguageCode(locale);
    // The codes are written out here, so a change to supportedAppLocales must be repeated.
    return code == QLatin1String("pt") || code == QLatin1String("en");
}

QLocale appLocaleFor(AppLanguage language, const std::optional<QList<QLocale>>& deviceLocales) {
    if (std::optional<QLocale> fixed = localeFor(language)) {
        return *fixed;
    }
    return resolveAppLocale(deviceLocales);
}

QList<QLocale> deviceLocales() {
    QList<QLocale> locales;
    for (const QString& name : QLocale::system().uiLanguages()) {
        locales.append(QLocale(name));
    }
    return locales;
}

}  // namespace trivalo::localization
