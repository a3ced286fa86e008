/*
 * Runs a media session, as sharer or as watcher, between a fake signalling transport and a fake
 * peer, and checks the order of signals, the phase and the failure code. Signals from the other
 * side enter as raw envelopes through deliver, pass through a signal client and reach the peer,
 * which logs the calls made on it. Outgoing signals are read from the transport, where the test
 * acknowledges or refuses them. Tests also decide when the peer exists and when its offer or
 * answer is ready, and pump the clock between steps so that queued work can run.
 */
#include "features/calls/data/call_screen_media_session.h"

#include "fake_call_screen_media_peer.h"
#include "fake_call_screen_signal_connection.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include "screen_sdp_samples.h"

#include <QStringList>

#include <deque>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using Phase = CallScreenMediaPhase;

// These ids go into both the client's scope and the delivered envelopes, which ties the two to one
// share.
const QString callId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString shareId = QStringLiteral("share-1");

CallScreenSignal description(const char* type, const QString& text) {
    return CallScreenSignal::fromJson(Json{{"type", type}, {"sdp", text.toStdString()}});
}

CallScreenSignal candidate(int number) {
    return CallScreenSignal::fromJson(Json{{"type", "iceCandidate"},
                                           {"candidate", "candidate:" + std::to_string(number)},
                                           {"sdpMid", "0"},
                                           {"sdpMLineIndex", 0}});
}

CallScreenSignal iceEnd() {
    return CallScreenSignal::fromJson(Json{{"type", "iceEnd"}});
}

using testing::FakeScreenMediaPeer;
using FakePeer = FakeScreenMediaPeer;

QString label(const CallScreenSignal& signal) { return FakeScreenMediaPeer::label(signal); }

class CallScreenMediaSessionTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Some tests have already reset the session, hence the check. The pump lets closing finish
        // while the transport and peer still exist.
        if (session) session->dispose();
        clock.pump();
    }

    void make(bool sharer) {
        // Copied into the lambda, so each client counts from 1 on its own. The number is padded to
        // twelve digits: the first id ends in 000000000001.
        int ids = 0;
        auto client = std::make_shared<CallScreenSignalClient>(
            transport, CallScreenSignalScope{callId, 3, 2, 5, true, shareId}, [ids]() mutable {
                return QStringLiteral("11111111-1111-4111-8111-%1").arg(++ids, 12, 10, QLatin1Char('0'));
            });
        session = CallScreenMediaSession::create(
            [this] {
                ++creations;
                // Stays open until the test completes peerReady, so signals or a close can come
                // before the peer.
                return peerReady.future();
            },
            [this] { return current; }, client, sharer, false, clock);
    }

    // An envelope of the other side, numbered after the ones before it.
    void deliver(const CallScreenSignal& signal) {
        ++received;
        // Call revision 3, peer generation 2 and screen revision 5 repeat the numbers of the scope
        // in make; change them together. The counter is raised first, so the first envelope has
        // sequence 1, and the same number keeps the event ids distinct.
        transport->rawSignals.add(Json{{"version", 1},
                                       {"callId", callId.toStdString()},
                                       {"callRevision", 3},
                                       {"screenRevision", 5},
                                       {"peerGeneration", 2},
                                       {"shareId", shareId.toStdString()},
                                       {"eventId", QStringLiteral("00000000-0000-4000-8000-%1")
                                                       .arg(received, 12, 10, QLatin1Char('0'))
                                                       .toStdString()},
                                       {"sequence", received},
                                       {"signal", signal.json()}});
    }

    QStringList sentLabels() const {
        QStringList labels;
        // Lists what was sent, in order, whether or not it was acknowledged yet.
        for (const auto& sent : transport->emits) labels << label(CallScreenSignal::fromJson(sent->payload["signal"]));
        return labels;
    }

    void startWithPeer(bool sharer) {
        make(sharer);
        // Start runs while the peer is still missing, so creation is finished by the completion on
        // the next line.
        session->start();
        peerReady.complete(peer);
        clock.pump();
    }

    async::FakeClock clock;
    std::shared_ptr<testing::FakeCallScreenSignalConnection> transport =
        std::make_shared<testing::FakeCallScreenSignalConnection>();
    int received = 0;
    std::shared_ptr<FakePeer> peer = std::make_shared<FakePeer>();
    async::Completer<std::shared_ptr<CallScreenMediaPeer>> peerReady;
    std::shared_ptr<CallScreenMediaSession> session;
    bool current = true;
    int creations = 0;
};

TEST_F(CallScreenMediaSessionTest, TheSharerSendsIceOnlyAfterItsOfferWasAcknowledgedInOrder) {
    startWithPeer(true);
    EXPECT_EQ(session->phase(), Phase::negotiating);
    // This candidate comes before the offer is even made, and the next one while the offer awaits
    // its acknowledgement. Both have to wait, as sending them early would put ICE ahead of the
    // offer.
    peer->ice.add(candidate(1));
    peer->offer.complete(description("offer", testing::screenSdp("sendonly")));
    clock.pump();
    peer->ice.add(candidate(2));
    EXPECT_EQ(sentLabels(), QStringList{"offer"});
    // Each acknowledgement lets one more signal out: the offer's frees candidate 1, and candidate
    // 1's frees candidate 2.
    transport->acknowledge();
    clock.pump();
    EXPECT_EQ(sentLabels(), (QStringList{"offer", "candidate:1"}));
    transport->acknowledge();
    clock.pump();
    EXPECT_EQ(sentLabels(), (QStringList{"offer", "candidate:1", "candidate:2"}));

    deliver(description("answer", testing::screenSdp("recvonly")));
    deliver(candidate(7));
    clock.pump();
    EXPECT_EQ(peer->log, (QStringList{"createOffer", "applyAnswer", "addIce candidate:7"}));
    // The answer completes the negotiation, although candidate 2 is still not acknowledged.
    EXPECT_EQ(session->phase(), Phase::negotiated);

    // Negotiated in time: the limit no longer applies.
    clock.advance(CallScreenMediaSession::negotiationLimit);
    EXPECT_EQ(session->phase(), Phase::negotiated);
    EXPECT_TRUE(session->failureCode().isEmpty());
}

TEST_F(CallScreenMediaSessionTest, AWatcherAnswersAnOfferThatCameBeforeItsPeer) {
    make(false);
    session->start();
    deliver(description("offer", testing::screenSdp("sendonly")));
    clock.pump();
    // The offer is kept until there is a peer to answer it, not dropped or treated as an error.
    EXPECT_TRUE(peer->log.isEmpty());
    peerReady.complete(peer);
    clock.pump();
    EXPECT_EQ(peer->log, QStringList{"answer"});
    peer->answering.complete(description("answer", testing::screenSdp("recvonly")));
    clock.pump();
    EXPECT_EQ(sentLabels(), QStringList{"answer"});
    // Sending the answer is not enough for the watcher; the phase moves on only once it is
    // acknowledged.
    EXPECT_EQ(session->phase(), Phase::negotiating);
    transport->acknowledge();
    clock.pump();
    EXPECT_EQ(session->phase(), Phase::negotiated);
}

TEST_F(CallScreenMediaSessionTest, RemoteSignalsOutOfProtocolFailTheSession) {
    struct Case {
        const char* name;
        bool sharer;
        std::vector<CallScreenSignal> inbound;
    };
    // In each row the last signal is the one that breaks the protocol, and those before it are
    // valid.
    const std::vector<Case> cases{
        {"an offer to the sharer", true, {description("offer", testing::screenSdp("sendonly"))}},
        {"a candidate before the answer", true, {candidate(1)}},
        {"an answer whose mid differs", true, {description("answer", testing::screenSdp("recvonly", "1"))}},
        {"a second offer to the watcher", false,
         {description("offer", testing::screenSdp("sendonly")), description("offer", testing::screenSdp("sendonly"))}},
        {"a candidate after the remote end", false, {description("offer", testing::screenSdp("sendonly")), iceEnd(), candidate(1)}},
        {"an answer to the watcher", false, {description("answer", testing::screenSdp("recvonly"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous session has failed and its peerReady is already completed, so each row
        // needs new objects. The counter goes back to 0 so that the new client sees sequence 1
        // first.
        transport = std::make_shared<testing::FakeCallScreenSignalConnection>();
        received = 0;
        peer = std::make_shared<FakePeer>();
        peerReady = {};
        startWithPeer(c.sharer);
        if (c.sharer) {
            peer->offer.complete(description("offer", testing::screenSdp("sendonly")));
            clock.pump();
            transport->acknowledge();
        } else {
            // The answer is ready in advance, so the first offer is answered as soon as it comes
            // in. A second offer then meets a finished exchange.
            peer->answering.complete(description("answer", testing::screenSdp("recvonly")));
        }
        clock.pump();
        for (const CallScreenSignal& signal : c.inbound) {
            deliver(signal);
            clock.pump();
            // Only some rows send something here, such as the watcher's answer, so there may be
            // nothing to acknowledge.
            if (transport->waitingCount() > 0) transport->acknowledge();
            clock.pump();
        }
        EXPECT_EQ(session->phase(), Phase::failed);
        EXPECT_EQ(session->failureCode(), "REMOTE_SIGNAL_FAILED");
        // Checked before dispose, which shows that the failure itself closed the peer, and did so
        // once.
        EXPECT_EQ(peer->log.count("close"), 1);
        session->dispose();
        session.reset();
    }
}

// The limit counts signals as the peer produces them, so it makes no difference whether they wait
// for the offer or the first is already on its way: 255 are accepted and the 256th fails.
TEST_F(CallScreenMediaSessionTest, The256thLocalIceSignalFailsTheSessionAcknowledgedOrNot) {
    for (bool acknowledged : {false, true}) {
        SCOPED_TRACE(acknowledged ? "after the offer" : "before the offer");
        transport = std::make_shared<testing::FakeCallScreenSignalConnection>();
        received = 0;
        peer = std::make_shared<FakePeer>();
        peerReady = {};
        startWithPeer(true);
        peer->offer.complete(description("offer", testing::screenSdp("sendonly")));
        clock.pump();
        if (acknowledged) {
            transport->acknowledge();
            clock.pump();
        }
        for (int i = 1; i <= 255; ++i) peer->ice.add(candidate(i));
        EXPECT_TRUE(session->failureCode().isEmpty());
        peer->ice.add(candidate(256));
        // There was no pump since the last add, so the failure must be set while the signal is
        // being added.
        EXPECT_EQ(session->failureCode(), "SIGNAL_LIMIT");
        EXPECT_EQ(session->phase(), Phase::failed);
        session->dispose();
        session.reset();
        clock.pump();
    }
}

TEST_F(CallScreenMediaSessionTest, NoAnswerWithinThirtySecondsFailsAndTheFirstFailureStays) {
    startWithPeer(true);
    peer->offer.complete(description("offer", testing::screenSdp("sendonly")));
    clock.pump();
    transport->acknowledge();
    // The offer is acknowledged but no answer comes. One millisecond short of the limit the
    // session still negotiates, and the last millisecond fails it.
    clock.advance(CallScreenMediaSession::negotiationLimit - 1ms);
    EXPECT_EQ(session->phase(), Phase::negotiating);
    clock.advance(1ms);
    EXPECT_EQ(session->phase(), Phase::failed);
    EXPECT_EQ(session->failureCode(), "NEGOTIATION_TIMEOUT");
    // The peer's end would give NATIVE_ENDED on a running session, but here it must not replace
    // the earlier code or close the peer again.
    peer->ends.add(std::monostate{});
    clock.pump();
    EXPECT_EQ(session->failureCode(), "NEGOTIATION_TIMEOUT");
    EXPECT_EQ(peer->log.count("close"), 1);
}

TEST_F(CallScreenMediaSessionTest, ARejectedOfferFailsAsSignalingBeforeTheSendsOwnError) {
    startWithPeer(true);
    peer->offer.complete(description("offer", testing::screenSdp("sendonly")));
    clock.pump();
    // The transport does reply, but with a refusal. The session must report its own signalling
    // code and not the error the send ends with.
    transport->answer(Json{{"ok", false}});
    clock.pump();
    EXPECT_EQ(session->failureCode(), "SIGNALING_FAILED");
    EXPECT_EQ(session->phase(), Phase::failed);
    EXPECT_FALSE(session->busy());
    EXPECT_EQ(peer->log, (QStringList{"createOffer", "close"}));
}

TEST_F(CallScreenMediaSessionTest, ThePeerEndingFailsTheSession) {
    startWithPeer(false);
    peer->ends.add(std::monostate{});
    clock.pump();
    EXPECT_EQ(session->failureCode(), "NATIVE_ENDED");
    EXPECT_EQ(peer->log, QStringList{"close"});
}

TEST_F(CallScreenMediaSessionTest, ASecondStartFailsTheSession) {
    startWithPeer(false);
    // A repeated start is not ignored: it fails the running session, and no second peer is
    // created.
    session->start();
    clock.pump();
    EXPECT_EQ(session->failureCode(), "CONSENT_UNAVAILABLE");
    EXPECT_EQ(creations, 1);
}

TEST_F(CallScreenMediaSessionTest, APeerArrivingAfterCloseIsClosedAndCreationSettles) {
    make(false);
    auto started = session->start();
    clock.pump();
    // Closes while the peer is still being created. Creation cannot be called back, so
    // creationSettled stays open until the late peer has arrived and been dealt with.
    session->close();
    clock.pump();
    ASSERT_TRUE(session->creationSettled());
    EXPECT_FALSE(session->creationSettled()->isCompleted());
    peerReady.complete(peer);
    clock.pump();
    EXPECT_TRUE(session->creationSettled()->isCompleted());
    EXPECT_TRUE(started.isCompleted());
    // The session owns even a peer it no longer wants and closes it without using it; otherwise it
    // would stay open.
    EXPECT_EQ(peer->log, QStringList{"close"});
    EXPECT_EQ(session->phase(), Phase::closed);
    EXPECT_FALSE(session->busy());
}

TEST_F(CallScreenMediaSessionTest, DisposeTellsNobodyButStillCloses) {
    startWithPeer(false);
    int changes = 0;
    // Listening begins after the start has settled, so only changes caused by dispose could be
    // counted.
    auto subscription = session->changes().listen([&changes](const std::monostate&) { ++changes; });
    session->dispose();
    clock.pump();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(session->phase(), Phase::closed);
    EXPECT_EQ(peer->log, QStringList{"close"});
}

}  // namespace
}  // namespace trivalo::calls
