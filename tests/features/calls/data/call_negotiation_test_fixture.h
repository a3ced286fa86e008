/*
 * Walks one call through its negotiation in small steps that a test controls: start, the
 * generation answer, the subscriber acknowledgement, the pair-ready event, the recovery answer and
 * then the signals, in the order settledCaller shows. Outgoing requests wait in the fake transport
 * until a helper answers them by event name, while incoming events are added to the transport's
 * raw streams. These helpers pump the fake clock, so the coroutines have moved on before the next
 * check. They share one set of objects that renew can replace, and TearDown first ends what is
 * still suspended in the old set.
 */
#pragma once

// One call's negotiation coordinator over fakes, shared by the tests of its first generation and of
// its recovery.

#include "fake_call_peer_connection.h"
#include "fake_call_signaling_transport.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_negotiation_coordinator.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace trivalo::calls::testing {

using Role = CallPeerNegotiationRole;
using TransportState = CallPeerConnectionTransportState;

inline const Json acknowledged = Json{{"ok", true}};

// An outcome without an error counts as "ok" only once it is done; before that the same empty
// error means "pending".
inline QString textOf(const std::shared_ptr<Outcome<void>>& outcome) {
    if (!outcome->done) return QStringLiteral("pending");
    if (!outcome->error) return QStringLiteral("ok");
    return exceptionText(outcome->error);
}

inline CallRelayPeerConnectionConfiguration configuration() {
    return CallRelayPeerConnectionConfiguration(
        CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user-secret"),
                            QStringLiteral("c2VjcmV0LWNyZWRlbnRpYWw="), QStringLiteral("2030-01-01T00:00:00.000Z")),
        DirectCallKind::voice);
}

// The endpoint lease as readiness sees it; its removal can be made to throw.
class FakeOwnershipSource final : public CallSignalingEndpointOwnershipSource {
public:
    // The switch is read at each call, so a test can make the lease unreadable in the middle of a
    // call and readable again later.
    CallSignalingEndpointOwnershipSnapshot currentSnapshot() const override {
        if (readThrows) throw std::runtime_error("lease unreadable");
        return snapshot;
    }
    // Ids are not reused: with listeners 0 and 1, removing 0 and adding another gives 2, so an old
    // removal function cannot erase a newer listener. That function holds a plain this, so this
    // object must outlive it.
    std::function<void()> listen(std::function<void()> onChange) override {
        const int id = nextId++;
        listeners.emplace(id, std::move(onChange));
        return [this, id] {
            // Erased before the throw: the removal reports a failure, yet the listener is gone and
            // later changes no longer reach it.
            listeners.erase(id);
            if (removalThrows) throw std::runtime_error("lease gone");
        };
    }
    void set(bool ready, std::int64_t epoch) {
        // Stored before the listeners run, so one that asks currentSnapshot from its callback
        // already sees the new value.
        snapshot = {ready, epoch};
        // A listener may add or remove entries while it runs, which could invalidate an iterator
        // over the original map. The price of the copy is that a listener removed during this
        // round is still called once.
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
class NegotiationFixture : public ::testing::Test {
public:
    NegotiationFixture() {
        // The handle has to be queued before create, which gets it from the factory.
        factory->handles.push_back(handle);
        engine->create();
        pump();
    }

    void TearDown() override {
        // The order is deliberate. Leases go first, then the coordinator is disposed, and only
        // then are the operations that still wait answered, so no coroutine stays suspended. The
        // engine comes last because the coordinator works on it.
        for (const auto& lease : physicalLeases) lease->release();
        for (const auto& lease : ordinaryLeases) lease->release();
        // A test may have left this on; cleared, it keeps the disposal below from meeting a
        // removal that throws.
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
        // GoogleTest calls TearDown once more after the test, then on the new set. The new objects
        // are built from the transport outwards, since each takes the earlier ones in its
        // constructor. The clock, the factory and the event counter stay, so event ids do not
        // repeat across cases.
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
        // The outcome stands for the whole lifecycle, not for the first step, and can stay pending
        // while the negotiation goes on. The 1 is the same number that inbound puts into
        // callRevision.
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
        // Emits are kept in sending order and answered ones are skipped, so of two equal events
        // the second is found once the first has its reply.
        for (const auto& sent : transport->emits) {
            if (sent->event == event && !sent->reply.isCompleted()) return sent;
        }
        return nullptr;
    }
    // Answers the oldest waiting emit of `event`.
    void reply(const QString& event, Json answer) {
        const auto sent = pendingEmit(event);
        // A failed ASSERT leaves only this function; the calling test goes on, and its later
        // checks may fail as a consequence.
        ASSERT_TRUE(sent) << event.toStdString();
        sent->reply.complete(std::move(answer));
        pump();
    }
    void answerGeneration(std::int64_t generation = 0) {
        reply(QStringLiteral("call:signal:generation:get"), Json{{"ok", true}, {"peerGeneration", generation}});
    }
    void acknowledgeSubscriber() { reply(QStringLiteral("call:signal:subscriber-ready"), acknowledged); }
    void pairReady() {
        // An incoming event and not a reply, so it needs no waiting emit.
        transport->rawPairReady.add(Json{{"callId", callId.toStdString()}});
        pump();
    }
    void becomeReady() {
        acknowledgeSubscriber();
        pairReady();
    }
    void answerRecovery(Json request = nullptr) {
        // By default recoveryRequest is present with a JSON null, meaning that no recovery is
        // asked for; the key is not left out.
        reply(QStringLiteral("call:signal:recovery:get"), Json{{"ok", true}, {"recoveryRequest", std::move(request)}});
    }
    void acknowledgeSignal() {
        reply(QStringLiteral("call:signal"), Json{{"ok", true}, {"eventId", nextEventId()}});
    }
    void inbound(Json signal) {
        // Wraps the signal in an event with a fresh id, for the call and revision that start uses.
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
        // Other entries of the handle's log, such as restartIce, are left out, so comparisons of
        // the order do not depend on them.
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
        // Each step answers what the one before set off: after the generation and readiness the
        // recovery query is answered with none, which leaves the offer waiting as "call:signal"
        // for its acknowledgement. The check at the end is an EXPECT because ASSERT cannot be used
        // in a function that returns a value.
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
        // A granted lease is also kept here so that TearDown can release it if the test does not.
        // A refusal is null and is passed on without being stored.
        if (lease) ordinaryLeases.push_back(lease);
        return lease;
    }
    std::shared_ptr<CallPeerPhysicalMediaMutationLease> physical(std::int64_t generation = 0) {
        // The token is read at the moment of the call, so the request names the handle the engine
        // holds right now.
        auto lease = coordinator->tryAcquirePhysicalMediaMutation(engine->currentHandleToken(), generation);
        if (lease) physicalLeases.push_back(lease);
        return lease;
    }

    std::string nextEventId() {
        // The counter is padded with zeros to twelve digits: the first id ends in 000000000001,
        // the second in 000000000002. This keeps the UUID form while no two events share an id.
        return QStringLiteral("123e4567-e89b-42d3-a456-%1").arg(++eventCount, 12, 10, QChar(u'0')).toStdString();
    }

    // The initialisers run in this order, so what the readiness and the coordinator take has to
    // stand above them. The clock comes first because the coordinator refers to it.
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

}  // namespace trivalo::calls::testing
