/*
 * Translates between the engine's enums and structs and this library's own. States go outwards as
 * text, while configuration, media kind and direction go inwards as engine types. The switches
 * have no default branch, so a compiler that warns about unhandled enumerators can point out a new
 * one; the return after each switch covers values outside the listed ones.
 */
#include "quorvel_engine/engine_conversions.h"

namespace trivalo::quorvel_engine {

using Pc = webrtc::PeerConnectionInterface;

QString signalingStateText(Pc::SignalingState state) {
    switch (state) {
    case Pc::kStable: return QStringLiteral("stable");
    case Pc::kHaveLocalOffer: return QStringLiteral("have-local-offer");
    case Pc::kHaveLocalPrAnswer: return QStringLiteral("have-local-pranswer");
    case Pc::kHaveRemoteOffer: return QStringLiteral("have-remote-offer");
    case Pc::kHaveRemotePrAnswer: return QStringLiteral("have-remote-pranswer");
    case Pc::kClosed: return QStringLiteral("closed");
    }
    // A value outside the enum is reported as closed, so a reader does not take the connection for
    // a usable one.
    return QStringLiteral("closed");
}

QString iceGatheringStateText(Pc::IceGatheringState state) {
    switch (state) {
    case Pc::kIceGatheringNew: return QStringLiteral("new");
    case Pc::kIceGatheringGathering: return QStringLiteral("gathering");
    case Pc::kIceGatheringComplete: return QStringLiteral("complete");
    }
    // Unlike the other states, gathering has no closed value, so an unknown one falls back to the
    // initial state.
    return QStringLiteral("new");
}

QString iceConnectionStateText(Pc::IceConnectionState state) {
    switch (state) {
    case Pc::kIceConnectionNew: return QStringLiteral("new");
    case Pc::kIceConnectionChecking: return QStringLiteral("checking");
    case Pc::kIceConnectionConnected: return QStringLiteral("connected");
    case Pc::kIceConnectionCompleted: return QStringLiteral("completed");
    case Pc::kIceConnectionFailed: return QStringLiteral("failed");
    case Pc::kIceConnectionDisconnected: return QStringLiteral("disconnected");
    case Pc::kIceConnectionClosed: return QStringLiteral("closed");
    // The enum's end marker rather than a real state; it is listed so that the switch names every
    // enumerator.
    case Pc::kIceConnectionMax: return QStringLiteral("count");
    }
    return QStringLiteral("closed");
}

QString connectionStateText(Pc::PeerConnectionState state) {
    switch (state) {
    case Pc::PeerConnectionState::kNew: return QStringLiteral("new");
    case Pc::PeerConnectionState::kConnecting: return QStringLiteral("connecting");
    case Pc::PeerConnectionState::kConnected: return QStringLiteral("connected");
    case Pc::PeerConnectionState::kDisconnected: return QStringLiteral("disconnected");
    case Pc::PeerConnectionState::kFailed: return QStringLiteral("failed");
    case Pc::PeerConnectionState::kClosed: return QStringLiteral("closed");
    }
    return QStringLiteral("closed");
}

// Keeps the order of servers and of their URLs. Two servers with two and one URLs become two
// engine entries with two and one URLs, each with its own user name and password.
Pc::RTCConfiguration toEngine(const PeerConnectionConfiguration& configuration) {
    Pc::RTCConfiguration engine;
    // Set explicitly so that the SDP format does not depend on the engine's default.
    engine.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    for (const IceServer& server : configuration.iceServers) {
        Pc::IceServer engineServer;
        for (const QString& url : server.urls) engineServer.urls.push_back(toEngine(url));
        engineServer.username = toEngine(server.username);
        // The engine calls this field password; it takes the credential unchanged apart from the
        // string type.
        engineServer.password = toEngine(server.credential);
        engine.servers.push_back(std::move(engineServer));
    }
    // With kRelay the engine uses relayed candidates only, so a configuration without a TURN
    // server finds no route. The default configuration takes this branch.
    engine.type = configuration.iceTransportPolicy == IceTransportPolicy::relay ? Pc::kRelay : Pc::kAll;
    return engine;
}

// Anything that is not audio becomes video, so a further MediaKind would need its own case here.
cricket::MediaType toEngine(MediaKind kind) {
    return kind == MediaKind::audio ? cricket::MEDIA_TYPE_AUDIO : cricket::MEDIA_TYPE_VIDEO;
}

webrtc::RtpTransceiverDirection toEngine(TransceiverDirection direction) {
    switch (direction) {
    case TransceiverDirection::sendRecv: return webrtc::RtpTransceiverDirection::kSendRecv;
    case TransceiverDirection::sendOnly: return webrtc::RtpTransceiverDirection::kSendOnly;
    case TransceiverDirection::recvOnly: return webrtc::RtpTransceiverDirection::kRecvOnly;
    case TransceiverDirection::inactive: return webrtc::RtpTransceiverDirection::kInactive;
    }
    // An unknown direction neither sends nor receives, so no media flows by mistake.
    return webrtc::RtpTransceiverDirection::kInactive;
}

}  // namespace trivalo::quorvel_engine
