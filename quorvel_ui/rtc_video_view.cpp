/*
 * Draws the newest frame of a renderer's texture as a single scene graph image node. Texture
 * changes go through followTexture, which picks the frame source, while size, fit and aspect
 * changes go through relayout, which computes the box. Both store state and ask for a repaint, and
 * updatePaintNode later turns that state into a node. _frameDirty joins the two halves: it is
 * raised when a picture must be uploaded and lowered once a texture has been made from it.
 */
#include "quorvel_ui/rtc_video_view.h"

#include "core/platform/video_texture_registry.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>

namespace trivalo::quorvel {

RTCVideoView::RTCVideoView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    // With cover the video box is larger than the item: its edges are cut, never drawn outside.
    setClip(true);
}

RTCVideoView::~RTCVideoView() = default;

void RTCVideoView::setRenderer(RTCVideoRenderer* renderer) {
    if (_renderer == renderer) {
        return;
    }
    // The old renderer may live on, and its signals would still drive this view. _frameConnection
    // is left out because followTexture replaces it when the texture id changes.
    for (QMetaObject::Connection* connection :
         {&_valueConnection, &_textureConnection, &_showsConnection, &_destroyedConnection}) {
        QObject::disconnect(*connection);
    }
    _renderer = renderer;
    if (renderer) {
        _valueConnection = connect(renderer, &RTCVideoRenderer::valueChanged, this, &RTCVideoView::relayout);
        _textureConnection = connect(renderer, &RTCVideoRenderer::textureIdChanged, this, &RTCVideoView::followTexture);
        _showsConnection = connect(renderer, &RTCVideoRenderer::rendersVideoChanged, this, &RTCVideoView::followTexture);
        // A renderer that goes away shows nothing any more (its pointer is null by then).
        _destroyedConnection = connect(renderer, &QObject::destroyed, this, &RTCVideoView::followTexture,
                                       Qt::QueuedConnection);
    }
    Q_EMIT rendererChanged();
    followTexture();
}

void RTCVideoView::setObjectFit(ObjectFit fit) {
    if (_objectFit == fit) return;
    _objectFit = fit;
    Q_EMIT objectFitChanged();
    relayout();
}

void RTCVideoView::setMirror(bool mirror) {
    if (_mirror == mirror) return;
    _mirror = mirror;
    Q_EMIT mirrorChanged();
    // Mirroring only flips texture coordinates when painting, so the box stays as it is and no
    // relayout is needed.
    update();
}

void RTCVideoView::setFilterQuality(FilterQuality quality) {
    if (_filterQuality == quality) return;
    _filterQuality = quality;
    Q_EMIT filterQualityChanged();
    update();
}

// The child box has the bounds' height, so the vertical factor is 1 and the horizontal one
// decides. For 400x300 and 16:9 the child is 533x300 and the horizontal factor 0.75: contain gives
// 400x225 at (0, 37.5), cover gives 533x300 at about (-67, 0).
QRectF RTCVideoView::fittedRect(const QSizeF& bounds, double aspectRatio, ObjectFit fit) {
    const double childHeight = bounds.height();
    const double childWidth = bounds.height() * aspectRatio;
    // Avoids dividing by zero for an empty item or a zero aspect ratio; updatePaintNode draws
    // nothing for the empty box.
    if (childWidth <= 0.0 || childHeight <= 0.0) {
        return QRectF(QPointF(bounds.width() / 2, bounds.height() / 2), QSizeF(0, 0));
    }
    const double horizontal = bounds.width() / childWidth;
    const double vertical = bounds.height() / childHeight;
    const double scale = fit == RTCVideoViewObjectFitCover ? std::max(horizontal, vertical)
                                                           : std::min(horizontal, vertical);
    const QSizeF size(childWidth * scale, childHeight * scale);
    return QRectF(QPointF((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2), size);
}

void RTCVideoView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    relayout();
}

void RTCVideoView::relayout() {
    const double aspect = _renderer ? _renderer->value().aspectRatio() : 1.0;
    const QRectF rect = fittedRect(size(), aspect, _objectFit);
    if (rect != _contentRect) {
        _contentRect = rect;
        Q_EMIT contentRectChanged();
    }
    update();
}

void RTCVideoView::followTexture() {
    const std::optional<int64_t> textureId =
        _renderer && _renderer->rendersVideo() ? _renderer->textureId() : std::nullopt;
    if (textureId != _framesOf) {
        QObject::disconnect(_frameConnection);
        _framesOf = textureId;
        _frames = textureId ? platform::VideoTextureRegistry::instance().frames(*textureId) : nullptr;
        if (_frames) {
            _frameConnection = connect(_frames.get(), &platform::VideoTextureFrames::frameAvailable, this,
                                       &RTCVideoView::frameArrived);
        }
        _frameDirty = true;
    }
    // Called directly because the texture may already hold a frame, which would otherwise stay
    // unseen until the next one arrives.
    frameArrived();
    relayout();
}

void RTCVideoView::frameArrived() {
    const bool shows = _frames && !_frames->latestFrame().isNull();
    _frameDirty = true;
    if (shows != _showsVideo) {
        _showsVideo = shows;
        Q_EMIT showsVideoChanged();
    }
    update();
}

QSGNode* RTCVideoView::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
    const QImage frame = _showsVideo && _frames ? _frames->latestFrame() : QImage();
    if (frame.isNull() || _contentRect.isEmpty()) {
        delete node;
        return nullptr;
    }
    auto* image = static_cast<QSGImageNode*>(node);
    if (!image) {
        image = window()->createImageNode();
        // The node then deletes its old texture whenever a new one is set; otherwise each uploaded
        // frame would leak one.
        image->setOwnsTexture(true);
        // A fresh node has no texture, even if this frame was already uploaded for an earlier
        // node.
        _frameDirty = true;
    }
    if (_frameDirty) {
        image->setTexture(window()->createTextureFromImage(frame));
        _frameDirty = false;
    }
    // Frames change too often to build mip levels for them: every quality but none is smoothed.
    image->setFiltering(_filterQuality == FilterQualityNone ? QSGTexture::Nearest : QSGTexture::Linear);
    image->setRect(_contentRect);
    image->setSourceRect(QRectF(QPointF(0, 0), frame.size()));
    image->setTextureCoordinatesTransform(_mirror ? QSGImageNode::MirrorHorizontally : QSGImageNode::NoTransform);
    return image;
}

}  // namespace trivalo::quorvel
