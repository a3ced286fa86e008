#pragma once

#include "core/theme/trivalo_ui_layout.h"

#include <QRgb>

#include <optional>

namespace trivalo::theme {

// The platform a theme is drawn for; only the mobile ones change layout decisions.
enum class TargetPlatform { android, iOS, windows, linuxDesktop, macOS };

// Which layout a screen is being drawn in, and the few values that follow from it.
struct TrivaloUiPalette {
  bool midnightEmerald = false;
  bool panoramaDark = false;
  bool solarYellow = false;
  bool violetBloom = false;
  bool neon = false;
  double cornerRadius = 15;
  QRgb outlineAccent = 0x00000000;
  QRgb fieldFill = 0;

  // A palette whose flags say `layout`; graphite_copper sets none.
  static TrivaloUiPalette forLayout(TrivaloUiLayout layout, double cornerRadius, QRgb outlineAccent,
                                    QRgb fieldFill);
  // The palette of a theme that carries none: no flags, radius 15, transparent outline and
  // the scheme's surfaceContainerHigh (its surface when it has none) as field fill.
  static TrivaloUiPalette neutralDefault(std::optional<QRgb> surfaceContainerHigh, QRgb surface);

  bool usesRoundedStyle() const;
  bool usesPanoramaLayout() const;
  // The compact chat of narrow phones; never on desktop platforms.
  bool usesCompactMobileChat(TargetPlatform platform, double screenWidth) const;

  // Flags switch at the half-way point (and when t is not a number); the radius and the
  // colours move smoothly.
  TrivaloUiPalette lerp(const std::optional<TrivaloUiPalette>& other, double t) const;

  bool operator==(const TrivaloUiPalette&) const = default;
};

}  // namespace trivalo::theme
