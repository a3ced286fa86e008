/*
 * Opens the microphone through the media binding, publishes a handle to its one valid audio track
 * and releases everything again, reducing creation and cleanup errors to
 * `CallLocalAudioCaptureFailure`. The public class forwards to a shared `Core`, whose coroutines
 * keep it alive, so a release can finish after the outer object is gone. `create` runs the
 * adapter, checks the result and either publishes it or releases it; `dispose` first invalidates
 * the handle, then stops the tracks and disposes the stream. State and generation tell a running
 * create whether it is still wanted. A failed cleanup is final: `create` is refused from then on.
 */
#include "features/calls/data/call_local_audio_capture.h"

#include "quorvel/media_devices.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace trivalo::calls {

using FailureKind = CallLocalAudioCaptureFailureKind;
using State = CallLocalAudioCaptureState;
using Failure = CallLocalAudioCaptureFailure;
using HandlePtr = CallLocalAudioCaptureHandlePtr;

QString toName(CallLocalAudioCaptureState state) {
    switch (state) {
    case State::idle: return QStringLiteral("idle");
    case State::creating: return QStringLiteral("creating");
    case State::ready: return QStringLiteral("ready");
    case State::closing: return QStringLiteral("closing");
    case State::closed: return QStringLiteral("closed");
    case State::failed: return QStringLiteral("failed");
    case State::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallLocalAudioCaptureFailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("disposed");
    case FailureKind::closing: return QStringLiteral("closing");
    case FailureKind::creation: return QStringLiteral("creation");
    case FailureKind::invalidCapture: return QStringLiteral("invalidCapture");
    case FailureKind::cleanup: return QStringLiteral("cleanup");
    }
    return {};
}

// `_text` is built by `toString()`, which reads `_kind` and the message of the base, so both must
// be initialized before it. Members follow their declaration order, not the order written here.
CallLocalAudioCaptureFailure::CallLocalAudioCaptureFailure(FailureKind kind, QString message)
    : Exception(std::move(message)), _kind(kind), _text(toString().toUtf8()) {}

Failure Failure::disposed() {
    return {FailureKind::disposed, QStringLiteral("A captura local de microfone foi descartada.")};
}
// Shares its kind with `closing()` below. Code that looks at the kind treats both alike; only the
// text tells an ended capture from one still being closed.
Failure Failure::closed() {
    return {FailureKind::closing, QStringLiteral("A captura local de microfone foi encerrada.")};
}
Failure Failure::closing() {
    return {FailureKind::closing, QStringLiteral("A captura local de microfone está sendo encerrada.")};
}
Failure Failure::creation() {
    return {FailureKind::creation, QStringLiteral("Falha ao iniciar a captura local de microfone.")};
}
Failure Failure::invalidCapture() {
    return {FailureKind::invalidCapture, QStringLiteral("A captura local de microfone retornou mídia inválida.")};
}
Failure Failure::cleanup() {
    return {FailureKind::cleanup, QStringLiteral("Falha ao liberar a captura local de microfone.")};
}

QString CallLocalAudioCaptureFailure::toString() const {
    return QStringLiteral("CallLocalAudioCaptureFailure(") + toName(_kind) + QStringLiteral("): ") + message();
}

// --- the track ---------------------------------------------------------------------------------

namespace {

const QString audioKind = QStringLiteral("audio");

CallLocalAudioTrackStateError trackError(const char* text) {
    return CallLocalAudioTrackStateError(QString::fromUtf8(text));
}

}  // namespace

QuorvelCallLocalAudioTrack::QuorvelCallLocalAudioTrack(quorvel::MediaStreamTrackPtr track,
                                                       quorvel::MediaStreamPtr stream)
    : _track(std::move(track)), _stream(std::move(stream)) {}

// Answers an empty string once the track is gone, where the two accessors below throw.
QString QuorvelCallLocalAudioTrack::id() const { return _track ? _track->id() : QString(); }

quorvel::MediaStreamTrackPtr QuorvelCallLocalAudioTrack::mediaStreamTrack() const {
    if (!_track) throw trackError("Local audio track is closed.");
    return _track;
}

quorvel::MediaStreamPtr QuorvelCallLocalAudioTrack::mediaStream() const {
    if (!_stream) throw trackError("Local audio stream is closed.");
    return _stream;
}

// An exception from the binding counts as unusable, so callers get a plain answer. An id made only
// of spaces is turned down too, as `trimmed` leaves nothing of it.
bool QuorvelCallLocalAudioTrack::isUsable() const {
    try {
        return _track && _stream && _track->kind() == audioKind && !_track->id().trimmed().isEmpty();
    } catch (...) {
        return false;
    }
}

// There is no catch here, so a binding error reaches the caller; `Core::isValid` brings its own.
bool QuorvelCallLocalAudioTrack::isEnabled() const {
    if (!_track || !_stream) return false;
    // The binding already answers the confirmed state for a track with a control.
    return _track->enabled();
}

bool QuorvelCallLocalAudioTrack::isEmissionControlAvailable() const {
    // `isUsable` has to stay first: it establishes that `_track` is set before the other two tests
    // dereference it.
    return isUsable() && !_track->stopped() && _track->localAudioControlAvailable();
}

QCoro::Task<void> QuorvelCallLocalAudioTrack::setEnabled(bool enabled) {
    // Gives the coroutine an owner of its own, so this object survives a caller that drops it
    // while the engine is answering. The object must already be held by a `shared_ptr`, or
    // `shared_from_this` throws.
    return applyEnabled(shared_from_this(), enabled);
}

QCoro::Task<void> QuorvelCallLocalAudioTrack::applyEnabled(std::shared_ptr<QuorvelCallLocalAudioTrack> self,
                                                          bool enabled) {
    // The control check further down would fail for a closed or invalid track as well. Testing
    // these cases first gives the caller the exact reason.
    if (!self->_track || !self->_stream) throw trackError("Local audio track is closed.");
    if (self->_track->kind() != audioKind || self->_track->id().trimmed().isEmpty()) {
        throw trackError("Local audio track is invalid.");
    }
    if (!self->isEmissionControlAvailable()) throw trackError("Acknowledged local audio control unavailable.");
    // The copies keep both objects alive during the await and are what the members are compared
    // with afterwards. If `stopTracks` runs meanwhile, `_track` is null and no longer equals
    // `track`, so the call fails even though the engine may have applied the change.
    const auto track = self->_track;
    const auto stream = self->_stream;
    co_await track->setLocalAudioEnabled(enabled);
    // A stop or dispose while the engine answered leaves a state nobody can vouch for.
    if (self->_track != track || self->_stream != stream || !self->isEmissionControlAvailable() ||
        self->isEnabled() != enabled) {
        throw trackError("Local audio track state was not applied.");
    }
}

// Only drops the references and stops nothing. The native capture has its own pointers to the
// tracks and uses them for the stop.
void QuorvelCallLocalAudioTrack::invalidate() {
    _track.reset();
    _stream.reset();
}

// --- the native capture over the binding -------------------------------------------------------

namespace detail {

// Keeps lists of what the stream delivered besides the one wrapped track, so that surplus audio
// tracks or unrequested video can be stopped as well. Stopping and disposing are separate steps
// that each run once.
class QuorvelCallLocalAudioNativeCapture final : public CallLocalAudioNativeCapture {
public:
    // The stream must not be null; `createWith` checks that. `_stream` has to remain declared
    // before the lists and the track, because their initializers read through it and the parameter
    // has been moved from by then.
    explicit QuorvelCallLocalAudioNativeCapture(quorvel::MediaStreamPtr stream)
        : _stream(std::move(stream)),
          _audioTracks(_stream->audioTracks()),
          _videoTracks(_stream->videoTracks()),
          _track(_audioTracks.size() == 1 ? std::make_shared<QuorvelCallLocalAudioTrack>(_audioTracks.front(), _stream)
                                          : nullptr) {}

    std::size_t audioTrackCount() const override { return _audioTracks.size(); }
    std::size_t videoTrackCount() const override { return _videoTracks.size(); }
    // Null unless the stream had exactly one audio track. With 0 or 2 there is no single track to
    // wrap, and `isValid` rejects the capture by its count.
    std::shared_ptr<QuorvelCallLocalAudioTrack> track() const override { return _track; }

    QCoro::Task<void> stopTracks() override {
        if (_tracksStopped) co_return;
        // Set before the first await, so a call that arrives during the stops does not start them
        // again. It returns at once, without waiting for them.
        _tracksStopped = true;
        // Done before any stop, so a holder of the wrapper finds it closed instead of using a
        // track that is about to end.
        if (_track) _track->invalidate();
        std::vector<quorvel::MediaStreamTrackPtr> tracks;
        for (const auto* list : {&_audioTracks, &_videoTracks}) {
            for (const auto& track : *list) {
                // Compares pointers so that a track found in both lists is stopped once; null
                // entries are skipped.
                if (track && std::find(tracks.begin(), tracks.end(), track) == tracks.end()) tracks.push_back(track);
            }
        }
        // Every track gets its stop even after one failed, or the others would stay captured.
        std::exception_ptr firstError;
        for (const auto& track : tracks) {
            try {
                co_await track->stop();
            } catch (...) {
                // The first error is the one reported, after the loop has reached the last track;
                // later ones are dropped.
                if (!firstError) firstError = std::current_exception();
            }
        }
        if (firstError) std::rethrow_exception(firstError);
    }

    QCoro::Task<void> disposeStream() override {
        if (_streamDisposed) co_return;
        _streamDisposed = true;
        // Covers a dispose that was not preceded by `stopTracks`. After one, resetting the empty
        // references again changes nothing.
        if (_track) _track->invalidate();
        // The member is empty before the await begins, while the local pointer keeps the stream
        // alive until its dispose has ended.
        const auto stream = std::exchange(_stream, nullptr);
        if (stream) co_await stream->dispose();
    }

private:
    quorvel::MediaStreamPtr _stream;
    std::vector<quorvel::MediaStreamTrackPtr> _audioTracks;
    std::vector<quorvel::MediaStreamTrackPtr> _videoTracks;
    std::shared_ptr<QuorvelCallLocalAudioTrack> _track;
    bool _tracksStopped = false;
    bool _streamDisposed = false;
};

}  // namespace detail

// --- the adapter -------------------------------------------------------------------------------

CallLocalAudioMediaRequest QuorvelCallLocalAudioCaptureAdapter::bindingMediaRequest() {
    // The navigator is looked up when a request is made, not when the function is built, so
    // constructing an adapter does not touch the native instance.
    return [](quorvel::EncodableMap constraints) {
        return quorvel::NavigatorNative::instance().mediaDevices().getUserMedia(std::move(constraints));
    };
}

QuorvelCallLocalAudioCaptureAdapter::QuorvelCallLocalAudioCaptureAdapter(CallLocalAudioMediaRequest mediaRequest)
    : _mediaRequest(std::move(mediaRequest)) {}

QCoro::Task<std::shared_ptr<CallLocalAudioNativeCapture>> QuorvelCallLocalAudioCaptureAdapter::create() {
    // The coroutine works on its own copy of the request function and uses no member, so it does
    // not depend on the adapter while the request is pending.
    return createWith(_mediaRequest);
}

namespace {

// Frees a stream that could not be wrapped; nothing of it may stay captured, and the wrapping
// error is what the caller needs to hear, so errors here are dropped.
QCoro::Task<void> releaseUnwrapped(quorvel::MediaStreamPtr stream) {
    std::vector<quorvel::MediaStreamTrackPtr> tracks;
    try {
        tracks = stream->getTracks();
    } catch (...) {
        // Without a list no single track can be stopped, but the stream is still disposed below.
        tracks.clear();
    }
    for (const auto& track : tracks) {
        try {
            if (track) co_await track->stop();
        } catch (...) {
        }
    }
    try {
        co_await stream->dispose();
    } catch (...) {
    }
}

}  // namespace

QCoro::Task<std::shared_ptr<CallLocalAudioNativeCapture>> QuorvelCallLocalAudioCaptureAdapter::createWith(
    CallLocalAudioMediaRequest request) {
    const quorvel::EncodableMap constraints{{"audio", true}, {"video", false}};
    // An error of the request itself leaves the coroutine from here, since there is no stream yet
    // to release. `performCreate` turns it into a capture failure.
    quorvel::MediaStreamPtr stream = co_await request(constraints);
    // Carries the error out of the handler, because `co_await` is not allowed inside a catch block
    // and the release has to be awaited.
    std::exception_ptr wrapError;
    try {
        // Stops a null stream before the wrapper's constructor would dereference it. It takes the
        // same way out as a wrapping error, only with nothing to release.
        if (!stream) throw CallLocalAudioTrackStateError(QStringLiteral("Local audio stream is closed."));
        std::shared_ptr<CallLocalAudioNativeCapture> capture =
            std::make_shared<detail::QuorvelCallLocalAudioNativeCapture>(stream);
        co_return capture;
    } catch (...) {
        wrapError = std::current_exception();
    }
    if (stream) co_await releaseUnwrapped(stream);
    std::rethrow_exception(wrapError);
}

// --- the handle --------------------------------------------------------------------------------

CallLocalAudioCaptureHandle::CallLocalAudioCaptureHandle(std::shared_ptr<QuorvelCallLocalAudioTrack> track)
    : _track(std::move(track)) {}

// `Core` invalidates the handle as closing starts, so a holder gets a failure instead of a track
// that is being stopped. A track pointer fetched earlier is not revoked here; the native capture
// closes that object itself.
std::shared_ptr<QuorvelCallLocalAudioTrack> CallLocalAudioCaptureHandle::track() const {
    if (!_valid) throw Failure::closed();
    return _track;
}

void CallLocalAudioCaptureHandle::invalidate() { _valid = false; }

// --- the capture -------------------------------------------------------------------------------

namespace {

// A `Completer<void>` delivers no value, so its success callback takes no argument. `if constexpr`
// keeps the branch that does not fit `T` from being instantiated.
template <typename T>
async::Completer<T> quietCompleter() {
    async::Completer<T> completer;
    // Nobody may be waiting; a failure must not be reported as unhandled.
    if constexpr (std::is_void_v<T>) {
        completer.future().then([] {}, [](std::exception_ptr) {});
    } else {
        completer.future().then([](const T&) {}, [](std::exception_ptr) {});
    }
    return completer;
}

std::exception_ptr failureOf(const Failure& failure) { return std::make_exception_ptr(failure); }

}  // namespace

// Moves from idle to creating and on to ready or failed; `dispose` takes creating and ready
// through closing to disposed. After a failed creation another `create` may start, unless the
// cleanup failed too.
class CallLocalAudioCapture::Core : public std::enable_shared_from_this<Core> {
public:
    explicit Core(std::shared_ptr<CallLocalAudioCaptureAdapter> adapter) : _adapter(std::move(adapter)) {}

    // Callers share one capture: during creation they get the pending future, and once ready the
    // same handle. Refusals come as failed futures, not as exceptions.
    async::Future<HandlePtr> create() {
        if (_disposed || _state == State::disposed) return async::Future<HandlePtr>::failed(failureOf(Failure::disposed()));
        // A stream that could not be freed may still hold the microphone, so no second capture is
        // opened beside it.
        if (_cleanupFailed) {
            return async::Future<HandlePtr>::failed(failureOf(_terminalFailure.value_or(Failure::cleanup())));
        }
        if (_state == State::ready && _handle) return async::Future<HandlePtr>::ready(_handle);
        if (_state == State::creating && _pendingCreate) return _pendingCreate->completer.future();
        if (_state == State::closing) return async::Future<HandlePtr>::failed(failureOf(Failure::closing()));

        // A retry takes the next number: the first attempt runs as 1, the second as 2, and
        // `isCurrent(1)` is false from then on.
        const std::int64_t generation = ++_generation;
        PendingCreate pending{generation, quietCompleter<HandlePtr>()};
        // `performCreate` starts running at its call and may finish before it returns, so the
        // pending entry, the state and the cleared results must be in place first. The stored copy
        // and the coroutine's copy lead to the same future.
        _pendingCreate = pending;
        _state = State::creating;
        _closeResult.reset();
        _terminalFailure.reset();
        const auto future = pending.completer.future();
        // The returned task is dropped on purpose: the coroutine runs on, holds the core through
        // its first argument and reports through the completer.
        performCreate(shared_from_this(), pending);
        return future;
    }

    async::Future<void> dispose() {
        // A repeated call answers the outcome of the first one instead of closing again.
        if (_disposed) return terminalResult();
        _disposed = true;
        if (_state == State::closing && _closeResult) return *_closeResult;
        // The release has already been tried and its steps run only once, so the known failure is
        // answered without another attempt.
        if (_cleanupFailed) {
            _state = State::disposed;
            return terminalResult();
        }
        // These are the states in which a stream is held or may still arrive. From idle, or after
        // a failed creation that left nothing behind, the capture ends at once.
        if (_state == State::creating || _state == State::ready) return startClosing();
        if (_handle) _handle->invalidate();
        _handle.reset();
        _nativeCapture.reset();
        _state = State::disposed;
        return async::Future<void>::ready();
    }

    State state() const { return _state; }
    std::int64_t generation() const { return _generation; }
    bool isCleanupFailed() const { return _cleanupFailed; }

private:
    struct PendingCreate {
        std::int64_t generation = 0;
        async::Completer<HandlePtr> completer;
    };

    // Turns false as soon as `dispose` raises its flag, or once a later create has taken a number;
    // a result that arrives after that is released, not published.
    bool isCurrent(std::int64_t generation) const {
        return !_disposed && _generation == generation && _state == State::creating;
    }

    Failure terminationFailure() const { return _disposed ? Failure::disposed() : Failure::closed(); }

    // Demands one audio track, usable and enabled, and no video: counts of 1 and 0 pass, 2 and 0
    // or 1 and 1 do not. An exception counts as invalid, which sends `performCreate` on to the
    // release.
    static bool isValid(const std::shared_ptr<CallLocalAudioNativeCapture>& native) {
        try {
            if (!native || native->audioTrackCount() != 1 || native->videoTrackCount() != 0) return false;
            const auto track = native->track();
            return track && track->isUsable() && !track->id().trimmed().isEmpty() && track->isEnabled();
        } catch (...) {
            return false;
        }
    }

    // Stops the tracks and disposes the stream; either failing is a cleanup failure, but the
    // stream is disposed even when a stop failed.
    static QCoro::Task<std::optional<Failure>> release(std::shared_ptr<CallLocalAudioNativeCapture> native) {
        bool stopFailed = false;
        bool disposeFailed = false;
        try {
            co_await native->stopTracks();
        } catch (...) {
            stopFailed = true;
        }
        try {
            co_await native->disposeStream();
        } catch (...) {
            disposeFailed = true;
        }
        // The two errors are not passed on separately; one or both failing gives the same single
        // failure.
        if (stopFailed || disposeFailed) co_return Failure::cleanup();
        co_return std::nullopt;
    }

    // Either publishes a handle or ends in `completeError`. `finishClosing` awaits this completer,
    // so a path that left it unsettled would keep the dispose pending forever.
    static QCoro::Task<void> performCreate(std::shared_ptr<Core> self, PendingCreate pending) {
        const std::int64_t generation = pending.generation;
        std::shared_ptr<CallLocalAudioNativeCapture> native;
        bool released = false;
        std::optional<Failure> failure;
        try {
            native = co_await self->_adapter->create();
            const bool valid = isValid(native);
            if (valid && self->isCurrent(generation)) {
                auto handle = std::make_shared<CallLocalAudioCaptureHandle>(native->track());
                // Handle and state are in place before the completer answers, so a waiter that
                // calls `create` again at once gets the same handle.
                self->_nativeCapture = native;
                self->_handle = handle;
                self->_state = State::ready;
                self->forgetPending(generation);
                pending.completer.complete(std::move(handle));
                co_return;
            }
            // Means that the release has been attempted, not that it worked. Set ahead of the
            // await so that the block after the handler does not release a second time.
            released = true;
            std::optional<Failure> releaseFailure;
            if (native) releaseFailure = co_await release(native);
            if (releaseFailure) {
                failure = releaseFailure;
            } else {
                // A valid capture only lands here because it was overtaken, so the reason is the
                // termination. An invalid one is reported as invalid even if a dispose came in
                // meanwhile.
                failure = valid ? self->terminationFailure() : Failure::invalidCapture();
            }
        } catch (...) {
            // The adapter's own error text is not kept. An error that arrives after a dispose is
            // reported as the disposal, not as a failed creation.
            failure = self->isCurrent(generation) ? Failure::creation() : self->terminationFailure();
        }
        // Catches an exception raised after the adapter had delivered, for instance while the
        // handle was being built. A failing release replaces the earlier reason, since it is the
        // one that blocks later creates.
        if (native && !released) {
            if (auto releaseFailure = co_await release(native)) failure = releaseFailure;
        }
        if (failure->kind() == FailureKind::cleanup) {
            self->_cleanupFailed = true;
            self->_terminalFailure = failure;
        }
        // A dispose has by now moved the state to closing, and `finishClosing` writes the last
        // one; setting failed without this test would overwrite it.
        if (self->_state == State::creating && self->_generation == generation) self->_state = State::failed;
        self->forgetPending(generation);
        pending.completer.completeError(failureOf(*failure));
    }

    // The number keeps an old attempt from removing the entry of a newer one. After `startClosing`
    // has taken the entry there is nothing left to remove.
    void forgetPending(std::int64_t generation) {
        if (_pendingCreate && _pendingCreate->generation == generation) _pendingCreate.reset();
    }

    // Empties the members before anything is awaited, so the capture counts as closing at once and
    // the handle is invalid before its track is stopped.
    async::Future<void> startClosing() {
        auto pending = std::exchange(_pendingCreate, std::nullopt);
        auto native = std::exchange(_nativeCapture, nullptr);
        if (_handle) _handle->invalidate();
        _handle.reset();
        _state = State::closing;
        std::optional<async::Future<HandlePtr>> pendingFuture;
        // A create still under way has no stream to hand over yet. Its future tells when the late
        // stream has been released, so the closing waits for it.
        if (pending) pendingFuture = pending->completer.future();
        auto closing = quietCompleter<void>();
        // Stored before `finishClosing` starts, which may reach its end without suspending; a
        // repeated `dispose` is answered from here.
        _closeResult = closing.future();
        finishClosing(shared_from_this(), std::move(native), std::move(pendingFuture), closing);
        return closing.future();
    }

    // Gets either a capture (closed from ready) or a pending create (closed from creating), not
    // both, since publishing the capture removes the pending entry.
    static QCoro::Task<void> finishClosing(std::shared_ptr<Core> self, std::shared_ptr<CallLocalAudioNativeCapture> native,
                                           std::optional<async::Future<HandlePtr>> pending,
                                           async::Completer<void> closing) {
        std::optional<Failure> closeFailure;
        if (native) closeFailure = co_await release(std::move(native));
        if (pending) {
            // The create finds itself overtaken, releases what it obtained and fails; only its
            // failing release matters here.
            try {
                co_await *pending;
            } catch (const Failure& failure) {
                if (failure.kind() == FailureKind::cleanup && !closeFailure) closeFailure = failure;
            } catch (...) {
            }
        }
        if (closeFailure) {
            self->_cleanupFailed = true;
            self->_terminalFailure = closeFailure;
        }
        // The last state is written before the future settles, so whoever awaited the dispose
        // already reads it.
        if (self->_disposed) {
            self->_state = State::disposed;
        } else {
            self->_state = closeFailure ? State::failed : State::closed;
        }
        if (closeFailure) {
            closing.completeError(failureOf(*closeFailure));
        } else {
            closing.complete();
        }
    }

    // The closing future goes first because it may still be pending, and a second caller then
    // waits for the same end. The stored failure serves the case where a create's cleanup failed
    // and no closing ever began.
    async::Future<void> terminalResult() const {
        if (_closeResult) return *_closeResult;
        if (_terminalFailure) return async::Future<void>::failed(failureOf(*_terminalFailure));
        return async::Future<void>::ready();
    }

    std::shared_ptr<CallLocalAudioCaptureAdapter> _adapter;
    State _state = State::idle;
    std::shared_ptr<CallLocalAudioNativeCapture> _nativeCapture;
    HandlePtr _handle;
    std::optional<PendingCreate> _pendingCreate;
    std::optional<async::Future<void>> _closeResult;
    std::optional<Failure> _terminalFailure;
    std::int64_t _generation = 0;
    bool _disposed = false;
    // Never goes back to false, unlike `_terminalFailure`, which a new create clears.
    bool _cleanupFailed = false;
};

// The core has to be owned by a `shared_ptr`, because it calls `shared_from_this` when it starts
// its coroutines.
CallLocalAudioCapture::CallLocalAudioCapture(std::shared_ptr<CallLocalAudioCaptureAdapter> adapter)
    : _core(std::make_shared<Core>(std::move(adapter))) {}

CallLocalAudioCapture::~CallLocalAudioCapture() {
    // A capture dropped without its dispose would leave the microphone captured with nobody
    // left to free it; releasing it here is the dispose its owner forgot.
    _core->dispose();
}

async::Future<HandlePtr> CallLocalAudioCapture::create() { return _core->create(); }

async::Future<void> CallLocalAudioCapture::dispose() { return _core->dispose(); }

CallLocalAudioCaptureState CallLocalAudioCapture::state() const { return _core->state(); }

std::int64_t CallLocalAudioCapture::generation() const { return _core->generation(); }

bool CallLocalAudioCapture::isCleanupFailed() const { return _core->isCleanupFailed(); }

}  // namespace trivalo::calls
