/*
 * Checks how the callee's side answers an applied remote offer: which disposition an execution
 * ends with, and whether the peer was asked to create or apply an answer. A test takes an offer
 * from the fake world, hands it to the executor and pumps the fake clock so that queued
 * continuations run. The executor was built from that world's readers, so changing the world while
 * a peer operation is held makes the running execution go out of date. Tests hold, fail or release
 * the peer operations, which fixes when a reply arrives relative to such a change.
 */
#include "features/calls/data/negotiation/call_media_answer_creation.h"

#include "call_media_callee_steps_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace testing;
using Disposition = CallMediaAnswerNegotiationDisposition;
using Result = CallMediaAnswerNegotiationResult;

// Both steps are scripted separately, so a test can hold or fail creation without touching
// application. A description is recorded before the apply operation is started, so applied also
// holds one whose apply later fails.
class FakeAnswerPeer final : public CallMediaAnswerNegotiationPeer {
public:
    FakeAnswerPeer() { answer.value = CallSessionDescription(CallSessionDescriptionType::answer, answerSdp); }

    async::Future<CallSessionDescription> createAnswer() override { return answer(); }
    async::Future<void> setLocalDescription(CallSessionDescription description) override {
        applied.push_back(description);
        return apply();
    }

    ScriptedOperation<CallSessionDescription> answer;
    ScriptedOperation<void> apply;
    std::vector<CallSessionDescription> applied;
};

class CallMediaAnswerCreationTest : public ::testing::Test {
protected:
    void TearDown() override {
        peer->answer.settleAll();
        peer->apply.settleAll();
        clock.pump();
    }

    std::shared_ptr<FutureOutcome<Result>> execute(const CallMediaRemoteDescriptionResult& remote) {
        auto outcome = testing::watch(executor->execute(remote));
        clock.pump();
        return outcome;
    }

    // A failed or unfinished execution is reported through the expectation, and the fallback value
    // just lets the test continue. The fallback equals a real disposition, so a test that expects
    // noRemoteDescription can't rely on the return value alone.
    Disposition dispositionOf(const CallMediaRemoteDescriptionResult& remote) {
        const auto outcome = execute(remote);
        EXPECT_TRUE(outcome->done && outcome->value) << failureText(outcome->error).toStdString();
        return outcome->value ? outcome->value->disposition : Disposition::noRemoteDescription;
    }

    async::FakeClock clock;
    // Declared ahead of the executor because members are initialised in declaration order and the
    // executor takes the world's readers. Tests assign to this object in place, and the same
    // executor then sees the new state.
    FakeNegotiationWorld world = calleeWorld();
    std::shared_ptr<FakeAnswerPeer> peer = std::make_shared<FakeAnswerPeer>();
    std::shared_ptr<CallMediaAnswerNegotiationExecutor> executor =
        std::make_shared<CallMediaAnswerNegotiationExecutor>(world.readers(), peer);
};

TEST_F(CallMediaAnswerCreationTest, TheEnginesAnswerIsAppliedAsItCameAndAnswersTheVeryOfferRecord) {
    const auto remote = appliedOfferFor(world);
    const auto outcome = execute(remote);
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->disposition, Disposition::localAnswerApplied);
    EXPECT_EQ(outcome->value->identity, world.remoteDescriptionIdentity());
    EXPECT_EQ(outcome->value->offerEventId, offerEventId);
    ASSERT_TRUE(outcome->value->localAnswer);
    // Both sides are shared pointers, so this demands the same record object and not merely an
    // equal one.
    EXPECT_EQ(outcome->value->localAnswer->remoteDescription, remote.applied);
    EXPECT_EQ(outcome->value->localAnswer->description, *peer->answer.value);
    EXPECT_EQ(peer->applied, std::vector{*peer->answer.value});

    EXPECT_EQ(dispositionOf(remote), Disposition::duplicate);
    EXPECT_EQ(peer->answer.calls, 1);
}

TEST_F(CallMediaAnswerCreationTest, OnlyAnAppliedOfferIsAnswered) {
    struct Case {
        const char* name;
        std::function<void(CallMediaRemoteDescriptionResult&)> change;
    };
    // Each change spoils one thing in a result that would otherwise be answered. The eventId and
    // identity changes touch the outer result and leave the applied record as it was, so the two
    // disagree.
    const Case cases[] = {
        {"a busy application", [](auto& r) { r.disposition = CallMediaRemoteDescriptionDisposition::busy; }},
        {"no applied record", [](auto& r) { r.applied.reset(); }},
        {"a record of another offer", [](auto& r) { r.eventId = otherOfferEventId; }},
        {"a record of another identity", [](auto& r) { r.identity->mediaRevision = 2; }},
        {"a record holding an answer",
         [](auto& r) {
             auto record = *r.applied;
             record.description = CallSessionDescription(CallSessionDescriptionType::answer, offerSdp);
             r.applied = std::make_shared<const CallMediaRemoteDescriptionApplied>(record);
         }},
        {"a record without SDP",
         [](auto& r) {
             auto record = *r.applied;
             record.description = CallSessionDescription(CallSessionDescriptionType::offer, QString());
             r.applied = std::make_shared<const CallMediaRemoteDescriptionApplied>(record);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto remote = appliedOfferFor(world);
        c.change(remote);
        const auto outcome = execute(remote);
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(outcome->value->disposition, Disposition::noRemoteDescription);
        EXPECT_FALSE(outcome->value->identity || outcome->value->offerEventId || outcome->value->localAnswer);
    }
    EXPECT_EQ(peer->answer.calls, 0);
}

TEST_F(CallMediaAnswerCreationTest, RefusalsLeaveTheConnectionAlone) {
    struct Case {
        const char* name;
        std::function<void(FakeNegotiationWorld&)> change;
        Disposition expected;
    };
    // Stale is for a world the offer no longer belongs to; notReady is for an offer that still
    // fits while the readiness token is absent or no longer current.
    const Case cases[] = {
        {"the signed-in user is the caller", [](auto& w) { w.currentUserId = negotiationCallerId; }, Disposition::stale},
        {"the call ended", [](auto& w) { w.state = endedCall(w.state); }, Disposition::stale},
        {"another peer generation", [](auto& w) { w.peerGeneration = 2; }, Disposition::stale},
        {"no readiness", [](auto& w) { w.readyToken.reset(); }, Disposition::notReady},
        {"a readiness token no longer current", [](auto& w) { w.readyTokenCurrent = false; }, Disposition::notReady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world = calleeWorld();
        // The offer is taken before the world changes. Built afterwards, it could already describe
        // the changed world, and the mismatch under test would be gone.
        const auto remote = appliedOfferFor(world);
        c.change(world);
        EXPECT_EQ(dispositionOf(remote), c.expected);
    }
    EXPECT_EQ(peer->answer.calls, 0);
}

TEST_F(CallMediaAnswerCreationTest, TheSameOfferSharesOneExecutionAndAnotherOfferForItConflicts) {
    peer->answer.hold = true;
    const auto first = testing::watch(executor->execute(appliedOfferFor(world)));
    const auto second = testing::watch(executor->execute(appliedOfferFor(world)));
    EXPECT_EQ(dispositionOf(appliedOfferFor(world, otherOfferEventId)), Disposition::conflict);
    // The event id is the same here and just the SDP differs: an equal id isn't enough to count as
    // the same offer.
    EXPECT_EQ(dispositionOf(appliedOfferFor(world, offerEventId, QStringLiteral("v=0\r\nother\r\n"))),
              Disposition::conflict);

    peer->answer.succeedHeld();
    clock.pump();
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(first->value->disposition, Disposition::localAnswerApplied);
    EXPECT_EQ(second->value->disposition, Disposition::localAnswerApplied);
    EXPECT_EQ(peer->answer.calls, 1);
}

TEST_F(CallMediaAnswerCreationTest, ANewerRevisionRetiresTheAnswerBeingCreatedAndWaitsAsBusy) {
    peer->answer.hold = true;
    const auto older = testing::watch(executor->execute(appliedOfferFor(world)));
    clock.pump();
    world.state = newerSwitch(world.state, 4, DirectCallMediaMode::audio);
    // The state has moved to a newer switch, so this offer belongs to another renegotiation. It is
    // told busy, where a rival offer for the same renegotiation would be a conflict.
    EXPECT_EQ(dispositionOf(appliedOfferFor(world)), Disposition::busy);

    peer->answer.succeedHeld();
    clock.pump();
    ASSERT_TRUE(older->value);
    EXPECT_EQ(older->value->disposition, Disposition::stale);
    EXPECT_TRUE(peer->applied.empty()) << "a stale answer is never applied";

    // Busy leaves no mark on the offer: once the older execution has ended, the same offer is
    // answered. The hold must be lifted first, or this execution would stay unfinished.
    peer->answer.hold = false;
    EXPECT_EQ(dispositionOf(appliedOfferFor(world)), Disposition::localAnswerApplied);
}

TEST_F(CallMediaAnswerCreationTest, AWaitOvertakenByTheWorldEndsStaleAndTheOfferCanBeAnsweredAgain) {
    for (const bool duringApply : {false, true}) {
        for (const bool engineFails : {true, false}) {
            for (const auto& move : worldMovesThatRetireAStep) {
                SCOPED_TRACE(std::string(move.name) + (duringApply ? " while applying" : " while creating") +
                             (engineFails ? ", then the engine fails" : ", then the engine succeeds"));
                world = calleeWorld();
                // Each combination ends with the offer answered, so a shared executor could report
                // duplicate from the second round on.
                auto fresh = std::make_shared<CallMediaAnswerNegotiationExecutor>(world.readers(), peer);
                const auto holdWait = [&](bool hold) { (duringApply ? peer->apply.hold : peer->answer.hold) = hold; };
                holdWait(true);
                // The peer outlives the rounds and its list keeps growing, so the test counts the
                // difference. A round held while applying adds 1, since the description is
                // recorded before the wait; one held while creating adds 0.
                const auto appliedBefore = peer->applied.size();
                const auto outcome = testing::watch(fresh->execute(appliedOfferFor(world)));
                clock.pump();
                // Copied before the move so that the retry sees the very world in which the offer
                // was first admitted.
                const auto saved = world;
                move.apply(world);
                if (duringApply) {
                    engineFails ? peer->apply.failHeld() : peer->apply.succeedHeld();
                } else {
                    engineFails ? peer->answer.failHeld() : peer->answer.succeedHeld();
                }
                clock.pump();
                ASSERT_TRUE(outcome->value) << "a late engine error is not passed on";
                EXPECT_EQ(outcome->value->disposition, Disposition::stale);
                EXPECT_FALSE(outcome->value->localAnswer);
                EXPECT_EQ(peer->applied.size() - appliedBefore, duringApply ? 1u : 0u)
                    << "an answer created for a world that moved on is never applied";

                world = saved;
                holdWait(false);
                const auto retried = testing::watch(fresh->execute(appliedOfferFor(world)));
                clock.pump();
                ASSERT_TRUE(retried->value);
                EXPECT_EQ(retried->value->disposition, Disposition::localAnswerApplied) << "a stale execution is not done";
            }
        }
    }
}

TEST_F(CallMediaAnswerCreationTest, EngineFailuresAndANonAnswerFailTheResultWhileTheOfferIsCurrent) {
    peer->answer.failure = std::make_exception_ptr(PeerFailure());
    EXPECT_TRUE(execute(appliedOfferFor(world))->errorAs<PeerFailure>());
    peer->answer.failure = nullptr;

    // Each value is wrong in one way: the right type without SDP, then an answer's SDP under the
    // wrong type. Both end in the same error before anything is applied.
    for (const auto& produced : {CallSessionDescription(CallSessionDescriptionType::answer, QString()),
                                 CallSessionDescription(CallSessionDescriptionType::offer, answerSdp)}) {
        peer->answer.value = produced;
        const auto failure = execute(appliedOfferFor(world))->errorAs<CallMediaAnswerNegotiationStateError>();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), QStringLiteral("Media renegotiation produced a non-answer SDP."));
    }
    EXPECT_TRUE(peer->applied.empty());

    peer->answer.value = CallSessionDescription(CallSessionDescriptionType::answer, answerSdp);
    EXPECT_EQ(dispositionOf(appliedOfferFor(world)), Disposition::localAnswerApplied)
        << "a failed execution leaves the offer answerable";
}

TEST_F(CallMediaAnswerCreationTest, DisposalRetiresTheRunningExecution) {
    peer->answer.hold = true;
    const auto running = testing::watch(executor->execute(appliedOfferFor(world)));
    clock.pump();
    executor->dispose();
    peer->answer.succeedHeld();
    clock.pump();
    ASSERT_TRUE(running->value);
    EXPECT_EQ(running->value->disposition, Disposition::stale);
    EXPECT_EQ(dispositionOf(appliedOfferFor(world)), Disposition::stale);
    EXPECT_TRUE(peer->applied.empty());
}

}  // namespace
}  // namespace trivalo::calls
