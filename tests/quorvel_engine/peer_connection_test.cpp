/*
 * Drives connections made by an Engine through offers, answers, candidates and closing, and checks
 * both what comes back and when. A request takes a callback that is answered later from the event
 * loop, so a test issues the request, then runs the loop with waitUntil until the callback has set
 * a flag. Reports writes signals and chosen answers into one list, which is what lets the tests
 * compare their order. The other tests vary which object dies first: the engine, a connection with
 * a request under way, or a connection with reports still queued.
 */
#include "quorvel_engine/engine.h"
#include "quorvel_engine/peer_connection.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <memory>
#include <optional>

namespace trivalo::quorvel_engine {
namespace {

using namespace std::chrono_literals;

// A TURN address nobody answers on: nothing here may depend on a server, and a relay-only
// connection must not fall back to host or reflexive candidates when the relay is unreachable.
PeerConnectionConfiguration relayOnlyConfiguration() {
    PeerConnectionConfiguration configuration;
    configuration.iceServers = {IceServer{{QStringLiteral("turn:127.0.0.1:9?transport=udp"),
                                           QStringLiteral("turn:127.0.0.1:9?transport=tcp")},
                                          QStringLiteral("1700000000:user"),
                                          QStringLiteral("secret")}};
    configuration.iceTransportPolicy = IceTransportPolicy::relay;
    return configuration;
}

QStringList candidateLines(const QString& sdp) {
    QStringList lines;
    // SDP lines end in CRLF, so the split leaves an empty last element, which the prefix test
    // drops. "v=0\r\na=candidate:1\r\n" gives three pieces and one result.
    for (const QString& line : sdp.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QStringLiteral("a=candidate"))) lines << line;
    }
    return lines;
}

// Everything the connection reported, in the order it reached us, and whether each report came on
// the UI thread.
struct Reports {
    QStringList seen;
    QList<IceCandidate> candidates;
    // Starts true and is only ever cleared, so a single report on another thread is remembered to
    // the end of the test.
    bool allOnUiThread = true;

    void note(const QString& what) {
        seen << what;
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) allOnUiThread = false;
    }
    void listen(PeerConnection& connection) {
        // Connected without a context object, so the lambda runs directly on whichever thread
        // emits the signal. That is what makes the thread check in note() meaningful: a context
        // object living on the UI thread would move the call there and hide a wrong emitter.
        QObject::connect(&connection, &PeerConnection::signalingStateChanged, [this](const QString& state) {
            note(QStringLiteral("signaling:") + state);
        });
        QObject::connect(&connection, &PeerConnection::iceGatheringStateChanged, [this](const QString& state) {
            note(QStringLiteral("gathering:") + state);
        });
        QObject::connect(&connection, &PeerConnection::connectionStateChanged, [this](const QString& state) {
            note(QStringLiteral("connection:") + state);
        });
        QObject::connect(&connection, &PeerConnection::iceCandidateFound, [this](const IceCandidate& candidate) {
            note(QStringLiteral("candidate"));
            candidates << candidate;
        });
    }
};

std::optional<SessionDescription> createOffer(PeerConnection& connection, Reports& reports, QString* error) {
    // Kept apart from the offer because a failed request is answered too, with an empty
    // description and an error text.
    bool answered = false;
    std::optional<SessionDescription> offer;
    connection.createOffer([&](std::optional<SessionDescription> description, QString failure) {
        // Noted in the same list as the signals, so a test can compare the position of the answer
        // with theirs.
        reports.note(QStringLiteral("offer"));
        answered = true;
        offer = std::move(description);
        *error = std::move(failure);
    });
    // Checked before the loop runs for the first time, so a callback made inside createOffer is
    // caught here.
    EXPECT_FALSE(answered) << "an answer must arrive queued, never inside the request";
    EXPECT_TRUE(testing::waitUntil([&] { return answered; }, 20s));
    return offer;
}

TEST(QuorvelEngine, RelayOnlyOfferCarriesNoAddressAndReportsArriveInOrderOnTheUiThread) {
    auto engine = std::make_unique<Engine>();
    auto connection = engine->createPeerConnection(relayOnlyConfiguration());
    ASSERT_TRUE(connection);
    EXPECT_FALSE(connection->id().isEmpty());
    Reports reports;
    // Listening starts before the first request, so no state change is missed.
    reports.listen(*connection);
    // An offer describes the transceivers that exist when it is made; without these two it would
    // have no audio or video section to check.
    connection->addTransceiver(MediaKind::audio, TransceiverDirection::sendRecv);
    connection->addTransceiver(MediaKind::video, TransceiverDirection::recvOnly);

    QString error;
    const auto offer = createOffer(*connection, reports, &error);
    ASSERT_TRUE(offer) << error.toStdString();
    EXPECT_EQ(offer->type, QStringLiteral("offer"));
    EXPECT_TRUE(offer->sdp.contains(QStringLiteral("m=audio"))) << offer->sdp.toStdString();
    EXPECT_TRUE(offer->sdp.contains(QStringLiteral("m=video"))) << offer->sdp.toStdString();
    // Gathering begins with setLocalDescription, which has not been called yet, so the fresh offer
    // must be free of candidate lines.
    EXPECT_EQ(candidateLines(offer->sdp), QStringList());

    // Setting the offer starts gathering: with only an unreachable relay, nothing may be offered.
    bool set = false;
    QString setError;
    connection->setLocalDescription(*offer, [&](QString failure) {
        reports.note(QStringLiteral("local-set"));
        set = true;
        setError = std::move(failure);
    });
    ASSERT_TRUE(testing::waitUntil([&] { return set; }, 20s));
    // Success is an empty error text. Qt treats a null and an empty QString as equal, so either
    // form passes.
    EXPECT_EQ(setError, QString());
    // The state change is a report of its own beside the callback, so it gets its own wait.
    ASSERT_TRUE(testing::waitUntil([&] { return reports.seen.contains(QStringLiteral("signaling:have-local-offer")); }, 20s))
        << reports.seen.join(QLatin1Char(' ')).toStdString();
    // An empty list passes. Should any candidate have been reported, it must be a relay one.
    for (const IceCandidate& candidate : reports.candidates) {
        EXPECT_TRUE(candidate.candidate.contains(QStringLiteral(" typ relay"))) << candidate.candidate.toStdString();
    }

    connection->close();
    EXPECT_TRUE(connection->isClosed());
    // What the engine reported up to the close still arrives, after everything reported before it.
    ASSERT_TRUE(testing::waitUntil([&] { return reports.seen.contains(QStringLiteral("signaling:closed")); }, 20s))
        << reports.seen.join(QLatin1Char(' ')).toStdString();
    // Gives reports that trail the close a chance to arrive before the list is judged.
    testing::pumpTurns();
    EXPECT_TRUE(reports.allOnUiThread);
    // indexOf gives -1 for a missing entry, which would satisfy a "less than" check. It cannot
    // here: createOffer noted "offer", and both signals were waited for above.
    EXPECT_LT(reports.seen.indexOf(QStringLiteral("offer")), reports.seen.indexOf(QStringLiteral("signaling:have-local-offer")));
    EXPECT_LT(reports.seen.indexOf(QStringLiteral("signaling:have-local-offer")),
              reports.seen.indexOf(QStringLiteral("signaling:closed")));
    // Nothing after the close but what the close itself reported.
    const int closedAt = reports.seen.indexOf(QStringLiteral("signaling:closed"));
    // Other states may follow "signaling:closed", such as the connection state; only candidates
    // are forbidden there.
    for (int i = closedAt + 1; i < reports.seen.size(); ++i) {
        EXPECT_FALSE(reports.seen[i].startsWith(QStringLiteral("candidate"))) << reports.seen.join(QLatin1Char(' ')).toStdString();
    }

    // A request after the close is refused, and still answered queued.
    QString closedError;
    EXPECT_FALSE(createOffer(*connection, reports, &closedError));
    EXPECT_FALSE(closedError.isEmpty());

    // Locals die in reverse order, so reports would go before the connection. Releasing the
    // connection here ends its signals while their receiver still exists.
    connection.reset();
    engine.reset();
}

TEST(QuorvelEngine, ConnectionMayOutliveTheEngineObject) {
    auto engine = std::make_unique<Engine>();
    auto connection = engine->createPeerConnection(relayOnlyConfiguration());
    // Everything below, from adding the transceiver to the queued answer, happens without the
    // Engine object, so the connection itself has to keep alive what it runs on.
    engine.reset();
    Reports reports;
    connection->addTransceiver(MediaKind::audio, TransceiverDirection::sendRecv);
    QString error;
    const auto offer = createOffer(*connection, reports, &error);
    ASSERT_TRUE(offer) << error.toStdString();
    EXPECT_EQ(candidateLines(offer->sdp), QStringList());
    connection.reset();
}

TEST(QuorvelEngine, DestroyingAConnectionWithAnOfferInFlightDropsTheAnswer) {
    Engine engine;
    auto connection = engine.createPeerConnection(relayOnlyConfiguration());
    connection->addTransceiver(MediaKind::audio, TransceiverDirection::sendRecv);
    bool answered = false;
    connection->createOffer([&](std::optional<SessionDescription>, QString) { answered = true; });
    connection.reset();
    // The loop runs after the connection is gone, so an answer left in the queue would fire here
    // and set the flag.
    testing::pumpTurns(50);
    EXPECT_FALSE(answered);
}

// The engine's reports of remote media carry engine objects, which are released on its threads.
// When the last connection goes after the Engine, reports still queued for it must let go of them
// while those threads still run.
TEST(QuorvelEngine, TheLastConnectionReleasesItsQueuedReportsBeforeTheEngineStops) {
    auto engine = std::make_unique<Engine>();
    auto caller = engine->createPeerConnection(relayOnlyConfiguration());
    auto callee = engine->createPeerConnection(relayOnlyConfiguration());
    // A track to send is what makes the callee report a remote one.
    caller->addAudioTrack(QStringLiteral("caller-stream"));
    Reports reports;
    QString error;
    // This wait runs the event loop, so it has to come before setRemoteDescription; afterwards it
    // would deliver the callee's report and leave nothing queued to release.
    const auto offer = createOffer(*caller, reports, &error);
    ASSERT_TRUE(offer) << error.toStdString();
    // Applying the offer reports the remote track (with its transceiver) before this returns; the
    // report stays queued, as nothing runs the event loop until the callee is gone.
    callee->setRemoteDescription(*offer, [](QString) {});
    // The order is the point of the test: with the engine and the caller gone, the callee is the
    // last one left when its queued report is dropped.
    engine.reset();
    caller.reset();
    callee.reset();
    testing::pumpTurns();
}

// Waits for one queued answer of a request that reports only an error text.
QString answerOf(const std::function<void(PeerConnection::Done)>& request) {
    // Unset means no answer yet; set but empty means success.
    std::optional<QString> error;
    request([&](QString failure) { error = std::move(failure); });
    EXPECT_FALSE(error) << "an answer must arrive queued, never inside the request";
    EXPECT_TRUE(testing::waitUntil([&] { return error.has_value(); }, 20s));
    // After a timeout this text fails a comparison with an empty string. Tests that expect a
    // refusal would accept it, but the wait above has already failed the test by then.
    return error.value_or(QStringLiteral("no answer"));
}

// Two connections in one process negotiate audio both ways; the answer carries no address either.
TEST(QuorvelEngine, AnOfferAndItsAnswerApplyOnBothSidesWithoutCandidateLines) {
    Engine engine;
    auto caller = engine.createPeerConnection(relayOnlyConfiguration());
    auto callee = engine.createPeerConnection(relayOnlyConfiguration());
    Reports callerReports;
    Reports calleeReports;
    callerReports.listen(*caller);
    calleeReports.listen(*callee);
    // Both sides send, so the audio can be negotiated as sendrecv.
    caller->addAudioTrack(QStringLiteral("caller-stream"));
    callee->addAudioTrack(QStringLiteral("callee-stream"));

    QString error;
    const auto offer = createOffer(*caller, callerReports, &error);
    ASSERT_TRUE(offer) << error.toStdString();
    EXPECT_TRUE(offer->sdp.contains(QStringLiteral("a=sendrecv"))) << offer->sdp.toStdString();
    // The caller must hold its own offer before it can take an answer, and the callee must hold
    // that offer before it can create one.
    EXPECT_EQ(answerOf([&](auto done) { caller->setLocalDescription(*offer, done); }), QString());
    EXPECT_EQ(answerOf([&](auto done) { callee->setRemoteDescription(*offer, done); }), QString());

    std::optional<SessionDescription> answer;
    bool answered = false;
    callee->createAnswer([&](std::optional<SessionDescription> description, QString failure) {
        answer = std::move(description);
        error = std::move(failure);
        answered = true;
    });
    ASSERT_TRUE(testing::waitUntil([&] { return answered; }, 20s));
    ASSERT_TRUE(answer) << error.toStdString();
    EXPECT_EQ(answer->type, QStringLiteral("answer"));
    EXPECT_EQ(candidateLines(answer->sdp), QStringList());
    EXPECT_EQ(answerOf([&](auto done) { callee->setLocalDescription(*answer, done); }), QString());
    EXPECT_EQ(answerOf([&](auto done) { caller->setRemoteDescription(*answer, done); }), QString());

    ASSERT_TRUE(testing::waitUntil([&] { return callerReports.seen.contains(QStringLiteral("signaling:stable")); }, 20s))
        << callerReports.seen.join(QLatin1Char(' ')).toStdString();
    // Position 0 means that nothing at all was reported before the remote offer; a missing entry
    // gives -1 and fails as well.
    EXPECT_EQ(calleeReports.seen.indexOf(QStringLiteral("signaling:have-remote-offer")), 0)
        << calleeReports.seen.join(QLatin1Char(' ')).toStdString();
    // No further wait: the callee turns stable by setting its own answer, a step before the caller
    // applies it.
    EXPECT_TRUE(calleeReports.seen.contains(QStringLiteral("signaling:stable")));
    EXPECT_TRUE(callerReports.allOnUiThread && calleeReports.allOnUiThread);
}

// What the engine would refuse is refused by us, through the same queue as the engine's answers.
TEST(QuorvelEngine, RequestsTheEngineCannotReadAreRefusedQueued) {
    Engine engine;
    auto connection = engine.createPeerConnection(relayOnlyConfiguration());
    connection->addTransceiver(MediaKind::audio, TransceiverDirection::sendRecv);
    // One description fails on its type and the other on its text, so both checks are reached.
    const SessionDescription unknownType{QStringLiteral("offer-ish"), QStringLiteral("v=0\r\n")};
    const SessionDescription garbled{QStringLiteral("offer"), QStringLiteral("not a description")};
    const IceCandidate garbledCandidate{QStringLiteral("candidate:nonsense"), QStringLiteral("0"), 0};
    EXPECT_FALSE(answerOf([&](auto done) { connection->setRemoteDescription(unknownType, done); }).isEmpty());
    EXPECT_FALSE(answerOf([&](auto done) { connection->setRemoteDescription(garbled, done); }).isEmpty());
    EXPECT_FALSE(answerOf([&](auto done) { connection->setLocalDescription(garbled, done); }).isEmpty());
    EXPECT_FALSE(answerOf([&](auto done) { connection->addIceCandidate(garbledCandidate, done); }).isEmpty());
    connection->close();
    // These calls have no callback to carry an error, so after the close they refuse by throwing
    // at once.
    EXPECT_THROW(connection->addAudioTrack(QStringLiteral("late")), EngineException);
    EXPECT_THROW(connection->addTransceiver(MediaKind::video, TransceiverDirection::recvOnly), EngineException);
}

}  // namespace
}  // namespace trivalo::quorvel_engine
