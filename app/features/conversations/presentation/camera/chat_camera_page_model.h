#pragma once

#include "core/models/property_changes.h"
#include "core/platform/app_lifecycle.h"
#include "features/conversations/domain/camera_photo.h"
#include "features/conversations/presentation/camera/camera_frame_source.h"
#include "features/conversations/presentation/camera/chat_photo_camera.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

namespace detail {
struct CameraSession;
}

// What the page asks of the route that shows it.
struct ChatCameraPageHost {
    std::function<bool()> isCurrentRoute;
    std::function<void()> closePage;
};

// The Portuguese text the page shows for a failure of the camera or of a photo.
QString chatCameraErrorText(std::exception_ptr failure);

// The camera page: opens a camera, takes one photo, shows it for review and hands it back once.
// Every open, close and capture runs on one chain, strictly one after another, so a camera is
// always closed before the next opens; a generation counter voids every queued result of an
// earlier start, stop or capture. The chain outlives the page: a camera opened or queued for
// closing after the page went away is still closed.
class ChatCameraPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by openChatCameraPage")
    Q_PROPERTY(Face face READ face NOTIFY faceChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY confirmLabelChanged)
    Q_PROPERTY(ConfirmIcon confirmIcon READ confirmIcon CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool shutterEnabled READ shutterEnabled NOTIFY shutterEnabledChanged)
    Q_PROPERTY(bool switchVisible READ switchVisible NOTIFY switchVisibleChanged)
    Q_PROPERTY(trivalo::conversations::CameraFrameSource* preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(trivalo::conversations::CameraFrameSource* reviewPhoto READ reviewPhoto CONSTANT)

public:
    // Starting: the progress ring. Live: the preview and the shutter (a capture may be running).
    // Reviewing: the photo, "Refazer" and the confirm button. Failed: the error card.
    enum class Face { Starting, Live, Reviewing, Failed };
    Q_ENUM(Face)
    enum class ConfirmIcon { Send, CheckMark };
    Q_ENUM(ConfirmIcon)

    struct Texts {
        QString subtitle;
        bool subtitleIsLabel = false;  // a Portuguese label (shown in the interface language), not a name
        QString confirmLabel;          // Portuguese, shown in the interface language
        ConfirmIcon confirmIcon = ConfirmIcon::Send;
    };

    // Starts the camera at once and follows `lifecycle` until destroyed.
    ChatCameraPageModel(Texts texts, ChatCameraOpener opener, std::shared_ptr<platform::AppLifecycle> lifecycle,
                        ChatCameraPageHost host, QObject* parent = nullptr);
    // Stops the camera: its closing still runs on the chain.
    ~ChatCameraPageModel() override;

    Face face() const;
    QString title() const;
    QString subtitle() const;
    QString confirmLabel() const;
    ConfirmIcon confirmIcon() const { return _texts.confirmIcon; }
    QString errorText() const;
    bool busy() const { return _busy; }
    bool shutterEnabled() const { return _camera && !_busy; }
    bool switchVisible() const;
    CameraFrameSource* preview() const;
    CameraFrameSource* reviewPhoto() const { return _reviewPhoto.get(); }

    // The confirmed photo once the page has finished with one.
    const std::optional<ChatCameraPhoto>& result() const { return _result; }
    bool finished() const { return _finished; }

    Q_INVOKABLE void takeShot();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void retake();
    Q_INVOKABLE void switchCamera();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

signals:
    void faceChanged();
    void titleChanged();
    void subtitleChanged();
    void confirmLabelChanged();
    void errorTextChanged();
    void busyChanged();
    void shutterEnabledChanged();
    void switchVisibleChanged();
    void previewChanged();

private:
    friend struct detail::CameraSession;

    void startCamera();
    void stopCamera();
    void finish(std::optional<ChatCameraPhoto> photo);
    void onLifecycle(platform::AppLifecycleState state);

    // Called by the chain's steps while the page is current.
    void holdCamera(std::shared_ptr<ChatPhotoCamera> camera);
    void showPhoto(ChatCameraPhoto photo);
    void showFailure(std::exception_ptr failure);

    Texts _texts;
    std::shared_ptr<platform::AppLifecycle> _lifecycle;
    ChatCameraPageHost _host;
    std::shared_ptr<detail::CameraSession> _session;
    std::shared_ptr<ChatPhotoCamera> _camera;
    std::optional<ChatCameraPhoto> _photo;
    std::optional<QString> _error;
    bool _busy = false;
    bool _finished = false;
    std::optional<ChatCameraPhoto> _result;
    std::unique_ptr<CameraFrameSource> _reviewPhoto = std::make_unique<CameraFrameSource>();
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
