#pragma once

#include "base/exception.h"
#include "core/async/completer.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>

// The audio side of one peer session: it starts the microphone capture, attaches its track to the
// peer connection, watches the remote audio, and carries the confirmed mute state that the
// microphone button drives.
namespace trivalo::calls {

class CallLocalAudioCapture;
class CallPeerConnectionEngine;

enum class CallPeerAudioFailureKind {
    alreadyStarted,
    disposed,
    remoteAudio,
    capture,
    attachment,
    cleanup,
    mute,
    muteUnavailable,
};
QString toName(CallPeerAudioFailureKind kind);

// The message follows from the kind; the text form (what()) is
// "CallPeerAudioFailure(<kind>): <message>".
class CallPeerAudioFailure : public Exception {
public:
    explicit CallPeerAudioFailure(CallPeerAudioFailureKind kind);

    // The failure inside `error`, or null when it holds something else.
    static const CallPeerAudioFailure* of(const std::exception_ptr& error);

    CallPeerAudioFailureKind kind() const { return _kind; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallPeerAudioFailureKind _kind;
    QByteArray _text;
};

namespace detail {
struct PeerAudioCoordinatorState;
}

// Started once, never restarted. A failure is terminal: the pending milestones fail with it, the
// capture is released, and the result of start() fails with it once the release settled. Every
// wait is followed by a check that the coordinator still runs; work that finds it stopped ends
// quietly. Failures reach callers only through the results; nothing here throws synchronously.
//
// The mute side is virtual so that the microphone button's holder can be driven over a stand-in.
class CallPeerAudioCoordinator {
public:
    // The capture is released by this coordinator's cleanup.
    CallPeerAudioCoordinator(std::shared_ptr<CallLocalAudioCapture> capture,
                             std::shared_ptr<CallPeerConnectionEngine> engine);
    // A coordinator dropped without dispose() still releases its capture; nobody hears the outcome.
    virtual ~CallPeerAudioCoordinator();
    CallPeerAudioCoordinator(const CallPeerAudioCoordinator&) = delete;
    CallPeerAudioCoordinator& operator=(const CallPeerAudioCoordinator&) = delete;

    // Fails at once with `disposed` after dispose() and with `alreadyStarted` on a second call.
    // Otherwise watches the engine's remote audio, starts capturing and attaching the microphone
    // (not awaited) and returns the lifecycle result: it fails with the coordinator's failure, and
    // completes when the coordinator is disposed while still running.
    async::Future<void> start();
    // Completes once the microphone track is attached to the peer; fails with the coordinator's
    // failure, or with `disposed` when disposed first.
    async::Future<void> localAudioAttached() const;
    // Completes with the first remote audio track; fails like localAudioAttached(). Nothing needs
    // to wait for it: the remote side may stay silent for long.
    async::Future<void> remoteAudioReceived() const;

    // Running, with the microphone attached and its acknowledged control available.
    virtual bool isMuteAvailable() const;
    // The mute state the engine confirmed; false until attached and after the release.
    virtual bool isMuted() const;
    // Fails with `muteUnavailable` unless mute is available and no other change runs; completes at
    // once when the value is in force; fails with `mute` when the engine did not apply it, or with
    // `muteUnavailable` when the microphone went away meanwhile. A failure changes nothing else.
    virtual async::Future<void> setMuted(bool muted);

    // The peer connection is about to be disposed: the end of its remote audio that follows is
    // expected and no longer a failure. Ignored unless running.
    void prepareForPeerDisposal();
    // Single flight. Fails with `cleanup` when releasing the remote audio watch or the capture
    // failed.
    async::Future<void> dispose();

    bool isStarted() const;
    bool isRunning() const;
    bool isStopped() const;
    bool isDisposed() const;

private:
    std::shared_ptr<detail::PeerAudioCoordinatorState> _state;
};

}  // namespace trivalo::calls
