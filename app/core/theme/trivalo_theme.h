#pragma once

#include "core/theme/accent_choice.h"
#include "core/theme/material_color_scheme.h"
#include "core/theme/trivalo_chat_colors.h"
#include "core/theme/trivalo_ui_layout.h"
#include "core/theme/trivalo_ui_palette.h"

#include <QRgb>
#include <QString>

#include <optional>

namespace trivalo::theme {

// Settings of the components the theme styles. Absent optionals keep the toolkit's default.
struct FloatingActionButtonStyle {
  QRgb foreground = 0;
  QRgb background = 0;
  bool circular = false;
  std::optional<double> elevation;
  bool operator==(const FloatingActionButtonStyle&) const = default;
};

struct NavigationBarStyle {
  double height = 74;
  QRgb background = 0;
  double elevation = 0;
  QRgb surfaceTint = 0x00000000;
  QRgb indicatorColor = 0;
  double indicatorRadius = 10;
  double labelSize = 11;
  QRgb selectedLabelColor = 0;
  QRgb labelColor = 0;
  bool operator==(const NavigationBarStyle&) const = default;
};

struct NavigationRailStyle {
  QRgb background = 0;
  QRgb unselectedIconColor = 0;
  QRgb selectedIconColor = 0;
  QRgb indicatorColor = 0;
  double indicatorRadius = 12;
  bool operator==(const NavigationRailStyle&) const = default;
};

struct AppBarStyle {
  QRgb background = 0;
  double elevation = 0;
  double scrolledUnderElevation = 1;
  QRgb surfaceTint = 0x00000000;
  bool centerTitle = false;
  QRgb titleColor = 0;
  double titleSize = 18;
  int titleWeight = 600;
  double titleLetterSpacing = -0.2;
  bool operator==(const AppBarStyle&) const = default;
};

struct BottomSheetStyle {
  QRgb background = 0;
  QRgb modalBackground = 0;
  double topRadius = 24;
  bool showDragHandle = true;
  bool operator==(const BottomSheetStyle&) const = default;
};

struct PopupMenuStyle {
  QRgb color = 0;
  double radius = 16;
  double elevation = 3;
  bool operator==(const PopupMenuStyle&) const = default;
};

struct IconButtonStyle {
  double minimumSize = 48;
  double radius = 16;
  bool operator==(const IconButtonStyle&) const = default;
};

struct CardStyle {
  QRgb color = 0;
  double elevation = 0;
  double radius = 16;
  double borderWidth = 1;
  QRgb borderColor = 0;
  bool operator==(const CardStyle&) const = default;
};

struct InputDecorationStyle {
  bool filled = true;
  QRgb fillColor = 0;
  double radius = 16;
  bool operator==(const InputDecorationStyle&) const = default;
};

struct ChipStyle {
  double radius = 10;
  bool operator==(const ChipStyle&) const = default;
};

// A complete theme: colour scheme, font, the two theme extensions and component styles.
struct TrivaloThemeData {
  bool dark = false;
  MaterialColorScheme colorScheme;
  // None keeps the toolkit's default font.
  std::optional<QString> fontFamily;
  QRgb scaffoldBackground = 0;
  // Theme extensions; the builder always registers both. Read them through chatColorsOf and
  // paletteOf, which fall back when a theme carries none.
  std::optional<TrivaloChatColors> chatColors;
  std::optional<TrivaloUiPalette> uiPalette;
  FloatingActionButtonStyle floatingActionButton;
  // solar_yellow only; otherwise the toolkit's default.
  std::optional<QRgb> textButtonForeground;
  std::optional<QRgb> outlinedButtonForeground;
  NavigationBarStyle navigationBar;
  NavigationRailStyle navigationRail;
  AppBarStyle appBar;
  BottomSheetStyle bottomSheet;
  PopupMenuStyle popupMenu;
  IconButtonStyle iconButton;
  CardStyle card;
  InputDecorationStyle inputDecoration;
  ChipStyle chip;

  bool operator==(const TrivaloThemeData&) const = default;
};

// The row of the layout table for one layout and brightness (no accent).
struct LayoutColors {
  QRgb primary;
  QRgb onPrimary;
  QRgb onSurface;
  QRgb onSurfaceVariant;
  QRgb outline;
  QRgb surfaceContainer;
  QRgb outlineAccent;
};
LayoutColors layoutColors(TrivaloUiLayout layout, bool dark);

// The chat colour set of a layout and brightness before any accent.
TrivaloChatColors chatColorSet(TrivaloUiLayout layout, bool dark);

// The dark brightness of a panorama-family layout: black surfaces, no tint.
bool isBlackDarkTheme(TrivaloUiLayout layout, bool dark);

// Builds themes. Pure: the same arguments always give equal themes.
class TrivaloTheme {
 public:
  static TrivaloThemeData lightFor(TrivaloUiLayout layout,
                                   AppearanceAccent accent = AppearanceAccent::automatic,
                                   std::optional<QString> fontFamily = std::nullopt);
  static TrivaloThemeData darkFor(TrivaloUiLayout layout,
                                  AppearanceAccent accent = AppearanceAccent::automatic,
                                  std::optional<QString> fontFamily = std::nullopt);
  static TrivaloThemeData build(bool dark, TrivaloUiLayout layout, AppearanceAccent accent,
                                std::optional<QString> fontFamily);
};

// The palette a theme carries, else the neutral default over its colour scheme.
TrivaloUiPalette paletteOf(const TrivaloThemeData& theme);
// The chat colours a theme carries, else the graphite_copper set of its brightness.
TrivaloChatColors chatColorsOf(const TrivaloThemeData& theme);

// The theme shown part-way through the change from `a` to `b`: colours and sizes move
// smoothly, everything else (brightness, font, flags) switches half-way.
TrivaloThemeData lerpTheme(const TrivaloThemeData& a, const TrivaloThemeData& b, double t);

// Colour helpers with the toolkit's arithmetic.
double relativeLuminance(QRgb color);
QRgb withOpacity(QRgb color, double opacity);
QRgb alphaBlend(QRgb foreground, QRgb background);

}  // namespace trivalo::theme
