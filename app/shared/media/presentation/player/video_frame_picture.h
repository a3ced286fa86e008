#pragma once

#include <QQuickPaintedItem>
#include <QVideoFrame>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QVideoSink;

namespace trivalo::media {

// The player's picture drawn with a painter. Qt Multimedia's own view draws only through the
// graphics interface of a GPU scene: a window drawn by Qt Quick's software renderer (a machine
// without a graphics device) shows it black. Each frame that reaches `videoSink` is converted
// when the scene draws and fitted into the item or cropped to fill it.
class VideoFramePicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVideoSink* videoSink READ videoSink CONSTANT)
    Q_PROPERTY(bool fills READ fills WRITE setFills NOTIFY fillsChanged)

public:
    explicit VideoFramePicture(QQuickItem* parent = nullptr);
    ~VideoFramePicture() override;

    QVideoSink* videoSink() const { return _sink.get(); }
    bool fills() const { return _fills; }
    void setFills(bool fills);

    void paint(QPainter* painter) override;

    // Where a picture of `picture` lies in `area`: centred, fitted whole or cropped to fill.
    static QRectF placement(const QSizeF& picture, const QRectF& area, bool fills);

signals:
    void fillsChanged();

private:
    std::unique_ptr<QVideoSink> _sink;
    QVideoFrame _frame;
    bool _fills = false;
};

}  // namespace trivalo::media
