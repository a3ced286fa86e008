/*
 * Drives the controller that claims a call endpoint for this device, keeps its lease renewed and
 * gives it back. Ownership needs two things in either order: an acknowledged claim and a readiness
 * event for the same call. A typical test issues a command, pumps the clock so the request goes
 * out, answers it through the fake transport, and then compares three records: events sent, states
 * published and ownership snapshots. Each snapshot pairs a ready flag with an epoch that grows
 * each time ownership is gained.
 */
#include "call_endpoint_fake_transport.h"

#include "support/fake_clock.h"
#include "features/calls/data/call_endpoint_lease_controller.h"

#include <gtest/gtest.h>

#include <chrono>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using testing::FakeCallEndpointTransport;
using Kind = CallEndpointFailureKind;
using Phase = CallEndpointLeasePhase;
using Snapshot = CallSignalingEndpointOwnershipSnapshot;

const QString callA = QStringLiteral("0123456789abcdef01234567");
const QString callB = QStringLiteral("abcdefabcdefabcdefabcdef");

// The same shape serves as the incoming readiness event and as the expected payload of claims,
// renewals and releases.
Json readyFor(const QString& callId) { return Json{{"callId", callId.toStdString()}}; }

class CallEndpointLeaseTest : public ::testing::Test {
protected:
    void SetUp() override { build(); }

    void build(std::shared_ptr<CallEndpointReconnectGate> gate = nullptr, CallEndpointRenewTimerFactory factory = {}) {
        controller = std::make_unique<CallEndpointLeaseController>(client, &clock, std::move(gate), std::move(factory));
        // The controller is also the context object of the connection, so the handler goes away
        // with it when a test rebuilds.
        QObject::connect(controller.get(), &state::ControllerBase::stateChanged, controller.get(),
                         [this] { states.push_back(controller->state()); });
        // Ownership is reported on a channel apart from stateChanged, and the snapshot is read
        // inside the callback to show what a listener would see at that moment.
        controller->listen([this] { ownership.push_back(controller->currentSnapshot()); });
    }

    Instant now() const { return Instant::fromDateTime(clock.now()); }
    Json leaseAck(std::chrono::milliseconds left) const {
        // The expiry is an absolute time counted from the fake clock, so build the answer at the
        // moment it is given. A negative duration yields an expiry already past.
        return Json{{"ok", true}, {"leaseExpiresAt", now().addMilliseconds(left.count()).toUtcIso8601().toStdString()}};
    }
    // Needs at least one sent event: on an empty list the subtraction wraps round and at() then
    // throws.
    std::size_t last() const { return transport->emits.size() - 1; }
    void acknowledgeLast(Json acknowledgement) {
        // Answers whatever was sent last. Tests with two requests in flight save the index first
        // and acknowledge by it.
        transport->acknowledge(last(), std::move(acknowledgement));
        clock.pump();
    }
    void ready(const QString& callId) {
        transport->sendReady(readyFor(callId));
        clock.pump();
    }
    void claimToOwnership(const QString& callId, std::chrono::milliseconds lease = 60s) {
        controller->claim(callId);
        clock.pump();
        acknowledgeLast(leaseAck(lease));
        ready(callId);
        // A failed assertion here leaves only this helper, not the calling test.
        ASSERT_TRUE(controller->currentSnapshot().ready);
    }
    // A fresh connection, client and controller: disposing a controller disposes its client.
    void rebuild(std::shared_ptr<CallEndpointReconnectGate> gate = nullptr, CallEndpointRenewTimerFactory factory = {}) {
        // The old controller goes first, while its client and transport still exist, and the
        // records are cleared afterwards so nothing it reports on the way out is left in them. The
        // clock is kept, so time runs on.
        controller.reset();
        states.clear();
        ownership.clear();
        transport = std::make_shared<FakeCallEndpointTransport>();
        client = std::make_shared<CallEndpointRealtimeClient>(transport);
        build(std::move(gate), std::move(factory));
    }
    std::vector<QString> events() const { return transport->events(); }
    const CallEndpointLeaseState& state() const { return controller->state(); }

    // Declared before the controller, which holds a plain pointer to it, and therefore destroyed
    // after it.
    async::FakeClock clock;
    std::shared_ptr<FakeCallEndpointTransport> transport = std::make_shared<FakeCallEndpointTransport>();
    std::shared_ptr<CallEndpointRealtimeClient> client = std::make_shared<CallEndpointRealtimeClient>(transport);
    std::unique_ptr<CallEndpointLeaseController> controller;
    std::vector<CallEndpointLeaseState> states;
    std::vector<Snapshot> ownership;
};

const QString claimEvent = QStringLiteral("call:endpoint:claim");
const QString renewEvent = QStringLiteral("call:endpoint:renew");
const QString releaseEvent = QStringLiteral("call:endpoint:release");

TEST_F(CallEndpointLeaseTest, ClaimingTwiceSendsOneClaimAndHoldingTheCallSendsNone) {
    controller->claim(callA);
    // A repeated claim for the same call joins the one in progress.
    controller->claim(callA);
    clock.pump();
    EXPECT_EQ(events(), std::vector<QString>{claimEvent});
    EXPECT_EQ(state().phase, Phase::claiming);
    EXPECT_EQ(state().callId, callA);
    EXPECT_EQ(state().operation, CallEndpointLeaseOperation::claim);

    acknowledgeLast(leaseAck(60s));
    ready(callA);
    EXPECT_EQ(state().phase, Phase::claimed);
    EXPECT_EQ(state().operation, std::nullopt);
    controller->claim(callA);
    clock.pump();
    EXPECT_EQ(events(), std::vector<QString>{claimEvent});
    // Three claims gave one period of ownership, so there is a single entry with epoch 1.
    EXPECT_EQ(ownership, (std::vector<Snapshot>{{true, 1}}));
}

TEST_F(CallEndpointLeaseTest, ReadinessBeforeTheAcknowledgementGivesOwnershipRightAfterTheClaim) {
    controller->claim(callA);
    clock.pump();
    ready(callA);
    // Readiness alone isn't ownership. It is remembered, and the acknowledgement below completes
    // the pair without a second event.
    EXPECT_TRUE(ownership.empty());
    EXPECT_FALSE(controller->currentSnapshot().ready);

    transport->acknowledge(last(), leaseAck(60s));
    clock.pump();
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.back().phase, Phase::claimed);
    // The published expiry is the one from the acknowledgement, 60000 ms after the unchanged
    // clock.
    EXPECT_EQ(states.back().leaseExpiresAt, now().addMilliseconds(60000));
    EXPECT_EQ(ownership, (std::vector<Snapshot>{{true, 1}}));
    EXPECT_EQ(controller->currentSnapshot(), (Snapshot{true, 1}));
}

TEST_F(CallEndpointLeaseTest, ReadinessForAnotherCallOrWithAnExtraKeyIsIgnored) {
    controller->claim(callA);
    clock.pump();
    acknowledgeLast(leaseAck(60s));
    transport->sendReady(readyFor(callB));
    // The right call but an additional key: the payload must match exactly.
    transport->sendReady(Json{{"callId", callA.toStdString()}, {"peer", "x"}});
    // An upper-case id with one more digit, so it differs from the claimed one in both case and
    // length.
    transport->sendReady(Json{{"callId", callA.toUpper().toStdString() + "0"}});
    clock.pump();
    EXPECT_TRUE(ownership.empty());
    // Ignored events don't harm the lease either, and the wait goes on until the proper one
    // arrives.
    EXPECT_EQ(state().phase, Phase::claimed);

    ready(callA);
    EXPECT_EQ(ownership, (std::vector<Snapshot>{{true, 1}}));
}

TEST_F(CallEndpointLeaseTest, AReadinessStreamThatEndsAfterTheLeaseReleasesItAndEndsInError) {
    for (const Json& releaseAnswer :
         {Json{{"ok", true}}, Json{{"ok", false}, {"code", "CALL_ENDPOINT_NOT_OWNED"}, {"error", "no"}}}) {
        // Names the release answer in any failure message, since both rounds run the same checks.
        SCOPED_TRACE(releaseAnswer.dump());
        rebuild();

        controller->claim(callA);
        clock.pump();
        acknowledgeLast(leaseAck(60s));
        // The lease is held but readiness can no longer come, so the controller must give the
        // lease back.
        transport->readyEvents.close();
        clock.pump();
        EXPECT_EQ(events(), (std::vector<QString>{claimEvent, releaseEvent}));
        EXPECT_EQ(transport->emits.back()->payload, readyFor(callA));

        acknowledgeLast(releaseAnswer);
        EXPECT_EQ(state().phase, Phase::error);
        // Whether the release succeeded or was refused, the state reports the readiness failure
        // that caused it.
        EXPECT_EQ(state().failure, CallEndpointFailure(Kind::readiness));
        EXPECT_EQ(state().callId, std::nullopt);
        EXPECT_TRUE(ownership.empty());
        // No renewal is left behind for the lease given back.
        clock.advance(60s);
        // A leftover renewal would have fired after 20 seconds and made this three.
        EXPECT_EQ(events().size(), 2u);
    }
}

TEST_F(CallEndpointLeaseTest, AFailedClaimEndsInErrorWithoutReleasingOrRetrying) {
    controller->claim(callA);
    clock.pump();
    acknowledgeLast(Json{{"ok", false}, {"code", "CALL_ENDPOINT_ALREADY_CLAIMED"}, {"error", "Outro dispositivo"}});
    EXPECT_EQ(state().phase, Phase::error);
    // The server's code becomes an enum value and its text is passed on unchanged.
    EXPECT_EQ(state().failure, CallEndpointFailure(Kind::backendRejection,
                                                    CallEndpointErrorCode::callEndpointAlreadyClaimed,
                                                    QStringLiteral("Outro dispositivo")));
    clock.advance(60s);
    EXPECT_EQ(events(), std::vector<QString>{claimEvent});

    // A readiness that arrives now belongs to no claim; a new claim starts cleanly.
    ready(callA);
    EXPECT_TRUE(ownership.empty());
    // Only the flag changes and no drop is announced, so the claim itself has to run into the
    // closed socket. The refused emit isn't recorded, hence the count stays at one.
    transport->socketConnected = false;
    controller->claim(callA);
    clock.pump();
    EXPECT_EQ(state().phase, Phase::error);
    EXPECT_EQ(state().failure, CallEndpointFailure(Kind::disconnected));
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(CallEndpointLeaseTest, ADisconnectLosesTheLeaseAndTheNextConnectClaimsItUnderANewEpoch) {
    claimToOwnership(callA);
    transport->disconnect();
    clock.pump();
    EXPECT_EQ(state().phase, Phase::lost);
    EXPECT_TRUE(state().reconnectPending);
    EXPECT_EQ(state().failure, CallEndpointFailure(Kind::disconnected));
    EXPECT_EQ(state().callId, std::nullopt);
    // Losing ownership repeats the epoch that ended, with ready turned off; the number moves on
    // only with the next gain.
    EXPECT_EQ(ownership, (std::vector<Snapshot>{{true, 1}, {false, 1}}));
    EXPECT_FALSE(controller->currentSnapshot().ready);
    // While the socket is down nothing is sent on a timer. The re-claim waits for the connect
    // event.
    clock.advance(60s);
    EXPECT_EQ(events(), std::vector<QString>{claimEvent});

    transport->connect();
    clock.pump();
    EXPECT_EQ(events(), (std::vector<QString>{claimEvent, claimEvent}));
    EXPECT_EQ(state().phase, Phase::claiming);
    EXPECT_FALSE(state().reconnectPending);
    acknowledgeLast(leaseAck(60s));
    // The latched readiness of the first period does not count for the second.
    EXPECT_FALSE(controller->currentSnapshot().ready);
    ready(callA);
    EXPECT_EQ(controller->currentSnapshot(), (Snapshot{true, 2}));
}

TEST_F(CallEndpointLeaseTest, AReadinessWaitPendingAtTheDisconnectServesTheReClaim) {
    controller->claim(callA);
    clock.pump();
    // The lease is acknowledged but readiness hasn't come, so the drop interrupts a wait and not
    // an ownership.
    acknowledgeLast(leaseAck(60s));
    transport->disconnect();
    clock.pump();
    transport->connect();
    clock.pump();
    acknowledgeLast(leaseAck(60s));
    ready(callA);
    // Two claims were sent, yet the epoch is 1: it counts periods of ownership, not claims.
    EXPECT_EQ(ownership, (std::vector<Snapshot>{{true, 1}}));
}

TEST_F(CallEndpointLeaseTest, ARenewalAcknowledgedAfterADisconnectChangesNothing) {
    claimToOwnership(callA);
    const auto expiry = state().leaseExpiresAt;
    clock.advance(20s);
    EXPECT_EQ(events(), (std::vector<QString>{claimEvent, renewEvent}));
    EXPECT_EQ(state().phase, Phase::renewing);
    // While the renewal is in flight the old expiry stays published, because it still holds until
    // a new one is granted.
    EXPECT_EQ(state().leaseExpiresAt, expiry);
    EXPECT_EQ(state().operation, CallEndpointLeaseOperation::renew);

    const auto renewal = last();
    transport->disconnect();
    clock.pump();
    // Comparing the number of published states catches even a late change that would have ended in
    // the same state.
    const auto seen = states.size();
    transport->acknowledge(renewal, leaseAck(60s));
    clock.pump();
    EXPECT_EQ(states.size(), seen);
    EXPECT_EQ(state().phase, Phase::lost);
    EXPECT_TRUE(state().reconnectPending);
    // The stale acknowledgement must not have started a renewal timer either.
    clock.advance(60s);
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(CallEndpointLeaseTest, RenewalsFollowEachAcknowledgementAndAFailedOneLosesTheLease) {
    claimToOwnership(callA);
    clock.advance(20s);
    // The next delay starts at this acknowledgement, so 19999 ms later nothing has been sent and
    // one more millisecond sends the renewal.
    acknowledgeLast(leaseAck(60s));
    EXPECT_EQ(state().phase, Phase::claimed);
    clock.advance(19999ms);
    EXPECT_EQ(events().size(), 2u);
    clock.advance(1ms);
    EXPECT_EQ(events(), (std::vector<QString>{claimEvent, renewEvent, renewEvent}));

    acknowledgeLast(Json{{"ok", false}, {"code", "CALL_ENDPOINT_NOT_OWNED"}, {"error", "Lease expirado"}});
    EXPECT_EQ(state().phase, Phase::lost);
    // A refusal by the server is final. Unlike a drop, it leaves no re-claim pending.
    EXPECT_FALSE(state().reconnectPending);
    EXPECT_EQ(state().failure->kind(), Kind::backendRejection);
    EXPECT_EQ(ownership.back(), (Snapshot{false, 1}));
    // Nothing is released, and only a disconnect earns a re-claim.
    transport->connectedEvents.add({});
    // The connect event came without a drop before it, so both it and the passing time must send
    // nothing.
    clock.advance(60s);
    EXPECT_EQ(events().size(), 3u);
}

TEST_F(CallEndpointLeaseTest, AShortLeaseIsRenewedHalfwayButNeverSoonerThanASecond) {
    controller->claim(callA);
    clock.pump();
    acknowledgeLast(leaseAck(8s));
    ready(callA);
    // Half of 8 seconds is 4, so the renewal is due at 4000 ms and not a millisecond earlier.
    clock.advance(3999ms);
    EXPECT_EQ(events().size(), 1u);
    clock.advance(1ms);
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events().back(), renewEvent);

    // An expiry already past (skew): one second, not a burst of renewals.
    acknowledgeLast(leaseAck(-5s));
    // An expiry in the past still counts as a granted lease; only the delay is affected.
    EXPECT_EQ(state().phase, Phase::claimed);
    clock.advance(999ms);
    EXPECT_EQ(events().size(), 2u);
    clock.advance(1ms);
    ASSERT_EQ(events().size(), 3u);

    // Half of 90 seconds would be 45, but the delay is capped at 20.
    acknowledgeLast(leaseAck(90s));
    clock.advance(19999ms);
    EXPECT_EQ(events().size(), 3u);
    clock.advance(1ms);
    EXPECT_EQ(events().size(), 4u);
    acknowledgeLast(leaseAck(90s));
}

TEST(CallEndpointRenewDelay, TableOfLeases) {
    const auto at = Instant::fromMillisecondsSinceEpoch(1'700'000'000'000);
    // The delay is half the remaining time, held between 1 and 20 seconds. So 20002 ms gives
    // 10001, 120000 gives 20 s instead of 60, and 1200 gives 1 s instead of 600 ms. The 40000 and
    // 2000 rows sit exactly on the two limits.
    const std::vector<std::pair<std::int64_t, std::chrono::milliseconds>> table{
        {120000, 20s}, {40000, 20s}, {30000, 15s}, {20002, 10001ms}, {20000, 10s}, {8000, 4s},
        {2500, 1250ms}, {2000, 1s},  {1200, 1s},   {0, 1s},          {-60000, 1s},
    };
    for (const auto& [left, delay] : table) {
        EXPECT_EQ(CallEndpointLeaseController::renewDelay(at, at.addMilliseconds(left)), delay) << left;
    }
}

TEST_F(CallEndpointLeaseTest, TheRenewalTimerComesFromTheFactoryAndIsCancelledOnDisconnect) {
    struct Made {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
        // Shared with the timer, so the flag can still be read after the controller has let its
        // timer go.
        std::shared_ptr<bool> cancelled;
    };
    auto made = std::make_shared<std::vector<Made>>();
    class Timer final : public CallEndpointRenewTimer {
    public:
        explicit Timer(std::shared_ptr<bool> cancelled) : _cancelled(std::move(cancelled)) {}
        void cancel() override { *_cancelled = true; }

    private:
        std::shared_ptr<bool> _cancelled;
    };
    rebuild(nullptr, [made](std::chrono::milliseconds delay, std::function<void()> fire) {
        auto cancelled = std::make_shared<bool>(false);
        made->push_back({delay, std::move(fire), cancelled});
        return std::make_unique<Timer>(cancelled);
    });

    claimToOwnership(callA, 60s);
    ASSERT_EQ(made->size(), 1u);
    EXPECT_EQ(made->at(0).delay, 20s);
    // With a factory given, the controller must not arm a timer on the clock as well.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    // Copied out before the call: firing leads to another timer, and the list may move its
    // elements when it grows.
    auto fire = made->at(0).fire;
    fire();
    clock.pump();
    EXPECT_EQ(events().back(), renewEvent);
    acknowledgeLast(leaseAck(6s));
    ASSERT_EQ(made->size(), 2u);
    // Half of the 6 second lease, still above the one second minimum.
    EXPECT_EQ(made->at(1).delay, 3s);
    transport->disconnect();
    clock.pump();
    EXPECT_TRUE(*made->at(1).cancelled);
}

TEST_F(CallEndpointLeaseTest, ReleasingWhileHoldingSendsItAndEndsIdle) {
    claimToOwnership(callA);
    controller->release();
    // A second release joins the first, so a single release event goes out.
    controller->release();
    clock.pump();
    EXPECT_EQ(events(), (std::vector<QString>{claimEvent, releaseEvent}));
    EXPECT_EQ(state().phase, Phase::releasing);
    EXPECT_EQ(state().callId, callA);
    EXPECT_EQ(state().operation, CallEndpointLeaseOperation::release);
    // Ownership ends as soon as the release is under way, without waiting for the server's answer.
    EXPECT_EQ(ownership.back(), (Snapshot{false, 1}));
    acknowledgeLast(Json{{"ok", true}});
    EXPECT_EQ(state(), CallEndpointLeaseState{});
    // Long enough for a renewal of the old 60 second lease, had its timer survived.
    clock.advance(60s);
    EXPECT_EQ(events().size(), 2u);

    claimToOwnership(callA);
    controller->release();
    clock.pump();
    // An acknowledgement with an unexpected key is malformed even though it says ok. The failure
    // is reported, but ownership is already over.
    acknowledgeLast(Json{{"ok", true}, {"extra", 1}});
    EXPECT_EQ(state().phase, Phase::error);
    EXPECT_EQ(state().failure, CallEndpointFailure(Kind::malformedAcknowledgement));
    EXPECT_EQ(ownership.back(), (Snapshot{false, 2}));
}

TEST_F(CallEndpointLeaseTest, ReleasingWhenNotHoldingSendsNothingAndEndsIdle) {
    // Lost to a disconnect: the socket is down, the lease is gone with it.
    claimToOwnership(callA);
    transport->disconnect();
    clock.pump();
    // Releasing also withdraws the pending re-claim, which is why the connect below sends nothing.
    controller->release();
    clock.pump();
    EXPECT_EQ(state(), CallEndpointLeaseState{});
    transport->connect();
    clock.pump();
    EXPECT_EQ(events(), std::vector<QString>{claimEvent});

    // Still claiming: nothing is held yet, the claim's late acknowledgement is dropped.
    controller->claim(callA);
    clock.pump();
    controller->release();
    acknowledgeLast(leaseAck(60s));
    EXPECT_EQ(state(), CallEndpointLeaseState{});
    // The dropped acknowledgement granted 60 seconds. Had it been applied, a renewal would show up
    // in this time.
    clock.advance(60s);
    EXPECT_EQ(events(), (std::vector<QString>{claimEvent, claimEvent}));
}

TEST_F(CallEndpointLeaseTest, DisposalTellsOwnershipListenersOnceAndSendsNothing) {
    claimToOwnership(callA);
    std::vector<Snapshot> seenDuringDisposal;
    // Reads the snapshot from inside the disposal: a listener told of the end must already see
    // ready turned off.
    controller->listen([&] { seenDuringDisposal.push_back(controller->currentSnapshot()); });
    controller->dispose();
    controller->dispose();
    EXPECT_EQ(ownership, (std::vector<Snapshot>{{true, 1}, {false, 1}}));
    EXPECT_EQ(seenDuringDisposal, (std::vector<Snapshot>{{false, 1}}));
    // The client belongs to the controller once handed over, so one client can't serve two
    // controllers in turn.
    EXPECT_TRUE(client->isDisposed());

    int lateCalls = 0;
    auto remove = controller->listen([&] { ++lateCalls; });
    // A listener added after disposal still gets a working remover, so callers need no special
    // case.
    remove();
    controller->claim(callB);
    controller->release();
    transport->disconnect();
    transport->connect();
    clock.advance(60s);
    EXPECT_EQ(events(), std::vector<QString>{claimEvent});
    EXPECT_EQ(lateCalls, 0);
    EXPECT_EQ(ownership.size(), 2u);
    // The snapshot stays readable after disposal and keeps the last epoch.
    EXPECT_EQ(controller->currentSnapshot(), (Snapshot{false, 1}));

    // Without ownership, disposal has nothing to tell.
    rebuild();
    // This controller never owned the call, so there is no change to announce.
    controller->dispose();
    EXPECT_TRUE(ownership.empty());
}

TEST_F(CallEndpointLeaseTest, OwnershipListenersMayRemoveThemselvesAndRemovalIsIdempotent) {
    std::vector<std::string> calls;
    // Declared ahead of its value because the listener captures it by reference and calls it
    // later, once it has been assigned.
    std::function<void()> removeFirst;
    removeFirst = controller->listen([&] {
        calls.push_back("first");
        removeFirst();
    });
    auto removeSecond = controller->listen([&] { calls.push_back("second"); });
    claimToOwnership(callA);
    transport->disconnect();
    clock.pump();
    // Gaining ownership calls both listeners, although the first removes itself in the middle of
    // the round. The loss then reaches the second alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "second"}));
    removeSecond();
    removeSecond();
    controller.reset();
    removeFirst();  // the controller is gone; removal still does nothing harmful
}

TEST_F(CallEndpointLeaseTest, AClosedGateHoldsTheReClaimBackUntilAllowed) {
    auto gate = std::make_shared<CallEndpointReconnectGate>();
    EXPECT_TRUE(gate->isOpen());
    rebuild(gate);
    claimToOwnership(callA);
    transport->disconnect();
    clock.pump();
    // The controller closes the gate itself on a drop, so whoever holds the gate must open it
    // again for each reconnect.
    EXPECT_FALSE(gate->isOpen());
    transport->connect();
    // The connect event arrives at a closed gate. The intent is kept, and allow() alone later
    // starts the claim without another connect.
    clock.pump();
    EXPECT_EQ(events(), std::vector<QString>{claimEvent});
    EXPECT_TRUE(state().reconnectPending);
    gate->allow();
    clock.pump();
    EXPECT_EQ(events(), (std::vector<QString>{claimEvent, claimEvent}));
    acknowledgeLast(leaseAck(60s));
    ready(callA);
    EXPECT_EQ(controller->currentSnapshot(), (Snapshot{true, 2}));
}

TEST(CallEndpointReconnectGate, ListenersHearOnlyChanges) {
    CallEndpointReconnectGate gate;
    int heard = 0;
    auto remove = gate.listen([&] { ++heard; });
    gate.block();
    // Blocking twice is one change and allowing is the next, so two are heard.
    gate.block();
    gate.allow();
    EXPECT_EQ(heard, 2);
    remove();
    remove();
    gate.block();
    EXPECT_EQ(heard, 2);
    // Removing the listener doesn't affect the gate, which still closes.
    EXPECT_FALSE(gate.isOpen());
}

// A claim for another call while this controller still waits for the first call's readiness
// must not be refused by that stale wait.
TEST_F(CallEndpointLeaseTest, ClaimingAnotherCallWhileHoldingOneStartsAFreshClaim) {
    // Held and ready for A (a latched wait), then a claim for B.
    claimToOwnership(callA);
    // Switching calls needs no release of the first one; the check at the end confirms that none
    // was sent.
    controller->claim(callB);
    clock.pump();
    EXPECT_EQ(events().back(), claimEvent);
    EXPECT_EQ(transport->emits.back()->payload, readyFor(callB));
    acknowledgeLast(leaseAck(60s));
    ready(callB);
    EXPECT_EQ(state().callId, callB);
    EXPECT_EQ(controller->currentSnapshot(), (Snapshot{true, 2}));

    // B re-claimed after a reconnect but not yet ready, a disconnect that keeps its pending
    // wait, then a claim for A.
    transport->disconnect();
    // The call now held is B, so the coming connect re-claims B and leaves it waiting for
    // readiness.
    clock.pump();
    transport->connect();
    clock.pump();
    acknowledgeLast(leaseAck(60s));
    transport->disconnect();
    clock.pump();
    // The flag is raised without a connect event, so no re-claim of B starts and the next request
    // is the explicit claim for A.
    transport->socketConnected = true;
    controller->claim(callA);
    clock.pump();
    EXPECT_EQ(events().back(), claimEvent);
    EXPECT_EQ(transport->emits.back()->payload, readyFor(callA));
    acknowledgeLast(leaseAck(60s));
    ready(callA);
    EXPECT_EQ(state().callId, callA);
    // The second claim of B never became ready and used no epoch, so the sequence is 1 for A, 2
    // for B and 3 for A again.
    EXPECT_EQ(controller->currentSnapshot(), (Snapshot{true, 3}));
    // Each call of events() builds a new vector, and both iterators must come from the same one.
    const auto sent = events();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), releaseEvent), 0);
}

// A renewal overtaken by a claim for another call must not leave its flight behind, or every
// later renewal would join it and none would be sent again.
TEST_F(CallEndpointLeaseTest, ARenewalSupersededByAnotherClaimLeavesNoFlightBehind) {
    claimToOwnership(callA);
    clock.advance(20s);
    // Saved because the claim for B becomes the last request while this one is still unanswered.
    const auto renewal = last();
    ASSERT_EQ(state().phase, Phase::renewing);
    controller->claim(callB);
    clock.pump();
    const auto claimB = last();
    transport->acknowledge(renewal, leaseAck(60s));
    clock.pump();
    // The old renewal's answer must not pass for the acknowledgement of the new claim.
    EXPECT_EQ(state().phase, Phase::claiming);
    transport->acknowledge(claimB, leaseAck(60s));
    clock.pump();
    ready(callB);
    EXPECT_EQ(controller->currentSnapshot(), (Snapshot{true, 2}));

    clock.advance(20s);
    // The proof that no flight was left behind: a renewal for B really goes out 20 seconds after
    // its claim was granted.
    EXPECT_EQ(events().back(), renewEvent);
    EXPECT_EQ(transport->emits.back()->payload, readyFor(callB));
    acknowledgeLast(leaseAck(60s));
}

// The release after a readiness failure is best effort: it is not sent while the socket is down,
// and whatever supersedes the failed claim while the release waits (a new claim, a disconnect)
// keeps its own state instead of being overwritten by the old claim's error.
TEST_F(CallEndpointLeaseTest, TheReleaseAfterAReadinessFailureGivesWayToWhatFollows) {
    // Socket down when readiness fails: nothing is sent, the claim ends in error.
    controller->claim(callA);
    clock.pump();
    acknowledgeLast(leaseAck(60s));
    // The controller gets no drop event, so it sees the closed socket only when it comes to
    // release.
    transport->socketConnected = false;
    transport->readyEvents.close();
    clock.pump();
    EXPECT_EQ(events(), std::vector<QString>{claimEvent});
    EXPECT_EQ(state().phase, Phase::error);
    EXPECT_EQ(state().failure, CallEndpointFailure(Kind::readiness));

    // A claim for another call while the release waits goes on undisturbed.
    rebuild();
    controller->claim(callA);
    clock.pump();
    acknowledgeLast(leaseAck(60s));
    // The stream fails here instead of ending, and both count as a loss of readiness.
    transport->readyEvents.addError(std::make_exception_ptr(std::runtime_error("stream failed")));
    clock.pump();
    ASSERT_EQ(events(), (std::vector<QString>{claimEvent, releaseEvent}));
    const auto release = last();
    controller->claim(callB);
    clock.pump();
    const auto claimB = last();
    // The old release is answered while B is still being claimed, the moment at which a leftover
    // continuation could write its error over the new state.
    transport->acknowledge(release, Json{{"ok", true}});
    clock.pump();
    EXPECT_EQ(state().phase, Phase::claiming);
    EXPECT_EQ(state().callId, callB);
    transport->acknowledge(claimB, leaseAck(60s));
    clock.pump();
    ready(callB);
    // The claim for A in this round never became ready, so B gets the first epoch.
    EXPECT_EQ(controller->currentSnapshot(), (Snapshot{true, 1}));

    // A disconnect while the release waits leaves the controller idle, with nothing to re-claim.
    rebuild();
    controller->claim(callA);
    clock.pump();
    acknowledgeLast(leaseAck(60s));
    transport->readyEvents.close();
    clock.pump();
    const auto lastRelease = last();
    transport->disconnect();
    clock.pump();
    // Idle and not lost: a controller that was giving its lease back has nothing to recover after
    // a drop.
    EXPECT_EQ(state(), CallEndpointLeaseState{});
    // The late answer to the release finds the state already settled and must not turn it into an
    // error.
    transport->acknowledge(lastRelease, Json{{"ok", true}});
    clock.pump();
    EXPECT_EQ(state(), CallEndpointLeaseState{});
    transport->connect();
    clock.pump();
    // The connect adds no third event, which confirms that no re-claim was pending.
    EXPECT_EQ(events(), (std::vector<QString>{claimEvent, releaseEvent}));
}

}  // namespace
}  // namespace trivalo::calls
