/*
 * Runs one screen-share connection from its creation, through a single offer or answer, to its
 * release. Each public negotiation call starts a static coroutine that holds the peer by
 * shared_ptr, so the peer outlives the suspension, and asks check() again after engine awaits
 * because a close or a withdrawn consent can slip in there. Engine callbacks hold the peer weakly;
 * they feed the local candidate stream or end in nativeEnded, which reports the end and closes. A
 * sharer goes createOffer then applyAnswer, a watcher calls answer, and addIce serves both.
 * close() marks the peer closed first, and only then does releaseOf give back capture and
 * connection.
 */
#include "features/calls/data/quorvel_call_screen_peer.h"

#include "base/instant.h"

#include <QSet>

#include <exception>
#include <utility>
#include <vector>

namespace trivalo::calls {

namespace {

using quorvel::EncodableList;
using quorvel::EncodableMap;
using quorvel::MediaStreamPtr;
using quorvel::MediaStreamTrackPtr;
using quorvel::RTCSessionDescription;

const QString videoKind = QStringLiteral("video");
const QString audioKind = QStringLiteral("audio");

// For the peer's own rules only: engine exceptions pass through without this type. Messages are
// read as Latin-1, so keep them to that range.
[[noreturn]] void fail(const char* message) {
    throw CallScreenPeerStateError(QString::fromLatin1(message));
}

CallScreenSignal descriptionSignal(const char* type, const QString& sdp) {
    return CallScreenSignal::fromJson(Json{{"type", type}, {"sdp", sdp.toStdString()}});
}

// The local candidate as the other side will read it; FormatException beyond the limits.
CallScreenSignal candidateSignal(const quorvel::RTCIceCandidate& candidate) {
    // The candidate text is dereferenced without a test: localCandidate has already returned when
    // it is absent or empty.
    Json signal{{"type", "iceCandidate"}, {"candidate", candidate.candidate->toStdString()}};
    // An absent value is written as an explicit null, not left out, because engineCandidate reads
    // both keys with at(), which throws on a missing key.
    signal["sdpMid"] = candidate.sdpMid ? Json(candidate.sdpMid->toStdString()) : Json(nullptr);
    signal["sdpMLineIndex"] = candidate.sdpMLineIndex ? Json(*candidate.sdpMLineIndex) : Json(nullptr);
    return CallScreenSignal::fromJson(signal);
}

RTCSessionDescription engineDescription(const CallScreenSignal& signal) {
    return RTCSessionDescription{signal.sdp(), toWire(signal.type())};
}

// A remote candidate signal (read strictly, so its keys and types are known).
quorvel::RTCIceCandidate engineCandidate(const CallScreenSignal& signal) {
    const Json& json = signal.json();
    quorvel::RTCIceCandidate candidate;
    candidate.candidate = QString::fromStdString(json.at("candidate").get<std::string>());
    if (!json.at("sdpMid").is_null()) candidate.sdpMid = QString::fromStdString(json.at("sdpMid").get<std::string>());
    if (!json.at("sdpMLineIndex").is_null()) candidate.sdpMLineIndex = json.at("sdpMLineIndex").get<int64_t>();
    return candidate;
}

// Runs `task` to its end and reports only whether it failed.
QCoro::Task<bool> failedRunning(QCoro::Task<void> task) {
    // Turns an exception into a value, so that releaseOf can await all its steps and one failure
    // does not skip the rest.
    try {
        co_await task;
        co_return false;
    } catch (...) {
        co_return true;
    }
}

// Kept out of the coroutines: the compiler cannot keep brace-initialised temporaries in their frames.
quorvel::AddTransceiverOptions sendOnly(const MediaStreamTrackPtr& track, const MediaStreamPtr& stream) {
    quorvel::AddTransceiverOptions options;
    options.track = track;
    // Naming the same stream for each track puts video and audio together at the watcher, whose
    // acceptRemoteTrack refuses an event that does not carry exactly one stream.
    options.init = quorvel::RTCRtpTransceiverInit{quorvel::TransceiverDirection::SendOnly,
                                                  std::vector<MediaStreamPtr>{stream}};
    return options;
}

EncodableMap sendOnlyOfferConstraints() {
    return EncodableMap{{"offerToReceiveAudio", false}, {"offerToReceiveVideo", false}};
}

// Takes the function by value so that it lives in the coroutine frame during the wait. The call
// itself is inside the try, so a cancel that throws before returning a future counts as failed
// too.
QCoro::Task<bool> failedCancelling(QuorvelCallScreenPeer::CancelCapture cancel) {
    try {
        co_await cancel();
        co_return false;
    } catch (...) {
        co_return true;
    }
}

QCoro::Task<void> closeConnection(quorvel::RTCPeerConnectionPtr connection) {
    co_await connection->close();
}

QCoro::Task<void> waitFor(async::Future<void> future) {
    co_await future;
}

}  // namespace

// All URLs share one server entry with one username and credential: two URLs give one entry with a
// list of two. The relay policy rules out direct candidates, so without a reachable TURN server
// there is no connection.
EncodableMap QuorvelCallScreenPeer::configuration(const CallTurnCredentials& credentials) {
    EncodableList urls;
    for (const QString& url : credentials.urls()) {
        urls.push_back(url);
    }
    const EncodableMap server{
        {"urls", urls}, {"username", credentials.username()}, {"credential", credentials.credential()}};
    return EncodableMap{{"iceServers", EncodableList{server}},
                        {"iceTransportPolicy", "relay"},
                        {"bundlePolicy", "max-bundle"},
                        {"sdpSemantics", "unified-plan"}};
}

QCoro::Task<std::shared_ptr<QuorvelCallScreenPeer>> QuorvelCallScreenPeer::create(
    CallScreenPeerShare share, Capture capture, CancelCapture cancel, PeerConnectionFactory factory,
    CallTurnCredentials credentials, IsCurrent isCurrent, async::Clock& clock) {
    const Instant now = Instant::fromDateTime(clock.now()).toUtc();
    // An empty isCurrent is refused here because alive() later calls it without a test, and
    // calling an empty std::function throws. Credentials must expire strictly later than now: an
    // expiration equal to the current instant is refused.
    if (!share.accepted || !isCurrent || !isCurrent() || !(now < credentials.expiration())) {
        fail("Screen consent/credentials unavailable");
    }
    // Ties the capture function to the role, which lets offerOf, answerOf and applyAnswerOf use
    // _capture alone to tell sharer from watcher. A watcher without capture but with cancel passes
    // the first half (false != false) and is refused by the second.
    if (share.sharer != static_cast<bool>(capture) || (!share.sharer && cancel)) {
        fail("Screen capture role mismatch");
    }
    const EncodableMap config = configuration(credentials);
    // Two awaits in one conditional expression are miscompiled by the compiler we build with.
    quorvel::RTCPeerConnectionPtr connection;
    if (factory) {
        connection = co_await factory(config);
    } else {
        connection = co_await quorvel::createPeerConnection(config);
    }
    auto peer = std::make_shared<QuorvelCallScreenPeer>(Private{}, share, std::move(capture), std::move(cancel),
                                                        std::move(connection), std::move(isCurrent), clock);
    // Cannot move into the constructor: weak_from_this gives a usable pointer only once the
    // shared_ptr owns the peer.
    peer->attachCallbacks();
    // Consent may have gone while the connection was being made. The new connection is then closed
    // before failing, and a cleanup error is swallowed so that the caller sees the revocation as
    // the reason.
    if (!peer->_isCurrent()) {
        try {
            co_await peer->close();
        } catch (...) {
        }
        fail("Screen consent revoked");
    }
    co_return peer;
}

// The clock is kept as a plain pointer and used again during release, so it must outlive the peer.
QuorvelCallScreenPeer::QuorvelCallScreenPeer(Private, CallScreenPeerShare share, Capture capture,
                                             CancelCapture cancel, quorvel::RTCPeerConnectionPtr connection,
                                             IsCurrent isCurrent, async::Clock& clock)
    : _share(share), _capture(std::move(capture)), _cancel(std::move(cancel)), _connection(std::move(connection)),
      _isCurrent(std::move(isCurrent)), _clock(&clock) {}

// Only unhooks the callbacks. Stopping tracks and closing the connection need awaits, so they
// happen in close(), which the owner has to call.
QuorvelCallScreenPeer::~QuorvelCallScreenPeer() {
    if (_connection) {
        detachCallbacks();
    }
}

// Consent is asked afresh each time, so a peer can stop being alive before anyone closes it. After
// close it is no longer asked.
bool QuorvelCallScreenPeer::alive() const {
    return !_closed && _isCurrent();
}

void QuorvelCallScreenPeer::check() const {
    if (!alive()) {
        fail("Screen peer retired");
    }
}

void QuorvelCallScreenPeer::attachCallbacks() {
    // The engine outlives the peer's interest in it: callbacks hold the peer weakly.
    std::weak_ptr<QuorvelCallScreenPeer> weak = weak_from_this();
    // The locked pointer keeps the peer in existence until the handler returns, even if the
    // handler closes it and the last outside owner lets go.
    _connection->onIceCandidate = [weak](const quorvel::RTCIceCandidate& candidate) {
        if (auto self = weak.lock()) self->localCandidate(candidate);
    };
    _connection->onIceGatheringState = [weak](quorvel::RTCIceGatheringState state) {
        if (auto self = weak.lock()) self->gatheringState(state);
    };
    _connection->onConnectionState = [weak](quorvel::RTCPeerConnectionState state) {
        if (auto self = weak.lock()) self->connectionState(state);
    };
    _connection->onTrack = [weak](const quorvel::RTCTrackEvent& event) {
        if (auto self = weak.lock()) self->remoteTrack(event);
    };
}

void QuorvelCallScreenPeer::detachCallbacks() {
    _connection->onIceCandidate = nullptr;
    _connection->onIceGatheringState = nullptr;
    _connection->onConnectionState = nullptr;
    _connection->onTrack = nullptr;
}

// An empty candidate is dropped, not forwarded as an end marker; the end is announced by
// gatheringState.
void QuorvelCallScreenPeer::localCandidate(const quorvel::RTCIceCandidate& candidate) {
    if (!alive() || !candidate.candidate || candidate.candidate->isEmpty()) {
        return;
    }
    std::optional<CallScreenSignal> signal;
    try {
        signal = candidateSignal(candidate);
    } catch (...) {
        // The other side would refuse it: the share cannot go on.
        nativeEnded();
        return;
    }
    // Added outside the try, so that an exception coming out of add is not mistaken for a bad
    // candidate.
    _localIce.add(*signal);
}

void QuorvelCallScreenPeer::gatheringState(quorvel::RTCIceGatheringState state) {
    if (!alive() || state != quorvel::RTCIceGatheringState::Complete || _iceEndPublished) {
        return;
    }
    // Set before the add: delivery is synchronous, and a repeated Complete arriving from within a
    // listener must not publish a second end.
    _iceEndPublished = true;
    _localIce.add(CallScreenSignal::fromJson(Json{{"type", "iceEnd"}}));
}

// Tests _closed rather than alive(), so a lost connection still ends the peer when consent has
// already lapsed. Disconnected counts as the end like Failed, although WebRTC can sometimes
// recover from it.
void QuorvelCallScreenPeer::connectionState(quorvel::RTCPeerConnectionState state) {
    if (_closed) {
        return;
    }
    using State = quorvel::RTCPeerConnectionState;
    if (state == State::Failed || state == State::Disconnected || state == State::Closed) {
        nativeEnded();
    }
}

// Decides only and changes nothing; remoteTrack records the ids after a yes. It checks the whole
// stream, not just the event's track, against the share and against what was accepted earlier.
bool QuorvelCallScreenPeer::acceptRemoteTrack(const quorvel::RTCTrackEvent& event) const {
    const auto allowedKind = [this](const QString& kind) {
        return kind == videoKind || (kind == audioKind && _share.includeSystemAudio);
    };
    const auto mapped = [this](const QString& kind) -> std::optional<QString> {
        const auto found = _remoteTracks.find(kind);
        return found == _remoteTracks.end() ? std::nullopt : std::optional<QString>(found->second);
    };
    const MediaStreamTrackPtr& track = event.track;
    if (!alive() || _share.sharer || !track || track->id().isEmpty() || !allowedKind(track->kind())) {
        return false;
    }
    if (event.streams.size() != 1 || !event.streams.front()) {
        return false;
    }
    const MediaStreamPtr& stream = event.streams.front();
    // A kind keeps its first id. With "video" recorded as "v1", another event for "v1" passes and
    // one for "v2" is refused.
    if (const auto known = mapped(track->kind()); known && *known != track->id()) {
        return false;
    }
    // An empty id means that no stream has been accepted yet, so the first one is free to set it.
    if (!_remoteStreamId.isEmpty() && _remoteStreamId != stream->id()) {
        return false;
    }
    const std::vector<MediaStreamTrackPtr> tracks = stream->getTracks();
    // An upper bound, not an exact count: with system audio, a stream that so far holds one of its
    // two tracks is still accepted.
    const std::size_t most = _share.includeSystemAudio ? 2 : 1;
    if (tracks.empty() || tracks.size() > most) {
        return false;
    }
    QSet<QString> kinds;
    QSet<QString> ids;
    bool holdsEventTrack = false;
    for (const MediaStreamTrackPtr& each : tracks) {
        if (!each || !allowedKind(each->kind()) || each->id().isEmpty()) {
            return false;
        }
        if (const auto known = mapped(each->kind()); known && *known != each->id()) {
            return false;
        }
        kinds.insert(each->kind());
        ids.insert(each->id());
        holdsEventTrack = holdsEventTrack || (each->id() == track->id() && each->kind() == track->kind());
    }
    // Sets drop duplicates, so a smaller set means a repeated kind or id. Two video tracks "v1"
    // and "v2" give one kind for two tracks and are refused. The event's own track must also be in
    // the stream it names.
    return kinds.size() == static_cast<qsizetype>(tracks.size()) && ids.size() == static_cast<qsizetype>(tracks.size()) &&
           holdsEventTrack;
}

void QuorvelCallScreenPeer::remoteTrack(const quorvel::RTCTrackEvent& event) {
    try {
        if (!acceptRemoteTrack(event)) {
            // A refused track ends the whole share instead of being ignored. The surrounding try
            // does the same for exceptions, so none escapes into the engine's callback.
            nativeEnded();
            return;
        }
        const MediaStreamPtr& stream = event.streams.front();
        _remoteStreamId = stream->id();
        bool holdsVideo = false;
        for (const MediaStreamTrackPtr& each : stream->getTracks()) {
            // Records each track the stream holds now, so a later event for the other kind is
            // compared with these ids.
            _remoteTracks[each->kind()] = each->id();
            holdsVideo = holdsVideo || each->kind() == videoKind;
        }
        std::weak_ptr<QuorvelCallScreenPeer> weak = weak_from_this();
        event.track->setOnEnded([weak] {
            if (auto self = weak.lock()) self->nativeEnded();
        });
        // A stream that so far carries only the audio is kept until its video arrives.
        if (!_remoteStream && holdsVideo) {
            setStreams(_localStream, stream);
        }
    } catch (...) {
        nativeEnded();
    }
}

void QuorvelCallScreenPeer::nativeEnded() {
    if (_closed) {
        return;
    }
    // Sent before close, because the release closes this controller. Listeners run at once and
    // still see isClosed() false and the streams in place.
    _ended.add(std::monostate{});
    // The peer's own end has nobody to tell about a failed release: close records it.
    close().then({}, [](std::exception_ptr) {});
}

void QuorvelCallScreenPeer::setStreams(MediaStreamPtr local, MediaStreamPtr remote) {
    if (local == _localStream && remote == _remoteStream) {
        return;
    }
    // Both streams are assigned before the event, so a listener reads the new pair. Clearing two
    // streams that are already empty returns above and raises nothing.
    _localStream = std::move(local);
    _remoteStream = std::move(remote);
    if (!_streamsChanged.isClosed()) {
        _streamsChanged.add(std::monostate{});
    }
}

// QCoro starts a task at once and runs it to its first suspension, so the attempt is already
// marked when this returns and a second call fails. Needs a peer owned by a shared_ptr.
async::Future<CallScreenSignal> QuorvelCallScreenPeer::createOffer() {
    return async::toFuture(offerOf(shared_from_this()));
}

async::Future<CallScreenSignal> QuorvelCallScreenPeer::answer(CallScreenSignal offer) {
    return async::toFuture(answerOf(shared_from_this(), std::move(offer)));
}

async::Future<void> QuorvelCallScreenPeer::applyAnswer(CallScreenSignal answer) {
    return async::toFuture(applyAnswerOf(shared_from_this(), std::move(answer)));
}

async::Future<void> QuorvelCallScreenPeer::addIce(CallScreenSignal ice) {
    return async::toFuture(addIceOf(shared_from_this(), std::move(ice)));
}

QCoro::Task<CallScreenSignal> QuorvelCallScreenPeer::offerOf(Ptr self) {
    self->check();
    // The mark is not taken back on failure: after a failed capture, a new attempt needs a new
    // peer.
    if (!self->_capture || self->_negotiationAttempted) {
        fail("Screen offer already attempted");
    }
    self->_negotiationAttempted = true;
    // Created before the capture starts, so a close in the meantime can tell that one is running
    // and wait for it.
    self->_captureSettled.emplace();
    async::Completer<void> settled = *self->_captureSettled;

    MediaStreamPtr stream;
    std::exception_ptr captureError;
    try {
        stream = co_await self->_capture();
    } catch (...) {
        // Kept instead of rethrown here, so that the settled signal completes on this path as
        // well.
        captureError = std::current_exception();
    }
    if (!captureError && !self->alive()) {
        // Close may have stopped waiting for this capture: the stream is ours to release.
        std::exception_ptr releaseError;
        if (stream) {
            try {
                // releaseOf found _captured empty when it ran during the capture, so nobody else
                // would stop this stream. The settled signal follows only after the release, which
                // keeps a waiting close from finishing earlier, within its limit.
                co_await releaseCapture(stream);
            } catch (...) {
                releaseError = std::current_exception();
            }
        }
        settled.complete();
        if (releaseError) {
            self->_captureCleanupFailed = true;
            std::rethrow_exception(releaseError);
        }
        fail("Screen capture retired");
    }
    settled.complete();
    if (captureError) {
        std::rethrow_exception(captureError);
    }
    // From here the stream belongs to releaseOf. A later failure in this method, such as invalid
    // tracks, leaves it here until the peer is closed.
    self->_captured = stream;

    const std::vector<MediaStreamTrackPtr> tracks = stream ? stream->getTracks() : std::vector<MediaStreamTrackPtr>{};
    MediaStreamTrackPtr video;
    MediaStreamTrackPtr audio;
    QSet<QString> ids;
    // The count must match exactly: two with system audio, otherwise one. A null stream gives an
    // empty list and so fails too.
    bool valid = tracks.size() == (self->_share.includeSystemAudio ? 2u : 1u);
    for (const MediaStreamTrackPtr& track : tracks) {
        if (!track || track->id().isEmpty() || ids.contains(track->id())) {
            valid = false;
            break;
        }
        ids.insert(track->id());
        // Anything that is not video lands on the audio slot for the moment; the next test then
        // rejects kinds other than audio, and a second track of a kind already held.
        MediaStreamTrackPtr& slot = track->kind() == videoKind ? video : audio;
        if (slot || (track->kind() != videoKind && track->kind() != audioKind)) {
            valid = false;
            break;
        }
        slot = track;
    }
    if (!valid || !video || (self->_share.includeSystemAudio != static_cast<bool>(audio))) {
        fail("Invalid screen capture tracks");
    }

    // Video goes first whatever order the capture listed, and each transceiver is awaited before
    // the next, so the media sections are added in a fixed order.
    std::vector<MediaStreamTrackPtr> sending{video};
    if (audio) {
        sending.push_back(audio);
    }
    std::weak_ptr<QuorvelCallScreenPeer> weak = self;
    for (const MediaStreamTrackPtr& track : sending) {
        // A capture stopped from outside, for instance through the system's own control, ends the
        // share. releaseCapture removes this handler before its own stop.
        track->setOnEnded([weak] {
            if (auto peer = weak.lock()) peer->nativeEnded();
        });
        co_await self->_connection->addTransceiver(sendOnly(track, stream));
        self->check();
    }
    self->setStreams(stream, self->_remoteStream);

    const RTCSessionDescription made = co_await self->_connection->createOffer(sendOnlyOfferConstraints());
    self->check();
    CallScreenSignal offer = descriptionSignal("offer", made.sdp);
    // Offers are read with true and answers with false, on both sides; the two readings must come
    // out equal for an answer to pass.
    self->_expectedLayout = callScreenSdpLayout(offer.sdp(), self->_share.includeSystemAudio, true);
    // This starts candidate gathering, so localIce may deliver before the caller holds the offer.
    // Subscribe before calling createOffer.
    co_await self->_connection->setLocalDescription(engineDescription(offer));
    self->check();
    co_return offer;
}

QCoro::Task<CallScreenSignal> QuorvelCallScreenPeer::answerOf(Ptr self, CallScreenSignal offer) {
    self->check();
    // A signal of the wrong type is refused before the attempt is marked, so it does not use up
    // the one answer.
    if (self->_capture || self->_negotiationAttempted || offer.type() != CallScreenSignalType::offer) {
        fail("Screen answer already attempted");
    }
    self->_negotiationAttempted = true;
    self->_expectedLayout = callScreenSdpLayout(offer.sdp(), self->_share.includeSystemAudio, true);
    co_await self->_connection->setRemoteDescription(engineDescription(offer));
    self->check();
    const auto transceivers = co_await self->_connection->getTransceivers();
    self->check();
    if (transceivers.size() != (self->_share.includeSystemAudio ? 2u : 1u)) {
        fail("Invalid screen receivers");
    }
    for (const auto& transceiver : transceivers) {
        // Must precede createAnswer, which writes the transceiver directions into the SDP.
        co_await transceiver->setDirection(quorvel::TransceiverDirection::RecvOnly);
        self->check();
    }
    const RTCSessionDescription made = co_await self->_connection->createAnswer();
    self->check();
    CallScreenSignal answer = descriptionSignal("answer", made.sdp);
    // Checked before the answer is set locally or returned, so one with a different layout reaches
    // neither the engine nor the sharer.
    if (callScreenSdpLayout(answer.sdp(), self->_share.includeSystemAudio, false) != *self->_expectedLayout) {
        fail("Screen answer layout changed");
    }
    co_await self->_connection->setLocalDescription(engineDescription(answer));
    self->check();
    co_return answer;
}

QCoro::Task<void> QuorvelCallScreenPeer::applyAnswerOf(Ptr self, CallScreenSignal answer) {
    self->check();
    // The layout is empty until an offer has been made; the order of the tests keeps it from being
    // dereferenced then.
    if (!self->_capture || answer.type() != CallScreenSignalType::answer || !self->_expectedLayout ||
        callScreenSdpLayout(answer.sdp(), self->_share.includeSystemAudio, false) != *self->_expectedLayout) {
        fail("Invalid screen answer");
    }
    co_await self->_connection->setRemoteDescription(engineDescription(answer));
    self->check();
}

QCoro::Task<void> QuorvelCallScreenPeer::addIceOf(Ptr self, CallScreenSignal ice) {
    self->check();
    if (ice.type() == CallScreenSignalType::iceEnd) {
        co_return;
    }
    // Checked before the conversion, because engineCandidate relies on keys that belong to a
    // candidate signal.
    if (ice.type() != CallScreenSignalType::iceCandidate) {
        fail("Invalid screen ICE");
    }
    co_await self->_connection->addCandidate(engineCandidate(ice));
    self->check();
}

async::Future<void> QuorvelCallScreenPeer::close() {
    if (_closeFuture) {
        return *_closeFuture;
    }
    // Comes first, so running coroutines fail at their next check and late events are ignored. The
    // streams are cleared while their controller is still open, so listeners hear of it.
    _closed = true;
    detachCallbacks();
    setStreams(nullptr, nullptr);
    _closeFuture = async::toFuture(releaseOf(shared_from_this()));
    // Whoever only drops the peer must not see its cleanup failure as unhandled.
    _closeFuture->then({}, [](std::exception_ptr) {});
    return *_closeFuture;
}

// A race between the capture and the timer: settling after 3 seconds cancels the timer and
// completes then, while an unanswered picker completes it at 10 seconds. The loser finds the
// completer done and leaves it. A failure of the awaited future counts as settled.
async::Future<void> QuorvelCallScreenPeer::boundedSettle(async::Future<void> settled, async::Clock& clock) {
    async::Completer<void> bounded;
    auto timer = std::shared_ptr<async::Timer>(clock.createTimer(captureSettleLimit, [bounded]() mutable {
        if (!bounded.isCompleted()) bounded.complete();
    }));
    auto finish = [bounded, timer]() mutable {
        timer->cancel();
        if (!bounded.isCompleted()) bounded.complete();
    };
    settled.then(finish, [finish](std::exception_ptr) mutable { finish(); });
    return bounded.future();
}

QCoro::Task<void> QuorvelCallScreenPeer::releaseOf(Ptr self) {
    // Taken out of the member, so this release is the only one holding the stream for cleanup.
    MediaStreamPtr captured = std::exchange(self->_captured, nullptr);

    // The tasks start as they are created, so cancelling, closing and stopping the capture are all
    // under way before the first is awaited; a slow one does not delay the start of the others.
    std::vector<QCoro::Task<bool>> steps;
    if (self->_cancel) {
        steps.push_back(failedCancelling(self->_cancel));
    }
    steps.push_back(failedRunning(closeConnection(self->_connection)));
    if (captured) {
        steps.push_back(failedRunning(releaseCapture(captured)));
    }
    bool failed = false;
    for (auto& step : steps) {
        // The await stands on the left of the || on purpose: with failed first, an earlier failure
        // would short-circuit and leave the remaining steps unawaited.
        failed = (co_await std::move(step)) || failed;
    }

    // Set only by offerOf, so a watcher skips the wait. A capture that has already settled costs
    // no delay.
    if (self->_captureSettled) {
        co_await waitFor(boundedSettle(self->_captureSettled->future(), *self->_clock));
    }
    failed = failed || self->_captureCleanupFailed;
    try {
        co_await self->_connection->dispose();
    } catch (...) {
        failed = true;
    }
    // Closed whether or not a step failed, and before the error is thrown, so listeners get the
    // end of their streams either way.
    self->_localIce.close();
    self->_ended.close();
    self->_streamsChanged.close();
    if (failed) {
        fail("Screen cleanup failed");
    }
}

// Goes through all tracks and the stream even when one of them fails, and reports a single failure
// at the end. The stream must not be null; both callers test it first.
QCoro::Task<void> QuorvelCallScreenPeer::releaseCapture(MediaStreamPtr stream) {
    bool failed = false;
    for (const MediaStreamTrackPtr& track : stream->getTracks()) {
        // Removed before the stop, so that our own stop is not taken for an ended capture.
        track->setOnEnded(nullptr);
        try {
            co_await track->stop();
        } catch (...) {
            failed = true;
        }
    }
    try {
        co_await stream->dispose();
    } catch (...) {
        failed = true;
    }
    if (failed) {
        fail("Screen capture cleanup failed");
    }
}

}  // namespace trivalo::calls
