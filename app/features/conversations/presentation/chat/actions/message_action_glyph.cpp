/*
 * Draws the icon of a message action as vector strokes inside a Qt Quick item. The setters store
 * the kind, the fill flag and the colour, and ask for a repaint only when the value really
 * changes. Painting then builds the path for the current kind on a 24-unit grid, after the shared
 * line-glyph helper has mapped that grid onto the item's size. The path is rebuilt on each paint,
 * so no cached shape has to be kept in step with the kind.
 */
#include "features/conversations/presentation/chat/actions/message_action_glyph.h"

#include "core/icons/line_glyph.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trivalo::conversations {

MessageActionGlyph::MessageActionGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    // The strokes are scaled to the item, so a new width or height needs a new painting.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void MessageActionGlyph::setKind(Kind kind) {
    // An equal value returns before the signal, so a binding that writes the same kind again
    // causes neither a notification nor a repaint.
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    update();
}

void MessageActionGlyph::setFilled(bool filled) {
    if (_filled == filled) return;
    _filled = filled;
    emit filledChanged();
    update();
}

void MessageActionGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

QPainterPath MessageActionGlyph::strokes(Kind kind) {
    QPainterPath path;
    switch (kind) {
    case Reply:
        // An arrow bending back to the left.
        path.moveTo(10, 5);
        path.lineTo(4, 11);
        path.lineTo(10, 17);
        path.moveTo(4, 11);
        path.lineTo(14, 11);
        // The control point (20, 11) is where the shaft and the tail would meet, which rounds that
        // corner without a kink.
        path.quadTo(20, 11, 20, 17);
        path.lineTo(20, 19);
        break;
    case Forward:
        path.moveTo(14, 5);
        path.lineTo(20, 11);
        path.lineTo(14, 17);
        path.moveTo(20, 11);
        path.lineTo(10, 11);
        path.quadTo(4, 11, 4, 17);
        path.lineTo(4, 19);
        break;
    case Edit:
        // An outlined pencil.
        path.moveTo(4, 20);
        path.lineTo(5, 15.5);
        path.lineTo(15.5, 5);
        path.lineTo(19, 8.5);
        path.lineTo(8.5, 19);
        path.closeSubpath();
        path.moveTo(13, 7.5);
        path.lineTo(16.5, 11);
        break;
    case Delete:
        // An outlined bin.
        path.moveTo(4, 7);
        path.lineTo(20, 7);
        path.moveTo(9, 7);
        path.lineTo(9, 4);
        path.lineTo(15, 4);
        path.lineTo(15, 7);
        path.moveTo(6, 7);
        path.lineTo(7, 20);
        path.lineTo(17, 20);
        path.lineTo(18, 7);
        path.moveTo(10, 11);
        path.lineTo(10, 16);
        path.moveTo(14, 11);
        path.lineTo(14, 16);
        break;
    case Star: {
        // Five points on a circle of 9.5, the inner corners on one of 4.
        for (int i = 0; i < 10; ++i) {
            // Even steps land on the outer circle, odd ones on the inner, 36 degrees apart. Step 0
            // points straight up at (12, 3); step 1 has radius 4 and lands near (14.35, 9.26).
            const double radius = i % 2 == 0 ? 9.5 : 4.0;
            const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            const QPointF point(12 + radius * std::cos(angle), 12.5 + radius * std::sin(angle));
            if (i == 0) path.moveTo(point);
            else path.lineTo(point);
        }
        path.closeSubpath();
        break;
    }
    case Pin:
        path.moveTo(9, 3);
        path.lineTo(15, 3);
        path.lineTo(14, 10);
        path.lineTo(18, 15);
        path.lineTo(6, 15);
        path.lineTo(10, 10);
        path.closeSubpath();
        path.moveTo(12, 15);
        path.lineTo(12, 21);
        break;
    case Tune:
        // Three sliders.
        for (const double y : {6.0, 12.0, 18.0}) {
            path.moveTo(4, y);
            path.lineTo(20, y);
        }
        path.addEllipse(QPointF(15, 6), 2, 2);
        path.addEllipse(QPointF(8, 12), 2, 2);
        path.addEllipse(QPointF(13, 18), 2, 2);
        break;
    }
    return path;
}

void MessageActionGlyph::paint(QPainter* painter) {
    painter->save();
    // When the helper returns false nothing is drawn; save and restore enclose both outcomes, so
    // the painter leaves as it came.
    if (icons::moveOntoLineGlyphGrid(*painter, size())) {
        painter->setPen(icons::lineGlyphPen(_color));
        // The flag counts for these two kinds only. QPainter closes open subpaths when it fills,
        // so a brush on the reply arrow would paint solid patches between its strokes.
        const bool fills = _filled && (_kind == Star || _kind == Pin);
        painter->setBrush(fills ? QBrush(_color) : Qt::NoBrush);
        painter->drawPath(strokes(_kind));
    }
    painter->restore();
}

}  // namespace trivalo::conversations
