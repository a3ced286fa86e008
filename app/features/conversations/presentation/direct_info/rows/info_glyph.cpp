/*
 * Draws an info page glyph from two vector paths, one of lines and one of filled shapes, laid out
 * on a 24 by 24 grid with y growing downwards. Kinds that the app's icon set covers take both
 * paths from there; the rest are composed here from helpers that append to a path, so a bell and a
 * slash can share one. Setters and size changes only request a repaint, and painting builds both
 * paths again from the current kind.
 */
#include "features/conversations/presentation/direct_info/rows/info_glyph.h"

#include "core/icons/line_glyph.h"
#include "core/icons/trivalo_icon_painter.h"

#include <QPainter>
#include <QtMath>

#include <optional>

namespace trivalo::conversations {

namespace {

using icons::TrivaloIconKind;

// Glyphs the app's own icon set already draws: the info pages show the same phone, person or
// search as the rest of the app.
std::optional<TrivaloIconKind> appIconFor(InfoGlyph::Kind kind) {
    // A kind listed here never reaches the switches in strokes() and solid(), so a shape added for
    // it there would not be drawn. Person and Account share one icon.
    switch (kind) {
    case InfoGlyph::Phone: return TrivaloIconKind::phone;
    case InfoGlyph::Search: return TrivaloIconKind::search;
    case InfoGlyph::PersonAdd: return TrivaloIconKind::personAdd;
    case InfoGlyph::Person:
    case InfoGlyph::Account: return TrivaloIconKind::person;
    case InfoGlyph::Refresh: return TrivaloIconKind::refresh;
    case InfoGlyph::GroupAdd: return TrivaloIconKind::groupAdd;
    case InfoGlyph::Edit: return TrivaloIconKind::edit;
    case InfoGlyph::Delete: return TrivaloIconKind::trash;
    case InfoGlyph::Status: return TrivaloIconKind::status;
    case InfoGlyph::Conversations: return TrivaloIconKind::conversations;
    case InfoGlyph::ContactCard: return TrivaloIconKind::contactPage;
    default: return std::nullopt;
    }
}

// Starts a subpath of its own, so it does not join what was drawn before. It leaves the current
// point at its end, so a separate shape after it needs a moveTo.
void line(QPainterPath& path, qreal x1, qreal y1, qreal x2, qreal y2) {
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
}

// The slash that turns a glyph into its "off" form.
void slash(QPainterPath& path) { line(path, 4, 4, 20, 20); }

void bell(QPainterPath& path) {
    path.moveTo(6, 16.5);
    path.lineTo(6, 11);
    path.cubicTo(6, 7.5, 8.6, 5, 12, 5);
    path.cubicTo(15.4, 5, 18, 7.5, 18, 11);
    path.lineTo(18, 16.5);
    path.lineTo(19.5, 18);
    path.lineTo(4.5, 18);
    path.closeSubpath();
    line(path, 12, 3, 12, 5);
    path.moveTo(10, 20.5);
    // The clapper is a shallow arc: with its ends at y 20.5 and the control point at 22, it dips
    // to 21.25.
    path.quadTo(12, 22, 14, 20.5);
}

// Pin and PinOutline share this outline; what sets them apart is the rectangle solid() fills
// between x 10 and 14 for Pin.
void pin(QPainterPath& path) {
    line(path, 8.5, 3, 15.5, 3);
    path.moveTo(10, 3);
    path.lineTo(10, 9);
    path.lineTo(7, 13.5);
    path.lineTo(17, 13.5);
    path.lineTo(14, 9);
    path.lineTo(14, 3);
    line(path, 12, 13.5, 12, 21);
}

void archiveBox(QPainterPath& path) {
    path.addRoundedRect(QRectF(3, 4, 18, 4.5), 1, 1);
    // The body starts at y 8.5, the lid's lower edge, and has no top side of its own. Its inside
    // stays free for the bar or arrow that the caller adds.
    path.moveTo(5, 8.5);
    path.lineTo(5, 19.5);
    path.lineTo(19, 19.5);
    path.lineTo(19, 8.5);
}

void group(QPainterPath& path) {
    path.addEllipse(QPointF(9, 8), 3.2, 3.2);
    path.moveTo(2.5, 19.5);
    path.cubicTo(3, 14.5, 15, 14.5, 15.5, 19.5);
    path.addEllipse(QPointF(16.5, 8.5), 2.5, 2.5);
    // Without this moveTo the shoulder would be joined to the outline of the head just added.
    path.moveTo(16.5, 14);
    path.cubicTo(19.5, 14, 21.5, 16, 21.5, 19);
}

void eye(QPainterPath& path) {
    path.moveTo(2.5, 12);
    // With control points at y 6.5 and corners at 12, the upper lid peaks at 7.875 and the lower
    // one mirrors it at 16.125, which leaves room for the iris from 9 to 15.
    path.cubicTo(5, 6.5, 19, 6.5, 21.5, 12);
    path.cubicTo(19, 17.5, 5, 17.5, 2.5, 12);
    path.closeSubpath();
    path.addEllipse(QPointF(12, 12), 3, 3);
}

void star(QPainterPath& path) {
    for (int i = 0; i < 10; ++i) {
        // Even steps are the tips and odd ones the inner corners, 36 degrees apart starting
        // straight up: step 0 gives (12, 3.8) and step 1 about (14.35, 9.56). The lowest tips
        // reach only about y 20.1, so the centre sits at 12.8 to keep the star visually centred.
        const qreal radius = i % 2 == 0 ? 9 : 4;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(12 + radius * qCos(angle), 12.8 + radius * qSin(angle));
        // The first point must be a moveTo, as a new QPainterPath otherwise starts drawing from
        // (0, 0).
        if (i == 0) path.moveTo(point);
        else path.lineTo(point);
    }
    path.closeSubpath();
}

void dot(QPainterPath& solid, qreal x, qreal y, qreal radius = 1.1) { solid.addEllipse(QPointF(x, y), radius, radius); }

}  // namespace

InfoGlyph::InfoGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    // paint() passes on the item's current size, so a new width or height calls for a repaint.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void InfoGlyph::setKind(Kind kind) {
    // Setting the same kind again neither signals nor repaints. On a real change the field is
    // stored first, so handlers of the signal read the new kind.
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    update();
}

void InfoGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

QPainterPath InfoGlyph::strokes(Kind kind) {
    // A shared icon is split between two methods: its lines come from here and its filled part
    // from solid(), so both must make the same lookup.
    if (const std::optional<TrivaloIconKind> app = appIconFor(kind)) return icons::trivaloIconGlyph(*app, false).lines;
    QPainterPath path;
    switch (kind) {
    case Bell: bell(path); break;
    case BellOff:
        bell(path);
        slash(path);
        break;
    case Pin:
    case PinOutline: pin(path); break;
    case Archive:
        archiveBox(path);
        line(path, 10, 12, 14, 12);
        break;
    case Unarchive:
        archiveBox(path);
        // The shaft ends at (12, 11), the same point as the tip of the head below, so the arrow
        // points up out of the box.
        line(path, 12, 17, 12, 11);
        path.moveTo(9.5, 13.5);
        path.lineTo(12, 11);
        path.lineTo(14.5, 13.5);
        break;
    case Block:
        path.addEllipse(QPointF(12, 12), 8.5, 8.5);
        // The ends lie 6 across and 6 down from the centre, a distance of about 8.49, so the bar
        // meets the ring of radius 8.5.
        line(path, 6, 6, 18, 18);
        break;
    case PersonRemove:
        path.addEllipse(QPointF(9, 8), 3.5, 3.5);
        path.moveTo(2.5, 20);
        path.cubicTo(3, 15, 15, 15, 15.5, 20);
        line(path, 17, 11, 22, 11);
        break;
    case AutoDelete:
        line(path, 3.5, 6, 14.5, 6);
        path.moveTo(7, 6);
        path.lineTo(7, 4);
        path.lineTo(11, 4);
        path.lineTo(11, 6);
        path.moveTo(5, 6);
        path.lineTo(6, 19.5);
        // The bin stops here with its right side open, leaving room for the clock, whose face
        // spans x 12 to 21 and y 11 to 20.
        path.lineTo(10.5, 19.5);
        path.addEllipse(QPointF(16.5, 15.5), 4.5, 4.5);
        path.moveTo(16.5, 13.3);
        path.lineTo(16.5, 15.5);
        path.lineTo(18, 16.5);
        break;
    case RemoveCircle:
        path.addEllipse(QPointF(12, 12), 8.5, 8.5);
        line(path, 8, 12, 16, 12);
        break;
    case Media:
        path.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        path.moveTo(5.5, 16.5);
        path.lineTo(10, 12);
        path.lineTo(13, 15);
        path.lineTo(15, 13);
        path.lineTo(18.5, 16.5);
        break;
    case Storage:
        // Bars 4 high with gaps of 2: they cover y 4 to 8, 10 to 14 and 16 to 20. The dots in
        // solid() sit on their middles, so both lists change together.
        for (const qreal top : {4.0, 10.0, 16.0}) path.addRoundedRect(QRectF(4, top, 16, 4), 1.5, 1.5);
        break;
    case Group: group(path); break;
    case GroupOff:
        group(path);
        line(path, 3, 3, 21, 21);
        break;
    case Star: star(path); break;
    case Flag:
        line(path, 5, 21, 5, 4);
        // The cloth leaves the pole at its top and returns to it at y 12; the pole itself serves
        // as the fourth side.
        path.moveTo(5, 4);
        path.lineTo(18, 4);
        path.lineTo(15.5, 8);
        path.lineTo(18, 12);
        path.lineTo(5, 12);
        break;
    case MusicNote:
        path.moveTo(15, 17);
        path.lineTo(15, 4);
        path.lineTo(20, 6);
        // The head's right edge is at 12 + 3 = 15, exactly where the stem starts.
        path.addEllipse(QPointF(12, 17), 3, 3);
        break;
    case Lock:
        path.addRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
        path.moveTo(8, 10);
        path.lineTo(8, 7);
        path.cubicTo(8, 2.5, 16, 2.5, 16, 7);
        path.lineTo(16, 10);
        line(path, 12, 14.5, 12, 16.5);
        break;
    case EyeOff:
        eye(path);
        slash(path);
        break;
    case Heart:
        // Starts at the bottom tip and runs through the notch at (12, 7.5). The two halves mirror
        // each other around x 12, so matching x values add up to 24, such as 2.5 and 21.5.
        path.moveTo(12, 20);
        path.cubicTo(4, 14.5, 2.5, 11, 3.5, 8);
        path.cubicTo(4.5, 5, 9.5, 4, 12, 7.5);
        path.cubicTo(14.5, 4, 19.5, 5, 20.5, 8);
        path.cubicTo(21.5, 11, 20, 14.5, 12, 20);
        path.closeSubpath();
        break;
    case ListAdd:
        line(path, 3, 6, 15, 6);
        line(path, 3, 11, 15, 11);
        line(path, 3, 16, 10, 16);
        line(path, 17, 13, 17, 21);
        line(path, 13, 17, 21, 17);
        break;
    case Export:
        path.moveTo(4, 14);
        path.lineTo(4, 19.5);
        path.lineTo(20, 19.5);
        path.lineTo(20, 14);
        line(path, 12, 15, 12, 4);
        path.moveTo(8, 8);
        path.lineTo(12, 4);
        path.lineTo(16, 8);
        break;
    case Mail:
        path.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        path.moveTo(4, 7);
        path.lineTo(12, 13);
        path.lineTo(20, 7);
        break;
    case Timer:
        path.addEllipse(QPointF(12, 13.5), 7.5, 7.5);
        line(path, 10, 3, 14, 3);
        path.moveTo(12, 13.5);
        path.lineTo(12, 9.5);
        line(path, 18, 7, 19.5, 5.5);
        break;
    case Wallpaper:
        path.addRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        path.moveTo(3.5, 16.5);
        path.lineTo(8.5, 11.5);
        path.lineTo(13, 16);
        // The second ridge starts on the slope of the first, which falls from (8.5, 11.5) to (13,
        // 16) and so passes through (12, 15).
        path.moveTo(12, 15);
        path.lineTo(15, 12);
        path.lineTo(20.5, 17.5);
        break;
    case PhotoLibrary:
        // The rear sheet shows only its left and bottom edges. Lines do not hide what lies behind
        // them, so the part covered by the front frame has to be left out.
        path.moveTo(3, 7);
        path.lineTo(3, 21);
        path.lineTo(17, 21);
        path.addRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        path.moveTo(9.5, 14);
        path.lineTo(12.5, 11);
        path.lineTo(14.5, 13);
        path.lineTo(16.5, 11);
        path.lineTo(19, 13.5);
        break;
    case Shield:
        path.moveTo(12, 3);
        path.lineTo(19, 6);
        path.lineTo(19, 11);
        path.cubicTo(19, 15.5, 16, 19.3, 12, 21);
        path.cubicTo(8, 19.3, 5, 15.5, 5, 11);
        path.lineTo(5, 6);
        path.closeSubpath();
        path.moveTo(9, 12);
        path.lineTo(11, 14);
        path.lineTo(15, 10);
        break;
    case Badge:
        path.addRoundedRect(QRectF(3, 6.5, 18, 13.5), 2, 2);
        path.moveTo(10, 6.5);
        path.lineTo(10, 3.5);
        path.lineTo(14, 3.5);
        path.lineTo(14, 6.5);
        path.addEllipse(QPointF(8.5, 11.5), 1.8, 1.8);
        path.moveTo(5.8, 16.8);
        path.cubicTo(6.3, 15, 10.7, 15, 11.2, 16.8);
        line(path, 14, 11.5, 18, 11.5);
        line(path, 14, 15, 17, 15);
        break;
    case ManageAccounts:
        path.addEllipse(QPointF(9, 7.5), 3.5, 3.5);
        path.moveTo(2.5, 19.5);
        path.cubicTo(3, 14.5, 11.5, 14, 13.5, 15.5);
        path.addEllipse(QPointF(18, 17), 2, 2);
        for (int i = 0; i < 6; ++i) {
            // Six teeth, 60 degrees apart, run from the hub's radius of 2 out to 3.5; the first
            // goes from (20, 17) to (21.5, 17).
            const qreal angle = i * M_PI / 3;
            line(path, 18 + 2 * qCos(angle), 17 + 2 * qSin(angle), 18 + 3.5 * qCos(angle), 17 + 3.5 * qSin(angle));
        }
        break;
    case LinkOff:
        // The two halves mirror each other around x 12 and leave a gap from x 9 to 15, where the
        // slash crosses.
        path.moveTo(9, 7);
        path.lineTo(7, 7);
        path.cubicTo(4, 7, 2.5, 9.5, 2.5, 12);
        path.cubicTo(2.5, 14.5, 4, 17, 7, 17);
        path.lineTo(9, 17);
        path.moveTo(15, 7);
        path.lineTo(17, 7);
        path.cubicTo(20, 7, 21.5, 9.5, 21.5, 12);
        path.cubicTo(21.5, 14.5, 20, 17, 17, 17);
        path.lineTo(15, 17);
        line(path, 4, 4, 20, 20);
        break;
    case Info:
        path.addEllipse(QPointF(12, 12), 9, 9);
        // The stem starts at y 11 because the dot of the letter, drawn by solid(), ends at 8.6.
        line(path, 12, 11, 12, 16.5);
        break;
    case CloudOff:
        path.moveTo(7, 18);
        path.cubicTo(3.5, 18, 2.5, 13.5, 5.2, 12.3);
        path.cubicTo(5.2, 8.5, 10, 6.5, 12.5, 9);
        path.cubicTo(14.5, 5.5, 20, 7, 19.5, 11.5);
        path.cubicTo(22, 12.5, 21.5, 18, 18, 18);
        // Closing the path draws the flat base, from (18, 18) back to (7, 18).
        path.closeSubpath();
        line(path, 3, 3, 21, 21);
        break;
    case ChevronRight:
        path.moveTo(9, 6);
        path.lineTo(15, 12);
        path.lineTo(9, 18);
        break;
    case ExpandMore:
        path.moveTo(6, 9);
        path.lineTo(12, 15);
        path.lineTo(18, 9);
        break;
    case Cleaning:
        line(path, 18, 3, 13, 10.5);
        path.moveTo(9, 9.5);
        path.lineTo(16, 13);
        path.lineTo(13, 20.5);
        path.lineTo(4, 16.5);
        path.closeSubpath();
        line(path, 7.5, 17.5, 9.5, 14.5);
        line(path, 10.5, 19, 12, 15.8);
        break;
    case Logout:
        path.moveTo(10, 4);
        path.lineTo(5, 4);
        path.lineTo(5, 20);
        path.lineTo(10, 20);
        line(path, 9, 12, 20, 12);
        path.moveTo(16, 8);
        path.lineTo(20, 12);
        path.lineTo(16, 16);
        break;
    case Palette:
        path.moveTo(12, 3);
        path.cubicTo(7, 3, 3, 7, 3, 12);
        path.cubicTo(3, 17, 7, 21, 12, 21);
        path.cubicTo(13.5, 21, 14, 20, 13.5, 18.8);
        path.cubicTo(12.8, 17.3, 13.8, 16, 15.5, 16);
        path.lineTo(17, 16);
        path.cubicTo(19.5, 16, 21, 14, 21, 11.5);
        path.cubicTo(21, 6.8, 17, 3, 12, 3);
        path.closeSubpath();
        break;
    // A kind without a case gives an empty path, so no lines are drawn for it.
    default: break;
    }
    return path;
}

// The filled half of a glyph. An empty path is normal here, as many kinds consist of lines alone;
// a filled detail must keep to the coordinates that strokes() uses for the same kind.
QPainterPath InfoGlyph::solid(Kind kind) {
    if (const std::optional<TrivaloIconKind> app = appIconFor(kind)) return icons::trivaloIconGlyph(*app, false).solid;
    QPainterPath path;
    switch (kind) {
    case Pin: path.addRect(QRectF(10, 3, 4, 6)); break;
    case Media: dot(path, 15.5, 9, 1.5); break;
    case Wallpaper: dot(path, 15.5, 7.5, 1.5); break;
    case Info: dot(path, 12, 7.5); break;
    case Palette:
        dot(path, 7.5, 11.5);
        dot(path, 9.5, 7.5);
        dot(path, 14.5, 7.5);
        break;
    case Storage:
        for (const qreal y : {6.0, 12.0, 18.0}) dot(path, 7, y, 0.9);
        break;
    default: break;
    }
    return path;
}

void InfoGlyph::paint(QPainter* painter) {
    // No path is kept between paints, so a changed kind needs no cache to be cleared.
    icons::paintLineGlyph(*painter, size(), _color, strokes(_kind), solid(_kind));
}

}  // namespace trivalo::conversations
