/*
 * Builds each icon as a path on a 24-unit grid and hands it to the shared line painter with the
 * item's size and colour. The setters store a value, signal the change and ask for a repaint, as
 * does a change of width or height. paint() calls strokes() for the current kind each time, so no
 * path is cached and nothing has to be rebuilt when a property moves.
 */
#include "features/conversations/presentation/chat/visuals/chat_visual_glyph.h"

#include "core/icons/line_glyph.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace trivalo::conversations {
namespace {

// A rounded speech bubble with its tail at the bottom left.
void speechBubble(QPainterPath& path, const QRectF& body) {
    path.addRoundedRect(body, 2.5, 2.5);
    // Both ends of the tail lie on the body's bottom edge, its tip 3 units below. For the body (3,
    // 4, 18, 13) that edge is at y = 17, so the tail runs (5, 17), (4, 20), (8, 17).
    path.moveTo(body.left() + 2, body.bottom());
    path.lineTo(body.left() + 1, body.bottom() + 3);
    path.lineTo(body.left() + 5, body.bottom());
}

}  // namespace

ChatVisualGlyph::ChatVisualGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void ChatVisualGlyph::setKind(Kind kind) {
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    update();
}

void ChatVisualGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

QPainterPath ChatVisualGlyph::strokes(Kind kind) {
    QPainterPath path;
    switch (kind) {
    case Forum:
        speechBubble(path, QRectF(2.5, 3, 13, 10));
        // The second bubble behind and below, its tail at the bottom right.
        path.moveTo(18.5, 7.5);
        // This outline stays open: it starts to the right of the first body's edge at x = 15.5 and
        // ends below its bottom at y = 13, so the two bubbles do not cross.
        path.lineTo(19.5, 7.5);
        path.quadTo(21, 7.5, 21, 9);
        path.lineTo(21, 21);
        path.lineTo(17.5, 17.5);
        path.lineTo(10, 17.5);
        path.quadTo(8.5, 17.5, 8.5, 16);
        path.lineTo(8.5, 16);
        break;
    case ChatBubble:
        speechBubble(path, QRectF(3, 4, 18, 13));
        path.moveTo(7, 9);
        path.lineTo(17, 9);
        path.moveTo(7, 12.5);
        path.lineTo(14, 12.5);
        break;
    case Smile:
        path.addEllipse(QPointF(12, 12), 9, 9);
        path.moveTo(8, 14);
        path.quadTo(12, 18, 16, 14);
        // With strokes of 2, a radius of 0.6 leaves no hole, so each eye shows as a solid dot.
        path.addEllipse(QPointF(9, 9.5), 0.6, 0.6);
        path.addEllipse(QPointF(15, 9.5), 0.6, 0.6);
        break;
    case File:
        path.moveTo(13.5, 3);
        path.lineTo(6.5, 3);
        path.quadTo(5, 3, 5, 4.5);
        path.lineTo(5, 19.5);
        path.quadTo(5, 21, 6.5, 21);
        path.lineTo(17.5, 21);
        path.quadTo(19, 21, 19, 19.5);
        path.lineTo(19, 8.5);
        path.closeSubpath();
        // The closing line above is the cut corner from (19, 8.5) to (13.5, 3); a new subpath from
        // there adds the fold.
        path.moveTo(13.5, 3);
        path.lineTo(13.5, 8.5);
        path.lineTo(19, 8.5);
        break;
    case Location:
        path.moveTo(12, 21.5);
        path.cubicTo(7, 15.5, 5, 12.5, 5, 9.5);
        path.cubicTo(5, 5.5, 8, 2.5, 12, 2.5);
        path.cubicTo(16, 2.5, 19, 5.5, 19, 9.5);
        path.cubicTo(19, 12.5, 17, 15.5, 12, 21.5);
        path.addEllipse(QPointF(12, 9.5), 2.5, 2.5);
        break;
    case Poll:
        path.addRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        path.moveTo(8.5, 16);
        path.lineTo(8.5, 12);
        path.moveTo(12, 16);
        path.lineTo(12, 8);
        path.moveTo(15.5, 16);
        path.lineTo(15.5, 10.5);
        break;
    case Contact:
        path.addEllipse(QPointF(12, 8.5), 3.5, 3.5);
        path.moveTo(5, 20);
        path.cubicTo(5, 15.5, 8.5, 14, 12, 14);
        path.cubicTo(15.5, 14, 19, 15.5, 19, 20);
        break;
    }
    return path;
}

void ChatVisualGlyph::paint(QPainter* painter) { icons::paintLineGlyph(*painter, size(), _color, strokes(_kind)); }

}  // namespace trivalo::conversations
