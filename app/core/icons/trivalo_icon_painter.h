#pragma once

#include "core/icons/trivalo_icon_kind.h"

#include <QColor>
#include <QPainterPath>
#include <QSizeF>

class QPainter;

namespace trivalo::icons {

// Every glyph is designed on a square grid of this side, origin at the top left, y down.
inline constexpr qreal trivaloIconGridSize = 24.0;
// Line widths in grid units: the selected form is drawn heavier.
inline constexpr qreal trivaloIconLineWidth = 1.7;
inline constexpr qreal trivaloIconSelectedLineWidth = 1.9;
// Opacity of the light fill some selected glyphs get under their outline.
inline constexpr qreal trivaloIconLightFillOpacity = 0.16;

// A glyph on the grid: what is stroked with the line pen, what is filled solid, and what gets
// the light fill first (empty unless the glyph has a selected fill).
struct TrivaloIconGlyph {
    QPainterPath lines;
    QPainterPath solid;
    QPainterPath lightFill;
};

TrivaloIconGlyph trivaloIconGlyph(TrivaloIconKind kind, bool selected);

// The ink of an icon: its own colour, else the surrounding icon theme's, else black.
QColor resolveTrivaloIconColor(const QColor& color, const QColor& iconThemeColor);

// Draws one glyph into a size.width × size.height area at the painter's origin. Pure: the same
// kind, colour and form always give the same pixels.
class TrivaloIconPainter {
public:
    TrivaloIconPainter(TrivaloIconKind kind, const QColor& color, bool selected);

    TrivaloIconKind kind() const { return _kind; }
    QColor color() const { return _color; }
    bool selected() const { return _selected; }

    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const TrivaloIconPainter& previous) const;

private:
    TrivaloIconKind _kind;
    QColor _color;
    bool _selected;
};

}  // namespace trivalo::icons
