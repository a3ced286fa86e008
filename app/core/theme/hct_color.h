#pragma once

#include <QRgb>

namespace trivalo::theme {

// A colour in hue, chroma and tone: CAM16 hue and chroma under standard viewing conditions,
// and L* tone. The seeded colour scheme reasons in this space because equal tone steps look
// like equal lightness steps whatever the hue, which plain RGB or HSL cannot promise.
class HctColor {
 public:
  // The sRGB colour closest to the requested values: chroma is reduced when the hue and
  // tone cannot carry it; the tone is kept.
  static HctColor from(double hue, double chroma, double tone);
  static HctColor fromArgb(QRgb argb);

  QRgb argb() const { return _argb; }
  double hue() const { return _hue; }
  double chroma() const { return _chroma; }
  double tone() const { return _tone; }

 private:
  explicit HctColor(QRgb argb);

  QRgb _argb;
  double _hue;
  double _chroma;
  double _tone;
};

// A hue and chroma whose tones (0 black … 100 white) are taken on demand.
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}

  QRgb tone(double tone) const;
  double hue() const { return _hue; }
  double chroma() const { return _chroma; }

 private:
  double _hue;
  double _chroma;
};

// WCAG contrast arithmetic over tones.
namespace contrast {
double ratioOfTones(double toneA, double toneB);
// The tone that reaches the ratio against `tone` on the lighter (darker) side, or -1.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);
// Like lighter/darker, but 100 (0) when the ratio cannot be reached.
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);
}  // namespace contrast

// L* of a colour and the relative luminance Y (0 … 100) behind it.
double lstarFromArgb(QRgb argb);
double yFromLstar(double lstar);

}  // namespace trivalo::theme
