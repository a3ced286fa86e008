#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "quorvel/media_stream.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The microphone of a call on this device: one audio-only stream from the engine, acquired once
// per create and released exactly once, and the wrapper of its track through which muting is
// switched with the engine's acknowledged control rather than guessed locally.
namespace trivalo::calls {

enum class CallLocalAudioCaptureState { idle, creating, ready, closing, closed, failed, disposed };
QString toName(CallLocalAudioCaptureState state);

enum class CallLocalAudioCaptureFailureKind { disposed, closing, creation, invalidCapture, cleanup };
QString toName(CallLocalAudioCaptureFailureKind kind);

// The text form (what()) is "CallLocalAudioCaptureFailure(<kind>): <message>".
class CallLocalAudioCaptureFailure : public Exception {
public:
    CallLocalAudioCaptureFailure(CallLocalAudioCaptureFailureKind kind, QString message);

    static CallLocalAudioCaptureFailure disposed();
    // The capture was closed.
    static CallLocalAudioCaptureFailure closed();
    // The capture is being closed.
    static CallLocalAudioCaptureFailure closing();
    static CallLocalAudioCaptureFailure creation();
    static CallLocalAudioCaptureFailure invalidCapture();
    static CallLocalAudioCaptureFailure cleanup();

    CallLocalAudioCaptureFailureKind kind() const { return _kind; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallLocalAudioCaptureFailureKind _kind;
    QByteArray _text;
};

// A microphone track used in a state it cannot serve: closed, invalid, or without (or after) its
// acknowledged control.
class CallLocalAudioTrackStateError : public Exception {
public:
    using Exception::Exception;
};

class CallLocalAudioTrack {
public:
    virtual ~CallLocalAudioTrack() = default;

    // The engine track's id; empty without a track.
    virtual QString id() const = 0;
    virtual bool isUsable() const = 0;
    virtual bool isEnabled() const = 0;
};

// Switching the emitted audio on and off, confirmed by the engine.
class CallLocalAudioTrackEmissionControl {
public:
    virtual ~CallLocalAudioTrackEmissionControl() = default;

    virtual bool isEmissionControlAvailable() const = 0;
    // Completes only once the engine confirmed the new state and the track reports it.
    virtual QCoro::Task<void> setEnabled(bool enabled) = 0;
};

// The captured microphone track and its stream. Invalidation (when the capture stops its tracks or
// disposes its stream) forgets both for good: the wrapper is then unusable, whoever still holds it.
// Always made with std::make_shared (a change in flight keeps the wrapper alive).
class QuorvelCallLocalAudioTrack final : public CallLocalAudioTrack,
                                         public CallLocalAudioTrackEmissionControl,
                                         public std::enable_shared_from_this<QuorvelCallLocalAudioTrack> {
public:
    QuorvelCallLocalAudioTrack(quorvel::MediaStreamTrackPtr track, quorvel::MediaStreamPtr stream);

    QString id() const override;
    // Throw CallLocalAudioTrackStateError "Local audio track is closed." / "Local audio stream is
    // closed." once invalidated.
    quorvel::MediaStreamTrackPtr mediaStreamTrack() const;
    quorvel::MediaStreamPtr mediaStream() const;

    // Track and stream present, kind "audio", a non-blank id.
    bool isUsable() const override;
    // The state the engine last confirmed for the track (its own flag before any change).
    bool isEnabled() const override;
    // Usable, not stopped, and its acknowledged control still available.
    bool isEmissionControlAvailable() const override;
    // One acknowledged change through the engine; afterwards the wrapper must still hold the same
    // track and stream, the control must still be available and the track must report `enabled`.
    QCoro::Task<void> setEnabled(bool enabled) override;

    bool isInvalidated() const { return !_track && !_stream; }
    void invalidate();

private:
    static QCoro::Task<void> applyEnabled(std::shared_ptr<QuorvelCallLocalAudioTrack> self, bool enabled);

    quorvel::MediaStreamTrackPtr _track;
    quorvel::MediaStreamPtr _stream;
};

// One acquired stream.
class CallLocalAudioNativeCapture {
public:
    virtual ~CallLocalAudioNativeCapture() = default;

    // The track lists as acquired (a valid capture has one audio track and no video track).
    virtual std::size_t audioTrackCount() const = 0;
    virtual std::size_t videoTrackCount() const = 0;
    // The wrapper of the one audio track; none unless there is exactly one.
    virtual std::shared_ptr<QuorvelCallLocalAudioTrack> track() const = 0;
    // Each effective once; a later call does nothing.
    virtual QCoro::Task<void> stopTracks() = 0;
    virtual QCoro::Task<void> disposeStream() = 0;
};

// Where the capture's streams come from.
class CallLocalAudioCaptureAdapter {
public:
    virtual ~CallLocalAudioCaptureAdapter() = default;

    virtual QCoro::Task<std::shared_ptr<CallLocalAudioNativeCapture>> create() = 0;
};

// Asks the engine for a stream with the given constraints.
using CallLocalAudioMediaRequest = std::function<QCoro::Task<quorvel::MediaStreamPtr>(quorvel::EncodableMap)>;

class QuorvelCallLocalAudioCaptureAdapter final : public CallLocalAudioCaptureAdapter {
public:
    // The binding's own capture request.
    static CallLocalAudioMediaRequest bindingMediaRequest();

    explicit QuorvelCallLocalAudioCaptureAdapter(CallLocalAudioMediaRequest mediaRequest = bindingMediaRequest());

    // Requests {"audio": true, "video": false}; request errors pass through unchanged. A stream
    // that cannot be wrapped is stopped and disposed before the wrapping error is rethrown.
    QCoro::Task<std::shared_ptr<CallLocalAudioNativeCapture>> create() override;

private:
    static QCoro::Task<std::shared_ptr<CallLocalAudioNativeCapture>> createWith(CallLocalAudioMediaRequest request);

    CallLocalAudioMediaRequest _mediaRequest;
};

// The proof of a ready capture. The capture invalidates it when it closes.
class CallLocalAudioCaptureHandle {
public:
    explicit CallLocalAudioCaptureHandle(std::shared_ptr<QuorvelCallLocalAudioTrack> track);

    // Throws the closing failure "A captura local de microfone foi encerrada." once invalidated.
    std::shared_ptr<QuorvelCallLocalAudioTrack> track() const;
    bool isValid() const { return _valid; }
    void invalidate();

private:
    std::shared_ptr<QuorvelCallLocalAudioTrack> _track;
    bool _valid = true;
};

using CallLocalAudioCaptureHandlePtr = std::shared_ptr<CallLocalAudioCaptureHandle>;

// The one microphone capture of a call runtime. Concurrent creates share one result; every wait
// of a create is followed by a check of the generation and the state, so that a create overtaken
// by a dispose releases what it obtained instead of handing it out. A failed release marks the
// capture unusable for good: engine media that could not be freed must not be acquired again.
//
// Failures reach callers only through the results; nothing here throws synchronously. Work in
// flight keeps the capture's state alive; destroying a capture that was not disposed disposes it,
// so its stream is still released.
class CallLocalAudioCapture {
public:
    explicit CallLocalAudioCapture(std::shared_ptr<CallLocalAudioCaptureAdapter> adapter);
    ~CallLocalAudioCapture();

    CallLocalAudioCapture(const CallLocalAudioCapture&) = delete;
    CallLocalAudioCapture& operator=(const CallLocalAudioCapture&) = delete;

    async::Future<CallLocalAudioCaptureHandlePtr> create();
    // Idempotent: a later call returns the terminal result.
    async::Future<void> dispose();

    CallLocalAudioCaptureState state() const;
    std::int64_t generation() const;
    bool isCleanupFailed() const;

private:
    class Core;
    std::shared_ptr<Core> _core;
};

}  // namespace trivalo::calls
