// The engine's own classes, without the binding: two relay-only connections of one Engine, each
// sending the audio device's tone, negotiated with each other through coturn on the private network.
#include "relay_call_support.h"

#include "quorvel_engine/engine.h"
#include "quorvel_engine/peer_connection.h"

#include <gtest/gtest.h>

namespace trivalo::testing {
namespace {

using quorvel_engine::IceCandidate;
using quorvel_engine::PeerConnection;
using quorvel_engine::SessionDescription;

// One side of the call: a connection and what its signals have reported so far. The constructor's
// slots capture this, so a peer has to stay at the address where it was built; a moved or copied
// one would leave them writing into the old object.
struct EnginePeer {
    std::unique_ptr<PeerConnection> connection;
    // Grows for the whole test and feeds the relay-only check, while pending holds the same
    // candidates only until hand passes them on.
    std::vector<quorvel::RTCIceCandidate> candidates;
    std::vector<IceCandidate> pending;
    int gatheringCompletions = 0;
    QString connectionState;

    explicit EnginePeer(std::unique_ptr<PeerConnection> made) : connection(std::move(made)) {
        QObject::connect(connection.get(), &PeerConnection::iceCandidateFound, [this](const IceCandidate& candidate) {
            candidates.push_back({candidate.candidate, candidate.sdpMid, candidate.sdpMLineIndex});
            pending.push_back(candidate);
        });
        QObject::connect(connection.get(), &PeerConnection::iceGatheringStateChanged, [this](const QString& state) {
            if (state == QStringLiteral("complete")) ++gatheringCompletions;
        });
        QObject::connect(connection.get(), &PeerConnection::connectionStateChanged,
                         [this](const QString& state) { connectionState = state; });
    }
};

// Waits for the engine's answer to one request; fails the test on an error or a lost answer.
SessionDescription describe(EnginePeer& peer, bool offer) {
    std::optional<SessionDescription> made;
    QString failure;
    bool answered = false;
    auto done = [&](std::optional<SessionDescription> description, QString error) {
        made = std::move(description);
        failure = std::move(error);
        answered = true;
    };
    offer ? peer.connection->createOffer(done) : peer.connection->createAnswer(done);
    // Catches a lost answer, an error and an answer without a description. After a timeout failure
    // is still empty, so the exception text stops after its colon.
    if (!waitUntil([&] { return answered; }, networkEventBound) || !made) {
        throw std::runtime_error("no description: " + failure.toStdString());
    }
    return *made;
}

// Runs one engine request to its end: request gets a callback to pass on, and settle blocks until
// it fires. An empty error string means success; any other, or no callback in time, throws.
void settle(const std::function<void(PeerConnection::Done)>& request) {
    QString failure;
    bool answered = false;
    request([&](QString error) {
        failure = std::move(error);
        answered = true;
    });
    if (!waitUntil([&] { return answered; }, networkEventBound) || !failure.isEmpty()) {
        throw std::runtime_error("the engine refused: " + failure.toStdString());
    }
}

void setLocalAndGather(EnginePeer& peer, const SessionDescription& description) {
    // Read before the description is set, because gathering can finish while settle is still
    // waiting; read afterwards, the count would already include that completion and the wait below
    // would run out. With 0 here, the wait ends at 1.
    const int completions = peer.gatheringCompletions;
    peer.pending.clear();
    settle([&](PeerConnection::Done done) { peer.connection->setLocalDescription(description, done); });
    if (!waitUntil([&] { return peer.gatheringCompletions > completions; }, networkEventBound)) {
        throw std::runtime_error("gathering did not end");
    }
}

// Passes the gathered candidates on one at a time, each accepted before the next. The receiver
// needs its remote description first, as WebRTC refuses candidates without one. Call it after
// setLocalAndGather: a candidate arriving during the waits would grow the vector being iterated.
void hand(EnginePeer& from, EnginePeer& to) {
    for (const auto& candidate : from.pending) {
        settle([&](PeerConnection::Done done) { to.connection->addIceCandidate(candidate, done); });
    }
    from.pending.clear();
}

TEST(RelayEngine, TheTonePassesThroughTheRelayOnly) {
    TRIVALO_REQUIRE_PRIVATE_NETWORK();
    TurnServerFixture::Options options;
    options.listeningIp = PrivateNetwork::enter().serverAddress();
    TurnServerFixture turn(options);
    // Declared between the relay and the peers, so the peers are destroyed first, then the engine,
    // then the relay.
    quorvel_engine::Engine engine;

    auto configuration = [&](const QString& name) {
        const TurnRestCredentials credentials = turn.mintRestCredentials(name);
        quorvel_engine::PeerConnectionConfiguration made;
        made.iceServers.append({credentials.urls, credentials.username, credentials.credential});
        return made;
    };
    EnginePeer caller(engine.createPeerConnection(configuration(QStringLiteral("caller"))));
    EnginePeer callee(engine.createPeerConnection(configuration(QStringLiteral("callee"))));
    // Tracks go in before the offer and the answer are made, so that both descriptions carry
    // audio.
    caller.connection->addAudioTrack(QStringLiteral("caller-stream"));
    callee.connection->addAudioTrack(QStringLiteral("callee-stream"));

    const SessionDescription offer = describe(caller, true);
    setLocalAndGather(caller, offer);
    settle([&](PeerConnection::Done done) { callee.connection->setRemoteDescription(offer, done); });
    hand(caller, callee);
    const SessionDescription answer = describe(callee, false);
    setLocalAndGather(callee, answer);
    settle([&](PeerConnection::Done done) { caller.connection->setRemoteDescription(answer, done); });
    hand(callee, caller);

    // Both gatherings have completed by now, so neither list is checked half filled.
    EXPECT_EQ(relayOnlyViolation(caller.candidates, turn), "");
    EXPECT_EQ(relayOnlyViolation(callee.candidates, turn), "");
    ASSERT_TRUE(waitUntil(
        [&] {
            return caller.connectionState == QStringLiteral("connected") &&
                   callee.connectionState == QStringLiteral("connected");
        },
        networkEventBound))
        << "no connection through the relay\n"
        << turn.logTail().toStdString();
    // Both tones went out, through the relay, and came back audible into the counting sink.
    const int64_t audibleAtConnect = engine.audioDeviceCounters().audiblePlayedFrames;
    // Only growth counts: with 200 frames at connect, the wait ends at 251 or more.
    EXPECT_TRUE(waitUntil([&] { return engine.audioDeviceCounters().audiblePlayedFrames > audibleAtConnect + 50; },
                          networkEventBound))
        << "no audible audio came back through the relay";
    caller.connection->close();
    callee.connection->close();
}

}  // namespace
}  // namespace trivalo::testing
