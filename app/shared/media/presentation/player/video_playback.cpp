/*
 * Runs one video from opening to closing and keeps the state its controls show. A load opens a
 * source, prepares a new session beside the current one and swaps it in only when it is ready, so
 * a failed quality change can leave the old picture in place. Player signals arrive in notify(),
 * which reports progress and completion or starts a recovery. Since loads and commands wait, they
 * hold the sessions they use and check afterwards that the playback still wants the result. Call
 * start() once before use; dispose() ends everything for good.
 */
#include "shared/media/presentation/player/video_playback.h"

#include "base/exception.h"
#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "core/platform/app_lifecycle.h"
#include "shared/media/presentation/player/video_controls_layout.h"
#include "shared/media/presentation/player/video_session.h"

#include <algorithm>
#include <cmath>

namespace trivalo::media {

namespace {

qint64 clampToDuration(qint64 positionMs, qint64 durationMs) {
    // std::clamp needs its upper bound to be no less than the lower, so a negative duration is
    // raised to 0 first.
    return std::clamp<qint64>(positionMs, 0, std::max<qint64>(0, durationMs));
}

}  // namespace

// A load may touch the playback only while this holds. Both a newer load and dispose() raise the
// generation and so make older tickets stale; check again after each wait.
bool VideoPlayback::LoadTicket::valid() const {
    return owner && owner->_mounted && owner->_generation == generation;
}

VideoPlayback::VideoPlayback(Inputs inputs, Services services, QObject* parent)
    : QObject(parent), _inputs(std::move(inputs)), _services(std::move(services)), _window(_services.host) {}

VideoPlayback::~VideoPlayback() {
    dispose();
}

void VideoPlayback::start() {
    if (_mounted || _disposed) {
        return;
    }
    _mounted = true;
    if (_services.lifecycle) {
        _foreground = _services.lifecycle->state() == platform::AppLifecycleState::resumed;
        _lifecycleConnection = connect(_services.lifecycle.get(), &platform::AppLifecycle::stateChanged, this,
                                       &VideoPlayback::onLifecycle);
    }
    // The wish to play is kept apart from what the player is doing, so a pause from outside does
    // not erase it.
    _wantsPlay = _inputs.autoplay;
    load(std::nullopt);
}

void VideoPlayback::dispose() {
    if (_disposed) {
        return;
    }
    _disposed = true;
    _mounted = false;
    // Makes the ticket of a running load stale, so when its wait ends it closes what it opened and
    // changes nothing here.
    ++_generation;
    _noticeTimer.reset();
    disconnect(_lifecycleConnection);
    if (_fullscreenRoute) {
        _window.setFullscreen(false);
        // After the frame: the route's page may still be drawing this playback.
        const QPointer<navigation::Navigator> navigator = _services.navigator;
        const navigation::Route route = *_fullscreenRoute;
        // Cleared now so that runFullscreen() does not restore the window a second time when its
        // push ends.
        _fullscreenRoute.reset();
        async::scheduleFrameCallback([navigator, route] {
            if (navigator && navigator->contains(route)) {
                navigator->removeRoute(route);
            }
        });
    }
    if (_session) {
        unfollow(_session);
        closeDetached(std::exchange(_session, nullptr));
    }
    if (_pending) {
        closeDetached(std::exchange(_pending, nullptr));
    }
}

// Sends both signals because outputs such as busyShown() and centreButtonShown() depend on the
// playback's own flags as well as on the player's value.
void VideoPlayback::bump() {
    ++_revision;
    emit revisionChanged();
    emit valueChanged();
}

// Starts a task nobody waits for and drops its exception. Player failures are instead picked up by
// notify() from the player's value.
void VideoPlayback::runDetached(QCoro::Task<void> task) {
    async::toFuture(std::move(task)).then([] {}, [](std::exception_ptr) {});
}

void VideoPlayback::closeDetached(const std::shared_ptr<VideoSession>& session) {
    session->close().then([] {}, [](std::exception_ptr) {});
}

// ---- loads

void VideoPlayback::load(std::optional<int> quality, bool recovering) {
    // A request made during a load is dropped, not queued.
    if (_loading || !_mounted) {
        return;
    }
    runDetached(runLoad(quality, recovering));
}

QCoro::Task<void> VideoPlayback::runLoad(std::optional<int> quality, bool recovering) {
    const std::shared_ptr<VideoSession> previous = _session;
    const LoadTicket ticket{this, ++_generation};
    // Set before the first wait, so a second load() is refused from here on.
    _loading = true;
    _failed = false;
    bump();

    QString path = _inputs.mediaPath;
    if (quality) {
        // The path gains the query for a chosen height, for example ?quality=720; without one the
        // original is opened.
        path += QStringLiteral("?quality=") + QString::number(*quality);
    }
    // Copies: the playback may be gone when the waits below end.
    const std::shared_ptr<PlaybackOpener> opener = _services.opener;
    const VideoPlayerFactory makePlayer = _services.makePlayer;

    std::shared_ptr<VideoSession> candidate;
    bool adopted = false;
    bool failed = false;
    bool previousWasPlaying = false;
    try {
        // Each task made in a statement of its own: g++ 12 destroys the temporaries of a call
        // inside a co_await twice.
        QCoro::Task<std::shared_ptr<PlaybackSource>> opening = opener->open(path);
        std::shared_ptr<PlaybackSource> source = co_await std::move(opening);
        if (!ticket.valid()) {
            // The playback moved on while the source was opening. No session owns the source yet,
            // so it is closed directly.
            co_await source->close();
        } else {
            candidate = std::make_shared<VideoSession>(source, makePlayer(source->uri(), source->httpHeaders()));
            // Registered while it is being prepared, so dispose() can find and close it.
            _pending = candidate;
            QCoro::Task<bool> preparing = prepare(ticket, candidate, previous, recovering, &previousWasPlaying);
            if (co_await std::move(preparing)) {
                adopt(candidate, previous, quality);
                adopted = true;
            }
        }
    } catch (...) {
        failed = true;
    }

    if (failed && ticket.valid()) {
        // Nothing is left to fall back on when there was no earlier session, when that one is
        // broken too, or when this load was itself the recovery. Otherwise the earlier session
        // stays and is started again if this load had paused it.
        if (!previous || previous->player().value().hasError() || recovering) {
            giveUp();
        } else {
            bool resumed = true;
            if (previousWasPlaying && _wantsPlay && mayPlay()) {
                try {
                    co_await previous->player().play();
                } catch (...) {
                    resumed = false;
                }
            }
            // Resuming was another wait, so the ticket is checked once more before the state is
            // changed.
            if (ticket.valid()) {
                if (resumed) {
                    showNotice(VideoQualityNotice::previous);
                } else {
                    giveUp();
                }
            }
        }
    }

    // A candidate that was not adopted is closed here, whether it failed or went stale. It leaves
    // _pending first, if it is still the one registered there.
    if (!adopted && candidate) {
        if (ticket.owner && ticket.owner->_pending == candidate) {
            _pending = nullptr;
        }
        try {
            co_await candidate->close();
        } catch (...) {
        }
    }
    // The ticket comes first in the test because _loading may be read only while the playback
    // exists. adopt() and giveUp() have already cleared the flag; this covers the case where the
    // earlier session was kept.
    if (ticket.valid() && _loading) {
        _loading = false;
        bump();
    }
}

// Brings the candidate to the state the viewer expects: same position, same volume, playing if
// wanted. Returns false when the load went stale and throws when the player failed, which
// runLoad() handles as two different outcomes.
QCoro::Task<bool> VideoPlayback::prepare(LoadTicket ticket, std::shared_ptr<VideoSession> candidate,
                                         std::shared_ptr<VideoSession> previous, bool recovering,
                                         bool* previousWasPlaying) {
    VideoPlayerController& player = candidate->player();
    async::Clock& clock = *_services.clock;
    co_await player.initialise(clock, initialiseLimit);
    if (!ticket.valid()) {
        co_return false;
    }
    // A recovery starts from the last position noted before the error, because notify() stores
    // positions only from a value without one. A quality change asks the running player.
    const qint64 start = recovering ? _positionMs : previous ? previous->player().value().positionMs : 0;
    if (previous) {
        const VideoPlayerValue before = previous->player().value();
        // Paused only now, after the candidate has loaded, so the old video keeps running during
        // the load and the two do not play together. The flag tells runLoad() to resume it if the
        // change fails.
        if (before.playing && !before.hasError()) {
            co_await previous->player().pause();
            *previousWasPlaying = true;
        }
    }
    if (ticket.valid() && start > 0) {
        // The new file may be a little shorter: a position of 60000 in a video of 59500 ms becomes
        // 59500.
        co_await player.seekTo(clampToDuration(start, player.value().durationMs));
    }
    if (ticket.valid()) {
        co_await player.setVolume(_muted ? 0.0 : 1.0);
    }
    if (ticket.valid() && _wantsPlay && mayPlay()) {
        co_await player.play();
    }
    // The permission to play may have been withdrawn during the waits above, so a player that has
    // started is paused again.
    if (ticket.valid() && !mayPlay() && player.value().playing) {
        co_await player.pause();
    }
    if (!ticket.valid()) {
        co_return false;
    }
    // A player can report its failure in the value without throwing; this turns it into the
    // exception runLoad() catches.
    if (player.value().hasError()) {
        throw Exception(startFailedText);
    }
    co_return true;
}

// Swaps the candidate in without a wait in between, so the view does not see a half-changed state.
// The old session is closed last, when nothing here refers to it any more.
void VideoPlayback::adopt(std::shared_ptr<VideoSession> candidate, std::shared_ptr<VideoSession> previous,
                          std::optional<int> quality) {
    if (previous) {
        unfollow(previous);
    }
    _pending = nullptr;
    _session = candidate;
    _quality = quality;
    _completed = false;
    _dragValue.reset();
    // Cleared before notify() runs below, which would otherwise leave an error in the new player
    // to the load that has just finished.
    _loading = false;
    // Any fraction from 0 to 1 differs from -1 by more than the threshold, so the first position
    // of the new session is reported.
    _lastProgress = -1;
    follow(candidate);
    // Sent when no session is being replaced: after the first load and after a retry that follows
    // giving up, but not on a quality change.
    if (!previous) {
        emit ready();
    }
    bump();
    notify();
    if (previous) {
        closeDetached(previous);
    }
}

void VideoPlayback::follow(const std::shared_ptr<VideoSession>& session) {
    connect(&session->player(), &VideoPlayerController::valueChanged, this, &VideoPlayback::notify);
    connect(&session->source(), &PlaybackSource::bufferedChanged, this, &VideoPlayback::bufferedChanged);
}

void VideoPlayback::unfollow(const std::shared_ptr<VideoSession>& session) {
    // Drops all connections from this player and source to the playback, so late signals of a
    // retired session do not reach notify().
    disconnect(&session->player(), nullptr, this, nullptr);
    disconnect(&session->source(), nullptr, this, nullptr);
}

void VideoPlayback::notify() {
    if (!_mounted || !_session || _failed) {
        return;
    }
    const VideoPlayerValue v = _session->player().value();
    if (!v.hasError()) {
        _positionMs = v.positionMs;
        if (v.durationMs > 0) {
            const double fraction =
                std::clamp(static_cast<double>(v.positionMs) / static_cast<double>(v.durationMs), 0.0, 1.0);
            // Small steps are held back: in a ten-minute video 0.004 is 2.4 seconds. Completion is
            // let through so that the end is reported even after a smaller step.
            if (std::abs(fraction - _lastProgress) > 0.004 || v.completed) {
                _lastProgress = fraction;
                emit progress(fraction);
            }
        }
        // The flag makes completedReached() fire once for each arrival at the end; moving back
        // from the end arms it again. The wish to play is dropped so that a later unpause does not
        // start the video by itself.
        if (v.completed && !_completed) {
            _completed = true;
            _wantsPlay = false;
            emit completedReached();
            bump();
        } else if (!v.completed && _completed) {
            _completed = false;
            bump();
        }
        emit valueChanged();
        return;
    }
    // While a load runs, it decides what an error means, and starting another would be refused
    // anyway.
    if (_loading) {
        emit valueChanged();
        return;
    }
    // No quality means the original itself has failed. A failed lower quality falls back to the
    // original instead, marked as a recovery so that a second failure gives up.
    if (!_quality) {
        giveUp();
        return;
    }
    showNotice(VideoQualityNotice::original);
    load(std::nullopt, true);
}

void VideoPlayback::giveUp() {
    if (_failed) {
        return;
    }
    // Taken out of the member before bump(), so the view already sees no player when it reacts and
    // the session is closed only after that.
    const std::shared_ptr<VideoSession> old = std::exchange(_session, nullptr);
    if (old) {
        unfollow(old);
    }
    _loading = false;
    _failed = true;
    bump();
    if (old) {
        closeDetached(old);
    }
}

void VideoPlayback::showNotice(VideoQualityNotice notice) {
    // Drops the timer of an earlier notice, which could otherwise clear this one too soon.
    _noticeTimer.reset();
    _notice = notice;
    bump();
    _noticeTimer = _services.clock->createTimer(noticeShown, [this] {
        if (_mounted) {
            _notice = VideoQualityNotice::none;
            bump();
        }
    });
}

void VideoPlayback::onLifecycle(platform::AppLifecycleState state) {
    _foreground = state == platform::AppLifecycleState::resumed;
    // Leaving the foreground pauses the player but keeps the wish to play. Coming back refreshes
    // the view and does not start the player.
    if (!_foreground && _session) {
        runDetached(_session->player().pause());
    }
    bump();
}

void VideoPlayback::setPaused(bool paused) {
    if (paused == _inputs.paused) {
        return;
    }
    _inputs.paused = paused;
    if (!_session) {
        return;
    }
    // The wish to play is not touched, so lifting the pause resumes a video that was meant to run
    // and leaves one the viewer had stopped.
    if (paused) {
        runDetached(_session->player().pause());
    } else if (_foreground && _wantsPlay) {
        runDetached(_session->player().play());
    }
}

// ---- the controls' operations

void VideoPlayback::toggle() {
    if (!_session || _loading) {
        return;
    }
    const VideoPlayerValue v = _session->player().value();
    // Noted at once, before the player has reacted, so a load that starts meanwhile follows the
    // new wish.
    _wantsPlay = !v.playing;
    runDetached(runToggle(_session, _wantsPlay, v.completed));
}

QCoro::Task<void> VideoPlayback::runToggle(std::shared_ptr<VideoSession> session, bool play, bool fromStart) {
    // The session is held by the coroutine and outlives the waits; the playback may not, so it is
    // reached through a guarded pointer.
    const QPointer<VideoPlayback> self(this);
    if (!play) {
        co_await session->player().pause();
        co_return;
    }
    // A finished video is at its end, so it is taken back to 0 before it plays again.
    if (fromStart) {
        co_await session->player().seekTo(0);
    }
    if (self && self->_mounted && self->mayPlay()) {
        co_await session->player().play();
    }
}

void VideoPlayback::skip(int seconds) {
    if (!_session) {
        return;
    }
    // Widened before multiplying. Skipping back 10 seconds from 4000 ms gives -6000, which
    // seekToMs() raises to 0.
    seekToMs(_session->player().value().positionMs + qint64(seconds) * 1000);
}

void VideoPlayback::seek(double fraction) {
    if (!_session) {
        return;
    }
    seekToMs(std::llround(fraction * static_cast<double>(_session->player().value().durationMs)));
}

void VideoPlayback::seekToMs(qint64 positionMs) {
    if (!_session || _loading) {
        return;
    }
    // The duration bounds the target, so while it is still 0 every seek goes to 0.
    runDetached(runSeek(_session, clampToDuration(positionMs, _session->player().value().durationMs)));
}

QCoro::Task<void> VideoPlayback::runSeek(std::shared_ptr<VideoSession> session, qint64 positionMs) {
    const QPointer<VideoPlayback> self(this);
    co_await session->player().seekTo(positionMs);
    // The dragged value is held until the seek is done; dropped earlier, the slider would jump
    // back to the old position for a moment.
    if (self && self->_dragValue) {
        self->_dragValue.reset();
        self->bump();
    }
}

// Moves the slider and the time text alone; the player moves when seek() is called.
void VideoPlayback::drag(double fraction) {
    _dragValue = std::clamp(fraction, 0.0, 1.0);
    bump();
}

void VideoPlayback::mute() {
    if (!_session || _loading) {
        return;
    }
    runDetached(runMute(_session, !_muted));
}

QCoro::Task<void> VideoPlayback::runMute(std::shared_ptr<VideoSession> session, bool muted) {
    const QPointer<VideoPlayback> self(this);
    co_await session->player().setVolume(muted ? 0.0 : 1.0);
    // The flag changes only if this session is still in use. A session adopted during the wait
    // took its volume from the old flag, so changing the flag now would put the two out of step.
    if (self && self->_session == session) {
        self->_muted = muted;
        self->bump();
    }
}

void VideoPlayback::openOptions() {
    if (!_services.options || !_mounted) {
        return;
    }
    runDetached(runOptions());
}

QCoro::Task<void> VideoPlayback::runOptions() {
    const QPointer<VideoPlayback> self(this);
    // The sheet can stay open longer than the playback lives, so the presenter is held here as
    // well.
    const std::shared_ptr<VideoOptionsPresenter> options = _services.options;
    const async::Future<std::optional<VideoChoice>> answer =
        options->present(_inputs.mediaPath, _quality, _fill, _muted);
    const std::optional<VideoChoice> choice = co_await answer;
    // An empty answer is a sheet closed without a choice and changes nothing.
    if (self && self->_mounted && choice) {
        self->applyChoice(*choice);
    }
}

void VideoPlayback::applyChoice(const VideoChoice& choice) {
    switch (choice.setting) {
    case VideoSetting::mute:
        mute();
        break;
    case VideoSetting::fit:
        _fill = !_fill;
        bump();
        break;
    case VideoSetting::quality:
        // An empty height stands for the original. Choosing the quality already in use does not
        // reload the video.
        if (choice.height != _quality) {
            load(choice.height);
        }
        break;
    }
}

void VideoPlayback::openFullscreen() {
    if (_fullscreenRoute || _inputs.bare || !_services.navigator || !_mounted) {
        return;
    }
    const navigation::Route route(fullscreenRouteName, _services.fullscreenPage,
                                  {{QStringLiteral("playback"), QVariant::fromValue(static_cast<QObject*>(this))}});
    // Kept before the push, so a second call is refused and dispose() can find the route.
    _fullscreenRoute = route;
    _window.setFullscreen(true);
    bump();
    runDetached(runFullscreen(route));
}

QCoro::Task<void> VideoPlayback::runFullscreen(navigation::Route route) {
    const QPointer<VideoPlayback> self(this);
    try {
        const async::Future<QVariant> shown = _services.navigator->push(route);
        // Ends when the page has left, however it did. A push that fails is handled in the same
        // way, so the window does not stay full screen without its page.
        co_await shown;
    } catch (...) {
    }
    // If dispose() has already cleared the route, it has also restored the window.
    if (self && self->_fullscreenRoute == route) {
        self->_fullscreenRoute.reset();
        self->_window.setFullscreen(false);
        if (self->_mounted) {
            self->bump();
        }
    }
}

void VideoPlayback::closeFullscreen() {
    if (!_fullscreenRoute || !_services.navigator) {
        return;
    }
    // Popped when on top, as the back key would: the routes below see an ordinary return.
    if (_services.navigator->isCurrent(*_fullscreenRoute)) {
        _services.navigator->pop();
    } else {
        _services.navigator->removeRoute(*_fullscreenRoute);
    }
}

void VideoPlayback::retry() {
    // Works only after giving up, and asks for the original whatever quality was in use before.
    if (_failed) {
        load(std::nullopt);
    }
}

// ---- what the view shows

VideoPlayerValue VideoPlayback::value() const {
    // Without a session the default value is used, so the getters below need no check of their
    // own.
    return _session ? _session->player().value() : VideoPlayerValue{};
}

VideoPlayerController* VideoPlayback::player() const {
    return _session ? &_session->player() : nullptr;
}

double VideoPlayback::buffered() const {
    return _session ? _session->source().buffered() : 0.0;
}

bool VideoPlayback::busyShown() const {
    const VideoPlayerValue v = value();
    // Buffering reported by a finished video does not count as being busy.
    return (v.buffering && !v.completed) || _loading;
}

bool VideoPlayback::centreButtonShown() const {
    const VideoPlayerValue v = value();
    return !_inputs.bare && !_loading && !v.playing && !(v.buffering && !v.completed);
}

double VideoPlayback::sliderValue() const {
    // While the viewer drags, the slider follows the finger and ignores the positions the player
    // reports.
    if (_dragValue) {
        return *_dragValue;
    }
    const VideoPlayerValue v = value();
    return playedFraction(v.positionMs, v.durationMs);
}

QString VideoPlayback::timeText() const {
    const VideoPlayerValue v = value();
    // The text follows the drag too: 0.5 of 187000 ms is 93500, shown as 1:33 / 3:07.
    const qint64 position =
        _dragValue ? std::llround(*_dragValue * static_cast<double>(v.durationMs)) : v.positionMs;
    return formatVideoTime(position) + QStringLiteral(" / ") + formatVideoTime(v.durationMs);
}

QString VideoPlayback::timeAt(double fraction) const {
    return formatVideoTime(std::llround(fraction * static_cast<double>(value().durationMs)));
}

bool VideoPlayback::canDrag() const {
    return value().durationMs >= 1 && !_loading;
}

bool VideoPlayback::canSeek() const {
    return value().durationMs > 0 && !_loading;
}

}  // namespace trivalo::media
