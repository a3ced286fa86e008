#include "features/calls/data/call_peer_negotiation_coordinator.h"

#include "fake_call_peer_connection.h"
#include "fake_call_signaling_transport.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_remote_signaling_coordinator.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <stdexcept>

namespace trivalo::calls {
namespace {

using testing::callId;
using testing::FakeCallSignalingTransport;
using testing::FakePeerConnectionFactory;
using testing::FakePeerConnectionHandle;
using testing::observe;
using testing::Outcome;
using Role = CallPeerNegotiationRole;
using TransportState = CallPeerConnectionTransportState;

const QString unexpectedCompletionText =
    QStringLiteral("CallPeerNegotiationFailure: Um fluxo de signaling terminou inesperadamente.");

using namespace std::chrono_literals;

const QString recoveryFailedText = QStringLiteral("Falha ao restabelecer a conexão WebRTC.");

const Json acknowledged = Json{{"ok", true}};

QString textOf(const std::shared_ptr<Outcome<void>>& outcome) {
    if (!outcome->done) return QStringLiteral("pending");
    if (!outcome->error) return QStringLiteral("ok");
    return exceptionText(outcome->error);
}

CallRelayPeerConnectionConfiguration configuration() {
    return CallRelayPeerConnectionConfiguration(
        CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user-secret"),
                            QStringLiteral("c2VjcmV0LWNyZWRlbnRpYWw="), QStringLiteral("2030-01-01T00:00:00.000Z")),
        DirectCallKind::voice);
}

// The endpoint lease as readiness sees it; its removal can be made to throw.
class FakeOwnershipSource final : public CallSignalingEndpointOwnershipSource {
public:
    CallSignalingEndpointOwnershipSnapshot currentSnapshot() const override {
        if (readThrows) throw std::runtime_error("lease unreadable");
        return snapshot;
    }
    std::function<void()> listen(std::function<void()> onChange) override {
        const int id = nextId++;
        listeners.emplace(id, std::move(onChange));
        return [this, id] {
            listeners.erase(id);
            if (removalThrows) throw std::runtime_error("lease gone");
        };
    }
    void set(bool ready, std::int64_t epoch) {
        snapshot = {ready, epoch};
        auto copy = listeners;
        for (auto& [id, listener] : copy) listener();
    }

    CallSignalingEndpointOwnershipSnapshot snapshot{true, 1};
    bool removalThrows = false;
    bool readThrows = false;
    std::map<int, std::function<void()>> listeners;
    int nextId = 0;
};

// One call's negotiation over the real engine, signaling client, readiness and signaling
// children; the peer connection handle, the realtime socket and the endpoint lease are fakes.
class GenerationRecoveryTest : public ::testing::Test {
public:
    GenerationRecoveryTest() {
        factory->handles.push_back(handle);
        engine->create();
        pump();
    }

    void TearDown() override {
        for (const auto& lease : physicalLeases) lease->release();
        for (const auto& lease : ordinaryLeases) lease->release();
        ownership->removalThrows = false;
        coordinator->dispose();
        pump();
        for (const char* operation : {"createOffer", "createAnswer", "setLocalDescription", "setRemoteDescription",
                                      "addRemoteCandidate", "restartIce"}) {
            while (handle->answer(QString::fromLatin1(operation), false)) pump();
        }
        transport->failPending();
        engine->dispose();
        pump();
    }

    void pump() { clock.flushMicrotasks(); }

    // Ends the current call and sets up a fresh one on new fakes, for a table of cases.
    void renew() {
        TearDown();
        ordinaryLeases.clear();
        physicalLeases.clear();
        transport = std::make_shared<FakeCallSignalingTransport>();
        client = std::make_shared<CallSignalingRealtimeClient>(transport);
        ownership = std::make_shared<FakeOwnershipSource>();
        readiness = std::make_shared<CallSignalingSubscriberReadinessCoordinator>(ownership, client);
        handle = std::make_shared<FakePeerConnectionHandle>();
        factory->handles.push_back(handle);
        engine = std::make_shared<CallPeerConnectionEngine>(factory, configuration());
        engine->create();
        coordinator = std::make_shared<CallPeerNegotiationCoordinator>(engine, CallPeerSignalingOutboundBridge(client),
                                                                       client, readiness, clock);
        pump();
    }

    std::shared_ptr<Outcome<void>> start(Role role) {
        auto started = observe(coordinator->start(callId, 1, role));
        pump();
        return started;
    }

    // The event names sent so far, in order.
    QStringList emitted() const {
        QStringList names;
        for (const auto& sent : transport->emits) names << sent->event;
        return names;
    }
    std::shared_ptr<FakeCallSignalingTransport::Emit> pendingEmit(const QString& event) const {
        for (const auto& sent : transport->emits) {
            if (sent->event == event && !sent->reply.isCompleted()) return sent;
        }
        return nullptr;
    }
    // Answers the oldest waiting emit of `event`.
    void reply(const QString& event, Json answer) {
        const auto sent = pendingEmit(event);
        ASSERT_TRUE(sent) << event.toStdString();
        sent->reply.complete(std::move(answer));
        pump();
    }
    void answerGeneration(std::int64_t generation = 0) {
        reply(QStringLiteral("call:signal:generation:get"), Json{{"ok", true}, {"peerGeneration", generation}});
    }
    void acknowledgeSubscriber() { reply(QStringLiteral("call:signal:subscriber-ready"), acknowledged); }
    void pairReady() {
        transport->rawPairReady.add(Json{{"callId", callId.toStdString()}});
        pump();
    }
    void becomeReady() {
        acknowledgeSubscriber();
        pairReady();
    }
    void answerRecovery(Json request = nullptr) {
        reply(QStringLiteral("call:signal:recovery:get"), Json{{"ok", true}, {"recoveryRequest", std::move(request)}});
    }
    void acknowledgeSignal() {
        reply(QStringLiteral("call:signal"), Json{{"ok", true}, {"eventId", nextEventId()}});
    }
    void inbound(Json signal) {
        transport->rawSignals.add(Json{{"eventId", nextEventId()},
                                       {"occurredAt", "2025-02-28T10:00:00Z"},
                                       {"callId", callId.toStdString()},
                                       {"callRevision", 1},
                                       {"signal", std::move(signal)}});
        pump();
    }
    static Json description(const char* type, std::int64_t generation = 0) {
        return Json{{"type", type}, {"peerGeneration", generation}, {"sdp", "v=0\r\n"}};
    }
    static Json candidate(std::int64_t generation = 0) {
        return Json{{"type", "iceCandidate"},
                    {"peerGeneration", generation},
                    {"candidate", "candidate:1 1 udp 1 203.0.113.7 3478 typ relay raddr 0.0.0.0 rport 0"},
                    {"sdpMid", "0"},
                    {"sdpMLineIndex", 0}};
    }
    void transportState(TransportState state) {
        handle->states->controller.add(state);
        pump();
    }

    // The handle's negotiation work in order.
    QStringList negotiationLog() const {
        static const QStringList kept{QStringLiteral("createOffer"), QStringLiteral("createAnswer"),
                                      QStringLiteral("setLocalDescription"), QStringLiteral("setRemoteDescription"),
                                      QStringLiteral("addRemoteCandidate")};
        QStringList log;
        for (const auto& entry : handle->log) {
            if (kept.contains(entry)) log << entry;
        }
        return log;
    }

    // A caller whose first generation is settled: offer sent, answer applied, transport connected.
    std::shared_ptr<Outcome<void>> settledCaller() {
        auto lifecycle = start(Role::caller);
        answerGeneration();
        becomeReady();
        answerRecovery();
        acknowledgeSignal();
        inbound(description("answer"));
        transportState(TransportState::connected);
        EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
        return lifecycle;
    }

    std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease> ordinary(std::int64_t generation = 0) {
        auto lease = coordinator->tryAcquireOrdinaryMediaNegotiation(generation);
        if (lease) ordinaryLeases.push_back(lease);
        return lease;
    }
    std::shared_ptr<CallPeerPhysicalMediaMutationLease> physical(std::int64_t generation = 0) {
        auto lease = coordinator->tryAcquirePhysicalMediaMutation(engine->currentHandleToken(), generation);
        if (lease) physicalLeases.push_back(lease);
        return lease;
    }

    std::string nextEventId() {
        return QStringLiteral("123e4567-e89b-42d3-a456-%1").arg(++eventCount, 12, 10, QChar(u'0')).toStdString();
    }

    // A callee whose first generation is settled: offer applied, answer sent, transport connected.
    std::shared_ptr<Outcome<void>> settledCallee() {
        auto lifecycle = start(Role::callee);
        answerGeneration();
        inbound(description("offer"));
        becomeReady();
        acknowledgeSignal();
        transportState(TransportState::connected);
        EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
        return lifecycle;
    }
    void answerAdvance(Json answer) { reply(QStringLiteral("call:signal:generation:advance"), std::move(answer)); }
    static Json generationAck(std::int64_t generation) { return Json{{"ok", true}, {"peerGeneration", generation}}; }
    static Json conflict() {
        return Json{{"ok", false}, {"code", "CALL_SIGNAL_GENERATION_CONFLICT"}, {"error", "Geracao mudou."}};
    }
    // The caller's failed generation g recovered up to its new offer under g + 1 (backend at g).
    void recoverCallerTo(std::int64_t next) {
        transportState(TransportState::failed);
        answerGeneration(next - 1);
        answerRecovery();
        answerAdvance(generationAck(next));
        answerRecovery();
    }
    int count(const QString& event) const { return int(emitted().count(event)); }
    void socketDown() {
        transport->socketConnected = false;
        transport->disconnectedEvents.add({});
        pump();
    }
    void socketUp() {
        transport->socketConnected = true;
        transport->connectedEvents.add({});
        pump();
        // Readiness announces itself again after a reconnect.
        if (pendingEmit(QStringLiteral("call:signal:subscriber-ready"))) becomeReady();
    }

    async::FakeClock clock;
    std::shared_ptr<FakeCallSignalingTransport> transport = std::make_shared<FakeCallSignalingTransport>();
    std::shared_ptr<CallSignalingRealtimeClient> client = std::make_shared<CallSignalingRealtimeClient>(transport);
    std::shared_ptr<FakeOwnershipSource> ownership = std::make_shared<FakeOwnershipSource>();
    std::shared_ptr<CallSignalingSubscriberReadinessCoordinator> readiness =
        std::make_shared<CallSignalingSubscriberReadinessCoordinator>(ownership, client);
    std::shared_ptr<FakePeerConnectionFactory> factory = std::make_shared<FakePeerConnectionFactory>();
    std::shared_ptr<FakePeerConnectionHandle> handle = std::make_shared<FakePeerConnectionHandle>();
    std::shared_ptr<CallPeerConnectionEngine> engine = std::make_shared<CallPeerConnectionEngine>(factory, configuration());
    std::shared_ptr<CallPeerNegotiationCoordinator> coordinator = std::make_shared<CallPeerNegotiationCoordinator>(
        engine, CallPeerSignalingOutboundBridge(client), client, readiness, clock);
    std::vector<std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease>> ordinaryLeases;
    std::vector<std::shared_ptr<CallPeerPhysicalMediaMutationLease>> physicalLeases;
    int eventCount = 0;
};

// ---- The caller ----------------------------------------------------------------------------------

TEST_F(GenerationRecoveryTest, CallerRecoversAFailedTransportUnderTheNextGenerationWithAnIceRestart) {
    auto lifecycle = settledCaller();
    transportState(TransportState::failed);
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());
    answerGeneration(0);
    // A transport failure of its own needs no request from the callee.
    answerRecovery();
    const auto advance = pendingEmit(QStringLiteral("call:signal:generation:advance"));
    ASSERT_TRUE(advance);
    EXPECT_EQ(advance->payload.at("expectedPeerGeneration"), 0);
    answerAdvance(generationAck(1));
    EXPECT_EQ(coordinator->peerGeneration(), 1);
    EXPECT_EQ(handle->calls(QStringLiteral("restartIce")), 1);
    answerRecovery();
    // The fresh offer comes after the restart and goes out under the new generation.
    EXPECT_GT(handle->log.lastIndexOf(QStringLiteral("createOffer")), handle->log.indexOf(QStringLiteral("restartIce")));
    const auto offer = pendingEmit(QStringLiteral("call:signal"));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->payload.at("signal").at("type"), "offer");
    EXPECT_EQ(offer->payload.at("signal").at("peerGeneration"), 1);
    acknowledgeSignal();
    inbound(description("answer", 1));
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable()) << "the recovery waits for a connected transport";
    EXPECT_FALSE(ordinary(1));
    transportState(TransportState::connected);
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_FALSE(ordinary(0)) << "the old generation is gone";
    EXPECT_TRUE(ordinary(1));
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));

    // The recovered generation may recover once more in its turn.
    ordinaryLeases.back()->release();
    transportState(TransportState::failed);
    answerGeneration(1);
    answerRecovery();
    EXPECT_EQ(pendingEmit(QStringLiteral("call:signal:generation:advance"))->payload.at("expectedPeerGeneration"), 1);
}

TEST_F(GenerationRecoveryTest, CallerSettlesTheNextGenerationWithTheBackend) {
    struct Case {
        const char* name;
        std::int64_t backendAtStart;
        std::optional<Json> advanceAnswer;  // none: no advance is asked for
        std::optional<std::int64_t> reread;
        bool recovers;
        QString lifecycle;
    };
    const Case cases[] = {
        {"advance answers the next generation", 0, generationAck(1), std::nullopt, true, QStringLiteral("pending")},
        {"backend already one ahead", 1, std::nullopt, std::nullopt, true, QStringLiteral("pending")},
        {"conflict with the backend one ahead", 0, conflict(), 1, true, QStringLiteral("pending")},
        {"conflict with the backend elsewhere", 0, conflict(), 0, false, QStringLiteral("Geracao mudou.")},
        {"backend two ahead", 2, std::nullopt, std::nullopt, false, QStringLiteral("pending")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        auto lifecycle = settledCaller();
        transportState(TransportState::failed);
        answerGeneration(c.backendAtStart);
        answerRecovery();
        EXPECT_EQ(pendingEmit(QStringLiteral("call:signal:generation:advance")) != nullptr, c.advanceAnswer.has_value());
        if (c.advanceAnswer) answerAdvance(*c.advanceAnswer);
        if (c.reread) answerGeneration(*c.reread);
        EXPECT_EQ(coordinator->peerGeneration(), c.recovers ? 1 : 0);
        EXPECT_EQ(handle->calls(QStringLiteral("restartIce")), c.recovers ? 1 : 0);
        EXPECT_EQ(textOf(lifecycle), c.lifecycle);
    }
}

TEST_F(GenerationRecoveryTest, ARecoveredGenerationThatNeverConnectsEndsTheCall) {
    struct Case {
        const char* name;
        bool failsFirst;
        std::chrono::milliseconds waited;
    };
    const Case cases[] = {
        {"its transport fails", true, 0ms},
        {"30 s pass without a connected transport", false, 30s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        auto lifecycle = settledCaller();
        recoverCallerTo(1);
        acknowledgeSignal();
        clock.advance(29s);
        pump();
        EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
        if (c.failsFirst) transportState(TransportState::failed);
        clock.advance(c.waited - 29s > 0ms ? c.waited - 29s : 0ms);
        pump();
        EXPECT_EQ(textOf(lifecycle), recoveryFailedText);
        EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 2) << "no further recovery is tried";
    }
}

TEST_F(GenerationRecoveryTest, AConnectedRecoveryIsNoLongerBoundByTime) {
    auto lifecycle = settledCaller();
    recoverCallerTo(1);
    acknowledgeSignal();
    inbound(description("answer", 1));
    clock.advance(20s);
    transportState(TransportState::connected);
    clock.advance(60s);
    pump();
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
}

TEST_F(GenerationRecoveryTest, AReconnectWhileARecoveryWaitsForItsTransportIsCheckedOnceItConnects) {
    auto lifecycle = settledCaller();
    recoverCallerTo(1);
    acknowledgeSignal();
    inbound(description("answer", 1));
    // The socket drops and comes back while generation 1 has not connected yet.
    socketDown();
    socketUp();
    EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 2) << "one recovery at a time";
    transportState(TransportState::connected);
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable()) << "a request may have been missed meanwhile";
    ASSERT_EQ(count(QStringLiteral("call:signal:generation:get")), 3);
    answerGeneration(1);
    answerRecovery();
    EXPECT_FALSE(pendingEmit(QStringLiteral("call:signal:generation:advance")));
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

// Both sides lose the relay at about the same moment. The side that recovers because of the other
// side (the caller on the callee's request, the callee on the caller's new offer) hears its own
// transport fail only after its new generation has begun: that failure is the one being recovered
// from and must not end the call; what the restarted transport does next decides.
TEST_F(GenerationRecoveryTest, TheReplacedTransportFailingLateDoesNotEndTheRecovery) {
    enum class Then { connects, failsAfterTrying, staysSilent };
    struct Case {
        const char* name;
        Role role;
        Then then;
    };
    const Case cases[] = {
        {"caller, restarted transport connects", Role::caller, Then::connects},
        {"caller, restarted transport fails", Role::caller, Then::failsAfterTrying},
        {"caller, restarted transport never reports", Role::caller, Then::staysSilent},
        {"callee, restarted transport connects", Role::callee, Then::connects},
        {"callee, restarted transport fails", Role::callee, Then::failsAfterTrying},
        {"callee, restarted transport never reports", Role::callee, Then::staysSilent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        auto lifecycle = c.role == Role::caller ? settledCaller() : settledCallee();
        transportState(TransportState::disconnected);
        if (c.role == Role::caller) {
            // The callee gave up first and asked; the caller's own transport has not failed yet.
            transport->rawRecovery.add(Json{{"eventId", nextEventId()},
                                            {"occurredAt", "2025-02-28T10:00:00Z"},
                                            {"callId", callId.toStdString()},
                                            {"callRevision", 1},
                                            {"peerGeneration", 0}});
            pump();
            answerGeneration(0);
            answerRecovery(Json{{"callRevision", 1}, {"peerGeneration", 0}});
            answerAdvance(generationAck(1));
            answerRecovery();
            EXPECT_EQ(handle->calls(QStringLiteral("restartIce")), 1);
        } else {
            // The caller's new offer comes before the callee's own transport has failed.
            inbound(description("offer", 1));
            answerGeneration(1);
        }
        acknowledgeSignal();
        ASSERT_EQ(coordinator->peerGeneration(), 1);

        transportState(TransportState::failed);
        EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending")) << "the late failure of the replaced transport";
        EXPECT_EQ(count(QStringLiteral("call:signal:recovery:request")), 0);
        EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());

        switch (c.then) {
        case Then::connects:
            if (c.role == Role::caller) inbound(description("answer", 1));
            transportState(TransportState::connecting);
            transportState(TransportState::connected);
            clock.advance(60s);
            pump();
            EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
            EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
            break;
        case Then::failsAfterTrying:
            transportState(TransportState::connecting);
            transportState(TransportState::failed);
            EXPECT_EQ(textOf(lifecycle), recoveryFailedText);
            break;
        case Then::staysSilent:
            clock.advance(29s);
            pump();
            EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
            clock.advance(1s);
            pump();
            EXPECT_EQ(textOf(lifecycle), recoveryFailedText);
            break;
        }
    }
}

TEST_F(GenerationRecoveryTest, CallerRecoversOnlyWhatTheCalleeAskedForOrItsOwnTransportLost) {
    struct Case {
        const char* name;
        Json request;
        bool recovers;
    };
    const Case cases[] = {
        {"a matching request", Json{{"callRevision", 1}, {"peerGeneration", 0}}, true},
        {"no request", nullptr, false},
        {"a request of another revision", Json{{"callRevision", 2}, {"peerGeneration", 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        settledCaller();
        // The socket was down: a request sent meanwhile may have been missed.
        socketDown();
        socketUp();
        answerGeneration(0);
        answerRecovery(c.request);
        EXPECT_EQ(pendingEmit(QStringLiteral("call:signal:generation:advance")) != nullptr, c.recovers);
        EXPECT_EQ(coordinator->isOrdinaryMediaNegotiationAvailable(), !c.recovers);
    }
}

TEST_F(GenerationRecoveryTest, BackendRecoveryRequestOfTheCurrentGenerationStartsACallerRecovery) {
    settledCaller();
    const auto requested = [this](std::int64_t revision, std::int64_t generation) {
        transport->rawRecovery.add(Json{{"eventId", nextEventId()},
                                        {"occurredAt", "2025-02-28T10:00:00Z"},
                                        {"callId", callId.toStdString()},
                                        {"callRevision", revision},
                                        {"peerGeneration", generation}});
        pump();
    };
    requested(2, 0);
    requested(1, 1);
    EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 1) << "requests of another revision or generation";
    requested(1, 0);
    answerGeneration(0);
    answerRecovery(Json{{"callRevision", 1}, {"peerGeneration", 0}});
    answerAdvance(generationAck(1));
    EXPECT_EQ(coordinator->peerGeneration(), 1);
}

TEST_F(GenerationRecoveryTest, SocketDownDuringARecoveryKeepsItQueuedUntilReconnect) {
    auto lifecycle = settledCaller();
    transportState(TransportState::failed);
    socketDown();
    // The control-plane read fails on the dead socket; the work stays.
    answerGeneration(0);
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
    transport->failPending();
    pump();
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
    socketUp();
    if (pendingEmit(QStringLiteral("call:signal:generation:get"))) answerGeneration(0);
    answerRecovery();
    ASSERT_TRUE(pendingEmit(QStringLiteral("call:signal:generation:advance")));
    answerAdvance(generationAck(1));
    EXPECT_EQ(coordinator->peerGeneration(), 1);
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

TEST_F(GenerationRecoveryTest, ARecoveryWaitsUntilTheLeaseOutIsReleased) {
    for (const bool physicalLease : {false, true}) {
        SCOPED_TRACE(physicalLease ? "physical media lease" : "ordinary negotiation lease");
        renew();
        settledCaller();
        std::function<void()> release;
        if (physicalLease) {
            const auto lease = physical();
            ASSERT_TRUE(lease);
            release = [lease] { lease->release(); };
        } else {
            const auto lease = ordinary();
            ASSERT_TRUE(lease);
            release = [lease] { lease->release(); };
        }
        transportState(TransportState::failed);
        EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 1) << "nothing while the lease is out";
        release();
        pump();
        EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 2);
        answerGeneration(0);
        answerRecovery();
        EXPECT_TRUE(pendingEmit(QStringLiteral("call:signal:generation:advance")));
    }
}

TEST_F(GenerationRecoveryTest, TheRecoveryRequestStreamFailingOrEndingEndsTheCall) {
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "the stream ends" : "the stream fails");
        renew();
        auto lifecycle = settledCaller();
        if (ends) {
            transport->rawRecovery.close();
        } else {
            transport->rawRecovery.addError(std::make_exception_ptr(std::runtime_error("socket broke")));
        }
        pump();
        EXPECT_EQ(textOf(lifecycle),
                  ends ? unexpectedCompletionText : QStringLiteral("Fluxo de recovery de signaling falhou."));
    }
}

// ---- The callee ----------------------------------------------------------------------------------

TEST_F(GenerationRecoveryTest, CalleeAsksOnceForARecoveryOfAFailedGeneration) {
    auto lifecycle = settledCallee();
    transportState(TransportState::failed);
    answerGeneration(0);
    const auto request = pendingEmit(QStringLiteral("call:signal:recovery:request"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->payload.at("expectedPeerGeneration"), 0);
    reply(QStringLiteral("call:signal:recovery:request"), generationAck(0));
    transportState(TransportState::connecting);
    transportState(TransportState::failed);
    EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 2) << "one transport-triggered recovery per generation";
    EXPECT_EQ(count(QStringLiteral("call:signal:recovery:request")), 1);
    EXPECT_EQ(handle->calls(QStringLiteral("restartIce")), 0) << "only the caller restarts ICE";
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

TEST_F(GenerationRecoveryTest, CalleeRecoveryRequestAnsweredWithAnotherGenerationEndsTheCall) {
    auto lifecycle = settledCallee();
    transportState(TransportState::failed);
    answerGeneration(0);
    reply(QStringLiteral("call:signal:recovery:request"), generationAck(3));
    EXPECT_EQ(textOf(lifecycle), unexpectedCompletionText);
}

TEST_F(GenerationRecoveryTest, CalleeAdoptsTheNextGenerationsOfferAndReplaysItsSignalsInOrder) {
    auto lifecycle = settledCallee();
    EXPECT_EQ(handle->calls(QStringLiteral("setRemoteDescription")), 1);
    // A candidate of the next generation before its offer is dropped.
    inbound(candidate(1));
    EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 1);
    inbound(description("offer", 1));
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());
    inbound(candidate(1));
    inbound(candidate(1));
    answerGeneration(1);
    EXPECT_EQ(coordinator->peerGeneration(), 1);
    EXPECT_EQ(handle->calls(QStringLiteral("setRemoteDescription")), 2);
    const auto answer = pendingEmit(QStringLiteral("call:signal"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->payload.at("signal").at("type"), "answer");
    EXPECT_EQ(answer->payload.at("signal").at("peerGeneration"), 1);
    // The buffered candidates reach the new generation after the answer, the dropped one never.
    EXPECT_EQ(handle->calls(QStringLiteral("addRemoteCandidate")), 2);
    EXPECT_GT(handle->log.indexOf(QStringLiteral("addRemoteCandidate")),
              handle->log.lastIndexOf(QStringLiteral("setLocalDescription")));
    acknowledgeSignal();
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());
    transportState(TransportState::connected);
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_EQ(handle->calls(QStringLiteral("restartIce")), 0);
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

TEST_F(GenerationRecoveryTest, CalleeIgnoresAnOfferTheBackendDoesNotConfirm) {
    auto lifecycle = settledCallee();
    inbound(description("offer", 1));
    answerGeneration(0);
    EXPECT_EQ(coordinator->peerGeneration(), 0);
    EXPECT_EQ(handle->calls(QStringLiteral("setRemoteDescription")), 1);
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

TEST_F(GenerationRecoveryTest, CalleeAdoptingAfterItsOwnRequestLeavesNoStaleWorkBehind) {
    auto lifecycle = settledCallee();
    transportState(TransportState::failed);
    // The request cannot be sent on the dead socket and stays queued; meanwhile the caller recovers.
    socketDown();
    answerGeneration(0);
    EXPECT_EQ(count(QStringLiteral("call:signal:recovery:request")), 0);
    inbound(description("offer", 1));
    socketUp();
    // The adoption goes first; the old generation's request must not stay queued for good.
    answerGeneration(1);
    acknowledgeSignal();
    transportState(TransportState::connected);
    EXPECT_EQ(coordinator->peerGeneration(), 1);
    EXPECT_EQ(count(QStringLiteral("call:signal:recovery:request")), 0);
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

TEST_F(GenerationRecoveryTest, MoreThan128SignalsWaitingForAnAdoptionEndTheCall) {
    auto lifecycle = settledCallee();
    inbound(description("offer", 1));
    // The offer is the first of the 128 the buffer holds.
    for (int i = 0; i < 127; ++i) inbound(candidate(1));
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
    inbound(candidate(1));
    EXPECT_EQ(textOf(lifecycle), unexpectedCompletionText);
}

}  // namespace
}  // namespace trivalo::calls
