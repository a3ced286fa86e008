#pragma once

#include "shared/media/presentation/player/video_playback.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::media {

// The development backend's demo videos (scripts/run --demo seeds them), played by the page the
// signed-in home opens until the status, channel and community screens embed the player: the
// status bare, as its viewer shows it, and the two posts with their controls.
class VideoDemoPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened through VideoDemoPages")
    Q_PROPERTY(trivalo::media::VideoPlayback* status READ status CONSTANT)
    Q_PROPERTY(trivalo::media::VideoPlayback* channelPost READ channelPost CONSTANT)
    Q_PROPERTY(trivalo::media::VideoPlayback* communityPost READ communityPost CONSTANT)

public:
    static inline const QString statusPath =
        QStringLiteral("/api/v1/statuses/de000000-0000-4000-8000-00000000a001/media");
    static inline const QString channelPostPath = QStringLiteral(
        "/api/v1/channels/de000000-0000-4000-8000-00000000c001/posts/de000000-0000-4000-8000-00000000c101/media");
    static inline const QString communityPostPath =
        QStringLiteral("/api/v1/communities/posts/de000000-0000-4000-8000-00000000f101/media");

    explicit VideoDemoPageModel(const VideoPlayback::Services& services, QObject* parent = nullptr);

    VideoPlayback* status() const { return _status; }
    VideoPlayback* channelPost() const { return _channelPost; }
    VideoPlayback* communityPost() const { return _communityPost; }

private:
    VideoPlayback* _status;
    VideoPlayback* _channelPost;
    VideoPlayback* _communityPost;
};

// Opens the demo video page on the app's navigator, over the open session's relay. QML sees the
// root's instance as `VideoDemoPages`.
class VideoDemoPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // `host` may be null; `process` and `navigator` must outlive the pages.
    VideoDemoPages(state::ProviderContainer& process, navigation::Navigator& navigator,
                   platform::BinaryMessenger* host, QObject* parent = nullptr);
    ~VideoDemoPages() override;

    static void setShared(VideoDemoPages* pages);
    static VideoDemoPages* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Nothing happens while nobody is signed in.
    Q_INVOKABLE void open();
    Q_INVOKABLE void back();

private:
    state::ProviderContainer& _process;
    QPointer<navigation::Navigator> _navigator;
    platform::BinaryMessenger* _host;
};

}  // namespace trivalo::media
