#pragma once

#include "features/conversations/presentation/camera/camera_frame_source.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// Draws the picture of a CameraFrameSource scaled to fit and centred; nothing without one.
class CameraFrameView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(trivalo::conversations::CameraFrameSource* source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit CameraFrameView(QQuickItem* parent = nullptr);

    CameraFrameSource* source() const { return _source; }
    void setSource(CameraFrameSource* source);

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();

private:
    QPointer<CameraFrameSource> _source;
    QMetaObject::Connection _frames;
};

}  // namespace trivalo::conversations
