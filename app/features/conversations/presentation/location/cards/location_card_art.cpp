/*
 * Paints the card's picture area and its small icons with QPainter paths. Setters and size changes
 * only request an update; the paint methods then build the paths from the current state. The
 * cover's geometry is computed for the area's size and turned as a whole, while the icons are
 * fixed drawings on a 24-unit grid that are scaled to the item. The path helpers are static and
 * depend only on their arguments.
 */
#include "features/conversations/presentation/location/cards/location_card_art.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace trivalo::conversations {

namespace {

const QColor coverGround = QColor::fromRgba(0xFF19262C);
const QColor coverBlock = QColor::fromRgba(0xFF23323A);
const QColor coverRoad = QColor::fromRgba(0xFF35454D);
constexpr double coverTurn = -0.26;  // radians, about the top-left corner

// A rectangle with only its top corners rounded.
QPainterPath topRounded(const QRectF& box, double radius) {
    // The radius is limited so the two arcs neither overlap nor reach below the box: radius 13 in
    // a box 20 wide and 8 high becomes min(13, 10, 8) = 8.
    const double r = std::min({radius, box.width() / 2, box.height()});
    QPainterPath path;
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.left(), box.top() + r);
    // Qt measures arc angles counter-clockwise from three o'clock, so starting at 180 and sweeping
    // -90 runs clockwise from the left edge to the top edge.
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(box.right() - r, box.top());
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    return path;
}

}  // namespace

LocationCardArt::LocationCardArt(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void LocationCardArt::setImageVariant(const QVariant& image) {
    QImage next = image.value<QImage>();
    // Only a change from no image to no image is skipped. Two real images are not compared, so
    // setting the same one again still signals and repaints.
    if (next.isNull() && _image.isNull()) return;
    _image = std::move(next);
    emit imageChanged();
    update();
}

void LocationCardArt::setRadius(double radius) {
    if (_radius == radius) return;
    _radius = radius;
    emit radiusChanged();
    update();
}

QPainterPath LocationCardArt::coverBlocks(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    // The grid repeats every 47 by 35 units, leaving gaps of 9 and 8 between blocks. It overshoots
    // the area because the turn would otherwise bare its corners. For 300 by 150, the bottom right
    // corner lies at about y = 222 before the turn and the rows run on while y < 315; the bottom
    // left corner lies at about x = -39 and the first block starts at -81.
    for (double x = -85; x < w + 110; x += 47) {
        for (double y = -45; y < 0.3 * w + h + 75; y += 35) path.addRoundedRect(QRectF(x + 4, y + 4, 38, 27), 3, 3);
    }
    return path;
}

QPainterPath LocationCardArt::coverRoads(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    // The ends are placed outside the area so the flat caps stay hidden. For 300 by 150, this road
    // runs from (-35, 93) to (390, 165) and the other from (108, -25) to (147, 300).
    path.moveTo(-35, 0.62 * h);
    path.lineTo(w + 90, 1.1 * h);
    path.moveTo(0.36 * w, -25);
    path.lineTo(0.49 * w, 2 * h);
    return path;
}

QRectF LocationCardArt::fitted(QSizeF picture, QRectF box) {
    // An empty picture would divide by zero below, so it gets an empty rectangle.
    if (picture.isEmpty() || box.isEmpty()) return {};
    // The smaller ratio keeps the whole picture visible: 400 by 200 in a 300 by 100 box gives
    // min(0.75, 0.5) = 0.5, so it is shown 200 by 100 with 50 free on each side.
    const double scale = std::min(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF shown = picture * scale;
    return QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

void LocationCardArt::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty()) return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    if (_image.isNull()) {
        outline.addRoundedRect(box, _radius, _radius);
    } else {
        outline = topRounded(box, _radius);
    }
    // The clip is set before the turn, so the rounded corners stay aligned with the item while the
    // cover rotates beneath them.
    painter->setClipPath(outline);
    // With an image, this ground also fills the bars that fitting leaves beside or above it.
    painter->fillRect(box, coverGround);
    if (!_image.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(fitted(QSizeF(_image.size()), box), _image);
        return;
    }
    painter->save();
    // QPainter takes degrees, so -0.26 radians becomes about -14.9, which is counter-clockwise on
    // screen.
    painter->rotate(coverTurn * 180 / M_PI);
    painter->fillPath(coverBlocks(box.size()), coverBlock);
    QPen road(coverRoad, 3);
    road.setCapStyle(Qt::FlatCap);
    painter->strokePath(coverRoads(box.size()), road);
    painter->restore();
}

LocationCardGlyph::LocationCardGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void LocationCardGlyph::setKind(Kind kind) {
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    update();
}

void LocationCardGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

QPainterPath LocationCardGlyph::strokes(Kind kind) {
    QPainterPath path;
    switch (kind) {
    // This kind has no outline; its whole shape comes from fills.
    case Place:
        break;
    case OpenInFull:
        path.moveTo(14, 4);
        path.lineTo(20, 4);
        path.lineTo(20, 10);
        path.moveTo(20, 4);
        path.lineTo(13.5, 10.5);
        path.moveTo(10, 20);
        path.lineTo(4, 20);
        path.lineTo(4, 14);
        path.moveTo(4, 20);
        path.lineTo(10.5, 13.5);
        break;
    case Signal:
        // arcTo draws a line from the current position to the arc's start, so arcMoveTo goes there
        // first to keep the four waves separate. Sweeping 90 from 135 gives a left wave, and from
        // -45 a right one.
        path.arcMoveTo(QRectF(7, 7, 10, 10), 135);
        path.arcTo(QRectF(7, 7, 10, 10), 135, 90);
        path.arcMoveTo(QRectF(7, 7, 10, 10), -45);
        path.arcTo(QRectF(7, 7, 10, 10), -45, 90);
        path.arcMoveTo(QRectF(3, 3, 18, 18), 135);
        path.arcTo(QRectF(3, 3, 18, 18), 135, 90);
        path.arcMoveTo(QRectF(3, 3, 18, 18), -45);
        path.arcTo(QRectF(3, 3, 18, 18), -45, 90);
        break;
    case TimerOff:
        path.addEllipse(QPointF(12, 13.5), 7.5, 7.5);
        path.moveTo(9.5, 2.5);
        path.lineTo(14.5, 2.5);
        path.moveTo(12, 13.5);
        path.lineTo(12, 9);
        path.moveTo(3, 3.5);
        path.lineTo(21, 21.5);
        break;
    case OpenInNew:
        path.moveTo(11, 4);
        path.lineTo(5.5, 4);
        path.quadTo(4, 4, 4, 5.5);
        path.lineTo(4, 18.5);
        path.quadTo(4, 20, 5.5, 20);
        path.lineTo(18.5, 20);
        path.quadTo(20, 20, 20, 18.5);
        path.lineTo(20, 13);
        path.moveTo(14, 4);
        path.lineTo(20, 4);
        path.lineTo(20, 10);
        path.moveTo(20, 4);
        path.lineTo(11, 13);
        break;
    case Map:
        path.moveTo(3, 6);
        path.lineTo(9, 4);
        path.lineTo(15, 6);
        path.lineTo(21, 4);
        path.lineTo(21, 18);
        path.lineTo(15, 20);
        path.lineTo(9, 18);
        path.lineTo(3, 20);
        path.closeSubpath();
        path.moveTo(9, 4);
        path.lineTo(9, 18);
        path.moveTo(15, 6);
        path.lineTo(15, 20);
        break;
    }
    return path;
}

QPainterPath LocationCardGlyph::fills(Kind kind) {
    QPainterPath path;
    if (kind == Place) {
        // A teardrop with a round hole in its head.
        path.moveTo(12, 22);
        path.cubicTo(12, 22, 4.5, 14.5, 4.5, 9.5);
        // The arc starts at (4.5, 9.5), where the curve before it ended, and sweeps clockwise over
        // the head to (19.5, 9.5), where the next curve begins.
        path.arcTo(QRectF(4.5, 2, 15, 15), 180, -180);
        path.cubicTo(19.5, 14.5, 12, 22, 12, 22);
        path.closeSubpath();
        path.addEllipse(QPointF(12, 9.5), 2.8, 2.8);
        // Under the odd-even rule the inner circle is a hole whichever way the two outlines run.
        path.setFillRule(Qt::OddEvenFill);
    } else if (kind == Signal) {
        path.addEllipse(QPointF(12, 12), 2, 2);
    }
    return path;
}

void LocationCardGlyph::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    if (side <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    // The shift comes before the scale because it is in item units. An item 48 by 30 has side 30,
    // so it shifts by (9, 0) and scales by 1.25, which makes the 2-unit pen 2.5 wide.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24, side / 24);
    QPen pen(_color, 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->strokePath(strokes(_kind), pen);
    painter->fillPath(fills(_kind), _color);
}

}  // namespace trivalo::conversations
