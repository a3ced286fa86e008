/*
 * Draws small one-colour marks from vector paths laid out on a 24 × 24 grid. For the current kind,
 * paint() takes one path to stroke and one to fill, scales the grid to the largest centred square
 * of the item and draws the strokes first, so fills lie on top. Changing the kind, the colour or
 * the size asks for a new paint.
 */
#include "features/conversations/presentation/list/conversation_page_glyph.h"

#include <QPainter>

#include <algorithm>

namespace trivalo::conversations {
namespace {

void line(QPainterPath& path, qreal x1, qreal y1, qreal x2, qreal y2) {
    // The moveTo starts a subpath of its own, so lines added one after another are not joined.
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
}

QPainterPath circle(qreal cx, qreal cy, qreal r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

// Three bumps over a flat base, as one outline.
QPainterPath cloud() {
    QPainterPath base;
    base.addRect(QRectF(7, 14.5, 10.5, 4.5));
    // simplified() merges the overlapping shapes into their outer contour; without it the stroke
    // could also trace edges inside the cloud. The side circles and the rectangle all end at y =
    // 19 (14.5 + 4.5), which gives the flat base.
    return base.united(circle(7, 14.5, 4.5)).united(circle(12.5, 10, 5.5)).united(circle(17.5, 14.5, 4.5)).simplified();
}

}  // namespace

ConversationPageGlyph::ConversationPageGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void ConversationPageGlyph::setKind(Kind kind) {
    // Setting the same value neither repaints nor signals, which also stops a binding from going
    // round in circles.
    if (_kind == kind) return;
    _kind = kind;
    update();
    emit kindChanged();
}

void ConversationPageGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    update();
    emit colorChanged();
}

QPainterPath ConversationPageGlyph::strokes(Kind kind) {
    QPainterPath path;
    // There is no default here, so a compiler that checks enum switches can point out a kind added
    // without strokes.
    switch (kind) {
    case Sort:
        line(path, 3, 6, 21, 6);
        line(path, 3, 12, 15, 12);
        line(path, 3, 18, 9, 18);
        break;
    case Tune:
        line(path, 3, 6, 21, 6);
        line(path, 3, 12, 21, 12);
        line(path, 3, 18, 21, 18);
        break;
    case Filter:
        break;
    case CreateFolder:
        path.moveTo(3, 6);
        path.lineTo(9, 6);
        path.lineTo(11, 8);
        path.lineTo(21, 8);
        path.lineTo(21, 19);
        path.lineTo(3, 19);
        path.closeSubpath();
        line(path, 12, 11, 12, 16);
        line(path, 9.5, 13.5, 14.5, 13.5);
        break;
    case AccountCircle:
        path.addEllipse(QPointF(12, 12), 9.5, 9.5);
        path.addEllipse(QPointF(12, 9.5), 3.2, 3.2);
        path.moveTo(6.2, 18.3);
        path.quadTo(12, 12.5, 17.8, 18.3);
        break;
    case Chevron:
        path.moveTo(9, 6);
        path.lineTo(15, 12);
        path.lineTo(9, 18);
        break;
    case CloudOff:
        path.addPath(cloud());
        line(path, 3, 3, 21, 21);
        break;
    case CloudSync:
        path.addPath(cloud());
        // arcMoveTo goes to the arc's start first; arcTo alone would draw a line from the cloud's
        // outline to it. The arc runs from 30° over 280° to 310°, leaving a gap of 80°.
        path.arcMoveTo(QRectF(10, 12, 5.2, 5.2), 30);
        path.arcTo(QRectF(10, 12, 5.2, 5.2), 30, 280);
        break;
    }
    return path;
}

QPainterPath ConversationPageGlyph::fills(Kind kind) {
    QPainterPath path;
    switch (kind) {
    case Tune:
        path.addEllipse(QPointF(15, 6), 2.5, 2.5);
        path.addEllipse(QPointF(8, 12), 2.5, 2.5);
        path.addEllipse(QPointF(13, 18), 2.5, 2.5);
        break;
    case Filter:
        path.moveTo(3, 5);
        path.lineTo(21, 5);
        path.lineTo(14, 13);
        path.lineTo(14, 19);
        path.lineTo(10, 21);
        path.lineTo(10, 13);
        path.closeSubpath();
        break;
    default:
        break;
    }
    return path;
}

void ConversationPageGlyph::paint(QPainter* painter) {
    const qreal side = std::min(width(), height());
    if (side <= 0) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    // The pen is scaled with the grid. An item of 60 × 48 has side 48: the drawing is shifted 6 to
    // the right, doubled, and its lines of width 2 come out 4 wide.
    painter->scale(side / 24, side / 24);
    painter->setPen(QPen(_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(strokes(_kind));
    painter->setPen(Qt::NoPen);
    painter->setBrush(_color);
    painter->drawPath(fills(_kind));
    painter->restore();
}

}  // namespace trivalo::conversations
