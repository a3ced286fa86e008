/*
 * Obtains a camera stream, hands out a revocable handle to its single video track, and releases
 * the stream again. The adapter requests the media, translates engine errors into a few kinds and
 * wraps the stream. Core is the state machine above it: create, switch and close each start a
 * coroutine that holds Core alive and settles a completer shared by repeated callers. After each
 * wait a coroutine compares generation, state and handle with what it started from, because a
 * close or dispose may have come in between. A release that fails is remembered and blocks later
 * creates.
 */
#include "features/calls/data/call_local_video_capture.h"

#include "core/async/async_errors.h"
#include "core/platform/channel_exceptions.h"
#include "quorvel/quorvel_errors.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace trivalo::calls {

using FailureKind = CallLocalVideoCaptureFailureKind;
using State = CallLocalVideoCaptureState;
using Failure = CallLocalVideoCaptureFailure;
using AdapterKind = CallLocalVideoCaptureAdapterFailureKind;
using SwitchKind = CallLocalVideoCameraSwitchFailureKind;
using SwitchFailure = CallLocalVideoCameraSwitchFailure;
using Facing = CallLocalVideoCameraFacing;
using HandlePtr = CallLocalVideoCaptureHandlePtr;

QString toName(CallLocalVideoCaptureState state) {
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

QString toName(CallLocalVideoCaptureFailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("disposed");
    case FailureKind::closing: return QStringLiteral("closing");
    case FailureKind::creation: return QStringLiteral("creation");
    case FailureKind::permissionDenied: return QStringLiteral("permissionDenied");
    case FailureKind::unavailable: return QStringLiteral("unavailable");
    case FailureKind::invalidCapture: return QStringLiteral("invalidCapture");
    case FailureKind::cleanup: return QStringLiteral("cleanup");
    }
    return {};
}

QString toName(CallLocalVideoCaptureAdapterFailureKind kind) {
    switch (kind) {
    case AdapterKind::permissionDenied: return QStringLiteral("permissionDenied");
    case AdapterKind::unavailable: return QStringLiteral("unavailable");
    case AdapterKind::nativeFailure: return QStringLiteral("nativeFailure");
    }
    return {};
}

QString toName(CallLocalVideoCameraSwitchFailureKind kind) {
    switch (kind) {
    case SwitchKind::unavailable: return QStringLiteral("unavailable");
    case SwitchKind::disposed: return QStringLiteral("disposed");
    case SwitchKind::closing: return QStringLiteral("closing");
    case SwitchKind::operation: return QStringLiteral("operation");
    }
    return {};
}

// toString() reads _kind and the base message, so _text is initialized after them.
CallLocalVideoCaptureFailure::CallLocalVideoCaptureFailure(FailureKind kind, QString message)
    : Exception(std::move(message)), _kind(kind), _text(toString().toUtf8()) {}

Failure Failure::disposed() {
    return {FailureKind::disposed, QStringLiteral("A captura local de câmera foi descartada.")};
}
// Has the same kind as closing() and differs only in its message, so code that branches on the
// kind treats an ended capture and an ending one alike.
Failure Failure::closed() {
    return {FailureKind::closing, QStringLiteral("A captura local de câmera foi encerrada.")};
}
Failure Failure::closing() {
    return {FailureKind::closing, QStringLiteral("A captura local de câmera está sendo encerrada.")};
}
Failure Failure::creation() {
    return {FailureKind::creation, QStringLiteral("Falha ao iniciar a captura local de câmera.")};
}
Failure Failure::permissionDenied() {
    return {FailureKind::permissionDenied, QStringLiteral("A permissão de câmera não foi concedida.")};
}
Failure Failure::unavailable() {
    return {FailureKind::unavailable, QStringLiteral("Nenhuma câmera local está disponível.")};
}
Failure Failure::invalidCapture() {
    return {FailureKind::invalidCapture, QStringLiteral("A captura local de câmera retornou mídia inválida.")};
}
Failure Failure::cleanup() {
    return {FailureKind::cleanup, QStringLiteral("Falha ao liberar a captura local de câmera.")};
}

QString CallLocalVideoCaptureFailure::toString() const {
    return QStringLiteral("CallLocalVideoCaptureFailure(") + toName(_kind) + QStringLiteral("): ") + message();
}

// The text is built from the parameter, since _kind is not yet set when the base class is
// constructed.
CallLocalVideoCaptureAdapterFailure::CallLocalVideoCaptureAdapterFailure(AdapterKind kind)
    : Exception(QStringLiteral("CallLocalVideoCaptureAdapterFailure(") + toName(kind) + QStringLiteral(")")),
      _kind(kind) {}

CallLocalVideoCameraSwitchFailure::CallLocalVideoCameraSwitchFailure(SwitchKind kind, QString message)
    : Exception(std::move(message)), _kind(kind), _text(toString().toUtf8()) {}

SwitchFailure SwitchFailure::unavailable() {
    return {SwitchKind::unavailable, QStringLiteral("Troca de camera indisponivel para esta captura.")};
}
SwitchFailure SwitchFailure::disposed() {
    return {SwitchKind::disposed, QStringLiteral("A captura local de camera foi descartada.")};
}
SwitchFailure SwitchFailure::closing() {
    return {SwitchKind::closing, QStringLiteral("A captura local de camera esta sendo encerrada.")};
}
SwitchFailure SwitchFailure::operation() {
    return {SwitchKind::operation, QStringLiteral("Nao foi possivel trocar a camera local.")};
}

QString CallLocalVideoCameraSwitchFailure::toString() const {
    return QStringLiteral("CallLocalVideoCameraSwitchFailure(") + toName(_kind) + QStringLiteral("): ") + message();
}

// --- the native capture over the binding -------------------------------------------------------

namespace detail {

// Owns one engine stream together with the track lists read from it at construction. The lists are
// kept apart from the stream, so stopping works on the tracks found then, and stopping and
// disposing can each run once, independently.
class QuorvelCallLocalVideoNativeCapture final : public CallLocalVideoNativeCapture {
public:
    // The stream must not be null, and _stream must be initialized first because the lists are
    // read from it. The wrapper exists for exactly one video track; with 0 or 2 of them track() is
    // null, which Core later rejects as invalid media.
    QuorvelCallLocalVideoNativeCapture(quorvel::MediaStreamPtr stream, CallLocalVideoCameraSwitch cameraSwitch)
        : _stream(std::move(stream)),
          _audioTracks(_stream->audioTracks()),
          _videoTracks(_stream->videoTracks()),
          _track(_videoTracks.size() == 1
                     ? std::make_shared<QuorvelCallLocalVideoTrack>(_videoTracks.front(), _stream, std::move(cameraSwitch))
                     : nullptr) {}

    std::size_t audioTrackCount() const override { return _audioTracks.size(); }
    std::size_t videoTrackCount() const override { return _videoTracks.size(); }
    QuorvelCallLocalVideoTrackPtr track() const override { return _track; }

    QCoro::Task<void> stopTracks() override {
        if (_tracksStopped) co_return;
        // Set before the first wait, so a call that arrives while the tracks are still stopping
        // does not stop them a second time.
        _tracksStopped = true;
        std::vector<quorvel::MediaStreamTrackPtr> tracks;
        for (const auto* list : {&_audioTracks, &_videoTracks}) {
            for (const auto& track : *list) {
                // Skips null entries and repeats, so a track that appears in both lists is stopped
                // once.
                if (track && std::find(tracks.begin(), tracks.end(), track) == tracks.end()) tracks.push_back(track);
            }
        }
        // Every track gets its stop even after one failed, or the others would stay captured.
        std::exception_ptr firstError;
        for (const auto& track : tracks) {
            try {
                co_await track->stop();
            } catch (...) {
                if (!firstError) firstError = std::current_exception();
            }
        }
        // Only now: a renderer or sender reading the wrapper meanwhile still saw a live track.
        if (_track) _track->invalidate();
        // Reported only after the whole loop. If the first of three tracks fails, the other two
        // are still stopped, and the error of the first one reaches the caller.
        if (firstError) std::rethrow_exception(firstError);
    }

    QCoro::Task<void> disposeStream() override {
        if (_streamDisposed) co_return;
        _streamDisposed = true;
        // Moves the stream out of the member before waiting; the local pointer keeps it alive
        // until its dispose has finished.
        const auto stream = std::exchange(_stream, nullptr);
        if (stream) co_await stream->dispose();
    }

private:
    quorvel::MediaStreamPtr _stream;
    std::vector<quorvel::MediaStreamTrackPtr> _audioTracks;
    std::vector<quorvel::MediaStreamTrackPtr> _videoTracks;
    QuorvelCallLocalVideoTrackPtr _track;
    bool _tracksStopped = false;
    bool _streamDisposed = false;
};

}  // namespace detail

// --- the adapter -------------------------------------------------------------------------------

CallLocalVideoMediaRequest QuorvelCallLocalVideoCaptureAdapter::bindingMediaRequest() {
    // The engine's media devices are looked up when a request is made, not when the function
    // object is created.
    return [](quorvel::EncodableMap constraints) {
        return quorvel::NavigatorNative::instance().mediaDevices().getUserMedia(std::move(constraints));
    };
}

CallLocalVideoCameraSwitch QuorvelCallLocalVideoCaptureAdapter::bindingCameraSwitch() {
    return [](quorvel::MediaStreamTrackPtr track) { return quorvel::Helper::switchCamera(std::move(track)); };
}

QuorvelCallLocalVideoCaptureAdapter::QuorvelCallLocalVideoCaptureAdapter(CallLocalVideoMediaRequest mediaRequest,
                                                                         CallLocalVideoCameraSwitch cameraSwitch)
    : _mediaRequest(std::move(mediaRequest)), _cameraSwitch(std::move(cameraSwitch)) {}

// Passes copies of both functions, so the members stay usable for the next create after this one
// has consumed its own.
QCoro::Task<std::shared_ptr<CallLocalVideoNativeCapture>> QuorvelCallLocalVideoCaptureAdapter::create() {
    return createWith(_mediaRequest, _cameraSwitch);
}

// Rethrows the stored exception to sort it by type. What matches no known code or text falls back
// to nativeFailure, so the caller receives one of three kinds.
CallLocalVideoCaptureAdapterFailureKind QuorvelCallLocalVideoCaptureAdapter::classify(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::PlatformException& refusal) {
        const QString& code = refusal.code();
        // The comparison is exact and case-sensitive: "NotAllowedError" gives permissionDenied,
        // while the same word in lower case would end as nativeFailure.
        if (code == QLatin1String("NotAllowedError") || code == QLatin1String("PermissionDenied") ||
            code == QLatin1String("permission_denied")) {
            return AdapterKind::permissionDenied;
        }
        if (code == QLatin1String("NotFoundError") || code == QLatin1String("DevicesNotFoundError") ||
            code == QLatin1String("camera_unavailable")) {
            return AdapterKind::unavailable;
        }
        return AdapterKind::nativeFailure;
    } catch (const CallLocalVideoCaptureAdapterFailure& failure) {
        // Already classified, so its kind is kept instead of being flattened to nativeFailure.
        return failure.kind();
    } catch (const quorvel::QuorvelException& refusal) {
        // The binding reports a refused request as its text; only these exact texts are known.
        const QString& text = refusal.message();
        if (text == QLatin1String("Unable to getUserMedia: NotAllowedError") ||
            text == QLatin1String("Unable to getUserMedia: getUserMedia(): DOMException, NotAllowedError")) {
            return AdapterKind::permissionDenied;
        }
        if (text == QLatin1String("Unable to getUserMedia: NotFoundError")) return AdapterKind::unavailable;
        return AdapterKind::nativeFailure;
    } catch (...) {
        return AdapterKind::nativeFailure;
    }
}

namespace {

// Frees a stream that could not be wrapped; nothing of it may stay captured, and the wrapping
// failure is what the caller needs to hear, so errors here are dropped.
QCoro::Task<void> releaseUnwrapped(quorvel::MediaStreamPtr stream) {
    std::vector<quorvel::MediaStreamTrackPtr> tracks;
    try {
        for (const auto& track : stream->getTracks()) {
            if (track && std::find(tracks.begin(), tracks.end(), track) == tracks.end()) tracks.push_back(track);
        }
    } catch (...) {
        // If listing the tracks throws, the partial list is dropped and the release continues with
        // disposing the stream.
        tracks.clear();
    }
    for (const auto& track : tracks) {
        try {
            co_await track->stop();
        } catch (...) {
        }
    }
    try {
        co_await stream->dispose();
    } catch (...) {
    }
}

}  // namespace

QCoro::Task<std::shared_ptr<CallLocalVideoNativeCapture>> QuorvelCallLocalVideoCaptureAdapter::createWith(
    CallLocalVideoMediaRequest request, CallLocalVideoCameraSwitch cameraSwitch) {
    // Asks for video without audio, matching the validity check in Core, which rejects a capture
    // with an audio track. The "user" facing mode is also why Core records front as the facing of
    // a new capture.
    quorvel::EncodableMap constraints{{"audio", false}, {"video", quorvel::EncodableMap{{"facingMode", "user"}}}};
    quorvel::MediaStreamPtr stream;
    std::optional<AdapterKind> refusal;
    try {
        stream = co_await request(std::move(constraints));
    } catch (...) {
        // Classified inside the handler and thrown after it, so callers of the adapter see its own
        // failure type and not the engine's exception.
        refusal = classify(std::current_exception());
    }
    if (refusal) throw CallLocalVideoCaptureAdapterFailure(*refusal);
    // An engine that answers without a stream failed as surely as one that refused.
    if (!stream) throw CallLocalVideoCaptureAdapterFailure(AdapterKind::nativeFailure);
    // Carries the failure out of the handler, because C++ does not allow co_await inside a catch
    // block and the stream still has to be released.
    bool wrapFailed = false;
    try {
        // The stream is copied into the wrapper, not moved, so it is still at hand for
        // releaseUnwrapped when the construction throws.
        std::shared_ptr<CallLocalVideoNativeCapture> capture =
            std::make_shared<detail::QuorvelCallLocalVideoNativeCapture>(stream, std::move(cameraSwitch));
        co_return capture;
    } catch (...) {
        wrapFailed = true;
    }
    if (wrapFailed) co_await releaseUnwrapped(stream);
    throw CallLocalVideoCaptureAdapterFailure(AdapterKind::nativeFailure);
}

// Answers true only on positive evidence: Windows, at least one audio input, and no device other
// than audio inputs and outputs. A microphone with a speaker gives true. A speaker alone, an empty
// list, or a microphone with a camera gives false, since the first two may simply mean that the
// listing is incomplete.
QCoro::Task<bool> QuorvelCallLocalVideoCaptureAdapter::hasNoLocalCamera(CallLocalVideoCameraProbe probe) {
    if (probe.isWeb) co_return false;
    if (probe.platform != CallLocalVideoPlatform::windows) co_return false;
    std::vector<quorvel::MediaDeviceInfo> devices;
    try {
        if (probe.enumerateDevices) {
            devices = co_await probe.enumerateDevices();
        } else {
            devices = co_await quorvel::NavigatorNative::instance().mediaDevices().enumerateDevices();
        }
    } catch (...) {
        // A failed enumeration says nothing about cameras, so it does not count as having none.
        co_return false;
    }
    bool anyInput = false;
    for (const auto& device : devices) {
        const QString kind = device.kind.value_or(QString());
        if (kind == QLatin1String("audioinput")) {
            anyInput = true;
        } else if (kind != QLatin1String("audiooutput")) {
            // An entry that is neither audio kind might be a camera, and one without a kind cannot
            // be ruled out, so the search ends here.
            co_return false;
        }
    }
    co_return anyInput;
}

// --- the handle --------------------------------------------------------------------------------

CallLocalVideoCaptureHandle::CallLocalVideoCaptureHandle(QuorvelCallLocalVideoTrackPtr track)
    : _track(std::move(track)) {}

// Throws after invalidation instead of returning null, so a holder that kept the handle past a
// close learns that the capture has ended. Check isValid() first where an exception is unwanted.
QuorvelCallLocalVideoTrackPtr CallLocalVideoCaptureHandle::track() const {
    if (!_valid) throw Failure::closed();
    return _track;
}

// Closes access through the handle but leaves _track in place; a track pointer taken earlier still
// refers to the same wrapper.
void CallLocalVideoCaptureHandle::invalidate() { _valid = false; }

// --- the capture -------------------------------------------------------------------------------

namespace {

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

// A template so that the exception pointer holds the concrete failure type; the later catch
// clauses for Failure and SwitchFailure depend on that.
template <typename E>
std::exception_ptr failureOf(const E& failure) {
    return std::make_exception_ptr(failure);
}

}  // namespace

// Lives behind a shared pointer apart from CallLocalVideoCapture, so a running coroutine can
// finish its release after the owner is gone. A create leads from idle, closed or failed through
// creating to ready or failed. A close leads through closing to closed, or to failed if the
// release fails, and disposed is final.
class CallLocalVideoCapture::Core : public std::enable_shared_from_this<Core> {
public:
    explicit Core(std::shared_ptr<CallLocalVideoCaptureAdapter> adapter) : _adapter(std::move(adapter)) {}

    async::Future<HandlePtr> create() {
        if (_disposed || _state == State::disposed) return async::Future<HandlePtr>::failed(failureOf(Failure::disposed()));
        // Since a camera may still be held after a failed release, no further capture is started.
        // The flag is not reset anywhere in Core.
        if (_cleanupFailed) {
            return async::Future<HandlePtr>::failed(failureOf(_terminalFailure.value_or(Failure::cleanup())));
        }
        // Repeated calls share one capture: a ready one returns the same handle, and one still
        // being created returns the same future.
        if (_state == State::ready && _handle) return async::Future<HandlePtr>::ready(_handle);
        if (_state == State::creating && _pendingCreate) return _pendingCreate->completer.future();
        if (_state == State::closing) return async::Future<HandlePtr>::failed(failureOf(Failure::closing()));

        // Numbers this attempt. A result that arrives later is accepted only while this number is
        // current and the state is still creating.
        const std::int64_t generation = ++_generation;
        PendingCreate pending{generation, quietCompleter<HandlePtr>()};
        _pendingCreate = pending;
        _state = State::creating;
        // Forgets the outcome of the previous round; otherwise a close of the new capture could be
        // answered with the result of the old one.
        _closeResult.reset();
        _terminalFailure.reset();
        // Read from the local copy, because performCreate may clear _pendingCreate before it
        // returns.
        const auto future = pending.completer.future();
        performCreate(shared_from_this(), pending);
        return future;
    }

    // Joins a close that is running or finished, and otherwise starts one. Closing from idle or
    // after an ordinary failed create also runs through startClosing; with nothing to release it
    // ends as closed.
    async::Future<void> close() {
        if (_disposed) return terminalResult();
        if (_state == State::closing && _closeResult) return *_closeResult;
        if (_state == State::closed) return _closeResult ? *_closeResult : async::Future<void>::ready();
        if (_cleanupFailed) return terminalResult();
        return startClosing();
    }

    async::Future<void> dispose() {
        if (_disposed) return terminalResult();
        // Raised before anything else, so a create or switch overtaken by the dispose fails as
        // disposed and not as closed.
        _disposed = true;
        _facing.reset();
        // A close already under way is joined, not repeated. finishClosing reads _disposed at its
        // end and then settles on disposed instead of closed.
        if (_state == State::closing && _closeResult) return *_closeResult;
        if (_cleanupFailed) {
            _state = State::disposed;
            return terminalResult();
        }
        // These two states can have native media now or receive it soon, so they need the full
        // close. The remaining states go straight to disposed below.
        if (_state == State::creating || _state == State::ready) return startClosing();
        if (_handle) _handle->invalidate();
        _handle.reset();
        _nativeCapture.reset();
        _state = State::disposed;
        return async::Future<void>::ready();
    }

    async::Future<Facing> switchCamera() {
        if (_disposed || _state == State::disposed) return async::Future<Facing>::failed(failureOf(SwitchFailure::disposed()));
        if (_state == State::closing || _state == State::closed) {
            return async::Future<Facing>::failed(failureOf(SwitchFailure::closing()));
        }
        // A second request while one is running joins it, so two quick taps move the camera once.
        if (_pendingSwitch) return _pendingSwitch->completer.future();
        if (_state == State::ready && _handle) {
            QuorvelCallLocalVideoTrackPtr track;
            try {
                // The handle throws when it is invalid; the catch turns that into a failed future,
                // so callers do not have to expect a direct throw.
                track = _handle->track();
            } catch (const Failure& failure) {
                return async::Future<Facing>::failed(failureOf(failure));
            }
            // A track without a way to another camera (every desktop) is no camera track here.
            if (track && track->canSwitchCamera()) {
                PendingSwitch pending{++_switchSequence, quietCompleter<Facing>()};
                _pendingSwitch = pending;
                const auto future = pending.completer.future();
                // Hands over the generation, handle and track as they are now, so that the
                // coroutine can tell afterwards whether the same capture is still in use.
                performSwitch(shared_from_this(), pending, _generation, _handle, std::move(track));
                return future;
            }
        }
        return async::Future<Facing>::failed(failureOf(SwitchFailure::unavailable()));
    }

    bool isCameraSwitchAvailable() const {
        // The handle's validity is tested before track() is called below, which would throw on an
        // invalid handle.
        if (_disposed || _state != State::ready || !_handle || !_handle->isValid()) return false;
        const auto track = _handle->track();
        return track && track->canSwitchCamera();
    }

    std::optional<Facing> facing() const { return _facing; }
    State state() const { return _state; }
    std::int64_t generation() const { return _generation; }
    bool isCleanupFailed() const { return _cleanupFailed; }

private:
    struct PendingCreate {
        std::int64_t generation = 0;
        async::Completer<HandlePtr> completer;
    };

    struct PendingSwitch {
        std::int64_t sequence = 0;
        async::Completer<Facing> completer;
    };

    // The generation alone is not enough: a close during create 1 leaves the number at 1 and
    // changes the state to closing, so the state is compared as well.
    bool isCurrent(std::int64_t generation) const {
        return !_disposed && _generation == generation && _state == State::creating;
    }

    bool isSwitchCurrent(std::int64_t generation, const HandlePtr& handle, const QuorvelCallLocalVideoTrackPtr& track) const {
        // The order matters: isValid() guards the track() call after it, which throws once the
        // handle is invalidated.
        return !_disposed && _generation == generation && _state == State::ready && _handle == handle &&
               handle->isValid() && handle->track() == track;
    }

    // Reads _disposed when the overtaken work finishes. If a create is closed and the capture is
    // then disposed before the create returns, it fails as disposed.
    Failure terminationFailure() const { return _disposed ? Failure::disposed() : Failure::closed(); }
    SwitchFailure switchTerminationFailure() const {
        return _disposed ? SwitchFailure::disposed() : SwitchFailure::closing();
    }

    // Accepts exactly one video track, no audio track, and a usable, enabled track with a
    // non-blank id. One video and one audio track are rejected even if the camera works. An
    // exception during the inspection counts as invalid, so the caller goes on to release the
    // media.
    static bool isValid(const std::shared_ptr<CallLocalVideoNativeCapture>& native) {
        try {
            if (!native || native->videoTrackCount() != 1 || native->audioTrackCount() != 0) return false;
            const auto track = native->track();
            return track && track->isUsable() && track->isEnabled() && !track->id().trimmed().isEmpty();
        } catch (...) {
            return false;
        }
    }

    // Stops the tracks and disposes the stream; either failing is a cleanup failure, but the
    // stream is disposed even when a stop failed.
    static QCoro::Task<std::optional<Failure>> release(std::shared_ptr<CallLocalVideoNativeCapture> native) {
        // The capture must not be null; the three callers test it first. The engine's own errors
        // are dropped, and the caller learns only that the cleanup failed.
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
        if (stopFailed || disposeFailed) co_return Failure::cleanup();
        co_return std::nullopt;
    }

    // Translates the adapter's kinds into the public failures. A native failure has no counterpart
    // of its own and becomes the general creation failure.
    static Failure refusalFailure(AdapterKind kind) {
        switch (kind) {
        case AdapterKind::permissionDenied: return Failure::permissionDenied();
        case AdapterKind::unavailable: return Failure::unavailable();
        case AdapterKind::nativeFailure: break;
        }
        return Failure::creation();
    }

    // Obtains the media and then either publishes it as ready or releases it and fails. The
    // failure kept for the end can be replaced by a cleanup failure, which takes priority because
    // it means the camera may still be in use.
    static QCoro::Task<void> performCreate(std::shared_ptr<Core> self, PendingCreate pending) {
        const std::int64_t generation = pending.generation;
        std::shared_ptr<CallLocalVideoNativeCapture> native;
        bool released = false;
        std::optional<Failure> failure;
        try {
            native = co_await self->_adapter->create();
            const bool valid = isValid(native);
            // Valid media is not enough, since a close or dispose may have arrived during the
            // wait. Media that came too late is released below.
            if (valid && self->isCurrent(generation)) {
                auto handle = std::make_shared<CallLocalVideoCaptureHandle>(native->track());
                self->_nativeCapture = native;
                self->_handle = handle;
                self->_state = State::ready;
                // The adapter's request asked for the user-facing camera, so front is the starting
                // point until a switch reports otherwise.
                self->_facing = Facing::front;
                // State, handle and pending record are settled before the completer, so a caller
                // that reacts by calling create() again gets the ready handle.
                self->forgetPending(generation);
                pending.completer.complete(std::move(handle));
                co_return;
            }
            // Set before the wait, so an exception from this point on does not lead to a second
            // release below.
            released = true;
            std::optional<Failure> releaseFailure;
            if (native) releaseFailure = co_await release(native);
            if (releaseFailure) {
                failure = releaseFailure;
            } else {
                // Valid media can only get here by being overtaken, so the ending is reported;
                // otherwise the media itself was the problem.
                failure = valid ? self->terminationFailure() : Failure::invalidCapture();
            }
        } catch (const CallLocalVideoCaptureAdapterFailure& refusal) {
            // The adapter obtained nothing, so there is nothing to release.
            failure = self->isCurrent(generation) ? refusalFailure(refusal.kind()) : self->terminationFailure();
        } catch (...) {
            failure = self->isCurrent(generation) ? Failure::creation() : self->terminationFailure();
        }
        // Covers an exception thrown after the media was obtained, for example while the handle
        // was being built. The release waits until here because a catch block cannot contain
        // co_await.
        if (native && !released) {
            if (auto releaseFailure = co_await release(native)) failure = releaseFailure;
        }
        if (failure->kind() == FailureKind::cleanup) {
            self->_cleanupFailed = true;
            self->_terminalFailure = failure;
        }
        // Only a create that still owns the state marks it as failed. After a close has begun, the
        // state belongs to finishClosing.
        if (self->_state == State::creating && self->_generation == generation) self->_state = State::failed;
        self->forgetPending(generation);
        pending.completer.completeError(failureOf(*failure));
    }

    // Runs one switch and decides what its callers hear. A result counts only if generation,
    // handle and track are unchanged; then the new facing is stored. An existing SwitchFailure is
    // passed on as it is, and other errors are replaced by one.
    static QCoro::Task<void> performSwitch(std::shared_ptr<Core> self, PendingSwitch pending, std::int64_t generation,
                                           HandlePtr handle, QuorvelCallLocalVideoTrackPtr track) {
        std::optional<Facing> facing;
        std::exception_ptr error;
        try {
            facing = co_await track->switchCamera();
        } catch (...) {
            error = std::current_exception();
        }
        const bool current = self->isSwitchCurrent(generation, handle, track);
        // The camera may really have moved, but the capture it belonged to has ended, so the
        // success is turned into a closing or disposed failure.
        if (!error && !current) error = failureOf(self->switchTerminationFailure());
        if (error && !current) {
            // Rethrown only to learn its type: the empty handler keeps a SwitchFailure, and the
            // other one replaces the error.
            try {
                std::rethrow_exception(error);
            } catch (const SwitchFailure&) {
            } catch (...) {
                error = failureOf(self->switchTerminationFailure());
            }
        } else if (error) {
            // Which camera is in use after a failed switch is not known any more.
            self->_facing.reset();
            try {
                std::rethrow_exception(error);
            } catch (const SwitchFailure&) {
            } catch (...) {
                error = failureOf(SwitchFailure::operation());
            }
        } else {
            self->_facing = facing;
        }
        // Cleared before the completer settles, so a caller that reacts with another switch starts
        // a new one instead of joining this finished one. The sequence check leaves a record of
        // another switch alone.
        if (self->_pendingSwitch && self->_pendingSwitch->sequence == pending.sequence) self->_pendingSwitch.reset();
        if (error) {
            pending.completer.completeError(error);
        } else {
            pending.completer.complete(*facing);
        }
    }

    // Removes the record only if it belongs to this generation, so a create that was taken over by
    // a close does not touch a later one.
    void forgetPending(std::int64_t generation) {
        if (_pendingCreate && _pendingCreate->generation == generation) _pendingCreate.reset();
    }

    // Does the immediate part of closing. It moves the native capture and the pending work into
    // locals, invalidates the handle and sets the state before any wait. From the moment close()
    // is called, the old handle refuses its track and a new create is turned away.
    async::Future<void> startClosing() {
        auto pending = std::exchange(_pendingCreate, std::nullopt);
        auto pendingSwitch = std::exchange(_pendingSwitch, std::nullopt);
        auto native = std::exchange(_nativeCapture, nullptr);
        if (_handle) _handle->invalidate();
        _handle.reset();
        _facing.reset();
        _state = State::closing;
        std::optional<async::Future<HandlePtr>> pendingFuture;
        // The future is enough here: performCreate holds its own copy of the completer and settles
        // it when it finds itself overtaken.
        if (pending) pendingFuture = pending->completer.future();
        std::optional<async::Future<Facing>> switchFuture;
        if (pendingSwitch) switchFuture = pendingSwitch->completer.future();
        auto closing = quietCompleter<void>();
        // Stored before finishClosing starts, so a further close() or dispose() joins this one.
        _closeResult = closing.future();
        finishClosing(shared_from_this(), std::move(native), std::move(switchFuture), std::move(pendingFuture), closing);
        return closing.future();
    }

    // Waits for a running switch, releases the native capture, then waits for a running create,
    // and reports the first cleanup failure it met. The outcome of the switch does not matter,
    // only that it is over.
    static QCoro::Task<void> finishClosing(std::shared_ptr<Core> self, std::shared_ptr<CallLocalVideoNativeCapture> native,
                                           std::optional<async::Future<Facing>> pendingSwitch,
                                           std::optional<async::Future<HandlePtr>> pending,
                                           async::Completer<void> closing) {
        // The engine may still be moving the camera; its stream is released only after.
        if (pendingSwitch) {
            try {
                co_await *pendingSwitch;
            } catch (...) {
            }
        }
        std::optional<Failure> closeFailure;
        // Null when the close interrupted a create or there was no capture; a late stream is then
        // released by performCreate itself.
        if (native) closeFailure = co_await release(std::move(native));
        if (pending) {
            // The create finds itself overtaken, releases what it obtained and fails; only its
            // failing release matters here.
            try {
                co_await *pending;
            } catch (const Failure& failure) {
                // An overtaken create normally fails as closed or disposed, which is expected and
                // ignored. An earlier failure of this close's own release is kept.
                if (failure.kind() == FailureKind::cleanup && !closeFailure) closeFailure = failure;
            } catch (...) {
            }
        }
        if (closeFailure) {
            self->_cleanupFailed = true;
            self->_terminalFailure = closeFailure;
        }
        // Looks at _disposed now and not at the start, because a dispose may have joined while the
        // release was running. With a dispose the state is disposed even if the release failed;
        // the failure still reaches the waiting callers below.
        if (self->_disposed) {
            self->_state = State::disposed;
        } else {
            self->_state = closeFailure ? State::failed : State::closed;
        }
        // Settled last, so a caller that continues from here finds the final state and can start a
        // new create after a successful close.
        if (closeFailure) {
            closing.completeError(failureOf(*closeFailure));
        } else {
            closing.complete();
        }
    }

    // Picks the answer for a capture that has already ended. A stored close result comes first.
    // Without one, a create whose release failed has left _terminalFailure, so a later close()
    // fails with that cleanup failure. If neither exists the call succeeds.
    async::Future<void> terminalResult() const {
        if (_closeResult) return *_closeResult;
        if (_terminalFailure) return async::Future<void>::failed(failureOf(*_terminalFailure));
        return async::Future<void>::ready();
    }

    std::shared_ptr<CallLocalVideoCaptureAdapter> _adapter;
    State _state = State::idle;
    // Set together with _handle when a create succeeds, and moved out by startClosing, which makes
    // the closing coroutine responsible for releasing it.
    std::shared_ptr<CallLocalVideoNativeCapture> _nativeCapture;
    HandlePtr _handle;
    std::optional<PendingCreate> _pendingCreate;
    std::optional<PendingSwitch> _pendingSwitch;
    // Result of the running or latest close, shared by repeated calls and cleared when a new
    // create starts.
    std::optional<async::Future<void>> _closeResult;
    // Holds the cleanup failure behind _cleanupFailed, so that later calls can report the same
    // one.
    std::optional<Failure> _terminalFailure;
    // Raised once for each create that actually starts; joined and refused calls leave it
    // unchanged.
    std::int64_t _generation = 0;
    std::int64_t _switchSequence = 0;
    bool _disposed = false;
    bool _cleanupFailed = false;
    // Empty without a ready capture, and also after a failed switch until a later switch succeeds.
    std::optional<Facing> _facing;
};

CallLocalVideoCapture::CallLocalVideoCapture(std::shared_ptr<CallLocalVideoCaptureAdapter> adapter)
    : _core(std::make_shared<Core>(std::move(adapter))) {}

// The returned future is not awaited. The closing coroutine holds its own pointer to Core, so the
// release can go on after this object is destroyed.
CallLocalVideoCapture::~CallLocalVideoCapture() {
    // A capture dropped without its dispose would leave the camera captured with nobody left to
    // free it; releasing it here is the dispose its owner forgot.
    _core->dispose();
}

async::Future<HandlePtr> CallLocalVideoCapture::create() { return _core->create(); }

async::Future<void> CallLocalVideoCapture::close() { return _core->close(); }

async::Future<void> CallLocalVideoCapture::dispose() { return _core->dispose(); }

async::Future<Facing> CallLocalVideoCapture::switchCamera() { return _core->switchCamera(); }

bool CallLocalVideoCapture::isCameraSwitchAvailable() const { return _core->isCameraSwitchAvailable(); }

std::optional<Facing> CallLocalVideoCapture::facing() const { return _core->facing(); }

CallLocalVideoCaptureState CallLocalVideoCapture::state() const { return _core->state(); }

std::int64_t CallLocalVideoCapture::generation() const { return _core->generation(); }

bool CallLocalVideoCapture::isCleanupFailed() const { return _core->isCleanupFailed(); }

}  // namespace trivalo::calls
