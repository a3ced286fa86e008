/*
 * Checks that calls restricted to relay candidates connect through a TURN server on the private
 * network, carry media both ways, recover from a server restart and gather nothing with a wrong
 * credential. The base fixture owns the server, the engine and the peers, and the media fixture
 * adds one captured stream and a renderer for each side. Events update the peers and watches while
 * a test waits, so the tests wait for conditions rather than for fixed times. Teardown runs from
 * renderers and peers back to the engine and then the server.
 */
#include "relay_call_support.h"

#include <gtest/gtest.h>

namespace trivalo::testing {
namespace {

using quorvel::RTCPeerConnectionState;
using quorvel::RTCRtpMediaType;

class RelayCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        TRIVALO_REQUIRE_PRIVATE_NETWORK();
        TurnServerFixture::Options options;
        options.listeningIp = PrivateNetwork::enter().serverAddress();
        turn = std::make_unique<TurnServerFixture>(options);
        engine = std::make_unique<EngineUnderTest>();
    }

    // This also runs after a skipped SetUp, when the pointers are still null and the list is
    // empty; clearing them then does nothing.
    void TearDown() override {
        // Connections first, while the engine still answers; the server last.
        peers.clear();
        engine.reset();
        turn.reset();
    }

    // The vector holds pointers, so the returned reference stays valid when another peer is added,
    // until `peers` is cleared.
    BindingPeer& addPeer(const TurnRestCredentials& credentials) {
        peers.push_back(BindingPeer::create(relayConfiguration(credentials)));
        return *peers.back();
    }

    // An offer without a media section gives ICE nothing to gather for. This adds one for tests
    // that capture no media.
    static void addAudioTransceiver(BindingPeer& peer) {
        quorvel::AddTransceiverOptions options;
        options.kind = RTCRtpMediaType::Audio;
        options.init = quorvel::RTCRtpTransceiverInit{};
        waitForTask(peer.connection->addTransceiver(options), networkEventBound);
    }

    // A peer that has not reported a state yet holds an empty optional, which compares unequal to
    // Connected and so counts as not connected.
    bool bothConnected() const {
        for (const auto& peer : peers) {
            if (peer->state != RTCPeerConnectionState::Connected) return false;
        }
        return true;
    }

    std::unique_ptr<TurnServerFixture> turn;
    std::unique_ptr<EngineUnderTest> engine;
    std::vector<std::unique_ptr<BindingPeer>> peers;
};

TEST_F(RelayCallTest, TwoRelayOnlyConnectionsReachEachOtherOnlyThroughTheServer) {
    BindingPeer& caller = addPeer(turn->mintRestCredentials(QStringLiteral("caller")));
    BindingPeer& callee = addPeer(turn->mintRestCredentials(QStringLiteral("callee")));
    // The caller's section is enough: the callee gets its own from the offer.
    addAudioTransceiver(caller);

    negotiate(caller, callee);

    EXPECT_EQ(relayOnlyViolation(caller.candidates, *turn), "");
    EXPECT_EQ(relayOnlyViolation(callee.candidates, *turn), "");
    ASSERT_TRUE(waitUntil([&] { return bothConnected(); }, networkEventBound))
        << "the two connections did not connect through the relay\n"
        << turn->logTail().toStdString();
    // The number comes from the engine, not from the peers' events, so a connection left open by
    // mistake would show here too.
    EXPECT_EQ(engine->counters().openPeerConnections, 2);
}

// Both sides send the synthetic microphone and camera; each receives the other's.
class RelayMediaCallTest : public RelayCallTest {
protected:
    void SetUp() override {
        RelayCallTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be tested here
        // before the missing engine is used.
        if (IsSkipped()) return;
        media = captureLocalMedia(true);
        ASSERT_EQ(media->audioTracks().size(), 1u);
        ASSERT_EQ(media->videoTracks().size(), 1u);
    }

    // Renderers go before the connections whose tracks they draw, and the captured stream after
    // the connections that send it. All of it precedes the base TearDown, because each release
    // waits for the engine.
    void TearDown() override {
        watches.clear();
        peers.clear();
        if (media) releaseLocalMedia(media);
        RelayCallTest::TearDown();
    }

    // Connects caller and callee with media both ways and a renderer on each side's remote video.
    void startCall() {
        caller = &addPeer(turn->mintRestCredentials(QStringLiteral("caller")));
        callee = &addPeer(turn->mintRestCredentials(QStringLiteral("callee")));
        // Both sides send the same captured stream. The tracks are added before negotiating so
        // that offer and answer describe media in both directions.
        caller->send(media);
        callee->send(media);
        negotiate(*caller, *callee);
        ASSERT_TRUE(waitUntil([&] { return bothConnected(); }, networkEventBound))
            << "no connection through the relay\n" << turn->logTail().toStdString();
        for (BindingPeer* peer : {caller, callee}) {
            ASSERT_TRUE(peer->remoteTrack(QStringLiteral("audio"))) << "no remote audio track";
            const auto video = peer->remoteTrack(QStringLiteral("video"));
            ASSERT_TRUE(video) << "no remote video track";
            watches.push_back(RemoteVideoWatch::bind(video));
        }
    }

    // `frames` is a rise from the moment of the call, not a total since the watch was bound.
    void expectFramesRise(int frames, const char* when) {
        EXPECT_TRUE(waitForFramesToRise(watches, frames)) << "remote frames stopped " << when;
    }

    void expectInboundMediaRises() {
        for (BindingPeer* peer : {caller, callee}) {
            EXPECT_EQ(inboundMediaStall([peer] { return peer->stats(); }), "");
        }
    }

    quorvel::MediaStreamPtr media;
    // These point into `peers`, which owns the objects; they are null until startCall() and must
    // not be used once `peers` is cleared.
    BindingPeer* caller = nullptr;
    BindingPeer* callee = nullptr;
    std::vector<std::unique_ptr<RemoteVideoWatch>> watches;
};

TEST_F(RelayMediaCallTest, AudioAndVideoFlowBothWaysThroughTheRelayIntoTheRenderers) {
    startCall();
    // A failed ASSERT inside startCall() leaves that function only. Without this check the test
    // would go on with null peers or missing watches.
    if (HasFatalFailure()) return;
    EXPECT_EQ(relayOnlyViolation(caller->candidates, *turn), "");
    EXPECT_EQ(relayOnlyViolation(callee->candidates, *turn), "");

    expectInboundMediaRises();
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& watch : watches) {
                if (watch->firstFramesRendered() == 0) return false;
            }
            return true;
        },
        networkEventBound))
        << "a renderer never drew its first frame";
    expectFramesRise(10, "after the first one");
    for (const auto& watch : watches) {
        // Still exactly one after at least ten more frames: the renderer tells its first frame
        // once per binding, not for each frame.
        EXPECT_EQ(watch->firstFramesRendered(), 1);
        EXPECT_FALSE(watch->lastFrameSize().isEmpty());
        EXPECT_TRUE(watch->renderer().rendersVideo());
        EXPECT_GT(watch->renderer().value().width(), 0);
    }
    // This counter covers the whole engine, so it shows that some received sound was played, not
    // that both sides were heard.
    EXPECT_GT(engine->counters().audiblePlayedFrames, 0);
}

TEST_F(RelayMediaCallTest, FramesComeBackAfterTheServerRestartsAndIceRestarts) {
    startCall();
    if (HasFatalFailure()) return;
    expectFramesRise(5, "before the server was stopped");

    turn->stop();
    // One side leaving Connected is enough to end this wait.
    ASSERT_TRUE(waitUntil([&] { return !bothConnected(); }, networkEventBound))
        << "the connections never noticed that the relay was gone";
    // `candidates` still holds those from the first gathering, whose ports belong to the stopped
    // server. If a side had two, its later check starts at index 2.
    const auto callerBefore = static_cast<qsizetype>(caller->candidates.size());
    const auto calleeBefore = static_cast<qsizetype>(callee->candidates.size());

    // Same address, port and secret; new relay ports (see restartOnNewRelayPorts in the fixture).
    turn->restartOnNewRelayPorts();
    // restartIce makes the next offer ask for new ICE credentials; nothing is exchanged until
    // negotiate() carries that offer and its answer across.
    waitForTask(caller->connection->restartIce(), networkEventBound);
    negotiate(*caller, *callee);
    // Each side gathered again, from the restarted server only.
    EXPECT_EQ(relayOnlyViolation(caller->candidates, *turn, callerBefore), "");
    EXPECT_EQ(relayOnlyViolation(callee->candidates, *turn, calleeBefore), "");
    ASSERT_TRUE(waitUntil([&] { return bothConnected(); }, networkEventBound))
        << "no connection through the restarted relay\n" << turn->logTail().toStdString();
    // The watches are not bound again, so this shows the original remote tracks resuming in the
    // same renderers.
    expectFramesRise(10, "after the restart");
    expectInboundMediaRises();
}

TEST_F(RelayCallTest, CredentialsTheServerDidNotSignGatherNoCandidate) {
    TurnRestCredentials forged = turn->mintRestCredentials(QStringLiteral("intruder"));
    // The username stays as the server would accept it and the credential alone is computed with
    // another secret, so a refusal can only come from the signature.
    forged.credential = turnRestCredential("not the server's secret", forged.username);
    BindingPeer& peer = addPeer(forged);
    addAudioTransceiver(peer);

    const auto offer = waitForTask(peer.connection->createOffer({}), networkEventBound);
    waitForTask(peer.connection->setLocalDescription(offer), networkEventBound);
    // The empty list means something only once gathering has ended; earlier it could just be too
    // soon.
    ASSERT_TRUE(waitUntil([&] { return peer.gatheringCompletions > 0; }, networkEventBound))
        << "gathering with refused credentials never ended";
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(peer.candidates.empty()) << peer.candidates.front().candidate.value_or(QString()).toStdString();
}

}  // namespace
}  // namespace trivalo::testing
