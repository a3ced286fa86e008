/*
 * Maps the binding's enums to the strings that cross the engine channels, and packs or unpacks the
 * small value types as EncodableMap. A vocabulary is a single constexpr table that wireOf searches
 * by enum value and valueOf by string, so sending and parsing cannot drift apart. The public
 * wrappers add only the policy for an unknown string: a fixed fallback value, or none for
 * directions. Nothing here keeps mutable state, so calls do not depend on each other's order.
 */
#include "quorvel/rtc_types.h"

#include "quorvel/wire_reading.h"

#include <array>
#include <utility>

namespace trivalo::quorvel {

namespace {

// Linear search over a small table. An enum value without a row gives a null QString and no
// failure, so a new enumerator needs its row before it is sent.
template <typename E, std::size_t N>
QString wireOf(const std::array<std::pair<E, const char*>, N>& table, E value) {
    for (const auto& [entry, wire] : table) {
        if (entry == value) return QString::fromLatin1(wire);
    }
    return {};
}

// The comparison is exact and case-sensitive: "connected" finds its row, "Connected" gives none.
// The result stays optional so that the wrapper can choose its own fallback.
template <typename E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, const char*>, N>& table, const QString& wire) {
    for (const auto& [entry, text] : table) {
        if (wire == QLatin1String(text)) return entry;
    }
    return std::nullopt;
}

// In this table and those below, the count must equal the number of rows. Too small a count does
// not compile, while too large a one leaves trailing pairs with the first enumerator and a null
// text.
constexpr std::array<std::pair<RTCPeerConnectionState, const char*>, 6> peerConnectionStates{{
    {RTCPeerConnectionState::New, "new"},
    {RTCPeerConnectionState::Connecting, "connecting"},
    {RTCPeerConnectionState::Connected, "connected"},
    {RTCPeerConnectionState::Closed, "closed"},
    {RTCPeerConnectionState::Disconnected, "disconnected"},
    {RTCPeerConnectionState::Failed, "failed"},
}};

constexpr std::array<std::pair<RTCIceGatheringState, const char*>, 3> gatheringStates{{
    {RTCIceGatheringState::New, "new"},
    {RTCIceGatheringState::Gathering, "gathering"},
    {RTCIceGatheringState::Complete, "complete"},
}};

constexpr std::array<std::pair<RTCIceConnectionState, const char*>, 8> iceConnectionStates{{
    {RTCIceConnectionState::New, "new"},
    {RTCIceConnectionState::Checking, "checking"},
    {RTCIceConnectionState::Connected, "connected"},
    {RTCIceConnectionState::Completed, "completed"},
    {RTCIceConnectionState::Failed, "failed"},
    {RTCIceConnectionState::Disconnected, "disconnected"},
    {RTCIceConnectionState::Closed, "closed"},
    {RTCIceConnectionState::Count, "count"},
}};

constexpr std::array<std::pair<RTCSignalingState, const char*>, 6> signalingStates{{
    {RTCSignalingState::Stable, "stable"},
    {RTCSignalingState::HaveLocalOffer, "have-local-offer"},
    {RTCSignalingState::HaveLocalPrAnswer, "have-local-pranswer"},
    {RTCSignalingState::HaveRemoteOffer, "have-remote-offer"},
    {RTCSignalingState::HaveRemotePrAnswer, "have-remote-pranswer"},
    {RTCSignalingState::Closed, "closed"},
}};

constexpr std::array<std::pair<TransceiverDirection, const char*>, 5> directions{{
    {TransceiverDirection::SendRecv, "sendrecv"},
    {TransceiverDirection::SendOnly, "sendonly"},
    {TransceiverDirection::RecvOnly, "recvonly"},
    {TransceiverDirection::Inactive, "inactive"},
    {TransceiverDirection::Stopped, "stopped"},
}};

constexpr std::array<std::pair<RTCRtpMediaType, const char*>, 3> mediaTypes{{
    {RTCRtpMediaType::Audio, "audio"},
    {RTCRtpMediaType::Video, "video"},
    {RTCRtpMediaType::Data, "data"},
}};

constexpr std::array<std::pair<RTCDataChannelState, const char*>, 4> dataChannelStates{{
    {RTCDataChannelState::Connecting, "connecting"},
    {RTCDataChannelState::Open, "open"},
    {RTCDataChannelState::Closing, "closing"},
    {RTCDataChannelState::Closed, "closed"},
}};

constexpr std::array<std::pair<MessageType, const char*>, 2> messageTypes{{
    {MessageType::Text, "text"},
    {MessageType::Binary, "binary"},
}};

// An absent text becomes a null value rather than a missing key, so the receiver sees the same set
// of keys whatever the candidate holds.
EncodableValue optionalValue(const std::optional<QString>& text) {
    return text ? EncodableValue(*text) : EncodableValue();
}

}  // namespace

QString toWire(RTCPeerConnectionState state) { return wireOf(peerConnectionStates, state); }
RTCPeerConnectionState peerConnectionStateFromWire(const QString& wire) {
    return valueOf(peerConnectionStates, wire).value_or(RTCPeerConnectionState::Closed);
}
QString toWire(RTCIceGatheringState state) { return wireOf(gatheringStates, state); }
RTCIceGatheringState iceGatheringStateFromWire(const QString& wire) {
    return valueOf(gatheringStates, wire).value_or(RTCIceGatheringState::New);
}
QString toWire(RTCIceConnectionState state) { return wireOf(iceConnectionStates, state); }
RTCIceConnectionState iceConnectionStateFromWire(const QString& wire) {
    return valueOf(iceConnectionStates, wire).value_or(RTCIceConnectionState::Closed);
}
QString toWire(RTCSignalingState state) { return wireOf(signalingStates, state); }
RTCSignalingState signalingStateFromWire(const QString& wire) {
    return valueOf(signalingStates, wire).value_or(RTCSignalingState::Closed);
}
QString toWire(TransceiverDirection direction) { return wireOf(directions, direction); }
// No fallback is applied, so a caller can tell an unknown string from a real direction and decide
// for itself whether to fail or to report none.
std::optional<TransceiverDirection> transceiverDirectionFromWire(const QString& wire) {
    return valueOf(directions, wire);
}
QString toWire(RTCRtpMediaType type) { return wireOf(mediaTypes, type); }
QString toWire(RTCDataChannelState state) { return wireOf(dataChannelStates, state); }
RTCDataChannelState dataChannelStateFromWire(const QString& wire) {
    return valueOf(dataChannelStates, wire).value_or(RTCDataChannelState::Closed);
}
QString toWire(MessageType type) { return wireOf(messageTypes, type); }
// An unknown type reads as Text; only the exact string "binary" selects Binary.
MessageType messageTypeFromWire(const QString& wire) {
    return valueOf(messageTypes, wire).value_or(MessageType::Text);
}

EncodableMap RTCSessionDescription::toMap() const {
    return EncodableMap{{"sdp", sdp}, {"type", type}};
}

// All three keys are written whatever is set. A candidate with only sdpMid "0" gives null, "0" and
// null. The index is tested for presence, not for its value, so line index 0 goes out as 0 and not
// as null.
EncodableMap RTCIceCandidate::toMap() const {
    return EncodableMap{{"candidate", optionalValue(candidate)},
                        {"sdpMid", optionalValue(sdpMid)},
                        {"sdpMLineIndex", sdpMLineIndex ? EncodableValue(*sdpMLineIndex) : EncodableValue()}};
}

RTCIceCandidate RTCIceCandidate::fromMap(const EncodableMap& map) {
    return RTCIceCandidate{wire::optionalText(map, "candidate"), wire::optionalText(map, "sdpMid"),
                           wire::optionalInt(map, "sdpMLineIndex")};
}

// A default init sends ordered true, protocol "sctp", negotiated false and id 0, with both limits
// left out because they start at -1. The id is sent even when negotiated is false.
EncodableMap RTCDataChannelInit::toMap() const {
    EncodableMap map;
    map.insert("ordered", ordered);
    if (maxPacketLifeTime > 0) map.insert("maxPacketLifeTime", maxPacketLifeTime);
    if (maxRetransmits > 0) map.insert("maxRetransmits", maxRetransmits);
    map.insert("protocol", protocol);
    map.insert("negotiated", negotiated);
    map.insert("id", id);
    return map;
}

StatsReport StatsReport::fromMap(const EncodableMap& map) {
    StatsReport report;
    report.id = wire::requireText(map, "id");
    report.type = wire::requireText(map, "type");
    // Called only for its failure on a bad entry; the result is dropped. A failure at any of these
    // reads leaves by exception, so the partly filled report never reaches the caller.
    wire::requireNumber(map, "timestamp");
    report.values = wire::requireMap(map, "values");
    return report;
}

}  // namespace trivalo::quorvel
