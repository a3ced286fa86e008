/*
 * Simulates opening and playing media by path, with waits and failures chosen by the test. The
 * opener creates sources, and its factory turns a source's URL back into the path that names the
 * player. Sources and players append to the log the opener holds, so its lines keep the order of
 * calls across objects.
 */
#include "fake_video_player.h"

#include "base/exception.h"
#include "core/async/clock.h"

namespace trivalo::media::testing {

FakeVideoPlayer::FakeVideoPlayer(QString name, std::shared_ptr<QStringList> log, qint64 durationMs)
    : _name(std::move(name)), _log(std::move(log)) {
    _value.durationMs = durationMs;
}

QCoro::Task<void> FakeVideoPlayer::initialise(async::Clock& clock, std::chrono::milliseconds limit) {
    record(QStringLiteral("initialise"));
    // A hang wins over initialiseError when both are set. Either way the call is already logged
    // and the value stays uninitialised.
    if (initialiseHangs) {
        co_await async::delay(clock, limit);
        throw Exception(QStringLiteral("timed out"));
    }
    if (initialiseError) {
        throw Exception(*initialiseError);
    }
    change([](VideoPlayerValue& v) {
        v.initialised = true;
        v.pictureSize = QSize(640, 360);
    });
}

QCoro::Task<void> FakeVideoPlayer::play() {
    record(QStringLiteral("play"));
    if (playFails) {
        throw Exception(QStringLiteral("cannot play"));
    }
    // The error goes in with the same edit as playing, so listeners get one signal and see both
    // together.
    change([this](VideoPlayerValue& v) {
        v.playing = true;
        v.completed = false;
        if (errorAfterStart) {
            v.errorText = *errorAfterStart;
        }
    });
    co_return;
}

QCoro::Task<void> FakeVideoPlayer::pause() {
    record(QStringLiteral("pause"));
    change([](VideoPlayerValue& v) { v.playing = false; });
    co_return;
}

QCoro::Task<void> FakeVideoPlayer::seekTo(qint64 positionMs) {
    record(QStringLiteral("seek %1").arg(positionMs));
    change([positionMs](VideoPlayerValue& v) {
        v.positionMs = positionMs;
        v.completed = false;
    });
    co_return;
}

QCoro::Task<void> FakeVideoPlayer::setVolume(double volume) {
    record(QStringLiteral("volume %1").arg(volume));
    co_return;
}

QCoro::Task<void> FakeVideoPlayer::dispose() {
    record(QStringLiteral("dispose"));
    // Set before the throw, so disposed() is true even when dispose fails.
    _disposed = true;
    if (disposeError) {
        throw Exception(*disposeError);
    }
    co_return;
}

void FakeVideoPlayer::change(const std::function<void(VideoPlayerValue&)>& edit) {
    // Edit first, then signal, so a slot that reads value() sees the new state.
    edit(_value);
    emit valueChanged();
}

QCoro::Task<void> FakePlaybackSource::close() {
    _log->append(_path + QStringLiteral(" source closed"));
    _closed = true;
    co_return;
}

QCoro::Task<std::shared_ptr<PlaybackSource>> FakePlaybackOpener::open(QString path) {
    opened.append(path);
    if (const auto hold = held.find(path); hold != held.end()) {
        const async::Future<void> release = hold->second.future();
        co_await release;
    }
    // Looked up after the wait, so a path that is both held and failing throws only once released.
    if (const auto failure = failures.find(path); failure != failures.end()) {
        throw Exception(failure->second);
    }
    auto source = std::make_shared<FakePlaybackSource>(path, _log);
    sources.push_back(source);
    co_return source;
}

VideoPlayerFactory FakePlaybackOpener::factory() {
    return [this](const QUrl& uri, const QVariantMap&) -> std::unique_ptr<VideoPlayerController> {
        // Reverses FakePlaybackSource::uri(): "/a.mp4" with query "x=1" becomes "a.mp4?x=1", the
        // key prepare uses.
        const QString path = uri.path().mid(1) + (uri.hasQuery() ? QStringLiteral("?") + uri.query() : QString());
        auto player = std::make_unique<FakeVideoPlayer>(path, _log, durationMs);
        if (const auto setup = prepare.find(path); setup != prepare.end()) {
            setup->second(*player);
        }
        players.push_back(player.get());
        return player;
    };
}

}  // namespace trivalo::media::testing
