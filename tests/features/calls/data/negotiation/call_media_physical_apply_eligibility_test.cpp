/*
 * Checks when a completed negotiation may be turned into an eligibility for physical apply, and
 * when an issued one stops being current. A test builds completion evidence from a fake world,
 * passes it to a coordinator, pumps the fake clock and looks at the outcome. The coordinator reads
 * the world through readers, so editing the world between two steps plays the part of a server or
 * connection change. The settle callback sits between the first check and publication, and its
 * mode decides how long that gap lasts. The caller tests use fake readers alone, while the callee
 * tests add a captured video graph on a test engine.
 */
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"

#include "call_media_evidence_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::CalleeExchange;
using testing::CallerExchange;
using testing::evidenceAnswerSdp;
using testing::evidenceOfferSdp;
using testing::FakeNegotiationWorld;
using Result = CallMediaNegotiationPhysicalApplyEligibilityResult;
using Outcome = std::shared_ptr<testing::FutureOutcome<Result>>;

// A type of its own lets a test tell the settle error apart from an error raised elsewhere,
// through errorAs.
class SettleFailure : public Exception {
public:
    SettleFailure() : Exception(QStringLiteral("settle failed")) {}
};

// The settle callback the lifecycle passes, made controllable: it answers at once, is held until the
// test releases it, fails, or throws.
struct Settle {
    // Read at the time of each callback call, so a test can change the mode while a coordinator
    // already holds the callback.
    enum class Mode { immediate, hold, fail, throwAtCall } mode = Mode::immediate;
    int calls = 0;
    std::vector<async::Completer<void>> held;

    // The returned function captures this, so the Settle object has to outlive the coordinators it
    // is given to. The evidence type is a parameter because the caller and callee coordinators
    // take different callback signatures.
    template<class Evidence>
    std::function<async::Future<void>(const Evidence&)> callback() {
        return [this](const Evidence&) {
            // Counted before the mode is looked at, so a call that throws or fails counts as well.
            ++calls;
            switch (mode) {
            case Mode::immediate: return async::Future<void>::ready();
            case Mode::fail: return async::Future<void>::failed(std::make_exception_ptr(SettleFailure()));
            case Mode::throwAtCall: throw SettleFailure();
            case Mode::hold: break;
            }
            // Completers are stored in call order, which lets a test finish evaluations out of
            // order: with two running, held[1] belongs to the one that settled second.
            held.emplace_back();
            return held.back().future();
        };
    }

    // Lets every held settle finish (with an error when `fail`).
    void release(bool fail = false) {
        // The list is moved out first, so a settle call made while these complete would add to an
        // empty list and not to the one being walked.
        auto waiting = std::move(held);
        held.clear();
        for (auto& completer : waiting) {
            if (fail) {
                completer.completeError(std::make_exception_ptr(SettleFailure()));
            } else {
                completer.complete();
            }
        }
    }
};

// A refusal is a normal result with no eligibility in it, not an error. The order of the tests
// matters, since the value may be read only once the outcome is done without an error.
bool refused(const Outcome& outcome) { return outcome->done && !outcome->error && !outcome->value->eligibility; }

// ---- The caller's coordinator over fake readers ----------------------------------------------

class CallerEligibilityTest : public ::testing::Test {
protected:
    using Coordinator = CallMediaNegotiationPhysicalApplyEligibilityCoordinator;

    // Held settles are finished and the clock pumped while the fixture's members still exist,
    // because the continuations reach back into them.
    void TearDown() override {
        settle.release();
        clock.pump();
    }

    // Coordinators made here share the fixture's one Settle, so settle.calls is a total over the
    // coordinators of a test.
    std::shared_ptr<Coordinator> makeCoordinator(FakeNegotiationWorld& of) {
        return std::make_shared<Coordinator>(of.readers(),
                                             settle.callback<CallMediaCallerNegotiationCompletionEvidence>());
    }

    // Evidence reflects the world at the moment of this call. Two calls on an unchanged world give
    // matching but distinct objects, and another answerSdp gives a different exchange for the same
    // identity.
    CallMediaCallerNegotiationCompletionEvidencePtr evidence(const FakeNegotiationWorld& of,
                                                             QString answerSdp = evidenceAnswerSdp) {
        auto built = CallerExchange(of, evidenceOfferSdp, std::move(answerSdp)).build();
        EXPECT_TRUE(built);
        return built;
    }

    // A template because the role test passes coordinators of both roles through it. The pump runs
    // the queued turns, so the outcome is done on return unless a settle is being held.
    template<class AnyCoordinator>
    Outcome evaluate(AnyCoordinator& coordinator, CallMediaNegotiationCompletionEvidencePtr e) {
        auto outcome = testing::watch(coordinator.evaluate(std::move(e)));
        clock.pump();
        return outcome;
    }

    // Issues an eligibility for the current state of `of`.
    CallMediaNegotiationPhysicalApplyEligibilityPtr issue(Coordinator& coordinator, const FakeNegotiationWorld& of) {
        // Evidence is built from the world as it stands, so a test picks the revision or
        // generation by editing the world before it calls this.
        const auto outcome = evaluate(coordinator, evidence(of));
        EXPECT_TRUE(outcome->done && !outcome->error && outcome->value->eligibility);
        return outcome->done && outcome->value ? outcome->value->eligibility : nullptr;
    }

    async::FakeClock clock;
    Settle settle;
    FakeNegotiationWorld world;
};

TEST_F(CallerEligibilityTest, AnIdentityYieldsOneEligibilityForTheCoordinatorsLife) {
    const auto coordinator = makeCoordinator(world);
    const auto first = evidence(world);
    // Watched directly, because the evaluate helper pumps the clock and would hide that nothing is
    // published inside the call.
    const auto pending = testing::watch(coordinator->evaluate(first));
    EXPECT_FALSE(pending->done) << "published one turn later";
    clock.pump();
    ASSERT_TRUE(pending->done && pending->value);
    const auto eligibility = pending->value->eligibility;
    ASSERT_TRUE(eligibility);
    EXPECT_EQ(eligibility->evidence(), first);
    // The fake world starts with readiness token 11, and the eligibility records the token it was
    // issued under. Other tests write 11 back to return to that epoch.
    EXPECT_EQ(eligibility->readyToken(), 11);
    EXPECT_TRUE(coordinator->isCurrent(eligibility));

    EXPECT_TRUE(refused(evaluate(*coordinator, first))) << "the same evidence again";
    EXPECT_TRUE(refused(evaluate(*coordinator, evidence(world)))) << "matching evidence built again";
    // Both repeats were turned away before the settle step, so the count stays at the one call of
    // the first evaluation.
    EXPECT_EQ(settle.calls, 1);
    EXPECT_TRUE(coordinator->isCurrent(eligibility)) << "refusing a repeat withdraws nothing";
    EXPECT_FALSE(coordinator->isCurrent(nullptr));
}

TEST_F(CallerEligibilityTest, EvidenceThatTheServerNoLongerCallsForIsRefused) {
    struct Case {
        const char* name;
        std::function<void(FakeNegotiationWorld&)> change;
    };
    using testing::negotiationCalleeId;
    using testing::negotiationCallerId;
    using testing::negotiationStrangerId;
    // The edits are applied after the evidence was built for media revision 3. For example, an
    // applied revision of 3 leaves nothing to apply, and an applied revision of 1 leaves a gap of
    // two, while the coordinator accepts just the next step. Where the call id changes, call and
    // media are changed together, so the two still agree and only the evidence disagrees.
    const std::vector<Case> cases = {
        {"the call ended", [](auto& w) { w.state = testing::endedCall(w.state); }},
        {"another call at the same revisions",
         [](auto& w) { w.state.call->callId = w.state.media->callId = QStringLiteral("fedcba9876543210fedcba98"); }},
        {"the call revision moved", [](auto& w) { w.state = testing::withCallRevision(w.state, 5); }},
        {"the peer generation moved", [](auto& w) { w.peerGeneration = 2; }},
        {"the call is also recorded as ended",
         [](auto& w) {
             // Copies just the terminal record, so the running call is still present and
             // contradicts it.
             w.state.lastTerminalCall = testing::endedCall(w.state).lastTerminalCall;
         }},
        {"the user is the callee", [](auto& w) { w.currentUserId = negotiationCalleeId; }},
        {"the user is no participant", [](auto& w) { w.currentUserId = negotiationStrangerId; }},
        {"the call is not accepted", [](auto& w) { w.state.call->status = DirectCallStatus::ringing; }},
        {"no media state", [](auto& w) { w.state.media.reset(); }},
        {"the media state is of another call",
         [](auto& w) { w.state.media->callId = QStringLiteral("fedcba9876543210fedcba98"); }},
        {"another media revision", [](auto& w) { w.state = testing::acceptedSwitchState(4); }},
        {"the revision is already applied", [](auto& w) { w.state.media->appliedMediaRevision = 3; }},
        {"two revisions outstanding", [](auto& w) { w.state.media->appliedMediaRevision = 1; }},
        {"the transition is still pending", [](auto& w) { w.state = testing::pendingSwitch(w.state); }},
        {"the transition was declined", [](auto& w) { w.state = testing::declinedSwitch(w.state); }},
        {"no transition", [](auto& w) { w.state.media->transition.reset(); }},
        {"a transition of another revision", [](auto& w) { w.state.media->transition->revision = 2; }},
        {"a transition towards voice",
         [](auto& w) { w.state.media->transition->targetMode = DirectCallMediaMode::audio; }},
        {"the media mode is voice", [](auto& w) { w.state.media->mediaMode = DirectCallMediaMode::audio; }},
        {"requester and target are the same participant",
         [](auto& w) { w.state.media->transition->targetUserId = negotiationCallerId; }},
        {"a requester who is no participant",
         [](auto& w) { w.state.media->transition->requesterUserId = negotiationStrangerId; }},
        {"a target who is no participant",
         [](auto& w) { w.state.media->transition->targetUserId = negotiationStrangerId; }},
        {"the handle was replaced", [](auto& w) { w.handleToken = std::make_shared<CallPeerHandleLifetimeToken>(); }},
        {"the handle ended", [](auto& w) { w.handleToken->invalidate(); }},
        {"no readiness token", [](auto& w) { w.readyToken.reset(); }},
        {"the readiness token is not current", [](auto& w) { w.readyTokenCurrent = false; }},
    };
    for (const auto& c : cases) {
        // A new world and coordinator per case keep one case's edit, or an identity already used,
        // from causing the next refusal.
        FakeNegotiationWorld local;
        const auto coordinator = makeCoordinator(local);
        // Built before the change: the evidence itself is valid, and the refusal must come from
        // comparing it with the world.
        const auto built = evidence(local);
        c.change(local);
        EXPECT_TRUE(refused(evaluate(*coordinator, built))) << c.name;
    }
    // The Settle is shared by the cases, so zero here means that the refusals came from the check
    // ahead of the settle step.
    EXPECT_EQ(settle.calls, 0) << "nothing was refused late";
    // The control case: without an edit the same steps do issue, so the refusals above are due to
    // the edits.
    FakeNegotiationWorld unchanged;
    EXPECT_TRUE(issue(*makeCoordinator(unchanged), unchanged)) << "the same evidence with nothing changed";
}

TEST_F(CallerEligibilityTest, EvidenceOfTheOtherRoleIsRefused) {
    // The world is seen from the callee's side while the evidence is built, which gives callee
    // evidence for both coordinators to judge.
    world.currentUserId = testing::negotiationCalleeId;
    world.state = testing::acceptedSwitchState(3, DirectCallMediaMode::audio);
    const auto calleeEvidence = CalleeExchange(world).build();
    ASSERT_TRUE(calleeEvidence);
    // Both coordinators read the same world, so the role is what separates their answers.
    const auto callee = std::make_shared<CallMediaCalleePhysicalApplyEligibilityCoordinator>(
        world.readers(), settle.callback<CallMediaCalleeNegotiationCompletionEvidence>());
    const auto caller = makeCoordinator(world);

    EXPECT_TRUE(refused(evaluate(*caller, calleeEvidence)));
    const auto issued = evaluate(*callee, calleeEvidence);
    ASSERT_TRUE(issued->value && issued->value->eligibility) << "the callee's own coordinator issues it";
    // An eligibility counts as current only with the coordinator that issued it.
    EXPECT_FALSE(caller->isCurrent(issued->value->eligibility));

    // The reverse direction: the evidence is now built from the caller's side and offered to the
    // callee's coordinator.
    world.currentUserId = testing::negotiationCallerId;
    EXPECT_TRUE(refused(evaluate(*callee, evidence(world))));
}

TEST_F(CallerEligibilityTest, ASecondRequestJoinsTheRunningEvaluationOnlyWithMatchingEvidence) {
    // Holding the settle keeps the first evaluation running while the other two requests arrive.
    settle.mode = Settle::Mode::hold;
    const auto coordinator = makeCoordinator(world);
    const auto first = evidence(world);
    const auto joined = evidence(world);
    ASSERT_NE(first, joined);
    auto a = testing::watch(coordinator->evaluate(first));
    auto b = testing::watch(coordinator->evaluate(joined));
    // The added SDP line changes the exchange but not the identity. Such a request neither joins
    // the running evaluation nor starts a second one, and it is answered without waiting for the
    // settle.
    auto c = testing::watch(coordinator->evaluate(evidence(world, evidenceAnswerSdp + QStringLiteral("a=x\r\n"))));
    clock.pump();
    EXPECT_FALSE(a->done || b->done);
    EXPECT_TRUE(refused(c)) << "another exchange for the same identity";
    EXPECT_EQ(settle.calls, 1);

    settle.release();
    clock.pump();
    ASSERT_TRUE(a->value && b->value && a->value->eligibility);
    EXPECT_EQ(a->value->eligibility, b->value->eligibility) << "one eligibility object for both";
    // The shared result carries the evidence of the request that started the evaluation, not that
    // of the one that joined.
    EXPECT_EQ(a->value->eligibility->evidence(), first);
}

TEST_F(CallerEligibilityTest, EverythingIsCheckedAgainAfterTheSettleCallback) {
    struct Case {
        const char* name;
        std::function<void(FakeNegotiationWorld&)> change;
    };
    const std::vector<Case> cases = {
        {"the readiness epoch changed", [](auto& w) { w.renewReadyToken(); }},
        {"the call ended", [](auto& w) { w.state = testing::endedCall(w.state); }},
        {"the switch was applied", [](auto& w) { w.state = testing::appliedSwitch(w.state); }},
        {"the handle was replaced", [](auto& w) { w.handleToken = std::make_shared<CallPeerHandleLifetimeToken>(); }},
    };
    settle.mode = Settle::Mode::hold;
    for (const auto& c : cases) {
        FakeNegotiationWorld local;
        const auto coordinator = makeCoordinator(local);
        const auto outcome = evaluate(*coordinator, evidence(local));
        // Guards the case: still being open shows that the first check passed, so the refusal
        // below can come only from the check after the settle.
        ASSERT_FALSE(outcome->done) << c.name;
        c.change(local);
        // Releasing also empties the list, so the next case begins with no held settle left over.
        settle.release();
        clock.pump();
        EXPECT_TRUE(refused(outcome)) << c.name;
    }

    // Even a settle that answers at once leaves one turn in which a queued change wins.
    settle.mode = Settle::Mode::immediate;
    FakeNegotiationWorld local;
    const auto coordinator = makeCoordinator(local);
    const auto outcome = testing::watch(coordinator->evaluate(evidence(local)));
    // No pump lies between the evaluation and this edit, so the turn that publishes has not run
    // yet and sees the ended call.
    local.state = testing::endedCall(local.state);
    clock.pump();
    EXPECT_TRUE(refused(outcome)) << "a change queued before publication";
}

TEST_F(CallerEligibilityTest, ASettleFailureReachesTheCallerOnlyWhileTheEvidenceIsCurrent) {
    // A failed future and a throw from inside the callback must look alike to whoever awaits the
    // evaluation: both arrive as the same error.
    for (const auto mode : {Settle::Mode::fail, Settle::Mode::throwAtCall}) {
        FakeNegotiationWorld local;
        settle.mode = mode;
        const auto outcome = evaluate(*makeCoordinator(local), evidence(local));
        ASSERT_TRUE(outcome->done);
        EXPECT_TRUE(outcome->errorAs<SettleFailure>()) << (mode == Settle::Mode::fail ? "failed" : "thrown");
    }

    settle.mode = Settle::Mode::hold;
    const auto coordinator = makeCoordinator(world);
    const auto outcome = evaluate(*coordinator, evidence(world));
    // The evidence stops being current before the settle fails, which turns the failure into a
    // plain refusal.
    world.renewReadyToken();
    settle.release(true);
    clock.pump();
    EXPECT_TRUE(refused(outcome)) << "the failure of work that no longer counts is swallowed";

    // A failed evaluation issued nothing: the identity may still be evaluated once.
    world.readyToken = 11;
    settle.mode = Settle::Mode::immediate;
    EXPECT_TRUE(issue(*coordinator, world));
}

TEST_F(CallerEligibilityTest, AnIssuedEligibilityIsCurrentOnlyWhileEverythingStillHolds) {
    const auto coordinator = makeCoordinator(world);
    // One eligibility is used through the whole test, since isCurrent judges it against the world
    // afresh on every query.
    const auto eligibility = issue(*coordinator, world);
    ASSERT_TRUE(eligibility);

    world.renewReadyToken();
    EXPECT_FALSE(coordinator->isCurrent(eligibility)) << "another readiness epoch";
    world.readyToken = 11;
    EXPECT_TRUE(coordinator->isCurrent(eligibility)) << "the caller's withdrawal lasts only as long as its cause";

    // Kept so that the very same token can be put back: a new token stands for another handle,
    // even when nothing else differs.
    const auto token = world.handleToken;
    world.handleToken = std::make_shared<CallPeerHandleLifetimeToken>();
    EXPECT_FALSE(coordinator->isCurrent(eligibility)) << "another handle";
    world.handleToken = token;

    const auto state = world.state;
    world.state = testing::appliedSwitch(state);
    EXPECT_FALSE(coordinator->isCurrent(eligibility)) << "the revision became applied";
    world.state = state;

    // Equal evidence and an equal token are not enough, because the coordinator recognises the
    // object it issued.
    const auto lookalike = std::make_shared<const CallMediaNegotiationPhysicalApplyEligibility>(
        eligibility->evidence(), eligibility->readyToken());
    EXPECT_FALSE(coordinator->isCurrent(lookalike)) << "an equal object that was never issued";
    EXPECT_TRUE(coordinator->isCurrent(eligibility));

    // Done after the other checks, because disposal withdraws the eligibility even though the
    // world still supports it.
    coordinator->dispose();
    EXPECT_FALSE(coordinator->isCurrent(eligibility)) << "disposed";
}

TEST_F(CallerEligibilityTest, IssuingARevisionWithdrawsTheLowerOnesOfThatCallAndGeneration) {
    const auto coordinator = makeCoordinator(world);
    // Revision 2 is issued first and revision 3 after it, so that both exist and the withdrawal of
    // the lower one can be seen.
    world.state = testing::acceptedSwitchState(2);
    const auto two = issue(*coordinator, world);
    world.state = testing::acceptedSwitchState(3);
    const auto three = issue(*coordinator, world);
    ASSERT_TRUE(two && three);

    // The world goes back to revision 2 to rule out the state as the reason: the answer has to
    // come from what the coordinator remembers.
    world.state = testing::acceptedSwitchState(2);
    EXPECT_FALSE(coordinator->isCurrent(two)) << "the server's state alone would allow it again";
    world.state = testing::acceptedSwitchState(3);
    EXPECT_TRUE(coordinator->isCurrent(three));

    // Another coordinator that saw revision 3 first refuses revision 2 outright.
    FakeNegotiationWorld other;
    other.state = testing::acceptedSwitchState(3);
    const auto fresh = makeCoordinator(other);
    ASSERT_TRUE(issue(*fresh, other));
    // This coordinator never issued revision 2, so its refusal rests on the higher revision
    // already issued and not on a repeated identity.
    other.state = testing::acceptedSwitchState(2);
    EXPECT_TRUE(refused(evaluate(*fresh, evidence(other))));

    // Another peer generation keeps its own revisions.
    other.peerGeneration = 2;
    EXPECT_TRUE(issue(*fresh, other));
}

TEST_F(CallerEligibilityTest, AHigherRevisionIssuedWhileALowerOneSettlesRetiresIt) {
    settle.mode = Settle::Mode::hold;
    for (const bool lowerFails : {false, true}) {
        // Each round needs its own coordinator, because the first round leaves revision 3 issued
        // and would have revision 2 refused at once.
        const auto coordinator = makeCoordinator(world);
        world.state = testing::acceptedSwitchState(2);
        const auto two = evaluate(*coordinator, evidence(world));
        world.state = testing::acceptedSwitchState(3);
        const auto three = evaluate(*coordinator, evidence(world));
        // Different revisions are evaluated side by side without joining: held[0] belongs to
        // revision 2 and held[1] to revision 3.
        ASSERT_EQ(settle.held.size(), 2u);

        // The higher revision finishes first, which retires the lower one while its settle is
        // still open.
        settle.held[1].complete();
        clock.pump();
        ASSERT_TRUE(three->value && three->value->eligibility);

        // The server's state alone would allow revision 2 again: only the retirement stands in the way.
        world.state = testing::acceptedSwitchState(2);
        if (lowerFails) {
            settle.held[0].completeError(std::make_exception_ptr(SettleFailure()));
        } else {
            settle.held[0].complete();
        }
        // Cleared by hand because both completers were completed directly, and release would
        // complete them a second time.
        settle.held.clear();
        clock.pump();
        EXPECT_TRUE(refused(two)) << (lowerFails ? "its failure is swallowed" : "nothing is issued");
    }
}

TEST_F(CallerEligibilityTest, DisposalEndsARunningEvaluationWithoutEligibility) {
    const auto coordinator = makeCoordinator(world);
    world.state = testing::acceptedSwitchState(2);
    // Issued before the disposal so the end of the test can show what disposal does to an
    // eligibility already handed out.
    const auto earlier = issue(*coordinator, world);
    ASSERT_TRUE(earlier);

    world.state = testing::acceptedSwitchState(3);
    settle.mode = Settle::Mode::hold;
    const auto outcome = evaluate(*coordinator, evidence(world));
    // Disposal does not cut the settle short. The evaluation ends when the settle does, and then
    // finds the coordinator disposed.
    coordinator->dispose();
    clock.pump();
    EXPECT_FALSE(outcome->done) << "dispose does not complete what it handed out";
    settle.release();
    clock.pump();
    EXPECT_TRUE(refused(outcome));

    settle.mode = Settle::Mode::immediate;
    EXPECT_TRUE(refused(evaluate(*coordinator, evidence(world))));
    // Revision 3 was never issued, so nothing retired revision 2, and with the world back at 2 the
    // disposal alone explains the answer.
    world.state = testing::acceptedSwitchState(2);
    EXPECT_FALSE(coordinator->isCurrent(earlier));
}

// ---- The callee's coordinator, over a real engine -------------------------------------------------

class CalleeEligibilityTest : public testing::VideoCallEngineTest {
protected:
    using Coordinator = CallMediaCalleePhysicalApplyEligibilityCoordinator;

    void SetUp() override {
        // The base fixture runs first, since the token and peer used below come from it. The
        // sender has to be selected before the capture, because the graph records the sender in
        // place at that moment. It is kept in original so a test can select the same one again.
        VideoCallEngineTest::SetUp();
        world.currentUserId = testing::negotiationCalleeId;
        world.handleToken = token;
        original = select(makeOwner());
        graph = CallMediaCalleeInitialVideoGraph::tryCapture(peer);
        ASSERT_TRUE(graph);
    }

    std::shared_ptr<Coordinator> makeCoordinator() {
        return std::make_shared<Coordinator>(world.readers(),
                                             settle.callback<CallMediaCalleeNegotiationCompletionEvidence>());
    }

    Outcome evaluate(Coordinator& coordinator, CallMediaNegotiationCompletionEvidencePtr e) {
        auto outcome = testing::watch(coordinator.evaluate(std::move(e)));
        clock.pump();
        return outcome;
    }

    Settle settle;
    FakeNegotiationWorld world;
    std::shared_ptr<Owner> original;
    CallMediaCalleeInitialVideoGraphPtr graph;
};

TEST_F(CalleeEligibilityTest, InitialGraphEvidenceOnceFoundNotCurrentIsNeverAcceptedAgain) {
    CalleeExchange exchange(world);
    exchange.useInitialGraph(graph);
    const auto coordinator = makeCoordinator();
    // Two completion evidences of the one exchange, both resting on the same graph evidence.
    const auto first = exchange.build();
    const auto second = exchange.build();
    ASSERT_TRUE(first && second);

    // Selecting another sender makes the captured graph stale, and the evaluation that follows is
    // where the coordinator notices it.
    select(makeOwner());
    EXPECT_TRUE(refused(evaluate(*coordinator, first))) << "another sender holds the video";
    select(original);
    ASSERT_TRUE(graph->isCurrent()) << "the captured sender is back";
    EXPECT_TRUE(refused(evaluate(*coordinator, second))) << "the same graph evidence, remembered";

    // The memory belongs to the captured graph object, not to the identity. The refused
    // evaluations issued nothing, so a new capture of the same sender can still use this identity.
    CalleeExchange recaptured(world);
    recaptured.useInitialGraph(CallMediaCalleeInitialVideoGraph::tryCapture(peer));
    const auto issued = evaluate(*coordinator, recaptured.build());
    ASSERT_TRUE(issued->value && issued->value->eligibility) << "fresh evidence of the same graph";
}

TEST_F(CalleeEligibilityTest, AWithdrawnGraphEligibilityStaysWithdrawnWhateverTheReason) {
    CalleeExchange onGraph(world);
    onGraph.useInitialGraph(graph);
    const auto coordinator = makeCoordinator();
    const auto viaGraph = evaluate(*coordinator, onGraph.build());
    ASSERT_TRUE(viaGraph->value && viaGraph->value->eligibility);
    const auto graphEligibility = viaGraph->value->eligibility;

    // Binding evidence of another call generation, for contrast: no memory of earlier answers.
    FakeNegotiationWorld& w = world;
    // A second generation gives a second identity, so the same coordinator can hold a binding
    // eligibility beside the graph one without retiring it.
    w.peerGeneration = 2;
    const auto viaBinding = evaluate(*coordinator, CalleeExchange(w).build());
    ASSERT_TRUE(viaBinding->value && viaBinding->value->eligibility);
    const auto bindingEligibility = viaBinding->value->eligibility;

    // The readiness token is what changes here, not the graph, so the lasting withdrawal below
    // does not depend on the sender having moved.
    w.renewReadyToken();
    EXPECT_FALSE(coordinator->isCurrent(bindingEligibility));
    // Back at generation 1 only the token is wrong, and this query is where the coordinator finds
    // the graph eligibility not current.
    w.peerGeneration = 1;
    EXPECT_FALSE(coordinator->isCurrent(graphEligibility));
    // Generation 1 and token 11 are the values it was issued under, yet the answer stays negative.
    // The binding eligibility went through the same token change and recovers.
    w.readyToken = 11;
    EXPECT_FALSE(coordinator->isCurrent(graphEligibility)) << "the graph evidence was found not current once";
    w.peerGeneration = 2;
    EXPECT_TRUE(coordinator->isCurrent(bindingEligibility)) << "binding evidence has no such memory";
}

}  // namespace
}  // namespace trivalo::calls
