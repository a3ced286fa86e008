/*
 * Tests the rules that decide whether a step of a media renegotiation may still run, and how its
 * result reaches the callers waiting for it. The authority and role tests take a
 * FakeNegotiationWorld that passes the check, derive a target from it, change the world or the
 * target, and compare the status read through world.readers(). The guard test checks which
 * revisions count as outdated. The flight tests finish work by hand through completers and let a
 * fake clock run the continuations, so an outcome can be read only after a flush. The last tests
 * cover the event ids by which a repeated offer is recognised.
 */
#include "negotiation_test_support.h"

#include "features/calls/data/negotiation/call_media_negotiation_step.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

namespace trivalo::calls::testing {
namespace {

using Mode = DirectCallMediaMode;
using Role = CallMediaNegotiationIntentRole;
using RoleTest = CallMediaNegotiationRoleTest;
using Status = CallMediaNegotiationAuthorityStatus;
using Target = CallMediaNegotiationAuthorityTarget;

// ---- Authority --------------------------------------------------------------------------------

struct BrokenCondition {
    // Also becomes the last part of the test's name, so it has to be unique in the list and made
    // of letters and digits only; googletest rejects names with spaces or dashes.
    const char* name;
    // Gets both sides of the comparison: changing the world makes a correct target outdated, while
    // changing the target makes the step claim something the world does not hold.
    std::function<void(FakeNegotiationWorld&, Target&)> breakIt;
    // An entry that names no status expects stale; only the entries refused for their role spell
    // out roleRefused.
    Status expected = Status::stale;
};

// googletest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the raw bytes of the struct instead of the condition's name.
void PrintTo(const BrokenCondition& c, std::ostream* out) { *out << c.name; }

class CallMediaNegotiationAuthorityTest : public ::testing::TestWithParam<BrokenCondition> {};

// The first assertion proves that the unbroken world passes, so the refusal that follows can only
// come from what breakIt changed.
TEST_P(CallMediaNegotiationAuthorityTest, OneBrokenConditionRefuses) {
    FakeNegotiationWorld world;
    auto target = Target::forIntent(world.intent(), RoleTest::intentRole);
    ASSERT_EQ(callMediaNegotiationAuthorityStatus(world.readers(), target), Status::current);

    // Has to come after the target was built. The target keeps the revisions and generation of the
    // intact world, which is why moving the call revision either up or down by one makes the two
    // disagree.
    GetParam().breakIt(world, target);
    EXPECT_EQ(callMediaNegotiationAuthorityStatus(world.readers(), target), GetParam().expected);
    // The yes-or-no form must agree with the detailed status: true for current, false for stale
    // and for roleRefused alike.
    EXPECT_EQ(isCallMediaNegotiationAuthorised(world.readers(), target), GetParam().expected == Status::current);
}

// Must differ from negotiationCallId. It sits at namespace scope so that the lambdas below can use
// it without capturing anything.
const QString otherCallId = QStringLiteral("fedcba9876543210fedcba98");

// Apart from the three wrongRole entries that combine two faults, an entry breaks one condition
// and leaves the rest intact, so a dropped check makes exactly its own entry fail. The combined
// entries pin the order of the checks instead: the call and its peer generation first, then the
// role, then the media state.
INSTANTIATE_TEST_SUITE_P(
    Conditions, CallMediaNegotiationAuthorityTest,
    ::testing::Values(
        BrokenCondition{"noCall", [](auto& w, auto&) { w.state.call.reset(); }},
        BrokenCondition{"terminalCall", [](auto& w, auto&) { w.state.call->status = DirectCallStatus::ended; }},
        BrokenCondition{"otherCall", [](auto& w, auto&) { w.state.call->callId = otherCallId; }},
        BrokenCondition{"newerCallRevision", [](auto& w, auto&) { w.state.call->revision += 1; }},
        BrokenCondition{"olderCallRevision", [](auto& w, auto&) { w.state.call->revision -= 1; }},
        BrokenCondition{"peerGenerationMoved", [](auto& w, auto&) { w.peerGeneration += 1; }},
        BrokenCondition{"lastCallWithTheSameIdEnded",
                        [](auto& w, auto&) {
                            // Works on a copy, so the live call stays accepted. The refusal then
                            // rests on lastTerminalCall alone: once a call id is known to have
                            // ended, a live call under the same id no longer authorises anything.
                            DirectCallSession last = *w.state.call;
                            last.status = DirectCallStatus::cancelled;
                            w.state.lastTerminalCall = last;
                        }},
        BrokenCondition{"userNotAParticipant", [](auto& w, auto&) { w.currentUserId = negotiationStrangerId; }},
        BrokenCondition{"intentRoleNotTheUsers",
                        [](auto&, auto& t) { t.intentRole = Role::calleeWaitingForRemoteOffer; }, Status::roleRefused},
        // The role is judged before the media state: a wrong role with broken media is still the role.
        BrokenCondition{"wrongRoleWithoutMedia",
                        [](auto& w, auto& t) {
                            // The signed-in user of the default world is the caller, so this role
                            // test fails. Missing media alone would give stale, as the noMedia
                            // entry shows; roleRefused therefore proves that the role was judged
                            // first.
                            t.roleTest = RoleTest::callee;
                            w.state.media.reset();
                        },
                        Status::roleRefused},
        // ...but after the call itself: a wrong role on a moved peer generation is stale.
        BrokenCondition{"wrongRoleOnAMovedGeneration",
                        [](auto& w, auto& t) {
                            t.roleTest = RoleTest::callee;
                            w.peerGeneration += 1;
                        }},
        // ...and after the call's own status: a wrong role on an ended call is stale.
        BrokenCondition{"wrongRoleOnAnEndedCall",
                        [](auto& w, auto& t) {
                            t.roleTest = RoleTest::callee;
                            w.state.call->status = DirectCallStatus::ended;
                        }},
        BrokenCondition{"callNotAccepted", [](auto& w, auto&) { w.state.call->status = DirectCallStatus::ringing; }},
        BrokenCondition{"noMedia", [](auto& w, auto&) { w.state.media.reset(); }},
        BrokenCondition{"mediaOfAnotherCall", [](auto& w, auto&) { w.state.media->callId = otherCallId; }},
        BrokenCondition{"otherMediaRevision", [](auto&, auto& t) { t.mediaRevision += 1; }},
        BrokenCondition{"negativeAppliedRevision", [](auto& w, auto&) { w.state.media->appliedMediaRevision = -1; }},
        BrokenCondition{"alreadyApplied",
                        [](auto& w, auto&) { w.state.media->appliedMediaRevision = w.state.media->mediaRevision; }},
        BrokenCondition{"noTransition", [](auto& w, auto&) { w.state.media->transition.reset(); }},
        BrokenCondition{"transitionOfAnotherRevision", [](auto& w, auto&) { w.state.media->transition->revision -= 1; }},
        BrokenCondition{"transitionPending",
                        [](auto& w, auto&) {
                            // The transition's revision still matches the media revision here, so
                            // the refusal comes from the status alone. A declined transition is
                            // refused in the same way.
                            w.state.media->transition->status = DirectCallMediaTransitionStatus::pending;
                        }},
        BrokenCondition{"transitionDeclined",
                        [](auto& w, auto&) {
                            w.state.media->transition->status = DirectCallMediaTransitionStatus::declined;
                        }},
        BrokenCondition{"stepTargetsAnotherMode", [](auto&, auto& t) { t.targetMode = Mode::audio; }},
        BrokenCondition{"mediaModeNotTheTarget", [](auto& w, auto&) { w.state.media->mediaMode = Mode::audio; }},
        BrokenCondition{"requesterNotAParticipant",
                        [](auto& w, auto&) { w.state.media->transition->requesterUserId = negotiationStrangerId; }},
        BrokenCondition{"targetUserNotAParticipant",
                        [](auto& w, auto&) { w.state.media->transition->targetUserId = negotiationStrangerId; }},
        BrokenCondition{"requesterIsTheTarget",
                        [](auto& w, auto&) {
                            // Both ids are participants after this, so the two participant checks
                            // pass and only the rule that requester and target must be different
                            // people can refuse.
                            w.state.media->transition->targetUserId = w.state.media->transition->requesterUserId;
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the role tests against an otherwise valid world, so the status depends on three things
// only: the test chosen, the signed-in user and the role claimed by the intent.
TEST(CallMediaNegotiationRoleTestTest, EachTestAdmitsItsRoleOnly) {
    struct Case {
        RoleTest test;
        QString user;
        std::optional<Role> intentRole;
        Status expected;
    };
    const QString caller = negotiationCallerId;
    const QString callee = negotiationCalleeId;
    // intentRole wants the claimed role to fit the user, and refuses when no role is claimed.
    // callerWithCallerInitiator accepts one pairing: the caller as callerInitiator. The plain
    // caller and callee tests look at the user alone, so they pass with nullopt.
    const std::vector<Case> cases{
        {RoleTest::intentRole, caller, Role::callerInitiator, Status::current},
        {RoleTest::intentRole, caller, Role::calleeWaitingForRemoteOffer, Status::roleRefused},
        {RoleTest::intentRole, callee, Role::calleeWaitingForRemoteOffer, Status::current},
        {RoleTest::intentRole, callee, Role::callerInitiator, Status::roleRefused},
        {RoleTest::intentRole, caller, std::nullopt, Status::roleRefused},
        {RoleTest::callerWithCallerInitiator, caller, Role::callerInitiator, Status::current},
        {RoleTest::callerWithCallerInitiator, caller, Role::calleeWaitingForRemoteOffer, Status::roleRefused},
        {RoleTest::callerWithCallerInitiator, callee, Role::callerInitiator, Status::roleRefused},
        {RoleTest::caller, caller, std::nullopt, Status::current},
        {RoleTest::caller, callee, std::nullopt, Status::roleRefused},
        {RoleTest::callee, callee, std::nullopt, Status::current},
        {RoleTest::callee, caller, std::nullopt, Status::roleRefused},
    };
    for (const auto& c : cases) {
        FakeNegotiationWorld world;
        world.currentUserId = c.user;
        auto target = Target::forIntent(world.intent(), c.test);
        // Replaces the role that forIntent took from the world's intent. The assignment is needed
        // for nullopt too, since otherwise the intent's own role would stay in the target.
        target.intentRole = c.intentRole;
        EXPECT_EQ(callMediaNegotiationAuthorityStatus(world.readers(), target), c.expected)
            << toName(c.test).toStdString() << " " << c.user.toStdString();
    }
}

// A caller on a valid call gets notCallee, which must stay distinct from stale. The distinction is
// made before the media is looked at, so a caller without media is still notCallee, but after the
// peer generation is checked, so a caller on a moved generation is stale. A stranger is stale, not
// notCallee.
TEST(CallMediaNegotiationRoleTestTest, ThePreAnswerCheckTellsTheCallerFromAStaleRequest) {
    using PreAnswer = detail::CallMediaNegotiationPreAnswerAuthorityStatus;
    struct Case {
        const char* name;
        QString user;
        std::function<void(FakeNegotiationWorld&)> change;
        PreAnswer expected;
    };
    const std::vector<Case> cases{
        {"callee", negotiationCalleeId, [](auto&) {}, PreAnswer::current},
        {"caller", negotiationCallerId, [](auto&) {}, PreAnswer::notCallee},
        {"callerWithoutMedia", negotiationCallerId, [](auto& w) { w.state.media.reset(); }, PreAnswer::notCallee},
        {"callerOnAMovedGeneration", negotiationCallerId, [](auto& w) { w.peerGeneration += 1; }, PreAnswer::stale},
        {"stranger", negotiationStrangerId, [](auto&) {}, PreAnswer::stale},
        {"calleeWithoutMedia", negotiationCalleeId, [](auto& w) { w.state.media.reset(); }, PreAnswer::stale},
    };
    for (const auto& c : cases) {
        FakeNegotiationWorld world;
        world.currentUserId = c.user;
        // The target carries RoleTest::caller, yet the callee is expected to be current and the
        // caller is not. The pre-answer check must therefore judge the callee role itself instead
        // of using the role test it finds in the target.
        const auto target = Target::forRemoteDescription(world.remoteDescriptionIdentity(), world.state.call->revision,
                                                         Mode::video, RoleTest::caller);
        c.change(world);
        EXPECT_EQ(detail::callMediaNegotiationPreAnswerAuthorityStatus(world.readers(), target), c.expected) << c.name;
    }
}

// ---- Highest revision ---------------------------------------------------------------------------

TEST(CallMediaHighestRevisionGuardTest, RevisionsOnlyRisePerCallAndPeerGeneration) {
    // The guard keeps one highest revision for each pair of call id and peer generation. The four
    // identities cover a lower and a higher revision of one pair, the next generation of the same
    // call, and another call.
    CallMediaHighestRevisionGuard guard;
    const CallMediaNegotiationIntentIdentity three{negotiationCallId, 1, 3};
    const CallMediaNegotiationIntentIdentity four{negotiationCallId, 1, 4};
    const CallMediaNegotiationIntentIdentity threeOfNextGeneration{negotiationCallId, 2, 3};
    const CallMediaNegotiationIntentIdentity twoOfAnotherCall{otherCallId, 1, 2};

    // With nothing recorded a revision is neither stale nor the highest, so isHighest is not
    // simply the opposite of isStale.
    EXPECT_FALSE(guard.isStale(three));
    EXPECT_FALSE(guard.isHighest(three));
    guard.record(four);
    guard.record(three);  // lower: the record stays at 4
    guard.record(twoOfAnotherCall);

    // The record for generation 1 is 4: revision 3 lies below it and is stale, while 4 equals it
    // and is not. Only strictly lower revisions are outdated, so the recorded one can be worked on
    // again.
    EXPECT_TRUE(guard.isStale(three));
    EXPECT_FALSE(guard.isStale(four));
    EXPECT_TRUE(guard.isHighest(four));
    EXPECT_FALSE(guard.isHighest(three));
    EXPECT_FALSE(guard.isStale(threeOfNextGeneration)) << "a new peer generation has an entry of its own";
    EXPECT_FALSE(guard.isStale(twoOfAnotherCall));
    // Intents and remote descriptions share one record. Revision 4 was recorded through an intent
    // identity, and it makes a remote description of revision 3 stale as well.
    EXPECT_TRUE(guard.isStale(CallMediaRemoteDescriptionIdentity{negotiationCallId, 1, 3}));
    EXPECT_TRUE(guard.isHighest(CallMediaRemoteDescriptionIdentity{negotiationCallId, 1, 4}));
    EXPECT_EQ(guard.highest(negotiationCallId, 1), 4);

    // Clearing drops the history, so revision 3, stale a moment ago, is acceptable again, and
    // highest answers with no value rather than with a number.
    guard.clear();
    EXPECT_FALSE(guard.isStale(three));
    EXPECT_EQ(guard.highest(negotiationCallId, 1), std::nullopt);
}

// ---- Flights ------------------------------------------------------------------------------------

using Identity = CallMediaNegotiationIntentIdentity;

// Shares a hand-driven clock and two identities that differ only in their media revision, 3 and 4.
class CallMediaNegotiationFlightTest : public ::testing::Test {
protected:
    // Lets the clock work off what a test left queued while the clock still exists.
    void TearDown() override { clock.pump(); }

    async::FakeClock clock;
    const Identity three{negotiationCallId, 1, 3};
    const Identity four{negotiationCallId, 1, 4};
};

// A caller may share a running flight only if both the identity and the event id match; otherwise
// it would receive the outcome of a different offer.
TEST_F(CallMediaNegotiationFlightTest, TheSlotJoinsOnlyTheSameIdentityAndEventId) {
    CallMediaNegotiationFlightSlot<Identity, int> slot;
    auto ticket = slot.begin(three, QStringLiteral("offer-event"));

    EXPECT_FALSE(slot.pendingFor(four, QStringLiteral("offer-event")));
    EXPECT_FALSE(slot.pendingFor(three, QStringLiteral("another-event")));
    // A missing event id is not a wildcard: a flight begun with an id is not found without one.
    EXPECT_FALSE(slot.pendingFor(three));
    const auto joined = slot.pendingFor(three, QStringLiteral("offer-event"));
    ASSERT_TRUE(joined);

    // Watches the future handed to the joining caller, while the value is completed through the
    // ticket of the one who began the flight. Reading 5 here proves that both share one result.
    const auto outcome = watch(*joined);
    ticket->completer.complete(5);
    clock.flushMicrotasks();
    EXPECT_EQ(outcome->value, 5);

    // A flight begun without an event id is found by identity alone, provided the lookup gives no
    // id either.
    CallMediaNegotiationFlightSlot<Identity, int> withoutEventId;
    withoutEventId.begin(three);
    EXPECT_TRUE(withoutEventId.pendingFor(three));
    withoutEventId.clear();
}

// A flight may finish after it was cleared and replaced. Its late release must then do nothing,
// and releaseIfMine reports by its return value whether it freed anything.
TEST_F(CallMediaNegotiationFlightTest, AnEndedFlightNeverEvictsItsSuccessor) {
    CallMediaNegotiationFlightSlot<Identity, int> slot;
    auto first = slot.begin(three);
    slot.clear();
    auto second = slot.begin(three);
    // Both flights have the identity three, so comparing identities would let the old one free its
    // successor's place. The ticket itself has to be compared.
    EXPECT_FALSE(slot.releaseIfMine(first));
    EXPECT_EQ(slot.current(), second);
    EXPECT_TRUE(slot.releaseIfMine(second));
    EXPECT_FALSE(slot.isOccupied());

    // The map follows the same ticket rule for each identity, but holds several flights at once:
    // releasing the flight of four leaves the one of three in place.
    CallMediaNegotiationFlightMap<Identity, int> map;
    auto oldThree = map.begin(three);
    map.clear();
    auto newThree = map.begin(three);
    auto ofFour = map.begin(four);
    EXPECT_FALSE(map.releaseIfMine(oldThree));
    EXPECT_TRUE(map.contains(three));
    EXPECT_TRUE(map.releaseIfMine(ofFour));
    EXPECT_TRUE(map.contains(three)) << "identities run side by side";
    EXPECT_FALSE(map.contains(four));
    EXPECT_TRUE(map.releaseIfMine(newThree));
    EXPECT_EQ(map.size(), 0u);
}

// Turns a future into the task that the settling function takes. The future is passed by value so
// that the coroutine keeps its own copy while suspended; a reference to the temporary future in
// the call would dangle.
QCoro::Task<int> answer(async::Future<int> from) { co_return co_await from; }

// A value is delivered whether or not the step is still current. An error is passed on only while
// it is current; afterwards the stale value, here -1, takes its place, so a failure that no longer
// matters does not reach the caller.
TEST_F(CallMediaNegotiationFlightTest, AnErrorCountsOnlyWhileTheStepIsCurrent) {
    struct Case {
        const char* name;
        bool fails;
        bool currentAfter;
        // The value delivered, or none for the error.
        std::optional<int> expected;
    };
    const std::vector<Case> cases{
        {"valueWhileCurrent", false, true, 5},
        {"valueAfterItWentStale", false, false, 5},  // the work judged its own currency
        {"errorWhileCurrent", true, true, std::nullopt},
        {"errorAfterItWentStale", true, false, -1},
    };
    for (const auto& c : cases) {
        async::Completer<int> work;
        async::Completer<int> result;
        // The lambdas below hold this and the counters by reference, so the flight has to finish
        // within the same pass of the loop. The flush and the assertion on done see to that.
        bool current = true;
        int releases = 0;
        bool releasedBeforeDelivery = false;
        // The arguments are the work, the completer to settle, the question whether the step is
        // still current, the value to use for a stale error, and the release of the flight.
        settleCallMediaNegotiationFlight<int>(
            answer(work.future()), result, [&current] { return current; }, [] { return -1; },
            [&releases] { ++releases; });
        // Registered for value and error alike, this notes the release count at the moment of
        // delivery. It must already be 1, so that a caller reacting to the result finds the place
        // free and can begin the next flight.
        result.future().then([&](int) { releasedBeforeDelivery = releases == 1; },
                             [&](std::exception_ptr) { releasedBeforeDelivery = releases == 1; });
        const auto outcome = watch(result.future());
        // Currency changes after the flight has started and before the work ends. An
        // implementation that asked only at the start would pass the stale error on and fail the
        // last case.
        current = c.currentAfter;
        if (c.fails) {
            work.completeError(std::make_exception_ptr(std::runtime_error("peer failed")));
        } else {
            work.complete(5);
        }
        clock.flushMicrotasks();
        ASSERT_TRUE(outcome->done) << c.name;
        EXPECT_EQ(outcome->value, c.expected) << c.name;
        // An exception_ptr converts to bool only explicitly, hence the cast. The line demands an
        // error exactly where the case expects no value.
        EXPECT_EQ(static_cast<bool>(outcome->error), !c.expected.has_value()) << c.name;
        if (outcome->error) {
            EXPECT_EQ(exceptionText(outcome->error), QStringLiteral("peer failed")) << c.name;
        }
        EXPECT_EQ(releases, 1) << c.name;
        EXPECT_TRUE(releasedBeforeDelivery) << c.name;
    }
}

// ---- Event ids ----------------------------------------------------------------------------------

TEST(CallMediaEventIdTest, OnlyTheStrictFormPasses) {
    struct Case {
        QString text;
        bool valid;
    };
    // The accepted form is 8-4-4-4-12 hex digits in either case. The digit at index 14 is the
    // version: 1, 4, 7 and 8 pass here and 9 does not. The digit at index 19 is the variant and
    // must be 8, 9, a or b. Nil and max break both rules and pass only as exact exceptions. The
    // whole text must match, so braces, a leading space and a final newline fail; a pattern ending
    // in a plain $ would let that newline through.
    const std::vector<Case> cases{
        {QStringLiteral("7d444840-9dc0-11d1-b245-5ffdce74fad2"), true},   // version 1
        {QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da"), true},   // version 4
        {QStringLiteral("16FD2706-8BAF-433B-A2EB-8C7FADA847DA"), true},   // either case
        {QStringLiteral("017f22e2-79b0-7cc3-98c4-dc0c0c07398f"), true},   // version 7
        {QStringLiteral("16fd2706-8baf-833b-b2eb-8c7fada847da"), true},   // version 8, variant b
        {QStringLiteral("00000000-0000-0000-0000-000000000000"), true},   // nil
        {QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"), true},   // max
        {QStringLiteral("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), true},
        {QStringLiteral("16fd2706-8baf-933b-82eb-8c7fada847da"), false},  // version 9
        {QStringLiteral("16fd2706-8baf-433b-c2eb-8c7fada847da"), false},  // variant c
        {QStringLiteral("16fd2706-8baf-433b-72eb-8c7fada847da"), false},  // variant 7
        {QStringLiteral("{16fd2706-8baf-433b-82eb-8c7fada847da}"), false},
        {QStringLiteral("16fd27068baf433b82eb8c7fada847da"), false},
        {QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da\n"), false},
        {QStringLiteral(" 16fd2706-8baf-433b-82eb-8c7fada847da"), false},
        {QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847dg"), false},
        {QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847d"), false},
        {QStringLiteral("00000000-0000-0000-0000-00000000000f"), false},  // neither nil nor of a version
        {QString(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidMediaEventId(c.text), c.valid) << c.text.toStdString();
}

// The generator has to satisfy the same validator that incoming ids go through, or its own events
// would not count as media events.
TEST(CallMediaEventIdTest, TheDefaultGeneratorGivesFreshRandomIds) {
    const auto generate = defaultMediaEventIdGenerator();
    std::set<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = generate();
        EXPECT_TRUE(isValidMediaEventId(id)) << id.toStdString();
        // Stricter than the validator, which takes either case: generated ids are lower case, so
        // comparing them as plain text is enough.
        EXPECT_EQ(id, id.toLower());
        EXPECT_EQ(id.at(14), QLatin1Char('4')) << "random ids are version 4";
        seen.insert(id);
    }
    // The set drops repeats, so a size of 50 after 50 calls means that no id came twice.
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace trivalo::calls::testing
