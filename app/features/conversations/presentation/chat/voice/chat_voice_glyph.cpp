/*
 * Paints its icons from paths on a 24-unit grid, stroked or filled according to the kind. A
 * changed kind, colour or size schedules a repaint; paint() then builds the path anew with shape()
 * and lets filled() decide which argument of the shared painter receives it.
 */
#include "features/conversations/presentation/chat/voice/chat_voice_glyph.h"

#include "core/icons/line_glyph.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace trivalo::conversations {

ChatVoiceGlyph::ChatVoiceGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void ChatVoiceGlyph::setKind(Kind kind) {
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    update();
}

void ChatVoiceGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

QPainterPath ChatVoiceGlyph::shape(Kind kind) {
    QPainterPath path;
    switch (kind) {
    case Play:
        path.moveTo(7, 4.5);
        path.lineTo(19.5, 12);
        path.lineTo(7, 19.5);
        path.closeSubpath();
        break;
    case Pause:
        // Two bars 4 units wide with a gap of 4, x = 6 to 10 and 14 to 18, so the pair is centred
        // on 12.
        path.addRoundedRect(QRectF(6, 5, 4, 14), 1, 1);
        path.addRoundedRect(QRectF(14, 5, 4, 14), 1, 1);
        break;
    case Reply:
        path.moveTo(9.5, 6);
        path.lineTo(4, 11);
        path.lineTo(9.5, 16);
        // The shaft starts half a unit inside the arrow's tip at x = 4, so its end does not stick
        // out past the corner.
        path.moveTo(4.5, 11);
        path.lineTo(14, 11);
        path.cubicTo(17.5, 11, 20, 13.5, 20, 17);
        path.lineTo(20, 19);
        break;
    case LetterT:
        path.moveTo(5, 5);
        path.lineTo(19, 5);
        path.moveTo(12, 5);
        path.lineTo(12, 20);
        path.moveTo(9, 20);
        path.lineTo(15, 20);
        break;
    case Photo:
        path.addRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
        path.addEllipse(QPointF(9, 10), 1.6, 1.6);
        path.moveTo(4, 18);
        path.lineTo(10, 13);
        path.lineTo(13.5, 16);
        path.lineTo(16, 14);
        path.lineTo(20.5, 18);
        break;
    case VideoCamera:
        path.addRoundedRect(QRectF(2.5, 6.5, 13, 11), 2, 2);
        path.moveTo(15.5, 10.5);
        path.lineTo(21, 7.5);
        path.lineTo(21, 16.5);
        path.lineTo(15.5, 13.5);
        break;
    case Microphone:
        // A corner radius of 3 on a width of 6 rounds both ends into half circles. The cradle
        // reaches down to y = 17.5, where the stem to 21 begins.
        path.addRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        path.moveTo(5.5, 11);
        path.cubicTo(5.5, 15, 8.5, 17.5, 12, 17.5);
        path.cubicTo(15.5, 17.5, 18.5, 15, 18.5, 11);
        path.moveTo(12, 17.5);
        path.lineTo(12, 21);
        break;
    }
    return path;
}

void ChatVoiceGlyph::paint(QPainter* painter) {
    // A filled shape goes in as the last argument with an empty stroke path; passed as strokes,
    // play and pause would show as outlines.
    if (filled(_kind)) {
        icons::paintLineGlyph(*painter, size(), _color, {}, shape(_kind));
    } else {
        icons::paintLineGlyph(*painter, size(), _color, shape(_kind));
    }
}

}  // namespace trivalo::conversations
