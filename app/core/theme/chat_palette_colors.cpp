/*
 * Copies the theme's chat colours into the value that the chat's views read, converting each from
 * a packed QRgb to a QColor. Some change name on the way, such as surface to headerBackground.
 */
#include "core/theme/chat_palette_colors.h"

namespace trivalo::theme {

ChatPaletteColors ChatPaletteColors::of(const TrivaloChatColors& c) {
  // fromRgba keeps the alpha channel; QColor's plain QRgb constructor would make translucent
  // colours opaque.
  auto q = [](QRgb argb) { return QColor::fromRgba(argb); };
  ChatPaletteColors p;
  p.background = q(c.background);
  p.headerBackground = q(c.surface);
  p.ownBubble = q(c.ownBubble);
  p.ownBubbleBorder = q(c.ownBorder);
  p.otherBubble = q(c.incomingBubble);
  p.otherBubbleBorder = q(c.incomingBorder);
  p.composerBackground = q(c.composerFill);
  p.composerBorder = q(c.composerBorder);
  p.authorChip = q(c.accentContainer);
  p.authorText = q(c.accent);
  p.readReceipt = q(c.link);
  p.ownText = q(c.ownText);
  p.ownMuted = q(c.ownMuted);
  p.otherText = q(c.incomingText);
  p.otherMuted = q(c.mutedText);
  return p;
}

}  // namespace trivalo::theme
