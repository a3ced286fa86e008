/*
 * Drives a screen share peer against a scripted engine and a fake clock, from creation through
 * offer, answer, ICE and remote tracks to the release of its resources. The fixture creates a peer
 * as sharer or watcher and writes its ICE, end and capture-cancel events into one log. Tests feed
 * engine events through raise() and settle the screen picker through a completer, then compare the
 * log and the ordered release requests. Where steps must interleave, an operation is begun with
 * start() and moved on by pumping or advancing the clock.
 */
#include "features/calls/data/quorvel_call_screen_peer.h"

#include "quorvel/quorvel_test_support.h"

#include "screen_sdp_samples.h"

#include <QStringList>

#include <chrono>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using quorvel::EncodableList;
using quorvel::EncodableMap;
using quorvel::EncodableValue;
using quorvel::MediaStreamPtr;
using Reply = quorvel::FakeQuorvelEngine::Reply;
using PeerPtr = std::shared_ptr<QuorvelCallScreenPeer>;

const QString connectionId = QStringLiteral("pc1");
// Built from connectionId, so it must stay below it: globals of one source file are initialized in
// the order of their definitions.
const QString events = QStringLiteral("Quorvel/peerConnectionEvent") + connectionId;

CallTurnCredentials credentialsExpiringAt(const QString& expiresAt) {
    return CallTurnCredentials({QStringLiteral("turn:relay.example:3478")}, QStringLiteral("1704070800:u"),
                               QStringLiteral("c2VjcmV0"), expiresAt);
}

// The fake clock starts at 2024-01-01T00:00:00Z.
CallTurnCredentials liveCredentials() {
    // One hour after the clock's start, so a peer made with these credentials passes the expiry
    // check at creation.
    return credentialsExpiringAt(QStringLiteral("2024-01-01T01:00:00.000Z"));
}

// Wraps a future in a task, the form that run() and start() are given here. The future is taken by
// value so that the suspended coroutine keeps its own copy.
QCoro::Task<void> waitFor(async::Future<void> future) {
    co_await future;
}

QCoro::Task<CallScreenSignal> awaited(async::Future<CallScreenSignal> future) {
    co_return co_await future;
}

CallScreenSignal signalOf(const char* type, const QString& text) {
    return CallScreenSignal::fromJson(Json{{"type", type}, {"sdp", text.toStdString()}});
}

CallScreenSignal candidateSignal(const char* text) {
    return CallScreenSignal::fromJson(
        Json{{"type", "iceCandidate"}, {"candidate", text}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}});
}

// Turns a stored failure into text to compare. The pointer must not be null, since rethrowing a
// null exception_ptr is undefined; anything that is not an Exception becomes "other".
QString messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& failure) {
        return failure.message();
    } catch (...) {
        return QStringLiteral("other");
    }
}

// Builds what the screen picker would return. Tracks are added in the order given, which lets a
// test put audio before video and see whether the peer reorders them.
MediaStreamPtr localStream(const QString& id, const QList<std::pair<QString, QString>>& tracks) {
    auto stream = std::make_shared<quorvel::MediaStreamNative>(id, quorvel::localOwnerTag);
    for (const auto& [trackId, kind] : tracks) {
        stream->addTrack(std::make_shared<quorvel::MediaStreamTrackNative>(trackId, trackId, kind, true,
                                                                           quorvel::localOwnerTag, EncodableMap{}));
    }
    return stream;
}

EncodableMap candidateEvent(const QString& candidate) {
    return EncodableMap{{"event", "onCandidate"},
                        {"candidate", EncodableMap{{"candidate", candidate}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}};
}

EncodableMap stateEvent(const char* name, const char* state) {
    return EncodableMap{{"event", name}, {"state", state}};
}

// The owner tag is the connection id, which marks the stream as remote, unlike localStream() with
// its local tag.
EncodableMap remoteStreamMap(const QString& id, EncodableList audio, EncodableList video) {
    return EncodableMap{{"streamId", id}, {"ownerTag", connectionId}, {"audioTracks", audio}, {"videoTracks", video}};
}

// The same track map goes into both the receiver and the event, and the receiver id is derived
// from the track id: "rv" gives "rv-r". The streams are passed separately so that a test can make
// them disagree with the track.
EncodableMap trackEvent(const QString& trackId, const QString& kind, EncodableList streams) {
    const EncodableMap track = quorvel::trackMap(trackId, kind);
    return EncodableMap{{"event", "onTrack"},
                        {"streams", streams},
                        {"receiver", quorvel::receiverMap(trackId + "-r", track)},
                        {"track", track}};
}

// Holds one peer at a time along with the switches a test turns: current is the consent the peer
// asks for, and capturing is the pending answer of the picker.
class QuorvelCallScreenPeerTest : public quorvel::QuorvelTest {
protected:
    // A capture still running holds close() back, so the clock is moved by the whole settle limit
    // to let it finish before the fixture goes away. Closing a peer that is already closed is
    // harmless, as close() can be repeated.
    void TearDown() override {
        if (peer) {
            peer->close();
            clock.advance(QuorvelCallScreenPeer::captureSettleLimit);
        }
        clock.pump();
    }

    // A peer for the share, on connection "pc1"; the engine log is cleared after it.
    std::shared_ptr<quorvel::Outcome<PeerPtr>> create(CallScreenPeerShare share, bool withCapture,
                                                       bool withCancel = false,
                                                       CallTurnCredentials credentials = liveCredentials()) {
        // The id returned here must equal the one in the events channel name, or raised events
        // would not reach this peer.
        engine.script(QStringLiteral("createPeerConnection"),
                      Reply::success(EncodableMap{{"peerConnectionId", connectionId}}));
        // Left empty unless asked for, because creation tells a missing callback from a present
        // one when it checks the role.
        QuorvelCallScreenPeer::Capture capture;
        if (withCapture) {
            capture = [this] {
                ++captures;
                // The capture stays pending until the test completes capturing. The member is read
                // at call time, so a completer replaced before the offer is the one used.
                return capturing.future();
            };
        }
        QuorvelCallScreenPeer::CancelCapture cancel;
        if (withCancel) {
            cancel = [this] {
                log << "cancel";
                return async::Future<void>::ready();
            };
        }
        // Consent is passed as a callback over the member, so a test can withdraw it while
        // creation is still under way.
        auto outcome = run(QuorvelCallScreenPeer::create(share, capture, cancel, {}, credentials,
                                                         [this] { return current; }, clock));
        // A refused creation has no value; peer and the subscriptions then stay as they were.
        if (outcome->value) {
            peer = *outcome->value;
            iceLog = peer->localIce().listen([this](const CallScreenSignal& ice) {
                // An iceEnd signal carries no candidate field, so the type is tested before the
                // field is read.
                log << (ice.type() == CallScreenSignalType::iceEnd
                            ? QStringLiteral("iceEnd")
                            : QStringLiteral("ice ") + QString::fromStdString(ice.json()["candidate"].get<std::string>()));
            });
            endLog = peer->ended().listen([this](const std::monostate&) { log << "ended"; });
        }
        return outcome;
    }

    // The share fields are accepted, sharer and system audio, in that order. A sharer needs a
    // capture callback, and gets a cancel callback too so that the log shows when close() uses it.
    void sharer(bool audio = false) {
        ASSERT_TRUE(create({true, true, audio}, true, true)->value);
        // Drops the creation requests, so later call counts and releases() cover just what the
        // test itself causes.
        engine.clearRequests();
    }

    // A watcher must be created with neither capture nor cancel; either one is refused as a role
    // mismatch.
    void watcher(bool audio = false) {
        ASSERT_TRUE(create({true, false, audio}, false)->value);
        engine.clearRequests();
    }

    void raise(const EncodableMap& event) { EXPECT_TRUE(engine.emitEvent(events, event)); }

    // The release requests of the log, in order.
    QStringList releases() const {
        // Repeats are kept, so a stream of two tracks shows as two trackDispose entries, and the
        // order of the list is the order in which the engine was asked.
        QStringList names;
        for (const QString& name : engine.methodNames()) {
            if (name == "peerConnectionClose" || name == "trackDispose" || name == "streamDispose" ||
                name == "peerConnectionDispose") {
                names << name;
            }
        }
        return names;
    }

    bool current = true;
    int captures = 0;
    async::Completer<MediaStreamPtr> capturing;
    PeerPtr peer;
    QStringList log;
    // Declared after log and peer, so both subscriptions are destroyed before the log their
    // callbacks write to.
    async::ScopedSubscription iceLog;
    async::ScopedSubscription endLog;
};

TEST_F(QuorvelCallScreenPeerTest, TheConnectionIsRelayOnlyWithOneServerAndKeysInOrder) {
    // Uses create() directly because sharer() would clear the request whose arguments are read
    // next.
    ASSERT_TRUE(create({true, true, false}, true)->value);
    const EncodableMap config = engine.lastArguments("createPeerConnection").get<EncodableMap>().value("configuration").get<EncodableMap>();
    QStringList keys;
    // Iterating shows the order of the keys as well as their presence; the lookups by name below
    // would not notice a changed order or an extra key.
    for (const auto& [key, value] : config) keys << key.get<QString>();
    EXPECT_EQ(keys, (QStringList{"iceServers", "iceTransportPolicy", "bundlePolicy", "sdpSemantics"}));
    EXPECT_EQ(config.value("iceTransportPolicy"), EncodableValue("relay"));
    EXPECT_EQ(config.value("bundlePolicy"), EncodableValue("max-bundle"));
    EXPECT_EQ(config.value("sdpSemantics"), EncodableValue("unified-plan"));
    const EncodableMap server{{"urls", EncodableList{"turn:relay.example:3478"}},
                              {"username", "1704070800:u"},
                              {"credential", "c2VjcmV0"}};
    EXPECT_EQ(config.value("iceServers"), EncodableValue(EncodableList{server}));
}

TEST(CallScreenPeerShareTest, TheRoleAndAudioComeFromTheAcceptedShare) {
    const QString me = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
    const QString other = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
    const auto stateOf = [&](CallScreenShareStatus status, const QString& requester, bool audio) {
        CallScreenState state{CallScreenContext(QStringLiteral("cccccccccccccccccccccccc"), me, other, 3, 2), 4, status,
                              CallScreenShare{}};
        // The requester is the one who shares. With requester "me" the target becomes the other
        // user and sharer is true; with the other user as requester the roles swap.
        state.share->requesterUserId = requester;
        state.share->targetUserId = requester == me ? other : me;
        state.share->includeSystemAudio = audio;
        return state;
    };
    struct Case {
        CallScreenState state;
        bool accepted;
        bool sharer;
        bool audio;
    };
    // The pending row still reports sharer as true: the role follows the requester, and acceptance
    // is a separate flag.
    const std::vector<Case> cases{
        {stateOf(CallScreenShareStatus::accepted, me, true), true, true, true},
        {stateOf(CallScreenShareStatus::accepted, other, false), true, false, false},
        {stateOf(CallScreenShareStatus::pending, me, false), false, true, false},
    };
    for (const Case& c : cases) {
        const CallScreenPeerShare share = CallScreenPeerShare::of(c.state);
        EXPECT_EQ(share.accepted, c.accepted);
        EXPECT_EQ(share.sharer, c.sharer);
        EXPECT_EQ(share.includeSystemAudio, c.audio);
    }
    // The status stays accepted while the share is removed, which shows that the status alone is
    // not enough to count as accepted.
    CallScreenState idle = stateOf(CallScreenShareStatus::accepted, me, false);
    idle.share.reset();
    EXPECT_FALSE(CallScreenPeerShare::of(idle).accepted);
}

TEST_F(QuorvelCallScreenPeerTest, CreationRefusesBeforeAnyEngineCall) {
    struct Case {
        const char* name;
        CallScreenPeerShare share;
        bool capture;
        bool cancel;
        bool current;
        QString expiresAt;
        QString message;
    };
    const QString live = QStringLiteral("2024-01-01T01:00:00.000Z");
    const QString unavailable = QStringLiteral("Screen consent/credentials unavailable");
    const QString mismatch = QStringLiteral("Screen capture role mismatch");
    // The expiry must lie strictly after now: the clock stands at 00:00:00.000, and credentials
    // expiring at that same instant are refused just like those one millisecond older. The last
    // three rows have valid consent and credentials, so the role check is what refuses them.
    const std::vector<Case> cases{
        {"not accepted", {false, true, false}, true, false, true, live, unavailable},
        {"not current", {true, true, false}, true, false, false, live, unavailable},
        {"credentials expire now", {true, true, false}, true, false, true, "2024-01-01T00:00:00.000Z", unavailable},
        {"credentials expired", {true, false, false}, false, false, true, "2023-12-31T23:59:59.999Z", unavailable},
        {"watcher given a capture", {true, false, false}, true, false, true, live, mismatch},
        {"sharer without a capture", {true, true, false}, false, false, true, live, mismatch},
        {"watcher given a cancel", {true, false, false}, false, true, true, live, mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearRequests();
        current = c.current;
        auto outcome = create(c.share, c.capture, c.cancel, credentialsExpiringAt(c.expiresAt));
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(messageOf(outcome->error), c.message);
        // The check on the engine matters as much as the message: a connection opened before the
        // refusal would have to be released again.
        EXPECT_EQ(engine.callCount("createPeerConnection"), 0u);
    }
}

TEST_F(QuorvelCallScreenPeerTest, AShareRevokedWhileConnectingClosesTheNewConnection) {
    // Holding the reply leaves creation suspended between its first consent check and the arrival
    // of the connection.
    engine.script(QStringLiteral("createPeerConnection"), Reply::held());
    auto outcome = start(QuorvelCallScreenPeer::create({true, false, false}, {}, {}, {}, liveCredentials(),
                                                       [this] { return current; }, clock));
    clock.pump();
    // Consent passed at the start and is withdrawn before the engine answers, so creation has to
    // ask again once it resumes.
    current = false;
    engine.answerHeld("createPeerConnection", Reply::success(EncodableMap{{"peerConnectionId", connectionId}}));
    clock.pump();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(messageOf(outcome->error), "Screen consent revoked");
    // The caller gets no peer to close, so creation itself has to close and dispose the connection
    // it has just received.
    EXPECT_EQ(releases(), (QStringList{"peerConnectionClose", "peerConnectionDispose"}));
}

TEST_F(QuorvelCallScreenPeerTest, TheSharerSendsEachCapturedTrackAndOffersOnce) {
    sharer(true);
    // Set as the default reply because addTransceiver is called twice here, once for each track.
    engine.setDefault("addTransceiver", Reply::success(quorvel::transceiverMap("x1", "sendonly")));
    engine.script("createOffer", Reply::success(EncodableMap{{"sdp", testing::screenSdpWithAudio("sendonly")}, {"type", "offer"}}));
    auto offer = start(awaited(peer->createOffer()));
    clock.pump();
    // Audio comes first in the captured stream on purpose; the list checked below expects the
    // video track to be added first all the same.
    capturing.complete(localStream("cap", {{"a1", "audio"}, {"v1", "video"}}));
    clock.pump();
    // The streamed message is evaluated only when the assertion fails, so messageOf() is not
    // handed a null error on success.
    ASSERT_TRUE(offer->value) << messageOf(offer->error).toStdString();
    EXPECT_EQ(offer->value->type(), CallScreenSignalType::offer);

    QStringList sent;
    for (const auto& call : engine.methodCalls()) {
        if (call.method != "addTransceiver") continue;
        const EncodableMap args = call.arguments.get<EncodableMap>();
        sent << args.value("trackId").get<QString>();
        // Both tracks are sent under the id of the captured stream, which lets the watcher receive
        // them as one stream.
        EXPECT_EQ(args.value("transceiverInit"),
                  EncodableValue(EncodableMap{{"direction", "sendonly"}, {"streamIds", EncodableList{"cap"}}}));
    }
    EXPECT_EQ(sent, (QStringList{"v1", "a1"}));
    // The sharer offers to receive nothing, in keeping with its send-only transceivers.
    EXPECT_EQ(engine.lastArguments("createOffer").get<EncodableMap>().value("constraints"),
              EncodableValue(EncodableMap{{"offerToReceiveAudio", false}, {"offerToReceiveVideo", false}}));
    EXPECT_EQ(engine.callCount("setLocalDescription"), 1u);
    ASSERT_TRUE(peer->localStream());
    EXPECT_EQ(peer->localStream()->id(), "cap");

    // The second offer is refused before the picker is opened again, so captures stays at 1.
    auto again = run(awaited(peer->createOffer()));
    EXPECT_EQ(messageOf(again->error), "Screen offer already attempted");
    EXPECT_EQ(captures, 1);

    // The system ending the capture ends the peer once and releases the stream.
    peer->localStream()->videoTracks().front()->onEnded();
    clock.pump();
    // No test code calls close() here: the end of the video track makes the peer report its end
    // and then close, which cancels the capture.
    EXPECT_EQ(log, (QStringList{"ended", "cancel"}));
    EXPECT_FALSE(peer->localStream());
    // Both tracks go before their stream, and the connection is disposed last, after everything
    // that was attached to it.
    EXPECT_EQ(releases(), (QStringList{"peerConnectionClose", "trackDispose", "trackDispose", "streamDispose",
                                       "peerConnectionDispose"}));
}

TEST_F(QuorvelCallScreenPeerTest, ACaptureBreakingTheTrackRuleFailsAndIsReleasedByClose) {
    struct Case {
        const char* name;
        bool audio;
        QList<std::pair<QString, QString>> tracks;
    };
    // The rule is one video track, plus one audio track exactly when system audio was agreed, with
    // distinct ids that are not empty. The last row has the right number of tracks for a share
    // with audio, so a check of the count alone would let it through.
    const std::vector<Case> cases{
        {"two video tracks", false, {{"v1", "video"}, {"v2", "video"}}},
        {"audio without system audio", false, {{"a1", "audio"}, {"v1", "video"}}},
        {"no audio with system audio", true, {{"v1", "video"}}},
        {"two tracks of one id", true, {{"t", "audio"}, {"t", "video"}}},
        {"an empty track id", false, {{"", "video"}}},
        {"no video", true, {{"a1", "audio"}, {"a2", "audio"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a fresh completer, since the one from the round before has already been
        // completed.
        capturing = {};
        sharer(c.audio);
        auto offer = start(awaited(peer->createOffer()));
        capturing.complete(localStream("cap", c.tracks));
        clock.pump();
        EXPECT_EQ(messageOf(offer->error), "Invalid screen capture tracks");
        EXPECT_EQ(engine.callCount("addTransceiver"), 0u);
        // A stream that fails the rule still belongs to the peer, and close() has to give it back
        // even though nothing was sent.
        auto closed = run(waitFor(peer->close()));
        EXPECT_TRUE(closed->value);
        EXPECT_EQ(engine.callCount("streamDispose"), 1u);
        // Disposal counts tracks and not distinct ids: two tracks that share the id "t" still need
        // two requests.
        EXPECT_EQ(engine.callCount("trackDispose"), static_cast<std::size_t>(c.tracks.size()));
        peer.reset();
    }
}

TEST_F(QuorvelCallScreenPeerTest, CloseWaitsForARunningCaptureOnlyTenSeconds) {
    sharer();
    auto offer = start(awaited(peer->createOffer()));
    clock.pump();
    auto closed = start(waitFor(peer->close()));
    clock.pump();
    // The connection is closed at once, but its disposal waits for the picker, which may yet
    // return a stream.
    EXPECT_EQ(releases(), QStringList{"peerConnectionClose"});
    // There is no "ended" entry, because the owner asked for this close and the peer did not end
    // by itself.
    EXPECT_EQ(log, QStringList{"cancel"});

    // One millisecond before the limit the close is still pending, and the next millisecond
    // completes it, which pins the boundary exactly.
    clock.advance(QuorvelCallScreenPeer::captureSettleLimit - 1ms);
    EXPECT_FALSE(closed->done);
    clock.advance(1ms);
    ASSERT_TRUE(closed->done);
    // Running out of time is not a failure: the close succeeds although the capture has not
    // settled.
    EXPECT_TRUE(closed->value);
    EXPECT_EQ(releases(), (QStringList{"peerConnectionClose", "peerConnectionDispose"}));

    // The picker answers long after: the offer that asked for it releases the stream.
    capturing.complete(localStream("late", {{"v1", "video"}}));
    clock.pump();
    EXPECT_EQ(messageOf(offer->error), "Screen capture retired");
    // The late stream is released after the connection is already gone, so its two requests follow
    // peerConnectionDispose instead of preceding it.
    EXPECT_EQ(releases(), (QStringList{"peerConnectionClose", "peerConnectionDispose", "trackDispose", "streamDispose"}));
    EXPECT_EQ(engine.callCount("addTransceiver"), 0u);
}

TEST_F(QuorvelCallScreenPeerTest, ACaptureSettlingDuringCloseIsReleasedBeforeTheConnectionIsDisposed) {
    sharer();
    auto offer = start(awaited(peer->createOffer()));
    clock.pump();
    auto closed = start(waitFor(peer->close()));
    // Three seconds lie within the settle limit, so the close is still waiting when the capture
    // arrives and can finish without using up the rest of the time.
    clock.advance(3s);
    capturing.complete(localStream("cap", {{"v1", "video"}}));
    clock.pump();
    EXPECT_EQ(messageOf(offer->error), "Screen capture retired");
    ASSERT_TRUE(closed->done);
    // Compared with a capture that misses the limit, the track and stream are now released before
    // the connection is disposed.
    EXPECT_EQ(releases(), (QStringList{"peerConnectionClose", "trackDispose", "streamDispose", "peerConnectionDispose"}));
}

TEST_F(QuorvelCallScreenPeerTest, ALateCaptureWhoseReleaseFailsFailsTheClose) {
    sharer();
    auto offer = start(awaited(peer->createOffer()));
    clock.pump();
    // Scripted before the capture settles, so that the release of the late stream is the request
    // that fails.
    engine.script("streamDispose", Reply::error("gone"));
    auto closed = start(waitFor(peer->close()));
    capturing.complete(localStream("cap", {{"v1", "video"}}));
    clock.pump();
    EXPECT_EQ(messageOf(offer->error), "Screen capture cleanup failed");
    ASSERT_TRUE(closed->done);
    // The one failed release reaches both callers, each with its own message, and the connection
    // is disposed regardless.
    EXPECT_EQ(messageOf(closed->error), "Screen cleanup failed");
    EXPECT_EQ(engine.callCount("peerConnectionDispose"), 1u);
}

TEST_F(QuorvelCallScreenPeerTest, LocalIceIsFilteredAndEndsOnce) {
    watcher();
    // An empty candidate is dropped and does not count as the end of gathering; iceEnd comes from
    // the gathering state.
    raise(candidateEvent(""));
    raise(candidateEvent("candidate:1 1 udp 1 10.0.0.1 3478 typ relay"));
    raise(stateEvent("iceGatheringState", "complete"));
    raise(stateEvent("iceGatheringState", "gathering"));
    // Gathering that restarts and completes again sends no second iceEnd, so the other side sees
    // one end per peer.
    raise(stateEvent("iceGatheringState", "complete"));
    EXPECT_EQ(log, (QStringList{"ice candidate:1 1 udp 1 10.0.0.1 3478 typ relay", "iceEnd"}));

    // A candidate the other side would refuse ends the peer.
    raise(candidateEvent(QString(4097, QLatin1Char('c'))));
    raise(stateEvent("peerConnectionState", "failed"));
    clock.pump();
    EXPECT_EQ(log.mid(2), QStringList{"ended"});
    EXPECT_TRUE(peer->isClosed());
}

TEST_F(QuorvelCallScreenPeerTest, EveryEndingConnectionStateEndsThePeerOnce) {
    for (const char* state : {"failed", "disconnected", "closed"}) {
        SCOPED_TRACE(state);
        // The log is shared by all rounds, so it must be emptied before each peer is created.
        log.clear();
        watcher();
        // An ordinary state change must leave the peer alone, which shows that the end below comes
        // from the state under test.
        raise(stateEvent("peerConnectionState", "connected"));
        EXPECT_TRUE(log.isEmpty());
        raise(stateEvent("peerConnectionState", state));
        // The repeat arrives before the clock is pumped, while the close started by the first
        // event may still be running; it must not report another end or release anything twice.
        raise(stateEvent("peerConnectionState", state));
        clock.pump();
        EXPECT_EQ(log, QStringList{"ended"});
        EXPECT_EQ(releases(), (QStringList{"peerConnectionClose", "peerConnectionDispose"}));
        peer.reset();
    }
}

TEST_F(QuorvelCallScreenPeerTest, TheWatcherPublishesTheReceivedStreamOnceItHoldsTheVideo) {
    watcher(true);
    int changes = 0;
    async::ScopedSubscription changed = peer->streamsChanged().listen([&changes](const std::monostate&) { ++changes; });
    const EncodableMap audio = quorvel::trackMap("ra", "audio");
    const EncodableMap video = quorvel::trackMap("rv", "video");
    raise(trackEvent("ra", "audio", EncodableList{remoteStreamMap("rs", EncodableList{audio}, {})}));
    // Audio alone does not publish the stream, so a listener is not told of a stream it cannot
    // show yet.
    EXPECT_FALSE(peer->remoteStream());
    // The same stream id now lists both tracks. This event publishes the stream and raises the one
    // change counted below.
    raise(trackEvent("rv", "video", EncodableList{remoteStreamMap("rs", EncodableList{audio}, EncodableList{video})}));
    ASSERT_TRUE(peer->remoteStream());
    EXPECT_EQ(peer->remoteStream()->id(), "rs");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(log.isEmpty());

    // A second stream id breaks the rule.
    raise(trackEvent("rv", "video", EncodableList{remoteStreamMap("other", {}, EncodableList{video})}));
    clock.pump();
    EXPECT_EQ(log, QStringList{"ended"});
    // Ending the peer also withdraws the published stream, so remoteStream() must be asked again
    // and not assumed to last.
    EXPECT_FALSE(peer->remoteStream());
}

TEST_F(QuorvelCallScreenPeerTest, ARemoteTrackBreakingARuleEndsThePeer) {
    const EncodableMap video = quorvel::trackMap("rv", "video");
    const EncodableMap audio = quorvel::trackMap("ra", "audio");
    struct Case {
        const char* name;
        bool sharer;
        EncodableMap event;
    };
    // Apart from the sharer row, these events go to a watcher without system audio. In "too many
    // tracks" the announced video is valid by itself, but its stream also lists an audio track
    // that was not agreed; in "a track outside its stream" the event names "rv" while the stream
    // lists "x".
    const std::vector<Case> cases{
        {"on the sharer's side", true,
         trackEvent("rv", "video", EncodableList{remoteStreamMap("rs", {}, EncodableList{video})})},
        {"audio without system audio", false,
         trackEvent("ra", "audio", EncodableList{remoteStreamMap("rs", EncodableList{audio}, {})})},
        {"no stream", false, trackEvent("rv", "video", EncodableList{})},
        {"two streams", false,
         trackEvent("rv", "video",
                    EncodableList{remoteStreamMap("rs", {}, EncodableList{video}),
                                  remoteStreamMap("rt", {}, EncodableList{video})})},
        {"a track outside its stream", false,
         trackEvent("rv", "video", EncodableList{remoteStreamMap("rs", {}, EncodableList{quorvel::trackMap("x", "video")})})},
        {"an empty track id", false,
         trackEvent("", "video", EncodableList{remoteStreamMap("rs", {}, EncodableList{quorvel::trackMap("", "video")})})},
        {"too many tracks", false,
         trackEvent("rv", "video", EncodableList{remoteStreamMap("rs", EncodableList{audio}, EncodableList{video})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        if (c.sharer) {
            sharer();
        } else {
            watcher();
        }
        raise(c.event);
        clock.pump();
        // The sharer's close also cancels its capture.
        EXPECT_EQ(log, (c.sharer ? QStringList{"ended", "cancel"} : QStringList{"ended"}));
        EXPECT_TRUE(peer->isClosed());
        EXPECT_FALSE(peer->remoteStream());
        peer.reset();
    }
}

TEST_F(QuorvelCallScreenPeerTest, TheWatcherAnswersWithEveryReceiverReceiveOnly) {
    watcher(true);
    // Two receivers match a share with audio. Both start as sendrecv, so the test can see that
    // each one is switched and not just the first.
    engine.script("getTransceivers",
                  Reply::success(EncodableMap{{"transceivers", EncodableList{quorvel::transceiverMap("x1", "sendrecv"),
                                                                             quorvel::transceiverMap("x2", "sendrecv")}}}));
    engine.script("createAnswer", Reply::success(EncodableMap{{"sdp", testing::screenSdpWithAudio("recvonly")}, {"type", "answer"}}));
    auto answer = run(awaited(peer->answer(signalOf("offer", testing::screenSdpWithAudio("sendonly")))));
    ASSERT_TRUE(answer->value) << messageOf(answer->error).toStdString();
    EXPECT_EQ(answer->value->type(), CallScreenSignalType::answer);
    QStringList directions;
    for (const auto& call : engine.methodCalls()) {
        if (call.method == "rtpTransceiverSetDirection") {
            directions << call.arguments.get<EncodableMap>().value("transceiverId").get<QString>() + " " +
                              call.arguments.get<EncodableMap>().value("direction").get<QString>();
        }
    }
    // Without this step the answer could offer to send media back, although a watcher has nothing
    // to send.
    EXPECT_EQ(directions, (QStringList{"x1 recvonly", "x2 recvonly"}));
    EXPECT_EQ(engine.callCount("setLocalDescription"), 1u);
    // An answer is made once per peer; even the same valid offer is refused the second time.
    EXPECT_EQ(messageOf(run(awaited(peer->answer(signalOf("offer", testing::screenSdpWithAudio("sendonly")))))->error), "Screen answer already attempted");
}

TEST_F(QuorvelCallScreenPeerTest, AnAnswerThatDoesNotMirrorTheOfferIsRefused) {
    watcher();
    engine.script("getTransceivers",
                  Reply::success(EncodableMap{{"transceivers", EncodableList{quorvel::transceiverMap("x1", "sendrecv")}}}));
    // The answer keeps the right direction but carries the mid "v", which the offer does not have.
    // The mismatch is found before the description is set locally, hence the count of zero below.
    engine.script("createAnswer", Reply::success(EncodableMap{{"sdp", testing::screenSdp("recvonly", "v")}, {"type", "answer"}}));
    EXPECT_EQ(messageOf(run(awaited(peer->answer(signalOf("offer", testing::screenSdp("sendonly")))))->error),
              "Screen answer layout changed");
    EXPECT_EQ(engine.callCount("setLocalDescription"), 0u);
    // The old watcher is dropped so that the second half can run with a sharer on the same
    // fixture.
    peer.reset();

    // The sharer's side: an answer with another mid is not applied.
    sharer();
    engine.setDefault("addTransceiver", Reply::success(quorvel::transceiverMap("x1", "sendonly")));
    engine.script("createOffer", Reply::success(EncodableMap{{"sdp", testing::screenSdp("sendonly")}, {"type", "offer"}}));
    auto offer = start(awaited(peer->createOffer()));
    capturing.complete(localStream("cap", {{"v1", "video"}}));
    clock.pump();
    ASSERT_TRUE(offer->value);
    // A refused answer does not use up the attempt: the matching one on the next check is still
    // accepted.
    EXPECT_EQ(messageOf(run(waitFor(peer->applyAnswer(signalOf("answer", testing::screenSdp("recvonly", "v")))))->error),
              "Invalid screen answer");
    EXPECT_TRUE(run(waitFor(peer->applyAnswer(signalOf("answer", testing::screenSdp("recvonly")))))->value);
    // One request for two answers proves that the mismatching one was stopped before it reached
    // the engine.
    EXPECT_EQ(engine.callCount("setRemoteDescription"), 1u);
}

TEST_F(QuorvelCallScreenPeerTest, AnOfferWithTheWrongNumberOfReceiversIsRefused) {
    watcher(true);
    // A share with system audio needs two receivers, one for each kind. One is reported, so the
    // offer fails before an answer is requested.
    engine.script("getTransceivers",
                  Reply::success(EncodableMap{{"transceivers", EncodableList{quorvel::transceiverMap("x1", "sendrecv")}}}));
    EXPECT_EQ(messageOf(run(awaited(peer->answer(signalOf("offer", testing::screenSdpWithAudio("sendonly")))))->error), "Invalid screen receivers");
    EXPECT_EQ(engine.callCount("createAnswer"), 0u);
}

TEST_F(QuorvelCallScreenPeerTest, WrongSidedOrEarlyOperationsAreRefused) {
    watcher();
    // A watcher that tries to offer gets the same message as a sharer offering twice, so the text
    // does not tell the two cases apart.
    EXPECT_EQ(messageOf(run(awaited(peer->createOffer()))->error), "Screen offer already attempted");
    EXPECT_EQ(messageOf(run(waitFor(peer->applyAnswer(signalOf("answer", testing::screenSdp("recvonly")))))->error), "Invalid screen answer");
    peer.reset();
    sharer();
    EXPECT_EQ(messageOf(run(awaited(peer->answer(signalOf("offer", testing::screenSdp("sendonly")))))->error), "Screen answer already attempted");
    // Here the side is right but the order is wrong: a sharer can take an answer only after its
    // own offer was made.
    EXPECT_EQ(messageOf(run(waitFor(peer->applyAnswer(signalOf("answer", testing::screenSdp("recvonly")))))->error), "Invalid screen answer");
    EXPECT_EQ(engine.callCount("setRemoteDescription"), 0u);
}

TEST_F(QuorvelCallScreenPeerTest, RemoteIceReachesTheEngineUntilClose) {
    watcher();
    const CallScreenSignal candidate = candidateSignal("candidate:1");
    EXPECT_TRUE(run(waitFor(peer->addIce(candidate)))->value);
    // The end marker is accepted but not forwarded, which is why addCandidate is counted once
    // after two successful calls.
    EXPECT_TRUE(run(waitFor(peer->addIce(CallScreenSignal::fromJson(Json{{"type", "iceEnd"}}))))->value);
    EXPECT_EQ(messageOf(run(waitFor(peer->addIce(signalOf("offer", testing::screenSdp("sendonly")))))->error), "Invalid screen ICE");
    EXPECT_EQ(engine.callCount("addCandidate"), 1u);
    EXPECT_EQ(engine.lastArguments("addCandidate").get<EncodableMap>().value("candidate"),
              EncodableValue(EncodableMap{{"candidate", "candidate:1"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}));

    const async::Future<void> first = peer->close();
    // The second call comes before the clock is pumped, so both futures complete from one teardown
    // and the engine sees a single close request.
    const async::Future<void> second = peer->close();
    clock.pump();
    EXPECT_TRUE(first.isCompleted() && second.isCompleted() && !first.hasError());
    EXPECT_EQ(engine.callCount("peerConnectionClose"), 1u);
    // After the close a valid candidate is refused by the peer itself, and the count of engine
    // calls does not move.
    EXPECT_EQ(messageOf(run(waitFor(peer->addIce(candidate)))->error), "Screen peer retired");
    EXPECT_EQ(engine.callCount("addCandidate"), 1u);
}

TEST_F(QuorvelCallScreenPeerTest, AFailedReleaseStepFailsTheCloseButTheOthersStillRun) {
    watcher();
    // The first release step fails; the error is remembered and reported at the end, so the
    // connection is still disposed.
    engine.script("peerConnectionClose", Reply::error("engine"));
    auto closed = run(waitFor(peer->close()));
    EXPECT_EQ(messageOf(closed->error), "Screen cleanup failed");
    EXPECT_EQ(releases(), (QStringList{"peerConnectionClose", "peerConnectionDispose"}));
}

}  // namespace
}  // namespace trivalo::calls
