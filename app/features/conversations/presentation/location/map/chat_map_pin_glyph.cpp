#include "features/conversations/presentation/location/map/chat_map_pin_glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace trivalo::conversations {

namespace {

// The pin on a 24-unit square: a round head whose sides meet in the point below.
QPainterPath pinPath() {
    QPainterPath path;
    path.moveTo(12, 2);
    path.cubicTo(8.13, 2, 5, 5.13, 5, 9);
    path.cubicTo(5, 14.25, 12, 22, 12, 22);
    path.cubicTo(12, 22, 19, 14.25, 19, 9);
    path.cubicTo(19, 5.13, 15.87, 2, 12, 2);
    path.closeSubpath();
    return path;
}

}  // namespace

ChatMapPinGlyph::ChatMapPinGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ChatMapPinGlyph::setColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    update();
    emit colorChanged();
}

void ChatMapPinGlyph::setOff(bool off) {
    if (off == _off) return;
    _off = off;
    update();
    emit offChanged();
}

void ChatMapPinGlyph::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    if (side <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24.0, side / 24.0);
    const QPainterPath pin = pinPath();
    // A blur of about 4 pixels, as rings of fading black under the pin.
    painter->setPen(Qt::NoPen);
    for (int ring = 4; ring >= 1; --ring) {
        QPainterPathStroker stroker;
        stroker.setWidth(ring * 24.0 / side * 2);
        painter->setBrush(QColor(0, 0, 0, 14));
        painter->drawPath((stroker.createStroke(pin) + pin).translated(0, 0.6));
    }
    QPainterPath shape = pin;
    if (_off) {
        // The slash of the off form, with a gap cut beside it so it reads over the pin.
        QPainterPath slash;
        slash.moveTo(3.3, 4.7);
        slash.lineTo(4.7, 3.3);
        slash.lineTo(20.7, 19.3);
        slash.lineTo(19.3, 20.7);
        slash.closeSubpath();
        QPainterPathStroker gap;
        gap.setWidth(1.6);
        shape = shape.subtracted(gap.createStroke(slash) + slash).united(slash);
    }
    painter->setBrush(_color);
    painter->drawPath(shape);
}

}  // namespace trivalo::conversations
