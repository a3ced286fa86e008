#pragma once

#include "core/platform/encodable_value.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// The engine's state vocabularies and the small values that cross the channels.
namespace trivalo::quorvel {

using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;

enum class RTCPeerConnectionState { New, Connecting, Connected, Closed, Disconnected, Failed };
enum class RTCIceGatheringState { New, Gathering, Complete };
enum class RTCIceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed, Count };
enum class RTCSignalingState { Stable, HaveLocalOffer, HaveLocalPrAnswer, HaveRemoteOffer, HaveRemotePrAnswer, Closed };
enum class TransceiverDirection { SendRecv, SendOnly, RecvOnly, Inactive, Stopped };
enum class RTCRtpMediaType { Audio, Video, Data };
enum class RTCDataChannelState { Connecting, Open, Closing, Closed };
enum class MessageType { Text, Binary };

// Engine strings outside a vocabulary read as the state the engine would be in when it no longer
// reports one it knows (closed for connections and channels, new for gathering).
QString toWire(RTCPeerConnectionState state);
RTCPeerConnectionState peerConnectionStateFromWire(const QString& wire);
QString toWire(RTCIceGatheringState state);
RTCIceGatheringState iceGatheringStateFromWire(const QString& wire);
QString toWire(RTCIceConnectionState state);
RTCIceConnectionState iceConnectionStateFromWire(const QString& wire);
QString toWire(RTCSignalingState state);
RTCSignalingState signalingStateFromWire(const QString& wire);
QString toWire(TransceiverDirection direction);
// None for a string outside the five directions; reply readers turn that into a format failure.
std::optional<TransceiverDirection> transceiverDirectionFromWire(const QString& wire);
QString toWire(RTCRtpMediaType type);
QString toWire(RTCDataChannelState state);
RTCDataChannelState dataChannelStateFromWire(const QString& wire);
QString toWire(MessageType type);
MessageType messageTypeFromWire(const QString& wire);

struct RTCSessionDescription {
    QString sdp;
    QString type;

    EncodableMap toMap() const;
    friend bool operator==(const RTCSessionDescription&, const RTCSessionDescription&) = default;
};

struct RTCIceCandidate {
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int64_t> sdpMLineIndex;

    EncodableMap toMap() const;
    // The "candidate" map of an "onCandidate" event; each entry may be absent or null.
    static RTCIceCandidate fromMap(const EncodableMap& map);
    friend bool operator==(const RTCIceCandidate&, const RTCIceCandidate&) = default;
};

struct RTCDataChannelInit {
    bool ordered = true;
    int64_t maxPacketLifeTime = -1;
    int64_t maxRetransmits = -1;
    QString protocol = QStringLiteral("sctp");
    bool negotiated = false;
    int64_t id = 0;

    // "dataChannelDict": the two limits only when they are set (greater than 0).
    EncodableMap toMap() const;
};

struct RTCDataChannelMessage {
    // Text for a text message, bytes for a binary one.
    std::variant<QString, QByteArray> data;
    bool isBinary = false;

    static RTCDataChannelMessage text(QString text) { return {std::move(text), false}; }
    static RTCDataChannelMessage binary(QByteArray bytes) { return {std::move(bytes), true}; }
    MessageType type() const { return isBinary ? MessageType::Binary : MessageType::Text; }
    friend bool operator==(const RTCDataChannelMessage&, const RTCDataChannelMessage&) = default;
};

struct StatsReport {
    QString id;
    QString type;
    EncodableMap values;

    // {"id", "type", "timestamp" (a number, checked and not kept), "values"}.
    static StatsReport fromMap(const EncodableMap& map);
    friend bool operator==(const StatsReport&, const StatsReport&) = default;
};

}  // namespace trivalo::quorvel
