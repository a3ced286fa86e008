/*
 * Pins the text and numbers that appearance settings are stored and scaled by. Storage keys are
 * derived from an environment or base URL plus a user id, and a set of preferences is written as
 * JSON and read back field by field. Sizes map to names and factors, and the text scaler
 * multiplies such a factor with the platform's own. The cases are independent and share no state.
 */
#include "core/theme/appearance_preferences.h"

#include <gtest/gtest.h>

namespace trivalo::theme {
namespace {

TEST(AppearanceKeysTest, TheAccountKeyHashesTheCompactIdentityArray) {
    // sha256('["env-1","user-é/1"]'): UTF-8, slash and non-ASCII unescaped, no spaces.
    EXPECT_EQ(appearanceAccountKey(QStringLiteral("env-1"), QStringLiteral("user-é/1")),
              QStringLiteral("appearance-v1:7d0ae2947db1daabf20bc343090473f560e30232c5a598a793885237d1fa5603"));
    // An empty user id yields no key at all, rather than a key that several accounts could share.
    EXPECT_EQ(appearanceAccountKey(QStringLiteral("env-1"), QString()), std::nullopt);
}

TEST(AppearanceKeysTest, TheInterfaceKeyKeepsTheBaseUrlTextAsItIs) {
    // The trailing slash survives into the key, so the same address written without it would give
    // a different key and miss the stored entry.
    EXPECT_EQ(demoInterfaceAccountKey(QUrl(QStringLiteral("https://api.example/base/")), QStringLiteral("u1")),
              QStringLiteral("trivalo-demo-neon-v1:https://api.example/base/:u1"));
    EXPECT_EQ(demoInterfaceAccountKey(QUrl(QStringLiteral("https://api.example")), QString()), std::nullopt);
    EXPECT_EQ(demoInterfaceAccountKey(QUrl(QStringLiteral("https://api.example")), std::nullopt), std::nullopt);
}

TEST(AppearancePreferencesTest, StoredFormHasThreeTextKeysInOrder) {
    const AppearancePreferences preferences{AppearanceFont::openSans, AppearanceSize::large, AppearanceAccent::sky};
    EXPECT_EQ(preferences.toJson().dump(), R"({"font":"open-sans","size":"large","accent":"sky"})");
}

TEST(AppearancePreferencesTest, RestoresFieldByFieldFallingBackToEachDefault) {
    struct Case {
        const char* stored;
        AppearancePreferences expected;
    };
    // One bad field must not cost the others: "huge" is no size name and becomes standard, while
    // nunito and rose from the same object stay. A number in place of a text, or "Rose" with a
    // capital, also falls back.
    const Case cases[] = {
        {R"({"font":"nunito","size":"huge","accent":"rose"})",
         {AppearanceFont::nunito, AppearanceSize::standard, AppearanceAccent::rose}},
        {R"({"size":"extraLarge"})", {AppearanceFont::roboto, AppearanceSize::extraLarge, AppearanceAccent::automatic}},
        {R"({"font":7,"size":"small","accent":"Rose"})",
         {AppearanceFont::roboto, AppearanceSize::small, AppearanceAccent::automatic}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppearancePreferences::fromStoredJson(nlohmann::ordered_json::parse(c.stored)), c.expected)
            << c.stored;
    }
    // A value that is not an object gives no preferences at all, unlike an object with bad fields.
    EXPECT_EQ(AppearancePreferences::fromStoredJson(nlohmann::ordered_json::array()), std::nullopt);
}

TEST(AppearanceSizeTest, FactorsAndNames) {
    EXPECT_EQ(scaleFactor(AppearanceSize::small), 0.9);
    EXPECT_EQ(scaleFactor(AppearanceSize::standard), 1.0);
    EXPECT_EQ(scaleFactor(AppearanceSize::large), 1.15);
    EXPECT_EQ(scaleFactor(AppearanceSize::extraLarge), 1.3);
    for (AppearanceSize size : allAppearanceSizes()) EXPECT_EQ(appearanceSizeFromName(sizeName(size)), size);
    EXPECT_EQ(label(AppearanceSize::extraLarge), QStringLiteral("Extra grande"));
}

TEST(ThemePreferenceTest, OnlyTheExactNamesRestore) {
    EXPECT_EQ(themePreferenceFromStored(QStringLiteral("dark")), TrivaloThemePreference::dark);
    EXPECT_EQ(themePreferenceFromStored(QStringLiteral("light")), TrivaloThemePreference::light);
    EXPECT_EQ(themePreferenceFromStored(QStringLiteral("Dark")), TrivaloThemePreference::system);
    EXPECT_EQ(themePreferenceFromStored(std::nullopt), TrivaloThemePreference::system);
}

TEST(AppearanceTextScalerTest, ScalesOnTopOfThePlatformScaler) {
    const AppearanceTextScaler scaler = AppearanceTextScaler::forSize(AppearanceSize::large, 2.0);
    // Both factors multiply: 14 * 2.0 * 1.15 = 32.2.
    EXPECT_DOUBLE_EQ(scaler.scale(14), 32.2);
    EXPECT_DOUBLE_EQ(scaler.textScaleFactor(), 2.3);
    EXPECT_EQ(AppearanceTextScaler::forSize(AppearanceSize::standard, 2.0), (AppearanceTextScaler{2.0, 1.0}));
    // Equality covers the platform factor too: 1.15 matches here, but 1.0 differs from 2.0.
    EXPECT_NE(scaler, (AppearanceTextScaler{1.0, 1.15}));
}

}  // namespace
}  // namespace trivalo::theme
