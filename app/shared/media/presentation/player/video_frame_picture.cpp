/*
 * Keeps the latest frame from its sink and paints it, scaled and centred, over a black background.
 * A new frame, a resize or a change of fit only requests a repaint; the conversion to an image
 * happens in paint().
 */
#include "video_frame_picture.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace trivalo::media {

VideoFramePicture::VideoFramePicture(QQuickItem* parent)
    : QQuickPaintedItem(parent), _sink(std::make_unique<QVideoSink>()) {
    // The black fill covers the whole item, so it forms the bars beside a fitted picture and the
    // background before the first frame.
    setOpaquePainting(true);
    setFillColor(Qt::black);
    // Only the frame is kept as it comes; it is converted when the scene draws, so frames that
    // arrive between two repaints cost nothing.
    connect(_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        _frame = frame;
        update();
    });
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

VideoFramePicture::~VideoFramePicture() = default;

void VideoFramePicture::setFills(bool fills) {
    if (_fills == fills) return;
    _fills = fills;
    emit fillsChanged();
    update();
}

QRectF VideoFramePicture::placement(const QSizeF& picture, const QRectF& area, bool fills) {
    if (picture.isEmpty() || area.isEmpty()) return {};
    // A 1920 by 1080 picture in a 400 by 400 area becomes 400 by 225 when fitted, and about 711 by
    // 400 when filling.
    const QSizeF scaled = picture.scaled(area.size(), fills ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

void VideoFramePicture::paint(QPainter* painter) {
    if (!_frame.isValid()) return;
    const QImage picture = _frame.toImage();
    if (picture.isNull()) return;
    const QRectF area(0, 0, width(), height());
    // A filling picture reaches past the item's edges, so the excess is cut off here.
    painter->setClipRect(area);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(placement(QSizeF(picture.size()), area, _fills), picture);
}

}  // namespace trivalo::media
