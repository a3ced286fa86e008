/*
 * Blends two chat palettes colour by colour and supplies a default palette; lerpColor() does the
 * arithmetic for a single colour.
 */
#include "core/theme/trivalo_chat_colors.h"

#include "core/theme/trivalo_theme.h"

#include <cmath>

namespace trivalo::theme {

TrivaloChatColors TrivaloChatColors::fallback(bool dark) {
  return chatColorSet(TrivaloUiLayout::graphiteCopper, dark);
}

TrivaloChatColors TrivaloChatColors::lerp(const TrivaloChatColors& o, double t) const {
  // The values are matched by position, so their order must follow the members' declaration order.
  return {lerpColor(background, o.background, t),         lerpColor(surface, o.surface, t),
          lerpColor(ownBubble, o.ownBubble, t),           lerpColor(ownBorder, o.ownBorder, t),
          lerpColor(incomingBubble, o.incomingBubble, t), lerpColor(incomingBorder, o.incomingBorder, t),
          lerpColor(composerFill, o.composerFill, t),     lerpColor(composerBorder, o.composerBorder, t),
          lerpColor(accentContainer, o.accentContainer, t), lerpColor(accent, o.accent, t),
          lerpColor(link, o.link, t),                     lerpColor(ownText, o.ownText, t),
          lerpColor(ownMuted, o.ownMuted, t),             lerpColor(incomingText, o.incomingText, t),
          lerpColor(mutedText, o.mutedText, t)};
}

QRgb lerpColor(QRgb a, QRgb b, double t) {
  auto channel = [t](int x, int y) {
    // Fractions are cut off, not rounded: 10 to 20 at t 0.25 gives 12.5, stored as 12.
    const double v = x + (y - x) * t;
    const int truncated = std::isnan(v) ? x : static_cast<int>(v);
    // A t outside 0..1 can overshoot: 200 to 250 at t 2 gives 300, held at 255.
    return truncated < 0 ? 0 : (truncated > 255 ? 255 : truncated);
  };
  return qRgba(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)),
               channel(qAlpha(a), qAlpha(b)));
}

}  // namespace trivalo::theme
