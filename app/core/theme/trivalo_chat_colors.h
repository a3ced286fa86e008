#pragma once

#include <QRgb>

namespace trivalo::theme {

// The chat screen's colours (ARGB), registered in every built theme.
struct TrivaloChatColors {
  QRgb background = 0;
  QRgb surface = 0;
  QRgb ownBubble = 0;
  QRgb ownBorder = 0;
  QRgb incomingBubble = 0;
  QRgb incomingBorder = 0;
  QRgb composerFill = 0;
  QRgb composerBorder = 0;
  QRgb accentContainer = 0;
  QRgb accent = 0;
  QRgb link = 0;
  QRgb ownText = 0;
  QRgb ownMuted = 0;
  QRgb incomingText = 0;
  QRgb mutedText = 0;

  // What a theme without chat colours falls back to: the graphite_copper sets.
  static TrivaloChatColors fallback(bool dark);

  // Each colour by the toolkit's channel interpolation.
  TrivaloChatColors lerp(const TrivaloChatColors& other, double t) const;

  bool operator==(const TrivaloChatColors&) const = default;
};

// The toolkit's colour interpolation: each channel a + (b − a)·t, truncated, clamped to 0…255.
QRgb lerpColor(QRgb a, QRgb b, double t);

}  // namespace trivalo::theme
