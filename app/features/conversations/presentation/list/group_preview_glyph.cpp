/*
 * Draws one of six named line icons as a path on a 24-unit grid and fits it to the item. The
 * setters and the size changes only ask for a repaint through update; paint rebuilds the path from
 * the current name each time and keeps nothing between calls.
 */
#include "features/conversations/presentation/list/group_preview_glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace trivalo::conversations {

GroupPreviewGlyph::GroupPreviewGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void GroupPreviewGlyph::setGlyph(const QString& glyph) {
    // An equal value stops here, so a binding that writes the same name again causes neither a
    // signal nor a repaint.
    if (_glyph == glyph) return;
    _glyph = glyph;
    emit glyphChanged();
    update();
}

void GroupPreviewGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

void GroupPreviewGlyph::paint(QPainter* painter) {
    const qreal side = std::min(width(), height());
    // An item without area has nothing to draw, and the scale further down would be zero.
    if (side <= 0) return;
    QPainterPath path;
    if (_glyph == QLatin1String("pin")) {
        path.moveTo(8.5, 3.5);
        path.lineTo(15.5, 3.5);
        path.moveTo(10, 3.5);
        path.lineTo(10, 9);
        path.lineTo(7, 13.5);
        path.lineTo(17, 13.5);
        path.lineTo(14, 9);
        path.lineTo(14, 3.5);
        path.moveTo(12, 13.5);
        path.lineTo(12, 20.5);
    } else if (_glyph == QLatin1String("mute")) {
        path.moveTo(4, 9);
        path.lineTo(8, 9);
        path.lineTo(13, 5);
        path.lineTo(13, 19);
        path.lineTo(8, 15);
        path.lineTo(4, 15);
        path.closeSubpath();
        path.moveTo(3.5, 3.5);
        path.lineTo(20.5, 20.5);
    } else if (_glyph == QLatin1String("archive")) {
        path.addRect(3.5, 4, 17, 4);
        path.moveTo(5, 8);
        path.lineTo(5, 20);
        path.lineTo(19, 20);
        path.lineTo(19, 8);
        path.moveTo(10, 12);
        path.lineTo(14, 12);
    } else if (_glyph == QLatin1String("favorite")) {
        // Ten points, 36 degrees apart, alternate between radius 9 and 3.8 to form a five-pointed
        // star. With y growing downwards, -pi/2 points up: i = 0 gives (12, 3.8) and i = 1 about
        // (14.2, 9.7).
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 == 0 ? 9 : 3.8;
            const qreal a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            const QPointF p(12 + r * std::cos(a), 12.8 + r * std::sin(a));
            if (i == 0) {
                path.moveTo(p);
            } else {
                path.lineTo(p);
            }
        }
        path.closeSubpath();
    } else if (_glyph == QLatin1String("select")) {
        path.addEllipse(QPointF(12, 12), 9, 9);
        path.moveTo(8, 12.5);
        path.lineTo(11, 15.5);
        path.lineTo(16.5, 9.5);
    } else if (_glyph == QLatin1String("leave")) {
        path.moveTo(10, 4);
        path.lineTo(5, 4);
        path.lineTo(5, 20);
        path.lineTo(10, 20);
        path.moveTo(10, 12);
        path.lineTo(20, 12);
        path.moveTo(16, 8);
        path.lineTo(20, 12);
        path.lineTo(16, 16);
    } else {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // Translating before scaling keeps the offset in item units. A 60 by 48 item has side 48, so
    // the grid moves 6 to the right and is doubled, and the 1.8 pen becomes 3.6 wide.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24, side / 24);
    painter->setPen(QPen(_color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

}  // namespace trivalo::conversations
