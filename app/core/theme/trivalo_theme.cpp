/*
 * Holds the colours of the six layouts in two constant tables and turns them into complete themes.
 * build() takes one row from each table, lays the optional accent seed over it, then derives the
 * palette, the Material colour scheme and the component styles; the chat colours must be settled
 * first because the scheme and the components copy them. lerpTheme() blends two finished themes
 * for a transition, while paletteOf() and chatColorsOf() read a theme's extensions with a
 * fallback. All colour arithmetic works on plain ARGB integers, and no mutable state is kept
 * between calls.
 */
#include "core/theme/trivalo_theme.h"

#include <cmath>

namespace trivalo::theme {

namespace {

// Must match the number of TrivaloUiLayout values, because both tables are indexed by an
// enumerator's position. A new layout needs a row in each table; a row left out would be filled
// with zeros, which are fully transparent colours.
constexpr int kRows = 6;

// Layout table, indexed [layout][dark].
constexpr LayoutColors kLayoutColors[kRows][2] = {
    {{0xFF795132, 0xFFFFFAF3, 0xFF282725, 0xFF686058, 0xFF686058, 0xFFEAE6E1, 0x00000000},
     {0xFFC7A583, 0xFF28211A, 0xFFF3F1ED, 0xFFB7B4AE, 0xFFB7B4AE, 0xFF2B2C2E, 0x00000000}},
    {{0xFF006B50, 0xFFFFFFFF, 0xFF172D36, 0xFF4C646B, 0xFF4C646B, 0xFFE2EEEB, 0xFF85B9A9},
     {0xFF00E6A6, 0xFF00271F, 0xFFF2F7FA, 0xFFA9BDC9, 0xFFA9BDC9, 0xFF10202B, 0xFF176D5C}},
    {{0xFF006A4D, 0xFFFFFFFF, 0xFF111114, 0xFF62626A, 0xFF50665B, 0xFFE3EEE7, 0xFF7CAE95},
     {0xFF00EDB5, 0xFF000000, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFBDBDBD, 0xFF1C1C1C, 0xFF00EDB5}},
    {{0xFFFFBF00, 0xFF2D2200, 0xFF111114, 0xFF62626A, 0xFF666356, 0xFFFFF4D1, 0xFFDCA900},
     {0xFFFFCC32, 0xFF000000, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFBDBDBD, 0xFF1C1C1C, 0xFFFFCC32}},
    {{0xFF9428FF, 0xFFFFFFFF, 0xFF111114, 0xFF62626A, 0xFF6A5D7A, 0xFFF0E8FB, 0xFFB07DDE},
     {0xFFC28AFF, 0xFF000000, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFBDBDBD, 0xFF1C1C1C, 0xFFC28AFF}},
    {{0xFF126232, 0xFFFFFFFF, 0xFF111114, 0xFF62626A, 0xFF686058, 0xFFEAE6E1, 0x00000000},
     {0xFF49F27C, 0xFF000000, 0xFFF5F5F5, 0xFFB0C3B6, 0xFFB0C3B6, 0xFF12251A, 0xFF49F27C}},
};

// Chat colour table, indexed [layout][dark], fields in declaration order.
constexpr TrivaloChatColors kChatColors[kRows][2] = {
    {{0xFFF2F0ED, 0xFFFAF9F7, 0xFFE0CDB9, 0xFFE0CDB9, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFAF9F7, 0xFFDCD6CE,
      0xFFE9DDCF, 0xFF573F2C, 0xFF555BC2, 0xFF34291F, 0xFF66513E, 0xFF292827, 0xFF6B655E},
     {0xFF191A1C, 0xFF202123, 0xFF675043, 0xFF675043, 0xFF2C2E31, 0xFF2C2E31, 0xFF202123, 0xFF353536,
      0xFF3A332C, 0xFFE5C9AE, 0xFFB9C3FF, 0xFFFFF8EF, 0xFFE0CEC0, 0xFFF2F0EC, 0xFFBDBAB4}},
    {{0xFFEEF6F5, 0xFFF7FBFA, 0xFFC4EEE0, 0xFFA9D8C8, 0xFFFFFFFF, 0xFFD4E1DF, 0xFFFFFFFF, 0xFFC4D6D3,
      0xFFD5F1E7, 0xFF075B44, 0xFF555BC2, 0xFF103D34, 0xFF355F54, 0xFF172D36, 0xFF50656D},
     {0xFF031017, 0xFF06141C, 0xFF004D43, 0xFF086253, 0xFF172630, 0xFF21343F, 0xFF10202B, 0xFF24343E,
      0xFF073A32, 0xFF00E6A6, 0xFFB9C3FF, 0xFFEFFFF9, 0xFFB5D8CD, 0xFFF2F7FA, 0xFFB3C3CE}},
    {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFC5E9D9, 0xFFABD1BF, 0xFFFFFFFF, 0xFFECECEF, 0xFFFFFFFF, 0xFFE5E5E8,
      0xFFD2EDDF, 0xFF075637, 0xFF555BC2, 0xFF123C2D, 0xFF365E4D, 0xFF111114, 0xFF62626A},
     {0xFF000000, 0xFF000000, 0xFF242424, 0xFF00EDB5, 0xFF151515, 0xFF2D2D2D, 0xFF151515, 0xFF333333,
      0xFF242424, 0xFF00EDB5, 0xFFB9C3FF, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFF5F5F5, 0xFFBDBDBD}},
    {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFF0AA, 0xFFF1D677, 0xFFFFFFFF, 0xFFECECEF, 0xFFFFFFFF, 0xFFE5E5E8,
      0xFFFFF1B5, 0xFF755600, 0xFF555BC2, 0xFF302800, 0xFF67550C, 0xFF111114, 0xFF62626A},
     {0xFF000000, 0xFF000000, 0xFF242424, 0xFFFFCC32, 0xFF151515, 0xFF2D2D2D, 0xFF151515, 0xFF333333,
      0xFF242424, 0xFFFFCC32, 0xFFB9C3FF, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFF5F5F5, 0xFFBDBDBD}},
    {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFE4D0FF, 0xFFCFB4ED, 0xFFFFFFFF, 0xFFECECEF, 0xFFFFFFFF, 0xFFE5E5E8,
      0xFFF0E5FF, 0xFF6D22BD, 0xFF555BC2, 0xFF2D124B, 0xFF5C347E, 0xFF111114, 0xFF62626A},
     {0xFF000000, 0xFF000000, 0xFF242424, 0xFFC28AFF, 0xFF151515, 0xFF2D2D2D, 0xFF151515, 0xFF333333,
      0xFF242424, 0xFFC28AFF, 0xFFB9C3FF, 0xFFF5F5F5, 0xFFBDBDBD, 0xFFF5F5F5, 0xFFBDBDBD}},
    // neon light is built from the panorama_dark light set in chatColorSet().
    {{},
     {0xFF040A07, 0xFF09140E, 0xFF12482C, 0xFF26834F, 0xFF102119, 0xFF2B4234, 0xFF102018, 0xFF304D3B,
      0xFF0D3A22, 0xFF66FF98, 0xFFB9C3FF, 0xFFF1FFF4, 0xFFB0DAC0, 0xFFEFF7F1, 0xFFB0C3B6}},
};

int indexOf(TrivaloUiLayout layout) { return static_cast<int>(layout); }

// Undoes the sRGB gamma of one 0…255 channel, giving linear light in 0…1. Values up to 10 take the
// straight segment (10 / 255 ≈ 0.0392), and 11 (≈ 0.0431) is the first on the power curve.
double linearChannel(int value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

// The bool serves as the column index, false (0) for light and true (1) for dark, so the column
// order inside each table row must stay light first.
LayoutColors layoutColors(TrivaloUiLayout layout, bool dark) { return kLayoutColors[indexOf(layout)][dark]; }

TrivaloChatColors chatColorSet(TrivaloUiLayout layout, bool dark) {
  // The table row for neon light is all zeros, so this branch has to run before the plain lookup
  // below, which would return transparent colours for it.
  if (layout == TrivaloUiLayout::neon && !dark) {
    // Only four fields are replaced; the other eleven stay those of panorama_dark light, so
    // editing that row also changes neon light.
    TrivaloChatColors set = kChatColors[indexOf(TrivaloUiLayout::panoramaDark)][0];
    set.accent = 0xFF145B2B;
    set.accentContainer = 0xFFCDF3D7;
    set.ownBubble = 0xFFD1F5DC;
    set.ownBorder = 0xFF86BC97;
    return set;
  }
  return kChatColors[indexOf(layout)][dark];
}

bool isBlackDarkTheme(TrivaloUiLayout layout, bool dark) { return dark && isPanoramaFamily(layout); }

// The channel weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored: a
// translucent colour is measured as if it were opaque.
double relativeLuminance(QRgb color) {
  return 0.2126 * linearChannel(qRed(color)) + 0.7152 * linearChannel(qGreen(color)) +
         0.0722 * linearChannel(qBlue(color));
}

// Replaces the alpha outright instead of scaling the one already there. The product is rounded
// half away from zero: 0.10 gives 25.5 and so alpha 26, 0.12 gives 31 and 0.20 gives 51.
QRgb withOpacity(QRgb color, double opacity) {
  const int alpha = static_cast<int>(std::round(255.0 * opacity));
  return (color & 0x00FFFFFFu) | (static_cast<QRgb>(alpha & 0xFF) << 24);
}

// Source-over blending in integers, with every division truncating. Over an opaque background the
// result is opaque too; for example alpha 26 with a foreground channel of 0 over 255 gives (26·0 +
// 229·255) / 255 = 229.
QRgb alphaBlend(QRgb foreground, QRgb background) {
  const int alpha = qAlpha(foreground);
  if (alpha == 0) return background;
  const int invAlpha = 0xFF - alpha;
  int backAlpha = qAlpha(background);
  if (backAlpha == 0xFF) {
    return qRgba((alpha * qRed(foreground) + invAlpha * qRed(background)) / 0xFF,
                 (alpha * qGreen(foreground) + invAlpha * qGreen(background)) / 0xFF,
                 (alpha * qBlue(foreground) + invAlpha * qBlue(background)) / 0xFF, 0xFF);
  }
  // The background counts only as far as the foreground lets it through. The foreground alpha is
  // above 0 here, so outAlpha is never 0 and the divisions below are defined.
  backAlpha = (backAlpha * invAlpha) / 0xFF;
  const int outAlpha = alpha + backAlpha;
  return qRgba((qRed(foreground) * alpha + qRed(background) * backAlpha) / outAlpha,
               (qGreen(foreground) * alpha + qGreen(background) * backAlpha) / outAlpha,
               (qBlue(foreground) * alpha + qBlue(background) * backAlpha) / outAlpha, outAlpha);
}

TrivaloThemeData TrivaloTheme::lightFor(TrivaloUiLayout layout, AppearanceAccent accent,
                                        std::optional<QString> fontFamily) {
  return build(false, layout, accent, std::move(fontFamily));
}

TrivaloThemeData TrivaloTheme::darkFor(TrivaloUiLayout layout, AppearanceAccent accent,
                                       std::optional<QString> fontFamily) {
  return build(true, layout, accent, std::move(fontFamily));
}

// Shared by lightFor() and darkFor(). The accent seed, when there is one, overrides the
// accent-related colours of the tables, while backgrounds, surfaces and neutral text keep coming
// from the layout.
TrivaloThemeData TrivaloTheme::build(bool dark, TrivaloUiLayout layout, AppearanceAccent accent,
                                     std::optional<QString> fontFamily) {
  const bool panorama = isPanoramaFamily(layout);
  const bool rounded = isRoundedStyle(layout);
  const bool black = isBlackDarkTheme(layout, dark);
  const LayoutColors row = layoutColors(layout, dark);

  TrivaloChatColors chat = chatColorSet(layout, dark);
  const std::optional<QRgb> seed = accentSeed(accent, dark);
  // This has to happen before the scheme is filled, which copies accentContainer, accent and
  // surface out of the chat set.
  if (seed) {
    chat.accent = *seed;
    chat.ownBorder = *seed;
    // The tints are flattened onto the surface instead of being stored translucent, so the
    // containers and bubbles stay opaque and look the same over whatever lies behind them. The
    // table surfaces are all opaque.
    chat.accentContainer = alphaBlend(withOpacity(*seed, 0.10), chat.surface);
    chat.ownBubble = alphaBlend(withOpacity(*seed, dark ? 0.20 : 0.12), chat.surface);
    // The layout's own-message text colours were matched to its own bubble colour. Once the bubble
    // is a light tint of the surface, the neutral text pair used for incoming messages fits it
    // instead.
    chat.ownText = chat.incomingText;
    chat.ownMuted = chat.mutedText;
  }

  const QRgb primary = seed ? *seed : row.primary;
  // 0.179 is the luminance at which black and white text have equal contrast, from (L + 0.05)² =
  // 1.05 · 0.05. Brighter seeds get black text and darker ones white; without a seed the table
  // decides.
  const QRgb onPrimary = seed ? (relativeLuminance(*seed) > 0.179 ? 0xFF000000 : 0xFFFFFFFF) : row.onPrimary;

  // Without a seed, graphite_copper and neon light pass a transparent outline from the table; an
  // accent gives even those a visible one.
  const TrivaloUiPalette palette = TrivaloUiPalette::forLayout(
      layout, rounded ? 26 : 15, seed ? *seed : row.outlineAccent, row.surfaceContainer);

  // The seed matters only for scheme roles not overwritten below. Without an accent, neon derives
  // them from its own primary and the other layouts share one copper seed, which is
  // graphite_copper's light primary.
  const QRgb schemeSeed = seed ? *seed : (layout == TrivaloUiLayout::neon ? row.primary : 0xFF795132);
  MaterialColorScheme scheme = MaterialColorScheme::fromSeed(schemeSeed, dark);
  scheme.primary = primary;
  scheme.secondary = primary;
  scheme.onPrimary = onPrimary;
  scheme.onSecondary = onPrimary;
  // The containers come from the chat set rather than from the generated scheme, so the navigation
  // indicators further down match the chat's accent container.
  scheme.primaryContainer = chat.accentContainer;
  scheme.secondaryContainer = chat.accentContainer;
  scheme.onPrimaryContainer = chat.accent;
  scheme.onSecondaryContainer = chat.accent;
  scheme.surface = chat.surface;
  scheme.surfaceContainerLow = chat.surface;
  scheme.surfaceContainerLowest = chat.background;
  // The three upper container levels share one tone, whereas the low levels above follow the chat
  // surface. Popup menus therefore take the row's container colour, and cards, sheets and input
  // fields the chat surface.
  scheme.surfaceContainer = row.surfaceContainer;
  scheme.surfaceContainerHigh = row.surfaceContainer;
  scheme.surfaceContainerHighest = row.surfaceContainer;
  scheme.onSurface = row.onSurface;
  scheme.onSurfaceVariant = row.onSurfaceVariant;
  scheme.outline = row.outline;
  scheme.outlineVariant = chat.composerBorder;
  scheme.surfaceTint = black ? 0x00000000 : primary;
  // The black themes replace the tertiary and inverse roles as well, so no seed-tinted tone from
  // the generated scheme shows up there. In other themes these roles stay as generated.
  if (black) {
    scheme.tertiary = primary;
    scheme.onTertiary = onPrimary;
    scheme.tertiaryContainer = 0xFF2B2B2B;
    scheme.onTertiaryContainer = 0xFFF5F5F5;
    scheme.surfaceDim = 0xFF000000;
    scheme.surfaceBright = 0xFF2B2B2B;
    scheme.inverseSurface = 0xFFEEEEEE;
    scheme.onInverseSurface = 0xFF1C1C1C;
  }

  // Fields not assigned below, such as radii, title size or the app bar's elevation, keep the
  // defaults of their structs.
  TrivaloThemeData theme;
  theme.dark = dark;
  theme.colorScheme = scheme;
  theme.fontFamily = std::move(fontFamily);
  theme.scaffoldBackground = chat.background;
  theme.chatColors = chat;
  theme.uiPalette = palette;

  theme.floatingActionButton.foreground = onPrimary;
  theme.floatingActionButton.background = primary;
  theme.floatingActionButton.circular = rounded;
  if (rounded) theme.floatingActionButton.elevation = 3;

  // In the light variant the chat accent 0xFF755600 is far darker than the yellow primary
  // 0xFFFFBF00, so button text stands out on the white surface. In the dark variant the two are
  // equal, as they are with an accent.
  if (layout == TrivaloUiLayout::solarYellow) {
    theme.textButtonForeground = chat.accent;
    theme.outlinedButtonForeground = chat.accent;
  }

  theme.navigationBar.height = panorama ? 68 : 74;
  theme.navigationBar.background = scheme.surface;
  theme.navigationBar.indicatorColor = scheme.secondaryContainer;
  theme.navigationBar.selectedLabelColor = scheme.onSecondaryContainer;
  theme.navigationBar.labelColor = row.outline;

  theme.navigationRail.background = chat.background;
  theme.navigationRail.unselectedIconColor = row.outline;
  theme.navigationRail.selectedIconColor = scheme.onSecondaryContainer;
  theme.navigationRail.indicatorColor = scheme.secondaryContainer;

  theme.appBar.background = chat.surface;
  theme.appBar.titleColor = scheme.onSurface;

  theme.bottomSheet.background = scheme.surfaceContainerLow;
  theme.bottomSheet.modalBackground = scheme.surfaceContainerLow;

  theme.popupMenu.color = scheme.surfaceContainerHigh;
  theme.card.color = scheme.surfaceContainerLow;
  theme.card.borderColor = scheme.outlineVariant;
  theme.inputDecoration.fillColor = scheme.surfaceContainerLow;
  return theme;
}

// Starts from a whole copy of the nearer theme and then overwrites what can be blended. A field
// added to the theme switches half-way unless it gets its own line here.
TrivaloThemeData lerpTheme(const TrivaloThemeData& a, const TrivaloThemeData& b, double t) {
  const bool second = std::isnan(t) || t >= 0.5;
  // Sizes are not clamped: a bar going from 68 to 74 is 71 at t = 0.5, and an overshooting t = 1.5
  // gives 77.
  auto num = [t](double x, double y) { return x + (y - x) * t; };
  auto col = [t](QRgb x, QRgb y) { return lerpColor(x, y, t); };
  TrivaloThemeData out = second ? b : a;
  out.colorScheme = a.colorScheme.lerp(b.colorScheme, t);
  out.scaffoldBackground = col(a.scaffoldBackground, b.scaffoldBackground);
  // With chat colours on one side only there is nothing to blend, so the copy of the nearer theme
  // stands.
  if (a.chatColors && b.chatColors) out.chatColors = a.chatColors->lerp(*b.chatColors, t);
  // When only `a` has a palette, the palette's lerp returns it unchanged for any t. When `a` has
  // none, the copied value stays: nothing before half-way, then whatever `b` carries.
  if (a.uiPalette) out.uiPalette = a.uiPalette->lerp(b.uiPalette, t);
  out.floatingActionButton.foreground = col(a.floatingActionButton.foreground, b.floatingActionButton.foreground);
  out.floatingActionButton.background = col(a.floatingActionButton.background, b.floatingActionButton.background);
  out.navigationBar.height = num(a.navigationBar.height, b.navigationBar.height);
  out.navigationBar.background = col(a.navigationBar.background, b.navigationBar.background);
  out.navigationBar.indicatorColor = col(a.navigationBar.indicatorColor, b.navigationBar.indicatorColor);
  out.navigationBar.selectedLabelColor =
      col(a.navigationBar.selectedLabelColor, b.navigationBar.selectedLabelColor);
  out.navigationBar.labelColor = col(a.navigationBar.labelColor, b.navigationBar.labelColor);
  out.navigationRail.background = col(a.navigationRail.background, b.navigationRail.background);
  out.navigationRail.unselectedIconColor =
      col(a.navigationRail.unselectedIconColor, b.navigationRail.unselectedIconColor);
  out.navigationRail.selectedIconColor = col(a.navigationRail.selectedIconColor, b.navigationRail.selectedIconColor);
  out.navigationRail.indicatorColor = col(a.navigationRail.indicatorColor, b.navigationRail.indicatorColor);
  out.appBar.background = col(a.appBar.background, b.appBar.background);
  out.appBar.titleColor = col(a.appBar.titleColor, b.appBar.titleColor);
  out.bottomSheet.background = col(a.bottomSheet.background, b.bottomSheet.background);
  out.bottomSheet.modalBackground = col(a.bottomSheet.modalBackground, b.bottomSheet.modalBackground);
  out.popupMenu.color = col(a.popupMenu.color, b.popupMenu.color);
  out.card.color = col(a.card.color, b.card.color);
  out.card.borderColor = col(a.card.borderColor, b.card.borderColor);
  out.inputDecoration.fillColor = col(a.inputDecoration.fillColor, b.inputDecoration.fillColor);
  return out;
}

TrivaloUiPalette paletteOf(const TrivaloThemeData& theme) {
  if (theme.uiPalette) return *theme.uiPalette;
  return TrivaloUiPalette::neutralDefault(theme.colorScheme.surfaceContainerHigh, theme.colorScheme.surface);
}

TrivaloChatColors chatColorsOf(const TrivaloThemeData& theme) {
  if (theme.chatColors) return *theme.chatColors;
  return TrivaloChatColors::fallback(theme.dark);
}

}  // namespace trivalo::theme
