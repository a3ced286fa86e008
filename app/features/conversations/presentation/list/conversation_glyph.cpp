/*
 * Turns an icon kind into two vector paths on a 24 by 24 grid, one to be stroked and one to be
 * filled, and paints both in the item's colour. Small helpers append lines, outlines and circles;
 * `strokes` and `fills` pick the shapes and give an empty path when a kind has nothing in that
 * layer. Setters and size changes merely schedule a repaint, and `paint` then builds the paths
 * anew.
 */
#include "features/conversations/presentation/list/conversation_glyph.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trivalo::conversations {
namespace {

void line(QPainterPath& path, qreal x1, qreal y1, qreal x2, qreal y2) {
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
}

// The list needs at least one point, because the first is read without a check. A single point
// moves the pen and draws no segment.
void polyline(QPainterPath& path, std::initializer_list<QPointF> points) {
    path.moveTo(*points.begin());
    for (auto point = points.begin() + 1; point != points.end(); ++point) path.lineTo(*point);
}

// `polyline` starts a new subpath, so closing it joins the ends of this polygon alone and leaves
// shapes added earlier as they are.
void polygon(QPainterPath& path, std::initializer_list<QPointF> points) {
    polyline(path, points);
    path.closeSubpath();
}

QPainterPath circle(qreal cx, qreal cy, qreal r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

// Three bumps over a flat base as one outline, so that the stroke does not cross the inside.
QPainterPath cloud() {
    QPainterPath base;
    base.addRect(QRectF(7, 14.5, 10.5, 4.5));
    // The pieces overlap by design: the base spans y 14.5 to 19, the outer circles also end at
    // 14.5 + 4.5 = 19, and the middle one reaches down to 10 + 5.5 = 15.5, below the base's upper
    // edge. A smaller middle circle could leave a hole.
    return base.united(circle(7, 14.5, 4.5)).united(circle(12.5, 10, 5.5)).united(circle(17.5, 14.5, 4.5)).simplified();
}

}  // namespace

ConversationGlyph::ConversationGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    // A new size is a new texture, which the painted item fills only once it is asked to.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void ConversationGlyph::setKind(Kind kind) {
    // An equal value ends here without signal or repaint, which also stops a QML binding that
    // writes the value back from going round in circles.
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

void ConversationGlyph::setOutlined(bool outlined) {
    if (_outlined == outlined) return;
    _outlined = outlined;
    emit outlinedChanged();
    update();
}

QPainterPath ConversationGlyph::strokes(Kind kind) {
    QPainterPath path;
    switch (kind) {
    case Pin:
        line(path, 12, 15, 12, 22);
        break;
    case Muted:
        line(path, 16, 9, 22, 15);
        line(path, 22, 9, 16, 15);
        break;
    case Star:
    case Call:
    case Video:
    case Filter:
        break;
    case SearchOff:
        path.addEllipse(QPointF(10, 10), 6, 6);
        line(path, 14.5, 14.5, 20.5, 20.5);
        // The slash from (3, 3) to (21, 21) marks the off kinds; `FilterOff` and `CloudOff` use
        // the same coordinates, so keep them in step.
        line(path, 3, 3, 21, 21);
        break;
    case FilterOff:
        polygon(path, {{4, 5}, {20, 5}, {14, 12}, {14, 19}, {10, 17}, {10, 12}});
        line(path, 3, 3, 21, 21);
        break;
    case ExpandLess:
        polyline(path, {{7, 14.5}, {12, 9.5}, {17, 14.5}});
        break;
    case ExpandMore:
        polyline(path, {{7, 9.5}, {12, 14.5}, {17, 9.5}});
        break;
    case ChevronRight:
        polyline(path, {{9, 6}, {15, 12}, {9, 18}});
        break;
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
    case CreateFolder:
        polygon(path, {{3, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 19}, {3, 19}});
        line(path, 12, 11, 12, 16);
        line(path, 9.5, 13.5, 14.5, 13.5);
        break;
    case AccountCircle:
        path.addEllipse(QPointF(12, 12), 9.5, 9.5);
        path.addEllipse(QPointF(12, 9.5), 3.2, 3.2);
        // Without this move the curve would continue from the head's ellipse. The curve peaks
        // halfway, at y = (18.3 + 12.5) / 2 = 15.4.
        path.moveTo(6.2, 18.3);
        path.quadTo(12, 12.5, 17.8, 18.3);
        break;
    case CloudOff:
        path.addPath(cloud());
        line(path, 3, 3, 21, 21);
        break;
    case CloudSync:
        path.addPath(cloud());
        // `arcTo` draws a line from the current point to the start of its arc, so the pen is first
        // placed there. The arc starts at 30 degrees and sweeps 280, leaving a gap of 80.
        path.arcMoveTo(QRectF(10, 12, 5.2, 5.2), 30);
        path.arcTo(QRectF(10, 12, 5.2, 5.2), 30, 280);
        break;
    case Archive:
        path.addRect(3.5, 4, 17, 4);
        // The box is left open at the top, where the lower edge of the lid, at y 4 + 4 = 8, closes
        // it.
        polyline(path, {{5, 8}, {5, 20}, {19, 20}, {19, 8}});
        line(path, 10, 12, 14, 12);
        break;
    case Select:
        path.addEllipse(QPointF(12, 12), 9, 9);
        polyline(path, {{8, 12.5}, {11, 15.5}, {16.5, 9.5}});
        break;
    case Leave:
        polyline(path, {{10, 4}, {5, 4}, {5, 20}, {10, 20}});
        line(path, 10, 12, 20, 12);
        polyline(path, {{16, 8}, {20, 12}, {16, 16}});
        break;
    }
    return path;
}

QPainterPath ConversationGlyph::fills(Kind kind) {
    QPainterPath path;
    switch (kind) {
    case Pin:
        polygon(path, {{8, 3}, {16, 3}, {16, 5}, {15, 5}, {15, 10}, {18, 13}, {18, 15}, {6, 15}, {6, 13}, {9, 10},
                       {9, 5}, {8, 5}});
        break;
    case Muted:
        polygon(path, {{3, 9}, {7, 9}, {12, 4}, {12, 20}, {7, 15}, {3, 15}});
        break;
    case Star:
        for (int i = 0; i < 10; ++i) {
            // Ten points, 36 degrees apart, alternate between the outer and the inner radius,
            // starting straight up because y grows downwards. For i = 0 that gives (12, 2.3), for
            // i = 1 about (14.7, 9.1). The centre sits at 12.8 since a five-pointed star reaches
            // less far down than up; its lowest tips end near 21.3.
            const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            const qreal radius = i % 2 == 0 ? 10.5 : 4.6;
            const QPointF point(12 + radius * std::cos(angle), 12.8 + radius * std::sin(angle));
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        path.closeSubpath();
        break;
    case Call:
        path.moveTo(6.6, 10.8);
        path.cubicTo(8.0, 13.6, 10.4, 16.0, 13.2, 17.4);
        path.lineTo(15.4, 15.2);
        path.cubicTo(15.7, 14.9, 16.1, 14.8, 16.4, 14.9);
        path.cubicTo(17.5, 15.3, 18.7, 15.5, 20.0, 15.5);
        path.cubicTo(20.6, 15.5, 21.0, 15.9, 21.0, 16.5);
        path.lineTo(21.0, 20.0);
        path.cubicTo(21.0, 20.6, 20.6, 21.0, 20.0, 21.0);
        path.cubicTo(10.6, 21.0, 3.0, 13.4, 3.0, 4.0);
        path.cubicTo(3.0, 3.4, 3.4, 3.0, 4.0, 3.0);
        path.lineTo(7.5, 3.0);
        path.cubicTo(8.1, 3.0, 8.5, 3.4, 8.5, 4.0);
        path.cubicTo(8.5, 5.3, 8.7, 6.5, 9.1, 7.6);
        path.cubicTo(9.2, 7.9, 9.1, 8.3, 8.8, 8.6);
        path.closeSubpath();
        break;
    case Video:
        path.addRoundedRect(QRectF(2, 6, 14, 12), 2, 2);
        polygon(path, {{17, 10.5}, {22, 7}, {22, 17}, {17, 13.5}});
        break;
    case Tune:
        path.addEllipse(QPointF(15, 6), 2.5, 2.5);
        path.addEllipse(QPointF(8, 12), 2.5, 2.5);
        path.addEllipse(QPointF(13, 18), 2.5, 2.5);
        break;
    case Filter:
        polygon(path, {{3, 5}, {21, 5}, {14, 13}, {14, 19}, {10, 21}, {10, 13}});
        break;
    case SearchOff:
    case FilterOff:
    case ExpandLess:
    case ExpandMore:
    case ChevronRight:
    case Sort:
    case CreateFolder:
    case AccountCircle:
    case CloudOff:
    case CloudSync:
    case Archive:
    case Select:
    case Leave:
        break;
    }
    return path;
}

void ConversationGlyph::paint(QPainter* painter) {
    const qreal side = std::min(width(), height());
    if (side <= 0) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Centres the square in the longer direction, then maps the grid onto it. An item of 48 by 32
    // has side 32, moves by (8, 0) and scales by 32 / 24, so the pen of width 2 comes out about
    // 2.7 wide.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24, side / 24);
    // Lines under areas: the order shifts the blended pixels where the two meet, and the recorded
    // drawings (and every screen that shows them) expect this one.
    const QPen pen(_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(strokes(_kind));
    // Filled areas are drawn without the pen, which would otherwise widen them by one grid unit
    // all round. When outlined, the pen and the empty brush from the strokes stay in force, so the
    // same path appears as a contour.
    if (!_outlined) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(_color);
    }
    painter->drawPath(fills(_kind));
    painter->restore();
}

}  // namespace trivalo::conversations
