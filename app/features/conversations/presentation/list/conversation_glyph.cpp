#include "features/conversations/presentation/list/conversation_glyph.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace trivalo::conversations {

ConversationGlyph::ConversationGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(24, 24);
}

void ConversationGlyph::setKind(Kind kind) {
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    update();
}

void ConversationGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

QPainterPath ConversationGlyph::path(Kind kind, bool strokes) {
    QPainterPath p;
    switch (kind) {
    case Pin:
        if (strokes) {
            p.moveTo(12, 15);
            p.lineTo(12, 22);
        } else {
            p.moveTo(8, 3);
            p.lineTo(16, 3);
            p.lineTo(16, 5);
            p.lineTo(15, 5);
            p.lineTo(15, 10);
            p.lineTo(18, 13);
            p.lineTo(18, 15);
            p.lineTo(6, 15);
            p.lineTo(6, 13);
            p.lineTo(9, 10);
            p.lineTo(9, 5);
            p.lineTo(8, 5);
            p.closeSubpath();
        }
        break;
    case Muted:
        if (strokes) {
            p.moveTo(16, 9);
            p.lineTo(22, 15);
            p.moveTo(22, 9);
            p.lineTo(16, 15);
        } else {
            p.moveTo(3, 9);
            p.lineTo(7, 9);
            p.lineTo(12, 4);
            p.lineTo(12, 20);
            p.lineTo(7, 15);
            p.lineTo(3, 15);
            p.closeSubpath();
        }
        break;
    case Star:
        if (!strokes) {
            for (int i = 0; i < 10; ++i) {
                const double angle = -M_PI / 2 + i * M_PI / 5;
                const double radius = i % 2 == 0 ? 10.5 : 4.6;
                const QPointF point(12 + radius * std::cos(angle), 12.8 + radius * std::sin(angle));
                if (i == 0)
                    p.moveTo(point);
                else
                    p.lineTo(point);
            }
            p.closeSubpath();
        }
        break;
    case Call:
        if (!strokes) {
            p.moveTo(6.6, 10.8);
            p.cubicTo(8.0, 13.6, 10.4, 16.0, 13.2, 17.4);
            p.lineTo(15.4, 15.2);
            p.cubicTo(15.7, 14.9, 16.1, 14.8, 16.4, 14.9);
            p.cubicTo(17.5, 15.3, 18.7, 15.5, 20.0, 15.5);
            p.cubicTo(20.6, 15.5, 21.0, 15.9, 21.0, 16.5);
            p.lineTo(21.0, 20.0);
            p.cubicTo(21.0, 20.6, 20.6, 21.0, 20.0, 21.0);
            p.cubicTo(10.6, 21.0, 3.0, 13.4, 3.0, 4.0);
            p.cubicTo(3.0, 3.4, 3.4, 3.0, 4.0, 3.0);
            p.lineTo(7.5, 3.0);
            p.cubicTo(8.1, 3.0, 8.5, 3.4, 8.5, 4.0);
            p.cubicTo(8.5, 5.3, 8.7, 6.5, 9.1, 7.6);
            p.cubicTo(9.2, 7.9, 9.1, 8.3, 8.8, 8.6);
            p.closeSubpath();
        }
        break;
    case Video:
        if (!strokes) {
            p.addRoundedRect(QRectF(2, 6, 14, 12), 2, 2);
            p.moveTo(17, 10.5);
            p.lineTo(22, 7);
            p.lineTo(22, 17);
            p.lineTo(17, 13.5);
            p.closeSubpath();
        }
        break;
    case SearchOff:
        if (strokes) {
            p.addEllipse(QPointF(10, 10), 6, 6);
            p.moveTo(14.5, 14.5);
            p.lineTo(20.5, 20.5);
            p.moveTo(3, 3);
            p.lineTo(21, 21);
        }
        break;
    case FilterOff:
        if (strokes) {
            p.moveTo(4, 5);
            p.lineTo(20, 5);
            p.lineTo(14, 12);
            p.lineTo(14, 19);
            p.lineTo(10, 17);
            p.lineTo(10, 12);
            p.closeSubpath();
            p.moveTo(3, 3);
            p.lineTo(21, 21);
        }
        break;
    case ExpandLess:
        if (strokes) {
            p.moveTo(7, 14.5);
            p.lineTo(12, 9.5);
            p.lineTo(17, 14.5);
        }
        break;
    case ExpandMore:
        if (strokes) {
            p.moveTo(7, 9.5);
            p.lineTo(12, 14.5);
            p.lineTo(17, 9.5);
        }
        break;
    }
    return p;
}

void ConversationGlyph::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    if (side <= 0) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24.0, side / 24.0);
    painter->setPen(Qt::NoPen);
    painter->setBrush(_color);
    painter->drawPath(path(_kind, false));
    QPen pen(_color, 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path(_kind, true));
    painter->restore();
}

}  // namespace trivalo::conversations
