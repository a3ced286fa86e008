/*
 * Follows one frame source and repaints the item whenever that source signals a new picture.
 */
#include "features/conversations/presentation/camera/camera_frame_view.h"

#include <QPainter>

namespace trivalo::conversations {

CameraFrameView::CameraFrameView(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void CameraFrameView::setSource(CameraFrameSource* source) {
    if (_source == source) return;
    // Without this the previous source would go on causing repaints. On the first call there is no
    // connection yet, and disconnecting does nothing.
    disconnect(_frames);
    _source = source;
    if (source) _frames = connect(source, &CameraFrameSource::imageChanged, this, [this] { update(); });
    emit sourceChanged();
    update();
}

void CameraFrameView::paint(QPainter* painter) {
    // The QPointer turns null when the source is destroyed.
    if (!_source || _source->image().isNull()) return;
    const QImage& image = _source->image();
    // A 1600x1200 picture in a 400x400 item becomes 400x300, drawn 50 down from the top.
    const QSizeF fitted = QSizeF(image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
}

}  // namespace trivalo::conversations
