/*
 * Draws glyphs given in grid units at whatever size the item has, by moving the painter instead of
 * the paths.
 */
#include "core/icons/line_glyph.h"

#include "core/icons/trivalo_icon_painter.h"

#include <QPainter>

#include <algorithm>

namespace trivalo::icons {

bool moveOntoLineGlyphGrid(QPainter& painter, const QSizeF& size) {
    const qreal side = std::min(size.width(), size.height());
    if (side <= 0) return false;
    painter.setRenderHint(QPainter::Antialiasing);
    // The shift comes before the scale, so it is in item units: a 48 by 24 item has side 24 and
    // moves 12 to the right.
    painter.translate((size.width() - side) / 2, (size.height() - side) / 2);
    painter.scale(side / trivaloIconGridSize, side / trivaloIconGridSize);
    return true;
}

QPen lineGlyphPen(const QColor& color) { return QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void paintLineGlyph(QPainter& painter, const QSizeF& size, const QColor& color, const QPainterPath& lines,
                    const QPainterPath& solid) {
    // Saved outside the size check, so the restore below matches it even for an empty item.
    painter.save();
    if (moveOntoLineGlyphGrid(painter, size)) {
        painter.setPen(lineGlyphPen(color));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(lines);
        if (!solid.isEmpty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPath(solid);
        }
    }
    painter.restore();
}

}  // namespace trivalo::icons
