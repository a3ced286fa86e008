/*
 * Checks when the step results of a media renegotiation add up to completion evidence, and when
 * two evidences stand for the same exchange. The table tests change a good world or a good
 * exchange through a small lambda and expect build() to return null, or matches() to be false.
 * Cases that change several fields at once keep part of the exchange in agreement, so that a
 * narrower rule is left to refuse it. The caller's tests need only a negotiation world; the
 * callee's also run a created engine and use its token as the world's, because an initial video
 * graph is captured from that engine.
 */
#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"

#include "call_media_evidence_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::CalleeExchange;
using testing::CallerExchange;
using testing::evidenceAnswerEventId;
using testing::evidenceAnswerSdp;
using testing::evidenceOfferEventId;
using testing::evidenceOfferSdp;
using testing::FakeIncomingBinding;
using testing::FakeNegotiationWorld;

// Not empty on purpose: a missing id has cases of its own, so this value gets as far as the check
// of the UUID form.
const QString kNotAUuid = QStringLiteral("not-a-uuid");

// Makes a new token on each call. The cases assign one result to both token fields, so the two are
// equal and the ended lifetime is the sole reason to refuse.
std::shared_ptr<CallPeerHandleLifetimeToken> endedToken() {
    auto token = std::make_shared<CallPeerHandleLifetimeToken>();
    token->invalidate();
    return token;
}

// A JSON array keeps the border between the two texts. Joined plainly, "ab" with "c" and "a" with
// "bc" are both abc; as arrays they are ["ab","c"] and ["a","bc"], so the digests differ. Swapping
// offer and answer changes the digest as well. The cases with quotes, line breaks, control
// characters and non-ASCII text pin the escaping and the encoding, since one differing byte gives
// another digest.
TEST(CallMediaSdpFingerprintTest, TheFingerprintIsTheDigestOfBothDescriptionsAsAJsonArrayInOrder) {
    struct Case {
        const char* name;
        QString offer;
        QString answer;
        // Lower-case hex, compared exactly, so the same digest in upper case would fail.
        const char* digest;
    };
    // Digests of the UTF-8 JSON texts, worked out apart from this code.
    const std::vector<Case> cases = {
        {"line ends", QStringLiteral("v=0\r\n"), QStringLiteral("answer"),
         "831709aedaadd356d560d88967e1c8be7818e3612147fffc8df7f57205e56a45"},
        {"the same two, swapped", QStringLiteral("answer"), QStringLiteral("v=0\r\n"),
         "b4034e738fccdf5ff88b46967567896527fc5a31e33ded55ec4447116a8273bd"},
        {"quotes, a backslash, a line break and a tab", QStringLiteral("a=\"quoted\" \\ back"),
         QStringLiteral("line\nbreak\ttab"), "6698112f6f939b34edc148703c1befd91b4c55d9177ca3038fb5231d643d8c9b"},
        {"split one way", QStringLiteral("ab"), QStringLiteral("c"),
         "825825018f58e795ae2d3d8df6a879567555c77654e9ca3071df2fe127aa9ebd"},
        {"split the other way", QStringLiteral("a"), QStringLiteral("bc"),
         "42a6f3f44be0aaf23c936b1547dd5e41d2d25ff25f36a31474eb1851639f6751"},
        {"non-ASCII text and control characters", QString::fromUtf8("é ✓ \x01"), QString::fromUtf8("\x7f/"),
         "5335679fd7bb30424360f8866d0cf63b543bec4a43fc3b93cd3d325a3cb6dd5f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(callMediaNegotiationSdpFingerprint(c.offer, c.answer), QString::fromLatin1(c.digest)) << c.name;
    }
}

// ---- The caller --------------------------------------------------------------------------------

class CallerCompletionEvidenceTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so one test's changes to the world do not
    // reach the next.
    FakeNegotiationWorld world;
};

// Fixes what the evidence reports for an unspoilt exchange. Since all results agree here, it
// cannot show which step a value was read from; the table in the next test sets the steps apart
// for that.
TEST_F(CallerCompletionEvidenceTest, OneConsistentExchangeOnTheLiveHandleGivesEvidenceOfIt) {
    const auto evidence = CallerExchange(world).build();
    ASSERT_TRUE(evidence);
    EXPECT_EQ(evidence->identity(), world.remoteDescriptionIdentity());
    // The default world has call revision 4, media revision 3 and peer generation 1. The three
    // differ, so a mixed-up counter would show.
    EXPECT_EQ(evidence->callRevision(), 4);
    EXPECT_EQ(evidence->targetMode(), DirectCallMediaMode::video);
    EXPECT_EQ(evidence->handleToken(), world.handleToken);
    EXPECT_EQ(evidence->offerEventId(), evidenceOfferEventId);
    EXPECT_EQ(evidence->answerEventId(), evidenceAnswerEventId);
    // Offer first and answer second, the same order as on the callee's side, which lets both roles
    // arrive at one fingerprint.
    EXPECT_EQ(evidence->sdpFingerprint(), callMediaNegotiationSdpFingerprint(evidenceOfferSdp, evidenceAnswerSdp));
    EXPECT_EQ(evidence->role(), CallMediaNegotiationEndpointRole::caller);
    EXPECT_EQ(evidence->kind(), CallMediaNegotiationCompletionKind::callerOfferSentAndAnswerApplied);
}

TEST_F(CallerCompletionEvidenceTest, AnExchangeWithOneResultOffGivesNoEvidence) {
    using Identity = CallMediaNegotiationIntentIdentity;
    struct Case {
        const char* name;
        std::function<void(CallerExchange&)> spoil;
    };
    // Rebuilds the whole signal with the usual answer SDP and the given counters, so that just the
    // counters can be at fault. Passing nullopt makes an ordinary answer that carries no media
    // revision.
    const auto answerSignal = [](CallerExchange& x, std::int64_t generation, std::optional<std::int64_t> revision) {
        x.answerEvent.signal = CallSignal(CallAnswerSignal(generation, revision, evidenceAnswerSdp));
    };
    // The values to measure against are peer generation 1, media revision 3 and call revision 4. A
    // case that writes media revision 4 or call revision 5 is therefore one step off, with a
    // number that is valid in itself, and fails by comparison and not by range.
    const std::vector<Case> cases = {
        {"no local offer", [](auto& x) { x.execution.localOffer.reset(); }},
        {"no applied answer", [](auto& x) { x.answerApplication.applied.reset(); }},
        {"the event carries an offer",
         [](auto& x) { x.answerEvent.signal = CallSignal(CallOfferSignal(1, 3, evidenceAnswerSdp)); }},
        {"the offer was not applied",
         [](auto& x) { x.execution.disposition = CallMediaNegotiationExecutionDisposition::duplicate; }},
        {"the offer was not sent", [](auto& x) { x.offerSignaling.disposition = CallMediaOfferSignalingDisposition::duplicate; }},
        {"the answer was not applied",
         [](auto& x) { x.answerApplication.disposition = CallMediaAnswerRemoteDescriptionDisposition::duplicate; }},
        {"an intent of the callee's role",
         [](auto& x) {
             // The intent inside the local offer is the one the evidence is given; changing
             // x.intent would have no effect on build().
             x.execution.localOffer->intent.role = CallMediaNegotiationIntentRole::calleeWaitingForRemoteOffer;
         }},
        {"the execution speaks of another revision",
         [](auto& x) { x.execution.identity = Identity{x.intent.identity.callId, 1, 4}; }},
        {"the local offer was made for another revision",
         [](auto& x) { x.execution.localOffer->intent.identity.mediaRevision = 4; }},
        {"the signalling speaks of another revision",
         [](auto& x) { x.offerSignaling.identity = Identity{x.intent.identity.callId, 1, 4}; }},
        {"the local description is an answer",
         [](auto& x) {
             // Keeps the offer's SDP, so the type is what is wrong and not an empty text.
             x.execution.localOffer->description = CallSessionDescription(CallSessionDescriptionType::answer, evidenceOfferSdp);
         }},
        {"the local offer has no SDP",
         [](auto& x) { x.execution.localOffer->description = CallSessionDescription(CallSessionDescriptionType::offer, {}); }},
        {"the operation's handle ended", [](auto& x) { x.operationToken = x.currentToken = endedToken(); }},
        {"the handle was replaced", [](auto& x) { x.currentToken = std::make_shared<CallPeerHandleLifetimeToken>(); }},
        {"no handle now", [](auto& x) { x.currentToken = nullptr; }},
        {"no offer event id", [](auto& x) { x.offerSignaling.eventId.reset(); }},
        {"an offer event id that is no UUID", [](auto& x) { x.offerSignaling.eventId = kNotAUuid; }},
        {"an answer event id that is no UUID everywhere",
         [](auto& x) {
             // All three copies of the id change alike, so they still agree with each other and
             // the UUID form is what is left to refuse.
             x.answerEvent.eventId = kNotAUuid;
             x.answerApplication.answerEventId = kNotAUuid;
             x.answerApplication.applied->answerEventId = kNotAUuid;
         }},
        {"media revision 0 throughout",
         [answerSignal](auto& x) {
             // Changed here first and then copied to the offer side and, converted to the other
             // identity type, to the answer side, so that the steps' identities all say 0.
             x.intent.identity.mediaRevision = 0;
             x.execution.identity = x.offerSignaling.identity = x.execution.localOffer->intent.identity = x.intent.identity;
             x.answerApplication.identity = x.answerApplication.applied->identity =
                 CallMediaRemoteDescriptionIdentity::fromIntentIdentity(x.intent.identity);
             // An answer signal does not come about with media revision 0, so this one goes
             // without a media revision instead.
             answerSignal(x, 1, std::nullopt);
         }},
        {"a peer generation above 2^53-1 in the applied record",
         [](auto& x) { x.answerApplication.applied->identity.peerGeneration = maxWireCounter + 1; }},
        {"a call id that is no server id in the applied record",
         [](auto& x) { x.answerApplication.applied->identity.callId = QStringLiteral("call-1"); }},
        {"a negative call revision in the applied record",
         [](auto& x) { x.answerApplication.applied->callRevision = -1; }},
        {"the answer was applied for another revision",
         [](auto& x) {
             // The applied record and the result around it agree on 4, while the answer event and
             // the offer side still say 3.
             x.answerApplication.applied->identity.mediaRevision = 4;
             x.answerApplication.identity->mediaRevision = 4;
         }},
        {"the whole answer side speaks of another revision",
         [answerSignal](auto& x) {
             // Here the event says 4 too, so the answer side agrees within itself, and the
             // comparison with the offer side's 3 has to refuse it.
             x.answerApplication.applied->identity.mediaRevision = 4;
             x.answerApplication.identity->mediaRevision = 4;
             answerSignal(x, 1, 4);
         }},
        {"the answer was applied at another call revision", [](auto& x) { x.answerApplication.applied->callRevision = 5; }},
        {"the whole answer side is of another call revision",
         [](auto& x) { x.answerApplication.applied->callRevision = x.answerEvent.callRevision = 5; }},
        {"the answer was applied towards voice",
         [](auto& x) { x.answerApplication.applied->targetMode = DirectCallMediaMode::audio; }},
        {"the application result speaks of another revision",
         [](auto& x) { x.answerApplication.identity->mediaRevision = 4; }},
        {"the application result names another answer",
         [](auto& x) { x.answerApplication.answerEventId = evidenceOfferEventId; }},
        {"the applied record names another answer",
         [](auto& x) { x.answerApplication.applied->answerEventId = evidenceOfferEventId; }},
        {"the answer event is of another call",
         [](auto& x) { x.answerEvent.callId = QStringLiteral("fedcba9876543210fedcba98"); }},
        {"the answer event is of another call revision", [](auto& x) { x.answerEvent.callRevision = 5; }},
        {"the answer is for another peer generation", [answerSignal](auto& x) { answerSignal(x, 2, 3); }},
        {"the answer carries another media revision", [answerSignal](auto& x) { answerSignal(x, 1, 4); }},
        {"the answer is an ordinary one", [answerSignal](auto& x) { answerSignal(x, 1, std::nullopt); }},
    };
    // Each case gets a new exchange, since the lambdas alter it in place. Building once before the
    // change proves that the null afterwards comes from the change and not from the setup.
    for (const auto& c : cases) {
        CallerExchange exchange(world);
        ASSERT_TRUE(exchange.build()) << "the unspoilt exchange";
        c.spoil(exchange);
        EXPECT_EQ(exchange.build(), nullptr) << c.name;
    }
}

// Every step agreeing is not enough: the renegotiation they agree on must itself be a valid one.
// (A peer generation or media revision out of range never gets as far as an answer signal.)
TEST_F(CallerCompletionEvidenceTest, AConsistentExchangeOfAnInvalidRenegotiationGivesNoEvidence) {
    struct Case {
        const char* name;
        std::function<void(FakeNegotiationWorld&)> spoil;
    };
    // The world is changed before the exchange is derived from it, so the step results repeat the
    // bad value and comparing them with each other finds nothing. The checks of range and form are
    // what is left. The upper limit is 2^53-1, or 9007199254740991, and the case uses
    // 9007199254740992, the first number beyond it.
    const std::vector<Case> cases = {
        {"a call id that is no server id",
         [](auto& w) { w.state.call->callId = w.state.media->callId = QStringLiteral("call-1"); }},
        {"a negative call revision", [](auto& w) { w.state.call->revision = -1; }},
        {"a call revision above 2^53-1", [](auto& w) { w.state.call->revision = maxWireCounter + 1; }},
    };
    for (const auto& c : cases) {
        FakeNegotiationWorld local;
        c.spoil(local);
        EXPECT_EQ(CallerExchange(local).build(), nullptr) << c.name;
    }
}

// Two evidences match only when every value of the exchange is the same; each case changes one.
TEST_F(CallerCompletionEvidenceTest, EvidenceMatchesOnlyEvidenceOfTheVerySameExchange) {
    // The world lambda runs before the exchange is derived, the exchange lambda afterwards. A case
    // uses one of them and passes the no-op same for the other.
    struct Case {
        const char* name;
        std::function<void(FakeNegotiationWorld&)> world;
        std::function<void(CallerExchange&)> exchange;
    };
    const auto same = [](auto&) {};
    const std::vector<Case> cases = {
        {"another call",
         [](auto& w) { w.state.call->callId = w.state.media->callId = QStringLiteral("fedcba9876543210fedcba98"); }, same},
        {"another peer generation", [](auto& w) { w.peerGeneration = 2; }, same},
        {"another media revision", [](auto& w) { w.state = testing::acceptedSwitchState(4); }, same},
        {"another call revision", [](auto& w) { w.state = testing::withCallRevision(w.state, 5); }, same},
        {"another target mode", [](auto& w) { w.state = testing::acceptedSwitchState(3, DirectCallMediaMode::audio); },
         same},
        {"another handle", [](auto& w) { w.handleToken = std::make_shared<CallPeerHandleLifetimeToken>(); }, same},
        {"another offer event id", same,
         [](auto& x) { x.offerSignaling.eventId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"); }},
        {"another answer event id", same,
         [](auto& x) {
             // Changing the id in just one place would give no evidence at all, so the event, the
             // result and the applied record move together.
             const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
             x.answerEvent.eventId = x.answerApplication.applied->answerEventId = id;
             x.answerApplication.answerEventId = id;
         }},
    };
    const auto mine = CallerExchange(world).build();
    ASSERT_TRUE(mine);
    // The second evidence is a separate object, so matching has to go by the values of the
    // exchange and not by address.
    EXPECT_TRUE(mine->matches(*CallerExchange(world).build())) << "the same exchange built twice";
    for (const auto& c : cases) {
        FakeNegotiationWorld local;
        // Shares the fixture's handle, so that a differing token cannot hide the difference the
        // case is about. It has to come before c.world(), because the case of another handle
        // replaces the token itself.
        local.handleToken = world.handleToken;
        c.world(local);
        CallerExchange exchange(local);
        c.exchange(exchange);
        const auto theirs = exchange.build();
        // The changed exchange must be valid in its own right; otherwise there would be nothing to
        // compare and the case would prove nothing about matches().
        ASSERT_TRUE(theirs) << c.name;
        // Asked from both sides, because matches() is called on one evidence with the other as its
        // argument and must answer the same either way.
        EXPECT_FALSE(mine->matches(*theirs)) << c.name;
        EXPECT_FALSE(theirs->matches(*mine)) << c.name;
    }
    // One more line in the answer changes the fingerprint alone; ids, counters, mode and handle
    // stay as they were.
    const auto otherSdp =
        CallerExchange(world, evidenceOfferSdp, evidenceAnswerSdp + QStringLiteral("a=x\r\n")).build();
    ASSERT_TRUE(otherSdp);
    EXPECT_FALSE(mine->matches(*otherSdp)) << "another answer SDP";
}

// The limit itself is allowed: 2^53-1 gives evidence, while the test of invalid renegotiations
// shows that one more gives none.
TEST_F(CallerCompletionEvidenceTest, TheLargestCountersAreStillValid) {
    // The first argument is the media revision and the last the call revision, so together with
    // the next line all three counters sit on the limit. The target is voice, which shows that a
    // caller gets evidence for that direction as well.
    world.state = testing::acceptedSwitchState(maxWireCounter, DirectCallMediaMode::audio, maxWireCounter);
    world.peerGeneration = maxWireCounter;
    const auto evidence = CallerExchange(world).build();
    ASSERT_TRUE(evidence);
    EXPECT_EQ(evidence->targetMode(), DirectCallMediaMode::audio);
    EXPECT_EQ(evidence->identity().mediaRevision, maxWireCounter);
}

// ---- The callee ----------------------------------------------------------------------------------

class CalleeCompletionEvidenceTest : public testing::VideoCallEngineTest {
protected:
    // The base fixture has to run first, since it creates the engine and obtains the token. Giving
    // the world that token puts the exchanges and a captured graph on the same handle.
    void SetUp() override {
        VideoCallEngineTest::SetUp();
        world.currentUserId = testing::negotiationCalleeId;
        world.handleToken = token;
    }

    // Each call makes and selects a new sender, so a graph captured earlier is no longer current
    // afterwards. To capture the present sender once more, call tryCapture(peer) directly, as the
    // matching test does.
    CallMediaCalleeInitialVideoGraphPtr captureGraph() {
        select(makeOwner());
        return CallMediaCalleeInitialVideoGraph::tryCapture(peer);
    }

    FakeNegotiationWorld world;
};

// The three exchanges come from the same world in turn. Each takes its values when it is
// constructed, so the later switch to voice does not alter the first two.
TEST_F(CalleeCompletionEvidenceTest, EachWayOfPreparingVideoIsCarriedOnAndVoiceCarriesNone) {
    CalleeExchange ordinary(world);
    const auto viaBinding = ordinary.build();
    ASSERT_TRUE(viaBinding);
    EXPECT_EQ(viaBinding->role(), CallMediaNegotiationEndpointRole::callee);
    EXPECT_EQ(viaBinding->kind(), CallMediaNegotiationCompletionKind::calleeOfferAppliedAndAnswerSent);
    EXPECT_EQ(viaBinding->identity(), world.remoteDescriptionIdentity());
    EXPECT_EQ(viaBinding->callRevision(), 4);
    EXPECT_EQ(viaBinding->handleToken(), token);
    EXPECT_EQ(viaBinding->offerEventId(), evidenceOfferEventId);
    EXPECT_EQ(viaBinding->answerEventId(), evidenceAnswerEventId);
    EXPECT_EQ(viaBinding->sdpFingerprint(), callMediaNegotiationSdpFingerprint(evidenceOfferSdp, evidenceAnswerSdp))
        << "remote offer first, local answer second";
    // The exchange holds no graph evidence here, so the evidence has to describe the video
    // preparation as one made on an incoming binding.
    ASSERT_TRUE(viaBinding->videoPreparation());
    EXPECT_EQ(viaBinding->videoPreparation()->origin(), CallMediaCalleeVideoPreparationOrigin::ordinaryIncomingBinding);

    CalleeExchange initial(world);
    const auto graph = captureGraph();
    initial.useInitialGraph(graph);
    const auto viaGraph = initial.build();
    ASSERT_TRUE(viaGraph);
    // Compares pointers: the graph evidence made at preparation is passed on as the same object
    // and not made anew.
    EXPECT_EQ(viaGraph->videoPreparation(), initial.preparation.prepared->initialGraphEvidence);

    // Towards voice the exchange has no binding at all. Evidence is still given, and its video
    // preparation is null.
    world.state = testing::acceptedSwitchState(3, DirectCallMediaMode::audio);
    CalleeExchange voice(world);
    voice.preparation.prepared = CallMediaNegotiationPreAnswerPrepared::fromRemoteDescription(*voice.applied);
    const auto toVoice = voice.build();
    ASSERT_TRUE(toVoice);
    EXPECT_EQ(toVoice->targetMode(), DirectCallMediaMode::audio);
    EXPECT_EQ(toVoice->videoPreparation(), nullptr);
}

TEST_F(CalleeCompletionEvidenceTest, AnExchangeWithOneResultOffGivesNoEvidence) {
    using Identity = CallMediaRemoteDescriptionIdentity;
    // The same call and peer generation as the exchange, with media revision 4 where the exchange
    // has 3, so that a step given this identity is off in one value.
    const Identity otherRevision{testing::negotiationCallId, 1, 4};
    struct Case {
        const char* name;
        std::function<void(CalleeExchange&)> spoil;
    };
    // The application result and the local answer both point at x.applied, so a change through it
    // is seen by both, while the prepared record keeps the old values. In the last case the
    // observed and the current binding are still one object, and its desired direction is what is
    // wrong.
    const std::vector<Case> cases = {
        {"no applied offer", [](auto& x) { x.offerApplication.applied = nullptr; }},
        {"no prepared record", [](auto& x) { x.preparation.prepared.reset(); }},
        {"no local answer", [](auto& x) { x.answerCreation.localAnswer.reset(); }},
        {"the offer was not applied",
         [](auto& x) { x.offerApplication.disposition = CallMediaRemoteDescriptionDisposition::duplicate; }},
        {"the answer side was not prepared",
         [](auto& x) { x.preparation.disposition = CallMediaNegotiationPreAnswerPreparationDisposition::duplicate; }},
        {"the answer was not applied",
         [](auto& x) { x.answerCreation.disposition = CallMediaAnswerNegotiationDisposition::duplicate; }},
        {"the answer was not sent", [](auto& x) { x.answerSignaling.disposition = CallMediaAnswerSignalingDisposition::busy; }},
        {"the handle ended", [](auto& x) { x.handleToken = x.currentToken = endedToken(); }},
        {"the handle was replaced", [](auto& x) { x.currentToken = std::make_shared<CallPeerHandleLifetimeToken>(); }},
        {"an offer event id that is no UUID", [](auto& x) { x.applied->eventId = kNotAUuid; }},
        {"no answer event id", [](auto& x) { x.answerSignaling.answerEventId.reset(); }},
        {"an answer event id that is no UUID", [](auto& x) { x.answerSignaling.answerEventId = kNotAUuid; }},
        {"media revision 0 in the applied record", [](auto& x) { x.applied->identity.mediaRevision = 0; }},
        {"a call id that is no server id", [](auto& x) { x.applied->identity.callId = QStringLiteral("call-1"); }},
        {"a call revision above 2^53-1", [](auto& x) { x.applied->callRevision = maxWireCounter + 1; }},
        {"the application result speaks of another revision",
         [otherRevision](auto& x) { x.offerApplication.identity = otherRevision; }},
        {"the application result names another offer",
         [](auto& x) { x.offerApplication.eventId = evidenceAnswerEventId; }},
        {"the preparation speaks of another revision", [otherRevision](auto& x) { x.preparation.identity = otherRevision; }},
        {"the preparation names another offer", [](auto& x) { x.preparation.offerEventId = evidenceAnswerEventId; }},
        {"the prepared record speaks of another revision",
         [otherRevision](auto& x) { x.preparation.prepared->identity = otherRevision; }},
        {"the prepared record is of another call revision", [](auto& x) { x.preparation.prepared->callRevision = 5; }},
        {"the prepared record names another offer",
         [](auto& x) { x.preparation.prepared->offerEventId = evidenceAnswerEventId; }},
        {"the prepared record is towards voice",
         [](auto& x) { x.preparation.prepared->targetMode = DirectCallMediaMode::audio; }},
        {"the answer speaks of another revision", [otherRevision](auto& x) { x.answerCreation.identity = otherRevision; }},
        {"the answer names another offer", [](auto& x) { x.answerCreation.offerEventId = evidenceAnswerEventId; }},
        {"the answer was built on an equal copy of the offer record",
         [](auto& x) {
             // Every value is equal and it is still refused: the answer must hold the very record
             // the offer step applied, so the comparison goes by pointer.
             x.answerCreation.localAnswer->remoteDescription = std::make_shared<CallMediaRemoteDescriptionApplied>(*x.applied);
         }},
        {"the answer signalling speaks of another revision",
         [otherRevision](auto& x) { x.answerSignaling.identity = otherRevision; }},
        {"the applied remote description is an answer",
         [](auto& x) { x.applied->description = CallSessionDescription(CallSessionDescriptionType::answer, evidenceOfferSdp); }},
        {"the applied offer has no SDP",
         [](auto& x) { x.applied->description = CallSessionDescription(CallSessionDescriptionType::offer, {}); }},
        {"the local description is an offer",
         [](auto& x) {
             // Keeps the answer's SDP, so the type alone is off.
             x.answerCreation.localAnswer->description = CallSessionDescription(CallSessionDescriptionType::offer, evidenceAnswerSdp);
         }},
        {"the local answer has no SDP",
         [](auto& x) { x.answerCreation.localAnswer->description = CallSessionDescription(CallSessionDescriptionType::answer, {}); }},
        {"video prepared as if for voice",
         [](auto& x) { x.preparation.prepared->kind = CallMediaNegotiationPreAnswerPreparationKind::none; }},
        {"no binding observed", [](auto& x) { x.observedBinding = nullptr; }},
        {"the observed binding is no longer the engine's",
         [](auto& x) { x.currentBinding = std::make_shared<FakeIncomingBinding>(); }},
        {"the binding was never set to send", [](auto& x) { x.incoming->desired = CallPeerVideoMediaDirection::recvOnly; }},
    };
    // The world, the handle and the engine stay as they are from case to case. Each exchange
    // brings its own incoming binding, so changing that binding's direction does not leak into the
    // next case.
    for (const auto& c : cases) {
        CalleeExchange exchange(world);
        ASSERT_TRUE(exchange.build()) << "the unspoilt exchange";
        c.spoil(exchange);
        EXPECT_EQ(exchange.build(), nullptr) << c.name;
    }
}

// Towards voice no video preparation checks the operation's fields again, so the renegotiation the
// steps agree on is the only thing that can be out of range.
TEST_F(CalleeCompletionEvidenceTest, AConsistentExchangeOfAnInvalidRenegotiationGivesNoEvidence) {
    struct Case {
        const char* name;
        std::function<void(FakeNegotiationWorld&)> spoil;
    };
    // These values go into the world before the exchange is derived, so the steps agree on them.
    // Unlike in the caller's test, media revision and peer generation can be tried here, because a
    // callee's exchange holds no answer signal that would have to carry them.
    const std::vector<Case> cases = {
        {"media revision 0", [](auto& w) { w.state.media->mediaRevision = 0; }},
        {"a media revision above 2^53-1", [](auto& w) { w.state.media->mediaRevision = maxWireCounter + 1; }},
        {"a negative peer generation", [](auto& w) { w.peerGeneration = -1; }},
        {"a peer generation above 2^53-1", [](auto& w) { w.peerGeneration = maxWireCounter + 1; }},
        {"a call id that is no server id",
         [](auto& w) { w.state.call->callId = w.state.media->callId = QStringLiteral("call-1"); }},
        {"a negative call revision", [](auto& w) { w.state.call->revision = -1; }},
        {"a call revision above 2^53-1", [](auto& w) { w.state.call->revision = maxWireCounter + 1; }},
    };
    // Voice needs no binding either, so a refusal below cannot come from a missing or wrong one.
    world.state = testing::acceptedSwitchState(3, DirectCallMediaMode::audio);
    ASSERT_TRUE(CalleeExchange(world).build()) << "the unspoilt exchange";
    for (const auto& c : cases) {
        // A copy of the fixture's world and not a new one, so it keeps the voice target and the
        // engine's live token, and each case starts from unspoilt values.
        FakeNegotiationWorld local = world;
        c.spoil(local);
        EXPECT_EQ(CalleeExchange(local).build(), nullptr) << c.name;
    }

    CalleeExchange exchange(world);
    // The offer's id stands in five fields, and all are changed so that they still agree. The
    // local answer needs no line of its own, because it points at this same record.
    exchange.applied->eventId = kNotAUuid;
    exchange.offerApplication.eventId = exchange.preparation.offerEventId = kNotAUuid;
    exchange.preparation.prepared->offerEventId = kNotAUuid;
    exchange.answerCreation.offerEventId = kNotAUuid;
    EXPECT_EQ(exchange.build(), nullptr) << "an offer event id that is no UUID everywhere";
}

TEST_F(CalleeCompletionEvidenceTest, AnInitialGraphProvesVideoOnlyWhileCurrentAndAloneOnItsHandle) {
    // Captured once for all the cases. None of them selects another sender, so the graph stays
    // current until the last check of this test.
    const auto graph = captureGraph();
    ASSERT_TRUE(graph);
    struct Case {
        const char* name;
        std::function<void(CalleeExchange&)> spoil;
    };
    const std::vector<Case> cases = {
        {"a binding was observed as well", [](auto& x) { x.observedBinding = x.incoming; }},
        {"the engine reports a binding", [](auto& x) { x.currentBinding = x.incoming; }},
        {"the kind says the ordinary way",
         [](auto& x) {
             // The graph evidence is still there, but the kind now names the way that works on a
             // binding, so the record contradicts itself.
             x.preparation.prepared->kind = CallMediaNegotiationPreAnswerPreparationKind::ensureCalleeVideoSendDirection;
         }},
        {"graph evidence of another offer",
         [graph](auto& x) {
             // Takes the answer's id for the offer's: a well-formed UUID, but not the offer this
             // exchange applied.
             x.preparation.prepared->initialGraphEvidence = CallMediaCalleeInitialVideoGraphPreparationEvidence::tryCreate(
                 x.applied->callRevision, graph, x.applied->identity, evidenceAnswerEventId);
         }},
        {"graph evidence of another call revision",
         [graph](auto& x) {
             // Made for call revision 5 while the exchange is at 4; graph, identity and offer id
             // are the exchange's own.
             x.preparation.prepared->initialGraphEvidence = CallMediaCalleeInitialVideoGraphPreparationEvidence::tryCreate(
                 5, graph, x.applied->identity, x.applied->eventId);
         }},
    };
    for (const auto& c : cases) {
        CalleeExchange exchange(world);
        exchange.useInitialGraph(graph);
        ASSERT_TRUE(exchange.build()) << "the unspoilt exchange";
        c.spoil(exchange);
        EXPECT_EQ(exchange.build(), nullptr) << c.name;
    }

    CalleeExchange exchange(world);
    exchange.useInitialGraph(graph);
    // The exchange was complete before this line. That build() now refuses it shows that the
    // selected sender is looked at again when evidence is built, and that having been current at
    // preparation is not enough.
    select(makeOwner());
    EXPECT_EQ(exchange.build(), nullptr) << "another sender took over the video";
}

// ---- Matching --------------------------------------------------------------------------------------

TEST_F(CalleeCompletionEvidenceTest, EvidenceMatchesOnlyEvidenceOfTheSameKindExchangeAndHandle) {
    const auto graph = captureGraph();
    // Takes the world by reference, so the switch to voice at the end of the test reaches the
    // later buildings. The check is an EXPECT because GoogleTest's ASSERT macros cannot be used in
    // a function that returns a value.
    const auto build = [&](std::function<void(CalleeExchange&)> arrange) {
        CalleeExchange exchange(world);
        arrange(exchange);
        auto evidence = exchange.build();
        EXPECT_TRUE(evidence);
        return evidence;
    };
    const auto ordinary = [](CalleeExchange&) {};
    const auto onGraph = [graph](CalleeExchange& x) { x.useInitialGraph(graph); };

    // Each building makes a new exchange with its own incoming binding, so the two match although
    // their binding objects differ.
    EXPECT_TRUE(build(ordinary)->matches(*build(ordinary))) << "two buildings of one exchange";
    EXPECT_TRUE(build(onGraph)->matches(*build(onGraph))) << "two graph evidences of one sender";
    EXPECT_FALSE(build(onGraph)->matches(*build(ordinary))) << "graph against binding, all else equal";
    EXPECT_FALSE(build(ordinary)->matches(*build(onGraph))) << "binding against graph, all else equal";

    // Taken without selecting a sender in between, so it is a second capture over the same one.
    // Evidence from either capture has to match, as it is the sender that counts.
    const auto capturedAgain = CallMediaCalleeInitialVideoGraph::tryCapture(peer);
    EXPECT_TRUE(build(onGraph)->matches(*build([capturedAgain](CalleeExchange& x) { x.useInitialGraph(capturedAgain); })))
        << "a later capture of the same sender";
    // Built before the next line selects another sender, because afterwards the first graph is out
    // of date and would give no evidence. Evidence that already exists can still be compared.
    const auto onGraphEvidence = build(onGraph);
    select(makeOwner());
    const auto otherSender = CallMediaCalleeInitialVideoGraph::tryCapture(peer);
    ASSERT_TRUE(otherSender);
    EXPECT_FALSE(onGraphEvidence->matches(*build([otherSender](CalleeExchange& x) { x.useInitialGraph(otherSender); })))
        << "another sender on the same handle";

    // Reuses the offer's id as a valid UUID that differs from the usual answer id. Evidence is
    // given, so the two ids of an exchange are not required to differ.
    const auto another = build([](CalleeExchange& x) { x.answerSignaling.answerEventId = evidenceOfferEventId; });
    EXPECT_FALSE(build(ordinary)->matches(*another)) << "another answer event id";
    // The build helper uses the default SDPs, so this exchange is made by hand. The longer answer
    // changes the fingerprint and nothing else.
    const auto otherSdp = [&] {
        CalleeExchange exchange(world, evidenceOfferSdp, evidenceAnswerSdp + QStringLiteral("a=x\r\n"));
        return exchange.build();
    }();
    EXPECT_FALSE(build(ordinary)->matches(*otherSdp)) << "another answer SDP";

    // The same exchange on another live handle (as after a replacement that reused every value).
    const auto mine = build(ordinary);
    // A token the engine did not hand out. The binding way still gives evidence on it, since both
    // token fields hold this same live token, and so the handle is the one difference left for
    // matches() to find.
    const auto otherHandle = std::make_shared<CallPeerHandleLifetimeToken>();
    CalleeExchange elsewhere(world);
    elsewhere.handleToken = elsewhere.currentToken = otherHandle;
    const auto theirs = elsewhere.build();
    ASSERT_TRUE(theirs);
    EXPECT_FALSE(mine->matches(*theirs));

    // Both evidences now have a null video preparation, which has to count as equal and not as a
    // mismatch.
    world.state = testing::acceptedSwitchState(3, DirectCallMediaMode::audio);
    EXPECT_TRUE(build(ordinary)->matches(*build(ordinary))) << "voice: no video preparation on either side";
}

TEST_F(CalleeCompletionEvidenceTest, CallerAndCalleeEvidenceNeverMatchEvenWithEqualValues) {
    // Built while the world's current user is still the callee. The next line turns the same world
    // into the caller's, with its counters, mode and token unchanged.
    const auto callee = CalleeExchange(world).build();
    world.currentUserId = testing::negotiationCallerId;
    const auto caller = CallerExchange(world).build();
    ASSERT_TRUE(callee && caller);
    // The shared values are asserted equal first, so that the two refusals below must come from
    // the role and kind of the evidence and not from a differing value.
    ASSERT_EQ(caller->identity(), callee->identity());
    ASSERT_EQ(caller->sdpFingerprint(), callee->sdpFingerprint());
    ASSERT_EQ(caller->offerEventId(), callee->offerEventId());
    ASSERT_EQ(caller->answerEventId(), callee->answerEventId());
    ASSERT_EQ(caller->handleToken(), callee->handleToken());
    EXPECT_FALSE(caller->matches(*callee));
    EXPECT_FALSE(callee->matches(*caller));
    // The caller's evidence does match another caller's evidence of this exchange, so the refusals
    // above are not those of an evidence that matches nothing.
    EXPECT_TRUE(caller->matches(*CallerExchange(world).build()));
}

}  // namespace
}  // namespace trivalo::calls
