#pragma once

#include <QImage>
#include <QRgb>

namespace trivalo::conversations {

// The dark theme's colour matrix on one unpremultiplied pixel: rows for red, green, blue and alpha
// over (r, g, b, a, 1) in 0–255, each result clamped.
QRgb darkMapPixel(QRgb pixel);

// A tile drawn through darkMapPixel. Done once per decoded tile rather than in a shader, which the
// software renderer does not run.
QImage darkMapTile(const QImage& tile);

}  // namespace trivalo::conversations
