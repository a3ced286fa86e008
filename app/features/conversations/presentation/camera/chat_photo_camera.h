#pragma once

#include "base/exception.h"
#include "features/conversations/domain/camera_photo.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace trivalo::conversations {

class CameraFrameSource;

// The camera service failed. `code` tells the kind ("NoCamera", anything containing "access" when
// the system refused the camera); the description is the service's own text.
class ChatCameraFailure : public Exception {
public:
    ChatCameraFailure(QString code, QString description)
        : Exception(std::move(description)), _code(std::move(code)) {}

    const QString& code() const noexcept { return _code; }

private:
    QString _code;
};

// An open camera of the computer. The camera page is its only user and never overlaps two calls.
class ChatPhotoCamera {
public:
    virtual ~ChatPhotoCamera() = default;

    // The live picture; lives as long as the camera.
    virtual CameraFrameSource* preview() = 0;
    // Throws ChatCameraFailure, or formatting::FormatException for a photo too large or not a
    // JPEG/PNG.
    virtual QCoro::Task<ChatCameraPhoto> takePhoto() = 0;
    virtual QCoro::Task<void> close() = 0;
    // Another camera than this one can be opened (the page's switch button).
    virtual bool hasAlternative() const = 0;
};

// Opens a camera, the other one when `preferOtherCamera` holds and one exists.
using ChatCameraOpener = std::function<QCoro::Task<std::unique_ptr<ChatPhotoCamera>>(bool preferOtherCamera)>;

}  // namespace trivalo::conversations
