/*
 * Checks the callee's step between applying a remote offer and answering it, which makes the
 * connection ready for the media mode the offer asks for. A video target on a voice-built
 * connection turns the incoming transceiver to send and receive, a video-built one has its initial
 * sender graph confirmed, and a voice target needs no change. The tests run the coordinator over
 * real engines with scripted handles and a fake video binding whose direction change can be held
 * open. Because work begins in a later microtask, a test can alter the world after prepare returns
 * and before the clock is pumped, or while a direction change is pending.
 */
#include "features/calls/data/negotiation/call_media_pre_answer_preparation.h"

#include "../fake_call_peer_connection.h"
#include "call_media_callee_steps_test_support.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_connection_media_peers.h"
#include "features/calls/data/negotiation/call_media_callee_initial_video_graph.h"
#include "features/calls/data/quorvel_call_peer_video_binding.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace testing;
using Disposition = CallMediaNegotiationPreAnswerPreparationDisposition;
using Kind = CallMediaNegotiationPreAnswerPreparationKind;
using Result = CallMediaNegotiationPreAnswerPreparationResult;
using Options = CallMediaNegotiationPreAnswerPreparationOptions;

// One flag answers both queries, and the receiver and track passed in are not looked at, so a test
// releases the remote track by clearing valid.
class FakeRemoteReference final : public CallPeerRemoteVideoMediaReference {
public:
    bool isValid() const override { return valid; }
    bool matches(const std::shared_ptr<quorvel::RTCRtpReceiverNative>&, const quorvel::MediaStreamTrackPtr&) const override {
        return valid;
    }
    bool valid = true;
};

// The incoming video transceiver as the engine reports it; its direction change is answered when
// the test says so (at once unless `holdDirection`).
class FakeIncomingBinding final : public CallPeerVideoMediaBinding {
public:
    CallPeerVideoMediaBindingOrigin origin() const override { return bindingOrigin; }
    async::Future<void> setDesiredDirection(CallPeerVideoMediaDirection direction) override {
        // Recorded whether or not the change is held, so an empty list shows that the connection
        // was not touched.
        requested.push_back(direction);
        if (!holdDirection) {
            desired = direction;
            return async::Future<void>::ready();
        }
        // While held, the desired direction keeps its old value until the test finishes the
        // change.
        _pending.emplace_back();
        return _pending.back().future();
    }
    // Reads the same field as desiredDirection, so the two cannot disagree in these tests.
    async::Future<std::optional<CallPeerVideoMediaDirection>> readCurrentDirection() override {
        return async::Future<std::optional<CallPeerVideoMediaDirection>>::ready(desired);
    }
    async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>> remoteMediaAvailable() override {
        return async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>>::ready(reference);
    }
    std::shared_ptr<CallPeerRemoteVideoMediaReference> remoteMediaReference() const override { return reference; }
    // The preparation reaches its prepared result with no sender capability on the binding:
    // turning the direction does not depend on one.
    std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> localVideoSenderMutation() const override {
        return nullptr;
    }
    std::optional<CallPeerVideoMediaDirection> desiredDirection() const override { return desired; }
    void invalidate() override {}

    int pendingCount() const { return int(_pending.size()); }
    // The direction is written before the future completes, so whatever continues from it already
    // reads the new value. Setting directionAfterChange to another value plays a change that
    // succeeded but was overruled.
    void finishDirectionChange() {
        desired = directionAfterChange;
        take().complete();
    }
    // A failure leaves the desired direction as it was.
    void failDirectionChange(std::exception_ptr error = std::make_exception_ptr(PeerFailure())) {
        take().completeError(error);
    }
    // Fails what is still pending, so that no preparation stays open when a case or test ends.
    void settle() {
        while (!_pending.empty()) failDirectionChange();
    }

    CallPeerVideoMediaBindingOrigin bindingOrigin = CallPeerVideoMediaBindingOrigin::calleeRemoteTrackEvent;
    std::shared_ptr<CallPeerRemoteVideoMediaReference> reference = std::make_shared<FakeRemoteReference>();
    // Starts as receive only, the state before the callee offers to send, so the preparation has a
    // real change to request.
    std::optional<CallPeerVideoMediaDirection> desired = CallPeerVideoMediaDirection::recvOnly;
    // What a held direction change leaves behind (another change may have won meanwhile).
    std::optional<CallPeerVideoMediaDirection> directionAfterChange = CallPeerVideoMediaDirection::sendRecv;
    std::vector<CallPeerVideoMediaDirection> requested;
    bool holdDirection = false;

private:
    // Needs a pending change, and answers the oldest first, in the order the requests came in.
    async::Completer<void> take() {
        EXPECT_FALSE(_pending.empty());
        auto completer = _pending.front();
        _pending.pop_front();
        return completer;
    }

    std::deque<async::Completer<void>> _pending;
};

// The connections in these tests differ by kind alone, and that kind decides which sort of
// preparation applies.
CallRelayPeerConnectionConfiguration configurationFor(DirectCallKind kind) {
    return CallRelayPeerConnectionConfiguration(
        CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user"),
                            QStringLiteral("c2VjcmV0"), QStringLiteral("2030-01-01T00:00:00.000Z")),
        kind);
}

// A real engine over a scripted handle, and the real pre-answer peer over it.
struct Connection {
    std::shared_ptr<FakePeerConnectionFactory> factory = std::make_shared<FakePeerConnectionFactory>();
    std::shared_ptr<FakePeerConnectionHandle> handle = std::make_shared<FakePeerConnectionHandle>();
    std::shared_ptr<CallPeerConnectionEngine> engine;
    std::shared_ptr<CallPeerConnectionMediaPreAnswerPeer> peer;
    detail::ExactVideoSenderMutationOwnerPtr initialSender;

    Connection(DirectCallKind kind, async::FakeClock& clock) {
        // The scripted handle is queued before create, because the factory has to have it ready
        // when the engine asks for one.
        factory->handles.push_back(handle);
        engine = std::make_shared<CallPeerConnectionEngine>(factory, configurationFor(kind));
        engine->create();
        // Creation finishes in later turns, so the clock is pumped before the peer and the handle
        // token are used.
        clock.pump();
        peer = std::make_shared<CallPeerConnectionMediaPreAnswerPeer>(engine);
        if (kind == DirectCallKind::video) {
            // Only a video-built connection has an initial sender. It is tied to the current
            // handle token and then offered as the handle's selection, which is where the
            // pre-answer peer finds it when it captures the graph.
            initialSender = detail::ExactVideoSenderMutationOwner::create(
                nullptr, nullptr, [] { return true; }, CallPeerLocalVideoSenderMutationOrigin::initialVideoSender, {});
            initialSender->bindLifetime(engine->currentHandleToken());
            handle->selection = CallPeerLocalVideoSenderMutationSelection::ready(initialSender->capability());
        }
    }

    void close(async::FakeClock& clock) {
        // The sender goes before the engine whose handle token it is bound to, and the pump then
        // lets queued work run out.
        if (initialSender) initialSender->dispose();
        engine->dispose();
        clock.pump();
    }
};

class CallMediaPreAnswerPreparationTest : public ::testing::Test {
public:
    void TearDown() override {
        // A direction change still pending is ended before the engines are closed, so its
        // continuation runs while they exist.
        binding->settle();
        clock.pump();
        voiceBuilt.close(clock);
        videoBuilt.close(clock);
        rebuiltVoice.close(clock);
    }

    // The step on the connection the world currently stands on.
    std::shared_ptr<CallMediaNegotiationPreAnswerPreparationCoordinator> makeCoordinator() {
        // The callbacks follow the current pointer when they are called. Moving it later therefore
        // changes the peer and base kind that an existing coordinator sees, which is how a test
        // replaces the engine under a running preparation.
        return std::make_shared<CallMediaNegotiationPreAnswerPreparationCoordinator>(
            world.readers(), [this]() -> std::shared_ptr<CallMediaNegotiationPreAnswerPeer> { return current->peer; },
            [this] { return current->engine->configuration().baseKind(); });
    }

    std::shared_ptr<FutureOutcome<Result>> prepare(const CallMediaRemoteDescriptionResult& remote, Options options = {}) {
        auto outcome = testing::watch(coordinator->prepare(remote, std::move(options)));
        clock.pump();
        return outcome;
    }

    Disposition dispositionOf(const CallMediaRemoteDescriptionResult& remote, Options options = {}) {
        const auto outcome = prepare(remote, std::move(options));
        EXPECT_TRUE(outcome->done && outcome->value) << failureText(outcome->error).toStdString();
        // The fallback only spares a read of a missing value: the check above has already marked
        // the test as failed.
        return outcome->value ? outcome->value->disposition : Disposition::noRemoteDescription;
    }

    void onVoiceBuilt() {
        current = &voiceBuilt;
        // Installs whichever binding the fixture holds now, so a test that replaces the binding
        // has to do so before this call.
        voiceBuilt.handle->binding = binding;
    }
    void onVideoBuilt() { current = &videoBuilt; }
    // Taken from the video-built connection whichever one is current, so a graph can also be
    // offered where it does not belong.
    CallMediaCalleeInitialVideoGraphPtr initialGraph() const { return videoBuilt.peer->currentInitialVideoGraph(); }

    // Members are initialised in this order, and it matters: the connections pump the clock while
    // being built, and the coordinator, last in line, needs the world.
    async::FakeClock clock;
    FakeNegotiationWorld world = calleeWorld();
    Connection voiceBuilt{DirectCallKind::voice, clock};
    Connection videoBuilt{DirectCallKind::video, clock};
    // Another connection built for voice, as after the engine was replaced.
    Connection rebuiltVoice{DirectCallKind::voice, clock};
    Connection* current = &voiceBuilt;
    std::shared_ptr<FakeIncomingBinding> binding = std::make_shared<FakeIncomingBinding>();
    std::shared_ptr<CallMediaNegotiationPreAnswerPreparationCoordinator> coordinator = makeCoordinator();
};

TEST_F(CallMediaPreAnswerPreparationTest, VideoOnAVoiceBuiltConnectionSetsTheIncomingTransceiverToSendInALaterMicrotask) {
    onVoiceBuilt();
    binding->holdDirection = true;
    const auto outcome = testing::watch(coordinator->prepare(appliedOfferFor(world)));
    // Watched without a pump, since the prepare helper would already have run the microtask that
    // makes the request.
    EXPECT_TRUE(binding->requested.empty()) << "nothing happens inside prepare";
    clock.pump();
    ASSERT_EQ(binding->requested, std::vector{CallPeerVideoMediaDirection::sendRecv});

    // The fake ends on send and receive, the direction that was asked for. Ending on another one
    // makes the preparation stale, as a later test shows.
    binding->finishDirectionChange();
    clock.pump();
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->disposition, Disposition::prepared);
    ASSERT_TRUE(outcome->value->prepared);
    const auto& prepared = *outcome->value->prepared;
    EXPECT_EQ(prepared.kind, Kind::ensureCalleeVideoSendDirection);
    EXPECT_EQ(prepared.identity, world.remoteDescriptionIdentity());
    EXPECT_EQ(prepared.offerEventId, offerEventId);
    EXPECT_EQ(prepared.callRevision, 4);
    EXPECT_EQ(prepared.targetMode, DirectCallMediaMode::video);
    // Graph evidence belongs to the video-built way, so it stays empty when a binding was turned
    // instead.
    EXPECT_EQ(prepared.initialGraphEvidence, nullptr);

    // Once prepared, the same offer is reported as a duplicate and no second direction change is
    // requested. Naming the binding explicitly makes no difference to that.
    EXPECT_EQ(dispositionOf(appliedOfferFor(world), {.videoBinding = binding}), Disposition::duplicate);
    EXPECT_EQ(int(binding->requested.size()), 1);
}

TEST_F(CallMediaPreAnswerPreparationTest, VideoOnAVideoBuiltConnectionProvesTheInitialGraphIsStillTheOneCaptured) {
    onVideoBuilt();
    const auto graph = initialGraph();
    ASSERT_NE(graph, nullptr) << "the real pre-answer peer captures the engine's initial sender";

    const auto outcome = prepare(appliedOfferFor(world), {.initialVideoGraph = graph});
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->disposition, Disposition::prepared);
    const auto& prepared = *outcome->value->prepared;
    EXPECT_EQ(prepared.kind, Kind::existingInitialVideoGraph);
    ASSERT_NE(prepared.initialGraphEvidence, nullptr);
    // The evidence is tied to the captured graph as well as to one operation, made up of the
    // identity, call revision 4, the offer event and the handle token.
    EXPECT_TRUE(prepared.initialGraphEvidence->matchesGraph(*graph));
    EXPECT_TRUE(prepared.initialGraphEvidence->matchesOperation(world.remoteDescriptionIdentity(), 4, offerEventId,
                                                                videoBuilt.engine->currentHandleToken()));
    EXPECT_EQ(prepared.identity, world.remoteDescriptionIdentity());
    EXPECT_EQ(prepared.offerEventId, offerEventId);
    EXPECT_EQ(prepared.targetMode, DirectCallMediaMode::video);
}

TEST_F(CallMediaPreAnswerPreparationTest, AVoiceTargetIsPreparedWithoutTouchingTheConnection) {
    world = calleeWorld(DirectCallMediaMode::audio);
    for (Connection* connection : {&voiceBuilt, &videoBuilt}) {
        current = connection;
        voiceBuilt.handle->binding = binding;
        // The world and offer are the same in both rounds, so a shared coordinator would see the
        // second as a repeat.
        auto fresh = makeCoordinator();
        const auto outcome = testing::watch(fresh->prepare(appliedOfferFor(world), {.videoBinding = binding}));
        clock.pump();
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(outcome->value->disposition, Disposition::prepared);
        // Nothing to do still counts as prepared, so a voice target gets a positive result on both
        // sorts of connection.
        EXPECT_EQ(outcome->value->prepared->kind, Kind::none);
    }
    EXPECT_TRUE(binding->requested.empty()) << "a binding given with a voice target is ignored";
}

TEST_F(CallMediaPreAnswerPreparationTest, WhatTheRuntimeHandsOverMustFitTheConnection) {
    struct Case {
        const char* name;
        // Changes the fixture and returns the options to pass. It runs before the coordinator is
        // made, so the mismatch is there from the start and is answered with notReady, not stale.
        std::function<Options(CallMediaPreAnswerPreparationTest&)> arrange;
        Disposition expected;
    };
    // Options without a binding leave the choice to the engine's own, so those cases judge what
    // the handle reports. The last case is the control: the same empty options with a fitting
    // binding are prepared.
    const Case cases[] = {
        {"video-built without a graph",
         [](CallMediaPreAnswerPreparationTest& t) {
             t.onVideoBuilt();
             return Options{};
         },
         Disposition::notReady},
        {"video-built with a graph and a binding",
         [](CallMediaPreAnswerPreparationTest& t) {
             t.onVideoBuilt();
             return Options{.videoBinding = t.binding, .initialVideoGraph = t.initialGraph()};
         },
         Disposition::notReady},
        {"video-built whose connection gained a video binding",
         [](CallMediaPreAnswerPreparationTest& t) {
             t.onVideoBuilt();
             // Captured while the connection still fits, so the options hold a real graph and the
             // binding added afterwards is the one fault.
             auto graph = t.initialGraph();
             t.videoBuilt.handle->binding = t.binding;
             return Options{.initialVideoGraph = graph};
         },
         Disposition::notReady},
        {"a graph given on a voice-built connection",
         [](CallMediaPreAnswerPreparationTest& t) {
             // The graph comes from the video-built connection, while the next step makes the
             // voice-built one current.
             auto graph = t.initialGraph();
             t.onVoiceBuilt();
             return Options{.initialVideoGraph = graph};
         },
         Disposition::notReady},
        {"a binding from the caller's prepared transceiver",
         [](CallMediaPreAnswerPreparationTest& t) {
             t.onVoiceBuilt();
             t.binding->bindingOrigin = CallPeerVideoMediaBindingOrigin::callerPreparedTransceiver;
             return Options{};
         },
         Disposition::notReady},
        {"a binding that is no longer the engine's",
         [](CallMediaPreAnswerPreparationTest& t) {
             t.onVoiceBuilt();
             // The handle now shows another binding than the one in the options, and looking alike
             // does not make up for not being the same object.
             t.voiceBuilt.handle->binding = std::make_shared<FakeIncomingBinding>();
             return Options{.videoBinding = t.binding};
         },
         Disposition::notReady},
        {"a binding whose remote track was released",
         [](CallMediaPreAnswerPreparationTest& t) {
             t.onVoiceBuilt();
             // The cast holds because the fake binding creates its reference as a
             // FakeRemoteReference.
             std::static_pointer_cast<FakeRemoteReference>(t.binding->reference)->valid = false;
             return Options{};
         },
         Disposition::notReady},
        {"no binding at all",
         [](CallMediaPreAnswerPreparationTest& t) {
             t.onVoiceBuilt();
             t.voiceBuilt.handle->binding = nullptr;
             return Options{};
         },
         Disposition::notReady},
        {"the engine's own binding when none is given",
         [](CallMediaPreAnswerPreparationTest& t) {
             t.onVoiceBuilt();
             return Options{};
         },
         Disposition::prepared},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        binding = std::make_shared<FakeIncomingBinding>();
        // An earlier case puts a binding on the video-built handle, which would spoil the later
        // cases that use that connection.
        videoBuilt.handle->binding = nullptr;
        const auto options = c.arrange(*this);
        coordinator = makeCoordinator();
        EXPECT_EQ(dispositionOf(appliedOfferFor(world), options), c.expected);
    }
}

TEST_F(CallMediaPreAnswerPreparationTest, OnlyAnAppliedOfferOfTheCalleeIsPrepared) {
    onVoiceBuilt();
    // Two ways in which a result is not the applied offer: one reports another disposition, the
    // other names an event id that does not go with its content.
    auto busy = appliedOfferFor(world);
    busy.disposition = CallMediaRemoteDescriptionDisposition::busy;
    auto elsewhere = appliedOfferFor(world);
    elsewhere.eventId = otherOfferEventId;
    const auto refused = prepare(busy);
    ASSERT_TRUE(refused->value);
    EXPECT_EQ(refused->value->disposition, Disposition::noRemoteDescription);
    // With no usable remote description there is nothing to name, so the result carries neither
    // identity nor offer id.
    EXPECT_FALSE(refused->value->identity || refused->value->offerEventId);
    EXPECT_EQ(dispositionOf(elsewhere), Disposition::noRemoteDescription);

    // The role is judged in two steps: the other participant gets notCallee, while a user outside
    // the call gets stale.
    world.currentUserId = negotiationCallerId;
    EXPECT_EQ(dispositionOf(appliedOfferFor(world)), Disposition::notCallee);
    world.currentUserId = negotiationStrangerId;
    EXPECT_EQ(dispositionOf(appliedOfferFor(world)), Disposition::stale);
    world.currentUserId = negotiationCalleeId;
    // With the right user back in place, the missing readiness token is the one thing left to
    // refuse on.
    world.readyToken.reset();
    EXPECT_EQ(dispositionOf(appliedOfferFor(world)), Disposition::notReady);
    EXPECT_TRUE(binding->requested.empty());
}

TEST_F(CallMediaPreAnswerPreparationTest, OneIdentityHasOnePreparationAndAnotherOfferForItConflicts) {
    onVoiceBuilt();
    binding->holdDirection = true;
    // The second request comes before the first has started its work, and it shares the first
    // one's result without a second direction change.
    const auto first = testing::watch(coordinator->prepare(appliedOfferFor(world)));
    const auto second = testing::watch(coordinator->prepare(appliedOfferFor(world)));
    clock.pump();
    // Another event id conflicts, and so does the same event id with other SDP text. Neither one
    // disturbs the preparation under way.
    EXPECT_EQ(dispositionOf(appliedOfferFor(world, otherOfferEventId)), Disposition::conflict);
    EXPECT_EQ(dispositionOf(appliedOfferFor(world, offerEventId, QStringLiteral("v=0\r\nother\r\n"))),
              Disposition::conflict);

    binding->finishDirectionChange();
    clock.pump();
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(first->value->disposition, Disposition::prepared);
    EXPECT_EQ(second->value->prepared, first->value->prepared);
    EXPECT_EQ(int(binding->requested.size()), 1);
}

TEST_F(CallMediaPreAnswerPreparationTest, APreparationOvertakenWhileTheDirectionChangesEndsStale) {
    struct Case {
        const char* name;
        std::function<void(CallMediaPreAnswerPreparationTest&)> move;
    };
    // A vector, because the world changes shared with other steps are appended to the cases listed
    // here.
    std::vector<Case> cases = {
        {"the incoming binding is replaced",
         [](CallMediaPreAnswerPreparationTest& t) {
             t.voiceBuilt.handle->binding = std::make_shared<FakeIncomingBinding>();
         }},
        {"the binding's remote track is replaced",
         [](CallMediaPreAnswerPreparationTest& t) { t.binding->reference = std::make_shared<FakeRemoteReference>(); }},
        // Built for voice too and showing the very same binding: only the engine tells it apart.
        {"the pre-answer peer now stands on another engine",
         [](CallMediaPreAnswerPreparationTest& t) {
             t.rebuiltVoice.handle->binding = t.binding;
             t.current = &t.rebuiltVoice;
         }},
        {"the binding settles on another direction",
         [](CallMediaPreAnswerPreparationTest& t) {
             t.binding->directionAfterChange = CallPeerVideoMediaDirection::recvOnly;
         }},
        {"a newer revision is asked for",
         [](CallMediaPreAnswerPreparationTest& t) {
             // The newer request goes to the same coordinator and overtakes the first preparation,
             // which then ends stale although its own direction change succeeds.
             t.world.state = newerSwitch(t.world.state, 4, DirectCallMediaMode::video);
             t.coordinator->prepare(appliedOfferFor(t.world));
         }},
    };
    for (const auto& move : worldMovesThatRetireAStep) {
        // The action is copied into the lambda, so the case does not refer to the loop variable
        // after the loop has moved on.
        cases.push_back({move.name, [apply = move.apply](CallMediaPreAnswerPreparationTest& t) { apply(t.world); }});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // World, binding and current connection are reset before the coordinator is made, so
        // nothing an earlier case replaced is still in view.
        world = calleeWorld();
        binding = std::make_shared<FakeIncomingBinding>();
        onVoiceBuilt();
        binding->holdDirection = true;
        coordinator = makeCoordinator();
        const auto outcome = testing::watch(coordinator->prepare(appliedOfferFor(world)));
        clock.pump();
        // Makes sure the direction change is already under way, so the move below hits a
        // preparation that has passed its first checks.
        ASSERT_EQ(binding->pendingCount(), 1);
        c.move(*this);
        // The change itself succeeds, so the stale result comes from the check made after it. The
        // fixture still points at the original binding here, even where the handle now shows
        // another one.
        binding->finishDirectionChange();
        clock.pump();
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(outcome->value->disposition, Disposition::stale);
        // A stale result still says which offer it was about, but hands out no preparation.
        EXPECT_EQ(outcome->value->offerEventId, offerEventId);
        EXPECT_FALSE(outcome->value->prepared);
        // The newer preparation may have requested a direction change of its own, which has to end
        // before the next case.
        binding->settle();
        clock.pump();
    }
}

TEST_F(CallMediaPreAnswerPreparationTest, AnInitialGraphThatChangesBeforeThePreparationRunsEndsItStale) {
    onVideoBuilt();
    const auto outcome =
        testing::watch(coordinator->prepare(appliedOfferFor(world), {.initialVideoGraph = initialGraph()}));
    // Admitted, but before the later microtask the connection gains a video binding: the initial
    // sender is no longer what the answer would speak for.
    videoBuilt.handle->binding = binding;
    clock.pump();
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->disposition, Disposition::stale);
    EXPECT_FALSE(outcome->value->prepared);

    // With the binding gone the initial sender fits again, and a new capture is accepted for the
    // same identity.
    videoBuilt.handle->binding = nullptr;
    EXPECT_EQ(dispositionOf(appliedOfferFor(world), {.initialVideoGraph = initialGraph()}), Disposition::prepared)
        << "a stale preparation is not done";
}

TEST_F(CallMediaPreAnswerPreparationTest, ADirectionFailureReachesTheRuntimeOnlyWhileTheOfferIsCurrent) {
    onVoiceBuilt();
    binding->holdDirection = true;
    // This local name hides the fixture's current connection inside the test, while the
    // coordinator's callbacks still use the fixture's member.
    const auto current = testing::watch(coordinator->prepare(appliedOfferFor(world)));
    clock.pump();
    binding->failDirectionChange(std::make_exception_ptr(CallPeerVideoMediaBindingFailure(
        CallPeerVideoMediaBindingFailureKind::nativeOperation, QStringLiteral("setDesiredDirection"),
        video_binding_texts::nativeOperationFailed)));
    clock.pump();
    ASSERT_TRUE(current->done);
    // The binding's own failure arrives with its type and text intact, so the runtime can tell
    // what went wrong.
    const auto failure = current->errorAs<CallPeerVideoMediaBindingFailure>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), video_binding_texts::nativeOperationFailed);

    // The same offer is accepted again because the failed attempt released its identity, and it
    // makes a second request.
    const auto late = testing::watch(coordinator->prepare(appliedOfferFor(world)));
    clock.pump();
    EXPECT_EQ(int(binding->requested.size()), 2) << "a failed preparation is not done";
    // The call ends before the change fails, so the error is dropped and the result is a plain
    // stale.
    world.state = endedCall(world.state);
    binding->failDirectionChange();
    clock.pump();
    ASSERT_TRUE(late->value);
    EXPECT_EQ(late->value->disposition, Disposition::stale);
}

TEST_F(CallMediaPreAnswerPreparationTest, WhatChangesBeforeTheLaterMicrotaskIsJudgedBeforeTheFirstEffect) {
    onVoiceBuilt();
    const auto outcome = testing::watch(coordinator->prepare(appliedOfferFor(world)));
    // The offer was admitted while the call was alive. The state is read again when the microtask
    // starts, before the binding is asked for anything.
    world.state = endedCall(world.state);
    clock.pump();
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->disposition, Disposition::stale);
    EXPECT_TRUE(binding->requested.empty());

    world = calleeWorld();
    coordinator = makeCoordinator();
    const auto disposed = testing::watch(coordinator->prepare(appliedOfferFor(world)));
    // Disposal between prepare and the microtask still lets the future complete, with a stale
    // result and no request to the binding.
    coordinator->dispose();
    clock.pump();
    ASSERT_TRUE(disposed->value);
    EXPECT_EQ(disposed->value->disposition, Disposition::stale);
    // A disposed coordinator also answers new requests with stale, although the world would
    // support them.
    EXPECT_EQ(dispositionOf(appliedOfferFor(world)), Disposition::stale);
    EXPECT_TRUE(binding->requested.empty());
}

}  // namespace
}  // namespace trivalo::calls
