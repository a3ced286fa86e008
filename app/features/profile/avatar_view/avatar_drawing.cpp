/*
 * Paints the three parts an avatar view is made of: the picture, the person glyph and the progress
 * ring. Setters ignore an equal value, otherwise they store it, signal and ask for a repaint; a
 * change of size asks for one too. Each `paint` works from the item's current size, so no geometry
 * is kept between calls.
 */
#include "features/profile/avatar_view/avatar_drawing.h"

#include <QPainter>
#include <QPainterPath>

namespace trivalo::profile {
namespace {

void redrawOnResize(QQuickPaintedItem* item) {
    item->setAntialiasing(true);
    QObject::connect(item, &QQuickItem::widthChanged, item, [item] { item->update(); });
    QObject::connect(item, &QQuickItem::heightChanged, item, [item] { item->update(); });
}

}  // namespace

AvatarPicture::AvatarPicture(QQuickItem* parent) : QQuickPaintedItem(parent) { redrawOnResize(this); }

void AvatarPicture::setImage(const QImage& image) {
    if (image.cacheKey() == _image.cacheKey()) return;
    _image = image;
    emit imageChanged();
    update();
}

void AvatarPicture::setCircle(bool circle) {
    if (circle == _circle) return;
    _circle = circle;
    emit circleChanged();
    update();
}

// Scales the picture to the box with its proportions kept and centres it. A 400x200 picture in a
// 100x100 box becomes 200x100 at (-50, 0) when covering and 100x50 at (0, 25) when shown whole. An
// empty picture or box gives an empty rectangle.
QRectF AvatarPicture::placement(QSizeF picture, QRectF box, bool cover) {
    if (picture.isEmpty() || box.isEmpty()) return {};
    const QSizeF scaled = picture.scaled(box.size(), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

void AvatarPicture::paint(QPainter* painter) {
    if (_image.isNull()) return;
    const QRectF box(0, 0, width(), height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (_circle) {
        QPainterPath oval;
        oval.addEllipse(box);
        // The clip is needed because a covering picture reaches past the box, and the corners of
        // the box lie outside the oval.
        painter->setClipPath(oval);
    }
    painter->drawImage(placement(_image.size(), box, _circle), _image);
}

AvatarPersonGlyph::AvatarPersonGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) { redrawOnResize(this); }

void AvatarPersonGlyph::setColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    emit colorChanged();
    update();
}

void AvatarPersonGlyph::paint(QPainter* painter) {
    // Drawn on a 24-unit grid: a head and the shoulders below it.
    const qreal side = std::min(width(), height());
    if (side <= 0) return;
    // Centres the square grid in the item: at 48x24 the side is 24, so the drawing moves 12 to the
    // right and keeps scale 1.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24, side / 24);
    painter->setPen(Qt::NoPen);
    painter->setBrush(_color);
    painter->drawEllipse(QPointF(12, 8), 4, 4);
    QPainterPath body;
    body.moveTo(12, 14);
    body.cubicTo(9.33, 14, 4, 15.34, 4, 18);
    body.lineTo(4, 20);
    body.lineTo(20, 20);
    body.lineTo(20, 18);
    body.cubicTo(20, 15.34, 14.67, 14, 12, 14);
    body.closeSubpath();
    painter->drawPath(body);
}

AvatarProgressRing::AvatarProgressRing(QQuickItem* parent) : QQuickPaintedItem(parent) { redrawOnResize(this); }

void AvatarProgressRing::setColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    emit colorChanged();
    update();
}

void AvatarProgressRing::setStrokeWidth(qreal width) {
    if (qFuzzyCompare(width, _strokeWidth)) return;
    _strokeWidth = width;
    emit strokeWidthChanged();
    update();
}

void AvatarProgressRing::paint(QPainter* painter) {
    // A pen paints half its width on either side of the line, so the arc is moved inwards to stay
    // inside the item: width 40 with stroke 2 runs from 1 to 39.
    const qreal inset = _strokeWidth / 2;
    const QRectF ring = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    if (ring.isEmpty()) return;
    QPen pen(_color, _strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock. The arc
    // starts at the top and runs clockwise to nine o'clock, leaving the upper left quarter open.
    painter->drawArc(ring, 90 * 16, -270 * 16);
}

}  // namespace trivalo::profile
