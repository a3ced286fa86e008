/*
 * Paints one of five line glyphs, each drawn in coordinates of a 24 by 24 grid that is fitted to
 * the item at paint time. The setters and size changes only ask for a repaint; `paint` then reads
 * the stored kind and colour, so several changes before a frame can share one drawing.
 */
#include "features/conversations/presentation/chat/composer/chat_composer_glyph.h"

#include <QPainter>
#include <QPainterPath>

namespace trivalo::conversations {

ChatComposerGlyph::ChatComposerGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

// Setting the value already held ends here, so a binding that writes it back causes neither a
// signal nor a repaint.
void ChatComposerGlyph::setKind(Kind kind) {
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    update();
}

void ChatComposerGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

void ChatComposerGlyph::paint(QPainter* painter) {
    const qreal side = std::min(width(), height());
    if (side <= 0) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The shift must come before the scale, as it is measured in item units. In a 60 by 48 item
    // the side is 48, the shift 6 and the scale 2, so grid point (4, 11) lands on (14, 22).
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24.0, side / 24.0);
    // The width is in grid units and grows with the glyph. The round cap also turns each
    // `drawPoint` below into a round dot.
    QPen pen(_color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    switch (_kind) {
        case Reply: {
            QPainterPath arrow;
            arrow.moveTo(9, 6);
            arrow.lineTo(4, 11);
            arrow.lineTo(9, 16);
            painter->drawPath(arrow);
            QPainterPath tail;
            tail.moveTo(4, 11);
            tail.lineTo(14, 11);
            tail.cubicTo(18, 11, 20, 13.5, 20, 18);
            painter->drawPath(tail);
            break;
        }
        case Sticker: {
            // A square sheet with its lower right corner peeled over.
            QPainterPath sheet;
            sheet.moveTo(14, 20);
            sheet.lineTo(7, 20);
            sheet.quadTo(4, 20, 4, 17);
            sheet.lineTo(4, 7);
            sheet.quadTo(4, 4, 7, 4);
            sheet.lineTo(17, 4);
            sheet.quadTo(20, 4, 20, 7);
            sheet.lineTo(20, 14);
            // Closing draws the diagonal from (20, 14) back to (14, 20); the peel starts and ends
            // on those same two points.
            sheet.closeSubpath();
            painter->drawPath(sheet);
            QPainterPath peel;
            peel.moveTo(20, 14);
            peel.lineTo(16, 14);
            peel.quadTo(14, 14, 14, 16);
            peel.lineTo(14, 20);
            painter->drawPath(peel);
            painter->drawPoint(QPointF(9.5, 9.5));
            painter->drawPoint(QPointF(14.5, 9.5));
            break;
        }
        case Microphone: {
            painter->drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
            QPainterPath cup;
            cup.moveTo(6, 11);
            // The curve's lowest point is y = 16.625, so the stem starting at 16.5 meets it
            // without a gap.
            cup.cubicTo(6, 18.5, 18, 18.5, 18, 11);
            painter->drawPath(cup);
            painter->drawLine(QPointF(12, 16.5), QPointF(12, 20.5));
            painter->drawLine(QPointF(9, 20.5), QPointF(15, 20.5));
            break;
        }
        case VoiceKeyboard: {
            // A small microphone over a keyboard: speech that becomes typed text.
            painter->drawRoundedRect(QRectF(10, 2, 4, 7), 2, 2);
            QPainterPath cup;
            cup.moveTo(8, 7);
            cup.cubicTo(8, 11, 16, 11, 16, 7);
            painter->drawPath(cup);
            painter->drawRoundedRect(QRectF(3, 13, 18, 8), 1.5, 1.5);
            for (const qreal x : {7.0, 10.5, 14.0, 17.5}) painter->drawPoint(QPointF(x - 0.5, 16));
            painter->drawLine(QPointF(8, 18.5), QPointF(16, 18.5));
            break;
        }
        case ProgressRing: {
            // Three quarters of a circle; the view turns it while a send runs.
            pen.setWidthF(2.6);
            // The painter holds its own copy of the pen, so the new width counts only once it is
            // set again.
            painter->setPen(pen);
            // Angles are in sixteenths of a degree: from twelve o'clock, clockwise to nine,
            // leaving the upper left quarter open.
            painter->drawArc(QRectF(3, 3, 18, 18), 90 * 16, -270 * 16);
            break;
        }
    }
    painter->restore();
}

}  // namespace trivalo::conversations
