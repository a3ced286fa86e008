/*
 * Pins down the small lookup tables and rules behind the appearance settings: wire ids, layout
 * groups, palette blending, font and accent choices, and the English labels. Most tests run a
 * table of inputs through plain functions and share no state. Ids are matched strictly, but what
 * follows a mismatch differs: layouts and accents give an empty optional, fonts fall back to
 * Roboto.
 */
#include "core/localization/app_strings.h"
#include "core/theme/accent_choice.h"
#include "core/theme/appearance_controller.h"
#include "core/theme/appearance_preferences.h"
#include "core/theme/font_choice.h"
#include "core/theme/trivalo_ui_layout.h"
#include "core/theme/trivalo_ui_palette.h"

#include <gtest/gtest.h>

#include <QVariantList>

#include <cmath>
#include <limits>

namespace trivalo::theme {
namespace {

using L = TrivaloUiLayout;

TEST(TrivaloUiLayout, WireIdsAndOrder) {
  const QStringList ids = {"graphite_copper", "midnight_emerald", "panorama_dark",
                           "solar_yellow",    "violet_bloom",     "neon"};
  ASSERT_EQ(allUiLayouts().size(), 6);
  // Each layout's enum value equals its position in the list, and its id converts there and back.
  // Inserting a layout anywhere but at the end shifts the later ones and fails here.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(static_cast<int>(allUiLayouts()[i]), i);
    EXPECT_EQ(toWire(allUiLayouts()[i]), ids[i]);
    EXPECT_EQ(uiLayoutFromWire(ids[i]), allUiLayouts()[i]);
  }
  EXPECT_EQ(label(L::graphiteCopper), QStringLiteral("Grafite e cobre"));
  EXPECT_EQ(label(L::panoramaDark), QStringLiteral("Panorama"));
}

TEST(TrivaloUiLayout, ParseAcceptsOnlyExactTexts) {
  const struct {
    QVariant value;
    std::optional<L> expected;
  } cases[] = {
      {QVariant(QStringLiteral("neon")), L::neon},
      {QVariant(QStringLiteral("solar_yellow")), L::solarYellow},
      {QVariant(QStringLiteral("Neon")), std::nullopt},
      {QVariant(QStringLiteral(" neon")), std::nullopt},
      {QVariant(QStringLiteral("neon ")), std::nullopt},
      {QVariant(3), std::nullopt},
      {QVariant(), std::nullopt},
      {QVariant(QVariantList{QStringLiteral("neon")}), std::nullopt},
      {QVariant(QByteArray("neon")), std::nullopt},
  };
  // Neither case nor surrounding spaces are forgiven, and only a string counts as text. The number
  // 3 is refused although solar yellow has that enum value, and so is a byte array, which QVariant
  // could convert to a matching string.
  for (const auto& c : cases) EXPECT_EQ(parseUiLayout(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(TrivaloUiPalette, GroupingsFollowTheFlags) {
  const struct {
    L layout;
    bool rounded;
    bool panorama;
  } cases[] = {
      {L::graphiteCopper, false, false}, {L::midnightEmerald, true, false}, {L::panoramaDark, true, true},
      {L::solarYellow, true, true},      {L::violetBloom, true, true},      {L::neon, true, true},
  };
  // The palette's methods and the free functions answer the same two questions separately, so both
  // are checked against one table. Midnight emerald is the layout that tells the groups apart:
  // rounded, but without the panorama layout.
  for (const auto& c : cases) {
    const auto p = TrivaloUiPalette::forLayout(c.layout, 26, 0, 0);
    EXPECT_EQ(p.usesRoundedStyle(), c.rounded) << toWire(c.layout).toStdString();
    EXPECT_EQ(p.usesPanoramaLayout(), c.panorama) << toWire(c.layout).toStdString();
    EXPECT_EQ(isRoundedStyle(c.layout), c.rounded);
    EXPECT_EQ(isPanoramaFamily(c.layout), c.panorama);
    // Adding the bools counts the flags that are set. Graphite and copper has no flag of its own
    // and is recognised by a count of zero; the others set exactly one.
    const int flags = p.midnightEmerald + p.panoramaDark + p.solarYellow + p.violetBloom + p.neon;
    EXPECT_EQ(flags, c.layout == L::graphiteCopper ? 0 : 1);
  }
}

TEST(TrivaloUiPalette, CompactMobileChatOnlyOnNarrowPhonesInPanoramaLayouts) {
  const auto panorama = TrivaloUiPalette::forLayout(L::neon, 26, 0, 0);
  const auto emerald = TrivaloUiPalette::forLayout(L::midnightEmerald, 26, 0, 0);
  // Three conditions have to hold together: a panorama layout, a phone platform and a width below
  // 600. The limit itself is excluded, so 599.9 is compact and 600 is not.
  EXPECT_TRUE(panorama.usesCompactMobileChat(TargetPlatform::android, 599.9));
  EXPECT_TRUE(panorama.usesCompactMobileChat(TargetPlatform::iOS, 320));
  EXPECT_FALSE(panorama.usesCompactMobileChat(TargetPlatform::android, 600));
  EXPECT_FALSE(panorama.usesCompactMobileChat(TargetPlatform::windows, 320));
  EXPECT_FALSE(emerald.usesCompactMobileChat(TargetPlatform::android, 320));
}

TEST(TrivaloUiPalette, LerpSwitchesFlagsAtHalfWayAndBlendsTheRest) {
  const auto a = TrivaloUiPalette::forLayout(L::graphiteCopper, 15, 0x00000000, 0xFF000000);
  const auto b = TrivaloUiPalette::forLayout(L::violetBloom, 26, 0xFFC28AFF, 0xFFFFFFFF);
  // Without a palette to blend towards, the result is the starting one, whatever the factor.
  EXPECT_TRUE(a.lerp(std::nullopt, 0.7) == a);
  EXPECT_FALSE(a.lerp(b, 0.49).violetBloom);
  const auto half = a.lerp(b, 0.5);
  EXPECT_TRUE(half.violetBloom);
  // Half-way between the radii 15 and 26, which is 15 + 11 * 0.5.
  EXPECT_DOUBLE_EQ(half.cornerRadius, 20.5);
  EXPECT_EQ(half.fieldFill, 0xFF7F7F7Fu);  // 127.5 truncated
  // A comparison with NaN is false, so the flags have to be chosen by asking whether the factor is
  // below one half. Asking whether it is at least one half would keep the old flags here.
  EXPECT_TRUE(a.lerp(b, std::numeric_limits<double>::quiet_NaN()).violetBloom);
  // The end of the blend has to equal the target exactly, with no rounding left in colours or
  // radius.
  EXPECT_TRUE(a.lerp(b, 1.0) == b);
}

TEST(AppearanceChoices, FontIdsFamiliesAndFallback) {
  ASSERT_EQ(allAppearanceFonts().size(), 13);
  EXPECT_EQ(fontId(AppearanceFont::atkinsonHyperlegibleNext), QStringLiteral("atkinson-hyperlegible-next"));
  EXPECT_EQ(fontFamily(AppearanceFont::dmSans), QStringLiteral("DM Sans"));
  EXPECT_EQ(appearanceFontFromId(QStringLiteral("space-mono")), AppearanceFont::spaceMono);
  // Ids are case-sensitive, and a wrong, unknown or absent one gives Roboto, so the caller always
  // has a usable font.
  EXPECT_EQ(appearanceFontFromId(QStringLiteral("Space-Mono")), AppearanceFont::roboto);
  EXPECT_EQ(appearanceFontFromId(QStringLiteral("comic")), AppearanceFont::roboto);
  EXPECT_EQ(appearanceFontFromId(std::nullopt), AppearanceFont::roboto);
}

TEST(AppearanceChoices, AccentSeedsPerBrightness) {
  // The nine choices include the automatic one, which has no seed and so leaves the layout's own
  // colours in place.
  ASSERT_EQ(allAppearanceAccents().size(), 9);
  EXPECT_EQ(accentSeed(AppearanceAccent::automatic, true), std::nullopt);
  EXPECT_EQ(accentSeed(AppearanceAccent::amber, true), 0xFFFFC85Eu);
  EXPECT_EQ(accentSeed(AppearanceAccent::amber, false), 0xFF805600u);
  EXPECT_EQ(label(AppearanceAccent::sky), QStringLiteral("Azul-céu"));
  EXPECT_EQ(appearanceAccentFromName(QStringLiteral("rose")), AppearanceAccent::rose);
  // Unlike a font id, an unknown accent name is reported as empty and not replaced by a default.
  EXPECT_EQ(appearanceAccentFromName(QStringLiteral("Rose")), std::nullopt);
}

// The Portuguese label is itself the key for the translation. Rewording a label without changing
// its translation entry would break the English text, which these rows catch.
TEST(AppearanceChoices, EnglishUsersSeeTheTableLabels) {
  const struct {
    QString portuguese;
    const char* english;
  } cases[] = {
      {label(L::graphiteCopper), "Graphite and copper"},
      {label(L::midnightEmerald), "Midnight emerald"},
      {label(L::panoramaDark), "Panorama"},
      {label(L::solarYellow), "Solar yellow"},
      {label(L::violetBloom), "Violet"},
      {label(L::neon), "Neon"},
      {label(AppearanceAccent::automatic), "Automatic"},
      {label(AppearanceAccent::emerald), "Emerald"},
      {label(AppearanceAccent::neon), "Neon"},
      {label(AppearanceAccent::sky), "Sky blue"},
      {label(AppearanceAccent::blue), "Blue"},
      {label(AppearanceAccent::violet), "Violet"},
      {label(AppearanceAccent::rose), "Pink"},
      {label(AppearanceAccent::amber), "Amber"},
      {label(AppearanceAccent::copper), "Copper"},
      {label(AppearanceSize::small), "Small"},
      {label(AppearanceSize::standard), "Default"},
      {label(AppearanceSize::large), "Large"},
      {label(AppearanceSize::extraLarge), "Extra large"},
      {texts::appearanceNotSaved, "Could not save appearance settings."},
  };
  for (const auto& c : cases) {
    // The flag selects English. With it off, the Portuguese text has to come back unchanged.
    EXPECT_EQ(localization::AppStrings::uiLabel(true, c.portuguese), QString::fromUtf8(c.english))
        << c.portuguese.toStdString();
    EXPECT_EQ(localization::AppStrings::uiLabel(false, c.portuguese), c.portuguese);
  }
}

}  // namespace
}  // namespace trivalo::theme
