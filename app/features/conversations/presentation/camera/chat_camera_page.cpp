#include "features/conversations/presentation/camera/chat_camera_page.h"

#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "features/conversations/presentation/camera/native_photo_camera.h"

#include <QPointer>
#include <QUrl>

namespace trivalo::conversations {

ChatCameraPageOptions ChatCameraPageOptions::forChat(QString conversationTitle) {
    ChatCameraPageOptions options;
    options.subtitle = std::move(conversationTitle);
    options.confirmLabel = QStringLiteral("Enviar foto");
    options.confirmIcon = ChatCameraPageModel::ConfirmIcon::Send;
    return options;
}

ChatCameraPageOptions ChatCameraPageOptions::forProfilePhoto() {
    ChatCameraPageOptions options;
    options.subtitle = QStringLiteral("Foto do perfil");
    options.subtitleIsLabel = true;
    options.confirmLabel = QStringLiteral("Usar como foto de perfil");
    options.confirmIcon = ChatCameraPageModel::ConfirmIcon::CheckMark;
    return options;
}

QCoro::Task<std::optional<ChatCameraPhoto>> openChatCameraPage(navigation::Navigator& navigator,
                                                              const ChatCameraPageOptions& options) {
    // Copied before the first wait: the caller's options may be gone by then.
    ChatCameraOpener opener = options.openCamera;
    if (!opener) opener = [](bool preferOther) { return NativePhotoCamera::open(preferOther); };
    std::shared_ptr<platform::AppLifecycle> lifecycle = options.lifecycle;
    if (!lifecycle) lifecycle = std::make_shared<platform::GuiAppLifecycle>();

    QPointer<navigation::Navigator> host(&navigator);
    // The route is known only once made; the model checks and closes whichever route it is on.
    auto route = std::make_shared<navigation::Route>();
    // Read once the route has left; the navigator keeps its own share while the page slides out.
    const std::shared_ptr<ChatCameraPageModel> model = navigation::sharePageModel(std::make_unique<ChatCameraPageModel>(
        ChatCameraPageModel::Texts{options.subtitle, options.subtitleIsLabel, options.confirmLabel, options.confirmIcon},
        std::move(opener), std::move(lifecycle),
        ChatCameraPageHost{[host, route] { return host && host->isCurrent(*route); },
                           [host] {
                               if (host) host->pop();
                           }}));
    *route = navigation::Route(QStringLiteral("chat-camera"),
                               QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatCameraPage.qml")),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    try {
        auto leaving = navigator.push(*route, model);
        co_await leaving;
    } catch (...) {
        // A push the navigator refused leaves nothing on screen: nothing was taken.
    }
    co_return model->result();
}

}  // namespace trivalo::conversations
