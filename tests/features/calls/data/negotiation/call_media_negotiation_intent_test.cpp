/*
 * Checks how CallMediaNegotiationCoordinator turns a run of observed call states into the intent
 * it currently stands for, or into final retirement. Small helpers copy a shared accepted-switch
 * state and bend it, and the table feeds such copies to a fresh coordinator in order and compares
 * the last snapshot. The coordinator is stateful, so the order of a row's observations matters:
 * earlier ones raise the marks below which later ones are ignored. The separate tests cover
 * invalid bound ids, snapshot object identity, a coordinator without history, and equality of the
 * key types.
 */
#include "negotiation_test_support.h"

#include "features/calls/data/negotiation/call_media_negotiation_intent.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

namespace trivalo::calls::testing {
namespace {

using Mode = DirectCallMediaMode;
using Role = CallMediaNegotiationIntentRole;

// One call to observe: the user the state is seen as, the peer generation at that moment and the
// state itself. Rows that do not care about the peer generation leave it at 1.
struct Observation {
    QString userId;
    std::int64_t peerGeneration = 1;
    DirectCallState state;
};

// Takes the state by value, so the shared base state is copied and rows cannot disturb one
// another. The user matches the default boundUserId of a SequenceCase; rows that want another user
// build the Observation by hand.
Observation byCaller(DirectCallState state, std::int64_t peerGeneration = 1) {
    return {negotiationCallerId, peerGeneration, std::move(state)};
}

// Builds the expected intent in the order peer generation, media revision, call revision:
// intentOf(2, 3, 4, video) means generation 2, media revision 3 and call revision 4. The first two
// form the identity together with the call id, while the call revision stands beside it.
CallMediaNegotiationIntent intentOf(std::int64_t peerGeneration, std::int64_t mediaRevision, std::int64_t callRevision,
                                    Mode mode, Role role = Role::callerInitiator) {
    return {{negotiationCallId, peerGeneration, mediaRevision}, callRevision, mode, role};
}

DirectCallState withTerminalCall(DirectCallState state, DirectCallStatus status) {
    state.call->status = status;
    return state;
}

// Leaves the current call in place and adds a missed session that copies it under callId. With the
// bound id the coordinator retires although state.call itself is unchanged; with another id the
// extra session makes no difference.
DirectCallState withLastTerminal(DirectCallState state, const QString& callId) {
    DirectCallSession last = *state.call;
    last.callId = callId;
    last.status = DirectCallStatus::missed;
    state.lastTerminalCall = last;
    return state;
}

DirectCallState withoutCall(DirectCallState state) {
    state.call.reset();
    return state;
}

DirectCallState withCallId(DirectCallState state, const QString& callId) {
    state.call->callId = callId;
    state.media->callId = callId;
    return state;
}

DirectCallState withModeAgainstTarget(DirectCallState state) {
    state.media->mediaMode = Mode::audio;  // the transition still targets video
    return state;
}

DirectCallState requestedBySelfTarget(DirectCallState state) {
    state.media->transition->targetUserId = state.media->transition->requesterUserId;
    return state;
}

// Moves the applied revision without touching the transition. With 3 on the base state the
// accepted switch counts as already applied, and with 1 on a newer revision the state appears to
// take back what was applied.
DirectCallState withApplied(DirectCallState state, std::int64_t applied) {
    state.media->appliedMediaRevision = applied;
    return state;
}

DirectCallState withStatus(DirectCallState state, DirectCallStatus status) {
    state.call->status = status;
    return state;
}

DirectCallState withoutMedia(DirectCallState state) {
    state.media.reset();
    return state;
}

// The accepted switch at media revision 3 and call revision 4, as seen by the caller.
const DirectCallState base = acceptedSwitchState(3, Mode::video, 4);
// Equal to 2^53 - 1. The table accepts a peer generation of exactly this value and ignores the one
// above it, which still fits in std::int64_t.
constexpr std::int64_t maxGeneration = 9007199254740991;

// A row is replayed on a new coordinator, and the intent and retirement are compared after its
// last observation. An expected intent of nullopt with retired false means the coordinator is
// alive but has nothing to negotiate.
struct SequenceCase {
    const char* name;
    std::vector<Observation> observations;
    // The last snapshot's intent, and whether it is the retired one.
    std::optional<CallMediaNegotiationIntent> intent;
    bool retired = false;
    QString boundUserId = negotiationCallerId;
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

class CallMediaNegotiationIntentSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(CallMediaNegotiationIntentSequenceTest, EndsWithTheExpectedSnapshot) {
    const SequenceCase& c = GetParam();
    CallMediaNegotiationCoordinator coordinator(negotiationCallId, c.boundUserId);
    CallMediaNegotiationCoordinatorSnapshotPtr last;
    for (const auto& observation : c.observations) {
        last = coordinator.observe(observation.userId, observation.peerGeneration, observation.state);
        EXPECT_EQ(last, coordinator.snapshot()) << "observe answers the current snapshot";
    }
    // A row without observations would leave the pointer null, so the test stops here before
    // reading through it.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->intent, c.intent);
    EXPECT_EQ(last->retired, c.retired);
    if (c.retired) {
        // Retired coordinators share a single snapshot object, which is why the pointer itself can
        // be compared.
        EXPECT_EQ(last, CallMediaNegotiationCoordinator::retiredSnapshot());
    }
}

// Where a second observation is to be ignored, it carries something that would change the outcome
// if it were taken. In aLowerPeerGenerationIsIgnoredThoughItAsksForASwitch, generation 3 with
// nothing outstanding is followed by generation 2 asking for media revision 4; the result stays
// nullopt instead of intentOf(2, 4, 5, audio). newerSwitch also raises the call revision by one,
// hence the 5 in aNewerRevisionSupersedesTheIntent, which starts from call revision 4.
INSTANTIATE_TEST_SUITE_P(
    Observations, CallMediaNegotiationIntentSequenceTest,
    ::testing::Values(
        SequenceCase{"acceptedSwitchOffersAsTheCaller", {byCaller(base, 2)}, intentOf(2, 3, 4, Mode::video)},
        SequenceCase{"theCalleeWaitsEvenWhenItAskedForTheSwitch",
                     {{negotiationCalleeId, 1, acceptedSwitchState(3, Mode::video, 4, negotiationCalleeId)}},
                     intentOf(1, 3, 4, Mode::video, Role::calleeWaitingForRemoteOffer), false, negotiationCalleeId},
        SequenceCase{"theCallerOffersWhenTheCalleeAskedForTheSwitch",
                     {byCaller(acceptedSwitchState(3, Mode::audio, 4, negotiationCalleeId))},
                     intentOf(1, 3, 4, Mode::audio)},
        SequenceCase{"nothingOutstandingGivesNoIntent", {byCaller(appliedSwitch(base))}, std::nullopt},
        SequenceCase{"anAcceptedTransitionAlreadyAppliedGivesNoIntent", {byCaller(withApplied(base, 3))},
                     std::nullopt},
        SequenceCase{"aPendingTransitionGivesNoIntent", {byCaller(pendingSwitch(base))}, std::nullopt},
        SequenceCase{"aDeclinedTransitionGivesNoIntent", {byCaller(declinedSwitch(base))}, std::nullopt},
        SequenceCase{"aCallNotAcceptedGivesNoIntent", {byCaller(withStatus(base, DirectCallStatus::ringing))},
                     std::nullopt},
        SequenceCase{"theLargestPeerGenerationIsAccepted", {byCaller(base, maxGeneration)},
                     intentOf(maxGeneration, 3, 4, Mode::video)},
        SequenceCase{"aPeerGenerationBeyondTheWireIsIgnored",
                     {byCaller(base), byCaller(newerSwitch(base, 4, Mode::audio), maxGeneration + 1)},
                     intentOf(1, 3, 4, Mode::video)},
        SequenceCase{"aNegativePeerGenerationIsIgnored",
                     {byCaller(base), byCaller(newerSwitch(base, 4, Mode::audio), -1)},
                     intentOf(1, 3, 4, Mode::video)},
        SequenceCase{"aLowerCallRevisionIsIgnoredThoughItAsksForASwitch",
                     {byCaller(appliedSwitch(withCallRevision(base, 6))), byCaller(base)}, std::nullopt},
        SequenceCase{"aLowerPeerGenerationIsIgnoredThoughItAsksForASwitch",
                     {byCaller(appliedSwitch(base), 3), byCaller(newerSwitch(base, 4, Mode::audio), 2)},
                     std::nullopt},
        SequenceCase{"aLowerMediaRevisionIsIgnoredThoughItAsksForASwitch",
                     {byCaller(appliedSwitch(acceptedSwitchState(5, Mode::video, 4))), byCaller(withCallRevision(base, 7))},
                     std::nullopt},
        // Each of the next three passes every other check: only its own rule keeps it out.
        SequenceCase{"aLowerCallRevisionIsIgnoredEvenWhenTheTransitionMovesOn",
                     {byCaller(pendingSwitch(withCallRevision(base, 6))), byCaller(base)}, std::nullopt},
        SequenceCase{"aLowerMediaRevisionWithNothingOutstandingKeepsTheIntent",
                     {byCaller(base),
                      byCaller(appliedSwitch(withCallRevision(acceptedSwitchState(2, Mode::audio, 4), 5)))},
                     intentOf(1, 3, 4, Mode::video)},
        SequenceCase{"aFirstTransitionAgainstTheMediaModeGivesNoIntent", {byCaller(withModeAgainstTarget(base))},
                     std::nullopt},
        SequenceCase{"aNewerRevisionThatUnappliesIsIgnored",
                     {byCaller(base), byCaller(withApplied(newerSwitch(base, 4, Mode::audio), 1))},
                     intentOf(1, 3, 4, Mode::video)},
        SequenceCase{"aPendingStateAfterItsAcceptanceIsIgnored", {byCaller(base), byCaller(pendingSwitch(base))},
                     intentOf(1, 3, 4, Mode::video)},
        SequenceCase{"aTransitionAgainstTheMediaModeIsIgnored", {byCaller(base), byCaller(withModeAgainstTarget(base))},
                     intentOf(1, 3, 4, Mode::video)},
        SequenceCase{"aTransitionWhoseRequesterIsItsTargetIsIgnored",
                     {byCaller(requestedBySelfTarget(base))}, std::nullopt},
        SequenceCase{"aStateWithoutMediaIsIgnored", {byCaller(base), byCaller(withoutMedia(withCallRevision(base, 5)))},
                     intentOf(1, 3, 4, Mode::video)},
        // An ignored observation must not lift the marks: the newer call revision 9 it carried
        // would otherwise refuse the valid call revision 6 that follows.
        SequenceCase{"anInconsistentObservationLeavesTheMarksWhereTheyWere",
                     {byCaller(base), byCaller(requestedBySelfTarget(newerSwitch(withCallRevision(base, 8), 7, Mode::audio)), 5),
                      byCaller(withCallRevision(newerSwitch(base, 4, Mode::audio), 6), 2)},
                     intentOf(2, 4, 6, Mode::audio)},
        SequenceCase{"aNewerRevisionSupersedesTheIntent", {byCaller(base), byCaller(newerSwitch(base, 4, Mode::audio))},
                     intentOf(1, 4, 5, Mode::audio)},
        SequenceCase{"aNewPeerGenerationSupersedesTheIntent", {byCaller(base), byCaller(base, 2)},
                     intentOf(2, 3, 4, Mode::video)},
        SequenceCase{"theAppliedSwitchClearsTheIntent", {byCaller(base), byCaller(appliedSwitch(base))}, std::nullopt},
        SequenceCase{"anotherUserRetires", {{negotiationCalleeId, 1, base}}, std::nullopt, true},
        SequenceCase{"aTerminalCallRetires", {byCaller(base), byCaller(withTerminalCall(base, DirectCallStatus::ended))},
                     std::nullopt, true},
        SequenceCase{"aTerminalLastCallWithTheBoundIdRetires",
                     {byCaller(base), byCaller(withLastTerminal(base, negotiationCallId))}, std::nullopt, true},
        SequenceCase{"aTerminalLastCallOfAnotherCallChangesNothing",
                     {byCaller(base), byCaller(withLastTerminal(base, QStringLiteral("fedcba9876543210fedcba98")))},
                     intentOf(1, 3, 4, Mode::video)},
        SequenceCase{"theEndedCallRetires", {byCaller(base), byCaller(endedCall(base))}, std::nullopt, true},
        SequenceCase{"aMissingCallRetires", {byCaller(withoutCall(base))}, std::nullopt, true},
        SequenceCase{"anotherCallRetires", {byCaller(withCallId(base, QStringLiteral("fedcba9876543210fedcba98")))},
                     std::nullopt, true},
        SequenceCase{"retirementIsFinal", {{negotiationCalleeId, 1, base}, byCaller(base), byCaller(newerSwitch(base, 4, Mode::audio))},
                     std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallMediaNegotiationIntentTest, AnInvalidBoundIdentityRetiresAtTheFirstObservation) {
    // The first pair has a call id of 23 hex digits, one short of the 24 in the other call ids
    // spelled out here; the second has a user id that is a plain word.
    for (const auto& [callId, userId] : {std::pair{QStringLiteral("0123456789abcdef0123456"), negotiationCallerId},
                                         std::pair{negotiationCallId, QStringLiteral("caller")}}) {
        CallMediaNegotiationCoordinator coordinator(callId, userId);
        DirectCallState state = base;
        // The state takes on the same call id as the coordinator, so the retirement cannot come
        // from a mismatch between the two. What remains is the shape of the bound ids themselves.
        state.call->callId = callId;
        state.media->callId = callId;
        EXPECT_TRUE(coordinator.observe(userId, 1, state)->retired) << callId.toStdString() << " " << userId.toStdString();
    }
}

// Snapshots are compared by pointer here. An observation replaces the object when the intent
// changes by value, and one with an equal result hands the old object back.
TEST(CallMediaNegotiationIntentTest, AnEqualOutcomeKeepsTheSnapshotObject) {
    CallMediaNegotiationCoordinator coordinator(negotiationCallId, negotiationCallerId);
    const auto initial = coordinator.snapshot();
    // No intent before, no intent after: still the initial snapshot.
    EXPECT_EQ(coordinator.observe(negotiationCallerId, 1, pendingSwitch(base)), initial);

    const auto first = coordinator.observe(negotiationCallerId, 1, base);
    EXPECT_NE(first, initial);
    EXPECT_EQ(coordinator.observe(negotiationCallerId, 1, base), first);
    // A later observation that yields the same intent by value keeps the object too.
    DirectCallState later = base;
    // Differs from base in a field that plays no part in the intent, so the state has changed but
    // its outcome has not.
    later.restoring = true;
    EXPECT_EQ(coordinator.observe(negotiationCallerId, 1, later), first);

    const auto cleared = coordinator.observe(negotiationCallerId, 1, appliedSwitch(base));
    EXPECT_FALSE(cleared->intent);
    EXPECT_NE(cleared, first);
}

TEST(CallMediaNegotiationIntentTest, AFreshCoordinatorClassifiesWithoutHistory) {
    // What one coordinator refuses as older, a new one for the same call accepts.
    CallMediaNegotiationCoordinator seasoned(negotiationCallId, negotiationCallerId);
    // Raises the call revision mark to 9 with nothing outstanding. The base state at call revision
    // 4 then falls below it and is ignored, so no intent appears.
    seasoned.observe(negotiationCallerId, 1, appliedSwitch(withCallRevision(base, 9)));
    EXPECT_FALSE(seasoned.observe(negotiationCallerId, 1, base)->intent);

    CallMediaNegotiationCoordinator fresh(negotiationCallId, negotiationCallerId);
    EXPECT_EQ(fresh.observe(negotiationCallerId, 1, base)->intent, intentOf(1, 3, 4, Mode::video));
}

TEST(CallMediaNegotiationIntentTest, IdentitiesAndIntentsAreKeysByEveryField) {
    const CallMediaNegotiationIntentIdentity identity{negotiationCallId, 1, 3};
    // Five entries go in and the last repeats the first. The others differ from it in one field
    // each, peer generation, media revision or call id, so a field left out of equality could
    // shrink the set below 4.
    std::unordered_set<CallMediaNegotiationIntentIdentity> identities{
        identity, {negotiationCallId, 2, 3}, {negotiationCallId, 1, 4},
        {QStringLiteral("fedcba9876543210fedcba98"), 1, 3}, identity};
    EXPECT_EQ(identities.size(), 4u);

    const auto intent = intentOf(1, 3, 4, Mode::video);
    // Keeps the identity fixed and varies call revision, mode and role one at a time. The repeated
    // entry has to be found again, so equal intents must also hash alike.
    std::unordered_set<CallMediaNegotiationIntent> intents{
        intent, intentOf(1, 3, 5, Mode::video), intentOf(1, 3, 4, Mode::audio),
        intentOf(1, 3, 4, Mode::video, Role::calleeWaitingForRemoteOffer), intent};
    EXPECT_EQ(intents.size(), 4u);

    const auto remote = CallMediaRemoteDescriptionIdentity::fromIntentIdentity(identity);
    // The remote form carries the same three fields, so going there and back loses nothing.
    EXPECT_EQ(remote.toIntentIdentity(), identity);
    EXPECT_EQ((CallMediaRemoteDescriptionIdentity{negotiationCallId, 1, 3}), remote);
}

}  // namespace
}  // namespace trivalo::calls::testing
