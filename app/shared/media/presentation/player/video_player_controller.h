#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QVideoSink>

#include <chrono>
#include <functional>
#include <memory>

#include <QtQml/qqmlregistration.h>

namespace trivalo::async {
class Clock;
}

namespace trivalo::media {

// What the platform player reports. Every change reaches listeners as one new value.
struct VideoPlayerValue {
    Q_GADGET
    QML_VALUE_TYPE(videoPlayerValue)
    // Doubles for QML, which has no 64-bit integers.
    Q_PROPERTY(double durationMs READ durationMsForQml)
    Q_PROPERTY(double positionMs READ positionMsForQml)
    Q_PROPERTY(bool playing MEMBER playing)
    Q_PROPERTY(bool buffering MEMBER buffering)
    Q_PROPERTY(bool completed MEMBER completed)
    Q_PROPERTY(QString errorText MEMBER errorText)
    Q_PROPERTY(bool hasError READ hasError)
    Q_PROPERTY(QSize pictureSize MEMBER pictureSize)
    Q_PROPERTY(bool initialised MEMBER initialised)
    Q_PROPERTY(double aspectRatio READ aspectRatio)

public:
    qint64 durationMs = 0;
    qint64 positionMs = 0;
    bool playing = false;
    bool buffering = false;
    bool completed = false;
    QString errorText;  // empty while there is no error
    QSize pictureSize;  // empty until the first frame's size is known
    bool initialised = false;

    bool hasError() const { return !errorText.isEmpty(); }
    double durationMsForQml() const { return static_cast<double>(durationMs); }
    double positionMsForQml() const { return static_cast<double>(positionMs); }
    // Width over height; 1 until a positive size is known.
    double aspectRatio() const;

    bool operator==(const VideoPlayerValue&) const = default;
};

// One platform video player for one network address. Made, initialised once, driven, then
// disposed; nothing is used after dispose.
class VideoPlayerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the playback for each source")
    Q_PROPERTY(trivalo::media::VideoPlayerValue value READ value NOTIFY valueChanged)

public:
    using QObject::QObject;
    ~VideoPlayerController() override;

    virtual VideoPlayerValue value() const = 0;

    // Loads the media until it can play, or throws with the player's error text. Stops waiting
    // after `limit` on `clock` and throws then too.
    virtual QCoro::Task<void> initialise(async::Clock& clock, std::chrono::milliseconds limit) = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> seekTo(qint64 positionMs) = 0;
    // 0..1.
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    virtual QCoro::Task<void> dispose() = 0;

    // Where the picture goes: the QML view hands its VideoOutput's sink here, and it gets every
    // frame from then on (the one before gets none). Null detaches.
    Q_INVOKABLE virtual void setVideoSink(QVideoSink* sink) = 0;

signals:
    void valueChanged();
};

// Makes the player for a source's address and header map.
using VideoPlayerFactory =
    std::function<std::unique_ptr<VideoPlayerController>(const QUrl& uri, const QVariantMap& headers)>;

// The Qt Multimedia player used by the program.
std::unique_ptr<VideoPlayerController> makePlatformVideoPlayer(const QUrl& uri, const QVariantMap& headers);

}  // namespace trivalo::media

Q_DECLARE_METATYPE(trivalo::media::VideoPlayerValue)
