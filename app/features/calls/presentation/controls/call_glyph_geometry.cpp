/*
 * Builds glyphs as paths on the design grid and paints them in one colour. callGlyphDrawing fills
 * a solid path, an outline path or both, or names an app icon instead. paintCallGlyph hands such
 * an icon to its own painter; otherwise it scales the grid to the box and draws the solid parts,
 * then the outline. Muted kinds reuse the plain shape and differ only by the clip and slash added
 * while painting.
 */
#include "features/calls/presentation/controls/call_glyph_geometry.h"

#include "core/icons/trivalo_icon_painter.h"

#include <QPainter>
#include <QPen>

#include <numbers>

namespace trivalo::calls {

namespace {

// Takes the four edges, not a width and height.
void roundedRect(QPainterPath& path, qreal left, qreal top, qreal right, qreal bottom, qreal radius) {
    path.addRoundedRect(QRectF(QPointF(left, top), QPointF(right, bottom)), radius, radius);
}

// Starts a subpath of its own, so separate strokes can share one path without being joined.
void line(QPainterPath& path, qreal x1, qreal y1, qreal x2, qreal y2) {
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
}

void circle(QPainterPath& path, qreal cx, qreal cy, qreal radius) {
    path.addEllipse(QPointF(cx, cy), radius, radius);
}

// Closed, so that it works both filled (Speaker) and stroked (Earpiece).
void speakerCone(QPainterPath& path) {
    path.moveTo(3.3, 8.4);
    path.lineTo(6.8, 8.4);
    path.lineTo(11.2, 4.7);
    path.quadTo(12.7, 3.6, 12.7, 5.7);
    path.lineTo(12.7, 18.3);
    path.quadTo(12.7, 20.3, 11.2, 19.2);
    path.lineTo(6.8, 15.6);
    path.lineTo(3.3, 15.6);
    path.quadTo(2, 15.6, 2, 14.3);
    path.lineTo(2, 9.7);
    path.quadTo(2, 8.4, 3.3, 8.4);
    path.closeSubpath();
}

void microphone(CallGlyphDrawing& d) {
    roundedRect(d.solid, 8.7, 1.7, 15.3, 14.7, 3.3);
    // The grille slots are cut out of the capsule by the odd-even fill.
    roundedRect(d.solid, 10.3, 5.1, 13.7, 6.0, 0.45);
    roundedRect(d.solid, 10.3, 7.5, 13.7, 8.4, 0.45);
    d.outline.moveTo(5.8, 10.9);
    d.outline.lineTo(5.8, 12.1);
    // The curve's lowest point, halfway along, is 12.1 / 4 + 20.1 × 3 / 4 = 18.1. The stem below
    // starts at 18.3, inside the 1.8 wide stroke, so the two join.
    d.outline.cubicTo(5.8, 20.1, 18.2, 20.1, 18.2, 12.1);
    d.outline.lineTo(18.2, 10.9);
    line(d.outline, 12, 18.3, 12, 21.4);
    line(d.outline, 9.4, 21.6, 14.6, 21.6);
}

// The body ends at x = 15.4 and the lens starts at 17.1. Keep them apart: under the odd-even fill
// an overlap would turn into a hole.
void video(CallGlyphDrawing& d) {
    roundedRect(d.solid, 2.1, 5.5, 15.4, 18.5, 3.4);
    d.solid.moveTo(17.1, 9);
    d.solid.lineTo(20.7, 6.5);
    d.solid.quadTo(22, 5.7, 22, 7.4);
    d.solid.lineTo(22, 16.6);
    d.solid.quadTo(22, 18.3, 20.7, 17.5);
    d.solid.lineTo(17.1, 15);
    d.solid.closeSubpath();
}

void monitor(CallGlyphDrawing& d) {
    roundedRect(d.outline, 2, 3.7, 22, 16.8, 2.6);
    // Starts at 17.4, within the screen's bottom stroke (16.8 ± 0.9), so no gap shows.
    line(d.outline, 12, 17.4, 12, 20.5);
    line(d.outline, 7.4, 20.5, 16.6, 20.5);
}

}  // namespace

// A kind that adds nothing, such as None, returns empty paths, which paintCallGlyph skips.
CallGlyphDrawing callGlyphDrawing(CallGlyphKind::Kind kind) {
    CallGlyphDrawing d;
    switch (kind) {
    case CallGlyphKind::Microphone: microphone(d); break;
    case CallGlyphKind::MicrophoneMuted:
        microphone(d);
        d.muted = true;
        break;
    case CallGlyphKind::Speaker:
        speakerCone(d.solid);
        d.outline.moveTo(16, 8.5);
        d.outline.quadTo(19.2, 12, 16, 15.5);
        d.outline.moveTo(18.8, 4.9);
        d.outline.cubicTo(23, 8.8, 23, 15.2, 18.8, 19.1);
        break;
    case CallGlyphKind::Earpiece:
        speakerCone(d.outline);
        line(d.outline, 16.8, 12, 20.2, 12);
        break;
    case CallGlyphKind::Headset:
        d.outline.moveTo(3.2, 14);
        d.outline.lineTo(3.2, 11);
        // The control points at y = 0.6 are not reached: the band peaks at 11 / 4 + 0.6 × 3 / 4 =
        // 3.2, so its stroke stays on the grid.
        d.outline.cubicTo(3.2, 0.6, 20.8, 0.6, 20.8, 11);
        d.outline.lineTo(20.8, 14);
        // The cups cover the band's ends. This cuts no hole, because the band is in the other
        // path.
        roundedRect(d.solid, 2.5, 11.2, 7.1, 18.7, 2.2);
        roundedRect(d.solid, 16.9, 11.2, 21.5, 18.7, 2.2);
        d.outline.moveTo(18.7, 18.5);
        d.outline.quadTo(17.7, 21.5, 12.8, 21);
        break;
    case CallGlyphKind::Video: video(d); break;
    case CallGlyphKind::VideoOff:
        video(d);
        d.muted = true;
        break;
    // The braces give the constants below a scope of their own; without them the later case labels
    // would jump past their initialisation, which C++ forbids.
    case CallGlyphKind::SwitchCamera: {
        d.outline.moveTo(8.4, 5.8);
        d.outline.lineTo(9.6, 3.8);
        d.outline.lineTo(14.4, 3.8);
        d.outline.lineTo(15.8, 5.8);
        d.outline.lineTo(19, 5.8);
        d.outline.quadTo(21.5, 5.8, 21.5, 8.3);
        d.outline.lineTo(21.5, 17.1);
        d.outline.quadTo(21.5, 19.8, 18.9, 19.8);
        d.outline.lineTo(5.1, 19.8);
        d.outline.quadTo(2.5, 19.8, 2.5, 17.1);
        d.outline.lineTo(2.5, 8.3);
        d.outline.quadTo(2.5, 5.8, 5.1, 5.8);
        d.outline.closeSubpath();
        // Qt counts angles anticlockwise from three o'clock: the top is 90 degrees and a
        // clockwise sweep is negative.
        const QRectF oval(QPointF(8.3, 9.1), QPointF(15.8, 16.6));
        // 4.995 radians is about 286 degrees: clockwise from the top to a little past nine
        // o'clock, leaving an opening of about 74 degrees near the arrow head.
        const qreal sweepDegrees = 4.995 * 180.0 / std::numbers::pi;
        // Moves to the arc's start first; arcTo alone would draw a line to it from the camera
        // body.
        d.outline.arcMoveTo(oval, 90);
        d.outline.arcTo(oval, 90, -sweepDegrees);
        d.outline.moveTo(7, 11.3);
        d.outline.lineTo(8.3, 13.2);
        d.outline.lineTo(10.2, 11.9);
        break;
    }
    case CallGlyphKind::Handset: d.appIcon = icons::TrivaloIconKind::phone; break;
    case CallGlyphKind::HangUp:
        d.solid.moveTo(2.1, 11.4);
        d.solid.cubicTo(5.6, 6.2, 18.4, 6.2, 21.9, 11.4);
        d.solid.quadTo(22.8, 12.8, 22.4, 15.2);
        d.solid.quadTo(22.2, 16.7, 20.7, 16.8);
        d.solid.lineTo(17.5, 16.5);
        d.solid.quadTo(16.1, 16.3, 16, 14.9);
        d.solid.lineTo(15.9, 13.3);
        d.solid.cubicTo(13.9, 12.3, 10.1, 12.3, 8.1, 13.3);
        d.solid.lineTo(8, 14.9);
        d.solid.quadTo(7.9, 16.3, 6.5, 16.5);
        d.solid.lineTo(3.3, 16.8);
        d.solid.quadTo(1.8, 16.7, 1.6, 15.2);
        d.solid.quadTo(1.2, 12.8, 2.1, 11.4);
        d.solid.closeSubpath();
        break;
    case CallGlyphKind::More:
        circle(d.solid, 4.5, 12, 1.9);
        circle(d.solid, 12, 12, 1.9);
        circle(d.solid, 19.5, 12, 1.9);
        break;
    case CallGlyphKind::ScreenShare:
        monitor(d);
        d.outline.moveTo(8.6, 11.2);
        d.outline.lineTo(12, 7.7);
        d.outline.lineTo(15.4, 11.2);
        line(d.outline, 12, 8.5, 12, 13.3);
        break;
    case CallGlyphKind::ScreenStop:
        monitor(d);
        roundedRect(d.solid, 9.2, 7.1, 14.8, 12.7, 1.1);
        break;
    case CallGlyphKind::Monitor: monitor(d); break;
    case CallGlyphKind::Devices:
        // Left open at the lower right, where the second device's box (x from 15) stands, so the
        // two outlines do not cross.
        d.outline.moveTo(12.5, 16.9);
        d.outline.lineTo(2.7, 16.9);
        d.outline.lineTo(2.7, 5);
        d.outline.quadTo(2.7, 3.8, 4.2, 3.8);
        d.outline.lineTo(18.1, 3.8);
        d.outline.lineTo(18.1, 6.4);
        line(d.outline, 1.8, 19.9, 12, 19.9);
        roundedRect(d.outline, 15, 9, 22, 20.3, 1.5);
        break;
    case CallGlyphKind::Window:
        roundedRect(d.outline, 2, 4, 22, 20, 2.8);
        line(d.outline, 2.6, 9.2, 21.3, 9.2);
        circle(d.solid, 5.3, 6.6, 0.75);
        break;
    case CallGlyphKind::Minimize:
        roundedRect(d.outline, 2, 3.8, 22, 20.2, 2.8);
        roundedRect(d.solid, 12.5, 11.4, 19, 17.4, 1.2);
        break;
    case CallGlyphKind::Expand:
        d.outline.moveTo(14.2, 3.8);
        d.outline.lineTo(20.2, 3.8);
        d.outline.lineTo(20.2, 9.8);
        line(d.outline, 20.2, 3.8, 14.3, 9.7);
        d.outline.moveTo(9.8, 20.2);
        d.outline.lineTo(3.8, 20.2);
        d.outline.lineTo(3.8, 14.2);
        line(d.outline, 3.8, 20.2, 9.7, 14.3);
        break;
    case CallGlyphKind::Back: d.appIcon = icons::TrivaloIconKind::arrowBack; break;
    case CallGlyphKind::Check:
        d.outline.moveTo(3.9, 12.3);
        d.outline.lineTo(9.1, 17.1);
        d.outline.lineTo(20.1, 6.6);
        break;
    case CallGlyphKind::Close:
        line(d.outline, 5.3, 5.3, 18.7, 18.7);
        line(d.outline, 18.7, 5.3, 5.3, 18.7);
        break;
    case CallGlyphKind::Refresh: d.appIcon = icons::TrivaloIconKind::sync; break;
    case CallGlyphKind::None: break;
    }
    return d;
}

// The rectangle reaches one unit past the grid so that strokes near the edge survive. The slanted
// band lies over it, and the odd-even rule turns that overlap into the gap.
QPainterPath callGlyphMutedClip() {
    QPainterPath clip;
    clip.setFillRule(Qt::OddEvenFill);
    clip.addRect(QRectF(QPointF(-1, -1), QPointF(25, 25)));
    clip.moveTo(0, -3);
    clip.lineTo(27, 24);
    clip.lineTo(24, 27);
    clip.lineTo(-3, 0);
    clip.closeSubpath();
    return clip;
}

// Runs along the middle of the gap. The gap reaches 3 / √2 ≈ 2.1 units to each side and the stroke
// 0.9, which leaves about 1.2 units clear on both sides.
QPainterPath callGlyphMutedSlash() {
    QPainterPath slash;
    line(slash, 3, 3, 21, 21);
    return slash;
}

void paintCallGlyph(QPainter& painter, CallGlyphKind::Kind kind, const QColor& color, const QSizeF& size) {
    const CallGlyphDrawing d = callGlyphDrawing(kind);
    // Handled before any scaling, as the icon's painter is given the real size.
    if (d.appIcon) {
        icons::TrivaloIconPainter(*d.appIcon, color, false).paint(painter, size);
        return;
    }
    if (d.outline.isEmpty() && d.solid.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The pen scales with the grid: a 48 × 48 box doubles it to 3.6, and a box that is not square
    // stretches strokes as well as shapes.
    painter.scale(size.width() / callGlyphGridSize, size.height() / callGlyphGridSize);
    QPen pen(color, callGlyphStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Solid parts get no pen, which would widen them by 0.9 on each side; the outline gets no
    // brush, which would fill its open curves.
    auto drawBase = [&] {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(d.solid);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(d.outline);
    };
    if (d.muted) {
        painter.save();
        // Intersecting keeps a clip the caller has already set.
        painter.setClipPath(callGlyphMutedClip(), Qt::IntersectClip);
        drawBase();
        // Lifts the clip before the slash is drawn, since the slash lies wholly inside the gap and
        // would vanish. It also drops the pen and brush drawBase set, so they are set again.
        painter.restore();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(callGlyphMutedSlash());
    } else {
        drawBase();
    }
    painter.restore();
}

}  // namespace trivalo::calls
