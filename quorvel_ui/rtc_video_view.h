#pragma once

#include "quorvel/video_renderer.h"

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

namespace trivalo::platform {
class VideoTextureFrames;
}

namespace trivalo::quorvel {

// Shows the frames a renderer's engine texture receives. The item is the box the video is fitted
// in: the video is a child box as high as the item and as wide as the frames' aspect ratio makes
// it, scaled to fit (contain) or to fill (cover) the item, centred and clipped at the item's edges.
// A mirrored view shows the horizontal mirror image (the front camera's preview).
class RTCVideoView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(trivalo::quorvel::RTCVideoRenderer* renderer READ renderer WRITE setRenderer NOTIFY rendererChanged)
    Q_PROPERTY(ObjectFit objectFit READ objectFit WRITE setObjectFit NOTIFY objectFitChanged)
    Q_PROPERTY(bool mirror READ mirror WRITE setMirror NOTIFY mirrorChanged)
    Q_PROPERTY(FilterQuality filterQuality READ filterQuality WRITE setFilterQuality NOTIFY filterQualityChanged)
    // Where the video box lies in the item (it may reach beyond the item's edges with cover).
    Q_PROPERTY(QRectF contentRect READ contentRect NOTIFY contentRectChanged)
    // The renderer shows video and its texture has a frame to draw.
    Q_PROPERTY(bool showsVideo READ showsVideo NOTIFY showsVideoChanged)

public:
    enum ObjectFit { RTCVideoViewObjectFitContain, RTCVideoViewObjectFitCover };
    Q_ENUM(ObjectFit)
    // Every view of the app draws with low: smoothed, without mip levels.
    enum FilterQuality { FilterQualityNone, FilterQualityLow, FilterQualityMedium, FilterQualityHigh };
    Q_ENUM(FilterQuality)

    explicit RTCVideoView(QQuickItem* parent = nullptr);
    ~RTCVideoView() override;

    RTCVideoRenderer* renderer() const { return _renderer; }
    void setRenderer(RTCVideoRenderer* renderer);
    ObjectFit objectFit() const { return _objectFit; }
    void setObjectFit(ObjectFit fit);
    bool mirror() const { return _mirror; }
    void setMirror(bool mirror);
    FilterQuality filterQuality() const { return _filterQuality; }
    void setFilterQuality(FilterQuality quality);
    QRectF contentRect() const { return _contentRect; }
    bool showsVideo() const { return _showsVideo; }

    // The video box inside a box of `bounds` for frames of `aspectRatio` (width over height).
    static QRectF fittedRect(const QSizeF& bounds, double aspectRatio, ObjectFit fit);

Q_SIGNALS:
    void rendererChanged();
    void objectFitChanged();
    void mirrorChanged();
    void filterQualityChanged();
    void contentRectChanged();
    void showsVideoChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void followTexture();
    void relayout();
    void frameArrived();

    QPointer<RTCVideoRenderer> _renderer;
    QMetaObject::Connection _valueConnection;
    QMetaObject::Connection _textureConnection;
    QMetaObject::Connection _showsConnection;
    QMetaObject::Connection _frameConnection;
    QMetaObject::Connection _destroyedConnection;
    std::shared_ptr<platform::VideoTextureFrames> _frames;
    std::optional<int64_t> _framesOf;
    ObjectFit _objectFit = RTCVideoViewObjectFitContain;
    bool _mirror = false;
    FilterQuality _filterQuality = FilterQualityLow;
    QRectF _contentRect;
    bool _showsVideo = false;
    bool _frameDirty = true;
};

}  // namespace trivalo::quorvel
