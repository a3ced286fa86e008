/*
 * Paints the layers beneath a status tile's content from colours and a picture set as properties.
 * Each setter ignores an unchanged value, and otherwise stores it, signals and asks for a repaint.
 * The thumbnail is decoded when its source changes, so painting only scales and draws the picture
 * already held.
 */
#include "features/conversations/presentation/chat/status_quote/chat_status_tile_surface.h"

#include <QByteArray>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace trivalo::conversations {

ChatStatusTileSurface::ChatStatusTileSurface(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The rounded shape, gradients and picture placement all follow the item's size, so a resize
    // needs a new paint.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void ChatStatusTileSurface::setFromColor(const QColor& color) {
    if (_from == color) return;
    _from = color;
    emit fromColorChanged();
    update();
}

void ChatStatusTileSurface::setToColor(const QColor& color) {
    if (_to == color) return;
    _to = color;
    emit toColorChanged();
    update();
}

void ChatStatusTileSurface::setOutlineColor(const QColor& color) {
    if (_outline == color) return;
    _outline = color;
    emit outlineColorChanged();
    update();
}

QImage ChatStatusTileSurface::decodeThumbnail(const QString& source) {
    const int comma = int(source.indexOf(QLatin1Char(',')));
    // The part before the comma must end in ";base64": "data:image/jpeg;base64,..." is accepted,
    // while "data:image/jpeg,..." gives a null image.
    if (!source.startsWith(QLatin1String("data:")) || comma < 0 || !source.left(comma).endsWith(QLatin1String(";base64"))) {
        return {};
    }
    const QByteArray bytes = QByteArray::fromBase64(source.mid(comma + 1).toLatin1());
    QImage image;
    if (!image.loadFromData(bytes)) return {};
    // Smaller pictures are enlarged as well, and the proportions are kept: 840 by 600 becomes 420
    // by 300.
    if (image.width() != thumbnailDecodeWidth) {
        image = image.scaledToWidth(thumbnailDecodeWidth, Qt::SmoothTransformation);
    }
    return image;
}

void ChatStatusTileSurface::setThumbnailSource(const QString& source) {
    if (_thumbnailSource == source) return;
    // The old states are kept so that the two derived signals fire only when their value flips,
    // not on each new picture.
    const bool wasShown = thumbnailShown();
    const bool wasFailed = _failed;
    _thumbnailSource = source;
    _thumbnail = source.isEmpty() ? QImage() : decodeThumbnail(source);
    // An empty source means no thumbnail and is not a failure. All the fields are set before the
    // first signal, so a handler reads a consistent state.
    _failed = !source.isEmpty() && _thumbnail.isNull();
    emit thumbnailSourceChanged();
    if (wasShown != thumbnailShown()) emit thumbnailShownChanged();
    if (wasFailed != _failed) emit thumbnailFailedChanged();
    update();
}

void ChatStatusTileSurface::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty()) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);

    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, _from);
    // Without a valid second colour the fill is solid.
    fill.setColorAt(1, _to.isValid() ? _to : _from);
    painter->fillPath(shape, fill);

    painter->save();
    // The clip keeps the picture and shade inside the rounded corners, and the restore lifts it
    // before the outline is drawn.
    painter->setClipPath(shape);
    if (!_thumbnail.isNull()) {
        // Covering the tile: scaled to fill it, the overflow cut evenly on both sides.
        const QSizeF picture = QSizeF(_thumbnail.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // A 420 by 300 picture on a 90 by 66 tile is drawn at 92.4 by 66, losing 1.2 on the left
        // and right.
        const QRectF target(box.center().x() - picture.width() / 2, box.center().y() - picture.height() / 2,
                            picture.width(), picture.height());
        painter->drawImage(target, _thumbnail);
    }
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    // The shade goes from about 69 % black at the top to 21 % at the bottom, with or without a
    // thumbnail.
    shade.setColorAt(0, QColor::fromRgba(0xB0000000));
    shade.setColorAt(1, QColor::fromRgba(0x35000000));
    painter->fillRect(box, shade);
    painter->restore();

    painter->setPen(QPen(_outline, 1));
    painter->setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the whole one-pixel line inside the item.
    painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

}  // namespace trivalo::conversations
