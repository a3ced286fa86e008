/*
 * Translates the appearance choices to and from their stored text and derives the storage keys and
 * the text scale. toJson() writes the names that the lookup functions read back, and
 * fromStoredJson() replaces what it can't recognise with defaults. The two key functions return
 * none without a user id, which the controllers take to mean that nothing is read or stored.
 */
#include "core/theme/appearance_preferences.h"

#include <QCryptographicHash>

namespace trivalo::theme {

namespace {

using Json = nlohmann::ordered_json;

// A member of another type counts as missing, so {"size": 3} gives the default size instead of a
// type exception from get().
std::optional<QString> textField(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid.
// appearanceSizeFromName() searches this list, so a new size must be added here to be readable
// from storage.
const QList<AppearanceSize>& allAppearanceSizes() {
    static const QList<AppearanceSize> sizes{AppearanceSize::small, AppearanceSize::standard, AppearanceSize::large,
                                             AppearanceSize::extraLarge};
    return sizes;
}

// These names are stored: if one is changed, entries written with the old name are restored as
// standard.
QString sizeName(AppearanceSize size) {
    switch (size) {
    case AppearanceSize::small: return QStringLiteral("small");
    case AppearanceSize::standard: return QStringLiteral("standard");
    case AppearanceSize::large: return QStringLiteral("large");
    case AppearanceSize::extraLarge: return QStringLiteral("extraLarge");
    }
    return QStringLiteral("standard");
}

// Reuses sizeName() so that both directions agree. The match is exact: "large" is found, "Large"
// gives none.
std::optional<AppearanceSize> appearanceSizeFromName(const QString& name) {
    for (AppearanceSize size : allAppearanceSizes()) {
        if (sizeName(size) == name) return size;
    }
    return std::nullopt;
}

// Kept apart from sizeName(), so rewording a label leaves stored choices readable.
QString label(AppearanceSize size) {
    switch (size) {
    case AppearanceSize::small: return QStringLiteral("Pequeno");
    case AppearanceSize::standard: return QStringLiteral("Padrão");
    case AppearanceSize::large: return QStringLiteral("Grande");
    case AppearanceSize::extraLarge: return QStringLiteral("Extra grande");
    }
    return QStringLiteral("Padrão");
}

double scaleFactor(AppearanceSize size) {
    switch (size) {
    case AppearanceSize::small: return 0.9;
    case AppearanceSize::standard: return 1.0;
    case AppearanceSize::large: return 1.15;
    case AppearanceSize::extraLarge: return 1.3;
    }
    return 1.0;
}

// An empty argument keeps the current value. With roboto, standard and rose,
// copyWith(std::nullopt, AppearanceSize::large) gives roboto, large and rose.
AppearancePreferences AppearancePreferences::copyWith(std::optional<AppearanceFont> newFont,
                                                      std::optional<AppearanceSize> newSize,
                                                      std::optional<AppearanceAccent> newAccent) const {
    return {newFont.value_or(font), newSize.value_or(size), newAccent.value_or(accent)};
}

Json AppearancePreferences::toJson() const {
    Json json = Json::object();
    json["font"] = fontId(font).toStdString();
    json["size"] = sizeName(size).toStdString();
    json["accent"] = accentName(accent).toStdString();
    return json;
}

// For {"size": "huge", "accent": "rose"} the size becomes standard while the accent stays rose.
std::optional<AppearancePreferences> AppearancePreferences::fromStoredJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    AppearancePreferences restored;
    // The font lookup takes the optional itself, so a missing font is settled there too.
    restored.font = appearanceFontFromId(textField(value, "font"));
    if (const auto size = textField(value, "size")) {
        restored.size = appearanceSizeFromName(*size).value_or(AppearanceSize::standard);
    }
    if (const auto accent = textField(value, "accent")) {
        restored.accent = appearanceAccentFromName(*accent).value_or(AppearanceAccent::automatic);
    }
    return restored;
}

QString themePreferenceName(TrivaloThemePreference preference) {
    switch (preference) {
    case TrivaloThemePreference::system: return QStringLiteral("system");
    case TrivaloThemePreference::light: return QStringLiteral("light");
    case TrivaloThemePreference::dark: return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

// An empty optional equals neither text, so a missing entry ends as system.
TrivaloThemePreference themePreferenceFromStored(const std::optional<QString>& stored) {
    if (stored == QStringLiteral("light")) return TrivaloThemePreference::light;
    if (stored == QStringLiteral("dark")) return TrivaloThemePreference::dark;
    return TrivaloThemePreference::system;
}

std::optional<QString> appearanceAccountKey(const QString& historyEnvironmentId, const QString& ownerUserId) {
    if (ownerUserId.isEmpty()) return std::nullopt;
    // The JSON quoting keeps the two ids apart: "a" with "bc" and "ab" with "c" would both join to
    // "abc", but give different arrays. Any change to this text changes the keys, and existing
    // entries would no longer be found.
    const Json identities = Json::array({historyEnvironmentId.toStdString(), ownerUserId.toStdString()});
    const std::string text = identities.dump();
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("appearance-v1:") + QString::fromLatin1(digest);
}

// The same user id on two base URLs gives two keys, so each backend keeps its own choice.
std::optional<QString> demoInterfaceAccountKey(const QUrl& apiBaseUrl, const std::optional<QString>& userId) {
    if (!userId || userId->isEmpty()) return std::nullopt;
    return QStringLiteral("trivalo-demo-neon-v1:") + apiBaseUrl.toString() + QLatin1Char(':') + *userId;
}

// Large on a platform factor of 1.2 gives {1.2, 1.15}: scale(14) is 19.32 and textScaleFactor() is
// 1.38.
AppearanceTextScaler AppearanceTextScaler::forSize(AppearanceSize size, double platformFactor) {
    if (size == AppearanceSize::standard) return {platformFactor, 1.0};
    return {platformFactor, scaleFactor(size)};
}

}  // namespace trivalo::theme
