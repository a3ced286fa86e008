#pragma once

#include <QImage>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The latest picture of a camera (or a still photo), for CameraFrameView to draw.
class CameraFrameSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a camera or the camera page")

public:
    using QObject::QObject;

    const QImage& image() const { return _image; }
    void setImage(QImage image);

signals:
    void imageChanged();

private:
    QImage _image;
};

}  // namespace trivalo::conversations
