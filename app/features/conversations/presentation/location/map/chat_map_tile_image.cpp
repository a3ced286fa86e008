/*
 * Keeps the picture and the placement values of one tile and paints the picture stretched over the
 * item's bounds. Only a new picture asks for a repaint; the other setters store their value and
 * signal the change.
 */
#include "features/conversations/presentation/location/map/chat_map_tile_image.h"

#include <QPainter>

namespace trivalo::conversations {

ChatMapTileImage::ChatMapTileImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setOpaquePainting(false);
    setAntialiasing(false);
}

void ChatMapTileImage::setTileImage(const QImage& image) {
    // Equal cache keys mean the same shared picture, so no pixels are compared. A tile darkened
    // anew has another key and is repainted.
    if (image.cacheKey() == _image.cacheKey()) return;
    _image = image;
    update();
    emit tileImageChanged();
}

void ChatMapTileImage::setTileX(double x) {
    if (x == _x) return;
    _x = x;
    emit tileXChanged();
}

void ChatMapTileImage::setTileY(double y) {
    if (y == _y) return;
    _y = y;
    emit tileYChanged();
}

void ChatMapTileImage::setTileSide(double side) {
    if (side == _side) return;
    _side = side;
    emit tileSideChanged();
}

void ChatMapTileImage::setTileShown(bool shown) {
    if (shown == _shown) return;
    _shown = shown;
    emit tileShownChanged();
}

void ChatMapTileImage::paint(QPainter* painter) {
    if (_image.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(boundingRect(), _image);
}

}  // namespace trivalo::conversations
