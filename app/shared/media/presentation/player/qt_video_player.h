#pragma once

#include "core/async/completer.h"
#include "shared/media/presentation/player/video_player_controller.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QVideoSink>

#include <memory>
#include <optional>

class QAudioOutput;

namespace trivalo::media {

// The program's player: Qt Multimedia (GStreamer on Linux) reading a network address. The
// header map is not used: the relay's addresses need none.
class QtVideoPlayer final : public VideoPlayerController {
    Q_OBJECT
public:
    explicit QtVideoPlayer(QUrl uri, QObject* parent = nullptr);
    ~QtVideoPlayer() override;

    VideoPlayerValue value() const override { return _value; }
    QCoro::Task<void> initialise(async::Clock& clock, std::chrono::milliseconds limit) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seekTo(qint64 positionMs) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> dispose() override;
    void setVideoSink(QVideoSink* sink) override;

private:
    void refresh();
    void frameArrived(const QVideoFrame& frame);
    void settleInitialise(std::exception_ptr error);

    QUrl _uri;
    // The player draws into a sink of its own, which it keeps for its whole life; each frame is
    // handed on to the view's sink. Switching the player itself between the sinks of views that
    // come and go (the full-screen page) corrupted memory.
    std::unique_ptr<QVideoSink> _frames;
    std::unique_ptr<QAudioOutput> _audio;
    std::unique_ptr<QMediaPlayer> _player;
    QPointer<QVideoSink> _view;
    QSize _frameSize;
    VideoPlayerValue _value;
    std::optional<async::Completer<void>> _initialising;
    bool _disposed = false;
};

}  // namespace trivalo::media
