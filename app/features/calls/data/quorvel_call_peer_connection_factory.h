#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"
#include "quorvel/peer_connection.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The call's one peer connection over the engine binding: it may reach the other side only through
// the TURN relays of the call's credentials, and the handle that owns it turns the engine's events
// into the peer session's vocabulary.
namespace trivalo::calls {

// Label of the internal data channel that every offer carries, so that the first offer already has
// a data section and a later data channel never forces a renegotiation.
inline const QString transportBootstrapChannelLabel = QStringLiteral("trivalo.internal.transport-bootstrap.v1");

// The engine sender the handle attached the camera to. Equal only to itself: holders compare what
// they saw earlier with what the handle holds now without touching the engine object.
class QuorvelCallPeerConnectionSenderReference final : public CallPeerConnectionSenderReference {
public:
    explicit QuorvelCallPeerConnectionSenderReference(std::shared_ptr<quorvel::RTCRtpSenderNative> sender)
        : _sender(std::move(sender)) {}
    const std::shared_ptr<quorvel::RTCRtpSenderNative>& sender() const { return _sender; }

private:
    std::shared_ptr<quorvel::RTCRtpSenderNative> _sender;
};

// The call's video transceiver, by identity like the sender reference.
class QuorvelCallPeerConnectionTransceiverReference final : public CallPeerConnectionTransceiverReference {
public:
    explicit QuorvelCallPeerConnectionTransceiverReference(std::shared_ptr<quorvel::RTCRtpTransceiverNative> transceiver)
        : _transceiver(std::move(transceiver)) {}
    const std::shared_ptr<quorvel::RTCRtpTransceiverNative>& transceiver() const { return _transceiver; }

private:
    std::shared_ptr<quorvel::RTCRtpTransceiverNative> _transceiver;
};

// The handle that QuorvelCallPeerConnectionFactory makes. It implements every relay-only operation
// of CallRelayOnlyPeerConnectionHandle (the engine's `dynamic_cast` target); casting to this class
// tells, in addition, that the connection is this binding's relay-only one.
class QuorvelCallPeerConnectionHandle : public CallRelayOnlyPeerConnectionHandle {
public:
    ~QuorvelCallPeerConnectionHandle() override = default;
};

class QuorvelCallPeerConnectionFactory final : public CallPeerConnectionFactory {
public:
    // Makes the engine connection from a configuration map.
    using NativeCreate = std::function<QCoro::Task<quorvel::RTCPeerConnectionPtr>(quorvel::EncodableMap)>;

    // By default the binding's createPeerConnection with the map alone, so the binding's default
    // constraints apply.
    explicit QuorvelCallPeerConnectionFactory(NativeCreate createNative = {});

    // {"iceServers": [{"urls", "username", "credential"}], "iceTransportPolicy": "relay"} and
    // nothing else. It holds the TURN secret: never log it.
    static quorvel::EncodableMap configurationMap(const CallRelayPeerConnectionConfiguration& configuration);

    // A QuorvelCallPeerConnectionHandle over the new connection; engine failures pass unchanged.
    async::Future<std::shared_ptr<CallPeerConnectionHandle>> create(
        const CallRelayPeerConnectionConfiguration& configuration, CallLocalIceCallback onLocalIce) override;

private:
    static QCoro::Task<std::shared_ptr<CallPeerConnectionHandle>> createWith(NativeCreate createNative,
                                                                              quorvel::EncodableMap map,
                                                                              DirectCallKind baseKind,
                                                                              CallLocalIceCallback onLocalIce);

    NativeCreate _createNative;
};

// The mid of the one video section of a remote offer that the remote side does not send on, or
// none when the offer has no such single, clean section.
std::optional<QString> nonSendingVideoMidOf(const QString& offer);

}  // namespace trivalo::calls
