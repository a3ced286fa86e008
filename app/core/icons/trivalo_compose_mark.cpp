/*
 * Holds the symbol's outlines as cubic curves on a 100-unit grid and paints them, alone or on a
 * tile. A painter value carries the form, two colours and an optional outline colour, and derives
 * everything else while painting: the tile from the size, the fold shade from the fill. Layers go
 * down in a fixed order of tile, balloon, fold, ink, badge and outline, each covering what lies
 * beneath. Items compare two painter values with shouldRepaint to decide whether a redraw is due.
 */
#include "core/icons/trivalo_compose_mark.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>

namespace trivalo::icons {

namespace {

// One curve of an outline. It has no start point of its own: it begins where the previous segment
// ended.
struct Cubic {
    QPointF control1;
    QPointF control2;
    QPointF end;
};

// The last segment must end at the start point, as in the three tables below; otherwise
// closeSubpath would bridge the gap with a straight line.
template <std::size_t N>
QPainterPath closedOutline(QPointF start, const std::array<Cubic, N>& segments) {
    QPainterPath path;
    path.moveTo(start);
    for (const Cubic& segment : segments) path.cubicTo(segment.control1, segment.control2, segment.end);
    path.closeSubpath();
    return path;
}

// Clockwise from the bottom, round the body and back through the tail at the lower right.
constexpr QPointF balloonStart{61.74, 83.47};
// The array length must equal the number of rows. With too few rows the rest would be zero-filled
// and pull the outline to the grid's origin.
constexpr std::array<Cubic, 20> balloonSegments{{
    {{57.69, 84.70}, {53.44, 85.28}, {49.17, 85.19}},
    {{44.91, 85.11}, {40.69, 84.35}, {36.69, 82.96}},
    {{32.70, 81.58}, {28.98, 79.57}, {25.70, 77.04}},
    {{22.42, 74.51}, {19.62, 71.48}, {17.43, 68.08}},
    {{15.23, 64.68}, {13.66, 60.97}, {12.80, 57.09}},
    {{11.93, 53.21}, {11.77, 49.22}, {12.33, 45.29}},
    {{12.88, 41.36}, {14.15, 37.55}, {16.07, 34.01}},
    {{17.99, 30.47}, {20.53, 27.26}, {23.60, 24.51}},
    {{26.67, 21.75}, {30.22, 19.50}, {34.09, 17.84}},
    {{37.96, 16.18}, {42.11, 15.14}, {46.36, 14.76}},
    {{50.60, 14.38}, {54.89, 14.67}, {59.03, 15.61}},
    {{63.18, 16.55}, {67.12, 18.14}, {70.70, 20.29}},
    {{74.27, 22.45}, {77.43, 25.16}, {80.05, 28.29}},
    {{82.66, 31.42}, {84.68, 34.94}, {86.04, 38.70}},
    {{87.39, 42.46}, {88.05, 46.40}, {88.00, 50.36}},
    {{87.94, 54.32}, {87.17, 58.25}, {85.71, 61.97}},
    {{85.90, 68.00}, {85.40, 73.00}, {83.90, 77.60}},
    {{82.60, 81.50}, {80.60, 85.00}, {78.30, 86.60}},
    {{75.60, 87.60}, {72.90, 85.60}, {70.40, 84.30}},
    {{68.00, 83.20}, {65.60, 82.90}, {61.74, 83.47}},
}};

// Out along the upper side of the tail to its tip, back just inside its lower edge.
constexpr QPointF foldStart{60.69, 76.32};
// The tip at (78.30, 86.60) is also a point of the balloon's outline, so moving one means moving
// the other.
constexpr std::array<Cubic, 4> foldSegments{{
    {{64.50, 78.60}, {67.80, 79.30}, {71.20, 80.30}},
    {{74.50, 81.40}, {76.90, 83.90}, {78.30, 86.60}},
    {{76.20, 86.00}, {73.40, 84.20}, {70.20, 83.00}},
    {{66.80, 81.80}, {63.20, 78.60}, {60.69, 76.32}},
}};

// One brush stroke, left to right along its top edge, round the right end, back along its
// bottom edge and round the left end; thickest in the middle.
constexpr QPointF inkStart{20.24, 42.09};
// Near the middle the stroke runs from about y = 52.1 on top to 57.6 below, some 5.5 units thick,
// against roughly 1.5 near its left end.
constexpr std::array<Cubic, 22> inkSegments{{
    {{21.20, 41.51}, {23.92, 39.49}, {26.00, 38.64}},
    {{28.08, 37.79}, {30.36, 36.54}, {32.73, 37.00}},
    {{35.09, 37.46}, {37.93, 39.36}, {40.19, 41.40}},
    {{42.45, 43.45}, {44.64, 47.50}, {46.29, 49.28}},
    {{47.94, 51.05}, {48.73, 52.05}, {50.08, 52.07}},
    {{51.43, 52.08}, {52.62, 50.68}, {54.38, 49.36}},
    {{56.13, 48.04}, {58.53, 45.62}, {60.61, 44.14}},
    {{62.70, 42.67}, {64.79, 41.62}, {66.89, 40.52}},
    {{69.00, 39.41}, {71.03, 37.86}, {73.25, 37.54}},
    {{75.46, 37.22}, {79.03, 38.42}, {80.19, 38.59}},
    {{81.13, 39.17}, {80.29, 40.63}, {79.35, 40.06}},
    {{78.54, 40.16}, {76.19, 39.98}, {74.46, 40.68}},
    {{72.74, 41.39}, {70.83, 43.03}, {68.99, 44.28}},
    {{67.15, 45.53}, {65.30, 46.69}, {63.44, 48.20}},
    {{61.58, 49.72}, {60.03, 51.83}, {57.85, 53.40}},
    {{55.66, 54.96}, {52.91, 57.71}, {50.32, 57.60}},
    {{47.72, 57.49}, {44.58, 54.89}, {42.28, 52.74}},
    {{39.99, 50.60}, {38.24, 46.62}, {36.56, 44.71}},
    {{34.87, 42.81}, {33.76, 41.79}, {32.19, 41.31}},
    {{30.61, 40.83}, {28.95, 41.45}, {27.09, 41.83}},
    {{25.23, 42.21}, {22.03, 43.30}, {21.02, 43.59}},
    {{20.06, 44.13}, {19.28, 42.63}, {20.24, 42.09}},
}};

constexpr qreal symbolGridSize = 100.0;
// This and the badge values below are fractions of the tile's side, not grid units. The badge
// centre lies about 0.346 from the tile's centre, so with its radius of 0.151 the badge reaches
// 0.497, just inside the round tile's 0.5.
constexpr qreal brandTileRadius = 0.22;
constexpr qreal badgeCentreX = 0.748;
constexpr qreal badgeCentreY = 0.259;
constexpr qreal badgeRingRadius = 0.192;
constexpr qreal badgeRadius = 0.151;
constexpr qreal badgePlusReach = 0.083;
constexpr qreal badgePlusWidth = 0.053;

}  // namespace

const QPainterPath& brandBalloonOutline() {
    // The local static is built on the first call, with thread-safe initialisation, and the
    // returned reference stays valid afterwards.
    static const QPainterPath path = closedOutline(balloonStart, balloonSegments);
    return path;
}

const QPainterPath& brandFoldOutline() {
    static const QPainterPath path = closedOutline(foldStart, foldSegments);
    return path;
}

const QPainterPath& brandInkOutline() {
    static const QPainterPath path = closedOutline(inkStart, inkSegments);
    return path;
}

QColor alphaBlend(const QColor& foreground, const QColor& background) {
    const QRgb front = foreground.rgba();
    const QRgb back = background.rgba();
    const int alpha = qAlpha(front);
    // Besides being a shortcut, this keeps outAlpha below from being zero, as alpha is at least 1
    // from here on.
    if (alpha == 0) return background;
    const int invAlpha = 0xff - alpha;
    int backAlpha = qAlpha(back);
    if (backAlpha == 0xff) {
        // Black at alpha 112 over the brand balloon (1, 248, 198) weighs the background by 143 /
        // 255 and gives (0, 139, 111).
        return QColor::fromRgba(qRgba((alpha * qRed(front) + invAlpha * qRed(back)) / 0xff,
                                      (alpha * qGreen(front) + invAlpha * qGreen(back)) / 0xff,
                                      (alpha * qBlue(front) + invAlpha * qBlue(back)) / 0xff, 0xff));
    }
    // A translucent background counts only as far as the foreground lets it through. With both
    // alphas at 128 it keeps 128 × 127 / 255 = 63, for a total of 191, and the channels are
    // divided by that total because QColor stores them unpremultiplied.
    backAlpha = (backAlpha * invAlpha) / 0xff;
    const int outAlpha = alpha + backAlpha;
    return QColor::fromRgba(qRgba((qRed(front) * alpha + qRed(back) * backAlpha) / outAlpha,
                                  (qGreen(front) * alpha + qGreen(back) * backAlpha) / outAlpha,
                                  (qBlue(front) * alpha + qBlue(back) * backAlpha) / outAlpha, outAlpha));
}

QColor foldShading(const QColor& fill) {
    return alphaBlend(QColor::fromRgba(qRgba(0, 0, 0, foldShadeAlpha)), fill);
}

void paintSymbol(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& fold, const QColor& ink) {
    const qreal side = std::min(rect.width(), rect.height());
    // Written as a negated comparison so that a NaN side is rejected as well.
    if (!(side > 0)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Moving before scaling keeps the offset in the caller's units. A 50 × 30 rect gives a side of
    // 30, a shift of 10 to the right and a scale of 0.3.
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / symbolGridSize, side / symbolGridSize);
    painter.fillPath(brandBalloonOutline(), fill);
    painter.fillPath(brandFoldOutline(), fold);
    painter.fillPath(brandInkOutline(), ink);
    painter.restore();
}

VavivoVizeVedurer::VavivoVizeVedurer(bool compose, const QColor& fill, const QColor& ink, std::optional<QColor> outline)
    : _compose(compose), _fill(fill), _ink(ink), _outline(std::move(outline)) {}

QRectF VavivoVizeVedurer::tileRect(const QSizeF& size) const {
    // The brand form does no squaring, so a caller that wants a square tile must pass a square
    // size, as TrivaloBrandMark does through markRect.
    if (!_compose) return QRectF(QPointF(0, 0), size);
    const qreal side = std::max<qreal>(0, std::min(size.width(), size.height()));
    return QRectF((size.width() - side) / 2, (size.height() - side) / 2, side, side);
}

QColor VavivoVizeVedurer::foldColor() const {
    // The brand fold is a colour of its own, (0, 137, 109), close to but not equal to the (0, 139,
    // 111) that shading would produce.
    if (!_compose && _fill.rgba() == brandBalloonColor) return QColor::fromRgba(brandFoldColor);
    return foldShading(_fill);
}

void VavivoVizeVedurer::paint(QPainter& painter, const QSizeF& size) const {
    const QRectF tile = tileRect(size);
    const qreal shorter = std::min(tile.width(), tile.height());
    if (!(shorter > 0)) return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Without this the painter's current pen would stroke an edge around the tile and the badge
    // discs.
    painter.setPen(Qt::NoPen);

    const QColor tileColor = QColor::fromRgba(_compose ? composeTileColor : brandTileColor);
    // Half the side turns the square compose tile into a circle; a brand tile of 32 gets corners
    // of 0.22 × 32 = 7.04.
    const qreal radius = (_compose ? 0.5 : brandTileRadius) * shorter;
    painter.setBrush(tileColor);
    painter.drawRoundedRect(tile, radius, radius);

    paintSymbol(painter, tile, _fill, foldColor(), _ink);

    // On a tile of 46 the badge centre falls at about (34.4, 11.9), with a radius near 6.9. The
    // plus comes last so that the disc does not cover it, and its round caps add half the pen
    // width to each arm.
    if (_compose) {
        const qreal w = tile.width();
        const QPointF centre = tile.topLeft() + QPointF(badgeCentreX * w, badgeCentreY * w);
        // The tile-coloured disc first cuts a ring out of the balloon around the badge.
        painter.setBrush(tileColor);
        painter.drawEllipse(centre, badgeRingRadius * w, badgeRingRadius * w);
        painter.setBrush(_fill);
        painter.drawEllipse(centre, badgeRadius * w, badgeRadius * w);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(_ink, badgePlusWidth * w, Qt::SolidLine, Qt::RoundCap));
        const qreal reach = badgePlusReach * w;
        painter.drawLine(centre - QPointF(reach, 0), centre + QPointF(reach, 0));
        painter.drawLine(centre - QPointF(0, reach), centre + QPointF(0, reach));
    }

    if (_outline) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(*_outline, 1));
        // A pen of width 1 is centred on its path, so moving the path in by 0.5 keeps the stroke
        // within the tile. The corner radius shrinks by the same amount to stay parallel to the
        // tile's edge, and is held at zero for tiny tiles.
        const qreal inset = std::max<qreal>(0, radius - 0.5);
        painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), inset, inset);
    }
    painter.restore();
}

// Tile and fold colours follow from these four fields and need no comparison. A new field that
// affects the drawing must be added here, or the items would discard the new painter and keep
// showing the old one.
bool VavivoVizeVedurer::shouldRepaint(const VavivoVizeVedurer& previous) const {
    return _outline != previous._outline || _compose != previous._compose || _fill != previous._fill ||
           _ink != previous._ink;
}

}  // namespace trivalo::icons
