/*
 * Runs a WebRTC engine behind the binding for the call tests and drives whole calls through it:
 * capture, negotiation, rendering and statistics. Asynchronous engine calls are turned into
 * blocking ones with waitForTask, whose waits are bounded by networkEventBound, while events land
 * in counters and lists that the wait conditions read. The engine has to be bound before a peer,
 * stream or renderer is made, and has to outlive them, because their cleanup waits for its
 * replies. The checks return an empty string on success and a reason otherwise, so a test can
 * print what went wrong.
 */
#include "relay_call_support.h"

#include <stdexcept>

namespace trivalo::testing {

using quorvel::EncodableList;
using quorvel::EncodableMap;
using quorvel::EncodableValue;

// Both modes attach the engine to the host side of `_link` and the binding to its app side, so
// later code is the same for either. The `desktop` argument reaches the in-process host alone; the
// helper is told its desktop on its command line.
EngineUnderTest::EngineUnderTest(Where where, quorvel_engine::DesktopChoice desktop) {
    if (where == Where::inProcess) {
        _host = std::make_unique<quorvel_engine::QuorvelHost>(
            _link.hostSide(), quorvel_engine::QuorvelHostOptions{quorvel_engine::AudioDeviceChoice::synthetic,
                                                                 quorvel_engine::CameraChoice::synthetic, desktop});
    } else {
        quorvel::MediaHelperOptions options;
        options.program = QStringLiteral(TRIVALO_MEDIA_HELPER);
        options.arguments = {QStringLiteral("--audio=synthetic"), QStringLiteral("--camera=synthetic"),
                             QStringLiteral("--desktop=synthetic")};
        _helper = std::make_unique<quorvel::MediaHelper>(_link.hostSide(), options, async::systemClock());
    }
    // The binding gets a raw pointer into `_link`, which is why the destructor has to take it back
    // before the members go.
    quorvel::WebRTC::bindMessenger(&_link.appSide());
}

EngineUnderTest::~EngineUnderTest() {
    // Unbinding comes first, so the binding no longer points at the link while the host or helper
    // is taken down. The link itself is a member and still exists during the turns pumped at the
    // end.
    quorvel::WebRTC::bindMessenger(nullptr);
    _host.reset();
    _helper.reset();
    // Replies the link still had queued come back empty on a later turn.
    pumpTurns();
}

// The in-process host is read directly. The helper answers by callback, so that path waits for the
// reply, for up to ten seconds.
quorvel::HelperCounters EngineUnderTest::counters() {
    if (_host) {
        const quorvel_engine::AudioDeviceCounters audio = _host->audioDeviceCounters();
        return {audio.capturedFrames, audio.playedFrames, audio.audiblePlayedFrames,
                static_cast<qint64>(_host->openPeerConnectionCount()), static_cast<qint64>(_host->textureCount())};
    }
    // The outer optional tells whether a reply arrived, the inner one whether that reply carried
    // counters. No reply and an empty reply both end as zeros, so a caller cannot tell them from
    // an idle engine.
    std::optional<std::optional<quorvel::HelperCounters>> answer;
    _helper->requestCounters([&answer](std::optional<quorvel::HelperCounters> counters) { answer = counters; });
    waitUntil([&answer] { return answer.has_value(); }, std::chrono::seconds(10));
    return answer && *answer ? **answer : quorvel::HelperCounters{};
}

// One server entry holds all the URLs with the one username and credential. The "relay" policy
// keeps host and reflexive candidates out of gathering, which is what relayOnlyViolation later
// checks.
EncodableMap relayConfiguration(const TurnRestCredentials& credentials) {
    EncodableList urls;
    for (const QString& url : credentials.urls) {
        urls.emplace_back(url);
    }
    EncodableMap server{{"urls", EncodableValue(std::move(urls))},
                        {"username", credentials.username},
                        {"credential", credentials.credential}};
    return EncodableMap{{"iceServers", EncodableValue(EncodableList{EncodableValue(std::move(server))})},
                        {"iceTransportPolicy", "relay"}};
}

// Fields are taken by position: "candidate:1 1 udp 7 host 5000 typ relay" splits into eight,
// giving address "host" (field 4), port 5000 (field 5) and type "relay" (field 7). Repeated spaces
// do not shift the positions, and extra fields after the type are ignored.
std::optional<CandidateLine> readCandidate(const QString& candidate) {
    const QStringList fields = candidate.split(u' ', Qt::SkipEmptyParts);
    // The count is tested first, so the indexes up to 7 exist when they are read.
    if (fields.size() < 8 || !fields[0].startsWith(QStringLiteral("candidate:")) || fields[6] != QStringLiteral("typ")) {
        return std::nullopt;
    }
    bool portRead = false;
    const int port = fields[5].toInt(&portRead);
    if (!portRead) {
        return std::nullopt;
    }
    return CandidateLine{fields[4], port, fields[7]};
}

std::string relayOnlyViolation(const std::vector<quorvel::RTCIceCandidate>& candidates, const TurnServerFixture& server,
                               qsizetype from) {
    QStringList lines;
    for (const auto& candidate : candidates) {
        // A candidate without text becomes an empty line rather than being dropped. Indexes
        // therefore still match `from`, and the empty line is reported as unreadable.
        lines << candidate.candidate.value_or(QString());
    }
    return relayOnlyViolation(lines, server, from);
}

std::string relayOnlyViolation(const QStringList& candidates, const TurnServerFixture& server, qsizetype from) {
    // Without this an empty range would pass. With `from` 3, a list of three fails here, and a
    // list of four has just its last entry checked.
    if (candidates.size() <= from) {
        return "no candidate at all";
    }
    for (const QString& text : candidates.mid(from)) {
        const auto line = readCandidate(text);
        if (!line) {
            return "unreadable candidate: " + text.toStdString();
        }
        // The port limits are inclusive and are read from the server at the time of the call.
        // After a restart on new ports, older candidates are judged by the new range, so callers
        // skip them with `from`.
        if (line->type != QStringLiteral("relay") || line->address != server.listeningIp().toString() ||
            line->port < server.minRelayPort() || line->port > server.maxRelayPort()) {
            return "not one of the server's relay candidates: " + text.toStdString();
        }
    }
    return {};
}

// The object lives on the heap, so the address held by the callbacks stays the same when the
// returned pointer is moved. The callbacks are set before a local description can start gathering,
// so no candidate is missed.
std::unique_ptr<BindingPeer> BindingPeer::create(const EncodableMap& configuration) {
    auto peer = std::make_unique<BindingPeer>();
    peer->connection = waitForTask(quorvel::createPeerConnection(configuration), networkEventBound);
    BindingPeer* self = peer.get();
    peer->connection->onIceCandidate = [self](const quorvel::RTCIceCandidate& candidate) {
        // `candidates` keeps the whole history, so an index into it stays valid across
        // negotiations; `pendingCandidates` is emptied as it is handed over.
        self->candidates.push_back(candidate);
        self->pendingCandidates.push_back(candidate);
    };
    peer->connection->onIceGatheringState = [self](quorvel::RTCIceGatheringState state) {
        // A count, not a flag: a second negotiation has to tell its own completion from the
        // earlier one.
        if (state == quorvel::RTCIceGatheringState::Complete) ++self->gatheringCompletions;
    };
    peer->connection->onConnectionState = [self](quorvel::RTCPeerConnectionState state) { self->state = state; };
    peer->connection->onTrack = [self](const quorvel::RTCTrackEvent& event) { self->tracks.push_back(event); };
    return peer;
}

BindingPeer::~BindingPeer() {
    // The connection is null when creating it threw in create().
    if (!connection) return;
    // The callbacks are cleared before closing, so state changes caused by the close do not reach
    // an object that is being destroyed. The catch below is needed because an exception leaving a
    // destructor would end the process.
    connection->onIceCandidate = nullptr;
    connection->onIceGatheringState = nullptr;
    connection->onConnectionState = nullptr;
    connection->onTrack = nullptr;
    try {
        waitForTask(connection->close(), networkEventBound);
        waitForTask(connection->dispose(), networkEventBound);
    } catch (...) {
        // A test that already failed may leave the engine unable to answer; the host frees the rest.
    }
}

// Call this before negotiate(), since a track added afterwards is not in the descriptions already
// exchanged.
void BindingPeer::send(const quorvel::MediaStreamPtr& stream) {
    for (const auto& track : stream->getTracks()) {
        waitForTask(connection->addTrack(track, stream), networkEventBound);
    }
}

// Events are searched in order of arrival, so after a renegotiation the earliest matching track is
// still the one returned.
quorvel::MediaStreamTrackPtr BindingPeer::remoteTrack(const QString& kind) const {
    for (const auto& event : tracks) {
        if (event.track && event.track->kind() == kind) return event.track;
    }
    return nullptr;
}

std::vector<quorvel::StatsReport> BindingPeer::stats() const {
    return waitForTask(connection->getStats(), networkEventBound);
}

quorvel::MediaStreamPtr captureLocalMedia(bool video) {
    EncodableMap constraints{{"audio", true}, {"video", video}};
    auto stream = waitForTask(quorvel::MediaDeviceNative::instance().getUserMedia(constraints), networkEventBound);
    // A null stream becomes an exception here, so callers can use the result without testing it.
    if (!stream) throw std::runtime_error("getUserMedia gave no stream");
    return stream;
}

void releaseLocalMedia(const quorvel::MediaStreamPtr& stream) {
    if (!stream) return;
    for (const auto& track : stream->getTracks()) {
        waitForTask(track->stop(), networkEventBound);
    }
    waitForTask(stream->dispose(), networkEventBound);
}

std::unique_ptr<RemoteVideoWatch> RemoteVideoWatch::bind(const quorvel::MediaStreamTrackPtr& track) {
    // make_unique cannot reach the private constructor. Owning the watch from the start means that
    // a throw further down still runs the destructor and disposes of the renderer.
    std::unique_ptr<RemoteVideoWatch> watch(new RemoteVideoWatch());
    RemoteVideoWatch* self = watch.get();
    watch->_renderer.onFirstFrameRendered = [self] { ++self->_firstFrames; };
    waitForTask(watch->_renderer.initialize(), networkEventBound);
    if (!watch->_renderer.textureId()) throw std::runtime_error("the renderer got no texture");
    watch->_textureId = *watch->_renderer.textureId();
    watch->_texture = platform::VideoTextureRegistry::instance().frames(watch->_textureId);
    if (!watch->_texture) throw std::runtime_error("the renderer's texture is not in the registry");
    // The connection is made before the track is bound, so the first frames are counted. The
    // texture is shared and may outlive the watch, hence the handle kept for disconnecting.
    watch->_frameConnection =
        QObject::connect(watch->_texture.get(), &platform::VideoTextureFrames::frameAvailable, [self] {
            const QImage frame = self->_texture->latestFrame();
            if (frame.isNull()) return;
            ++self->_frames;
            self->_lastSize = frame.size();
        });
    waitForTask(watch->_renderer.bindVideoTrack(track), networkEventBound);
    return watch;
}

// Texture and counters carry on through a rebind: a watch that had told one first frame stands at
// two after the next, so compare with the value read before.
void RemoteVideoWatch::rebind(const quorvel::MediaStreamTrackPtr& track) {
    waitForTask(_renderer.clearSource(), networkEventBound);
    waitForTask(_renderer.bindVideoTrack(track), networkEventBound);
}

RemoteVideoWatch::~RemoteVideoWatch() {
    // Both callbacks hold this object's address, so they are cut off before the wait for dispose,
    // during which further events could arrive.
    QObject::disconnect(_frameConnection);
    _renderer.onFirstFrameRendered = nullptr;
    try {
        waitForTask(_renderer.dispose(), networkEventBound);
    } catch (...) {
        // A failed test may leave the engine unable to answer; the host frees its textures itself.
    }
}

namespace {

void setLocalAndGather(BindingPeer& peer, const quorvel::RTCSessionDescription& description, const char* side) {
    // The count and the clearing both come before setLocalDescription, because that call starts
    // gathering. Read afterwards, a quick completion could be missed; cleared afterwards, new
    // candidates could be lost. With one completion behind it, the wait ends at two.
    const int completions = peer.gatheringCompletions;
    peer.pendingCandidates.clear();
    waitForTask(peer.connection->setLocalDescription(description), networkEventBound);
    if (!waitUntil([&] { return peer.gatheringCompletions > completions; }, networkEventBound)) {
        throw std::runtime_error(std::string("the ") + side + " did not finish gathering candidates");
    }
}

// Candidates that arrive while earlier ones are being added are added too.
void handCandidates(BindingPeer& from, BindingPeer& to) {
    while (!from.pendingCandidates.empty()) {
        // The list is emptied before the loop, since the candidate callback may append to it
        // during the wait and would invalidate iterators over it. The outer loop then takes what
        // was added.
        const auto batch = std::exchange(from.pendingCandidates, {});
        for (const auto& candidate : batch) {
            waitForTask(to.connection->addCandidate(candidate), networkEventBound);
        }
    }
}

}  // namespace

// The descriptions passed across are those returned by createOffer and createAnswer, made before
// gathering, so the candidates have to travel separately. Each set is added after the receiver has
// its remote description, which WebRTC requires. Calling this again on the same pair renegotiates
// it.
void negotiate(BindingPeer& offerer, BindingPeer& answerer, const EncodableMap& offerConstraints) {
    const auto offer = waitForTask(offerer.connection->createOffer(offerConstraints), networkEventBound);
    setLocalAndGather(offerer, offer, "offerer");
    waitForTask(answerer.connection->setRemoteDescription(offer), networkEventBound);
    handCandidates(offerer, answerer);
    const auto answer = waitForTask(answerer.connection->createAnswer(), networkEventBound);
    setLocalAndGather(answerer, answer, "answerer");
    waitForTask(offerer.connection->setRemoteDescription(answer), networkEventBound);
    handCandidates(answerer, offerer);
}

namespace {

// Statistics may hold a number as an integer or a real; a value of another type counts as zero.
double number(const EncodableValue& value) {
    if (const auto* integer = value.getIf<int64_t>()) return static_cast<double>(*integer);
    if (const auto* real = value.getIf<double>()) return *real;
    return 0;
}

}  // namespace

InboundCounters inboundCounters(const std::vector<quorvel::StatsReport>& reports, const QString& kind) {
    InboundCounters counters;
    for (const auto& report : reports) {
        if (report.type != QStringLiteral("inbound-rtp")) continue;
        // The values are kept in locals because getIf returns pointers into them.
        const EncodableValue reportKind = report.values.value("kind");
        const EncodableValue mediaType = report.values.value("mediaType");
        const auto* kindText = reportKind.getIf<QString>();
        const auto* mediaText = mediaType.getIf<QString>();
        // Either key may name the kind. A report with no "kind" but "mediaType" set to "audio" is
        // counted for audio.
        if (!(kindText && *kindText == kind) && !(mediaText && *mediaText == kind)) continue;
        // The number of reports lets a caller tell a missing stream from one that has received
        // nothing yet.
        ++counters.reports;
        counters.bytes += number(report.values.value("bytesReceived"));
        counters.packets += number(report.values.value("packetsReceived"));
        counters.framesDecoded += number(report.values.value("framesDecoded"));
    }
    return counters;
}

// Each watch is measured from its own start: with 3 and 7 frames now and `frames` 5, the wait ends
// once they have reached 8 and 12. An empty list succeeds at once.
bool waitForFramesToRise(const std::vector<std::unique_ptr<RemoteVideoWatch>>& watches, int frames) {
    std::vector<int> before;
    for (const auto& watch : watches) before.push_back(watch->framesPresented());
    return waitUntil(
        [&] {
            for (std::size_t i = 0; i < watches.size(); ++i) {
                if (watches[i]->framesPresented() < before[i] + frames) return false;
            }
            return true;
        },
        networkEventBound);
}

// The first reading stays the baseline for the whole wait, and one later reading has to exceed it
// in all five values. A kind absent from the first reading is reported at once, without waiting
// for it to appear.
std::string inboundMediaStall(const std::function<std::vector<quorvel::StatsReport>()>& readStats) {
    const auto first = readStats();
    const auto audio = inboundCounters(first, QStringLiteral("audio"));
    const auto video = inboundCounters(first, QStringLiteral("video"));
    if (audio.reports == 0) return "no inbound audio in the statistics";
    if (video.reports == 0) return "no inbound video in the statistics";
    const bool grew = waitUntil(
        [&] {
            const auto later = readStats();
            const auto laterAudio = inboundCounters(later, QStringLiteral("audio"));
            const auto laterVideo = inboundCounters(later, QStringLiteral("video"));
            return laterAudio.packets > audio.packets && laterAudio.bytes > audio.bytes &&
                   laterVideo.packets > video.packets && laterVideo.bytes > video.bytes &&
                   laterVideo.framesDecoded > video.framesDecoded;
        },
        networkEventBound);
    return grew ? std::string() : "inbound audio or video stopped growing";
}

}  // namespace trivalo::testing
