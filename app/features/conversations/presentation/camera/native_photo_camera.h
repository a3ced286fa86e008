#pragma once

#include "features/conversations/presentation/camera/chat_photo_camera.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QCameraDevice;

namespace trivalo::conversations {

enum class CameraFacing { front, back, other };

struct CameraListing {
    QString name;
    CameraFacing facing = CameraFacing::other;
};

// Which camera to open among `cameras` (in the system's order): the first facing back, else the
// first; or, when `preferOther` holds and there is one, the alternative: among the cameras not
// named like the main one, the first facing front, else the first. Throws ChatCameraFailure
// "NoCamera" for an empty list.
struct CameraChoice {
    int index = 0;
    bool hasAlternative = false;
};
CameraChoice chooseCamera(const std::vector<CameraListing>& cameras, bool preferOther);

// The camera page's camera over Qt Multimedia.
class NativePhotoCamera {
public:
    // Opens a camera of the computer (see chooseCamera) and waits until it runs.
    static QCoro::Task<std::unique_ptr<ChatPhotoCamera>> open(bool preferOther);
    // The same over a given list of cameras (the system's list in `open`).
    static QCoro::Task<std::unique_ptr<ChatPhotoCamera>> open(bool preferOther, QList<QCameraDevice> cameras);
};

}  // namespace trivalo::conversations
