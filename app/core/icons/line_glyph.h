#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QSizeF>

class QPainter;

namespace trivalo::icons {

// The screens' small line glyphs: round lines two units wide on the 24-unit icon grid, the grid
// centred in the item and scaled to its shorter side.

// Moves and scales the painter onto the grid for an item of `size`; false (nothing changed) for
// an empty item.
bool moveOntoLineGlyphGrid(QPainter& painter, const QSizeF& size);

// The pen of those lines.
QPen lineGlyphPen(const QColor& color);

// A whole glyph: `lines` in the pen, then `solid` filled, leaving the painter as it was.
void paintLineGlyph(QPainter& painter, const QSizeF& size, const QColor& color, const QPainterPath& lines,
                    const QPainterPath& solid = {});

}  // namespace trivalo::icons
