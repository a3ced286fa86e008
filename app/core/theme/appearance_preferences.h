#pragma once

#include "core/theme/accent_choice.h"
#include "core/theme/font_choice.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace trivalo::theme {

// The text size choice. The declaration order is the order the appearance page shows.
enum class AppearanceSize { small, standard, large, extraLarge };

const QList<AppearanceSize>& allAppearanceSizes();
// The member name, which is also the stored form ("small", "standard", "large", "extraLarge").
QString sizeName(AppearanceSize size);
std::optional<AppearanceSize> appearanceSizeFromName(const QString& name);
// The Portuguese label; screens pass it through the UI text lookup.
QString label(AppearanceSize size);
// How much every text of the app is scaled: 0.9, 1.0, 1.15, 1.3.
double scaleFactor(AppearanceSize size);

// The account's font, text size and accent.
struct AppearancePreferences {
    AppearanceFont font = AppearanceFont::roboto;
    AppearanceSize size = AppearanceSize::standard;
    AppearanceAccent accent = AppearanceAccent::automatic;

    AppearancePreferences copyWith(std::optional<AppearanceFont> newFont = std::nullopt,
                                   std::optional<AppearanceSize> newSize = std::nullopt,
                                   std::optional<AppearanceAccent> newAccent = std::nullopt) const;

    // {"font": id, "size": member name, "accent": member name}, in that order.
    nlohmann::ordered_json toJson() const;
    // A stored object, read leniently field by field: an unknown or missing value falls back to
    // its default alone. None when `value` is not an object.
    static std::optional<AppearancePreferences> fromStoredJson(const nlohmann::ordered_json& value);

    friend bool operator==(const AppearancePreferences&, const AppearancePreferences&) = default;
};

// The light/dark choice, kept once per installation.
enum class TrivaloThemePreference { system, light, dark };

QString themePreferenceName(TrivaloThemePreference preference);
// "light" and "dark" exactly; anything else (case differences included) is system.
TrivaloThemePreference themePreferenceFromStored(const std::optional<QString>& stored);

// The per-account key of the appearance preferences: "appearance-v1:" + the SHA-256 (lower-case
// hex) of the compact JSON array [environmentId, userId]. Hashed so that the preferences file
// does not list who has used this computer. None without a user id.
std::optional<QString> appearanceAccountKey(const QString& historyEnvironmentId, const QString& ownerUserId);

// The per-backend-and-user key of the interface choice: "trivalo-demo-neon-v1:" + the API base
// URL's text (trailing "/" kept) + ":" + the user id. None without a user id.
std::optional<QString> demoInterfaceAccountKey(const QUrl& apiBaseUrl, const std::optional<QString>& userId);

// Scales text on top of the platform's own scaling: size → base(size) × factor.
struct AppearanceTextScaler {
    double baseFactor = 1.0;  // the platform's scaler
    double factor = 1.0;

    double scale(double fontSize) const { return fontSize * baseFactor * factor; }
    double textScaleFactor() const { return scale(14) / 14; }

    // The standard size keeps the platform's scaler; every other size wraps it.
    static AppearanceTextScaler forSize(AppearanceSize size, double platformFactor);

    friend bool operator==(const AppearanceTextScaler&, const AppearanceTextScaler&) = default;
};

}  // namespace trivalo::theme
