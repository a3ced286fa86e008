/*
 * Drives one call peer through the recovery of a failed peer generation, as caller and as callee,
 * against a fake signaling transport, a fake peer connection and a fake clock. A scenario settles
 * generation 0, disturbs it, then hands the coordinator its backend replies one at a time in the
 * order it asks for them. The caller reads the generation, reads the callee's recovery request,
 * advances the generation and sends a new offer; the callee reads the generation, then asks for a
 * recovery or adopts the caller's offer. Results are read from the lifecycle text ("pending" while
 * the call lives), from whether ordinary media negotiation is available, and from counts of
 * emitted events.
 */
#include "features/calls/data/call_peer_negotiation_coordinator.h"

#include "call_negotiation_test_fixture.h"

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

// Compared as a whole with the lifecycle text, so a change to the message or to the printed
// failure name breaks the comparison. The same text is expected for a recovery stream that closes,
// for a recovery reply naming the wrong generation and for an overflowing adoption buffer.
const QString unexpectedCompletionText =
    QStringLiteral("CallPeerNegotiationFailure: Um fluxo de signaling terminou inesperadamente.");

using namespace std::chrono_literals;


using testing::acknowledged;
using testing::configuration;
using testing::FakeOwnershipSource;
using testing::textOf;

// Adds the recovery replies and the socket drop and return to the shared negotiation fixture. The
// settle helpers return the lifecycle outcome, which a scenario keeps when it has to prove that
// the call survived or ended.
class GenerationRecoveryTest : public testing::NegotiationFixture {
public:
    // A callee whose first generation is settled: offer applied, answer sent, transport connected.
    std::shared_ptr<Outcome<void>> settledCallee() {
        // The offer is delivered before the reply to the readiness announcement, and the single
        // signal acknowledged afterwards is the answer. Settling costs one generation read, which
        // is why the later counts start at 1 and not at 0.
        auto lifecycle = start(Role::callee);
        answerGeneration();
        inbound(description("offer"));
        becomeReady();
        acknowledgeSignal();
        transportState(TransportState::connected);
        EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
        return lifecycle;
    }
    // Answers the advance the coordinator is waiting on, so the generation read and the recovery
    // read before it must have been answered already.
    void answerAdvance(Json answer) { reply(QStringLiteral("call:signal:generation:advance"), std::move(answer)); }
    // The advance and the callee's recovery request are acknowledged in the same shape. For the
    // advance the number is the new generation; for the request it repeats the one asked about, as
    // in an advance from 0 acknowledged with 1 but a request for 0 acknowledged with 0.
    static Json generationAck(std::int64_t generation) { return Json{{"ok", true}, {"peerGeneration", generation}}; }
    // Serves as the refusal of an advance, of a recovery request and of an ordinary signal. Its
    // error text becomes the lifecycle text when the caller cannot explain the conflict by a
    // generation that moved on.
    static Json conflict() {
        return Json{{"ok", false}, {"code", "CALL_SIGNAL_GENERATION_CONFLICT"}, {"error", "Geracao mudou."}};
    }
    // The caller's failed generation g recovered up to its new offer under g + 1 (backend at g).
    void recoverCallerTo(std::int64_t next) {
        // With next = 1 the backend read is answered with 0 and the advance with 1. The recovery
        // request is read twice, before and after the advance, and both reads need a reply. The
        // new offer is left unacknowledged, so a scenario goes on with acknowledgeSignal() and
        // then the answer.
        transportState(TransportState::failed);
        answerGeneration(next - 1);
        answerRecovery();
        answerAdvance(generationAck(next));
        answerRecovery();
    }
    // Counts over everything emitted since setup, answered or not, unlike pendingEmit(), which
    // looks for an emit still waiting for its reply.
    int count(const QString& event) const { return int(emitted().count(event)); }
    // The flag changes before the event is added, so the work that pump() runs already finds the
    // socket down.
    void socketDown() {
        transport->socketConnected = false;
        transport->disconnectedEvents.add({});
        pump();
    }
    // Replies to nothing but the readiness announcement. A generation read set off by the
    // reconnect stays pending for the scenario to answer.
    void socketUp() {
        transport->socketConnected = true;
        transport->connectedEvents.add({});
        pump();
        // Readiness announces itself again after a reconnect.
        if (pendingEmit(QStringLiteral("call:signal:subscriber-ready"))) becomeReady();
    }
};

// ---- The caller ----------------------------------------------------------------------------------

TEST_F(GenerationRecoveryTest, CallerRecoversAFailedTransportUnderTheNextGenerationWithAnIceRestart) {
    auto lifecycle = settledCaller();
    // A single failed report withdraws ordinary negotiation at once, before the backend has
    // answered anything.
    transportState(TransportState::failed);
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());
    answerGeneration(0);
    // A transport failure of its own needs no request from the callee.
    answerRecovery();
    // The advance names the generation being left, not the one wanted, so the backend can refuse
    // it when the generation has moved meanwhile. Here it expects 0 and is acknowledged with 1.
    const auto advance = pendingEmit(QStringLiteral("call:signal:generation:advance"));
    ASSERT_TRUE(advance);
    EXPECT_EQ(advance->payload.at("expectedPeerGeneration"), 0);
    answerAdvance(generationAck(1));
    // The new generation and the ICE restart follow the acknowledgement directly; the second
    // recovery read is still unanswered at this point.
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
    // The answer has to carry generation 1, and it alone does not finish the recovery: no ordinary
    // lease is given out until the transport reports connected.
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
    // The lease taken by ordinary(1) was released first, because a recovery does not read the
    // generation while a lease is out. This failure can therefore start the next round at once.
    transportState(TransportState::failed);
    answerGeneration(1);
    answerRecovery();
    // The expected generation has moved along with the peer: this second advance goes from 1 to 2.
    EXPECT_EQ(pendingEmit(QStringLiteral("call:signal:generation:advance"))->payload.at("expectedPeerGeneration"), 1);
}

TEST_F(GenerationRecoveryTest, CallerSettlesTheNextGenerationWithTheBackend) {
    // One row is a backend state plus its replies, starting from a local generation of 0. A row
    // that does not recover need not end the call, so the lifecycle text is given separately.
    struct Case {
        const char* name;
        std::int64_t backendAtStart;
        std::optional<Json> advanceAnswer;  // none: no advance is asked for
        // The answer to a second generation read, which is made after a refused advance to learn
        // where the backend really stands.
        std::optional<std::int64_t> reread;
        bool recovers;
        QString lifecycle;
    };
    // The backend at 1 means the advance has already happened, so the caller moves to 1 without
    // asking, and a conflict followed by a read of 1 counts the same. A conflict followed by a
    // read of 0 contradicts itself and ends the call with the backend's error. The backend at 2
    // cannot be reached by one step, so nothing is restarted and the call stays pending.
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
        // Checked before any advance reply is given: the rows where the backend starts at 1 or 2
        // must not have asked for an advance at all.
        EXPECT_EQ(pendingEmit(QStringLiteral("call:signal:generation:advance")) != nullptr, c.advanceAnswer.has_value());
        if (c.advanceAnswer) answerAdvance(*c.advanceAnswer);
        if (c.reread) answerGeneration(*c.reread);
        EXPECT_EQ(coordinator->peerGeneration(), c.recovers ? 1 : 0);
        EXPECT_EQ(handle->calls(QStringLiteral("restartIce")), c.recovers ? 1 : 0);
        EXPECT_EQ(textOf(lifecycle), c.lifecycle);
    }
}

// The relay stays out of reach after the ICE restart: the engine either reports the restarted
// transport failed, or (what it does when every allocation at the relay times out) ends the
// gathering without a single candidate. Either way that generation is recovered in its turn, and
// nothing but such a report moves the recovery on: no time bounds it.
TEST_F(GenerationRecoveryTest, ARecoveredGenerationThatCannotConnectIsRecoveredInItsTurn) {
    enum class Report { transportFails, gatheringFindsNoRelay, none };
    struct Case {
        const char* name;
        Report report;
    };
    const Case cases[] = {
        {"its restarted transport fails", Report::transportFails},
        {"its gathering ends without a candidate", Report::gatheringFindsNoRelay},
        {"the engine reports nothing", Report::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The literal counts below hold for each row only because renew() starts it from a new
        // setup; without it the reads of the earlier rows would add up.
        renew();
        auto lifecycle = settledCaller();
        recoverCallerTo(1);
        acknowledgeSignal();
        inbound(description("answer", 1));
        // Ten minutes pass on the fake clock only, and pump() then runs whatever became due. The
        // two reads are the one from settling and the one from the recovery to generation 1.
        clock.advance(10min);
        pump();
        EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 2) << "time alone tries nothing";
        switch (c.report) {
        case Report::transportFails:
            // The connecting report matters: it shows that the restarted transport has begun to
            // try. A failed report without it would be taken for the late failure of the transport
            // that was replaced.
            transportState(TransportState::connecting);
            transportState(TransportState::failed);
            break;
        case Report::gatheringFindsNoRelay:
            // Completion is reported with no candidate event before it, which is what marks the
            // relay as unreachable. The end of gathering is itself sent as a signal, hence the
            // acknowledgement.
            factory->iceCallbacks.back()(CallLocalIceGatheringCompleteEvent::instance());
            pump();
            acknowledgeSignal();
            break;
        case Report::none:
            break;
        }
        EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
        EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());
        // With no report there is no third generation read to answer, so this row stops here.
        if (c.report == Report::none) {
            EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 2);
            continue;
        }
        // Generation 1 goes the way generation 0 went, and generation 2 connects.
        answerGeneration(1);
        answerRecovery();
        const auto advance = pendingEmit(QStringLiteral("call:signal:generation:advance"));
        ASSERT_TRUE(advance);
        EXPECT_EQ(advance->payload.at("expectedPeerGeneration"), 1);
        answerAdvance(generationAck(2));
        // The restart count grows to 2 on the same handle: each recovery restarts ICE once on the
        // existing connection.
        EXPECT_EQ(handle->calls(QStringLiteral("restartIce")), 2);
        answerRecovery();
        acknowledgeSignal();
        inbound(description("answer", 2));
        transportState(TransportState::connected);
        EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
        EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
    }
}

// A gathering that reached the relay says nothing about the path to the other side: the recovery
// waits for the transport's own report.
TEST_F(GenerationRecoveryTest, AGatheringThatFoundARelayLeavesTheRecoveryWaitingForTheTransport) {
    auto lifecycle = settledCaller();
    recoverCallerTo(1);
    acknowledgeSignal();
    inbound(description("answer", 1));
    // This one candidate is the whole difference from a gathering that finds no relay. The
    // candidate and the completion go out as separate signals, so each is acknowledged before the
    // next event.
    factory->iceCallbacks.back()(std::make_shared<CallLocalIceCandidateEvent>(
        CallIceCandidate(QStringLiteral("candidate:1 1 udp 1 203.0.113.1 3478 typ relay"), QStringLiteral("0"), 0)));
    pump();
    acknowledgeSignal();
    factory->iceCallbacks.back()(CallLocalIceGatheringCompleteEvent::instance());
    pump();
    acknowledgeSignal();
    // Still the two reads from settling and from the first recovery; a third would mean that the
    // completed gathering had been taken for a failure.
    EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 2);
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());
    transportState(TransportState::connected);
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

// The callee's recovered generation that cannot connect asks the caller for the next one.
TEST_F(GenerationRecoveryTest, ACalleesRecoveredGenerationThatCannotConnectAsksForTheNextOne) {
    auto lifecycle = settledCallee();
    transportState(TransportState::failed);
    answerGeneration(0);
    // The backend repeats generation 0 because the request moves nothing by itself. The callee
    // reaches 1 only through the caller's offer, confirmed by the generation read answered two
    // lines below.
    reply(QStringLiteral("call:signal:recovery:request"), Json{{"ok", true}, {"peerGeneration", 0}});
    inbound(description("offer", 1));
    answerGeneration(1);
    acknowledgeSignal();
    ASSERT_EQ(coordinator->peerGeneration(), 1);
    // No candidate was reported for generation 1, so the callee treats it as unable to connect, as
    // the caller does. It reads the generation again and then asks, where the caller would
    // advance.
    factory->iceCallbacks.back()(CallLocalIceGatheringCompleteEvent::instance());
    pump();
    acknowledgeSignal();
    answerGeneration(1);
    const auto request = pendingEmit(QStringLiteral("call:signal:recovery:request"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->payload.at("expectedPeerGeneration"), 1);
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

TEST_F(GenerationRecoveryTest, AConnectedRecoveryIsNoLongerBoundByTime) {
    auto lifecycle = settledCaller();
    recoverCallerTo(1);
    acknowledgeSignal();
    inbound(description("answer", 1));
    // Twenty seconds pass while waiting for the transport and sixty more once it is connected. A
    // timer left over from either phase would come due in the pump() below and show in the
    // lifecycle text.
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
    // The reads so far are one from settling and one from the recovery. The check owed for the
    // reconnect is held back until generation 1 is connected and only then becomes the third read.
    EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 2) << "one recovery at a time";
    transportState(TransportState::connected);
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable()) << "a request may have been missed meanwhile";
    ASSERT_EQ(count(QStringLiteral("call:signal:generation:get")), 3);
    answerGeneration(1);
    answerRecovery();
    // The backend holds no request and the caller's own transport has not failed since, so the
    // check ends without an advance and gives ordinary negotiation back.
    EXPECT_FALSE(pendingEmit(QStringLiteral("call:signal:generation:advance")));
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

// Both sides lose the relay at about the same moment. The side that recovers because of the other
// side (the caller on the callee's request, the callee on the caller's new offer) hears its own
// transport fail only after its new generation has begun: that failure is the one being recovered
// from and must not end the call; what the restarted transport does next decides.
TEST_F(GenerationRecoveryTest, TheReplacedTransportFailingLateDoesNotEndTheRecovery) {
    // What the restarted transport does after the late failure. The failure itself is the same in
    // all the rows and must change nothing.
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
        // A disconnected report, unlike a failed one, starts no recovery by itself; here the
        // recovery comes from the other side.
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
            // The request has to be in this reply: the caller's own transport has not failed, so
            // an empty one would end the recovery without an advance.
            answerRecovery(Json{{"callRevision", 1}, {"peerGeneration", 0}});
            answerAdvance(generationAck(1));
            answerRecovery();
            EXPECT_EQ(handle->calls(QStringLiteral("restartIce")), 1);
        } else {
            // The caller's new offer comes before the callee's own transport has failed.
            inbound(description("offer", 1));
            answerGeneration(1);
        }
        // One signal is due in either role: the caller's new offer or the callee's answer to it.
        acknowledgeSignal();
        ASSERT_EQ(coordinator->peerGeneration(), 1);

        // No connecting report has come since generation 1 began, so this failure is counted
        // against the transport of generation 0. The callee must not ask for another recovery
        // because of it.
        transportState(TransportState::failed);
        EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending")) << "the late failure of the replaced transport";
        EXPECT_EQ(count(QStringLiteral("call:signal:recovery:request")), 0);
        EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());

        switch (c.then) {
        case Then::connects:
            // Only the caller still lacks a description; the callee applied the offer and answered
            // it when it adopted generation 1.
            if (c.role == Role::caller) inbound(description("answer", 1));
            transportState(TransportState::connecting);
            transportState(TransportState::connected);
            clock.advance(60s);
            pump();
            EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
            EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
            break;
        case Then::failsAfterTrying:
            // Its own failure: generation 1 is recovered in its turn.
            transportState(TransportState::connecting);
            transportState(TransportState::failed);
            EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
            answerGeneration(1);
            // The roles part after the generation read: the caller looks up the callee's request
            // on its way to an advance, while the callee sends a request of its own.
            EXPECT_EQ(pendingEmit(c.role == Role::caller ? QStringLiteral("call:signal:recovery:get")
                                                         : QStringLiteral("call:signal:recovery:request")) != nullptr,
                      true);
            break;
        case Then::staysSilent:
            // A late failure followed by silence leaves the recovery waiting without a limit: the
            // call stays alive, but ordinary negotiation stays withdrawn.
            clock.advance(10min);
            pump();
            EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
            EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());
            break;
        }
    }
}

TEST_F(GenerationRecoveryTest, CallerRecoversOnlyWhatTheCalleeAskedForOrItsOwnTransportLost) {
    struct Case {
        const char* name;
        // What the backend returns when the caller reads the stored request; null stands for no
        // request at all.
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
        // The reconnect alone causes this read, although the transport stayed connected
        // throughout.
        answerGeneration(0);
        answerRecovery(c.request);
        EXPECT_EQ(pendingEmit(QStringLiteral("call:signal:generation:advance")) != nullptr, c.recovers);
        // When the stored request does not match, the check is over and availability returns. When
        // it does, availability stays withdrawn for the recovery that has begun.
        EXPECT_EQ(coordinator->isOrdinaryMediaNegotiationAvailable(), !c.recovers);
    }
}

TEST_F(GenerationRecoveryTest, BackendRecoveryRequestOfTheCurrentGenerationStartsACallerRecovery) {
    settledCaller();
    // Pushes a recovery request as the backend would, each with an event id of its own. The call
    // is at revision 1 and generation 0, so only a request naming both is acted on.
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
    // The pushed request only starts the work. The caller still reads the generation and the
    // stored request from the backend before it advances.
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
    // Fails whatever is still unanswered on the dead socket. That must neither end the call nor
    // drop the recovery, which has to finish after the reconnect.
    transport->failPending();
    pump();
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
    socketUp();
    // Conditional, since a read answered earlier need not be repeated after the reconnect; either
    // course has to lead to the advance below.
    if (pendingEmit(QStringLiteral("call:signal:generation:get"))) answerGeneration(0);
    answerRecovery();
    ASSERT_TRUE(pendingEmit(QStringLiteral("call:signal:generation:advance")));
    answerAdvance(generationAck(1));
    EXPECT_EQ(coordinator->peerGeneration(), 1);
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

TEST_F(GenerationRecoveryTest, ARecoveryWaitsUntilTheLeaseOutIsReleased) {
    // Both kinds of lease hold a recovery back in the same way, so one sequence covers them.
    for (const bool physicalLease : {false, true}) {
        SCOPED_TRACE(physicalLease ? "physical media lease" : "ordinary negotiation lease");
        renew();
        settledCaller();
        // The two leases come from different calls, so their release is wrapped in a common
        // function. The lambda also carries the lease out of its block, which keeps it out while
        // the transport fails.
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
        // The failure was remembered while the lease was out: its release starts the recovery
        // without a second transport report.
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
        // The call ends in both cases though no recovery is running. A stream that closes gives
        // the general text for an unexpected end, one that fails gives the text of the recovery
        // stream.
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

TEST_F(GenerationRecoveryTest, AMediaRenegotiationRecoveryRequestRecoversOnlyTheCurrentGeneration) {
    // Asked before start, the request changes nothing either.
    coordinator->requestMediaNegotiationRecovery(0);
    auto lifecycle = settledCaller();
    const int reads = count(QStringLiteral("call:signal:generation:get"));
    // Generation 1 is one ahead of the current 0, and -1 is no generation in use; neither may
    // cause a read or withdraw ordinary negotiation.
    coordinator->requestMediaNegotiationRecovery(1);
    coordinator->requestMediaNegotiationRecovery(-1);
    pump();
    EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), reads) << "a generation that is not the current one";
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());

    // Names the current generation, so it starts the same steps as a failed transport while the
    // transport itself is still connected.
    coordinator->requestMediaNegotiationRecovery(0);
    answerGeneration(0);
    // The caller needs no request of the callee for it.
    answerRecovery();
    answerAdvance(generationAck(1));
    EXPECT_EQ(coordinator->peerGeneration(), 1);
    EXPECT_EQ(handle->calls(QStringLiteral("restartIce")), 1);
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));

    // The generation that was replaced is stale for a late report.
    answerRecovery();
    const int after = count(QStringLiteral("call:signal:generation:get"));
    // The peer is at generation 1 by now, so a report about 0 no longer matches and must not start
    // another recovery on top of the new one.
    coordinator->requestMediaNegotiationRecovery(0);
    pump();
    EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), after);
}

// A failed media renegotiation asks for a recovery while the relay still works: the ICE restart
// moves no connection state, so nothing reports `connected` again.
TEST_F(GenerationRecoveryTest, ARecoveryOverAHealthyTransportStandsOnceItsOfferAndAnswerAreInPlace) {
    // The rows differ in whether the transport reports anything. Without a report the earlier
    // connected state still stands for the new generation; with one it no longer does.
    struct Case {
        const char* name;
        Role role;
        // A transport report during the restart: then only a `connected` report ends the wait.
        std::optional<TransportState> meanwhile;
    };
    const Case cases[] = {
        {"caller", Role::caller, std::nullopt},
        {"callee", Role::callee, std::nullopt},
        {"caller, the transport moves meanwhile", Role::caller, TransportState::connecting},
        {"callee, the transport moves meanwhile", Role::callee, TransportState::disconnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        auto lifecycle = c.role == Role::caller ? settledCaller() : settledCallee();
        if (c.role == Role::caller) {
            coordinator->requestMediaNegotiationRecovery(0);
            answerGeneration(0);
            answerRecovery();
            answerAdvance(generationAck(1));
            answerRecovery();
            acknowledgeSignal();
            ASSERT_EQ(coordinator->peerGeneration(), 1);
            if (c.meanwhile) transportState(*c.meanwhile);
            EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable()) << "the answer is still to come";
            // The answer is the last step for the caller: over a transport that has not moved,
            // availability returns here without a new connected report.
            inbound(description("answer", 1));
        } else {
            // For the callee the report comes even before the new offer, and it still counts:
            // generation 1 then has to wait for a connected report.
            if (c.meanwhile) transportState(*c.meanwhile);
            inbound(description("offer", 1));
            answerGeneration(1);
            ASSERT_EQ(coordinator->peerGeneration(), 1);
            acknowledgeSignal();
        }
        // Rows without a report are finished at this point. The others become available only
        // through the connected report on the next line.
        EXPECT_EQ(coordinator->isOrdinaryMediaNegotiationAvailable(), !c.meanwhile);
        if (c.meanwhile) transportState(TransportState::connected);
        clock.advance(60s);
        pump();
        EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
        EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
        EXPECT_TRUE(ordinary(1));
    }
}

TEST_F(GenerationRecoveryTest, AMediaRenegotiationRecoveryRequestIsIgnoredOnceDisposed) {
    settledCaller();
    const int reads = count(QStringLiteral("call:signal:generation:get"));
    observe(coordinator->dispose());
    // Generation 0 is the current one and would start a recovery on a live coordinator, so only
    // the disposal can explain the missing read.
    coordinator->requestMediaNegotiationRecovery(0);
    pump();
    EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), reads);
}

// ---- The callee ----------------------------------------------------------------------------------

TEST_F(GenerationRecoveryTest, CalleeAsksOnceForARecoveryOfAFailedGeneration) {
    auto lifecycle = settledCallee();
    transportState(TransportState::failed);
    answerGeneration(0);
    const auto request = pendingEmit(QStringLiteral("call:signal:recovery:request"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->payload.at("expectedPeerGeneration"), 0);
    // The request is acknowledged with the unchanged generation 0, and the callee goes on waiting
    // for the caller's offer.
    reply(QStringLiteral("call:signal:recovery:request"), generationAck(0));
    transportState(TransportState::connecting);
    transportState(TransportState::failed);
    // One read comes from settling and one from the first failure. The second failure belongs to
    // the same generation 0, which has already been asked about, so it adds neither a read nor a
    // request.
    EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 2) << "one transport-triggered recovery per generation";
    EXPECT_EQ(count(QStringLiteral("call:signal:recovery:request")), 1);
    EXPECT_EQ(handle->calls(QStringLiteral("restartIce")), 0) << "only the caller restarts ICE";
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

TEST_F(GenerationRecoveryTest, CalleeAsksForTheRecoveryAMediaRenegotiationRequested) {
    settledCallee();
    // A generation that is not the current one is dropped before any request goes out.
    coordinator->requestMediaNegotiationRecovery(3);
    pump();
    EXPECT_EQ(count(QStringLiteral("call:signal:recovery:request")), 0);
    // With the current generation the callee takes the same path as after a failed transport: it
    // reads the generation, then sends the request naming 0.
    coordinator->requestMediaNegotiationRecovery(0);
    answerGeneration(0);
    const auto request = pendingEmit(QStringLiteral("call:signal:recovery:request"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->payload.at("expectedPeerGeneration"), 0);
}

TEST_F(GenerationRecoveryTest, CalleeRecoveryRequestAnsweredWithAnotherGenerationEndsTheCall) {
    auto lifecycle = settledCallee();
    transportState(TransportState::failed);
    answerGeneration(0);
    // The request named generation 0, so an acknowledgement for 3 cannot belong to it and ends the
    // call; one for 0 would have been accepted.
    reply(QStringLiteral("call:signal:recovery:request"), generationAck(3));
    EXPECT_EQ(textOf(lifecycle), unexpectedCompletionText);
}

// Both sides give up on the same dead relay at once: the caller advances between the callee's read
// of the generation and its request, which the backend then refuses. The caller's offer follows.
TEST_F(GenerationRecoveryTest, CalleeRequestOvertakenByTheCallersAdvanceWaitsForItsOffer) {
    auto lifecycle = settledCallee();
    transportState(TransportState::failed);
    answerGeneration(0);
    // For the callee a conflict here means that the caller is already ahead, so the call stays
    // pending and no further request is needed.
    reply(QStringLiteral("call:signal:recovery:request"), conflict());
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
    inbound(description("offer", 1));
    answerGeneration(1);
    EXPECT_EQ(coordinator->peerGeneration(), 1);
    acknowledgeSignal();
    transportState(TransportState::connected);
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

// The same race on the callee's own signals: the end of its gathering goes out under a generation
// the caller has just left. The backend refuses it, and the caller's offer of the next one follows.
TEST_F(GenerationRecoveryTest, CalleeSignalRefusedForAGenerationTheCallerLeftWaitsForItsOffer) {
    struct Case {
        const char* name;
        Json refusal;
        bool callEnds;
    };
    // Only the conflict code is forgiven, because a new offer can be expected after it. A refusal
    // with another code ends the call even though the transport is connected.
    const Case cases[] = {
        {"the generation has moved", conflict(), false},
        {"any other refusal", Json{{"ok", false}, {"code", "CALL_SIGNAL_PEER_UNAVAILABLE"}, {"error", "Sem endpoint."}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        auto lifecycle = settledCallee();
        factory->iceCallbacks.back()(CallLocalIceGatheringCompleteEvent::instance());
        pump();
        reply(QStringLiteral("call:signal"), c.refusal);
        if (c.callEnds) {
            // Only the end of the call is required here; the exact text is left open.
            EXPECT_NE(textOf(lifecycle), QStringLiteral("pending"));
            continue;
        }
        EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
        inbound(description("offer", 1));
        answerGeneration(1);
        EXPECT_EQ(coordinator->peerGeneration(), 1);
        acknowledgeSignal();
        transportState(TransportState::connected);
        EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
        EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
    }
}

TEST_F(GenerationRecoveryTest, CalleeAdoptsTheNextGenerationsOfferAndReplaysItsSignalsInOrder) {
    auto lifecycle = settledCallee();
    EXPECT_EQ(handle->calls(QStringLiteral("setRemoteDescription")), 1);
    // A candidate of the next generation before its offer is dropped.
    inbound(candidate(1));
    // Still the single read from settling: a candidate does not start an adoption, only an offer
    // does.
    EXPECT_EQ(count(QStringLiteral("call:signal:generation:get")), 1);
    inbound(description("offer", 1));
    // Ordinary negotiation is withdrawn as soon as the offer arrives, before the backend has
    // confirmed generation 1.
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());
    // The relay was lost: the restarted transport has to report `connected` again.
    transportState(TransportState::disconnected);
    // These two arrive behind the offer while its confirmation is pending, so they are kept,
    // unlike the one that came before it.
    inbound(candidate(1));
    inbound(candidate(1));
    // Confirms generation 1, which releases the buffered signals in order: the offer is applied,
    // the answer is made, and then the candidates are added.
    answerGeneration(1);
    EXPECT_EQ(coordinator->peerGeneration(), 1);
    EXPECT_EQ(handle->calls(QStringLiteral("setRemoteDescription")), 2);
    const auto answer = pendingEmit(QStringLiteral("call:signal"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->payload.at("signal").at("type"), "answer");
    EXPECT_EQ(answer->payload.at("signal").at("peerGeneration"), 1);
    // The buffered candidates reach the new generation after the answer, the dropped one never.
    EXPECT_EQ(handle->calls(QStringLiteral("addRemoteCandidate")), 2);
    // Compares the first added candidate with the last local description, so both candidates must
    // come after the answer was set. Of the three candidates received, two are added.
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
    // The backend still stands at 0, so the offer for 1 is discarded: the remote description of
    // the first offer stays the only one, and the availability withdrawn for the check comes back.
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
    // The offer for generation 1 makes the queued request for generation 0 pointless, since the
    // caller has already moved on.
    inbound(description("offer", 1));
    socketUp();
    // The adoption goes first; the old generation's request must not stay queued for good.
    answerGeneration(1);
    acknowledgeSignal();
    transportState(TransportState::connected);
    EXPECT_EQ(coordinator->peerGeneration(), 1);
    // Counted over the whole scenario: the old request was not sent after the reconnect either,
    // and it does not keep ordinary negotiation withdrawn.
    EXPECT_EQ(count(QStringLiteral("call:signal:recovery:request")), 0);
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

TEST_F(GenerationRecoveryTest, MoreThan128SignalsWaitingForAnAdoptionEndTheCall) {
    auto lifecycle = settledCallee();
    // The generation read this offer causes is left unanswered on purpose, so the adoption stays
    // open and the signals that follow pile up in the buffer.
    inbound(description("offer", 1));
    // The offer is the first of the 128 the buffer holds.
    for (int i = 0; i < 127; ++i) inbound(candidate(1));
    // One offer and 127 candidates make exactly 128, which is still allowed. The next candidate
    // would be the 129th, and it ends the call rather than being dropped.
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
    inbound(candidate(1));
    EXPECT_EQ(textOf(lifecycle), unexpectedCompletionText);
}

}  // namespace
}  // namespace trivalo::calls
