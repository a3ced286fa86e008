/*
 * Builds the palette that tells screens which layout they are drawn in, answers the layout
 * questions from its flags, and blends two palettes during a theme change.
 */
#include "core/theme/trivalo_ui_palette.h"

#include "core/theme/trivalo_chat_colors.h"

#include <cmath>

namespace trivalo::theme {

TrivaloUiPalette TrivaloUiPalette::forLayout(TrivaloUiLayout layout, double cornerRadius,
                                             QRgb outlineAccent, QRgb fieldFill) {
  TrivaloUiPalette p;
  // At most one flag ends up true, since each compares the same layout with a different value.
  p.midnightEmerald = layout == TrivaloUiLayout::midnightEmerald;
  p.panoramaDark = layout == TrivaloUiLayout::panoramaDark;
  p.solarYellow = layout == TrivaloUiLayout::solarYellow;
  p.violetBloom = layout == TrivaloUiLayout::violetBloom;
  p.neon = layout == TrivaloUiLayout::neon;
  p.cornerRadius = cornerRadius;
  p.outlineAccent = outlineAccent;
  p.fieldFill = fieldFill;
  return p;
}

TrivaloUiPalette TrivaloUiPalette::neutralDefault(std::optional<QRgb> surfaceContainerHigh, QRgb surface) {
  TrivaloUiPalette p;
  p.fieldFill = surfaceContainerHigh.value_or(surface);
  return p;
}

bool TrivaloUiPalette::usesRoundedStyle() const {
  return midnightEmerald || panoramaDark || solarYellow || violetBloom || neon;
}

bool TrivaloUiPalette::usesPanoramaLayout() const {
  return panoramaDark || solarYellow || violetBloom || neon;
}

bool TrivaloUiPalette::usesCompactMobileChat(TargetPlatform platform, double screenWidth) const {
  const bool mobile = platform == TargetPlatform::android || platform == TargetPlatform::iOS;
  // The width limit is exclusive: a phone 599 wide gets the compact chat, one 600 wide does not.
  return usesPanoramaLayout() && mobile && screenWidth < 600;
}

TrivaloUiPalette TrivaloUiPalette::lerp(const std::optional<TrivaloUiPalette>& other, double t) const {
  if (!other) return *this;
  const bool takeOther = std::isnan(t) || t >= 0.5;
  const TrivaloUiPalette& flags = takeOther ? *other : *this;
  // Copying the nearer palette brings its flags along as a set, so two layouts are never flagged
  // at once. From radius 15 to 26 at t = 0.25, the radius is 17.75 while the flags are still this
  // palette's.
  TrivaloUiPalette p = flags;
  p.cornerRadius = cornerRadius + (other->cornerRadius - cornerRadius) * t;
  p.outlineAccent = lerpColor(outlineAccent, other->outlineAccent, t);
  p.fieldFill = lerpColor(fieldFill, other->fieldFill, t);
  return p;
}

}  // namespace trivalo::theme
