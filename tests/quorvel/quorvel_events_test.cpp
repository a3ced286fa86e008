/*
 * Feeds hand-built engine events through a fake engine's channels and checks what a peer
 * connection, its data channel and the general event stream make of them. A fixture connects first
 * and hooks callbacks that append text lines to one shared log, so a test compares both the
 * content and the order of what was reported. Connection and data channel events are expected to
 * have taken effect by the time emitEvent returns, while general events wait for a microtask
 * flush. The teardown tests also read the fake engine's recorded requests, because listening has
 * to stop before the engine is told to release the object.
 */
#include "quorvel_test_support.h"

#include "quorvel/webrtc.h"

#include <QStringList>

namespace trivalo::quorvel {
namespace {

using Reply = FakeQuorvelEngine::Reply;

// The name ends in the connection's id, so these tests depend on connect() yielding the connection
// "pc1". The same id comes back in the renderer identities and in the request arguments checked
// further down.
const QString pcChannel = QStringLiteral("Quorvel/peerConnectionEventpc1");

// Keeps the vector's order, so comparisons built on it are order-sensitive. No tracks gives an
// empty string.
QString trackIds(const std::vector<MediaStreamTrackPtr>& tracks) {
    QStringList ids;
    for (const auto& track : tracks) ids << track->id();
    return ids.join(QLatin1Char(','));
}

// Renders streams and their tracks as one comparable line: stream "s" with a1 and v2 followed by
// stream "other" with v3 becomes "s[a1,v2] other[v3]". An empty list gives an empty string, and a
// stream without tracks still shows, as "s[]".
QString streamsText(const std::vector<MediaStreamPtr>& streams) {
    QStringList texts;
    for (const auto& stream : streams) texts << stream->id() + QStringLiteral("[") + trackIds(stream->getTracks()) + QStringLiteral("]");
    return texts.join(QLatin1Char(' '));
}

EncodableMap addTrackEvent(const QString& streamId, const QString& trackId, const QString& kind) {
    return EncodableMap{{"event", "onAddTrack"}, {"streamId", streamId}, {"track", trackMap(trackId, kind)}};
}

// Every connection callback writes one line; the lines are checked right after emitEvent returns,
// so whatever they hold happened inside the channel callback.
class QuorvelEventsTest : public QuorvelTest {
protected:
    // A failed assertion here keeps the test body from running, so tests can use pc without
    // checking it. onTrack is left unset on purpose; the test for track events relies on that for
    // its first step.
    void SetUp() override {
        pc = connect();
        ASSERT_TRUE(pc);
        pc->onConnectionState = [this](RTCPeerConnectionState state) { log << "connection " + toWire(state); };
        pc->onIceGatheringState = [this](RTCIceGatheringState state) { log << "gathering " + toWire(state); };
        pc->onIceCandidate = [this](const RTCIceCandidate& candidate) {
            // An absent field prints as "-", which keeps a missing line index apart from index 0.
            log << QStringLiteral("candidate %1 %2 %3")
                       .arg(candidate.candidate.value_or("-"), candidate.sdpMid.value_or("-"),
                            candidate.sdpMLineIndex ? QString::number(*candidate.sdpMLineIndex) : QStringLiteral("-"));
        };
        pc->onRemoveTrack = [this](const MediaStreamPtr& stream, const MediaStreamTrackPtr& track) {
            // What the stream holds at the moment the owner hears of the removal.
            log << QStringLiteral("removed %1 from %2 holding [%3]").arg(track->id(), stream->id(), trackIds(stream->getTracks()));
        };
        pc->onDataChannel = [this](const RTCDataChannelPtr& channel) { log << "data channel " + channel->label(); };
    }

    // The expectation covers delivery to a listener and nothing more: a malformed event passes it
    // too. After a dispose nobody listens, so a test must then call emitEvent directly and expect
    // false.
    void raise(const EncodableMap& event) { EXPECT_TRUE(engine.emitEvent(pcChannel, event)); }

    // The fixture's strong reference. One test resets it inside a callback and expects the
    // connection to be destroyed, so no other lasting reference may be kept here.
    RTCPeerConnectionPtr pc;
    QStringList log;
};

// The cases share one connection and run in order, so the states stored by one case carry over
// into the next. The final checks depend on that order.
TEST_F(QuorvelEventsTest, ConnectionEventsReachTheirCallbacksInsideTheChannelCallback) {
    struct Case {
        const char* name;
        EncodableMap event;
        // Lines expected from this event alone, as the log is cleared before each case. Empty
        // means that none of the fixture's callbacks may fire.
        QStringList log;
    };
    // A state word that is not recognised is still reported, as a fallback: "weird" becomes closed
    // and "unknown" becomes new. An empty candidate map is valid as well and reaches the owner
    // with all three fields unset.
    const std::vector<Case> cases = {
        {"connection state", {{"event", "peerConnectionState"}, {"state", "connected"}}, {"connection connected"}},
        {"unknown connection state", {{"event", "peerConnectionState"}, {"state", "weird"}}, {"connection closed"}},
        {"gathering", {{"event", "iceGatheringState"}, {"state", "complete"}}, {"gathering complete"}},
        {"unknown gathering state", {{"event", "iceGatheringState"}, {"state", "unknown"}}, {"gathering new"}},
        {"candidate",
         {{"event", "onCandidate"}, {"candidate", EncodableMap{{"candidate", "candidate:1 relay"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}},
         {"candidate candidate:1 relay 0 0"}},
        {"end of candidates", {{"event", "onCandidate"}, {"candidate", EncodableMap{}}}, {"candidate - - -"}},
        {"signaling state", {{"event", "signalingState"}, {"state", "have-local-offer"}}, {}},
        {"ICE connection state", {{"event", "iceConnectionState"}, {"state", "checking"}}, {}},
        {"renegotiation", {{"event", "onRenegotiationNeeded"}}, {}},
        {"selected pair", {{"event", "onSelectedCandidatePairChanged"}, {"candidate", 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        raise(c.event);
        EXPECT_EQ(log, c.log);
    }
    // The fallback is stored, not just reported: connected was overwritten by "weird" and complete
    // by "unknown". The signaling and ICE connection events that came later must leave both values
    // alone.
    EXPECT_EQ(pc->connectionState(), RTCPeerConnectionState::Closed);
    EXPECT_EQ(pc->iceGatheringState(), RTCIceGatheringState::New);
}

TEST_F(QuorvelEventsTest, EventsBeforeACallbackIsSetAreLostButTheLastStatesAreKept) {
    // Puts the connection in the position of one whose owner has not set these callbacks yet. An
    // empty callback must be skipped without skipping the state update.
    pc->onConnectionState = nullptr;
    pc->onIceGatheringState = nullptr;
    raise({{"event", "peerConnectionState"}, {"state", "failed"}});
    raise({{"event", "iceGatheringState"}, {"state", "gathering"}});
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(pc->connectionState(), RTCPeerConnectionState::Failed);
    EXPECT_EQ(pc->iceGatheringState(), RTCIceGatheringState::Gathering);
}

// Replacement works per stream and per kind: a second video track pushes out the first, while the
// audio track stays.
TEST_F(QuorvelEventsTest, ARenegotiatedTrackReplacesTheOldOneOfItsKindAfterTellingTheOwner) {
    raise(addTrackEvent("s", "a1", "audio"));
    raise(addTrackEvent("s", "v1", "video"));
    EXPECT_TRUE(log.isEmpty()) << "a new stream and new kinds raise nothing";
    EXPECT_EQ(streamsText(pc->remoteStreams()), QStringLiteral("s[a1,v1]"));

    raise(addTrackEvent("s", "v2", "video"));
    // At the callback v1 has already left the stream and v2 has not joined it yet, so the owner
    // sees [a1]. This differs from a removal asked for by the engine, where the track is still
    // held during the callback.
    EXPECT_EQ(log, QStringList{"removed v1 from s holding [a1]"});
    EXPECT_EQ(streamsText(pc->remoteStreams()), QStringLiteral("s[a1,v2]"));
    // The identity combines the domain, the connection id and the track id, so after a replacement
    // it must name v2 and not the track it displaced.
    const NativeRendererTrackIdentity identity = pc->remoteStreams()[0]->videoTracks()[0]->rendererIdentity();
    EXPECT_EQ(identity, (NativeRendererTrackIdentity{NativeRendererTrackDomain::Remote, QStringLiteral("pc1"), QStringLiteral("v2")}));

    // A video track under another stream id creates that stream and evicts nothing from "s".
    raise(addTrackEvent("other", "v3", "video"));
    EXPECT_EQ(streamsText(pc->remoteStreams()), QStringLiteral("s[a1,v2] other[v3]"));
}

TEST_F(QuorvelEventsTest, RemovingATrackTellsTheOwnerBeforeTheStreamLetsItGo) {
    raise(addTrackEvent("s", "a1", "audio"));
    raise(addTrackEvent("s", "v1", "video"));

    // An id that no stream holds is ignored: no callback and no change to the streams.
    raise({{"event", "onRemoveTrack"}, {"trackId", "nobody"}});
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(streamsText(pc->remoteStreams()), QStringLiteral("s[a1,v1]"));

    // The log must show [a1,v1], which proves that the callback ran while a1 was still in the
    // stream. The stream is down to v1 only once the event has been handled.
    raise({{"event", "onRemoveTrack"}, {"trackId", "a1"}});
    EXPECT_EQ(log, QStringList{"removed a1 from s holding [a1,v1]"});
    EXPECT_EQ(streamsText(pc->remoteStreams()), QStringLiteral("s[v1]"));
}

// Were the repeated stream kept as a second entry, a1 would be found in both and the owner would
// be told twice about one removal.
TEST_F(QuorvelEventsTest, AStreamAddedTwiceIsHeldOnceSoATrackRemovalIsReportedOnce) {
    const EncodableMap added{{"event", "onAddStream"},
                             {"streamId", "s"},
                             {"audioTracks", EncodableList{trackMap("a1", "audio")}},
                             {"videoTracks", EncodableList{}}};
    raise(added);
    raise(added);
    EXPECT_EQ(streamsText(pc->remoteStreams()), QStringLiteral("s[a1]"));
    raise({{"event", "onRemoveTrack"}, {"trackId", "a1"}});
    EXPECT_EQ(log, QStringList{"removed a1 from s holding [a1]"});

    // The list must end up empty, so a leftover duplicate of "s" would show here too.
    raise({{"event", "onRemoveStream"}, {"streamId", "s"}});
    EXPECT_TRUE(pc->remoteStreams().empty());
}

TEST_F(QuorvelEventsTest, TrackEventsAreParsedWholeAndReachOnlyASetCallback) {
    const EncodableMap stream{{"streamId", "rs"},
                              {"ownerTag", "pc1"},
                              {"audioTracks", EncodableList{}},
                              {"videoTracks", EncodableList{trackMap("v1", "video")}}};
    const EncodableMap event{{"event", "onTrack"},
                             {"streams", EncodableList{stream}},
                             {"transceiver", transceiverMap("t1", "recvonly")},
                             {"receiver", receiverMap("r1", trackMap("v1", "video"))},
                             {"track", trackMap("v1", "video")}};
    // With no callback set the event is not kept for later: the list filled below starts from the
    // next raise. It must not add "rs" to the remote streams either.
    raise(event);  // nobody listens yet: nothing happens
    EXPECT_TRUE(pc->remoteStreams().empty());

    std::vector<RTCTrackEvent> seen;
    pc->onTrack = [&seen](const RTCTrackEvent& trackEvent) { seen.push_back(trackEvent); };
    raise(event);
    // The transceiver is optional: without it the event is still delivered, with a null pointer in
    // its place.
    raise(with(event, "transceiver", std::nullopt));
    // A receiver of the wrong shape fails the event: the owner hears nothing of it.
    raise(with(event, "receiver", EncodableValue(EncodableMap{{"receiverId", "r2"}})));
    // Three events were raised after the callback was set, and the one whose receiver has no track
    // must be missing. The assertion is fatal because the lines below index into the list.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].receiver->receiverId(), QStringLiteral("r1"));
    EXPECT_EQ(seen[0].track->rendererIdentity(),
              (NativeRendererTrackIdentity{NativeRendererTrackDomain::Remote, QStringLiteral("pc1"), QStringLiteral("v1")}));
    EXPECT_EQ(streamsText(seen[0].streams), QStringLiteral("rs[v1]"));
    ASSERT_TRUE(seen[0].transceiver);
    EXPECT_EQ(seen[0].transceiver->transceiverId(), QStringLiteral("t1"));
    EXPECT_EQ(seen[1].transceiver, nullptr);
}

// An event has to be parsed completely before anything is changed, so a bad field found late
// cannot leave a half-applied update behind.
TEST_F(QuorvelEventsTest, AMalformedEventChangesNothingAndLaterEventsAreStillHandled) {
    raise(addTrackEvent("s", "v1", "video"));
    // Each entry breaks one thing, such as a missing field or a value of the wrong type. The first
    // would replace v1 if it were applied in part, and the added stream has a good audio track
    // ahead of its broken video track, so "t" must not appear with audio alone. A numeric state is
    // rejected, unlike an unknown state word, which falls back to closed.
    const std::vector<EncodableMap> malformed = {
        with(addTrackEvent("s", "v2", "video"), "track", EncodableValue(with(trackMap("v2", "video"), "enabled", std::nullopt))),
        {{"event", "peerConnectionState"}, {"state", 3}},
        {{"event", "onCandidate"}, {"candidate", EncodableMap{{"sdpMLineIndex", "0"}}}},
        {{"event", "onRemoveTrack"}},
        {{"event", "didOpenDataChannel"}, {"id", "1"}, {"label", "x"}, {"quorvelId", "dc"}},
        {{"event", "onAddStream"}, {"streamId", "t"}, {"audioTracks", EncodableList{trackMap("a", "audio")}},
         {"videoTracks", EncodableList{with(trackMap("b", "video"), "label", std::nullopt)}}},
        {{"state", "connected"}},
    };
    for (const EncodableMap& event : malformed) {
        // The cases have no names, so the event's own text identifies the one that failed.
        SCOPED_TRACE(EncodableValue(event).debugString().toStdString());
        raise(event);
        EXPECT_TRUE(log.isEmpty());
        EXPECT_EQ(streamsText(pc->remoteStreams()), QStringLiteral("s[v1]"));
        // No valid state has arrived yet, so the value must still be unset; a fallback state here
        // would mean the numeric one had been accepted.
        EXPECT_EQ(pc->connectionState(), std::nullopt);
        EXPECT_EQ(pc->dataChannel(), nullptr);
    }
    // Shows that the connection is still listening after all the rejected events.
    raise({{"event", "peerConnectionState"}, {"state", "connected"}});
    EXPECT_EQ(log, QStringList{"connection connected"});
}

TEST_F(QuorvelEventsTest, ARemoteDataChannelDeliversItsEventsInsideItsOwnChannelCallback) {
    raise({{"event", "didOpenDataChannel"}, {"id", 1}, {"label", "bootstrap"}, {"quorvelId", "dc9"}});
    EXPECT_EQ(log, QStringList{"data channel bootstrap"});
    const RTCDataChannelPtr channel = pc->dataChannel();
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->state(), RTCDataChannelState::Open);
    // Built from the connection id "pc1" and the engine's id "dc9", not from the numeric id 1.
    // That numeric id can change or become null later, as the cases below show, so it could not
    // serve as a stable name.
    const QString channelName = QStringLiteral("Quorvel/dataChannelEventpc1dc9");
    EXPECT_TRUE(engine.isListened(channelName));

    QStringList seen;
    channel->onDataChannelState = [&seen](RTCDataChannelState state) { seen << "callback " + toWire(state); };
    channel->onMessage = [&seen](const RTCDataChannelMessage& message) {
        seen << (message.isBinary ? "callback bytes " + QString::fromLatin1(std::get<QByteArray>(message.data).toHex())
                                  : "callback text " + std::get<QString>(message.data));
    };
    // Set by the done handler of the state stream, which should fire when the channel is closed.
    bool streamsDone = false;
    async::ScopedSubscription states = channel->stateChangeStream().listen(
        [&seen](RTCDataChannelState state) { seen << "stream " + toWire(state); }, {}, [&streamsDone] { streamsDone = true; });
    async::ScopedSubscription messages = channel->messageStream().listen(
        [&seen](const RTCDataChannelMessage&) { seen << QStringLiteral("stream message"); });

    struct Case {
        const char* name;
        EncodableMap event;
        QStringList seen;
        // The channel's id expected after the event. Cases that leave the id alone repeat the
        // value of the case before them.
        std::optional<int64_t> id;
    };
    // Order matters, because the id carries over: 4, then cleared by null, then 2. The two
    // messages whose data does not match their type carry id 3 yet leave it at 2, so a rejected
    // message must not update the id. For accepted events the callback comes before the stream
    // listener.
    const std::vector<Case> cases = {
        {"closing", {{"event", "dataChannelStateChanged"}, {"id", 4}, {"state", "closing"}}, {"callback closing", "stream closing"}, 4},
        {"unknown state", {{"event", "dataChannelStateChanged"}, {"id", nullptr}, {"state", "odd"}}, {"callback closed", "stream closed"}, std::nullopt},
        {"text", {{"event", "dataChannelReceiveMessage"}, {"id", 2}, {"type", "text"}, {"data", "hi"}}, {"callback text hi", "stream message"}, 2},
        {"binary", {{"event", "dataChannelReceiveMessage"}, {"id", 2}, {"type", "binary"}, {"data", QByteArray("\x01\x02", 2)}},
         {"callback bytes 0102", "stream message"}, 2},
        {"binary sent as text", {{"event", "dataChannelReceiveMessage"}, {"id", 3}, {"type", "binary"}, {"data", "hi"}}, {}, 2},
        {"text sent as bytes", {{"event", "dataChannelReceiveMessage"}, {"id", 3}, {"type", "text"}, {"data", QByteArray("x")}}, {}, 2},
        {"buffered amount", {{"event", "dataChannelBufferedAmountChange"}, {"bufferedAmount", 10}}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        EXPECT_TRUE(engine.emitEvent(channelName, c.event));
        // The clock is not advanced between emitting and checking, so the stream listeners must
        // run inside the channel callback as well.
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(channel->id(), c.id);
    }

    // Drops the requests made during setup, so the indexes below count from the close.
    engine.clearRequests();
    auto closed = run(channel->close());
    EXPECT_TRUE(closed->value);
    EXPECT_TRUE(streamsDone);
    // The cancel has to come first, so that the channel no longer listens when the engine closes
    // its side. The close request needs both ids to address the channel.
    ASSERT_EQ(engine.requests().size(), 2u);
    EXPECT_EQ(engine.requests()[0].channel, channelName);
    EXPECT_EQ(engine.requests()[0].method, QStringLiteral("cancel"));
    EXPECT_EQ(engine.requests()[1].method, QStringLiteral("dataChannelClose"));
    EXPECT_EQ(engine.requests()[1].arguments, EncodableValue(EncodableMap{{"peerConnectionId", "pc1"}, {"dataChannelId", "dc9"}}));
    // False means nobody is listening on the channel any more.
    EXPECT_FALSE(engine.emitEvent(channelName, EncodableMap{{"event", "dataChannelStateChanged"}, {"state", "open"}}));
}

TEST_F(QuorvelEventsTest, CloseKeepsListeningAndDisposeStopsListeningBeforeTheEngineReleasesTheConnection) {
    auto closed = run(pc->close());
    EXPECT_TRUE(closed->value);
    // After close() the connection must still hear the engine's final "closed" event. The raise
    // helper itself fails if listening has already stopped.
    raise({{"event", "peerConnectionState"}, {"state", "closed"}});
    EXPECT_EQ(log, QStringList{"connection closed"});

    engine.clearRequests();
    auto disposed = run(pc->dispose());
    EXPECT_TRUE(disposed->value);
    // Exactly two requests, in this order: if the release came before the cancel, the connection
    // would still be listening while the engine lets it go.
    ASSERT_EQ(engine.requests().size(), 2u);
    EXPECT_EQ(engine.requests()[0].channel, pcChannel);
    EXPECT_EQ(engine.requests()[0].method, QStringLiteral("cancel"));
    EXPECT_EQ(engine.requests()[1].method, QStringLiteral("peerConnectionDispose"));
    EXPECT_EQ(engine.requests()[1].arguments, EncodableValue(EncodableMap{{"peerConnectionId", "pc1"}}));
    EXPECT_FALSE(engine.emitEvent(pcChannel, EncodableMap{{"event", "peerConnectionState"}, {"state", "connected"}}));
}

TEST_F(QuorvelEventsTest, TheOwnerMayLetGoOfTheConnectionInsideACallback) {
    std::weak_ptr<RTCPeerConnectionNative> weak = pc;
    // The running closure is stored in the connection that it releases, and it still uses its
    // captured pointer after the reset. Whoever invokes the callback therefore has to keep the
    // connection alive until it returns.
    pc->onConnectionState = [this](RTCPeerConnectionState) {
        pc.reset();
        log << QStringLiteral("released");
    };
    raise({{"event", "peerConnectionState"}, {"state", "failed"}});
    EXPECT_EQ(log, QStringList{"released"});
    // That protection must be temporary: once the event is handled, nothing may hold the
    // connection any longer.
    EXPECT_TRUE(weak.expired());
}

TEST_F(QuorvelEventsTest, GeneralEventsArriveAfterTheChannelCallbackInArrivalOrder) {
    QStringList seen;
    // Each event arrives wrapped in a map with a single entry, keyed by the event's name and
    // holding the whole event. The fatal assertion leaves just this lambda, not the test.
    async::ScopedSubscription subscription = QuorvelEventChannel::instance().stream().listen([&seen](const EncodableMap& wrapped) {
        ASSERT_EQ(wrapped.size(), 1u);
        seen << wrapped.begin()->first.get<QString>() + QStringLiteral(" ") + wrapped.begin()->second.debugString();
    });
    // Lets the pending work of the subscription run; the next line makes sure the channel is
    // listened to before anything is emitted.
    clock.pump();
    ASSERT_TRUE(engine.isListened(eventChannelName));
    // The counter belongs to a shared instance and may already have counted events from other
    // tests, so only its growth is compared.
    const int64_t logsBefore = NativeLogsListener::instance().logEventsSeen();

    EXPECT_TRUE(engine.emitEvent(eventChannelName, EncodableMap{{"event", "onDeviceChange"}}));
    // This event's name is not a string and the next one is not a map. Both reach the listener, so
    // emitEvent returns true, but neither may show up in the stream.
    EXPECT_TRUE(engine.emitEvent(eventChannelName, EncodableMap{{"event", 5}}));
    EXPECT_TRUE(engine.emitEvent(eventChannelName, EncodableValue("not a map")));
    EXPECT_TRUE(engine.emitEvent(eventChannelName, EncodableMap{{"event", "desktopSourceRemoved"}, {"id", "w1"}}));
    EXPECT_TRUE(engine.emitEvent(eventChannelName, EncodableMap{{"event", "onLogData"}, {"data", "x"}}));
    EXPECT_TRUE(seen.isEmpty()) << "delivered inside the channel callback";
    clock.flushMicrotasks();
    // Five events went in and three come out, in arrival order, with the two unusable ones leaving
    // no gap or placeholder.
    EXPECT_EQ(seen, (QStringList{EncodableValue(EncodableMap{{"event", "onDeviceChange"}}).debugString().prepend("onDeviceChange "),
                                 EncodableValue(EncodableMap{{"event", "desktopSourceRemoved"}, {"id", "w1"}}).debugString().prepend("desktopSourceRemoved "),
                                 EncodableValue(EncodableMap{{"event", "onLogData"}, {"data", "x"}}).debugString().prepend("onLogData ")}));
    // The log event is counted once by the log listener and also appears in the general stream, so
    // handling it there does not consume it.
    EXPECT_EQ(NativeLogsListener::instance().logEventsSeen(), logsBefore + 1);

    // An error from the engine's side does not end the general events.
    seen.clear();
    EXPECT_TRUE(engine.emitError(eventChannelName, QStringLiteral("E"), QStringLiteral("hiccup")));
    EXPECT_TRUE(engine.emitEvent(eventChannelName, EncodableMap{{"event", "onWindowsAudioOutputStateChanged"}}));
    clock.flushMicrotasks();
    // One entry means the error itself added nothing and the event after it still came through.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("onWindowsAudioOutputStateChanged ")));
}

}  // namespace
}  // namespace trivalo::quorvel
