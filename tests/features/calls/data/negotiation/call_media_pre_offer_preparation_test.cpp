#include "negotiation_test_support.h"

#include "features/calls/data/negotiation/call_media_pre_offer_preparation.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls::testing {
namespace {

using Mode = DirectCallMediaMode;
using Disposition = CallMediaNegotiationPreOfferPreparationDisposition;
using FailureKind = CallMediaNegotiationPreOfferPreparationFailureKind;
using Failure = CallMediaNegotiationPreOfferPreparationFailure;
using Result = CallMediaNegotiationPreOfferPreparationResult;

struct FakeSender final : CallPeerConnectionSenderReference {};
struct FakeTransceiver final : CallPeerConnectionTransceiverReference {};

// The engine's preparation is answered by hand: the test decides what the connection shows then.
class FakePreOfferPeer final : public CallMediaNegotiationPreOfferPeer {
public:
    std::shared_ptr<CallPeerConnectionSenderReference> currentVideoSender() const override { return sender; }
    std::shared_ptr<CallPeerConnectionTransceiverReference> currentVideoTransceiver() const override {
        return transceiver;
    }
    async::Future<void> prepareVideoTransceiverCapability() override {
        preparations.emplace_back();
        return preparations.back().future();
    }

    // Completes the oldest open preparation, as the engine does once it added the transceiver.
    void publishTransceiver() {
        transceiver = std::make_shared<FakeTransceiver>();
        completeNext();
    }
    void completeNext() {
        for (auto& preparation : preparations) {
            if (!preparation.isCompleted()) {
                preparation.complete();
                return;
            }
        }
        ADD_FAILURE() << "no preparation is open";
    }
    void failNext(const char* message) {
        for (auto& preparation : preparations) {
            if (!preparation.isCompleted()) {
                preparation.completeError(std::make_exception_ptr(std::runtime_error(message)));
                return;
            }
        }
        ADD_FAILURE() << "no preparation is open";
    }
    void settleAll() {
        for (auto& preparation : preparations) {
            if (!preparation.isCompleted()) preparation.complete();
        }
    }

    std::shared_ptr<CallPeerConnectionSenderReference> sender;
    std::shared_ptr<CallPeerConnectionTransceiverReference> transceiver;
    std::vector<async::Completer<void>> preparations;
};

class CallMediaPreOfferPreparationTest : public ::testing::Test {
public:
    CallMediaPreOfferPreparationTest() {
        coordinator = CallMediaNegotiationPreOfferPreparationCoordinator::create(world.readers(), [this] {
            if (onReadPeer) onReadPeer();
            return currentPeer;
        });
    }

    void TearDown() override {
        for (const auto& peer : peers) peer->settleAll();
        coordinator->dispose();
        clock.pump();
    }

    std::shared_ptr<FutureOutcome<Result>> prepare(std::optional<CallMediaNegotiationIntent> intent = std::nullopt) {
        return watch(coordinator->prepare(intent.value_or(world.intent())));
    }

    // A new pre-offer peer, as after the engine was rebuilt.
    std::shared_ptr<FakePreOfferPeer> replacePeer() {
        auto peer = std::make_shared<FakePreOfferPeer>();
        peers.push_back(peer);
        currentPeer = peer;
        return peer;
    }

    Result refused(Disposition disposition, const CallMediaNegotiationIntent& intent) {
        return Result{disposition, intent.identity, std::nullopt};
    }

    Result preparedFor(const CallMediaNegotiationIntent& intent) {
        return Result{Disposition::prepared, intent.identity,
                      CallMediaNegotiationPreOfferPrepared{intent.identity, intent.callRevision, intent.targetMode}};
    }

    async::FakeClock clock;
    FakeNegotiationWorld world;
    std::shared_ptr<FakePreOfferPeer> peer = std::make_shared<FakePreOfferPeer>();
    std::vector<std::shared_ptr<FakePreOfferPeer>> peers{peer};
    std::shared_ptr<CallMediaNegotiationPreOfferPeer> currentPeer = peer;
    std::function<void()> onReadPeer;
    std::shared_ptr<CallMediaNegotiationPreOfferPreparationCoordinator> coordinator;
};

TEST_F(CallMediaPreOfferPreparationTest, RefusalsArriveAfterTheCallAndTouchNothing) {
    using Role = CallMediaNegotiationIntentRole;
    struct Case {
        const char* name;
        // The intent's role, when not the one the world gives the caller.
        std::optional<Role> role;
        std::function<void(CallMediaPreOfferPreparationTest*)> arrange;
        Disposition expected;
    };
    const std::vector<Case> cases{
        {"theCalleesIntent", Role::calleeWaitingForRemoteOffer,
         [](auto* t) { t->world.currentUserId = negotiationCalleeId; }, Disposition::notCaller},
        // The role is only looked at once the server's state authorises the step.
        {"theCalleesIntentOnAnEndedCall", Role::calleeWaitingForRemoteOffer,
         [](auto* t) {
             t->world.currentUserId = negotiationCalleeId;
             t->world.state = endedCall(t->world.state);
         },
         Disposition::stale},
        {"aCalleeRoleForTheCaller", Role::calleeWaitingForRemoteOffer, [](auto*) {}, Disposition::stale},
        {"anEndedCall", std::nullopt, [](auto* t) { t->world.state = endedCall(t->world.state); }, Disposition::stale},
        {"anAppliedSwitch", std::nullopt, [](auto* t) { t->world.state = appliedSwitch(t->world.state); },
         Disposition::stale},
        {"noReadyToken", std::nullopt, [](auto* t) { t->world.readyToken.reset(); }, Disposition::notReady},
        {"aReadyTokenNoLongerCurrent", std::nullopt, [](auto* t) { t->world.readyTokenCurrent = false; },
         Disposition::notReady},
        {"aDisposedCoordinator", std::nullopt, [](auto* t) { t->coordinator->dispose(); }, Disposition::stale},
        {"theCallEndsWhileThePeerIsRead", std::nullopt,
         [](auto* t) { t->onReadPeer = [t] { t->world.state = endedCall(t->world.state); }; }, Disposition::stale},
        {"readinessMovesWhileThePeerIsRead", std::nullopt,
         [](auto* t) { t->onReadPeer = [t] { t->world.renewReadyToken(); }; }, Disposition::stale},
        {"noPeer", std::nullopt, [](auto* t) { t->currentPeer.reset(); }, Disposition::stale},
    };
    for (const auto& c : cases) {
        world = FakeNegotiationWorld{};
        onReadPeer = nullptr;
        currentPeer = peer;
        coordinator = CallMediaNegotiationPreOfferPreparationCoordinator::create(world.readers(), [this] {
            if (onReadPeer) onReadPeer();
            return currentPeer;
        });
        // What the device believed it should do, before the world moved.
        auto intent = world.intent();
        if (c.role) intent.role = *c.role;
        c.arrange(this);
        const auto outcome = prepare(intent);
        EXPECT_FALSE(outcome->done) << c.name << ": never before prepare returned";
        clock.flushMicrotasks();
        EXPECT_EQ(outcome->value, refused(c.expected, intent)) << c.name;
        EXPECT_TRUE(peer->preparations.empty()) << c.name;
    }
}

TEST_F(CallMediaPreOfferPreparationTest, AVoiceConnectionGetsOneSharedPreparation) {
    const auto intent = world.intent();
    const auto first = prepare();
    const auto second = prepare();
    clock.flushMicrotasks();
    ASSERT_EQ(peer->preparations.size(), 1u) << "one preparation per identity, shared by its callers";
    EXPECT_FALSE(first->done);
    EXPECT_FALSE(second->done);

    peer->publishTransceiver();
    clock.flushMicrotasks();
    EXPECT_EQ(first->value, preparedFor(intent));
    EXPECT_EQ(second->value, preparedFor(intent));

    const auto third = prepare();
    clock.flushMicrotasks();
    EXPECT_EQ(third->value, refused(Disposition::duplicate, intent));
    EXPECT_EQ(peer->preparations.size(), 1u);
}

TEST_F(CallMediaPreOfferPreparationTest, NothingToBuildAnswersPreparedWithoutTheEngine) {
    struct Case {
        const char* name;
        Mode target;
        bool hasSender;
        bool hasTransceiver;
    };
    const std::vector<Case> cases{
        {"audioTarget", Mode::audio, false, false},
        {"existingTransceiver", Mode::video, false, true},
        {"existingSender", Mode::video, true, false},
        {"existingSenderAndTransceiver", Mode::video, true, true},
    };
    for (const auto& c : cases) {
        world.state = acceptedSwitchState(3, c.target);
        auto fresh = replacePeer();
        if (c.hasSender) fresh->sender = std::make_shared<FakeSender>();
        if (c.hasTransceiver) fresh->transceiver = std::make_shared<FakeTransceiver>();
        coordinator = CallMediaNegotiationPreOfferPreparationCoordinator::create(world.readers(),
                                                                                 [this] { return currentPeer; });
        const auto outcome = prepare();
        clock.flushMicrotasks();
        EXPECT_EQ(outcome->value, preparedFor(world.intent())) << c.name;
        EXPECT_TRUE(fresh->preparations.empty()) << c.name;
    }
}

TEST_F(CallMediaPreOfferPreparationTest, APreparationThatDidNotBuildTheRightThingFails) {
    struct Case {
        const char* name;
        std::function<void(FakePreOfferPeer&)> engineAnswers;
        std::optional<FailureKind> kind;
        QString message;
    };
    const std::vector<Case> cases{
        {"noTransceiverPublished", [](auto& p) { p.completeNext(); }, FailureKind::capabilityUnavailable,
         QStringLiteral("Current peer did not publish video capability.")},
        {"aSenderAppeared",
         [](auto& p) {
             p.sender = std::make_shared<FakeSender>();
             p.publishTransceiver();
         },
         FailureKind::unexpectedVideoSender, QStringLiteral("Pre-offer preparation cannot create a video sender.")},
        {"theEngineRefused", [](auto& p) { p.failNext("Peer connection is busy."); }, std::nullopt,
         QStringLiteral("Peer connection is busy.")},
    };
    for (const auto& c : cases) {
        auto fresh = replacePeer();
        const auto outcome = prepare();
        clock.flushMicrotasks();
        c.engineAnswers(*fresh);
        clock.flushMicrotasks();
        ASSERT_TRUE(outcome->done) << c.name;
        ASSERT_TRUE(outcome->error) << c.name;
        EXPECT_EQ(exceptionText(outcome->error), c.message) << c.name;
        if (c.kind) {
            const auto failure = outcome->errorAs<Failure>();
            ASSERT_TRUE(failure) << c.name;
            EXPECT_EQ(failure->kind(), *c.kind) << c.name;
        }

        // A failure leaves the identity undone: the next request runs the preparation again.
        fresh->sender.reset();
        fresh->transceiver.reset();
        const auto again = prepare();
        clock.flushMicrotasks();
        EXPECT_EQ(fresh->preparations.size(), 2u) << c.name;
        fresh->publishTransceiver();
        clock.flushMicrotasks();
        EXPECT_EQ(again->value, preparedFor(world.intent())) << c.name;
        world.state = newerSwitch(world.state, world.state.media->mediaRevision + 1, Mode::video);
    }
}

TEST_F(CallMediaPreOfferPreparationTest, AChangeWhileTheEngineWorksEndsStaleEvenOnFailure) {
    struct Case {
        const char* name;
        std::function<void(CallMediaPreOfferPreparationTest&)> change;
    };
    const std::vector<Case> cases{
        {"theCallEnds", [](auto& t) { t.world.state = endedCall(t.world.state); }},
        {"thePeerGenerationMoves", [](auto& t) { t.world.peerGeneration += 1; }},
        {"theReadyTokenChanges", [](auto& t) { t.world.renewReadyToken(); }},
        {"thePeerIsReplaced", [](auto& t) { t.replacePeer(); }},
        {"theCoordinatorIsDisposed", [](auto& t) { t.coordinator->dispose(); }},
    };
    for (const bool engineFails : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (engineFails ? " (engine fails)" : ""));
            world = FakeNegotiationWorld{};
            auto working = replacePeer();
            coordinator = CallMediaNegotiationPreOfferPreparationCoordinator::create(world.readers(),
                                                                                     [this] { return currentPeer; });
            const auto intent = world.intent();
            const auto outcome = prepare();
            clock.flushMicrotasks();
            ASSERT_EQ(working->preparations.size(), 1u);

            c.change(*this);
            if (engineFails) {
                working->failNext("Peer connection closed.");
            } else {
                working->publishTransceiver();
            }
            clock.flushMicrotasks();
            EXPECT_EQ(outcome->value, refused(Disposition::stale, intent));
            EXPECT_FALSE(outcome->error);
        }
    }
}

TEST_F(CallMediaPreOfferPreparationTest, AStaleEndAddsNothingToTheDoneSet) {
    const auto outcome = prepare();
    clock.flushMicrotasks();
    world.renewReadyToken();
    peer->publishTransceiver();
    clock.flushMicrotasks();
    ASSERT_EQ(outcome->value->disposition, Disposition::stale);

    // Still current under the new token: the preparation runs again instead of answering duplicate.
    peer->transceiver.reset();
    const auto again = prepare();
    clock.flushMicrotasks();
    EXPECT_EQ(peer->preparations.size(), 2u);
    peer->publishTransceiver();
    clock.flushMicrotasks();
    EXPECT_EQ(again->value, preparedFor(world.intent()));
}

TEST_F(CallMediaPreOfferPreparationTest, ANewerRevisionMakesOlderOnesStaleForGood) {
    const auto three = world.intent();
    const auto waitingThree = prepare();
    clock.flushMicrotasks();

    const DirectCallState atThree = world.state;
    world.state = newerSwitch(atThree, 4, Mode::video);
    const auto four = world.intent();
    const auto waitingFour = prepare();
    clock.flushMicrotasks();
    ASSERT_EQ(peer->preparations.size(), 2u);

    // The server's view goes back to revision 3: only the recorded revision 4 refuses it now.
    world.state = atThree;
    peer->completeNext();
    clock.flushMicrotasks();
    EXPECT_EQ(waitingThree->value, refused(Disposition::stale, three));

    const auto laterThree = prepare(three);
    clock.flushMicrotasks();
    EXPECT_EQ(laterThree->value, refused(Disposition::stale, three));
    EXPECT_EQ(peer->preparations.size(), 2u);

    world.state = newerSwitch(atThree, 4, Mode::video);
    peer->publishTransceiver();
    clock.flushMicrotasks();
    EXPECT_EQ(waitingFour->value, preparedFor(four));
}

TEST_F(CallMediaPreOfferPreparationTest, ANewPeerGenerationHasItsOwnRevisions) {
    world.state = acceptedSwitchState(4, Mode::audio);
    const auto four = prepare();
    clock.flushMicrotasks();
    ASSERT_EQ(four->value->disposition, Disposition::prepared);

    world.peerGeneration = 2;
    world.state = acceptedSwitchState(3, Mode::audio, 5);
    const auto threeOfNextGeneration = prepare();
    clock.flushMicrotasks();
    EXPECT_EQ(threeOfNextGeneration->value, preparedFor(world.intent()));

    world.state = acceptedSwitchState(4, Mode::audio, 6);
    const auto fourOfNextGeneration = prepare();
    clock.flushMicrotasks();
    EXPECT_EQ(fourOfNextGeneration->value, preparedFor(world.intent())) << "not a duplicate of generation 1";
}

TEST_F(CallMediaPreOfferPreparationTest, DisposeForgetsAndRefusesFromThenOn) {
    world.state = acceptedSwitchState(3, Mode::audio);
    const auto done = prepare();
    clock.flushMicrotasks();
    ASSERT_EQ(done->value->disposition, Disposition::prepared);

    coordinator->dispose();
    coordinator->dispose();
    const auto after = prepare();
    clock.flushMicrotasks();
    EXPECT_EQ(after->value, refused(Disposition::stale, world.intent()));
    EXPECT_TRUE(coordinator->isDisposed());
}

}  // namespace
}  // namespace trivalo::calls::testing
