/*
 * Draws the six illustrated wallpapers and the small repeating chat pattern as vectors, so they
 * fit any size. paintWallpaperIllustration() checks the input, clips to the requested size and
 * passes a Scene to one painting function per style. Each function paints a sky over the whole
 * area first and then shapes from back to front, later ones covering earlier ones. The Scene
 * converts fractions into painter coordinates and picks the light or dark colour. The painter's
 * state is saved and restored around each drawing, so the caller's pen, brush and clip survive.
 */
#include "core/theme/wallpaper_illustrations.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace trivalo::theme {

namespace {

// One scene's geometry: positions as fractions of the width and height, sizes as fractions of
// the shorter side, and the brightness that picks each colour pair.
struct Scene {
    // Borrowed from the caller; a Scene lives only for the duration of one paint call.
    QPainter& p;
    qreal w;
    qreal h;
    // The shorter side. Sizes that use it keep circles round and lines equally thick in portrait
    // and landscape, while positions stretch with the width and height.
    qreal s;
    bool dark;

    QPointF at(qreal fx, qreal fy) const { return {fx * w, fy * h}; }
    QColor pick(QRgb light, QRgb darkColor) const { return QColor::fromRgba(dark ? darkColor : light); }

    // The gradient runs diagonally from the top left corner to the bottom right one and covers the
    // full area, so it has to be painted before anything else.
    void sky(QRgb lightFrom, QRgb lightTo, QRgb darkFrom, QRgb darkTo) const {
        QLinearGradient gradient(0, 0, w, h);
        gradient.setColorAt(0, pick(lightFrom, darkFrom));
        gradient.setColorAt(1, pick(lightTo, darkTo));
        p.fillRect(QRectF(0, 0, w, h), gradient);
    }

    // Leaves the painter without a pen, so code that draws lines after a disc has to set its pen
    // again.
    void disc(QPointF centre, qreal radius, const QColor& color) const {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(centre, radius, radius);
    }

    void fill(const QPainterPath& path, const QColor& color) const { p.fillPath(path, color); }

    void stroke(const QPainterPath& path, qreal width, const QColor& color,
                Qt::PenCapStyle cap = Qt::FlatCap) const {
        p.strokePath(path, QPen(color, width, Qt::SolidLine, cap, Qt::RoundJoin));
    }

    // A skyline through points given as fractions, closed along the bottom edge.
    QPainterPath range(std::initializer_list<QPointF> points) const {
        QPainterPath path;
        bool first = true;
        for (const QPointF& point : points) {
            const QPointF scaled = at(point.x(), point.y());
            if (first) path.moveTo(scaled); else path.lineTo(scaled);
            first = false;
        }
        path.lineTo(w, h);
        path.lineTo(0, h);
        path.closeSubpath();
        return path;
    }

    // The area under a curve that runs from the left edge to the right edge.
    QPainterPath underCurve(const QPainterPath& curve) const {
        QPainterPath path = curve;
        const QPointF end = curve.currentPosition();
        const QPointF start = curve.elementAt(0);
        path.lineTo(end.x(), h);
        path.lineTo(start.x(), h);
        path.closeSubpath();
        return path;
    }
};

void paintDunes(const Scene& c) {
    c.sky(0xFFF6E5CF, 0xFFEFC3A2, 0xFF382A32, 0xFF664339);
    c.disc(c.at(0.73, 0.26), 0.085 * c.s, c.pick(0xFFFFF2CB, 0xFFBA8769));

    struct Band { qreal y0, c1x, c1y, c2x, c2y, y1; QRgb light, dark; };
    static constexpr std::array<Band, 3> bands{{
        {0.59, 0.32, 0.43, 0.64, 0.45, 0.60, 0xFFE2B49A, 0xFF73514A},  // crest near the middle
        {0.68, 0.28, 0.77, 0.62, 0.50, 0.55, 0xFFCC9A81, 0xFF63413B},  // dips first
        {0.72, 0.38, 0.66, 0.70, 0.86, 0.81, 0xFFE8B88C, 0xFF865C45},
    }};
    // Back to front: each dune is filled down to the bottom edge, and the next one hides its lower
    // part.
    for (const Band& band : bands) {
        QPainterPath curve(c.at(0, band.y0));
        curve.cubicTo(c.at(band.c1x, band.c1y), c.at(band.c2x, band.c2y), c.at(1, band.y1));
        c.fill(c.underCurve(curve), c.pick(band.light, band.dark));
    }

    const QColor ripple = c.pick(0xFFD9AA80, 0xFF92674F);
    // Five copies of one curve, each 0.022 of the height below the last, spread over 0.088 in
    // total. They start left of the edge so that the clip cuts them cleanly.
    for (int i = 0; i < 5; ++i) {
        const qreal dy = 0.022 * i;
        QPainterPath line(c.at(-0.03, 0.80 + dy));
        line.cubicTo(c.at(0.24, 0.77 + dy), c.at(0.55, 0.93 + dy), c.at(0.86, 0.89 + dy));
        c.stroke(line, 0.0023 * c.s, ripple);
    }
}

void paintTide(const Scene& c) {
    c.sky(0xFFD7F0E7, 0xFF88C1C3, 0xFF132E36, 0xFF22656C);
    static constexpr std::array<QRgb, 4> lightBodies{0xFFB4DBD5, 0xFFA4D4CD, 0xFF91C4C1, 0xFF7FB6B5};
    static constexpr std::array<QRgb, 4> darkBodies{0xFF2C5C66, 0xFF336C74, 0xFF2C626D, 0xFF225560};
    const QColor foam = c.dark ? QColor(86, 133, 138) : QColor(227, 242, 231);
    for (int i = 0; i < 4; ++i) {
        // The wave bodies step down evenly, at 0.22, 0.375, 0.53 and 0.685 of the height. The
        // crests run from -0.05 to 1.03 of the width, which keeps the ends of the foam lines
        // outside the visible area.
        const qreal e = 0.22 + 0.155 * i;
        QPainterPath crest(c.at(-0.05, e + 0.12));
        crest.cubicTo(c.at(0.18, e + 0.02), c.at(0.46, e + 0.13), c.at(0.73, e));
        crest.quadTo(c.at(0.88, e - 0.07), c.at(1.03, e - 0.12));
        c.fill(c.underCurve(crest), c.pick(lightBodies[i], darkBodies[i]));
        c.stroke(crest, 0.003 * c.s, foam);
    }
}

void paintRidge(const Scene& c) {
    c.sky(0xFFD8E5EF, 0xFFF3DBCC, 0xFF1B2235, 0xFF55435A);
    c.disc(c.at(0.29, 0.29), 0.052 * c.s, c.pick(0xFFFFEFDF, 0xFFC4AFAA));
    c.fill(c.range({{0, 0.61}, {0.10, 0.53}, {0.18, 0.57}, {0.30, 0.46}, {0.38, 0.50}, {0.46, 0.38},
                    {0.55, 0.48}, {0.61, 0.43}, {0.68, 0.34}, {0.78, 0.47}, {0.88, 0.41}, {1, 0.42}}),
           c.pick(0xFFB6BECE, 0xFF62607C));
    // The shaded flank begins at the highest summit of the range above, (0.68, 0.34); moving that
    // peak means moving this point too.
    QPainterPath flank(c.at(0.68, 0.34));
    flank.lineTo(c.at(0.63, 0.52));
    flank.lineTo(c.at(0.73, 0.49));
    flank.lineTo(c.at(0.81, 0.57));
    flank.lineTo(c.at(0.84, 0.50));
    flank.closeSubpath();
    c.fill(flank, c.pick(0xFFA8B1C2, 0xFF54556D));
    c.fill(c.range({{0, 0.51}, {0.09, 0.58}, {0.19, 0.52}, {0.31, 0.66}, {0.42, 0.57}, {0.54, 0.73},
                    {0.66, 0.60}, {0.77, 0.67}, {0.89, 0.55}, {1, 0.53}}),
           c.pick(0xFF91A6B6, 0xFF414A64));
    c.fill(c.range({{0, 0.80}, {0.13, 0.72}, {0.26, 0.79}, {0.39, 0.70}, {0.52, 0.83}, {0.63, 0.74},
                    {0.75, 0.80}, {0.87, 0.68}, {1, 0.75}}),
           c.pick(0xFF79949E, 0xFF303D52));
}

struct Branch {
    qreal rootX;      // fraction of the width
    qreal rootY;      // fraction of the height
    qreal rootShift;  // added to the root's y, a fraction of the shorter side
    qreal angle;      // radians, clockwise
    qreal length;     // fraction of the shorter side
    QRgb leafLight, leafDark, stemLight, stemDark;
};

// A branch in its own unit space: it grows from (0, 0) to (0, −1).
void paintBranch(const Scene& c, const Branch& branch) {
    QPainter& p = c.p;
    p.save();
    // Painter transforms apply to points in reverse order: scaled first, then turned, then moved
    // to the root. The uniform scale keeps leaves undistorted, and pen widths below are in the
    // same unit space, so 0.01 means one hundredth of the branch's length.
    p.translate(branch.rootX * c.w, branch.rootY * c.h + branch.rootShift * c.s);
    p.rotate(qRadiansToDegrees(branch.angle));
    p.scale(branch.length * c.s, branch.length * c.s);
    const QColor stem = c.pick(branch.stemLight, branch.stemDark);
    const QColor leaf = c.pick(branch.leafLight, branch.leafDark);

    QPainterPath stemPath(QPointF(0, 0));
    stemPath.quadTo(QPointF(-0.08, -0.46), QPointF(0, -1));
    c.stroke(stemPath, 0.01, stem, Qt::RoundCap);

    for (int k = 1; k <= 6; ++k) {
        // Dividing by 7 places the six leaf pairs strictly between root and tip.
        const qreal t = k / 7.0;
        // A sideways offset, not a height: it follows the bow of the stem, whose curve is x =
        // -0.16·t·(1 − t), so the leaves stay attached to it.
        const qreal h = -0.15 * t * (1 - t);
        for (const qreal f : {-1.0, 1.0}) {
            // The small offset staggers each pair: the left leaf (f = -1) sits slightly nearer the
            // tip than the right one.
            const QPointF base(h, -t + 0.019 * f);
            // Leaves shrink towards the tip, from a reach of 0.21 at k = 1 to 0.11 at k = 6; the
            // sign of f chooses the side.
            const qreal l = f * (0.23 - 0.14 * t);
            const QPointF tip(h + l, base.y() - 0.16);
            QPainterPath shape(base);
            shape.quadTo(QPointF(h + 0.08 * l, base.y() - 0.14), tip);
            shape.quadTo(QPointF(h + l, base.y() - 0.055), base);
            shape.closeSubpath();
            c.fill(shape, leaf);
            QPainterPath vein(base);
            vein.lineTo(base + 0.75 * (tip - base));
            c.stroke(vein, 0.0035, stem, Qt::RoundCap);
        }
    }
    p.restore();
}

void paintGrove(const Scene& c) {
    c.sky(0xFFE6E9D6, 0xFFB7C8AC, 0xFF202E2C, 0xFF354C3F);
    // Roots lie just outside the top or bottom edge through rootShift, hiding where the stems
    // begin. The second angle is π plus a lean, so that branch hangs down from the top.
    static constexpr std::array<Branch, 3> branches{{
        {0.04, 1, 0.07, 0.35, 0.79, 0xFF9DB79D, 0xFF405C49, 0xFF708E79, 0xFF5D735B},
        {0.98, 0, -0.07, std::numbers::pi + 0.41, 0.63, 0xFFBDC6A8, 0xFF455B49, 0xFF91A186, 0xFF60735C},
        {0.91, 1, 0.10, -0.47, 0.38, 0xFFB8B997, 0xFF536149, 0xFF919D82, 0xFF68745A},
    }};
    for (const Branch& branch : branches) paintBranch(c, branch);
}

// The star field's numbers: 53 random bits each, the high 26 then the low 27, from a fixed
// generator seeded anew for every paint so the field never moves between frames or runs.
class StarDraw {
public:
    qreal next() {
        // The two draws are separate statements because their order matters. The sum is below
        // 2^53, which a double holds exactly, so results lie in [0, 1). The engine's sequence is
        // fixed by the standard, unlike that of the library's distributions.
        const std::uint64_t a = _generator() >> 6;
        const std::uint64_t b = _generator() >> 5;
        return qreal((a << 27) + b) / qreal(std::uint64_t(1) << 53);
    }

private:
    std::mt19937 _generator{27};
};

void paintConstellation(const Scene& c) {
    c.sky(0xFFE9E5F3, 0xFFB8BDD9, 0xFF201E37, 0xFF373752);
    const QColor line = c.pick(0xFFA8A5C2, 0xFF656282);
    const QColor star = c.pick(0xFFFCF6EA, 0xFFB9B0BE);
    static const std::array<std::vector<QPointF>, 2> chains{{
        {{0.06, 0.27}, {0.17, 0.15}, {0.29, 0.22}, {0.41, 0.10}},
        {{0.65, 0.72}, {0.61, 0.82}, {0.79, 0.89}, {0.91, 0.75}, {0.82, 0.67}},
    }};
    for (const auto& chain : chains) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const QPointF point = c.at(chain[i].x(), chain[i].y());
            if (i > 0) {
                // Set for every segment, because disc() switched the pen off after the previous
                // star.
                c.p.setPen(QPen(line, 0.003 * c.s));
                c.p.drawLine(c.at(chain[i - 1].x(), chain[i - 1].y()), point);
            }
            c.disc(point, 0.008 * c.s, star);
        }
    }
    StarDraw draw;
    for (int i = 0; i < 68; ++i) {
        // Each star takes three numbers, in the order x, y, radius. Changing that order or adding
        // a draw rearranges the whole field.
        const qreal x = draw.next() * c.w;
        const qreal y = draw.next() * c.h;
        const qreal radius = (0.0014 + 0.0028 * draw.next()) * c.s;
        c.disc({x, y}, radius, star);
    }
}

void paintArches(const Scene& c) {
    c.sky(0xFFF5DFD9, 0xFFD7B8BC, 0xFF382631, 0xFF583E50);
    struct Arch { qreal radius; QRgb light, dark; };
    struct Group { qreal cx, cy; std::array<Arch, 3> arches; };
    static constexpr std::array<Group, 2> groups{{
        {0.17, 0.41, {{{0.32, 0xFFD4A6A1, 0xFF705057}, {0.27, 0xFFEDC7BA, 0xFF593E4C}, {0.21, 0xFFDBAFA7, 0xFF684955}}}},
        {0.76, 0.70, {{{0.40, 0xFFBD9AA4, 0xFF533D56}, {0.33, 0xFFD2AEB1, 0xFF664B62}, {0.25, 0xFFAF93A1, 0xFF503D55}}}},
    }};
    for (const Group& group : groups) {
        const QPointF centre = c.at(group.cx, group.cy);
        // The arches must be listed from largest to smallest radius, since each one is painted
        // over the middle of the one before and leaves only a band of it visible.
        for (const Arch& arch : group.arches) {
            const qreal r = arch.radius * c.s;
            QPainterPath path(QPointF(centre.x() - r, c.h));
            path.lineTo(centre.x() - r, centre.y());
            // Begins at the left end, 180°, where the previous line stopped, and sweeps clockwise
            // over the top to the right end. A positive sweep would pass underneath instead.
            path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 180, -180);
            path.lineTo(centre.x() + r, c.h);
            path.closeSubpath();
            c.fill(path, c.pick(arch.light, arch.dark));
        }
    }
}

}  // namespace

bool isIllustratedWallpaper(WallpaperStyle style) {
    // A new illustrated style has to be added both here and in the dispatch below: missing here it
    // is never painted, missing there only the saved state is restored.
    switch (style) {
        case WallpaperStyle::dunes:
        case WallpaperStyle::tide:
        case WallpaperStyle::ridge:
        case WallpaperStyle::grove:
        case WallpaperStyle::constellation:
        case WallpaperStyle::arches: return true;
        case WallpaperStyle::theme:
        case WallpaperStyle::plain:
        case WallpaperStyle::image: return false;
    }
    return false;
}

void paintWallpaperIllustration(QPainter& painter, const QSizeF& size, WallpaperStyle style, bool dark) {
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(size.width() > 0) || !(size.height() > 0) || !isIllustratedWallpaper(style)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes deliberately reach past the edges, so the drawing is clipped. Intersecting keeps any
    // narrower clip the caller has already set.
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    const Scene scene{painter, size.width(), size.height(), std::min(size.width(), size.height()), dark};
    switch (style) {
        case WallpaperStyle::dunes: paintDunes(scene); break;
        case WallpaperStyle::tide: paintTide(scene); break;
        case WallpaperStyle::ridge: paintRidge(scene); break;
        case WallpaperStyle::grove: paintGrove(scene); break;
        case WallpaperStyle::constellation: paintConstellation(scene); break;
        case WallpaperStyle::arches: paintArches(scene); break;
        default: break;
    }
    painter.restore();
}

void paintRoundedChatPattern(QPainter& painter, const QSizeF& size, const QColor& color) {
    constexpr qreal cell = 88;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 0.8, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    // The grid starts at -20 so that the pattern looks cut off at the edges rather than lined up
    // with them. A width of 360 gets five columns, at -20, 68, 156, 244 and 332.
    for (qreal y = -20; y < size.height(); y += cell) {
        for (qreal x = -20; x < size.width(); x += cell) {
            painter.drawRoundedRect(QRectF(x + 12, y + 12, 22, 17), 5, 5);
            // A short tail from the bubble's lower edge, at 12 + 17 = 29.
            painter.drawLine(QPointF(x + 18, y + 29), QPointF(x + 15, y + 34));
            painter.drawEllipse(QPointF(x + 61, y + 61), 7, 7);
            // A slanted stroke centred on the circle's middle, about 11.7 long and so inside its
            // diameter of 14.
            painter.drawLine(QPointF(x + 56, y + 64), QPointF(x + 66, y + 58));
        }
    }
    painter.restore();
}

}  // namespace trivalo::theme
