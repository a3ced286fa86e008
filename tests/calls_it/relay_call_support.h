#pragma once

// The real engine behind the binding, in this process, with a TURN server on the private network:
// what the relay call tests and the benchmark share.

#include "core/platform/local_channel_link.h"
#include "quorvel/media_devices.h"
#include "quorvel/media_helper.h"
#include "quorvel/peer_connection.h"
#include "quorvel/video_renderer.h"
#include "quorvel/webrtc.h"
#include "quorvel_engine/quorvel_host.h"
#include "support/network_namespace.h"
#include "support/task_waiting.h"
#include "support/turn_server_fixture.h"

#include "core/platform/video_texture_registry.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::testing {

// Waiting for real network events: the bound is a guard against a hang on a loaded machine, never a
// measure of speed.
inline constexpr std::chrono::seconds networkEventBound{45};

// The engine with the synthetic audio device and camera behind the binding: in the media helper, as
// the app runs it, or for a measure of the engine alone, on the host side of a link in this
// process. Its desktop is the synthetic one in the helper; in this process the X session's unless
// `desktop` says otherwise. Unbinds before the engine goes.
class EngineUnderTest {
public:
    enum class Where { helper, inProcess };

    explicit EngineUnderTest(Where where = Where::helper,
                             quorvel_engine::DesktopChoice desktop = quorvel_engine::DesktopChoice::system);
    ~EngineUnderTest();
    EngineUnderTest(const EngineUnderTest&) = delete;
    EngineUnderTest& operator=(const EngineUnderTest&) = delete;

    // What the engine has moved so far (zero when it does not answer).
    quorvel::HelperCounters counters();

private:
    platform::LocalChannelLink _link;
    std::unique_ptr<quorvel_engine::QuorvelHost> _host;
    std::unique_ptr<quorvel::MediaHelper> _helper;
};

// {"iceServers": [{"urls", "username", "credential"}], "iceTransportPolicy": "relay"}
quorvel::EncodableMap relayConfiguration(const TurnRestCredentials& credentials);

// One candidate line, read: "candidate:<foundation> <component> <protocol> <priority> <ip> <port>
// typ <type> ...".
struct CandidateLine {
    QString address;
    int port = 0;
    QString type;
};
std::optional<CandidateLine> readCandidate(const QString& candidate);

// Whether every candidate from the index `from` on is a relay candidate on one of the server's
// current relay ports, and there is one. Empty when so, otherwise what is wrong (candidates name
// addresses only, never credentials).
std::string relayOnlyViolation(const QStringList& candidates, const TurnServerFixture& server, qsizetype from = 0);
std::string relayOnlyViolation(const std::vector<quorvel::RTCIceCandidate>& candidates, const TurnServerFixture& server,
                               qsizetype from = 0);

// One binding-level connection with everything its events told.
struct BindingPeer {
    quorvel::RTCPeerConnectionPtr connection;
    std::vector<quorvel::RTCIceCandidate> candidates;
    // Candidates since the last negotiation started, to hand to the other side.
    std::vector<quorvel::RTCIceCandidate> pendingCandidates;
    int gatheringCompletions = 0;
    std::optional<quorvel::RTCPeerConnectionState> state;
    std::vector<quorvel::RTCTrackEvent> tracks;

    // Creates the connection and listens to its events (the callbacks hold this object's address).
    static std::unique_ptr<BindingPeer> create(const quorvel::EncodableMap& configuration);
    ~BindingPeer();

    // Sends every track of the stream.
    void send(const quorvel::MediaStreamPtr& stream);
    // The first remote track of the kind that arrived, or null.
    quorvel::MediaStreamTrackPtr remoteTrack(const QString& kind) const;
    std::vector<quorvel::StatsReport> stats() const;
};

// The synthetic microphone (and camera) through the binding's getUserMedia.
quorvel::MediaStreamPtr captureLocalMedia(bool video);
// Stops the stream's tracks and releases it.
void releaseLocalMedia(const quorvel::MediaStreamPtr& stream);

// An engine renderer drawing one remote video track, with the frames its texture received.
class RemoteVideoWatch {
public:
    // Creates the renderer, looks its texture up in the process's registry and binds the track.
    static std::unique_ptr<RemoteVideoWatch> bind(const quorvel::MediaStreamTrackPtr& track);
    ~RemoteVideoWatch();

    // Draws nothing, then the track again: the renderer starts afresh and tells its first frame again.
    void rebind(const quorvel::MediaStreamTrackPtr& track);

    quorvel::RTCVideoRenderer& renderer() { return _renderer; }
    int64_t textureId() const { return _textureId; }
    // Times the renderer said its first frame was drawn.
    int firstFramesRendered() const { return _firstFrames; }
    // Frames the texture was handed that were not empty.
    int framesPresented() const { return _frames; }
    QSize lastFrameSize() const { return _lastSize; }

private:
    RemoteVideoWatch() = default;

    quorvel::RTCVideoRenderer _renderer;
    int64_t _textureId = 0;
    int _firstFrames = 0;
    int _frames = 0;
    QSize _lastSize;
    std::shared_ptr<platform::VideoTextureFrames> _texture;
    QMetaObject::Connection _frameConnection;
};

// Offer from `offerer`, answer from `answerer`; each description is set once its side has
// gathered, and the gathered candidates are added to the other side. Throws on a failure or when
// gathering does not end within the bound.
void negotiate(BindingPeer& offerer, BindingPeer& answerer, const quorvel::EncodableMap& offerConstraints = {});

// The statistics of one kind of inbound RTP stream summed over the connection's reports.
struct InboundCounters {
    int reports = 0;
    double bytes = 0;
    double packets = 0;
    double framesDecoded = 0;
};
InboundCounters inboundCounters(const std::vector<quorvel::StatsReport>& reports, const QString& kind);

// Waits until every watch was handed `frames` more frames than it has now; false when one was not
// within the bound.
bool waitForFramesToRise(const std::vector<std::unique_ptr<RemoteVideoWatch>>& watches, int frames);

// Reads a connection's statistics until inbound audio and video both grew (packets, bytes and, for
// video, decoded frames) past the first reading. Empty when they did, otherwise what did not.
std::string inboundMediaStall(const std::function<std::vector<quorvel::StatsReport>()>& readStats);

}  // namespace trivalo::testing
