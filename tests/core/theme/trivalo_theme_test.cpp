/*
 * Compares complete themes with the design's colour tables, for each layout in both brightnesses,
 * first without an accent and then with each accent. The expected colour scheme is assembled in
 * two steps: the reference scheme for the seed supplies a base, then the roles fixed by the design
 * are written over it. fixedRoles() collects those roles from a layout row and a set of chat
 * colours, and expectScheme() does the merge and the comparison. The accent tests change the same
 * rows and colours and reuse both helpers, so a new rule about roles belongs there.
 */
#include "core/theme/font_choice.h"
#include "core/theme/trivalo_theme.h"
#include "scheme_goldens.h"

#include <gtest/gtest.h>

#include <QString>

#include <array>

namespace trivalo::theme {
namespace {

using L = TrivaloUiLayout;

// Pads to eight digits, so a transparent black prints as 0X00000000 and the alpha stays visible in
// failures. The prefix is upper-cased too, which does no harm because both sides of a comparison
// pass through here.
QString hex(QRgb v) { return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

// The first five values and the container go into the colour scheme. The container also colours
// the popup menu and the palette's field fill, while the last value is used for the palette alone;
// 0x00000000 there means a fully transparent outline accent.
struct LayoutRow {
  L layout;
  bool dark;
  std::array<QRgb, 7> v;  // primary, onPrimary, onSurface, onSurfaceVariant, outline, container, outlineAccent
};
// The values stand in the order in which TrivaloChatColors is initialised. All share one type, so
// a swapped pair compiles and is noticed only when a test fails.
struct ChatRow {
  L layout;
  bool dark;
  std::array<QRgb, 15> v;
};

// The layout and chat colour tables, exactly as the design gives them.
const LayoutRow kLayoutRows[] = {
    {L::graphiteCopper, false, {0xFF795132, 0xFFFFFAF3, 0xFF282725, 0xFF686058, 0xFF686058, 0xFFEAE6E1, 0x00000000}},
    {L::graphiteCopper, true, {0xFFC7A583, 0xFF28211A, 0xFFF3F1ED, 0xFFB7B4AE, 0xFFB7B4AE, 0xFF2B2C2E, 0x00000000}},
    {L::midnightEmerald, false, {0xFF006B50, 0xFFFFFFFF, 0xFF172D36, 0xFF4C646B, 0xFF4C646B, 0xFFE2EEEB, 0xFF85B9A9}},
    {L::midnightEmerald, true, {0xFF00E6A6, 0xFF00271F, 0xFFF2F7FA, 0xFFA9BDC9, 0xFFA9BDC9, 0xFF10202B, 0xFF176D5C}},
    {L::panoramaDark, false, {0xFF006A4D, 0xFFFFFFFF, 0xFF111114, 0xFF62626A, 0xFF50665B, 0xFFE3EEE7, 0xFF7CAE95}},
    {L::panoramaDark, true, {0xFF00EDB5, 0xFF000000, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFBDBDBD, 0xFF1C1C1C, 0xFF00EDB5}},
    {L::solarYellow, false, {0xFFFFBF00, 0xFF2D2200, 0xFF111114, 0xFF62626A, 0xFF666356, 0xFFFFF4D1, 0xFFDCA900}},
    {L::solarYellow, true, {0xFFFFCC32, 0xFF000000, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFBDBDBD, 0xFF1C1C1C, 0xFFFFCC32}},
    {L::violetBloom, false, {0xFF9428FF, 0xFFFFFFFF, 0xFF111114, 0xFF62626A, 0xFF6A5D7A, 0xFFF0E8FB, 0xFFB07DDE}},
    {L::violetBloom, true, {0xFFC28AFF, 0xFF000000, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFBDBDBD, 0xFF1C1C1C, 0xFFC28AFF}},
    {L::neon, false, {0xFF126232, 0xFFFFFFFF, 0xFF111114, 0xFF62626A, 0xFF686058, 0xFFEAE6E1, 0x00000000}},
    {L::neon, true, {0xFF49F27C, 0xFF000000, 0xFFF5F5F5, 0xFFB0C3B6, 0xFFB0C3B6, 0xFF12251A, 0xFF49F27C}},
};
const ChatRow kChatRows[] = {
    {L::graphiteCopper, false, {0xFFF2F0ED, 0xFFFAF9F7, 0xFFE0CDB9, 0xFFE0CDB9, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFAF9F7, 0xFFDCD6CE, 0xFFE9DDCF, 0xFF573F2C, 0xFF555BC2, 0xFF34291F, 0xFF66513E, 0xFF292827, 0xFF6B655E}},
    {L::graphiteCopper, true, {0xFF191A1C, 0xFF202123, 0xFF675043, 0xFF675043, 0xFF2C2E31, 0xFF2C2E31, 0xFF202123, 0xFF353536, 0xFF3A332C, 0xFFE5C9AE, 0xFFB9C3FF, 0xFFFFF8EF, 0xFFE0CEC0, 0xFFF2F0EC, 0xFFBDBAB4}},
    {L::midnightEmerald, false, {0xFFEEF6F5, 0xFFF7FBFA, 0xFFC4EEE0, 0xFFA9D8C8, 0xFFFFFFFF, 0xFFD4E1DF, 0xFFFFFFFF, 0xFFC4D6D3, 0xFFD5F1E7, 0xFF075B44, 0xFF555BC2, 0xFF103D34, 0xFF355F54, 0xFF172D36, 0xFF50656D}},
    {L::midnightEmerald, true, {0xFF031017, 0xFF06141C, 0xFF004D43, 0xFF086253, 0xFF172630, 0xFF21343F, 0xFF10202B, 0xFF24343E, 0xFF073A32, 0xFF00E6A6, 0xFFB9C3FF, 0xFFEFFFF9, 0xFFB5D8CD, 0xFFF2F7FA, 0xFFB3C3CE}},
    {L::panoramaDark, false, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFC5E9D9, 0xFFABD1BF, 0xFFFFFFFF, 0xFFECECEF, 0xFFFFFFFF, 0xFFE5E5E8, 0xFFD2EDDF, 0xFF075637, 0xFF555BC2, 0xFF123C2D, 0xFF365E4D, 0xFF111114, 0xFF62626A}},
    {L::panoramaDark, true, {0xFF000000, 0xFF000000, 0xFF242424, 0xFF00EDB5, 0xFF151515, 0xFF2D2D2D, 0xFF151515, 0xFF333333, 0xFF242424, 0xFF00EDB5, 0xFFB9C3FF, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFF5F5F5, 0xFFBDBDBD}},
    {L::solarYellow, false, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFF0AA, 0xFFF1D677, 0xFFFFFFFF, 0xFFECECEF, 0xFFFFFFFF, 0xFFE5E5E8, 0xFFFFF1B5, 0xFF755600, 0xFF555BC2, 0xFF302800, 0xFF67550C, 0xFF111114, 0xFF62626A}},
    {L::solarYellow, true, {0xFF000000, 0xFF000000, 0xFF242424, 0xFFFFCC32, 0xFF151515, 0xFF2D2D2D, 0xFF151515, 0xFF333333, 0xFF242424, 0xFFFFCC32, 0xFFB9C3FF, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFF5F5F5, 0xFFBDBDBD}},
    {L::violetBloom, false, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFE4D0FF, 0xFFCFB4ED, 0xFFFFFFFF, 0xFFECECEF, 0xFFFFFFFF, 0xFFE5E5E8, 0xFFF0E5FF, 0xFF6D22BD, 0xFF555BC2, 0xFF2D124B, 0xFF5C347E, 0xFF111114, 0xFF62626A}},
    {L::violetBloom, true, {0xFF000000, 0xFF000000, 0xFF242424, 0xFFC28AFF, 0xFF151515, 0xFF2D2D2D, 0xFF151515, 0xFF333333, 0xFF242424, 0xFFC28AFF, 0xFFB9C3FF, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFF5F5F5, 0xFFBDBDBD}},
    {L::neon, false, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFD1F5DC, 0xFF86BC97, 0xFFFFFFFF, 0xFFECECEF, 0xFFFFFFFF, 0xFFE5E5E8, 0xFFCDF3D7, 0xFF145B2B, 0xFF555BC2, 0xFF123C2D, 0xFF365E4D, 0xFF111114, 0xFF62626A}},
    {L::neon, true, {0xFF040A07, 0xFF09140E, 0xFF12482C, 0xFF26834F, 0xFF102119, 0xFF2B4234, 0xFF102018, 0xFF304D3B, 0xFF0D3A22, 0xFF66FF98, 0xFFB9C3FF, 0xFFF1FFF4, 0xFFB0DAC0, 0xFFEFF7F1, 0xFFB0C3B6}},
};

// Initialises by position: a field added or moved in TrivaloChatColors requires the same change
// here and in each row of the table.
TrivaloChatColors chatFrom(const std::array<QRgb, 15>& v) {
  return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14]};
}

// Returns a reference into the constant table, which stays valid for the whole run. A missing row
// throws, so the running test fails instead of comparing with some other layout's colours.
const ChatRow& chatRowFor(L layout, bool dark) {
  for (const ChatRow& row : kChatRows) {
    if (row.layout == layout && row.dark == dark) return row;
  }
  throw std::logic_error("no chat row");
}

// Gives the context for failure messages, for example "violet_bloom dark", since one test loops
// over all rows.
std::string where(L layout, bool dark) {
  return (toWire(layout) + (dark ? QStringLiteral(" dark") : QStringLiteral(" light"))).toStdString();
}

// The whole colour scheme: roles the design fixes take the table values; every other role is
// the reference scheme generated from the seed.
void expectScheme(const TrivaloThemeData& theme, const MaterialColorScheme& fixed, QRgb seed,
                  bool black, const std::string& context) {
  // The brightness comes from the theme under test, so a theme with a wrong dark flag is compared
  // with the wrong reference as well; the callers' rows decide the seed.
  const auto generated = testing::goldenScheme(seed, theme.dark);
  // A fatal assertion leaves only this helper. The calling loop goes on with its next check, so
  // one missing reference does not hide the other rows.
  ASSERT_TRUE(generated.has_value()) << "no golden scheme for seed " << hex(seed).toStdString();
  MaterialColorScheme expected = *generated;
  // From here on only members that fixedRoles() fills may be read from the fixed scheme. The
  // secondary group has no colours of its own and repeats the primary group.
  expected.primary = expected.secondary = fixed.primary;
  expected.onPrimary = expected.onSecondary = fixed.onPrimary;
  expected.primaryContainer = expected.secondaryContainer = fixed.primaryContainer;
  expected.onPrimaryContainer = expected.onSecondaryContainer = fixed.onPrimaryContainer;
  // Three sources cover five surface levels: the chat surface serves the plain and low levels, the
  // chat background the lowest, and the row's container the remaining three.
  expected.surface = expected.surfaceContainerLow = fixed.surface;
  expected.surfaceContainerLowest = fixed.surfaceContainerLowest;
  expected.surfaceContainer = expected.surfaceContainerHigh = expected.surfaceContainerHighest =
      fixed.surfaceContainer;
  expected.onSurface = fixed.onSurface;
  expected.onSurfaceVariant = fixed.onSurfaceVariant;
  expected.outline = fixed.outline;
  expected.outlineVariant = fixed.outlineVariant;
  // The dark panorama themes switch the tint off with a transparent colour; the others tint with
  // their primary.
  expected.surfaceTint = black ? 0x00000000 : fixed.primary;
  // These themes also replace the tertiary pair, its containers, the dim and bright surfaces and
  // the inverse surfaces. What is not overwritten, such as the error, fixed, shadow and
  // inversePrimary roles, stays as generated from the seed.
  if (black) {
    expected.tertiary = fixed.primary;
    expected.onTertiary = fixed.onPrimary;
    expected.tertiaryContainer = 0xFF2B2B2B;
    expected.onTertiaryContainer = 0xFFF5F5F5;
    expected.surfaceDim = 0xFF000000;
    expected.surfaceBright = 0xFF2B2B2B;
    expected.inverseSurface = 0xFFEEEEEE;
    expected.onInverseSurface = 0xFF1C1C1C;
  }
  const auto e = testing::rolesOf(expected);
  const auto a = testing::rolesOf(theme.colorScheme);
  // Uses non-fatal checks, so one run lists every role that differs, each with its name.
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(hex(a[i]), hex(e[i])) << context << " " << testing::roleNames()[i];
  }
}

// Joins the two sources: text, outline, primary and container colours come from the layout row,
// the remaining surfaces and the primary container pair from the chat colours. Only these eleven
// members are set, exactly the ones expectScheme() reads.
MaterialColorScheme fixedRoles(const LayoutRow& row, const TrivaloChatColors& chat) {
  MaterialColorScheme f;
  f.primary = row.v[0];
  f.onPrimary = row.v[1];
  f.onSurface = row.v[2];
  f.onSurfaceVariant = row.v[3];
  f.outline = row.v[4];
  f.surfaceContainer = row.v[5];
  f.primaryContainer = chat.accentContainer;
  f.onPrimaryContainer = chat.accent;
  f.surface = chat.surface;
  f.surfaceContainerLowest = chat.background;
  f.outlineVariant = chat.composerBorder;
  return f;
}

TEST(TrivaloTheme, EveryLayoutAndBrightnessWithoutAccentMatchesTheTables) {
  // Six layouts in two brightnesses. The loop below would pass quietly over a deleted row, so the
  // count is checked first.
  ASSERT_EQ(std::size(kLayoutRows), 12u);
  for (const LayoutRow& row : kLayoutRows) {
    const std::string ctx = where(row.layout, row.dark);
    const TrivaloThemeData theme = TrivaloTheme::build(row.dark, row.layout, AppearanceAccent::automatic, {});
    const TrivaloChatColors chat = chatFrom(chatRowFor(row.layout, row.dark).v);
    // True for four of the twelve rows: the dark versions of panorama, solar yellow, violet bloom
    // and neon. Neon counts although its chat background is 0xFF040A07, so its dim surface is
    // still expected to be pure black.
    const bool black = row.dark && isPanoramaFamily(row.layout);
    const bool rounded = row.layout != L::graphiteCopper;
    // Neon generates its scheme from its own primary, 0xFF126232 in light and 0xFF49F27C in dark.
    // The other layouts share a single seed in both brightnesses, whatever their primary is.
    const QRgb seed = row.layout == L::neon ? row.v[0] : 0xFF795132;

    EXPECT_EQ(theme.dark, row.dark) << ctx;
    EXPECT_TRUE(theme.chatColors == chat) << ctx;
    EXPECT_EQ(theme.scaffoldBackground, chat.background) << ctx;
    expectScheme(theme, fixedRoles(row, chat), seed, black, ctx);

    const TrivaloUiPalette palette = *theme.uiPalette;
    // The corner radius follows the rounded style: 15 for graphite and copper, 26 for the other
    // five layouts.
    EXPECT_TRUE(palette == TrivaloUiPalette::forLayout(row.layout, rounded ? 26 : 15, row.v[6], row.v[5])) << ctx;
    EXPECT_EQ(palette.usesRoundedStyle(), rounded) << ctx;

    EXPECT_EQ(theme.navigationBar.height, isPanoramaFamily(row.layout) ? 68 : 74) << ctx;
    EXPECT_EQ(theme.navigationBar.labelColor, row.v[4]) << ctx;
    EXPECT_EQ(theme.navigationRail.background, chat.background) << ctx;
    EXPECT_EQ(theme.floatingActionButton.background, row.v[0]) << ctx;
    EXPECT_EQ(theme.floatingActionButton.foreground, row.v[1]) << ctx;
    EXPECT_EQ(theme.floatingActionButton.circular, rounded) << ctx;
    // The square button of graphite and copper leaves the elevation unset, which is different from
    // asking for an elevation of 0.
    EXPECT_EQ(theme.floatingActionButton.elevation, rounded ? std::optional<double>(3) : std::nullopt) << ctx;
    // Solar yellow alone colours its text and outlined buttons, and takes the chat accent for it,
    // not the primary. In the other layouts the value has to stay empty, so that no override is
    // set.
    const std::optional<QRgb> buttons =
        row.layout == L::solarYellow ? std::optional<QRgb>(chat.accent) : std::nullopt;
    EXPECT_EQ(theme.textButtonForeground, buttons) << ctx;
    EXPECT_EQ(theme.outlinedButtonForeground, buttons) << ctx;
    EXPECT_EQ(theme.card.borderColor, chat.composerBorder) << ctx;
    EXPECT_EQ(theme.popupMenu.color, row.v[5]) << ctx;
  }
}

// With an accent the seed drives primary, outline accent, six chat colours and the scheme seed.
TEST(TrivaloTheme, EveryAccentReplacesTheSameRolesInEveryLayout) {
  for (AppearanceAccent accent : allAppearanceAccents()) {
    // The automatic choice has no seed, so dereferencing its empty optional on the line for the
    // seed would be undefined behaviour.
    if (accent == AppearanceAccent::automatic) continue;
    for (const LayoutRow& row : kLayoutRows) {
      const std::string ctx = where(row.layout, row.dark) + " " + accentName(accent).toStdString();
      // An accent has one seed per brightness: amber gives 0xFFFFC85E in dark and 0xFF805600 in
      // light.
      const QRgb seed = *accentSeed(accent, row.dark);
      const TrivaloThemeData theme = TrivaloTheme::build(row.dark, row.layout, accent, {});
      const TrivaloChatColors base = chatFrom(chatRowFor(row.layout, row.dark).v);
      TrivaloChatColors chat = base;
      chat.accent = chat.ownBorder = seed;
      // Blended over the layout's own surface, so the same accent gives a different container in
      // each layout whose surface differs.
      chat.accentContainer = alphaBlend(withOpacity(seed, 0.10), base.surface);
      chat.ownBubble = alphaBlend(withOpacity(seed, row.dark ? 0.20 : 0.12), base.surface);
      // The own bubble now has a faint tint over the surface, so its text takes the colours of the
      // incoming side instead of the ones made for the layout's original bubble.
      chat.ownText = base.incomingText;
      chat.ownMuted = base.mutedText;
      EXPECT_TRUE(theme.chatColors == chat) << ctx;

      LayoutRow accented = row;
      accented.v[0] = seed;
      // Bright seeds get black text and dark ones white: amber 0xFFFFC85E lies above the limit,
      // blue 0xFF234FBA below it.
      accented.v[1] = relativeLuminance(seed) > 0.179 ? 0xFF000000 : 0xFFFFFFFF;
      // The accent is the scheme seed for neon too, replacing the special seed used without an
      // accent. The other row values still come from the layout.
      expectScheme(theme, fixedRoles(accented, chat), seed, row.dark && isPanoramaFamily(row.layout), ctx);
      // The accent applies even in rows whose outline accent is transparent, while the field fill
      // keeps the layout's container colour.
      EXPECT_EQ(theme.uiPalette->outlineAccent, seed) << ctx;
      EXPECT_EQ(theme.uiPalette->fieldFill, row.v[5]) << ctx;
    }
  }
}

// The test above computes its blends with the theme code's own colour functions and would not
// notice an error inside them. The literal results here do.
TEST(TrivaloTheme, AccentCasesWithHandComputedColours) {
  struct Case {
    L layout;
    bool dark;
    AppearanceAccent accent;
    QRgb primary, onPrimary, accentContainer, ownBubble;
  };
  // Opacity 0.10 becomes alpha 26 (25.5 rounded up), while the blended channels are truncated. For
  // amber over black the blue channel is 94 * 26 / 255 = 9.58, kept as 0x09; for blue over white
  // the red channel is 229 + 35 * 26 / 255 = 232.57, kept as 0xE8.
  const Case cases[] = {
      // 0xFFFFC85E at alpha 26 and 51 over black.
      {L::panoramaDark, true, AppearanceAccent::amber, 0xFFFFC85E, 0xFF000000, 0xFF1A1409, 0xFF332812},
      // 0xFF234FBA at alpha 26 and 31 over white.
      {L::panoramaDark, false, AppearanceAccent::blue, 0xFF234FBA, 0xFFFFFFFF, 0xFFE8EDF7, 0xFFE4E9F6},
  };
  for (const Case& c : cases) {
    const TrivaloThemeData theme = TrivaloTheme::build(c.dark, c.layout, c.accent, {});
    EXPECT_EQ(hex(theme.colorScheme.primary), hex(c.primary));
    EXPECT_EQ(hex(theme.colorScheme.onPrimary), hex(c.onPrimary));
    EXPECT_EQ(hex(theme.uiPalette->outlineAccent), hex(c.primary));
    EXPECT_EQ(hex(theme.chatColors->accentContainer), hex(c.accentContainer));
    EXPECT_EQ(hex(theme.chatColors->ownBubble), hex(c.ownBubble));
  }
  // Without an accent the own text keeps the set's own value.
  EXPECT_EQ(TrivaloTheme::lightFor(L::graphiteCopper).chatColors->ownText, 0xFF34291Fu);
  // With an accent the own text becomes the incoming text colour, which for graphite and copper in
  // light is 0xFF292827.
  EXPECT_EQ(TrivaloTheme::lightFor(L::graphiteCopper, AppearanceAccent::rose).chatColors->ownText, 0xFF292827u);
}

TEST(TrivaloTheme, IsPureAndCarriesTheFontFamily) {
  // Two separate calls with equal arguments have to give equal themes, so no result may depend on
  // an earlier call.
  EXPECT_TRUE(TrivaloTheme::darkFor(L::violetBloom, AppearanceAccent::sky, QStringLiteral("Lexend")) ==
              TrivaloTheme::darkFor(L::violetBloom, AppearanceAccent::sky, QStringLiteral("Lexend")));
  // Without a family the theme leaves the choice open instead of naming a default font.
  EXPECT_EQ(TrivaloTheme::lightFor(L::neon).fontFamily, std::nullopt);
  EXPECT_EQ(TrivaloTheme::lightFor(L::neon, AppearanceAccent::automatic, fontFamily(AppearanceFont::spaceMono))
                .fontFamily,
            QStringLiteral("Space Mono"));
}

TEST(TrivaloTheme, ThemeWithoutExtensionsFallsBack) {
  TrivaloThemeData bare = TrivaloTheme::darkFor(L::panoramaDark);
  // The theme comes from a panorama layout on purpose: once the extensions are gone, nothing of
  // that layout may remain in the palette or the chat colours.
  bare.uiPalette.reset();
  bare.chatColors.reset();
  const TrivaloUiPalette palette = paletteOf(bare);
  EXPECT_FALSE(palette.usesRoundedStyle());
  EXPECT_FALSE(palette.usesPanoramaLayout());
  EXPECT_EQ(palette.cornerRadius, 15);
  EXPECT_EQ(palette.outlineAccent, 0x00000000u);
  // The field fill is the one value that still depends on the theme, taken from its colour scheme;
  // the corner radius and the transparent outline are constants.
  EXPECT_EQ(palette.fieldFill, bare.colorScheme.surfaceContainerHigh);
  EXPECT_EQ(TrivaloUiPalette::neutralDefault(std::nullopt, 0xFF101010).fieldFill, 0xFF101010u);
  EXPECT_TRUE(chatColorsOf(bare) == chatColorSet(L::graphiteCopper, true));
  // Only the flag changes here, not the colours, which shows that the fallback set is selected by
  // the flag alone.
  bare.dark = false;
  EXPECT_TRUE(chatColorsOf(bare) == chatColorSet(L::graphiteCopper, false));
}

}  // namespace
}  // namespace trivalo::theme
