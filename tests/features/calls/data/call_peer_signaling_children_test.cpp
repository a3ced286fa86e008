/*
 * Runs the remote and the local signaling coordinators on the project's own engine, realtime
 * client and outbound bridge, with fakes at the two edges: the peer connection handle and the
 * signaling transport. Inbound events enter as raw payloads on the transport and are read back as
 * calls on the handle. In the other direction, a local description or a gathered candidate is read
 * back as a request on the transport. The test decides when the handle replies and when a request
 * is acknowledged, which lets it stop the flow between two steps, and it pumps the clock before
 * checking results.
 */
#include "features/calls/data/call_peer_local_signaling_coordinator.h"
#include "features/calls/data/call_peer_remote_signaling_coordinator.h"

#include "fake_call_peer_connection.h"
#include "fake_call_signaling_transport.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_signal_event_filter.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_turn_credentials.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::callId;
using testing::errorAs;
using testing::FakeCallSignalingTransport;
using testing::FakePeerConnectionFactory;
using testing::FakePeerConnectionHandle;
using testing::observe;
using testing::otherCallId;
using testing::Outcome;
using testing::Reply;
using Type = CallSessionDescriptionType;
using RemoteKind = CallPeerRemoteSignalingFailureKind;
using LocalKind = CallPeerLocalSignalingFailureKind;

// The event helpers use this revision and the generation below by default, so an event is foreign
// where a test passes another value.
constexpr std::int64_t revision = 4;
constexpr std::int64_t generation = 2;
// This is 2^53 - 1, the top of the range in which a double holds every integer exactly. Start
// refuses a revision or generation above it.
constexpr std::int64_t maxCounter = 9007199254740991;

// Relay and non-relay candidates as the engine writes them (documentation addresses only).
QString relay(int n) {
    // The number goes into both the foundation and the port, so each n gives a different text:
    // relay(1) has foundation 1001 and port 50001. The largest n used here, 5000, gives port
    // 55000, which is still a valid port.
    return QStringLiteral("candidate:%1 1 udp 41885439 203.0.113.10 %2 typ relay raddr 0.0.0.0 rport 0")
        .arg(1000 + n)
        .arg(50000 + n);
}
// A host candidate names an address on the local network, which is what the bridge must refuse to
// send.
const QString hostCandidate = QStringLiteral("candidate:2999745851 1 udp 2122260223 192.168.1.23 56143 typ host generation 0");

// Holds no candidate line and no end-of-candidates line, so it is also the exact text expected on
// the transport. Tests append such lines to it to see what happens to them.
const QString localOfferSdp = QStringLiteral(
    "v=0\r\n"
    "o=- 4611731400430051336 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
    "a=ice-ufrag:Qx7c\r\n"
    "a=mid:0\r\n");

// The handle, also keeping what the engine handed it, in order.
class RecordingHandle final : public FakePeerConnectionHandle {
public:
    // Each override records before it calls the base class, so an operation whose reply is held or
    // fails is recorded too. The lists therefore tell what the engine handed over, not what
    // succeeded.
    async::Future<void> setRemoteDescription(const CallSessionDescription& description) override {
        remoteDescriptions.push_back(description);
        return FakePeerConnectionHandle::setRemoteDescription(description);
    }
    async::Future<void> setLocalDescription(const CallSessionDescription& description) override {
        // Runs while the engine is still inside its apply call, which lets a test report a
        // candidate at that very moment.
        if (duringSetLocalDescription) duringSetLocalDescription();
        return FakePeerConnectionHandle::setLocalDescription(description);
    }
    async::Future<void> addRemoteCandidate(const CallIceCandidate& candidate) override {
        remoteCandidates.push_back(candidate);
        return FakePeerConnectionHandle::addRemoteCandidate(candidate);
    }

    std::vector<CallSessionDescription> remoteDescriptions;
    std::vector<CallIceCandidate> remoteCandidates;
    std::function<void()> duringSetLocalDescription;
};

// Pads n to 12 digits, so eventId(1) ends in 000000000001. The same n gives the same id, which is
// how a test makes a repeated event.
QString eventId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

CallSignalEvent event(int n, CallSignal signal, const QString& call = callId, std::int64_t callRevision = revision) {
    return CallSignalEvent{eventId(n), call, callRevision, std::move(signal)};
}
// An empty mediaRevision marks the description that the remote child waits for. With a value, the
// child ignores the signal, even when call, revision and generation match.
CallSignal offer(std::int64_t peerGeneration = generation, std::optional<std::int64_t> mediaRevision = std::nullopt) {
    return CallOfferSignal(peerGeneration, mediaRevision, QStringLiteral("remote offer"));
}
CallSignal answer(std::int64_t peerGeneration = generation, std::optional<std::int64_t> mediaRevision = std::nullopt) {
    return CallAnswerSignal(peerGeneration, mediaRevision, QStringLiteral("remote answer"));
}
CallSignal candidate(int n, std::int64_t peerGeneration = generation) {
    return CallIceCandidateSignal(peerGeneration, relay(n), QStringLiteral("0"), 0);
}
CallSignal iceEnd() { return CallIceEndSignal(generation); }

// The "call:signal" payload the server sends for an event.
Json payloadOf(const CallSignalEvent& e) {
    // Going through JSON puts the client's own parsing on the path of every event that a test
    // delivers.
    return Json{{"eventId", e.eventId.toStdString()},
                {"occurredAt", "2026-12-19T21:00:00.000Z"},
                {"callId", e.callId.toStdString()},
                {"callRevision", e.callRevision},
                {"signal", e.signal.toJson()}};
}

CallLocalIceEventPtr localCandidate(const QString& text) {
    // Mid 0 and line index 0 point at the single audio section of localOfferSdp.
    return std::make_shared<CallLocalIceCandidateEvent>(CallIceCandidate(text, QStringLiteral("0"), 0));
}

Json ack(int n) { return Json{{"ok", true}, {"eventId", eventId(n).toStdString()}}; }

template<class Failure, class Kind>
void expectFailure(const std::shared_ptr<Outcome<void>>& outcome, Kind kind, const QString& message,
                   const std::string& context = {}) {
    // A failed ASSERT returns from this helper, not from the test that called it. Within the
    // helper it keeps a missing failure from being dereferenced further down.
    ASSERT_TRUE(outcome->done) << context;
    const auto failure = errorAs<Failure>(outcome->error);
    ASSERT_TRUE(failure) << context;
    EXPECT_EQ(failure->kind(), kind) << context;
    EXPECT_EQ(failure->message().toStdString(), message.toStdString()) << context;
}

void expectSucceeded(const std::shared_ptr<Outcome<void>>& outcome, const std::string& context = {}) {
    // Checked first because a result that is still pending has no error either and would pass for
    // a success.
    ASSERT_TRUE(outcome->done) << context;
    EXPECT_FALSE(outcome->error) << context << ": " << exceptionText(outcome->error).toStdString();
}

class SignalingChildrenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Queued before create(), so that the engine works on this recording handle.
        factory->handles.push_back(handle);
        engine = std::make_shared<CallPeerConnectionEngine>(
            factory, CallRelayPeerConnectionConfiguration(
                         CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user"),
                                             QStringLiteral("c2VjcmV0"), QStringLiteral("2030-01-01T00:00:00.000Z")),
                         DirectCallKind::voice));
        auto created = observe(engine->create());
        clock.pump();
        // A fatal failure in SetUp keeps the test body from running, so tests can rely on a
        // created engine.
        ASSERT_TRUE(created->done && !created->error);
    }

    void TearDown() override {
        // Operations that begin during the teardown are then answered at once instead of being
        // held again.
        for (auto& entry : handle->replies) entry.second = Reply::succeed;
        if (remote) remote->dispose();
        if (local) local->dispose();
        // Each turn answers one held call, and the loop stops when none of that name is left. The
        // pump in its body lets the work behind an answer run, which may itself start another
        // call. The engine is disposed last because the children work on it.
        for (const char* operation : {"setRemoteDescription", "setLocalDescription", "addRemoteCandidate"}) {
            while (handle->answer(QString::fromLatin1(operation))) clock.pump();
        }
        transport->failPending();
        clock.pump();
        engine->dispose();
        clock.pump();
    }

    // ---- Remote ----

    std::shared_ptr<Outcome<void>> startRemote(Type expected, bool holdDescription, bool holdIce,
                                               QList<CallSignalEvent> initial = {}) {
        // Replaces the coordinator of an earlier case, so a test with several cases disposes the
        // old one before it calls this again.
        remote = std::make_shared<CallPeerRemoteSignalingCoordinator>(engine, client);
        auto lifecycle = observe(remote->start(callId, revision, generation, expected, holdDescription, holdIce, initial));
        clock.pump();
        return lifecycle;
    }
    // A caller holds back the remote answer and a callee holds back the remote ICE, each until the
    // test releases it. Tests that pass false for both get a child that waits for no release.
    std::shared_ptr<Outcome<void>> startCaller() { return startRemote(Type::answer, true, false); }
    std::shared_ptr<Outcome<void>> startCallee(QList<CallSignalEvent> initial = {}) {
        return startRemote(Type::offer, false, true, std::move(initial));
    }

    // Pumps after each event. A test that needs many events to arrive together adds the payloads
    // to rawSignals itself and pumps once.
    void deliver(const CallSignalEvent& e) {
        transport->rawSignals.add(payloadOf(e));
        clock.pump();
    }

    QStringList remoteCandidateTexts() const {
        QStringList texts;
        for (const auto& c : handle->remoteCandidates) texts << c.candidate();
        return texts;
    }

    // ---- Local ----

    std::shared_ptr<Outcome<void>> startLocal(const QString& sdp = localOfferSdp, Type type = Type::offer) {
        // With a handle that succeeds, the pump below is enough for the description to be applied
        // and sent, so a test sees the offer on the transport as soon as this returns.
        local = std::make_shared<CallPeerLocalSignalingCoordinator>(engine, bridge);
        auto publication = observe(local->start(callId, CallSessionDescription(type, sdp)));
        clock.pump();
        return publication;
    }

    // Calls the newest callback that the factory recorded and does not pump, so events can pile up
    // or arrive in the middle of another call.
    void gather(const CallLocalIceEventPtr& e) { factory->iceCallbacks.back()(e); }

    // The signals sent so far, as "type" or "type:candidate".
    QStringList sent() const {
        // Reads the requests as emitted, whether acknowledged or not, so an offer is listed while
        // its acknowledgement is still outstanding.
        QStringList out;
        for (const auto& request : transport->emits) {
            const Json& signal = request->payload.at("signal");
            QString item = QString::fromStdString(signal.at("type").get<std::string>());
            if (signal.contains("candidate")) item += ":" + QString::fromStdString(signal.at("candidate").get<std::string>());
            out << item;
        }
        return out;
    }
    // The local child sends one signal at a time, so an acknowledgement is what lets the next
    // waiting one go out.
    void acknowledgeNext(int n) {
        transport->answer(ack(n));
        clock.pump();
    }

    async::FakeClock clock;
    std::shared_ptr<FakePeerConnectionFactory> factory = std::make_shared<FakePeerConnectionFactory>();
    std::shared_ptr<RecordingHandle> handle = std::make_shared<RecordingHandle>();
    std::shared_ptr<CallPeerConnectionEngine> engine;
    // The transport, the client and the bridge are each built from the one before, so this order
    // of declaration has to stay.
    std::shared_ptr<FakeCallSignalingTransport> transport = std::make_shared<FakeCallSignalingTransport>();
    std::shared_ptr<CallSignalingRealtimeClient> client = std::make_shared<CallSignalingRealtimeClient>(transport);
    // The generation is bound here once, and start() of the local child takes none. A sent offer
    // is checked to carry it.
    CallPeerSignalingOutboundBridge bridge = CallPeerSignalingOutboundBridge(client).forPeerGeneration(generation);
    std::shared_ptr<CallPeerRemoteSignalingCoordinator> remote;
    std::shared_ptr<CallPeerLocalSignalingCoordinator> local;
};

// ---- Remote child -------------------------------------------------------------------------------

TEST_F(SignalingChildrenTest, CallerAppliesTheAnswerOnlyWhenReleasedAndItsCandidatesOnlyAfterIt) {
    // Two gates are at work: the release holds back the answer, and the candidates wait until the
    // answer has been applied. Candidate 1 arrives before the answer and must still be added after
    // it, ahead of candidate 2.
    auto lifecycle = startCaller();
    auto ready = observe(remote->signalingReady());
    auto applied = observe(remote->remoteDescriptionApplied());
    clock.pump();
    // Readiness comes before any remote event, so it says that the child is listening and nothing
    // about a description.
    expectSucceeded(ready);

    deliver(event(1, candidate(1)));
    deliver(event(2, answer()));
    deliver(event(3, candidate(2)));
    // Both remote operations have Remote in their names, so one filter covers setRemoteDescription
    // and addRemoteCandidate and leaves out the local calls.
    EXPECT_TRUE(handle->log.filter("Remote").isEmpty()) << handle->log.join(", ").toStdString();
    EXPECT_FALSE(applied->done);

    remote->releaseRemoteDescription();
    clock.pump();
    EXPECT_EQ(handle->log.filter("Remote"),
              QStringList({"setRemoteDescription", "addRemoteCandidate", "addRemoteCandidate"}));
    ASSERT_EQ(handle->remoteDescriptions.size(), 1u);
    EXPECT_EQ(handle->remoteDescriptions[0], CallSessionDescription(Type::answer, QStringLiteral("remote answer")));
    EXPECT_EQ(remoteCandidateTexts(), QStringList({relay(1), relay(2)}));
    EXPECT_EQ(handle->remoteCandidates[0].sdpMid(), std::optional<QString>(QStringLiteral("0")));
    EXPECT_EQ(handle->remoteCandidates[0].sdpMLineIndex(), std::optional<int>(0));
    expectSucceeded(applied);

    // A second release changes nothing; the child stays alive for later candidates.
    remote->releaseRemoteDescription();
    deliver(event(4, candidate(3)));
    EXPECT_EQ(remoteCandidateTexts(), QStringList({relay(1), relay(2), relay(3)}));
    EXPECT_FALSE(lifecycle->done);
}

TEST_F(SignalingChildrenTest, CalleeHoldsCandidatesUntilReleasedAndAddsThemOneAtATimeInArrivalOrder) {
    // Held replies make it visible whether a second add begins before the first one has been
    // answered.
    handle->replies["addRemoteCandidate"] = Reply::hold;
    // The events a recovery buffered for this generation come first; a foreign one among them is
    // screened like any other.
    auto lifecycle = startCallee({event(1, candidate(1)), event(2, candidate(9, generation + 1)), event(3, offer())});
    auto applied = observe(remote->remoteDescriptionApplied());
    clock.pump();
    // Nothing was released up to here: at the callee the offer is applied on arrival and the ICE
    // alone is held back.
    expectSucceeded(applied);
    EXPECT_EQ(handle->remoteDescriptions.size(), 1u);

    deliver(event(4, iceEnd()));
    deliver(event(5, candidate(2)));
    EXPECT_TRUE(handle->remoteCandidates.empty());

    remote->releaseRemoteIce();
    clock.pump();
    EXPECT_EQ(remoteCandidateTexts(), QStringList({relay(1)}));
    deliver(event(6, candidate(3)));
    EXPECT_EQ(remoteCandidateTexts(), QStringList({relay(1)})) << "the next add waits for the first";
    // Three answers serve three candidates: each completes one add and lets the next begin. The
    // end mark sits between candidates 1 and 2 in the queue but takes no answer.
    for (int i = 0; i < 3; ++i) {
        handle->answer("addRemoteCandidate");
        clock.pump();
    }
    // The end mark reached the engine as nothing at all.
    EXPECT_EQ(remoteCandidateTexts(), QStringList({relay(1), relay(2), relay(3)}));
    EXPECT_EQ(handle->calls("addRemoteCandidate"), 3);
    EXPECT_FALSE(lifecycle->done);
}

TEST_F(SignalingChildrenTest, SignalsOfAnotherCallGenerationOrEventAreIgnoredAndAnotherRevisionEndsTheChild) {
    // An empty failure means that the event must be dropped without effect. Otherwise the field
    // holds the kind of failure that must end the child.
    struct Case {
        std::string name;
        CallSignalEvent foreign;
        std::optional<RemoteKind> failure;
    };
    // The offer delivered in the loop has event id 10, so the row that uses it again is a
    // duplicate despite its new content. The media rows carry media revision 3; if they were taken
    // for ordinary descriptions, they would fail the child as a second or wrong one.
    const std::vector<Case> cases{
        {"another call", event(20, candidate(7), otherCallId), std::nullopt},
        {"another generation", event(20, candidate(7, generation + 1)), std::nullopt},
        {"a repeated event id", event(10, candidate(7)), std::nullopt},
        {"a media offer", event(20, offer(generation, 3)), std::nullopt},
        {"a media answer", event(20, answer(generation, 3)), std::nullopt},
        {"another revision", event(20, candidate(7), callId, revision + 1), RemoteKind::revisionMismatch},
    };
    for (const Case& c : cases) {
        // One handle serves all the cases, so what it recorded has to be cleared between them.
        handle->remoteCandidates.clear();
        handle->remoteDescriptions.clear();
        auto lifecycle = startRemote(Type::offer, false, false);
        // The ids 10 and 11 come back in each case and are accepted again, so seen ids are
        // remembered per child and not in the shared client.
        deliver(event(10, offer()));
        deliver(c.foreign);
        // This valid candidate after the foreign event is the probe: it is added if the child
        // lives on, and must not be if the child has failed.
        deliver(event(11, candidate(1)));
        if (c.failure) {
            expectFailure<CallPeerRemoteSignalingFailure>(lifecycle, *c.failure,
                                                          QStringLiteral("Revisao de signaling inesperada."), c.name);
            EXPECT_TRUE(handle->remoteCandidates.empty()) << c.name << ": nothing after the failure";
        } else {
            EXPECT_FALSE(lifecycle->done) << c.name;
            EXPECT_EQ(handle->remoteDescriptions.size(), 1u) << c.name;
            EXPECT_EQ(remoteCandidateTexts(), QStringList({relay(1)})) << c.name;
        }
        remote->dispose();
        clock.pump();
    }
}

TEST_F(SignalingChildrenTest, ADescriptionOfTheWrongTypeOrASecondOneEndsTheChildWithEveryResult) {
    struct Case {
        std::string name;
        Type expected;
        std::vector<CallSignalEvent> events;
        RemoteKind kind;
        QString message;
    };
    const std::vector<Case> cases{
        {"second offer at the callee", Type::offer, {event(1, offer()), event(2, offer())}, RemoteKind::duplicateDescription,
         QStringLiteral("Uma segunda description remota foi recusada.")},
        {"second answer at the caller", Type::answer, {event(1, answer()), event(2, answer())},
         RemoteKind::duplicateDescription, QStringLiteral("Uma segunda description remota foi recusada.")},
        {"answer at the callee", Type::offer, {event(1, answer())}, RemoteKind::unexpectedDescriptionType,
         QStringLiteral("Tipo de description remota inesperado.")},
        {"offer at the caller", Type::answer, {event(1, offer())}, RemoteKind::unexpectedDescriptionType,
         QStringLiteral("Tipo de description remota inesperado.")},
    };
    for (const Case& c : cases) {
        // Held description: the caller's answer is still pending when the second one comes.
        auto lifecycle = startRemote(c.expected, c.expected == Type::answer, false);
        for (const auto& e : c.events) deliver(e);
        expectFailure<CallPeerRemoteSignalingFailure>(lifecycle, c.kind, c.message, c.name);
        auto applied = observe(remote->remoteDescriptionApplied());
        clock.pump();
        // Checked for the caller alone, because there the answer was held back and nothing can
        // have been applied before the failure. At the callee a first offer is applied on arrival,
        // so the completion may already have succeeded.
        if (c.expected == Type::answer) {
            expectFailure<CallPeerRemoteSignalingFailure>(applied, c.kind, c.message, c.name);
            // Failed children do not come back to life through a release.
            remote->releaseRemoteDescription();
            clock.pump();
            EXPECT_TRUE(handle->remoteDescriptions.empty()) << c.name;
        }
        // The failure has already been given out through the lifecycle, so disposal reports a
        // success of its own.
        auto disposal = observe(remote->dispose());
        clock.pump();
        expectSucceeded(disposal, c.name);
        handle->remoteDescriptions.clear();
    }
}

TEST_F(SignalingChildrenTest, The129thWaitingRemoteIceItemEndsTheChildAndNothingIsAdded) {
    auto lifecycle = startCallee();
    // Once the offer is applied, the missing release is the one thing that keeps the ICE waiting.
    deliver(event(1, offer()));
    // Counting i from 0 to 127 queues 64 candidates and 64 end marks, which is exactly the 128
    // allowed. The candidate delivered after the loop is the 129th item.
    for (int i = 0; i < 128; ++i) {
        // End marks wait in the same queue as candidates.
        transport->rawSignals.add(payloadOf(event(100 + i, i % 2 == 0 ? candidate(i) : iceEnd())));
    }
    clock.pump();
    EXPECT_FALSE(lifecycle->done);
    deliver(event(999, candidate(999)));
    expectFailure<CallPeerRemoteSignalingFailure>(lifecycle, RemoteKind::remoteIceBufferOverflow,
                                                  QStringLiteral("Limite de ICE remoto pendente excedido."));
    // Releasing after the overflow must not flush the 128 items that were within the limit.
    remote->releaseRemoteIce();
    clock.pump();
    EXPECT_TRUE(handle->remoteCandidates.empty());
}

TEST_F(SignalingChildrenTest, APeerFloodingOneGenerationWithEventIdsEndsTheChild) {
    // Every candidate is added at once, so only the filter's budget of ids can run out.
    auto lifecycle = startRemote(Type::offer, false, false);
    deliver(event(1, offer()));
    // The offer used one id, and these 255 candidates use event ids 2 to 256, which makes 256 in
    // all. The candidate with id 5000 is the 257th and breaks the budget.
    for (int i = 1; i < 256; ++i) transport->rawSignals.add(payloadOf(event(1 + i, candidate(i))));
    clock.pump();
    EXPECT_FALSE(lifecycle->done);
    EXPECT_EQ(handle->calls("addRemoteCandidate"), 255);
    deliver(event(5000, candidate(5000)));
    expectFailure<CallPeerRemoteSignalingFailure>(lifecycle, RemoteKind::eventIdBudgetExceeded,
                                                  QStringLiteral("Limite de eventos remotos excedido."));
}

TEST_F(SignalingChildrenTest, StartRefusalsFailTheResultAndBothCompletions) {
    struct Case {
        std::string name;
        QString call;
        std::int64_t callRevision;
        std::int64_t peerGeneration;
        RemoteKind kind;
        QString message;
    };
    const QString badRevision = QStringLiteral("Revisao esperada invalida.");
    const QString badGeneration = QStringLiteral("Geração de peer esperada inválida.");
    // The two generation rows take maxCounter and 0 as the revision and still fail on the
    // generation, so both ends of the revision range are shown to be accepted.
    const std::vector<Case> cases{
        {"call id", QStringLiteral("call-1"), 0, 0, RemoteKind::invalidCallId,
         QStringLiteral("Identificador de chamada invalido.")},
        {"revision below 0", callId, -1, 0, RemoteKind::invalidExpectedRevision, badRevision},
        {"revision above 2^53 - 1", callId, maxCounter + 1, 0, RemoteKind::invalidExpectedRevision, badRevision},
        {"generation below 0", callId, maxCounter, -1, RemoteKind::invalidExpectedPeerGeneration, badGeneration},
        {"generation above 2^53 - 1", callId, 0, maxCounter + 1, RemoteKind::invalidExpectedPeerGeneration, badGeneration},
    };
    for (const Case& c : cases) {
        auto child = std::make_shared<CallPeerRemoteSignalingCoordinator>(engine, client);
        auto result = observe(child->start(c.call, c.callRevision, c.peerGeneration, Type::offer, false, false));
        auto ready = observe(child->signalingReady());
        auto applied = observe(child->remoteDescriptionApplied());
        clock.pump();
        // Everything a caller may be waiting on fails with the same kind and message, so no waiter
        // stays pending after a refused start.
        for (const auto& outcome : {result, ready, applied}) {
            expectFailure<CallPeerRemoteSignalingFailure>(outcome, c.kind, c.message, c.name);
        }
        // A refused start still uses up the child: valid arguments now give alreadyStarted, not a
        // second try.
        auto again = observe(child->start(callId, 0, 0, Type::offer, false, false));
        clock.pump();
        expectFailure<CallPeerRemoteSignalingFailure>(again, RemoteKind::alreadyStarted,
                                                      QStringLiteral("O processamento remoto ja foi iniciado."), c.name);
        child->dispose();
        clock.pump();
    }

    auto disposedFirst = std::make_shared<CallPeerRemoteSignalingCoordinator>(engine, client);
    auto disposal = observe(disposedFirst->dispose());
    // Disposal is asked for first and not pumped, yet start() is already refused with the kind
    // disposed.
    auto result = observe(disposedFirst->start(callId, 0, 0, Type::offer, false, false));
    clock.pump();
    expectSucceeded(disposal);
    expectFailure<CallPeerRemoteSignalingFailure>(result, RemoteKind::disposed,
                                                  QStringLiteral("Coordinator de signaling remoto encerrado."));
    EXPECT_EQ(CallPeerRemoteSignalingFailure(RemoteKind::disposed).toString(),
              QStringLiteral("CallPeerRemoteSignalingFailure: Coordinator de signaling remoto encerrado."));
}

TEST_F(SignalingChildrenTest, TheInboundSourceFailingAtStartOrLaterEndsTheChild) {
    struct Case {
        std::string name;
        std::function<void(FakeCallSignalingTransport&)> breakIt;
        // Decides what readiness must show: broken before the start, it fails along with the
        // lifecycle; broken later, it has already succeeded and the lifecycle alone fails.
        bool beforeStart;
        RemoteKind kind;
        QString message;
    };
    const std::vector<Case> cases{
        {"source inactive", [](FakeCallSignalingTransport& t) { t.sourceActive = false; }, true,
         RemoteKind::signalingStartup, QStringLiteral("Fonte de signaling remoto indisponivel no startup.")},
        {"stream error", [](FakeCallSignalingTransport& t) { t.rawSignals.addError(std::make_exception_ptr(std::runtime_error("x"))); },
         false, RemoteKind::incomingStream, QStringLiteral("Fluxo de signaling remoto falhou.")},
        {"stream end", [](FakeCallSignalingTransport& t) { t.rawSignals.close(); }, false, RemoteKind::incomingStreamClosed,
         QStringLiteral("Fluxo de signaling remoto terminou inesperadamente.")},
    };
    for (const Case& c : cases) {
        // A new transport and client for each case keep the damage of one case out of the next.
        // The fixture's bridge still holds the first client, which does not matter here because a
        // remote child takes the client alone.
        transport = std::make_shared<FakeCallSignalingTransport>();
        client = std::make_shared<CallSignalingRealtimeClient>(transport);
        if (c.beforeStart) c.breakIt(*transport);
        auto lifecycle = startCaller();
        auto ready = observe(remote->signalingReady());
        clock.pump();
        if (!c.beforeStart) {
            expectSucceeded(ready, c.name);
            EXPECT_FALSE(lifecycle->done) << c.name;
            c.breakIt(*transport);
            clock.pump();
        } else {
            expectFailure<CallPeerRemoteSignalingFailure>(ready, c.kind, c.message, c.name);
        }
        expectFailure<CallPeerRemoteSignalingFailure>(lifecycle, c.kind, c.message, c.name);
        remote->dispose();
        clock.pump();
    }
}

TEST_F(SignalingChildrenTest, DisposingDuringTheApplyEndsQuietlyAndTheLateReplyDoesNothing) {
    handle->replies["setRemoteDescription"] = Reply::hold;
    auto lifecycle = startCallee();
    // Released ahead of time, so that the unfinished description is all that keeps candidate 1
    // back.
    remote->releaseRemoteIce();
    deliver(event(1, offer()));
    deliver(event(2, candidate(1)));
    // Makes sure the apply is under way; a disposal before it would test another path.
    ASSERT_EQ(handle->heldCount("setRemoteDescription"), 1);

    auto first = remote->dispose();
    auto second = remote->dispose();
    auto disposal = observe(first);
    auto again = observe(second);
    auto applied = observe(remote->remoteDescriptionApplied());
    clock.pump();
    expectSucceeded(disposal);
    expectSucceeded(again);
    // Disposal is a normal end for the lifecycle, but the completion stands for an applied
    // description, so it has to fail instead of succeeding.
    expectSucceeded(lifecycle);
    expectFailure<CallPeerRemoteSignalingFailure>(applied, RemoteKind::disposed,
                                                  QStringLiteral("Coordinator de signaling remoto encerrado."));

    // The reply comes after the child has ended. Neither candidate 1, which was waiting for it,
    // nor candidate 2, which arrives later, may reach the handle.
    handle->answer("setRemoteDescription");
    deliver(event(3, candidate(2)));
    EXPECT_TRUE(handle->remoteCandidates.empty());
}

TEST_F(SignalingChildrenTest, EngineFailuresPassUnchangedAndStopTheFlush) {
    struct Case {
        std::string name;
        QString operation;
        std::size_t adds;
    };
    // The last number is how many candidates the handle gets to see. A failed apply lets none
    // through, while a failed add has been recorded once before it fails and the second candidate
    // is not tried.
    for (const Case& c : std::vector<Case>{{"apply", "setRemoteDescription", 0}, {"add", "addRemoteCandidate", 1}}) {
        handle->replies[c.operation] = Reply::fail;
        handle->remoteCandidates.clear();
        auto lifecycle = startRemote(Type::offer, false, false);
        deliver(event(1, offer()));
        deliver(event(2, candidate(1)));
        deliver(event(3, candidate(2)));
        ASSERT_TRUE(lifecycle->done) << c.name;
        // This is the engine's own failure type, so the check shows that the coordinator did not
        // wrap the error in a kind of its own.
        const auto* failure = CallPeerConnectionFailure::of(lifecycle->error);
        ASSERT_NE(failure, nullptr) << c.name << ": " << exceptionText(lifecycle->error).toStdString();
        EXPECT_EQ(handle->remoteCandidates.size(), c.adds) << c.name << ": nothing after the failure";
        // After a failure, disposal completes without changing the lifecycle's failure.
        auto disposal = observe(remote->dispose());
        clock.pump();
        expectSucceeded(disposal, c.name);
        // Set back so that the next case fails on its own operation and not on this one.
        handle->replies[c.operation] = Reply::succeed;
    }
}

// ---- Local child --------------------------------------------------------------------------------

TEST_F(SignalingChildrenTest, LocalChildListensBeforeApplyingAndSendsTheDescriptionBeforeItsCandidatesOneAtATime) {
    // With the apply held, relay(1) is reported from inside the call and relay(2) right after it,
    // both before the description is applied. A child that began to listen after the apply would
    // lose the first.
    handle->replies["setLocalDescription"] = Reply::hold;
    // A candidate the engine reports from inside the apply call itself.
    handle->duringSetLocalDescription = [this] { gather(localCandidate(relay(1))); };
    auto publication = startLocal();
    auto applied = observe(local->localDescriptionApplied());
    gather(localCandidate(relay(2)));
    clock.pump();
    EXPECT_TRUE(transport->emits.empty());
    EXPECT_FALSE(applied->done);

    handle->answer("setLocalDescription");
    clock.pump();
    expectSucceeded(applied);
    ASSERT_EQ(sent(), QStringList({"offer"}));
    EXPECT_EQ(transport->emits[0]->payload.at("signal").at("peerGeneration"), generation);
    EXPECT_EQ(QString::fromStdString(transport->emits[0]->payload.at("signal").at("sdp").get<std::string>()), localOfferSdp);

    acknowledgeNext(1);
    EXPECT_EQ(sent(), QStringList({"offer", "iceCandidate:" + relay(1)}));
    // Reported while relay(1) is unacknowledged and relay(2) still waits, so the end mark takes
    // its place behind both and goes out last.
    gather(CallLocalIceGatheringCompleteEvent::instance());
    clock.pump();
    acknowledgeNext(2);
    EXPECT_EQ(sent(), QStringList({"offer", "iceCandidate:" + relay(1), "iceCandidate:" + relay(2)}));
    acknowledgeNext(3);
    EXPECT_EQ(sent(), QStringList({"offer", "iceCandidate:" + relay(1), "iceCandidate:" + relay(2), "iceEnd"}));
    acknowledgeNext(4);
    // Even with the end mark sent and acknowledged, the publication stays open.
    EXPECT_FALSE(publication->done);

    // The forwarder waits for later candidates for as long as the generation lives.
    gather(localCandidate(relay(3)));
    clock.pump();
    EXPECT_EQ(sent().size(), 5);
    acknowledgeNext(5);
    auto disposal = observe(local->dispose());
    clock.pump();
    expectSucceeded(disposal);
    expectSucceeded(publication);
}

TEST_F(SignalingChildrenTest, TheAppliedDescriptionIsSentWithoutItsRelayAndEndOfCandidatesLines) {
    // Adds one relay line and the end mark. The text that goes out must equal localOfferSdp
    // exactly, line endings included.
    const QString gathered = localOfferSdp + "a=" + relay(1) + "\r\n" + "a=end-of-candidates\r\n";
    auto publication = startLocal(gathered);
    ASSERT_EQ(sent(), QStringList({"offer"}));
    EXPECT_EQ(QString::fromStdString(transport->emits[0]->payload.at("signal").at("sdp").get<std::string>()), localOfferSdp);
    EXPECT_FALSE(publication->done);
}

TEST_F(SignalingChildrenTest, PrivacyRefusalsOfTheBridgeEndThePublicationBeforeAnythingLeaks) {
    // A host candidate line in the applied description: refused after the apply, nothing sent.
    auto publication = startLocal(localOfferSdp + "a=" + hostCandidate + "\r\n");
    auto applied = observe(local->localDescriptionApplied());
    clock.pump();
    // The engine accepted the description, so this completion succeeds while the publication
    // fails: the refusal is about sending alone.
    expectSucceeded(applied);
    ASSERT_TRUE(publication->done);
    // The error has the bridge's own type, so the coordinator passed it on without wrapping it.
    const auto refusal = errorAs<CallPeerSignalingOutboundFailure>(publication->error);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind(), CallPeerSignalingOutboundFailureKind::descriptionPrivacy);
    EXPECT_TRUE(transport->emits.empty());
    local->dispose();
    clock.pump();

    // A host candidate gathered later: refused, and the relay one behind it never goes out.
    publication = startLocal();
    acknowledgeNext(1);
    gather(localCandidate(hostCandidate));
    gather(localCandidate(relay(1)));
    clock.pump();
    ASSERT_TRUE(publication->done);
    const auto iceRefusal = errorAs<CallPeerSignalingOutboundFailure>(publication->error);
    ASSERT_TRUE(iceRefusal);
    EXPECT_EQ(iceRefusal->kind(), CallPeerSignalingOutboundFailureKind::localIcePrivacy);
    EXPECT_EQ(sent(), QStringList({"offer"}));
}

TEST_F(SignalingChildrenTest, The129thWaitingLocalIceEventEndsThePublication) {
    auto publication = startLocal();
    ASSERT_EQ(sent(), QStringList({"offer"}));
    // The description's acknowledgement is outstanding: every event waits.
    for (int i = 0; i < 128; ++i) gather(localCandidate(relay(i)));
    clock.pump();
    EXPECT_FALSE(publication->done);
    // An overflow shows only once the forwarder looks again; so that the 128th is seen to be
    // accepted, the description is acknowledged and the first candidate goes out, leaving 127.
    acknowledgeNext(1);
    EXPECT_FALSE(publication->done) << "128 waiting events are within the bound";
    ASSERT_EQ(sent(), QStringList({"offer", "iceCandidate:" + relay(0)}));
    // Of the 128 waiting events, relay(0) has gone out and 127 are left. This one fills the queue
    // to 128 again and the next is the 129th. The failure shows after the second acknowledgement,
    // when the forwarder looks at the queue again.
    gather(localCandidate(relay(998)));
    gather(localCandidate(relay(999)));
    clock.pump();
    acknowledgeNext(2);
    expectFailure<CallPeerLocalSignalingFailure>(publication, LocalKind::bufferOverflow,
                                                 QStringLiteral("Limite de eventos ICE locais pendentes excedido."));
    // The events accepted before the overflow are dropped too: relay(1) was next in line and is
    // not sent.
    EXPECT_EQ(sent(), QStringList({"offer", "iceCandidate:" + relay(0)}));
}

TEST_F(SignalingChildrenTest, DisposingDuringTheLocalApplyEndsQuietlyAndSendsNothing) {
    handle->replies["setLocalDescription"] = Reply::hold;
    auto publication = startLocal();
    gather(localCandidate(relay(1)));
    auto first = local->dispose();
    auto second = local->dispose();
    auto disposal = observe(first);
    auto again = observe(second);
    auto applied = observe(local->localDescriptionApplied());
    clock.pump();
    expectSucceeded(disposal);
    expectSucceeded(again);
    expectFailure<CallPeerLocalSignalingFailure>(applied, LocalKind::disposed,
                                                 QStringLiteral("Coordinator de signaling local encerrado."));
    // Disposal is complete, but the result of start() settles only when the engine has answered.
    // The remote child differs here: its lifecycle ends during disposal even with an apply still
    // held.
    EXPECT_FALSE(publication->done) << "still waiting for the engine";

    handle->answer("setLocalDescription");
    clock.pump();
    expectSucceeded(publication);
    EXPECT_TRUE(transport->emits.empty());
}

TEST_F(SignalingChildrenTest, ChildrenDroppedWithoutDisposeEndAsIfDisposed) {
    auto publication = startLocal();
    acknowledgeNext(1);
    EXPECT_FALSE(publication->done) << "the forwarder waits for candidates";
    // Drops the fixture's hold on the child without a dispose(). The publication could not end
    // here if the waiting forwarder kept the coordinator alive.
    local.reset();
    clock.pump();
    expectSucceeded(publication);
    // The engine's callback can still be called, but a candidate that arrives now must not be
    // sent.
    gather(localCandidate(relay(1)));
    clock.pump();
    EXPECT_EQ(sent(), QStringList({"offer"}));

    handle->replies["setRemoteDescription"] = Reply::hold;
    auto lifecycle = startRemote(Type::offer, false, false);
    deliver(event(1, offer()));
    // The same for the remote child, dropped while its apply is held. The reply and the candidate
    // that come afterwards must have no effect.
    remote.reset();
    clock.pump();
    expectSucceeded(lifecycle);
    handle->answer("setRemoteDescription");
    deliver(event(2, candidate(1)));
    EXPECT_TRUE(handle->remoteCandidates.empty());
}

TEST_F(SignalingChildrenTest, LocalFailuresPassUnchangedOrCarryTheChildsOwnKind) {
    // The engine's refusal of the description.
    handle->replies["setLocalDescription"] = Reply::fail;
    auto publication = startLocal();
    auto applied = observe(local->localDescriptionApplied());
    clock.pump();
    ASSERT_TRUE(publication->done);
    EXPECT_NE(CallPeerConnectionFailure::of(publication->error), nullptr);
    ASSERT_TRUE(applied->done);
    EXPECT_NE(CallPeerConnectionFailure::of(applied->error), nullptr);
    local->dispose();
    clock.pump();
    handle->replies["setLocalDescription"] = Reply::succeed;

    // The signaling client's refusal of the description.
    publication = startLocal();
    // The transport reports a timed out acknowledgement, and the publication ends with the
    // client's CallSignalingFailure in its place.
    transport->answer(std::make_exception_ptr(conversations::RealtimeAckTimeoutException()));
    clock.pump();
    ASSERT_TRUE(publication->done);
    EXPECT_TRUE(errorAs<CallSignalingFailure>(publication->error));
    local->dispose();
    clock.pump();

    // The engine's candidates ending under the publication.
    publication = startLocal();
    acknowledgeNext(1);
    // Closing the engine ends its stream of local candidates. The child was not disposed, so this
    // counts as a failure and carries the child's own kind, unlike the two cases above.
    engine->close();
    clock.pump();
    expectFailure<CallPeerLocalSignalingFailure>(publication, LocalKind::localIceStreamClosed,
                                                 QStringLiteral("Fluxo local de ICE terminou inesperadamente."));
}

TEST_F(SignalingChildrenTest, LocalStartRefusals) {
    auto child = std::make_shared<CallPeerLocalSignalingCoordinator>(engine, bridge);
    auto result = observe(child->start(QStringLiteral("not-an-id"), CallSessionDescription(Type::offer, localOfferSdp)));
    auto applied = observe(child->localDescriptionApplied());
    // The refused first call still counts as a start, so this one is turned away although its id
    // is valid.
    auto again = observe(child->start(callId, CallSessionDescription(Type::offer, localOfferSdp)));
    clock.pump();
    expectFailure<CallPeerLocalSignalingFailure>(result, LocalKind::invalidCallId,
                                                 QStringLiteral("Identificador de chamada invalido."));
    expectFailure<CallPeerLocalSignalingFailure>(applied, LocalKind::invalidCallId,
                                                 QStringLiteral("Identificador de chamada invalido."));
    expectFailure<CallPeerLocalSignalingFailure>(again, LocalKind::alreadyStarted,
                                                 QStringLiteral("Uma publicacao local ja foi iniciada."));
    // Neither attempt got as far as the engine.
    EXPECT_EQ(handle->calls("setLocalDescription"), 0);

    auto disposedFirst = std::make_shared<CallPeerLocalSignalingCoordinator>(engine, bridge);
    // Not pumped before the start below, so the refusal does not depend on the disposal having
    // completed.
    disposedFirst->dispose();
    auto late = observe(disposedFirst->start(callId, CallSessionDescription(Type::offer, localOfferSdp)));
    clock.pump();
    expectFailure<CallPeerLocalSignalingFailure>(late, LocalKind::disposed,
                                                 QStringLiteral("Coordinator de signaling local encerrado."));
    EXPECT_EQ(CallPeerLocalSignalingFailure(LocalKind::bufferOverflow).toString(),
              QStringLiteral("CallPeerLocalSignalingFailure: Limite de eventos ICE locais pendentes excedido."));
    child->dispose();
    clock.pump();
}

}  // namespace
}  // namespace trivalo::calls
