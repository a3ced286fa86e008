#pragma once

#include "core/theme/chat_wallpaper.h"

#include <QColor>
#include <QSizeF>

class QPainter;

namespace trivalo::theme {

// The styles drawn as a painted scene that covers the whole area (no background under them).
bool isIllustratedWallpaper(WallpaperStyle style);

// Paints the scene of an illustrated style into (0, 0, size), in its dark colours when `dark`.
// Nothing is drawn for an empty size or a style without a scene. Pure vector drawing: the same
// style, brightness and size always give the same pixels, the star field included.
void paintWallpaperIllustration(QPainter& painter, const QSizeF& size, WallpaperStyle style, bool dark);

// The rounded layouts' tiled line drawing behind the messages: 88-pixel cells from (−20, −20), so
// resizing re-tiles from the same origin. `color` carries the opacity to draw with.
void paintRoundedChatPattern(QPainter& painter, const QSizeF& size, const QColor& color);

}  // namespace trivalo::theme
