#pragma once

#include "base/exception.h"
#include "core/async/completer.h"

#include <QByteArray>
#include <QString>

// The audio side of one peer session: it starts the microphone capture, attaches its track to the
// peer connection and carries the confirmed mute state that the microphone button drives.
namespace trivalo::calls {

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

    CallPeerAudioFailureKind kind() const { return _kind; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallPeerAudioFailureKind _kind;
    QByteArray _text;
};

// Only the mute side exists so far: until the microphone is attached nothing can be muted, so a
// coordinator without attached audio answers unavailable. Virtual so that the mute controller can
// be driven over a stand-in.
class CallPeerAudioCoordinator {
public:
    virtual ~CallPeerAudioCoordinator() = default;

    // Running, with the microphone attached and its acknowledged control available.
    virtual bool isMuteAvailable() const;
    // The mute state the engine confirmed.
    virtual bool isMuted() const;
    // Fails with `muteUnavailable` unless mute is available and no other change runs; completes at
    // once when the value is in force; fails with `mute` when the engine did not apply it.
    virtual async::Future<void> setMuted(bool muted);
};

}  // namespace trivalo::calls
