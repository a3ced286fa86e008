/*
 * Drives one QMediaPlayer and folds its many signals into a single value snapshot. Every player
 * signal leads to refresh(), which rereads the whole state, settles a waiting initialise() and
 * announces the value if it changed. Frames take a separate path: from the player's own sink
 * through frameArrived() to whichever view sink is set. After dispose() the commands do nothing
 * and the value stays as it was.
 */
#include "shared/media/presentation/player/qt_video_player.h"

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/async/scheduler.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QVideoFrame>

namespace trivalo::media {

std::unique_ptr<VideoPlayerController> makePlatformVideoPlayer(const QUrl& uri, const QVariantMap&) {
    return std::make_unique<QtVideoPlayer>(uri);
}

QtVideoPlayer::QtVideoPlayer(QUrl uri, QObject* parent)
    : VideoPlayerController(parent),
      _uri(std::move(uri)),
      _frames(std::make_unique<QVideoSink>()),
      _audio(std::make_unique<QAudioOutput>()),
      _player(std::make_unique<QMediaPlayer>()) {
    _player->setAudioOutput(_audio.get());
    _player->setVideoSink(_frames.get());
    // Each handler rereads the full state instead of using the signal's argument, so the order in
    // which these signals arrive does not matter.
    connect(_frames.get(), &QVideoSink::videoFrameChanged, this, &QtVideoPlayer::frameArrived);
    connect(_player.get(), &QMediaPlayer::mediaStatusChanged, this, &QtVideoPlayer::refresh);
    connect(_player.get(), &QMediaPlayer::playbackStateChanged, this, &QtVideoPlayer::refresh);
    connect(_player.get(), &QMediaPlayer::positionChanged, this, &QtVideoPlayer::refresh);
    connect(_player.get(), &QMediaPlayer::durationChanged, this, &QtVideoPlayer::refresh);
    connect(_player.get(), &QMediaPlayer::metaDataChanged, this, &QtVideoPlayer::refresh);
    connect(_player.get(), &QMediaPlayer::errorOccurred, this, &QtVideoPlayer::refresh);
}

QtVideoPlayer::~QtVideoPlayer() {
    // Disconnected before stop(), whose signals would otherwise call refresh() on an object that
    // is being destroyed.
    _frames->disconnect(this);
    _player->disconnect(this);
    _player->stop();
    // The player first: it still refers to its audio output and its sink while it goes.
    _player->setAudioOutput(nullptr);
    _player->setVideoSink(nullptr);
    _player.reset();
}

void QtVideoPlayer::frameArrived(const QVideoFrame& frame) {
    if (_view) {
        _view->setVideoFrame(frame);
    }
    // An empty frame keeps the last known size. A new size needs a refresh because pictureSize is
    // part of the value.
    if (frame.isValid() && frame.size() != _frameSize) {
        _frameSize = frame.size();
        refresh();
    }
}

// Builds the next value from scratch, except for the initialised flag, which is carried over.
void QtVideoPlayer::refresh() {
    if (_disposed) {
        return;
    }
    VideoPlayerValue next;
    const QMediaPlayer::MediaStatus status = _player->mediaStatus();
    next.durationMs = std::max<qint64>(0, _player->duration());
    next.positionMs = std::max<qint64>(0, _player->position());
    next.playing = _player->playbackState() == QMediaPlayer::PlayingState;
    next.buffering = status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::BufferingMedia ||
                     status == QMediaPlayer::StalledMedia;
    next.completed = status == QMediaPlayer::EndOfMedia;
    if (_player->error() != QMediaPlayer::NoError) {
        // An error without a description still gets a non-empty text, so it is not lost from the
        // value.
        next.errorText = _player->errorString().isEmpty() ? QStringLiteral("error") : _player->errorString();
    }
    // The size of a real frame wins; until one has arrived the resolution in the metadata stands
    // in.
    next.pictureSize = _frameSize.isValid() && !_frameSize.isEmpty()
                           ? _frameSize
                           : _player->metaData().value(QMediaMetaData::Resolution).toSize();
    // Loaded and its length known: the player reports the duration a moment after the status,
    // and the first seek needs it.
    const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                        status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia;
    // Once true it stays true, so a later stall or a status change does not make the player look
    // unloaded again.
    next.initialised = _value.initialised || (loaded && next.durationMs > 0);
    const bool changed = !(next == _value);
    // Stored before the completer is settled and the signal sent, so whoever reacts to either
    // reads the new state.
    _value = next;
    if (_initialising) {
        // InvalidMedia counts as a failure even when the player gives no error, otherwise
        // initialise() would wait for its time limit.
        if (_value.hasError() || status == QMediaPlayer::InvalidMedia) {
            settleInitialise(std::make_exception_ptr(Exception(_value.hasError() ? _value.errorText
                                                                                  : QStringLiteral("invalid media"))));
        } else if (_value.initialised) {
            settleInitialise(nullptr);
        }
    }
    if (changed) {
        emit valueChanged();
    }
}

// Ends the wait in initialise() once. Success, failure, timeout and dispose() all come through
// here, and whichever is first wins.
void QtVideoPlayer::settleInitialise(std::exception_ptr error) {
    if (!_initialising) {
        return;
    }
    async::Completer<void> completer = *_initialising;
    // Emptied before completing, so a call made from the completion finds nothing left to settle.
    _initialising.reset();
    if (error) {
        completer.completeError(error);
    } else {
        completer.complete();
    }
}

QCoro::Task<void> QtVideoPlayer::initialise(async::Clock& clock, std::chrono::milliseconds limit) {
    if (_value.initialised) {
        co_return;
    }
    async::Completer<void> completer;
    const async::Future<void> done = completer.future();
    // In place before setSource(), because status signals can arrive while the source is being set
    // and refresh() must find the completer.
    _initialising = completer;
    const QPointer<QtVideoPlayer> self(this);
    // A local of the coroutine, so the timer object lasts as long as the wait; the guarded pointer
    // covers the player going first.
    const std::unique_ptr<async::Timer> timer = clock.createTimer(limit, [self] {
        if (self) {
            self->settleInitialise(std::make_exception_ptr(Exception(QStringLiteral("video load timed out"))));
        }
    });
    _player->setSource(_uri);
    refresh();
    co_await done;
}

// Returns without waiting for playback to begin; the playing flag follows when the state signal
// reaches refresh().
QCoro::Task<void> QtVideoPlayer::play() {
    if (!_disposed) {
        _player->play();
    }
    co_return;
}

QCoro::Task<void> QtVideoPlayer::pause() {
    if (!_disposed) {
        _player->pause();
    }
    co_return;
}

QCoro::Task<void> QtVideoPlayer::seekTo(qint64 positionMs) {
    if (!_disposed) {
        _player->setPosition(positionMs);
    }
    co_return;
}

QCoro::Task<void> QtVideoPlayer::setVolume(double volume) {
    if (!_disposed) {
        _audio->setVolume(static_cast<float>(volume));
    }
    co_return;
}

QCoro::Task<void> QtVideoPlayer::dispose() {
    if (_disposed) {
        co_return;
    }
    _view = nullptr;
    // Set before the wait below, so refresh() and the commands are already inert while the
    // teardown is pending.
    _disposed = true;
    // Releases a caller still waiting in initialise(), which would otherwise get no answer, as
    // refresh() no longer runs its checks.
    settleInitialise(std::make_exception_ptr(Exception(QStringLiteral("player disposed"))));
    // On the next turn: a dispose can come from inside the player's own error signal, and
    // GStreamer's pipeline must not be torn down under it.
    async::Completer<void> turned;
    const async::Future<void> nextTurn = turned.future();
    async::postToNextTurn(this, [turned]() mutable { turned.complete(); });
    co_await nextTurn;
    _player->stop();
    _player->setSource(QUrl());
}

void QtVideoPlayer::setVideoSink(QVideoSink* sink) {
    if (_disposed || sink == _view) {
        return;
    }
    if (_view) {
        // An empty frame clears the old view, which would otherwise keep showing the last picture.
        _view->setVideoFrame(QVideoFrame());
    }
    _view = sink;
    if (_view) {
        // Hands over the current frame at once: a paused video sends no new one, and the new view
        // would stay empty.
        _view->setVideoFrame(_frames->videoFrame());
    }
}

}  // namespace trivalo::media
