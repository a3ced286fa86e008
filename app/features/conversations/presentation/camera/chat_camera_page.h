#pragma once

#include "core/platform/app_lifecycle.h"
#include "features/conversations/domain/camera_photo.h"
#include "features/conversations/presentation/camera/chat_camera_page_model.h"
#include "features/conversations/presentation/camera/chat_photo_camera.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::conversations {

struct ChatCameraPageOptions {
    QString subtitle;
    bool subtitleIsLabel = false;  // a Portuguese label rather than a conversation's title
    QString confirmLabel;  // Portuguese, shown in the interface language
    ChatCameraPageModel::ConfirmIcon confirmIcon = ChatCameraPageModel::ConfirmIcon::Send;
    ChatCameraOpener openCamera;  // empty: the computer's own camera (NativePhotoCamera)
    // The app's lifecycle; empty: the page follows the Qt application itself.
    std::shared_ptr<platform::AppLifecycle> lifecycle;

    // The chat's camera, sending into the conversation titled `conversationTitle`.
    static ChatCameraPageOptions forChat(QString conversationTitle);
    // The profile page's camera, taking a new profile photo.
    static ChatCameraPageOptions forProfilePhoto();
};

// Pushes the camera page on `navigator` and answers, once it has left, the confirmed photo, or
// nothing when the person left without confirming.
QCoro::Task<std::optional<ChatCameraPhoto>> openChatCameraPage(navigation::Navigator& navigator,
                                                              const ChatCameraPageOptions& options);

}  // namespace trivalo::conversations
