/*
 * Tests how the callee applies a media offer to its peer, and which disposition each kind of event
 * ends with. An event made from the fake world goes into a real
 * CallMediaRemoteDescriptionCoordinator, which reads the world through its readers and hands an
 * accepted offer to a fake peer. The peer's scripted operation can be held open, so a test can
 * change the world, send a second offer or dispose the coordinator while the engine is still
 * working. Results arrive only once the fake clock is pumped, and the peer's call count shows
 * whether an offer really reached it.
 */
#include "features/calls/data/negotiation/call_media_offer_application.h"

#include "call_media_callee_steps_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace testing;
using Disposition = CallMediaRemoteDescriptionDisposition;
using Result = CallMediaRemoteDescriptionResult;

// Stands in for the engine. It stores the description before running the scripted operation, so
// attempts that are held or fail are recorded too.
class FakeRemoteDescriptionPeer final : public CallMediaRemoteDescriptionPeer {
public:
    async::Future<void> setRemoteDescription(CallSessionDescription description) override {
        received.push_back(description);
        return operation();
    }

    // Tests steer this by holding the operation or giving it a failure, and read its call count.
    // With neither set it succeeds.
    ScriptedOperation<void> operation;
    std::vector<CallSessionDescription> received;
};

class CallMediaOfferApplicationTest : public ::testing::Test {
protected:
    // Settles held operations first and pumps afterwards, so that their continuations run while
    // the coordinator and the clock still exist.
    void TearDown() override {
        peer->operation.settleAll();
        clock.pump();
    }

    // Starts watching before the clock is pumped. If the peer's operation is held, the outcome
    // comes back unfinished and completes in a later pump.
    std::shared_ptr<FutureOutcome<Result>> apply(const CallSignalEvent& event) {
        auto outcome = testing::watch(coordinator->apply(event));
        clock.pump();
        return outcome;
    }

    // For offers expected to finish at once with a value. If one does not, the expectation reports
    // it and notMediaOffer is returned merely so that the test can go on.
    Disposition dispositionOf(const CallSignalEvent& event) {
        const auto outcome = apply(event);
        EXPECT_TRUE(outcome->done && outcome->value) << failureText(outcome->error).toStdString();
        return outcome->value ? outcome->value->disposition : Disposition::notMediaOffer;
    }

    async::FakeClock clock;
    // Tests assign to this object in place. The readers given to the coordinator follow such
    // changes, so a running application sees the new state.
    FakeNegotiationWorld world = calleeWorld();
    std::shared_ptr<FakeRemoteDescriptionPeer> peer = std::make_shared<FakeRemoteDescriptionPeer>();
    // Declared last because its initializer uses world and peer, and members are initialized in
    // the order of their declaration.
    std::shared_ptr<CallMediaRemoteDescriptionCoordinator> coordinator =
        std::make_shared<CallMediaRemoteDescriptionCoordinator>(world.readers(), peer);
};

TEST_F(CallMediaOfferApplicationTest, TheOfferTheServerCallsForIsAppliedOnceAndRecordedAsApplied) {
    const auto event = mediaOfferFor(world);
    const auto outcome = apply(event);

    ASSERT_TRUE(outcome->value);
    const Result& result = *outcome->value;
    EXPECT_EQ(result.disposition, Disposition::applied);
    EXPECT_EQ(result.identity, world.remoteDescriptionIdentity());
    EXPECT_EQ(result.eventId, offerEventId);
    ASSERT_NE(result.applied, nullptr);
    EXPECT_EQ(*result.applied, (CallMediaRemoteDescriptionApplied{world.remoteDescriptionIdentity(), 4, offerEventId,
                                                                   DirectCallMediaMode::video,
                                                                   CallSessionDescription(CallSessionDescriptionType::offer,
                                                                                          offerSdp)}));
    EXPECT_TRUE(isAppliedMediaOffer(result));
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(peer->received.front(), result.applied->description);

    // Once the offer has been applied, the same event ends as duplicate without reaching the peer,
    // so the call count stays at 1.
    EXPECT_EQ(dispositionOf(event), Disposition::duplicate);
    EXPECT_EQ(peer->operation.calls, 1) << "a repeat is never applied twice";
}

// Refusals arrive as values, not errors. An event that is not a usable media offer is told apart
// from one that is but does not fit the current state (stale), and from one that fits while the
// peer is not ready (notReady).
TEST_F(CallMediaOfferApplicationTest, RefusalsAreResultsThatCompleteOnlyAfterTheCallReturned) {
    struct Case {
        const char* name;
        std::function<void(FakeNegotiationWorld&, CallSignalEvent&)> change;
        Disposition expected;
    };
    // In the numeric cases the world stands at peer generation 1 and media revision 3.
    // CallOfferSignal(2, 3, ...) therefore misses the generation and CallOfferSignal(1, 2, ...)
    // the revision, while the form without a media revision is no media offer at all.
    const Case cases[] = {
        {"an answer signal",
         [](FakeNegotiationWorld&, CallSignalEvent& e) { e.signal = CallAnswerSignal(1, 3, offerSdp); },
         Disposition::notMediaOffer},
        {"an offer of the peer generation itself",
         [](FakeNegotiationWorld&, CallSignalEvent& e) { e.signal = CallOfferSignal(1, offerSdp); },
         Disposition::notMediaOffer},
        {"an event id that is not a UUID",
         [](FakeNegotiationWorld&, CallSignalEvent& e) { e.eventId = QStringLiteral("offer-1"); },
         Disposition::notMediaOffer},
        {"no media state", [](FakeNegotiationWorld& w, CallSignalEvent&) { w.state.media.reset(); },
         Disposition::notMediaOffer},
        {"the signed-in user is the caller",
         [](FakeNegotiationWorld& w, CallSignalEvent&) { w.currentUserId = negotiationCallerId; }, Disposition::stale},
        {"another call revision", [](FakeNegotiationWorld&, CallSignalEvent& e) { e.callRevision = 5; },
         Disposition::stale},
        {"another peer generation",
         [](FakeNegotiationWorld&, CallSignalEvent& e) { e.signal = CallOfferSignal(2, 3, offerSdp); },
         Disposition::stale},
        {"another media revision",
         [](FakeNegotiationWorld&, CallSignalEvent& e) { e.signal = CallOfferSignal(1, 2, offerSdp); },
         Disposition::stale},
        {"a switch still pending", [](FakeNegotiationWorld& w, CallSignalEvent&) { w.state = pendingSwitch(w.state); },
         Disposition::stale},
        {"no readiness yet", [](FakeNegotiationWorld& w, CallSignalEvent&) { w.readyToken.reset(); },
         Disposition::notReady},
        {"a readiness token no longer current",
         [](FakeNegotiationWorld& w, CallSignalEvent&) { w.readyTokenCurrent = false; }, Disposition::notReady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: reset the world, build the event from it, then apply the one change.
        // An event built after the change would agree with the changed world.
        world = calleeWorld();
        auto event = mediaOfferFor(world);
        c.change(world, event);
        // A new coordinator for each case keeps anything remembered from an earlier one out of the
        // result.
        auto fresh = std::make_shared<CallMediaRemoteDescriptionCoordinator>(world.readers(), peer);
        const auto outcome = testing::watch(fresh->apply(event));
        // Even a refusal known at once must not complete inside the call; it is delivered when the
        // clock is pumped.
        EXPECT_FALSE(outcome->done);
        clock.pump();
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(outcome->value->disposition, c.expected);
        // Identity and event id go together: stale and notReady results name the offer they
        // refuse, notMediaOffer names none.
        const bool carriesIdentity = c.expected != Disposition::notMediaOffer;
        EXPECT_EQ(outcome->value->identity.has_value(), carriesIdentity);
        EXPECT_EQ(outcome->value->eventId.has_value(), carriesIdentity);
        EXPECT_EQ(outcome->value->applied, nullptr);
    }
    EXPECT_EQ(peer->operation.calls, 0);
}

TEST_F(CallMediaOfferApplicationTest, TheSameEventWhileItIsAppliedSharesOneResultAndAnotherOfferForItConflicts) {
    peer->operation.hold = true;
    const auto first = testing::watch(coordinator->apply(mediaOfferFor(world)));
    // Same identity, event id and description, so this call joins the running application instead
    // of starting a second one.
    const auto again = testing::watch(coordinator->apply(mediaOfferFor(world)));
    // A different event id for the same identity conflicts, and so does the same id with a
    // different description. Both answers come while the first application is still held.
    EXPECT_EQ(dispositionOf(mediaOfferFor(world, otherOfferEventId)), Disposition::conflict);
    EXPECT_EQ(dispositionOf(mediaOfferFor(world, offerEventId, QStringLiteral("v=0\r\nother\r\n"))),
              Disposition::conflict);

    peer->operation.succeedHeld();
    clock.pump();
    ASSERT_TRUE(first->value && again->value);
    EXPECT_EQ(first->value->disposition, Disposition::applied);
    EXPECT_EQ(again->value->applied, first->value->applied) << "both callers hold the one record";
    EXPECT_EQ(peer->operation.calls, 1);
    EXPECT_EQ(dispositionOf(mediaOfferFor(world, otherOfferEventId)), Disposition::conflict)
        << "the first offer of an identity is kept for good";
}

// After revision 5 the world is set back to 4, so the offer matches the world and only the
// remembered highest revision can refuse it. With the token gone as well, asking for readiness
// first would give notReady instead of stale.
TEST_F(CallMediaOfferApplicationTest, AnOfferOfAnOlderRevisionIsStaleBeforeReadinessIsAsked) {
    world.state = acceptedSwitchState(5, DirectCallMediaMode::video, 4);
    EXPECT_EQ(dispositionOf(mediaOfferFor(world)), Disposition::applied);

    world.state = acceptedSwitchState(4, DirectCallMediaMode::audio, 4);
    world.readyToken.reset();
    EXPECT_EQ(dispositionOf(mediaOfferFor(world)), Disposition::stale);

    // Generation 2 has no revision on record, so the offer gets past the stale check and is
    // stopped by the missing token.
    world.peerGeneration = 2;
    EXPECT_EQ(dispositionOf(mediaOfferFor(world)), Disposition::notReady)
        << "another peer generation keeps its own highest revision";
}

TEST_F(CallMediaOfferApplicationTest, ANewerRevisionFindsTheSlotTakenAndRetiresTheOlderApplication) {
    peer->operation.hold = true;
    const auto older = testing::watch(coordinator->apply(mediaOfferFor(world)));
    clock.pump();

    // Revision 3 is still with the engine when the world moves to 4. The new offer is current but
    // finds the one slot occupied, so it ends as busy.
    world.state = newerSwitch(world.state, 4, DirectCallMediaMode::audio);
    EXPECT_EQ(dispositionOf(mediaOfferFor(world)), Disposition::busy);

    peer->operation.succeedHeld();
    clock.pump();
    ASSERT_TRUE(older->value);
    // The engine succeeded, but success does not count once the world has moved on: the result is
    // judged against the state at completion.
    EXPECT_EQ(older->value->disposition, Disposition::stale);
    EXPECT_EQ(older->value->identity->mediaRevision, 3);

    peer->operation.hold = false;
    EXPECT_EQ(dispositionOf(mediaOfferFor(world)), Disposition::applied) << "the slot is free again";
}

TEST_F(CallMediaOfferApplicationTest, AnApplicationOvertakenWhileTheEngineWorksEndsStaleAndMayRunAgain) {
    for (const auto& move : worldMovesThatRetireAStep) {
        SCOPED_TRACE(move.name);
        world = calleeWorld();
        // The offer is the same in each round, so a coordinator kept from the round before would
        // answer duplicate.
        auto fresh = std::make_shared<CallMediaRemoteDescriptionCoordinator>(world.readers(), peer);
        peer->operation.hold = true;
        const auto outcome = testing::watch(fresh->apply(mediaOfferFor(world)));
        clock.pump();
        // Kept before the move, so that the retry below meets the very state in which the offer
        // was valid.
        const auto saved = world;
        move.apply(world);
        // Fails the engine after the step was overtaken. The error has to turn into a stale result
        // instead of reaching the caller.
        peer->operation.failHeld();
        clock.pump();
        ASSERT_TRUE(outcome->value) << "a late engine error is not passed on";
        EXPECT_EQ(outcome->value->disposition, Disposition::stale);
        EXPECT_EQ(outcome->value->eventId, offerEventId);

        world = saved;
        peer->operation.hold = false;
        const auto retried = testing::watch(fresh->apply(mediaOfferFor(world)));
        clock.pump();
        ASSERT_TRUE(retried->value);
        EXPECT_EQ(retried->value->disposition, Disposition::applied) << "a stale application is not done";
    }
}

// The counterpart of the overtaken case: the world has not moved, so the engine's error is passed
// on. The offer is not remembered as applied, and the same event reaches the peer a second time.
TEST_F(CallMediaOfferApplicationTest, AnEngineFailureWhileCurrentFailsTheResultAndLeavesTheOfferApplicable) {
    peer->operation.failure = std::make_exception_ptr(PeerFailure());
    const auto failed = apply(mediaOfferFor(world));
    ASSERT_TRUE(failed->done);
    EXPECT_TRUE(failed->errorAs<PeerFailure>());

    peer->operation.failure = nullptr;
    EXPECT_EQ(dispositionOf(mediaOfferFor(world)), Disposition::applied);
    EXPECT_EQ(peer->operation.calls, 2);
}

TEST_F(CallMediaOfferApplicationTest, DisposalForgetsEverythingAndRetiresARunningApplication) {
    peer->operation.hold = true;
    const auto running = testing::watch(coordinator->apply(mediaOfferFor(world)));
    clock.pump();
    // The world stays valid throughout, so both stale results below come from the disposal alone:
    // the first although the engine succeeded, the second for an offer sent afterwards.
    coordinator->dispose();
    peer->operation.succeedHeld();
    clock.pump();
    ASSERT_TRUE(running->value);
    EXPECT_EQ(running->value->disposition, Disposition::stale);
    EXPECT_EQ(dispositionOf(mediaOfferFor(world)), Disposition::stale);
}

}  // namespace
}  // namespace trivalo::calls
