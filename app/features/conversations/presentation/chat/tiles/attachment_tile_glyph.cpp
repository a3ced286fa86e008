/*
 * Draws the icons of the attachment tiles as line paths. Each kind has its path laid out on a grid
 * of 24 by 24 units with y growing downwards, matching the implicit size. Painting passes that
 * path with the item's current size and colour to the shared line painter. A change of kind,
 * colour or size only asks for a repaint, and the path is built anew when that happens.
 */
#include "features/conversations/presentation/chat/tiles/attachment_tile_glyph.h"

#include "core/icons/line_glyph.h"
#include "features/conversations/presentation/chat/visuals/chat_visual_glyph.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace trivalo::conversations {
namespace {

// A sheet with its top right corner folded: the chat's own file outline.
void sheet(QPainterPath& path) { path.addPath(ChatVisualGlyph::strokes(ChatVisualGlyph::File)); }

// One closed outline, clockwise from the bottom left over the three bumps. Closing it draws the
// flat base from x 17.5 back to x 7.
void cloud(QPainterPath& path) {
    path.moveTo(7, 18);
    path.cubicTo(4, 18, 3, 16, 3, 14.5);
    path.cubicTo(3, 12.5, 4.5, 11, 6.5, 11);
    path.cubicTo(7, 7.5, 9.5, 6, 12, 6);
    path.cubicTo(15, 6, 17.5, 8, 17.8, 11);
    path.cubicTo(19.8, 11.2, 21, 12.8, 21, 14.5);
    path.cubicTo(21, 16.5, 19.5, 18, 17.5, 18);
    path.closeSubpath();
}

// Spans x 3 to 21 and y 4 to 20. The drawings placed inside it depend on these edges, so a change
// here means moving them too.
void frame(QPainterPath& path) {
    path.addRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
}

}  // namespace

AttachmentTileGlyph::AttachmentTileGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    // The glyph is painted for the item's size, so a resize in either direction needs a new
    // painting.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

// Setting the same kind again neither emits nor repaints.
void AttachmentTileGlyph::setKind(Kind kind) {
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    update();
}

void AttachmentTileGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

// Every case starts from an empty path. A moveTo begins a separate stroke, so leaving one out
// would join two parts with a visible line.
QPainterPath AttachmentTileGlyph::strokes(Kind kind) {
    QPainterPath path;
    switch (kind) {
    case Pdf:
        sheet(path);
        // The letters P and F: the P's bowl returns to its stem at y 15.5, and the F is a stem
        // with two bars.
        path.moveTo(8.5, 17);
        path.lineTo(8.5, 12.5);
        path.lineTo(10, 12.5);
        path.quadTo(11.5, 12.5, 11.5, 14);
        path.quadTo(11.5, 15.5, 10, 15.5);
        path.lineTo(8.5, 15.5);
        path.moveTo(14, 12.5);
        path.lineTo(14, 17);
        path.moveTo(14, 12.5);
        path.lineTo(16, 12.5);
        path.moveTo(14, 14.7);
        path.lineTo(15.5, 14.7);
        break;
    case VideoFile:
        sheet(path);
        path.moveTo(10, 12);
        path.lineTo(10, 17.5);
        // Closing the path from this tip back to (10, 12) completes the play triangle.
        path.lineTo(14.5, 14.75);
        path.closeSubpath();
        break;
    case AudioFile:
        sheet(path);
        // The note's head has its right edge at x 11.5, exactly where the stem starts.
        path.addEllipse(QPointF(10, 16.5), 1.5, 1.5);
        path.moveTo(11.5, 16.5);
        path.lineTo(11.5, 11.5);
        path.lineTo(14.5, 12.5);
        break;
    case Document:
        sheet(path);
        path.moveTo(8.5, 13);
        path.lineTo(15.5, 13);
        path.moveTo(8.5, 16.5);
        path.lineTo(13.5, 16.5);
        break;
    case Microphone:
        // A corner radius of 3 on a width of 6 makes both ends of the capsule fully round.
        path.addRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        path.moveTo(6, 11);
        path.cubicTo(6, 14.5, 8.5, 17, 12, 17);
        path.cubicTo(15.5, 17, 18, 14.5, 18, 11);
        path.moveTo(12, 17);
        path.lineTo(12, 21);
        break;
    case Download:
        path.moveTo(12, 4);
        path.lineTo(12, 15);
        path.moveTo(7.5, 10.5);
        path.lineTo(12, 15);
        path.lineTo(16.5, 10.5);
        path.moveTo(5, 19.5);
        path.lineTo(19, 19.5);
        break;
    case CloudOff:
        cloud(path);
        path.moveTo(4, 4);
        path.lineTo(20, 20);
        break;
    case Refresh:
        path.moveTo(19, 12);
        // Angles run counterclockwise from three o'clock, and the circle has its centre at (12,
        // 12) and radius 7. The arc therefore starts at (19, 12), where the pen already is;
        // another start would add a connecting line. The sweep of 300 degrees leaves a gap at the
        // lower right.
        path.arcTo(QRectF(5, 5, 14, 14), 0, 300);
        path.moveTo(19, 5.5);
        path.lineTo(19, 10);
        path.lineTo(14.5, 10);
        break;
    case OpenInNew:
        // The box runs from (11, 5) down and around to (19, 13), leaving its top right corner open
        // for the arrow.
        path.moveTo(11, 5);
        path.lineTo(6.5, 5);
        path.quadTo(5, 5, 5, 6.5);
        path.lineTo(5, 17.5);
        path.quadTo(5, 19, 6.5, 19);
        path.lineTo(17.5, 19);
        path.quadTo(19, 19, 19, 17.5);
        path.lineTo(19, 13);
        path.moveTo(14, 4);
        path.lineTo(20, 4);
        path.lineTo(20, 10);
        path.moveTo(20, 4);
        path.lineTo(11.5, 12.5);
        break;
    case Image:
        frame(path);
        path.addEllipse(QPointF(8.5, 9), 1.5, 1.5);
        path.moveTo(3.5, 17);
        path.lineTo(9, 12);
        path.lineTo(13, 15.5);
        path.lineTo(16, 13);
        path.lineTo(20.5, 17);
        break;
    case SaveToGallery:
        // A picture frame with an arrow coming down into it.
        path.moveTo(9, 4);
        // Runs down the left side and around to (21, 14). The top right stays open, so the arrow
        // at x 16 does not cross the frame.
        path.lineTo(5, 4);
        path.quadTo(3, 4, 3, 6);
        path.lineTo(3, 18);
        path.quadTo(3, 20, 5, 20);
        path.lineTo(19, 20);
        path.quadTo(21, 20, 21, 18);
        path.lineTo(21, 14);
        path.moveTo(3.5, 17);
        path.lineTo(8, 12.5);
        path.lineTo(11, 15);
        path.moveTo(16, 3);
        path.lineTo(16, 11);
        path.moveTo(12.5, 7.5);
        path.lineTo(16, 11);
        path.lineTo(19.5, 7.5);
        break;
    case Saved:
        frame(path);
        path.moveTo(8, 12);
        path.lineTo(11, 15);
        path.lineTo(16.5, 9);
        break;
    case BrokenImage:
        frame(path);
        path.moveTo(3.5, 16);
        path.lineTo(8, 12);
        path.lineTo(11, 14.5);
        path.moveTo(13, 12);
        path.lineTo(16, 15);
        path.lineTo(20.5, 11);
        // The crack goes from the frame's top edge to its bottom edge, between the two halves of
        // the ridge.
        path.moveTo(12.5, 4);
        path.lineTo(11, 10);
        path.lineTo(13.5, 13);
        path.lineTo(12, 20);
        break;
    }
    return path;
}

void AttachmentTileGlyph::paint(QPainter* painter) { icons::paintLineGlyph(*painter, size(), _color, strokes(_kind)); }

}  // namespace trivalo::conversations
