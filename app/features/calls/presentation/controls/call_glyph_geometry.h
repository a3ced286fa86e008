#pragma once

#include "core/icons/trivalo_icon_kind.h"
#include "features/calls/presentation/controls/call_glyph_kind.h"

#include <QColor>
#include <QPainterPath>
#include <QSizeF>

#include <optional>

class QPainter;

namespace trivalo::calls {

// Glyphs are designed on a 24 × 24 grid, x right and y down; the view scales x and y apart.
inline constexpr qreal callGlyphGridSize = 24.0;
// The outline pen, in grid units (round caps and joins).
inline constexpr qreal callGlyphStrokeWidth = 1.8;

// One glyph on the grid: what the outline pen strokes and what is filled solid (odd-even, so
// cut-outs such as the microphone's grille stay open). `muted` draws the base through the
// diagonal gap with the slash over it. `appIcon` names the app icon shown instead of a painting.
struct CallGlyphDrawing {
    QPainterPath outline;
    QPainterPath solid;
    bool muted = false;
    std::optional<icons::TrivaloIconKind> appIcon;
};

CallGlyphDrawing callGlyphDrawing(CallGlyphKind::Kind kind);

// The clip of the muted form: everything but the band between y = x − 3 and y = x + 3.
QPainterPath callGlyphMutedClip();
// The slash of the muted form, stroked with the outline pen.
QPainterPath callGlyphMutedSlash();

// Paints `kind` into a size.width × size.height box at the painter's origin. Kinds shown with an
// app icon are drawn by that icon's painter at the same size and colour.
void paintCallGlyph(QPainter& painter, CallGlyphKind::Kind kind, const QColor& color, const QSizeF& size);

}  // namespace trivalo::calls
