#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QRgb>
#include <QSizeF>

#include <optional>

class QPainter;

namespace trivalo::icons {

// The brand's colours.
inline constexpr QRgb brandBalloonColor = 0xFF01F8C6;
inline constexpr QRgb brandFoldColor = 0xFF00896D;
inline constexpr QRgb brandInkColor = 0xFF06080A;
inline constexpr QRgb brandTileColor = 0xFF06090B;
inline constexpr QRgb composeTileColor = 0xFF000000;
// Alpha of the black laid over the balloon colour to shade the tail's fold.
inline constexpr int foldShadeAlpha = 0x70;

// The symbol's three outlines on its 100 × 100 grid, built once and shared.
const QPainterPath& brandBalloonOutline();
const QPainterPath& brandFoldOutline();
const QPainterPath& brandInkOutline();

// `foreground` laid over `background` (source-over, integer channels truncated).
QColor alphaBlend(const QColor& foreground, const QColor& background);
// The fold shade of any balloon colour: black at foldShadeAlpha over it.
QColor foldShading(const QColor& fill);

// The bare symbol, without a tile, square and centred in `rect` (its shorter side). Draws
// nothing when that side is not positive.
void paintSymbol(QPainter& painter, const QRectF& rect, const QColor& fill = QColor::fromRgba(brandBalloonColor),
                 const QColor& fold = QColor::fromRgba(brandFoldColor),
                 const QColor& ink = QColor::fromRgba(brandInkColor));

// Draws the brand mark (rounded-square tile) or the compose icon (round tile with a plus
// badge) into a size at the painter's origin. Pure: the same values give the same pixels.
class VavivoVizeVedurer {
public:
    VavivoVizeVedurer(bool compose, const QColor& fill, const QColor& ink, std::optional<QColor> outline = std::nullopt);

    bool compose() const { return _compose; }
    QColor fill() const { return _fill; }
    QColor ink() const { return _ink; }
    std::optional<QColor> outline() const { return _outline; }

    // The tile: the centred square of the shorter side for the compose form, else the whole area.
    QRectF tileRect(const QSizeF& size) const;
    // The default balloon keeps its own fold on the brand tile; every other case shades `fill`.
    QColor foldColor() const;

    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const VavivoVizeVedurer& previous) const;

private:
    bool _compose;
    QColor _fill;
    QColor _ink;
    std::optional<QColor> _outline;
};

}  // namespace trivalo::icons
