#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/call_turn_credentials.h"
#include "features/calls/domain/direct_call_records.h"

#include <QDebug>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// What the call's peer connection engine needs of one WebRTC peer connection, and the values that
// cross between them. The engine is the only user of a handle; everything else reaches the
// connection through the engine, which adds the state machine, the one-operation gate and the
// lifetime token.
namespace trivalo::calls {

class QuorvelCallLocalAudioTrack;
class QuorvelCallLocalVideoTrack;
class QuorvelCallRemoteVideoMedia;
class CallPeerVideoMediaBinding;
class CallPeerLocalVideoSenderMutationSelection;

// ---- Failure ------------------------------------------------------------------------------------

enum class CallPeerConnectionFailureKind { creation, negotiation, media, closing, closed };
QString toName(CallPeerConnectionFailureKind kind);

// The one failure of the engine, and of a handle's close. Two failures are equal only when they are
// the same object: the fixed ones below are shared, so a caller can tell "the" closed failure from
// a look-alike. Throw the shared ones through their exception pointers (closedError(), ...), never
// by copying the object, or the identity is lost.
class CallPeerConnectionFailure : public Exception {
public:
    CallPeerConnectionFailure(CallPeerConnectionFailureKind kind, QString message,
                              std::optional<QString> operation = std::nullopt)
        : Exception(std::move(message)), _kind(kind), _operation(std::move(operation)) {}

    CallPeerConnectionFailureKind kind() const { return _kind; }
    // The engine operation that failed ("createOffer", "remoteAudio", ...), when there is one.
    const std::optional<QString>& operation() const { return _operation; }
    // "CallPeerConnectionFailure(kind, message)" or "CallPeerConnectionFailure(kind, message, operation)".
    QString toString() const;

    friend bool operator==(const CallPeerConnectionFailure& a, const CallPeerConnectionFailure& b) {
        return &a == &b;
    }

    // "Engine WebRTC encerrada."
    static std::exception_ptr closedError();
    // "Falha ao criar a conexão WebRTC."
    static std::exception_ptr creationError();
    // "Falha ao fechar observacao de audio WebRTC."
    static std::exception_ptr closingAudioObservationError();
    // "Falha ao fechar observacao de video WebRTC."
    static std::exception_ptr closingVideoObservationError();
    // "Falha ao fechar observacao do estado WebRTC."
    static std::exception_ptr closingStateObservationError();
    // "Falha ao fechar a conexão WebRTC."
    static std::exception_ptr closingConnectionError();

    // The failure object an exception pointer holds, or null when it holds something else.
    static const CallPeerConnectionFailure* of(const std::exception_ptr& error);

private:
    CallPeerConnectionFailureKind _kind;
    std::optional<QString> _operation;
};

inline void PrintTo(const CallPeerConnectionFailure& failure, std::ostream* out) {
    *out << failure.toString().toStdString();
}

// ---- Lifetime token -----------------------------------------------------------------------------

// The identity of one live handle. The engine makes a new one each time it becomes ready and
// invalidates it when it closes; every holder of a sender capability, a lease or a remote source
// compares its token with the engine's current one after each wait. Compared by pointer only.
class CallPeerHandleLifetimeToken {
public:
    CallPeerHandleLifetimeToken() = default;
    CallPeerHandleLifetimeToken(const CallPeerHandleLifetimeToken&) = delete;
    CallPeerHandleLifetimeToken& operator=(const CallPeerHandleLifetimeToken&) = delete;

    bool isValid() const { return !_invalidation.isCompleted(); }
    // Completes (without error) once the token is invalidated.
    async::Future<void> invalidated() const { return _invalidation.future(); }
    // Idempotent.
    void invalidate() {
        if (!_invalidation.isCompleted()) _invalidation.complete();
    }

private:
    async::Completer<void> _invalidation;
};

// ---- Events -------------------------------------------------------------------------------------

// One local ICE event of the connection: a candidate or the end of a gathering.
class CallLocalIceEvent {
public:
    virtual ~CallLocalIceEvent();
    virtual QString toString() const = 0;
};
using CallLocalIceEventPtr = std::shared_ptr<const CallLocalIceEvent>;

class CallLocalIceCandidateEvent final : public CallLocalIceEvent {
public:
    explicit CallLocalIceCandidateEvent(CallIceCandidate candidate) : _candidate(std::move(candidate)) {}
    const CallIceCandidate& candidate() const { return _candidate; }
    // "CallLocalIceCandidateEvent(<redacted>)": a candidate names this device's relay addresses.
    QString toString() const override;

private:
    CallIceCandidate _candidate;
};

class CallLocalIceGatheringCompleteEvent final : public CallLocalIceEvent {
public:
    // The one instance.
    static const std::shared_ptr<const CallLocalIceGatheringCompleteEvent>& instance();
    QString toString() const override;

private:
    CallLocalIceGatheringCompleteEvent() = default;
};

using CallLocalIceCallback = std::function<void(const CallLocalIceEventPtr&)>;

// The remote audio track arrived. It carries nothing: the audio plays by itself, and there is
// only ever one.
struct CallPeerRemoteAudioTrackEvent {
    friend bool operator==(const CallPeerRemoteAudioTrackEvent&, const CallPeerRemoteAudioTrackEvent&) = default;
};

// The validated remote video of the initial video bootstrap of a video call.
struct CallPeerRemoteVideoTrackEvent {
    std::shared_ptr<QuorvelCallRemoteVideoMedia> media;
    friend bool operator==(const CallPeerRemoteVideoTrackEvent&, const CallPeerRemoteVideoTrackEvent&) = default;
};

// Ordered: recovery branches on the position.
enum class CallPeerConnectionTransportState { newConnection, connecting, connected, disconnected, failed, closed };
QString toName(CallPeerConnectionTransportState state);

// ---- Configuration ------------------------------------------------------------------------------

// The TURN credentials of the call and its base kind. The base kind fixes the transceiver layout
// for the connection's whole life, even when the call later switches between voice and video.
class CallRelayPeerConnectionConfiguration {
public:
    CallRelayPeerConnectionConfiguration(CallTurnCredentials credentials, DirectCallKind baseKind)
        : _credentials(std::move(credentials)), _baseKind(baseKind) {}

    const CallTurnCredentials& credentials() const { return _credentials; }
    DirectCallKind baseKind() const { return _baseKind; }

    // "CallRelayPeerConnectionConfiguration(<redacted>)": credentials never reach a log or an error.
    QString toString() const { return QStringLiteral("CallRelayPeerConnectionConfiguration(<redacted>)"); }

    friend bool operator==(const CallRelayPeerConnectionConfiguration&,
                           const CallRelayPeerConnectionConfiguration&) = default;

private:
    CallTurnCredentials _credentials;
    DirectCallKind _baseKind;
};

inline QDebug operator<<(QDebug debug, const CallRelayPeerConnectionConfiguration& configuration) {
    QDebugStateSaver saver(debug);
    debug.noquote() << configuration.toString();
    return debug;
}

inline void PrintTo(const CallRelayPeerConnectionConfiguration& configuration, std::ostream* out) {
    *out << configuration.toString().toStdString();
}

// ---- References ---------------------------------------------------------------------------------

// Stand-ins for the engine's video sender and transceiver, so that the voice/video switching can
// compare what it saw earlier with what the handle holds now without touching engine objects.
// Each is equal only to itself: compare the shared pointers.
class CallPeerConnectionSenderReference {
public:
    virtual ~CallPeerConnectionSenderReference();
};

class CallPeerConnectionTransceiverReference {
public:
    virtual ~CallPeerConnectionTransceiverReference();
};

// ---- Handle and factory -------------------------------------------------------------------------

// One WebRTC peer connection of a call. Every operation answers asynchronously; a failure is the
// handle's own error, which the engine replaces by its own failures (only `close` fails with
// CallPeerConnectionFailure of kind closing). The streams are broadcast: each read gives a fresh
// view, and a listener sees only what is published after it subscribed.
class CallPeerConnectionHandle {
public:
    virtual ~CallPeerConnectionHandle();

    virtual async::Future<CallSessionDescription> createOffer() = 0;
    virtual async::Future<CallSessionDescription> createAnswer() = 0;
    virtual async::Future<void> setLocalDescription(const CallSessionDescription& description) = 0;
    virtual async::Future<void> setRemoteDescription(const CallSessionDescription& description) = 0;
    virtual async::Future<void> addRemoteCandidate(const CallIceCandidate& candidate) = 0;
    virtual async::Future<void> restartIce() = 0;
    // Makes sure the transport bootstrap data channel exists, so an offer always has a data section.
    virtual async::Future<void> ensureTransportBootstrap() = 0;

    virtual async::Future<void> attachLocalAudio(std::shared_ptr<QuorvelCallLocalAudioTrack> track) = 0;
    virtual async::Future<void> attachLocalVideo(std::shared_ptr<QuorvelCallLocalVideoTrack> track) = 0;
    // Decides once where the initial remote video of a video call comes from on a device without
    // a camera: true adds a receive-only transceiver here, false waits for the remote offer's.
    virtual async::Future<void> prepareInitialVideoReception(bool addReceiveOnlyTransceiver) = 0;
    // In a voice-based call: the send-and-receive video transceiver a later switch to video needs.
    virtual async::Future<void> prepareVideoTransceiverCapability() = 0;
    // In a voice-based call: the binding the callee builds from the caller's first video track.
    virtual async::Future<std::shared_ptr<CallPeerVideoMediaBinding>> armIncomingVideoMediaBindingExpectation() = 0;

    virtual async::Stream<CallPeerRemoteAudioTrackEvent> remoteAudioTracks() = 0;
    virtual async::Stream<CallPeerRemoteVideoTrackEvent> remoteVideoTracks() = 0;
    virtual async::Stream<CallPeerConnectionTransportState> connectionStates() = 0;

    // Closes everything; the first call does the work, a call while it runs shares its outcome.
    virtual async::Future<void> close() = 0;
};

// What only the relay-only handle has: the video binding, the exact sender and transceiver, the
// sender mutations and the statistics. The engine asks for this interface and, with a handle that
// lacks it, answers none to the queries that need it.
class CallRelayOnlyPeerConnectionHandle : public CallPeerConnectionHandle {
public:
    // Set by the first close; never cleared.
    virtual bool isClosed() const = 0;
    // The call's video media binding (voice-based calls), or null.
    virtual std::shared_ptr<CallPeerVideoMediaBinding> videoMediaBinding() const = 0;
    // The sender of the attached local camera track, or null.
    virtual std::shared_ptr<CallPeerConnectionSenderReference> videoSenderReference() const = 0;
    virtual std::shared_ptr<CallPeerConnectionTransceiverReference> currentVideoTransceiver() const = 0;
    virtual CallPeerLocalVideoSenderMutationSelection currentLocalVideoSenderMutation() const = 0;
    // Called by the engine right after it became ready with this handle. May throw.
    virtual void bindLocalVideoSenderMutationLifetime(std::shared_ptr<CallPeerHandleLifetimeToken> token) = 0;
    virtual async::Future<void> disposeLocalVideoSenderMutations() = 0;
    virtual void invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure() = 0;
    // Whether the statistics show inbound media; none once closed.
    virtual async::Future<std::optional<bool>> readInboundMedia() = 0;
};

class CallPeerConnectionFactory {
public:
    virtual ~CallPeerConnectionFactory();

    // A new handle for the configuration; `onLocalIce` receives every local ICE event of it. A
    // failure of the engine binding passes through unchanged.
    virtual async::Future<std::shared_ptr<CallPeerConnectionHandle>> create(
        const CallRelayPeerConnectionConfiguration& configuration, CallLocalIceCallback onLocalIce) = 0;
};

}  // namespace trivalo::calls
