/*
 * Draws the option icons as vector paths on a 24-unit grid. A change of kind, colour or size
 * requests a repaint; paint() then builds the outline for the current kind with strokes() and
 * hands it, with an optional solid dot, to the shared line glyph painter. strokes() depends on its
 * argument alone, so it can be called without an item.
 */
#include "shared/media/presentation/options/video_option_glyph.h"

#include "core/icons/line_glyph.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace trivalo::media {

VideoOptionGlyph::VideoOptionGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void VideoOptionGlyph::setKind(Kind kind) {
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    update();
}

void VideoOptionGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

QPainterPath VideoOptionGlyph::strokes(Kind kind) {
    QPainterPath path;
    // Both speaker icons start from this closed body, which ends at x = 13 and leaves the right
    // side free for waves or a cross.
    const auto speaker = [&path] {
        path.moveTo(4, 9);
        path.lineTo(8, 9);
        path.lineTo(13, 5);
        path.lineTo(13, 19);
        path.lineTo(8, 15);
        path.lineTo(4, 15);
        path.closeSubpath();
    };
    switch (kind) {
    case FitScreen:
        // Four corners pointing inwards: the whole frame is brought inside the screen.
        path.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        path.moveTo(7, 9);
        path.lineTo(7, 15);
        path.lineTo(17, 15);
        path.lineTo(17, 9);
        path.closeSubpath();
        break;
    case Crop:
        // Two crossing angles, the cropping frame.
        path.moveTo(7, 3);
        path.lineTo(7, 17);
        path.lineTo(21, 17);
        path.moveTo(3, 7);
        path.lineTo(17, 7);
        path.lineTo(17, 21);
        break;
    case Speaker:
        speaker();
        path.moveTo(16, 9);
        path.quadTo(18, 12, 16, 15);
        path.moveTo(18.5, 6.5);
        path.quadTo(22.5, 12, 18.5, 17.5);
        break;
    case SpeakerMuted:
        speaker();
        path.moveTo(16, 9);
        path.lineTo(22, 15);
        path.moveTo(22, 9);
        path.lineTo(16, 15);
        break;
    case Refresh:
        // A circle open at the top right, with its arrow head.
        path.arcMoveTo(QRectF(4, 4, 16, 16), 45);
        // Qt measures angles counterclockwise from three o'clock, so a sweep of 300 from 45 ends
        // at 345 and leaves a 60-degree gap.
        path.arcTo(QRectF(4, 4, 16, 16), 45, 300);
        path.moveTo(19, 3);
        path.lineTo(19, 8);
        path.lineTo(14, 8);
        break;
    case RadioOn:
        path.addEllipse(QPointF(12, 12), 9, 9);
        // With strokes of 2, this ring covers radii 3 to 5, so its outer edge meets the edge of
        // the dot of radius 5 added in paint().
        path.addEllipse(QPointF(12, 12), 4, 4);
        break;
    case RadioOff:
        path.addEllipse(QPointF(12, 12), 9, 9);
        break;
    }
    return path;
}

void VideoOptionGlyph::paint(QPainter* painter) {
    QPainterPath dot;
    // The checked mark's inner dot is solid.
    if (_kind == RadioOn) dot.addEllipse(QPointF(12, 12), 5, 5);
    // For kinds other than RadioOn the dot path is still empty here.
    icons::paintLineGlyph(*painter, size(), _color, strokes(_kind), dot);
}

}  // namespace trivalo::media
