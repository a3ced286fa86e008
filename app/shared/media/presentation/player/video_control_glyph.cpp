/*
 * Draws each control icon from two paths on a 24-unit grid, one stroked and one filled, which the
 * shared line-glyph painter scales to the item. Changing the kind, the colour or the size asks for
 * a repaint. The skip icons need one step more, their number, which is written as text after the
 * paths.
 */
#include "shared/media/presentation/player/video_control_glyph.h"

#include "core/icons/line_glyph.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace trivalo::media {

VideoControlGlyph::VideoControlGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    // The paths are scaled to the item's size when painted, so a resize needs a new drawing.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void VideoControlGlyph::setKind(Kind kind) {
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    update();
}

void VideoControlGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

QPainterPath VideoControlGlyph::strokes(Kind kind) {
    QPainterPath path;
    // A circle open at the top, turning the way the video skips, with its arrow head.
    const auto turn = [&path](bool forward) {
        const QRectF circle(4, 4, 16, 16);
        if (forward) {
            path.arcMoveTo(circle, 120);
            // Qt counts angles counterclockwise, so the negative sweep turns clockwise, from 120
            // to -180 degrees, and leaves 60 of the 360 open.
            path.arcTo(circle, 120, -300);
            path.moveTo(18, 2.5);
            path.lineTo(18, 7);
            path.lineTo(13.5, 7);
        } else {
            // The mirror image of the forward turn about x = 12: 120 degrees becomes 60, the sweep
            // changes sign and x = 18 becomes 6. Change both branches together.
            path.arcMoveTo(circle, 60);
            path.arcTo(circle, 60, 300);
            path.moveTo(6, 2.5);
            path.lineTo(6, 7);
            path.lineTo(10.5, 7);
        }
    };
    switch (kind) {
    // These two have no outline; their whole shape comes from fills().
    case Play:
    case Pause:
        break;
    // Both share the backward turn and differ in what sits inside it: a small triangle from
    // fills() or the number from paint().
    case Replay:
    case Back10:
        turn(false);
        break;
    case Forward10:
        turn(true);
        break;
    case Tune:
        // Three sliders with their knobs at different places.
        for (const auto& [y, knob] : {std::pair{6.0, 8.0}, std::pair{12.0, 16.0}, std::pair{18.0, 11.0}}) {
            path.moveTo(3, y);
            // The line stops at the knob's edge so that it does not cross the hollow circle. With
            // the knob at 8 it runs from 3 to 5.5 and goes on from 10.5 to 21.
            path.lineTo(knob - 2.5, y);
            path.moveTo(knob + 2.5, y);
            path.lineTo(21, y);
            path.addEllipse(QPointF(knob, y), 2.5, 2.5);
        }
        break;
    case Fullscreen:
        // Four corners pointing outwards.
        path.moveTo(4, 9), path.lineTo(4, 4), path.lineTo(9, 4);
        path.moveTo(15, 4), path.lineTo(20, 4), path.lineTo(20, 9);
        path.moveTo(20, 15), path.lineTo(20, 20), path.lineTo(15, 20);
        path.moveTo(9, 20), path.lineTo(4, 20), path.lineTo(4, 15);
        break;
    case ExitFullscreen:
        // Four corners pointing inwards.
        path.moveTo(4, 9), path.lineTo(9, 9), path.lineTo(9, 4);
        path.moveTo(15, 4), path.lineTo(15, 9), path.lineTo(20, 9);
        path.moveTo(20, 15), path.lineTo(15, 15), path.lineTo(15, 20);
        path.moveTo(9, 20), path.lineTo(9, 15), path.lineTo(4, 15);
        break;
    }
    return path;
}

QPainterPath VideoControlGlyph::fills(Kind kind) {
    QPainterPath path;
    switch (kind) {
    case Play:
        path.moveTo(7, 4.5);
        path.lineTo(19.5, 12);
        path.lineTo(7, 19.5);
        path.closeSubpath();
        break;
    case Pause:
        // The bars cover 6 to 10 and 14 to 18, which leaves a gap of 4 centred on x = 12.
        path.addRoundedRect(QRectF(6, 5, 4, 14), 1, 1);
        path.addRoundedRect(QRectF(14, 5, 4, 14), 1, 1);
        break;
    case Replay:
        path.moveTo(10, 9);
        path.lineTo(15.5, 12);
        path.lineTo(10, 15);
        path.closeSubpath();
        break;
    // The remaining kinds are outlines alone, and an empty path is returned for them.
    default:
        break;
    }
    return path;
}

void VideoControlGlyph::paint(QPainter* painter) {
    icons::paintLineGlyph(*painter, size(), _color, strokes(_kind), fills(_kind));
    if (_kind != Back10 && _kind != Forward10) return;
    // The "10" inside the turn.
    painter->save();
    if (icons::moveOntoLineGlyphGrid(*painter, size())) {
        QFont font;
        // The size is in grid units, as the text is drawn after the move onto the grid, and so it
        // scales with the icon.
        font.setPixelSize(7);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(_color);
        // The box is centred at (12, 13), one unit below the centre of the ring.
        painter->drawText(QRectF(4, 6, 16, 14), Qt::AlignCenter, QStringLiteral("10"));
    }
    painter->restore();
}

}  // namespace trivalo::media
