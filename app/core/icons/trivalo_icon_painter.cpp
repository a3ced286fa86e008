/*
 * Builds vector glyphs on a square grid and paints them at any size in one colour.
 * trivaloIconGlyph picks the builder for a kind; the builder returns separate paths to be stroked,
 * filled solid or lightly filled, and paint scales the painter and draws them in layers. The add
 * helpers append to the path they are given, so several shapes can share one path and one stroke.
 * Three builders, conversations, status and settings, change shape or fill when selected; for the
 * others selection only widens the line.
 */
#include "core/icons/trivalo_icon_painter.h"

#include <QPainter>
#include <QPen>
#include <QTransform>
#include <QtMath>

namespace trivalo::icons {

namespace {

// Angles run clockwise from the positive x axis because y points down; Qt's arc angles run the
// other way, hence the negated degrees.
void addClockwiseArc(QPainterPath& path, QPointF centre, qreal radius, qreal startRadians, qreal sweepRadians) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Moving to the arc's start first opens a new subpath; arcTo alone would draw a line from the
    // current point to the arc.
    path.arcMoveTo(box, -qRadiansToDegrees(startRadians));
    // A start of -90 degrees becomes Qt's +90, the top of the circle, and a positive sweep becomes
    // negative, which Qt draws clockwise.
    path.arcTo(box, -qRadiansToDegrees(startRadians), -qRadiansToDegrees(sweepRadians));
}

void addCircle(QPainterPath& path, QPointF centre, qreal radius) {
    path.addEllipse(centre, radius, radius);
}

void addLine(QPainterPath& path, QPointF from, QPointF to) {
    path.moveTo(from);
    path.lineTo(to);
}

// The list needs at least one point, because the first is read without a check. The line is left
// open; callers that want a closed shape call closeSubpath straight afterwards.
void addPolyline(QPainterPath& path, std::initializer_list<QPointF> points) {
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it) path.lineTo(*it);
}

// A person's closed body: from the bottom left, up over the shoulders at y 11.7, down to the
// bottom right, closed along the bottom.
void addBody(QPainterPath& path, qreal left, qreal right) {
    // For edges 4.8 and 19.2, mid is 12 and half is 7.2, so the inner control points lie 4.464
    // either side of the middle. They share y 11.7 with the top point, which makes the two curves
    // meet there without a corner.
    const qreal mid = (left + right) / 2;
    const qreal half = (right - left) / 2;
    path.moveTo(left, 20);
    path.cubicTo(left, 14.6, mid - half * 0.62, 11.7, mid, 11.7);
    path.cubicTo(mid + half * 0.62, 11.7, right, 14.6, right, 20);
    path.closeSubpath();
}

TrivaloIconGlyph conversations(bool selected) {
    TrivaloIconGlyph glyph;
    QPainterPath bubble;
    bubble.moveTo(6.6, 3.2);
    bubble.lineTo(17.4, 3.2);
    // Each rounded corner puts its control point where the square corner would be, here 4.1 units
    // from both ends of the curve.
    bubble.quadTo(21.5, 3.2, 21.5, 7.3);
    bubble.lineTo(21.5, 14.1);
    bubble.quadTo(21.5, 18.2, 17.4, 18.2);
    bubble.lineTo(9.4, 18.2);
    // The tail: out to its tip at (4.2, 21) and back to the bubble, where the bottom left corner
    // starts a little higher than the bottom edge.
    bubble.lineTo(4.2, 21);
    bubble.lineTo(4.9, 17.9);
    bubble.quadTo(2.5, 17.4, 2.5, 14.1);
    bubble.lineTo(2.5, 7.3);
    bubble.quadTo(2.5, 3.2, 6.6, 3.2);
    bubble.closeSubpath();
    glyph.lines = bubble;
    // The fill reuses the outline itself, so the two cannot drift apart when the shape is edited.
    if (selected) glyph.lightFill = bubble;
    for (qreal x : {7.5, 12.0, 16.5}) addCircle(glyph.solid, {x, 10.7}, 1);
    return glyph;
}

TrivaloIconGlyph status(bool selected) {
    TrivaloIconGlyph glyph;
    // The arcs start 120 degrees apart and each sweeps 1.65 radians, about 94.5 degrees, which
    // leaves roughly 25.5 degrees between them before the round caps take their share.
    for (qreal startDegrees : {-90.0, 30.0, 150.0})
        addClockwiseArc(glyph.lines, {12, 12}, 9.5, qDegreesToRadians(startDegrees), 1.65);
    addCircle(glyph.lines, {12, 12}, 4.6);
    if (selected) addCircle(glyph.solid, {12, 12}, 1.5);
    return glyph;
}

TrivaloIconGlyph phone() {
    TrivaloIconGlyph glyph;
    QPainterPath& p = glyph.lines;
    p.moveTo(7.5, 2.8);
    p.cubicTo(8.2, 2.8, 8.7, 3.2, 9.0, 3.9);    // top of the earpiece
    p.lineTo(10.3, 7.0);
    p.cubicTo(10.6, 7.8, 10.4, 8.6, 9.8, 9.1);
    p.lineTo(8.4, 10.3);
    p.cubicTo(9.6, 12.8, 11.3, 14.5, 13.7, 15.7);  // inside of the grip
    p.lineTo(14.9, 14.3);
    p.cubicTo(15.4, 13.7, 16.2, 13.5, 17.0, 13.8);  // mouthpiece
    p.lineTo(20.3, 15.1);
    p.cubicTo(21.0, 15.4, 21.4, 16.0, 21.4, 16.7);
    p.lineTo(21.4, 18.2);
    p.cubicTo(21.4, 19.6, 20.3, 20.7, 18.9, 20.6);
    p.cubicTo(10.6, 20.1, 3.9, 13.4, 3.4, 5.1);  // back of the handset
    p.cubicTo(3.3, 3.8, 4.4, 2.8, 5.7, 2.8);
    // The last curve ends at (5.7, 2.8), so closing draws the short flat edge back to the start at
    // (7.5, 2.8).
    p.closeSubpath();
    return glyph;
}

TrivaloIconGlyph video() {
    TrivaloIconGlyph glyph;
    // Built from two opposite corners, not from a corner and a size: the body is 13.1 wide and
    // 13.6 high.
    glyph.lines.addRoundedRect(QRectF(QPointF(2.3, 5.2), QPointF(15.4, 18.8)), 3, 3);
    QPainterPath& p = glyph.lines;
    // The lens starts and ends on the body's right edge at x 15.4 and stays open, since that edge
    // is already drawn.
    p.moveTo(15.4, 9.4);
    p.lineTo(20.8, 6.4);
    p.cubicTo(21.4, 6.1, 22, 6.5, 22, 7.2);
    p.lineTo(22, 16.8);
    p.cubicTo(22, 17.5, 21.4, 17.9, 20.8, 17.6);
    p.lineTo(15.4, 14.6);
    return glyph;
}

TrivaloIconGlyph communities() {
    TrivaloIconGlyph glyph;
    QPainterPath& p = glyph.lines;
    addCircle(p, {12, 6.3}, 2.8);
    addCircle(p, {4.8, 8.3}, 2);
    addCircle(p, {19.2, 8.3}, 2);
    addBody(p, 7.2, 16.8);
    // The outer two people are open outlines that stop at x 5.9 and 18.1, short of the middle
    // body. The right one mirrors the left about x 12, so each x is 24 minus its partner; change
    // them in pairs.
    p.moveTo(4.8, 18.5);
    p.lineTo(1.9, 18.5);
    p.cubicTo(1.9, 15.2, 3.3, 13.1, 5.9, 13.1);
    p.moveTo(19.2, 18.5);
    p.lineTo(22.1, 18.5);
    p.cubicTo(22.1, 15.2, 20.7, 13.1, 18.1, 13.1);
    return glyph;
}

TrivaloIconGlyph camera() {
    TrivaloIconGlyph glyph;
    QPainterPath& p = glyph.lines;
    p.moveTo(5.0, 7);
    p.lineTo(7.4, 7);
    p.cubicTo(8.0, 7, 8.1, 4.5, 8.7, 4.5);  // the hump
    p.lineTo(15.3, 4.5);
    p.cubicTo(15.9, 4.5, 16.0, 7, 16.6, 7);
    p.lineTo(19.0, 7);
    p.quadTo(21.3, 7, 21.3, 9.3);
    p.lineTo(21.3, 17.2);
    p.quadTo(21.3, 19.5, 19.0, 19.5);
    p.lineTo(5.0, 19.5);
    p.quadTo(2.7, 19.5, 2.7, 17.2);
    p.lineTo(2.7, 9.3);
    p.quadTo(2.7, 7, 5.0, 7);
    p.closeSubpath();
    // The lens goes into the stroked path, so it shows as a ring.
    addCircle(p, {12, 12.7}, 3.6);
    return glyph;
}

TrivaloIconGlyph attachment() {
    TrivaloIconGlyph glyph;
    QPainterPath& p = glyph.lines;
    p.moveTo(9, 8);
    p.lineTo(9, 16.6);
    // With both control points at one height, the curve covers only three quarters of the way to
    // them: this turn bottoms out near y 19.1, not 19.9. The outer turn, with controls at 23.1,
    // reaches 21.5 and so stays on the grid.
    p.cubicTo(9, 19.9, 14, 19.9, 14, 16.6);
    p.lineTo(14, 6.3);
    p.cubicTo(14, 0.9, 6, 0.9, 6, 6.3);
    p.lineTo(6, 16.7);
    p.cubicTo(6, 23.1, 17.8, 23.1, 17.8, 16.7);
    p.lineTo(17.8, 7.8);
    return glyph;
}

TrivaloIconGlyph more() {
    TrivaloIconGlyph glyph;
    // The dots are filled and nothing is stroked, so the selected form looks the same as the plain
    // one.
    for (qreal y : {5.0, 12.0, 19.0}) addCircle(glyph.solid, {12, y}, 1.6);
    return glyph;
}

TrivaloIconGlyph gift() {
    TrivaloIconGlyph glyph;
    QPainterPath& p = glyph.lines;
    p.addRoundedRect(QRectF(QPointF(2.8, 8.4), QPointF(21.2, 12.5)), 1, 1);
    p.addRoundedRect(QRectF(QPointF(4.2, 12.5), QPointF(19.8, 20.9)), 1.4, 1.4);
    addLine(p, {12, 8.4}, {12, 20.9});
    p.moveTo(12, 8.4);
    // Each loop of the bow leaves from and returns to the knot at (12, 8.4), so both fit in one
    // subpath. The right loop mirrors the left about x 12.
    p.cubicTo(9.6, 3.2, 5.4, 4.6, 7.2, 7.4);
    p.cubicTo(8.0, 8.4, 10.5, 8.4, 12, 8.4);
    p.cubicTo(14.4, 3.2, 18.6, 4.6, 16.8, 7.4);
    p.cubicTo(16.0, 8.4, 13.5, 8.4, 12, 8.4);
    return glyph;
}

TrivaloIconGlyph send() {
    TrivaloIconGlyph glyph;
    QPainterPath& p = glyph.lines;
    // The fourth point is the notch in the tail; the crease drawn below starts from the same
    // point.
    addPolyline(p, {{3.3, 3.2}, {21, 12}, {3.3, 20.8}, {6.2, 12}});
    p.closeSubpath();
    addLine(p, {6.2, 12}, {15.3, 12});
    return glyph;
}

void addPlus(QPainterPath& path, QPointF centre, qreal reach) {
    addLine(path, {centre.x(), centre.y() - reach}, {centre.x(), centre.y() + reach});
    addLine(path, {centre.x() - reach, centre.y()}, {centre.x() + reach, centre.y()});
}

TrivaloIconGlyph personAdd() {
    TrivaloIconGlyph glyph;
    addCircle(glyph.lines, {9.2, 7}, 3.3);
    // The figure sits left of centre to leave room for the plus, which spans x 16.5 to 22.5.
    addBody(glyph.lines, 2.5, 15.3);
    addPlus(glyph.lines, {19.5, 10.2}, 3);
    return glyph;
}

TrivaloIconGlyph groupAdd() {
    TrivaloIconGlyph glyph;
    // The path is transformed rather than the painter so that the pen keeps its width.
    QTransform shrink;
    // QTransform applies the later call first, so points are scaled and then moved: (12, 6.3)
    // becomes (9.84, 7.166). In the other order the shift would shrink to 1.64.
    shrink.translate(0, 2);
    shrink.scale(0.82, 0.82);
    glyph.lines = shrink.map(communities().lines);
    // Added after the mapping, so the plus keeps its full grid size.
    addPlus(glyph.lines, {20.5, 5}, 2.6);
    return glyph;
}

TrivaloIconGlyph sync() {
    TrivaloIconGlyph glyph;
    QPainterPath& p = glyph.lines;
    addClockwiseArc(p, {12, 12}, 8, qDegreesToRadians(-144.0), qDegreesToRadians(198.0));
    // This arc and its arrowhead are the first pair turned by half a circle about (12, 12): 36 is
    // -144 plus 180, and (4.1, 3.8) becomes (19.9, 20.2). Edit both pairs together.
    addClockwiseArc(p, {12, 12}, 8, qDegreesToRadians(36.0), qDegreesToRadians(198.0));
    addPolyline(p, {{4.1, 3.8}, {4.1, 8}, {8.3, 8}});
    addPolyline(p, {{19.9, 20.2}, {19.9, 16}, {15.7, 16}});
    return glyph;
}

TrivaloIconGlyph search() {
    TrivaloIconGlyph glyph;
    addCircle(glyph.lines, {10.5, 10.5}, 6.8);
    // The handle starts about 7.07 from the lens centre, just beyond the radius of 6.8 but within
    // the thickness of the ring's line, so no gap shows.
    addLine(glyph.lines, {15.5, 15.5}, {21, 21});
    return glyph;
}

TrivaloIconGlyph arrowBack() {
    TrivaloIconGlyph glyph;
    addPolyline(glyph.lines, {{10, 4}, {2.8, 12}, {10, 20}});
    // The shaft starts 0.2 to the right of the tip, which keeps its round cap inside the point of
    // the head.
    addLine(glyph.lines, {3, 12}, {21, 12});
    return glyph;
}

// An arrow round most of a circle, open at the top, its head at the top right: "do it again".
TrivaloIconGlyph refresh() {
    TrivaloIconGlyph glyph;
    // The sweep runs from -60 to 240 degrees, leaving 60 open around the top. The arc starts at
    // about (16, 5.07), where the arrowhead bends.
    addClockwiseArc(glyph.lines, {12, 12}, 8, qDegreesToRadians(-60.0), qDegreesToRadians(300.0));
    addPolyline(glyph.lines, {{20.3, 4.6}, {16, 5.1}, {17.8, 9}});
    return glyph;
}

TrivaloIconGlyph settings(bool selected) {
    TrivaloIconGlyph glyph;
    QPainterPath gear;
    // Odd-even filling leaves the inner circle as a hole when the gear gets its light fill.
    gear.setFillRule(Qt::OddEvenFill);
    // Four points make a tooth: root, tip, tip, root, with offsets in radians from its centre
    // line. A tooth takes 0.64 of the 0.785 radians between centres; the rest is the valley.
    constexpr qreal offsets[] = {-0.32, -0.15, 0.15, 0.32};
    constexpr qreal radii[] = {7.4, 9.5, 9.5, 7.4};
    for (int k = 0; k < 8; ++k) {
        // Subtracting 90 degrees puts the first tooth at the top. Its second point, at radius 9.5
        // and offset -0.15, lands near (10.58, 2.61).
        const qreal centreAngle = qDegreesToRadians(k * 45.0 - 90.0);
        for (int i = 0; i < 4; ++i) {
            const QPointF point(12 + radii[i] * qCos(centreAngle + offsets[i]),
                                12 + radii[i] * qSin(centreAngle + offsets[i]));
            if (k == 0 && i == 0)
                gear.moveTo(point);
            else
                gear.lineTo(point);
        }
    }
    // Closing draws the last valley. It has to come before the circle is added, because it acts on
    // the current subpath.
    gear.closeSubpath();
    addCircle(gear, {12, 12}, 3);
    glyph.lines = gear;
    if (selected) glyph.lightFill = gear;
    return glyph;
}


TrivaloIconGlyph person() {
    TrivaloIconGlyph glyph;
    addCircle(glyph.lines, {12, 7.2}, 3.6);
    addBody(glyph.lines, 4.8, 19.2);
    return glyph;
}

TrivaloIconGlyph personSearch() {
    TrivaloIconGlyph glyph;
    addCircle(glyph.lines, {9.2, 7}, 3.3);
    addBody(glyph.lines, 2.5, 15.3);
    addCircle(glyph.lines, {17.6, 15.4}, 2.9);
    // Starts about 2.97 from the lens centre, so it meets the ring of radius 2.9.
    addLine(glyph.lines, {19.7, 17.5}, {21.8, 19.6});
    return glyph;
}

TrivaloIconGlyph edit() {
    TrivaloIconGlyph glyph;
    QPainterPath& p = glyph.lines;
    addPolyline(p, {{3.8, 20.2}, {4.6, 16}, {15.6, 5}, {19, 8.4}, {8, 19.4}});
    p.closeSubpath();
    // This band is parallel to the pencil's blunt end, and its ends lie exactly on the two long
    // sides.
    addLine(p, {13.3, 7.3}, {16.7, 10.7});
    return glyph;
}

TrivaloIconGlyph calendar() {
    TrivaloIconGlyph glyph;
    QPainterPath& p = glyph.lines;
    // Given as corner and size, so the right and bottom edges are both at 20.5; the line below the
    // header ends on that right edge.
    p.addRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
    addLine(p, {3.5, 9.8}, {20.5, 9.8});
    addLine(p, {8, 3}, {8, 6.6});
    addLine(p, {16, 3}, {16, 6.6});
    addCircle(glyph.solid, {8.5, 14.5}, 1.1);
    return glyph;
}

TrivaloIconGlyph close() {
    TrivaloIconGlyph glyph;
    addLine(glyph.lines, {6, 6}, {18, 18});
    addLine(glyph.lines, {18, 6}, {6, 18});
    return glyph;
}

TrivaloIconGlyph trash() {
    TrivaloIconGlyph glyph;
    QPainterPath& p = glyph.lines;
    addLine(p, {3.8, 6.5}, {20.2, 6.5});
    // The handle is open below and the can open above; the lid line at y 6.5 closes both.
    addPolyline(p, {{9.4, 6.5}, {9.4, 3.8}, {14.6, 3.8}, {14.6, 6.5}});
    addPolyline(p, {{5.9, 6.5}, {7, 20.5}, {17, 20.5}, {18.1, 6.5}});
    addLine(p, {10.2, 10.2}, {10.2, 16.8});
    addLine(p, {13.8, 10.2}, {13.8, 16.8});
    return glyph;
}

TrivaloIconGlyph check() {
    TrivaloIconGlyph glyph;
    addPolyline(glyph.lines, {{4.2, 12.6}, {9.4, 17.8}, {19.8, 6.4}});
    return glyph;
}

// The delivery marks: waiting, delivered (and read) and failed.
TrivaloIconGlyph clock() {
    TrivaloIconGlyph glyph;
    addCircle(glyph.lines, {12, 12}, 9);
    addPolyline(glyph.lines, {{12, 7}, {12, 12}, {15.5, 14.2}});
    return glyph;
}

// Two checks, the second one's short stroke hidden behind the first's long one.
TrivaloIconGlyph doneAll() {
    TrivaloIconGlyph glyph;
    addPolyline(glyph.lines, {{2.4, 12.9}, {7.2, 17.7}, {16.4, 7.3}});
    // The first check moved right by 5.2, with its short stroke cut to begin at (11.3, 16.6)
    // instead of (7.6, 12.9).
    addPolyline(glyph.lines, {{11.3, 16.6}, {12.4, 17.7}, {21.6, 7.3}});
    return glyph;
}

TrivaloIconGlyph errorOutline() {
    TrivaloIconGlyph glyph;
    addCircle(glyph.lines, {12, 12}, 9.5);
    addLine(glyph.lines, {12, 7}, {12, 12.8});
    addCircle(glyph.solid, {12, 16.6}, 1.15);
    return glyph;
}

TrivaloIconGlyph contactPage() {
    TrivaloIconGlyph glyph;
    QPainterPath& p = glyph.lines;
    p.addRoundedRect(QRectF(4.5, 2.5, 15, 19), 2.2, 2.2);
    addCircle(p, {12, 9.6}, 2.7);
    p.moveTo(7.6, 18.2);
    p.cubicTo(7.6, 15.3, 9.6, 14, 12, 14);
    p.cubicTo(14.4, 14, 16.4, 15.3, 16.4, 18.2);
    return glyph;
}

// Two rounded links of a chain on the diagonal, overlapping in the middle.
TrivaloIconGlyph link() {
    TrivaloIconGlyph glyph;
    QPainterPath links;
    // The links are laid out around the origin so that the rotation turns them about their own
    // centre. A corner radius of half the height gives fully round ends.
    links.addRoundedRect(QRectF(-7.6, -3.4, 10.4, 6.8), 3.4, 3.4);
    links.addRoundedRect(QRectF(-2.8, -3.4, 10.4, 6.8), 3.4, 3.4);
    QTransform onDiagonal;
    // The rotation is applied first and the move last. Turning by -45 raises the right end: (7.6,
    // 0) lands near (17.37, 6.63).
    onDiagonal.translate(12, 12);
    onDiagonal.rotate(-45);
    glyph.lines = onDiagonal.map(links);
    return glyph;
}

}  // namespace

TrivaloIconGlyph trivaloIconGlyph(TrivaloIconKind kind, bool selected) {
    switch (kind) {
    case TrivaloIconKind::conversations: return conversations(selected);
    case TrivaloIconKind::status: return status(selected);
    case TrivaloIconKind::phone: return phone();
    case TrivaloIconKind::video: return video();
    case TrivaloIconKind::communities: return communities();
    case TrivaloIconKind::camera: return camera();
    case TrivaloIconKind::attachment: return attachment();
    case TrivaloIconKind::more: return more();
    case TrivaloIconKind::gift: return gift();
    case TrivaloIconKind::send: return send();
    case TrivaloIconKind::personAdd: return personAdd();
    case TrivaloIconKind::groupAdd: return groupAdd();
    case TrivaloIconKind::sync: return sync();
    case TrivaloIconKind::search: return search();
    case TrivaloIconKind::arrowBack: return arrowBack();
    case TrivaloIconKind::settings: return settings(selected);
    case TrivaloIconKind::person: return person();
    case TrivaloIconKind::personSearch: return personSearch();
    case TrivaloIconKind::edit: return edit();
    case TrivaloIconKind::calendar: return calendar();
    case TrivaloIconKind::close: return close();
    case TrivaloIconKind::trash: return trash();
    case TrivaloIconKind::check: return check();
    case TrivaloIconKind::contactPage: return contactPage();
    case TrivaloIconKind::refresh: return refresh();
    case TrivaloIconKind::link: return link();
    case TrivaloIconKind::clock: return clock();
    case TrivaloIconKind::doneAll: return doneAll();
    case TrivaloIconKind::errorOutline: return errorOutline();
    }
    // A value outside the listed kinds gives an empty glyph, for which paint draws nothing.
    return {};
}

QColor resolveTrivaloIconColor(const QColor& color, const QColor& iconThemeColor) {
    // Only validity counts: a fully transparent colour is valid and is used as it is.
    if (color.isValid()) return color;
    if (iconThemeColor.isValid()) return iconThemeColor;
    return QColor(Qt::black);
}

TrivaloIconPainter::TrivaloIconPainter(TrivaloIconKind kind, const QColor& color, bool selected)
    : _kind(kind), _color(color), _selected(selected) {}

void TrivaloIconPainter::paint(QPainter& painter, const QSizeF& size) const {
    // True when either side is zero or negative, so the scale below never gets a zero or mirroring
    // factor.
    if (size.isEmpty()) return;
    const TrivaloIconGlyph glyph = trivaloIconGlyph(_kind, _selected);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The pen width is in grid units and scales too: at 48 by 48 a 1.7 line comes out 3.4 wide.
    // Unequal sides stretch the glyph and its lines.
    painter.scale(size.width() / trivaloIconGridSize, size.height() / trivaloIconGridSize);

    if (!glyph.lightFill.isEmpty()) {
        QColor light = _color;
        // Multiplying keeps the ink's own transparency: an alpha of 0.5 gives a fill of 0.08.
        light.setAlphaF(_color.alphaF() * trivaloIconLightFillOpacity);
        painter.fillPath(glyph.lightFill, light);
    }

    QPen line(_color, _selected ? trivaloIconSelectedLineWidth : trivaloIconLineWidth, Qt::SolidLine,
              Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(glyph.lines, line);

    if (!glyph.solid.isEmpty()) painter.fillPath(glyph.solid, _color);
    painter.restore();
}

// Size is not compared, so a change of size alone does not make this true.
bool TrivaloIconPainter::shouldRepaint(const TrivaloIconPainter& previous) const {
    return _kind != previous._kind || _color != previous._color || _selected != previous._selected;
}

}  // namespace trivalo::icons
