/*
 * Drives a peer session lifecycle through one accepted media switch and checks when listeners
 * receive an eligibility object and when they receive null in its place. Each test runs both roles
 * in one body: begin builds a connected call, acceptSwitch merges the accepted media state, and
 * completeExchange plays the remaining offer and answer steps. The helpers must run in that order,
 * because each one answers work that the previous one set going. Everything the working listener
 * hears lands in one shared vector, which the tests clear before each role so that its size counts
 * deliveries for that role alone.
 */
#include "features/calls/data/call_peer_session_negotiation_lifecycle.h"

#include "../application/direct_call_controller_fixture.h"
#include "call_negotiation_test_fixture.h"

#include "features/calls/data/negotiation/call_media_callee_negotiation_runtime.h"
#include "features/calls/data/negotiation/call_media_negotiation_runtime.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

// The lifecycle over one real voice/video switch on either device: the call controller, the
// engine over a scripted handle and the signaling client over a scripted socket are real, so what
// the lifecycle hands to its listeners is what a physical application would get.
namespace trivalo::calls {
namespace {

using testing::callId;
using testing::observe;
using Lifecycle = CallPeerSessionOrdinaryMediaNegotiationLifecycle;
using EligibilityPtr = CallMediaNegotiationPhysicalApplyEligibilityPtr;

// Fixed id for the peer's media description. Each role pass sends that description once, so the id
// does not repeat within a pass; a test that sends two would need a second id.
const QString kPeerEventId = QStringLiteral("7d444840-9dc0-41ab-8d1c-000000000042");

class LifecycleRenegotiationTest : public testing::NegotiationFixture {
public:
    // Left empty because the setup depends on the role, which is known only inside the test loop;
    // begin does the work instead.
    void SetUp() override {}
    // Brings one role to a connected call with no switch yet. The ASSERT inside returns from begin
    // alone, not from the test that called it.
    void begin(testing::Role role) {
        this->role = role;
        const bool caller = role == testing::Role::caller;
        repository = std::make_shared<testing::FakeDirectCallRepository>();
        controller = std::make_unique<DirectCallController>(DirectCallController::Dependencies{
            .currentUserId = testing::kMe,
            .sessionGeneration = 1,
            .repository = repository,
            .callInvitedEvents = invited.stream(),
            .callUpdatedEvents = updated.stream(),
            .mediaClient = nullptr,
            .clientCallIdGenerator = [] { return QStringLiteral("call-%1").arg(1, 32, 10, QLatin1Char('0')); },
            .sessionIsCurrent = [] { return true; },
            .clock = &clock,
        });
        controller->initialize();
        // The repository read has to be pending before takeRead, whose result is dereferenced
        // without a check. The second pump lets the answered call reach the controller state
        // before the lifecycle is built on that controller.
        clock.pump();
        repository->takeRead()->answer.complete(
            testing::makeCall({.callId = callId,
                               .caller = caller ? testing::kMe : testing::kPeer,
                               .callee = caller ? testing::kPeer : testing::kMe,
                               .status = DirectCallStatus::accepted,
                               .revision = 1}));
        clock.pump();
        ASSERT_TRUE(controller->state().call.has_value());

        lifecycle = std::make_shared<Lifecycle>(controller.get(), testing::kMe, engine,
                                                CallPeerSignalingOutboundBridge(client), ownership, client, clock);
        // A listener that throws does not keep the next one from hearing.
        lifecycle->listenPhysicalApplyEligibility([](const EligibilityPtr&) { throw std::runtime_error("listener broke"); });
        // Registered after the throwing listener, so every entry in heard also shows that the
        // exception did not stop delivery. Only this listener's removal function is kept.
        removeListener = lifecycle->listenPhysicalApplyEligibility([this](const EligibilityPtr& e) { heard.push_back(e); });
        lifecycleStart = observe(lifecycle->start(callId, 1, role));
        pump();
        // The first generation settles: offer and answer exchanged, transport connected.
        answerGeneration();
        // The order differs by role: a caller produces its offer first and then receives the
        // answer, while a callee needs the peer's offer before it has anything to acknowledge.
        if (caller) {
            becomeReady();
            answerRecovery();
            acknowledgeSignal();
            inbound(description("answer"));
        } else {
            inbound(description("offer"));
            becomeReady();
            acknowledgeSignal();
        }
        transportState(testing::TransportState::connected);
    }
    void TearDown() override {
        if (!lifecycle) return;
        // Removing the listener before dispose keeps anything reported during shutdown out of
        // heard.
        removeListener();
        observe(lifecycle->dispose());
        pump();
        controller->dispose();
        // Reads still waiting are completed after the controller is disposed, and the pump that
        // follows runs whatever those answers queued.
        repository->answerEverything();
        clock.pump();
        NegotiationFixture::TearDown();
        clock.pump();
    }

    // The server accepted a switch to voice at media revision 1.
    void acceptSwitch() {
        DirectCallMediaTransition transition;
        transition.revision = 1;
        transition.requesterUserId = testing::kPeer;
        transition.targetUserId = testing::kMe;
        transition.targetMode = DirectCallMediaMode::audio;
        transition.status = DirectCallMediaTransitionStatus::accepted;
        transition.requestedAt = testing::at(10);
        transition.resolvedAt = testing::at(11);
        controller->mergeAuthoritativeMediaApplication(
            {1, DirectCallMediaState{callId, DirectCallMediaMode::audio, 1, 0, transition}});
        pump();
    }
    // Acknowledges the media description this device sent, echoing what the server checks.
    void acknowledgeMediaSignal() {
        const auto sent = pendingEmit(QStringLiteral("call:signal"));
        ASSERT_TRUE(sent);
        // The mediaRevision key tells a media description from the signals of the first exchange,
        // so a leftover ordinary signal fails here instead of being acknowledged by mistake.
        ASSERT_TRUE(sent->payload.at("signal").contains("mediaRevision"));
        reply(QStringLiteral("call:signal"),
              Json{{"ok", true}, {"eventId", sent->payload.at("eventId")}, {"peerGeneration", 0}, {"mediaRevision", 1}});
    }
    // Delivers the peer's half of the exchange, with type "offer" when this device is the callee
    // and "answer" when it is the caller. Peer generation 0 and media revision 1 match the values
    // acknowledged for this device's own description.
    void inboundMedia(const char* type) {
        transport->rawSignals.add(Json{{"eventId", kPeerEventId.toStdString()},
                                       {"occurredAt", "2025-02-28T10:00:00Z"},
                                       {"callId", callId.toStdString()},
                                       {"callRevision", 1},
                                       {"signal", {{"type", type}, {"peerGeneration", 0}, {"mediaRevision", 1}, {"sdp", "v=0\r\n"}}}});
        pump();
    }
    // Answers the named operations until a whole pass finds none pending. If setLocalDescription
    // is requested only once createOffer has been answered and pumped, the first pass answers
    // createOffer, the second answers setLocalDescription, and the third finds nothing and ends
    // the loop.
    void answerHandle(std::initializer_list<const char*> operations) {
        bool answered = true;
        while (answered) {
            answered = false;
            // The call to answer stands on the left of the or, so it runs for every operation;
            // with the operands swapped, one success would short-circuit the rest of the pass.
            for (const char* operation : operations) answered = handle->answer(QString::fromLatin1(operation)) || answered;
            pump();
        }
    }
    // The media offer and answer are exchanged; the eligibility settles on a later turn.
    void completeExchange() {
        if (role == testing::Role::caller) {
            answerHandle({"createOffer", "setLocalDescription"});
            acknowledgeMediaSignal();
            inboundMedia("answer");
            answerHandle({"setRemoteDescription"});
        } else {
            inboundMedia("offer");
            answerHandle({"setRemoteDescription", "createAnswer", "setLocalDescription"});
            acknowledgeMediaSignal();
        }
        clock.pump();
    }

    testing::Role role = testing::Role::caller;
    std::shared_ptr<testing::FakeDirectCallRepository> repository;
    async::StreamController<formatting::Json> invited;
    async::StreamController<formatting::Json> updated;
    std::unique_ptr<DirectCallController> controller;
    std::shared_ptr<Lifecycle> lifecycle;
    std::shared_ptr<testing::Outcome<void>> lifecycleStart;
    // Deliveries in order, with null entries kept, because a null is how a withdrawal is recorded.
    std::vector<EligibilityPtr> heard;
    std::function<void()> removeListener;
};

TEST_F(LifecycleRenegotiationTest, HandsTheEligibilityOutOnceAndWithdrawsItWhenItsPeerHandleEnds) {
    struct Case {
        testing::Role role;
        QString diagnostic;
    };
    const std::vector<Case> cases = {
        {testing::Role::callee, QStringLiteral("callee phase=eligible revision=1 result=localAnswerApplied "
                                               "outboundFailure=null generation=0")},
        {testing::Role::caller, QStringLiteral("caller phase=eligible revision=1 outboundFailure=null generation=0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toName(c.role).toStdString());
        // True from the second role onwards, when the previous pass has left a lifecycle behind.
        if (lifecycle) renew();
        heard.clear();
        begin(c.role);
        acceptSwitch();
        completeExchange();
        ASSERT_EQ(lifecycle->ordinaryNegotiationDiagnostic().toStdString(), c.diagnostic.toStdString());
        const auto eligibility = lifecycle->currentPhysicalApplyEligibility();
        ASSERT_NE(eligibility, nullptr);
        ASSERT_EQ(heard.size(), 1u);
        // Compares pointers, so an equal but separately created eligibility would fail.
        EXPECT_EQ(heard.front(), eligibility);

        // Further changes that leave the same eligibility object current tell nobody again.
        transportState(testing::TransportState::connected);
        // Merges the controller's own current media state back in, so the revision stays at 1 and
        // only the repeated notification is exercised.
        controller->mergeAuthoritativeMediaApplication({1, controller->state().media.value()});
        pump();
        EXPECT_EQ(heard.size(), 1u);

        // The admission gate takes exactly this object.
        const auto admission = lifecycle->tryAcquirePhysicalMutation(eligibility);
        EXPECT_EQ(admission.disposition, CallMediaPhysicalMutationAdmissionDisposition::acquired);
        // The guard matters because a failed EXPECT does not stop the test, and the lease may then
        // be null. Releasing it here means no lease is held when the handle closes below.
        if (admission.lease) admission.lease->release();

        // The handle closes: listeners learn that the eligibility is gone, with nothing else changing.
        engine->currentHandleToken()->invalidate();
        pump();
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard.back(), nullptr);
        EXPECT_EQ(lifecycle->currentPhysicalApplyEligibility(), nullptr);
    }
}

// The switch is accepted while the transport is down: the runtime cannot take the negotiation
// then, and only a change of ordinary negotiation state brings it back.
TEST_F(LifecycleRenegotiationTest, ASwitchAcceptedWhileTheNegotiationIsUnavailableRunsOnceItIsAvailable) {
    for (const auto role : {testing::Role::callee, testing::Role::caller}) {
        SCOPED_TRACE(toName(role).toStdString());
        if (lifecycle) renew();
        heard.clear();
        begin(role);
        // Counts offers and answers together so that one check serves both roles. The first
        // exchange has already produced some, hence the comparison with a baseline and not with
        // zero.
        const auto descriptions = [this] {
            return handle->calls(QStringLiteral("createOffer")) + handle->calls(QStringLiteral("createAnswer"));
        };
        const int before = descriptions();
        transportState(testing::TransportState::disconnected);
        acceptSwitch();
        // The callee's offer arrives during the outage and is not sent again later, so the
        // exchange below can finish only if this one was kept.
        if (role == testing::Role::callee) inboundMedia("offer");
        EXPECT_EQ(descriptions(), before) << "nothing is negotiated while the transport is down";
        transportState(testing::TransportState::connected);
        // The caller still has its whole exchange ahead. The callee branch repeats
        // completeExchange without the inbound offer, which has already been delivered.
        if (role == testing::Role::caller) {
            completeExchange();
        } else {
            answerHandle({"setRemoteDescription", "createAnswer", "setLocalDescription"});
            acknowledgeMediaSignal();
            clock.pump();
        }
        EXPECT_NE(lifecycle->currentPhysicalApplyEligibility(), nullptr);
        // Exactly one entry also shows that no null was delivered for the time when the switch was
        // waiting.
        EXPECT_EQ(heard.size(), 1u);
    }
}

// Nothing on the peer connection changes: only the call controller's listener can tell the
// physical application that the server moved on from the switch it was admitted for.
TEST_F(LifecycleRenegotiationTest, WithdrawsTheEligibilityWhenTheServerAsksForTheNextSwitch) {
    for (const auto role : {testing::Role::callee, testing::Role::caller}) {
        SCOPED_TRACE(toName(role).toStdString());
        if (lifecycle) renew();
        heard.clear();
        begin(role);
        acceptSwitch();
        completeExchange();
        ASSERT_NE(lifecycle->currentPhysicalApplyEligibility(), nullptr);
        ASSERT_EQ(heard.size(), 1u);

        // The next request is only pending, so the state merged below moves to revision 2 while
        // its mode stays audio; video is merely the target. That is enough to end the eligibility
        // granted for revision 1, leaving heard with the object followed by null.
        DirectCallMediaTransition next;
        next.revision = 2;
        next.requesterUserId = testing::kPeer;
        next.targetUserId = testing::kMe;
        next.targetMode = DirectCallMediaMode::video;
        next.status = DirectCallMediaTransitionStatus::pending;
        next.requestedAt = testing::at(20);
        controller->mergeAuthoritativeMediaApplication(
            {1, DirectCallMediaState{callId, DirectCallMediaMode::audio, 2, 0, next}});
        pump();
        EXPECT_EQ(lifecycle->currentPhysicalApplyEligibility(), nullptr);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard.back(), nullptr);
    }
}

}  // namespace
}  // namespace trivalo::calls
