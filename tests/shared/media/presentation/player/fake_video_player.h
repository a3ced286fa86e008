#pragma once

#include "core/async/completer.h"
#include "shared/media/presentation/player/playback_source.h"
#include "shared/media/presentation/player/video_player_controller.h"

#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::media::testing {

// A player that does what it is told at once and writes each call into a shared log.
class FakeVideoPlayer final : public VideoPlayerController {
    Q_OBJECT
public:
    FakeVideoPlayer(QString name, std::shared_ptr<QStringList> log, qint64 durationMs);

    VideoPlayerValue value() const override { return _value; }
    QCoro::Task<void> initialise(async::Clock& clock, std::chrono::milliseconds limit) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seekTo(qint64 positionMs) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> dispose() override;
    void setVideoSink(QVideoSink*) override {}

    // What the next initialise does: fail with a text, never finish (until the limit), or report
    // an error in the value once started.
    std::optional<QString> initialiseError;
    bool initialiseHangs = false;
    std::optional<QString> errorAfterStart;
    std::optional<QString> disposeError;
    bool playFails = false;

    void change(const std::function<void(VideoPlayerValue&)>& edit);
    bool disposed() const { return _disposed; }

private:
    void record(const QString& call) { _log->append(_name + QLatin1Char(' ') + call); }

    QString _name;
    std::shared_ptr<QStringList> _log;
    VideoPlayerValue _value;
    bool _disposed = false;
};

class FakePlaybackSource final : public PlaybackSource {
    Q_OBJECT
public:
    FakePlaybackSource(QString path, std::shared_ptr<QStringList> log) : _path(std::move(path)), _log(std::move(log)) {}

    QUrl uri() const override { return QUrl(QStringLiteral("http://127.0.0.1:1/") + _path); }
    QVariantMap httpHeaders() const override { return {}; }
    double buffered() const override { return _buffered; }
    QCoro::Task<void> close() override;

    void setBuffered(double buffered) {
        _buffered = buffered;
        emit bufferedChanged();
    }
    bool closed() const { return _closed; }
    const QString& path() const { return _path; }

private:
    QString _path;
    std::shared_ptr<QStringList> _log;
    double _buffered = 0;
    bool _closed = false;
};

// Opens sources by path; a path can be made to fail or to wait until the test releases it.
// The player factory hands out FakeVideoPlayers named after the path they play, configured by
// `prepare` before they are made.
class FakePlaybackOpener final : public PlaybackOpener {
public:
    explicit FakePlaybackOpener(std::shared_ptr<QStringList> log) : _log(std::move(log)) {}

    QCoro::Task<std::shared_ptr<PlaybackSource>> open(QString path) override;
    VideoPlayerFactory factory();

    std::map<QString, QString> failures;          // path → error text
    std::map<QString, async::Completer<void>> held;  // path → released by the test
    std::map<QString, std::function<void(FakeVideoPlayer&)>> prepare;  // path → set up its player
    qint64 durationMs = 60000;

    QStringList opened;
    std::vector<std::shared_ptr<FakePlaybackSource>> sources;
    std::vector<FakeVideoPlayer*> players;  // owned by the sessions; valid until disposed

private:
    std::shared_ptr<QStringList> _log;
};

}  // namespace trivalo::media::testing
