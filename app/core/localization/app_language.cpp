/*
 * Converts a language choice to its stored name, back again, and to a locale, with toWire as the
 * one place where the names are spelled.
 */
#include "core/localization/app_language.h"

namespace trivalo::localization {

QString toString(AppLanguage language) {
    return QStringLiteral("AppLanguage.") + toWire(language);
}

QString toWire(AppLanguage language) {
    switch (language) {
    case AppLanguage::system:
        return QStringLiteral("system");
    case AppLanguage::portuguese:
        return QStringLiteral("portuguese");
    case AppLanguage::english:
        return QStringLiteral("english");
    }
    // A value outside the enum is written as the system choice, which the parser can read back.
    return QStringLiteral("system");
}

std::optional<AppLanguage> appLanguageFromWire(const QString& text) {
    // A new choice must be added here as well, or its stored name would not be recognised.
    for (AppLanguage language : {AppLanguage::system, AppLanguage::portuguese, AppLanguage::english}) {
        if (text == toWire(language)) {
            return language;
        }
    }
    return std::nullopt;
}

std::optional<QLocale> localeFor(AppLanguage language) {
    switch (language) {
    case AppLanguage::system:
        return std::nullopt;
    case AppLanguage::portuguese:
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    case AppLanguage::english:
        return QLocale(QLocale::English);
    }
    return std::nullopt;
}

}  // namespace trivalo::localization
