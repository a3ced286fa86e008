/*
 * Declares the conversions between this library's types and the engine's, with toEngine overloaded
 * by argument type and the string helpers defined inline.
 */
#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "quorvel_engine/engine.h"
#include "quorvel_engine/peer_connection.h"

#include "api/peer_connection_interface.h"

#include <QString>

#include <string>

namespace trivalo::quorvel_engine {

// The engine's states as the channel's wire strings.
QString signalingStateText(webrtc::PeerConnectionInterface::SignalingState state);
QString iceGatheringStateText(webrtc::PeerConnectionInterface::IceGatheringState state);
QString iceConnectionStateText(webrtc::PeerConnectionInterface::IceConnectionState state);
QString connectionStateText(webrtc::PeerConnectionInterface::PeerConnectionState state);

// Fills in a fresh engine configuration; settings that PeerConnectionConfiguration does not carry
// keep the engine's defaults, apart from the SDP semantics.
webrtc::PeerConnectionInterface::RTCConfiguration toEngine(const PeerConnectionConfiguration& configuration);
cricket::MediaType toEngine(MediaKind kind);
webrtc::RtpTransceiverDirection toEngine(TransceiverDirection direction);

// Both directions go through UTF-8, so the engine's string length counts bytes: "é" is one QChar
// but two bytes there.
inline QString fromEngine(const std::string& text) { return QString::fromStdString(text); }
inline std::string toEngine(const QString& text) { return text.toStdString(); }

}  // namespace trivalo::quorvel_engine
