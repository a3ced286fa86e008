/*
 * Checks when the engine's selected initial video sender can be captured as a graph, how long that
 * graph stays usable, and what the two kinds of preparation evidence demand. The fake handle
 * supplies the video binding and the sender selection, and tests change these to see the graph
 * follow. Being current means the handle and sender are still the engine's; being ready also needs
 * the sender to be settled, so a track change in flight takes away readiness alone. Evidence ties
 * a graph or an incoming binding to one operation: call, peer generation, revisions, offer event
 * id and handle token.
 */
#include "features/calls/data/negotiation/call_media_callee_initial_video_graph.h"

#include "call_media_evidence_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace trivalo::calls {
namespace {

using Graph = CallMediaCalleeInitialVideoGraph;
using GraphEvidence = CallMediaCalleeInitialVideoGraphPreparationEvidence;
using OrdinaryEvidence = CallMediaCalleeOrdinaryVideoPreparationEvidence;
using Direction = CallPeerVideoMediaDirection;

const QString kCallId = QStringLiteral("65a1b2c3d4e5f60718293a4b");
const QString kOfferEventId = QStringLiteral("3f2b8c1e-4d5a-4b6c-8d7e-9f0a1b2c3d4e");

// The defaults give peer generation 2 and media revision 3, so a case names just what it varies:
// identity(kCallId, 3, 3) is another generation and identity(kCallId, 2, 4) another revision.
CallMediaRemoteDescriptionIdentity identity(QString callId = kCallId, std::int64_t peerGeneration = 2,
                                            std::int64_t mediaRevision = 3) {
    return CallMediaRemoteDescriptionIdentity{std::move(callId), peerGeneration, mediaRevision};
}

using testing::FakeIncomingBinding;

class CalleeInitialVideoGraphTest : public testing::VideoCallEngineTest {};

TEST_F(CalleeInitialVideoGraphTest, OnlyAnIntactInitialSenderOutsideEveryBindingIsCaptured) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool captured;
    };
    const std::vector<Case> cases = {
        {"detached initial sender", [&] { select(makeOwner()); }, true},
        {"initial sender carrying the camera", [&] { select(makeOwner(Origin::initialVideoSender, camera())); }, true},
        {"an engine that already has a video binding",
         [&] {
             // The sender itself is intact here; the presence of a binding is enough to prevent
             // capture.
             select(makeOwner());
             handle->binding = std::make_shared<FakeIncomingBinding>();
         },
         false},
        {"a binding's sender", [&] { select(makeOwner(Origin::ordinaryVideoBinding)); }, false},
        {"two senders claiming the video", [&] { handle->selection = Selection::conflict(); }, false},
        {"no sender selected", [&] { handle->selection = Selection::notReady(); }, false},
        {"a sender whose state is unknown", [&] { select(makeOwner(Origin::initialVideoSender, nullptr, false)); },
         false},
        {"a sender of another handle",
         [&] { select(makeOwner(Origin::initialVideoSender, nullptr, true, std::make_shared<CallPeerHandleLifetimeToken>())); },
         false},
        {"a disposed sender",
         [&] {
             // Disposed after being selected, so the selection still offers the sender and the
             // capture has to notice its end.
             auto owner = select(makeOwner());
             owner->dispose();
         },
         false},
    };
    for (const auto& c : cases) {
        // The cases share one handle. Without this reset the binding set by the third case would
        // make the later ones fail to capture for the wrong reason.
        handle->binding = nullptr;
        handle->selection.reset();
        c.arrange();
        const auto graph = Graph::tryCapture(peer);
        EXPECT_EQ(graph != nullptr, c.captured) << c.name;
        if (graph) {
            EXPECT_EQ(graph->handleToken(), token) << c.name;
            EXPECT_EQ(graph->senderIdentity(), handle->selection->capability()->identity()) << c.name;
            EXPECT_TRUE(graph->isCurrent() && graph->isReadyForPreparation()) << c.name;
        }
    }
    EXPECT_EQ(Graph::tryCapture(nullptr), nullptr);
}

TEST_F(CalleeInitialVideoGraphTest, AGraphIsReadyOnlyBetweenSenderChanges) {
    auto owner = select(makeOwner());
    const auto graph = Graph::tryCapture(peer);
    ASSERT_TRUE(graph);
    const auto capability = owner->capability();

    hold("rtpSenderReplaceTrack");
    const auto attaching = watch(capability->replaceLocalVideoTrack(camera()));
    clock.pump();
    EXPECT_TRUE(graph->isCurrent()) << "the same sender, mid-change";
    EXPECT_FALSE(graph->isReadyForPreparation());
    // Capture asks for readiness too, so the same sender can't be captured while its track is
    // being changed.
    EXPECT_EQ(Graph::tryCapture(peer), nullptr);

    answer("rtpSenderReplaceTrack");
    ASSERT_TRUE(attaching->done);
    // Readiness is read anew each time: the graph captured before the change is usable again
    // without another capture.
    EXPECT_TRUE(graph->isReadyForPreparation()) << "settled attached";
    EXPECT_NE(Graph::tryCapture(peer), nullptr);

    // The engine rejects this replacement. The operation has ended, but whether the camera track
    // is still attached isn't known, so being finished isn't enough for readiness.
    engine.script(QStringLiteral("rtpSenderReplaceTrack"), Reply::error(QStringLiteral("E"), QStringLiteral("no")));
    const auto failing = watch(capability->replaceLocalVideoTrack(nullptr));
    clock.pump();
    ASSERT_TRUE(failing->done);
    EXPECT_FALSE(graph->isReadyForPreparation()) << "what the sender holds is unknown";
    EXPECT_EQ(Graph::tryCapture(peer), nullptr);

    // The unknown state isn't final: once a later replacement succeeds, the same graph becomes
    // ready again.
    const auto recovering = watch(capability->replaceLocalVideoTrack(nullptr, true));
    clock.pump();
    ASSERT_TRUE(recovering->done);
    EXPECT_TRUE(graph->isReadyForPreparation()) << "settled detached";
    const auto again = Graph::tryCapture(peer);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->matches(*graph)) << "a fresh capture of the same sender on the same handle";
}

TEST_F(CalleeInitialVideoGraphTest, AGraphStopsBeingCurrentWhenItsHandleOrSenderIsNoLongerTheEngines) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The token case has to stay last, since the loop leaves once the token is invalid and a case
    // added after it would not run.
    const std::vector<Case> cases = {
        {"a video binding appears", [&] { handle->binding = std::make_shared<FakeIncomingBinding>(); }},
        {"another initial sender is selected", [&] { select(makeOwner()); }},
        {"the selection is lost", [&] { handle->selection = Selection::notReady(); }},
        {"the sender's owner is disposed", [&] { owners.back()->dispose(); }},
        {"the handle token ends", [&] { token->invalidate(); }},
    };
    for (const auto& c : cases) {
        handle->binding = nullptr;
        // A new owner per round replaces the selection that the round before left lost, changed or
        // disposed, so each graph starts out current.
        select(makeOwner());
        const auto graph = Graph::tryCapture(peer);
        ASSERT_TRUE(graph) << c.name;
        c.change();
        EXPECT_FALSE(graph->isCurrent()) << c.name;
        EXPECT_FALSE(graph->isReadyForPreparation()) << c.name;
        if (!token->isValid()) break;  // the last case ends the handle for the rest of the test
    }
}

TEST_F(CalleeInitialVideoGraphTest, AGraphOfAReplacedHandleNeverMatchesTheNewOne) {
    auto owner = select(makeOwner());
    const auto graph = Graph::tryCapture(peer);
    ASSERT_TRUE(graph);
    const auto invalidated = watch(graph->invalidated());

    // The connection is closed and a new one is built for the same call, again with an initial sender.
    peer->close();
    clock.pump();
    handle->answer(QStringLiteral("close"));
    clock.pump();
    // Not current already at this point, while the owner hasn't been disposed yet: closing the
    // connection is enough.
    EXPECT_FALSE(graph->isCurrent());
    owner->dispose();
    clock.pump();
    EXPECT_TRUE(invalidated->done) << "the sender's owner is gone";

    auto secondHandle = std::make_shared<testing::FakePeerConnectionHandle>();
    auto secondFactory = std::make_shared<testing::FakePeerConnectionFactory>();
    secondFactory->handles.push_back(secondHandle);
    auto second = std::make_shared<CallPeerConnectionEngine>(secondFactory, testing::videoCallConfiguration());
    auto created = watch(second->create());
    clock.pump();
    ASSERT_TRUE(created->done && !created->error);
    // The owner gets the second engine's own token. A sender carrying another handle's token would
    // not be captured.
    auto newOwner = makeOwner(Origin::initialVideoSender, nullptr, true, second->currentHandleToken());
    secondHandle->selection = Selection::ready(newOwner->capability());
    const auto replacement = Graph::tryCapture(second);
    ASSERT_TRUE(replacement);
    EXPECT_FALSE(graph->isCurrent());
    EXPECT_FALSE(replacement->matches(*graph));
    EXPECT_FALSE(graph->matches(*replacement));

    // This second engine is local to the test, so it is shut down here: the owner first, then the
    // engine, whose handle is made to answer the close.
    newOwner->dispose();
    second->dispose();
    clock.pump();
    secondHandle->answer(QStringLiteral("close"));
    clock.pump();
}

TEST_F(CalleeInitialVideoGraphTest, InitialGraphEvidenceNeedsValidOperationFieldsAndAReadyGraph) {
    select(makeOwner());
    const auto graph = Graph::tryCapture(peer);
    ASSERT_TRUE(graph);

    struct Case {
        const char* name;
        std::int64_t callRevision;
        CallMediaRemoteDescriptionIdentity identity;
        QString offerEventId;
    };
    // Each row spoils one field and keeps the others valid. The counters end at 2^53-1 =
    // 9007199254740991, up to which a double holds each whole number exactly. Media revision
    // starts at 1, so 0 is refused, while the other two counters are tried at -1. QUuid would
    // parse the braced id and the version 9 id, so a successful parse alone isn't enough.
    const std::vector<Case> broken = {
        {"media revision 0", 7, identity(kCallId, 2, 0), kOfferEventId},
        {"media revision above 2^53-1", 7, identity(kCallId, 2, maxWireCounter + 1), kOfferEventId},
        {"negative call revision", -1, identity(), kOfferEventId},
        {"call revision above 2^53-1", maxWireCounter + 1, identity(), kOfferEventId},
        {"negative peer generation", 7, identity(kCallId, -1, 3), kOfferEventId},
        {"peer generation above 2^53-1", 7, identity(kCallId, maxWireCounter + 1, 3), kOfferEventId},
        {"call id of 23 digits", 7, identity(kCallId.left(23)), kOfferEventId},
        {"call id with a non-hexadecimal digit", 7, identity(QStringLiteral("65a1b2c3d4e5f60718293a4g")), kOfferEventId},
        {"offer event id not a UUID", 7, identity(), QStringLiteral("offer-1")},
        {"offer event id of version 9", 7, identity(), QStringLiteral("3f2b8c1e-4d5a-9b6c-8d7e-9f0a1b2c3d4e")},
        {"offer event id in braces", 7, identity(), QLatin1Char('{') + kOfferEventId + QLatin1Char('}')},
    };
    for (const auto& c : broken) {
        EXPECT_EQ(GraphEvidence::tryCreate(c.callRevision, graph, c.identity, c.offerEventId), nullptr) << c.name;
    }
    EXPECT_EQ(GraphEvidence::tryCreate(7, nullptr, identity(), kOfferEventId), nullptr) << "no graph";

    // Limits from the valid side: call revision and peer generation at their largest, media
    // revision at its smallest, 1. An upper-case offer id is accepted here, though
    // matchesOperation compares ids with case.
    const auto evidence = GraphEvidence::tryCreate(maxWireCounter, graph, identity(kCallId, maxWireCounter, 1),
                                                   kOfferEventId.toUpper());
    ASSERT_TRUE(evidence) << "the largest counters and an upper-case id are valid";
    EXPECT_EQ(evidence->handleToken(), token) << "the graph's token";
    EXPECT_EQ(evidence->graph(), graph);
    EXPECT_EQ(evidence->origin(), CallMediaCalleeVideoPreparationOrigin::initialVideoGraph);

    // A graph that is current but mid-change is no ground for evidence.
    hold("rtpSenderReplaceTrack");
    const auto attaching = watch(owners.back()->capability()->replaceLocalVideoTrack(camera()));
    clock.pump();
    EXPECT_EQ(GraphEvidence::tryCreate(7, graph, identity(), kOfferEventId), nullptr) << "mid-change";
    answer("rtpSenderReplaceTrack");
    EXPECT_TRUE(attaching->done);
}

TEST_F(CalleeInitialVideoGraphTest, InitialGraphEvidenceFollowsItsGraph) {
    auto first = select(makeOwner());
    const auto graph = Graph::tryCapture(peer);
    const auto evidence = GraphEvidence::tryCreate(7, graph, identity(), kOfferEventId);
    ASSERT_TRUE(evidence);
    EXPECT_TRUE(evidence->isCurrent());
    EXPECT_TRUE(evidence->matchesGraph(*Graph::tryCapture(peer)));

    // The handle and its token stay the same, so the new sender alone ends the evidence.
    select(makeOwner());
    const auto other = Graph::tryCapture(peer);
    ASSERT_TRUE(other);
    EXPECT_FALSE(evidence->isCurrent()) << "another sender took over";
    EXPECT_FALSE(evidence->matchesGraph(*other)) << "same handle, another sender";
}

TEST_F(CalleeInitialVideoGraphTest, OrdinaryEvidenceNeedsTheEnginesOwnIncomingBindingSetToSendAndReceive) {
    struct Case {
        const char* name;
        std::function<void(FakeIncomingBinding&, std::shared_ptr<CallPeerVideoMediaBinding>& current)> spoil;
    };
    // A row spoils either the binding itself or the pointer passed as the engine's current
    // binding, which is why the second parameter is a reference to the pointer.
    const std::vector<Case> broken = {
        {"not the engine's current binding",
         [](FakeIncomingBinding&, auto& current) { current = std::make_shared<FakeIncomingBinding>(); }},
        {"no current binding", [](FakeIncomingBinding&, auto& current) { current = nullptr; }},
        {"a caller-prepared binding",
         [](FakeIncomingBinding& b, auto&) { b.bindingOrigin = CallPeerVideoMediaBindingOrigin::callerPreparedTransceiver; }},
        {"the remote media reference was released", [](FakeIncomingBinding& b, auto&) { b.remote->valid = false; }},
        {"no remote media reference", [](FakeIncomingBinding& b, auto&) { b.remote = nullptr; }},
        {"receive only", [](FakeIncomingBinding& b, auto&) { b.desired = Direction::recvOnly; }},
        {"no direction asked for yet", [](FakeIncomingBinding& b, auto&) { b.desired.reset(); }},
    };
    for (const auto& c : broken) {
        // Made anew for each row because a spoiled binding stays spoiled; before the change,
        // binding and current are the same object.
        auto binding = std::make_shared<FakeIncomingBinding>();
        std::shared_ptr<CallPeerVideoMediaBinding> current = binding;
        c.spoil(*binding, current);
        EXPECT_EQ(OrdinaryEvidence::tryCreate(binding, 7, current, token, identity(), kOfferEventId), nullptr) << c.name;
    }

    const auto binding = std::make_shared<FakeIncomingBinding>();
    // Two null pointers are equal, so a mere comparison of observed and current binding would pass
    // this; the missing binding has to be refused by itself.
    EXPECT_EQ(OrdinaryEvidence::tryCreate(nullptr, 7, nullptr, token, identity(), kOfferEventId), nullptr)
        << "nothing observed";
    EXPECT_EQ(OrdinaryEvidence::tryCreate(binding, 7, binding, token, identity(kCallId, 2, 0), kOfferEventId), nullptr)
        << "media revision 0";
    EXPECT_EQ(OrdinaryEvidence::tryCreate(binding, 7, binding, token, identity(), QStringLiteral("x")), nullptr)
        << "offer event id";
    // A separate token is ended here because ending can't be undone and the valid case below still
    // needs the fixture's token.
    const auto ended = std::make_shared<CallPeerHandleLifetimeToken>();
    ended->invalidate();
    EXPECT_EQ(OrdinaryEvidence::tryCreate(binding, 7, binding, ended, identity(), kOfferEventId), nullptr)
        << "an ended handle";

    const auto evidence = OrdinaryEvidence::tryCreate(binding, 7, binding, token, identity(), kOfferEventId);
    ASSERT_TRUE(evidence);
    EXPECT_EQ(evidence->handleToken(), token);
    EXPECT_EQ(evidence->origin(), CallMediaCalleeVideoPreparationOrigin::ordinaryIncomingBinding);
}

TEST_F(CalleeInitialVideoGraphTest, TheRealIncomingBindingReportsTheDirectionItWasSetTo) {
    // The evidence trusts the binding's own word on its direction: the engine binding must give it.
    auto binding = QuorvelCallPeerVideoMediaBinding::create(std::nullopt, [] { return true; },
                                                            CallPeerVideoMediaBindingOrigin::callerPreparedTransceiver,
                                                            receiver(), nullptr, sender(), transceiver());
    const std::shared_ptr<CallPeerVideoMediaBinding> asBinding = binding;
    // Empty until a direction has been set; tryCreate refuses a binding in that state.
    EXPECT_EQ(asBinding->desiredDirection(), std::nullopt);
    const auto setting = watch(asBinding->setDesiredDirection(Direction::sendRecv));
    clock.pump();
    ASSERT_TRUE(setting->done);
    EXPECT_EQ(asBinding->desiredDirection(), Direction::sendRecv);
    binding->invalidate();
}

TEST_F(CalleeInitialVideoGraphTest, EvidenceMatchesOnlyItsOwnOperationOnALiveHandle) {
    const auto binding = std::make_shared<FakeIncomingBinding>();
    select(makeOwner());
    // Both kinds are made for the same operation, so one set of expectations holds for graph and
    // binding evidence alike.
    const std::vector<CallMediaCalleeVideoPreparationEvidencePtr> evidences = {
        OrdinaryEvidence::tryCreate(binding, 7, binding, token, identity(), kOfferEventId),
        GraphEvidence::tryCreate(7, Graph::tryCapture(peer), identity(), kOfferEventId),
    };
    // A valid token that is just another object: handles are told apart by token identity, not by
    // validity.
    const auto lookalike = std::make_shared<CallPeerHandleLifetimeToken>();
    for (const auto& evidence : evidences) {
        ASSERT_TRUE(evidence);
        const auto name = toName(evidence->origin()).toStdString();
        EXPECT_TRUE(evidence->matchesOperation(identity(), 7, kOfferEventId, token)) << name;
        // Each refusal below differs from the accepted call in one argument. The upper-case id
        // would pass as valid in tryCreate, yet it doesn't match.
        EXPECT_FALSE(evidence->matchesOperation(identity(kCallId, 3, 3), 7, kOfferEventId, token)) << name;
        EXPECT_FALSE(evidence->matchesOperation(identity(kCallId, 2, 4), 7, kOfferEventId, token)) << name;
        EXPECT_FALSE(evidence->matchesOperation(identity(), 8, kOfferEventId, token)) << name;
        EXPECT_FALSE(evidence->matchesOperation(identity(), 7, kOfferEventId.toUpper(), token)) << name;
        EXPECT_FALSE(evidence->matchesOperation(identity(), 7, kOfferEventId, lookalike)) << name;
    }
    // Done after the loop because it affects both pieces of evidence at once and can't be undone.
    // The other fields still match, so the ended token alone causes the refusals.
    token->invalidate();
    for (const auto& evidence : evidences) {
        EXPECT_FALSE(evidence->matchesOperation(identity(), 7, kOfferEventId, token))
            << toName(evidence->origin()).toStdString() << ": an ended handle";
    }
}

}  // namespace
}  // namespace trivalo::calls
