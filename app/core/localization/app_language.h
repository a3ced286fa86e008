#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace trivalo::localization {

// The user's interface language choice. Stored by member name.
enum class AppLanguage { system, portuguese, english };

// "AppLanguage.system", "AppLanguage.portuguese", "AppLanguage.english".
QString toString(AppLanguage language);

// The member name, as stored ("system", "portuguese", "english").
QString toWire(AppLanguage language);

// Exact member names only: "English" or " english" are not members.
std::optional<AppLanguage> appLanguageFromWire(const QString& text);

// The fixed locale of a choice: Portuguese of Brazil, English without a country, or none for
// `system` (the device's languages decide).
std::optional<QLocale> localeFor(AppLanguage language);

}  // namespace trivalo::localization
