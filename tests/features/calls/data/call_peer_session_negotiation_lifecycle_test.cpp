/*
 * Exercises how one peer session's negotiation is started, refused, fed with backend replies and
 * torn down, along with two neighbouring coordinators that apply media and acknowledge it.
 * Everything runs against fakes. Work is queued by a call and moves on when the test pumps the
 * fake clock, so a check placed before a pump pins what the call did synchronously. Requests stay
 * open until a test replies to them or fails them, which is why disposals are followed by failing
 * whatever is pending and one more pump. The lifecycle tests share one fixture whose engine,
 * transport and lease source outlive the single lifecycle under test.
 */
#include "features/calls/data/call_peer_session_negotiation_lifecycle.h"

#include "../application/direct_call_controller_fixture.h"
#include "fake_call_peer_connection.h"
#include "fake_call_signaling_transport.h"
#include "features/calls/data/call_media_application_acknowledgement_coordinator.h"
#include "features/calls/data/call_media_physical_application_coordinator.h"
#include "features/calls/data/call_media_physical_mutation_admission.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_negotiation_coordinator.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"
#include "features/calls/data/negotiation/call_media_callee_negotiation_runtime.h"
#include "features/calls/data/negotiation/call_media_negotiation_runtime.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::callId;
using testing::errorAs;
using testing::FakeCallSignalingTransport;
using testing::FakePeerConnectionFactory;
using testing::observe;
using Disposition = CallMediaPhysicalMutationAdmissionDisposition;
using State = CallMediaPhysicalMutationAdmissionState;
using Snapshot = CallMediaPhysicalMutationAdmissionSnapshot;
using Lifecycle = CallPeerSessionOrdinaryMediaNegotiationLifecycle;

const QString kLocalUser = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
// Both constants are compared as whole snapshots, so a test that uses them pins the three flags as
// well as the state. Closed differs from open in the state and in the second flag.
const Snapshot kOpen{State::idle, false, false, false};
const Snapshot kClosed{State::disposed, false, true, false};
// No runtime ever issued it: the gate must not take it for the current one.
const CallMediaNegotiationPhysicalApplyEligibilityPtr kEligibility =
    std::make_shared<const CallMediaNegotiationPhysicalApplyEligibility>(nullptr, 2);

// The endpoint lease controller as readiness sees it; it counts who listens.
class FakeOwnershipSource final : public CallSignalingEndpointOwnershipSource {
public:
    // No test here assigns the snapshot, so readiness sees a default-constructed one throughout.
    CallSignalingEndpointOwnershipSnapshot currentSnapshot() const override { return snapshot; }
    std::function<void()> listen(std::function<void()> onChange) override {
        // Ids only count up and are not reused, so a remover called late or twice cannot erase a
        // listener added after its own.
        const int id = nextId++;
        listeners.emplace(id, std::move(onChange));
        // The remover holds a plain pointer to this fake, so the fake has to outlive the removers
        // it hands out. The fixture's shared pointer sees to that.
        return [this, id] {
            listeners.erase(id);
            // The entry is erased before the throw, so a failed removal still leaves the map
            // without that listener. The throw stands for a part whose cleanup reports an error.
            if (removalThrows) throw std::runtime_error("lease gone");
        };
    }

    CallSignalingEndpointOwnershipSnapshot snapshot;
    bool removalThrows = false;
    std::map<int, std::function<void()>> listeners;
    int nextId = 0;
};

// Gives the lifecycle fixture's engine a voice call with a single relay entry. The values only
// have to be enough to construct the engine.
CallRelayPeerConnectionConfiguration voiceConfiguration() {
    return CallRelayPeerConnectionConfiguration(
        CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user-secret"),
                            QStringLiteral("c2VjcmV0LWNyZWRlbnRpYWw="), QStringLiteral("2030-01-01T00:00:00.000Z")),
        DirectCallKind::voice);
}

// ---- Physical application --------------------------------------------------------------------------

TEST(CallMediaPhysicalApplicationCoordinatorTest, WithoutAnEligibilityAppliesNothingAndItsTerminalStopIsSettledEveryTime) {
    async::FakeClock clock;
    // One counter serves all four readers, so a single zero at the end proves that none of them
    // ran during the start, the pumps or the stops. It is declared before the coordinator because
    // the readers capture it by reference.
    int reads = 0;
    CallMediaPhysicalApplicationCoordinator::Dependencies dependencies;
    dependencies.callId = callId;
    dependencies.callRevision = 7;
    dependencies.callKind = DirectCallKind::video;
    dependencies.readPeerGeneration = [&reads] {
        ++reads;
        return std::int64_t{0};
    };
    dependencies.readHandleToken = [&reads] {
        ++reads;
        return std::shared_ptr<CallPeerHandleLifetimeToken>();
    };
    dependencies.readLocalVideoSender = [&reads] {
        ++reads;
        return CallPeerLocalVideoSenderMutationSelection::notReady();
    };
    dependencies.isSessionEnded = [&reads] {
        ++reads;
        return false;
    };
    const auto coordinator = CallMediaPhysicalApplicationCoordinator::create(std::move(dependencies));

    // Checked before the start and again after the pump, so neither creation nor a start without
    // an eligibility can leave an application marked as running.
    EXPECT_FALSE(coordinator->hasApplicationInProgress());
    coordinator->start();
    EXPECT_TRUE(coordinator->isStarted());
    clock.pump();
    EXPECT_FALSE(coordinator->hasApplicationInProgress());

    std::vector<std::shared_ptr<testing::Outcome<void>>> stops;
    // Three stops are requested with no pump between them, so the second and third arrive before
    // queued work could run. Each gets its own observer and has to settle without an error.
    for (int i = 0; i < 3; ++i) stops.push_back(observe(coordinator->beginTerminal()));
    // A fourth stop must come back already completed: this check runs before the next pump, so it
    // cannot lean on queued work.
    EXPECT_TRUE(coordinator->beginTerminal().isCompleted());
    clock.pump();
    for (const auto& stop : stops) EXPECT_TRUE(stop->done && !stop->error);
    EXPECT_FALSE(coordinator->hasApplicationInProgress());
    EXPECT_EQ(reads, 0) << "without an eligibility nothing reads the engine or the session";
}

TEST(CallMediaPhysicalApplicationCoordinatorTest, AStartAfterTheTerminalStopStartsNothing) {
    // Default dependencies are enough here, because the stop comes first and the later start has
    // to return before it marks itself started.
    const auto coordinator = CallMediaPhysicalApplicationCoordinator::create({});
    coordinator->beginTerminal();
    coordinator->start();
    EXPECT_FALSE(coordinator->isStarted());
    EXPECT_TRUE(coordinator->isTerminal());
}

// ---- Acknowledgement -------------------------------------------------------------------------------

class CallMediaApplicationAcknowledgementTest : public ::testing::Test {
public:
    void SetUp() override {
        repository = std::make_shared<testing::FakeDirectCallRepository>();
        // The id generator pads the number 1 with zeros to a width of 32, so each call it makes
        // yields the same text: "call-", thirty-one zeros and a 1.
        DirectCallController::Dependencies dependencies{
            .currentUserId = kLocalUser,
            .sessionGeneration = 1,
            .repository = repository,
            .callInvitedEvents = invited.stream(),
            .callUpdatedEvents = updated.stream(),
            .mediaClient = nullptr,
            .clientCallIdGenerator = [] { return QStringLiteral("call-%1").arg(1, 32, 10, QLatin1Char('0')); },
            .sessionIsCurrent = [] { return true; },
            .clock = &clock,
        };
        controller = std::make_unique<DirectCallController>(std::move(dependencies));
    }
    // Open repository requests are answered only after the controller is disposed, and the pump
    // then lets their continuations run while the fixture still exists. Tests that already
    // disposed the controller dispose it a second time here, so that has to be harmless.
    void TearDown() override {
        controller->dispose();
        repository->answerEverything();
        clock.pump();
    }

    // Returns an unstarted coordinator; the tests decide whether and when to start it. The owner
    // is a QPointer, so a test can pass an empty one, and it becomes null by itself if the
    // controller is destroyed.
    std::shared_ptr<CallMediaApplicationAcknowledgementCoordinator> make(QPointer<DirectCallController> owner) {
        return std::make_shared<CallMediaApplicationAcknowledgementCoordinator>(
            CallMediaApplicationAcknowledgementCoordinator::Dependencies{
                .callId = callId,
                .callRevision = 7,
                .currentUserId = kLocalUser,
                .callController = owner,
                .sessionIsCurrent = [] { return true; },
                .clock = &clock,
            });
    }

    // The controller and the coordinators receive the address of this clock. As the first member
    // it is destroyed last, after the controller that refers to it.
    async::FakeClock clock;
    std::shared_ptr<testing::FakeDirectCallRepository> repository;
    async::StreamController<formatting::Json> invited;
    async::StreamController<formatting::Json> updated;
    std::unique_ptr<DirectCallController> controller;
};

TEST_F(CallMediaApplicationAcknowledgementTest, EndsWithTheCallControllerOnceStarted) {
    // Both coordinators share the same controller and differ only in having been started, so the
    // different outcome below can come only from the start.
    auto started = make(controller.get());
    auto unstarted = make(controller.get());
    started->start();
    EXPECT_TRUE(started->isStarted());
    EXPECT_FALSE(started->isDisposed());
    EXPECT_EQ(started->snapshot().phase, CallMediaApplicationAcknowledgementPhase::idle);

    // There is no pump between this and the checks, so the started coordinator has to be disposed
    // within the controller's own dispose call.
    controller->dispose();
    EXPECT_TRUE(started->isDisposed());
    EXPECT_EQ(started->snapshot().phase, CallMediaApplicationAcknowledgementPhase::disposed);
    EXPECT_FALSE(unstarted->isDisposed()) << "only a started coordinator follows the controller";
}

TEST_F(CallMediaApplicationAcknowledgementTest, StartsDisposedWhenTheControllerIsAlreadyGoneOrDisposed) {
    struct Case {
        const char* name;
        // Runs inside the loop rather than while the table is built, so the controller is still
        // live until the second case disposes it.
        std::function<QPointer<DirectCallController>(CallMediaApplicationAcknowledgementTest&)> owner;
    };
    const std::vector<Case> cases = {
        {"no controller", [](auto&) { return QPointer<DirectCallController>(); }},
        {"disposed controller",
         [](auto& test) {
             // Dispose ends the controller without destroying it, so the pointer returned here is
             // not null. The coordinator has to notice the disposed state itself; a null check
             // would catch only the first case.
             test.controller->dispose();
             return QPointer<DirectCallController>(test.controller.get());
         }},
    };
    for (const auto& c : cases) {
        auto coordinator = make(c.owner(*this));
        coordinator->start();
        EXPECT_TRUE(coordinator->isDisposed()) << c.name;
        EXPECT_EQ(coordinator->snapshot().phase, CallMediaApplicationAcknowledgementPhase::disposed) << c.name;
    }
}

TEST_F(CallMediaApplicationAcknowledgementTest, ADisposedCoordinatorNeitherStartsNorOutlivesItsListener) {
    auto coordinator = make(controller.get());
    // Disposal before any start must stick: the start that follows may not set the started flag.
    coordinator->dispose();
    coordinator->start();
    EXPECT_FALSE(coordinator->isStarted());

    // Disposed after its start: the controller's later disposal must not reach it again, nor a
    // coordinator that is gone by then.
    auto gone = make(controller.get());
    gone->start();
    gone->dispose();
    // Drops the test's reference. If dispose had left its listener on the controller, the
    // controller's disposal below would call into a coordinator that no longer exists.
    gone.reset();
    auto alive = make(controller.get());
    alive->start();
    alive->dispose();
    // Reaches for both leftovers at once: the destroyed coordinator must not be touched, and the
    // one still held must simply remain disposed.
    controller->dispose();
    EXPECT_TRUE(alive->isDisposed());
}

// ---- Negotiation lifecycle -------------------------------------------------------------------------

const QString kCallerIdle = QStringLiteral("caller phase=idle revision=null outboundFailure=null generation=0");
// The callee text has a result field that the caller text lacks. Generation 0 is what both report
// until the backend has named one; after a reply of 5 the same text ends in generation=5.
const QString kCalleeIdle =
    QStringLiteral("callee phase=idle revision=null result=null outboundFailure=null generation=0");

// Each test begins with one unstarted lifecycle. Tests that loop over cases call renew for a new
// one, while the engine, transport, client and lease source stay the same.
class CallPeerSessionNegotiationLifecycleTest : public ::testing::Test {
public:
    // The throwing remover is switched off first, in case a failed assertion left it on. The
    // lifecycle goes before the engine it was built on. It is dereferenced without a check, so a
    // test that drops it has to put another in its place.
    void TearDown() override {
        ownership->removalThrows = false;
        observe(lifecycle->dispose());
        transport->failPending();
        clock.pump();
        observe(engine->dispose());
        clock.pump();
    }

    std::shared_ptr<CallPeerNegotiationCoordinator> coordinator() const { return lifecycle->negotiationCoordinator(); }
    // Only the lifecycle is replaced. The transport keeps the requests of earlier rounds, so a
    // test that searches them after a renew has to skip those already answered.
    void renew() {
        lifecycle = std::make_shared<Lifecycle>(nullptr, kLocalUser, engine, CallPeerSignalingOutboundBridge(client),
                                                ownership, client, clock);
    }
    // The order matters: disposal is requested first, so the requests failed next belong to a
    // negotiation that is already ending and do not surface as its own failure.
    void disposeAndSettle() {
        observe(lifecycle->dispose());
        transport->failPending();
        clock.pump();
    }

    // An error of another type gives an empty optional, which is unequal to every kind, so the
    // comparison fails with a readable message instead of dereferencing nothing.
    template<class E>
    static auto kindOf(const std::shared_ptr<testing::Outcome<void>>& outcome) {
        auto failure = errorAs<E>(outcome->error);
        return failure ? std::optional(failure->kind()) : std::nullopt;
    }

    // Declaration order is part of the setup: the client is built from the transport, the engine
    // from the factory, and the lifecycle from nearly all of them, so each must stand above its
    // users.
    async::FakeClock clock;
    std::shared_ptr<FakeCallSignalingTransport> transport = std::make_shared<FakeCallSignalingTransport>();
    std::shared_ptr<CallSignalingRealtimeClient> client = std::make_shared<CallSignalingRealtimeClient>(transport);
    std::shared_ptr<FakeOwnershipSource> ownership = std::make_shared<FakeOwnershipSource>();
    std::shared_ptr<FakePeerConnectionFactory> factory = std::make_shared<FakePeerConnectionFactory>();
    std::shared_ptr<CallPeerConnectionEngine> engine =
        std::make_shared<CallPeerConnectionEngine>(factory, voiceConfiguration());
    std::shared_ptr<Lifecycle> lifecycle = std::make_shared<Lifecycle>(
        nullptr, kLocalUser, engine, CallPeerSignalingOutboundBridge(client), ownership, client, clock);
};

TEST_F(CallPeerSessionNegotiationLifecycleTest, ConstructionStartsNothing) {
    // Pumped before the checks, so that work merely queued by the constructor would show up as
    // well.
    clock.pump();
    EXPECT_TRUE(transport->emits.empty());
    EXPECT_TRUE(ownership->listeners.empty());
    EXPECT_EQ(factory->creations, 0);
    ASSERT_NE(lifecycle->subscriberReadiness(), nullptr);
    ASSERT_NE(coordinator(), nullptr);
    ASSERT_NE(lifecycle->physicalMutationGate(), nullptr);
    EXPECT_EQ(lifecycle->callerRuntime(), nullptr);
    EXPECT_EQ(lifecycle->calleeRuntime(), nullptr);
    EXPECT_EQ(lifecycle->ordinaryNegotiationDiagnostic(), QStringLiteral("not constructed"));
    EXPECT_EQ(lifecycle->currentPeerGeneration(), 0);
    EXPECT_EQ(lifecycle->currentPhysicalApplyEligibility(), nullptr);
    EXPECT_EQ(lifecycle->physicalMutationAdmissionSnapshot(), kOpen);

    // The coordinator was left unstarted for the lifecycle's own start.
    auto result = observe(lifecycle->start(callId, 3, CallPeerNegotiationRole::callee));
    clock.pump();
    // A coordinator that construction had already started would refuse this start, and the result
    // would be done after the pump. Still pending means that this was its first start.
    EXPECT_FALSE(result->done);
}

TEST_F(CallPeerSessionNegotiationLifecycleTest, StartAnswersTheNegotiationResultWhichSettlesOnlyAtItsDisposal) {
    auto result = observe(lifecycle->start(callId, 3, CallPeerNegotiationRole::caller));
    clock.pump();
    EXPECT_FALSE(result->done) << "the result stays pending while the negotiation lives";

    auto disposal = observe(lifecycle->dispose());
    transport->failPending();
    clock.pump();
    EXPECT_TRUE(disposal->done && !disposal->error);
    EXPECT_TRUE(result->done);
    // The open requests were failed, yet no error arrives, because disposal came before them. The
    // same failure without a disposal ends the start with an error, as the next test shows.
    EXPECT_FALSE(result->error);
}

TEST_F(CallPeerSessionNegotiationLifecycleTest, ANegotiationThatFailsEndsStartWithItsOwnFailureBeforeAnyDisposal) {
    auto result = observe(lifecycle->start(callId, 3, CallPeerNegotiationRole::callee));
    clock.pump();
    ASSERT_FALSE(result->done);
    // The backend never answers the generation read: the negotiation fails and cleans up.
    transport->failPending();
    clock.pump();
    ASSERT_TRUE(result->done);
    ASSERT_NE(result->error, nullptr);
    EXPECT_EQ(CallPeerNegotiationFailure::of(result->error), nullptr) << "the signaling failure is passed on as it is";
    EXPECT_NE(errorAs<CallSignalingFailure>(result->error), std::nullopt);
    EXPECT_NE(lifecycle->calleeRuntime(), nullptr) << "the chain stays until the lifecycle is disposed";
}

TEST_F(CallPeerSessionNegotiationLifecycleTest, ARefusedFirstStartStillBuildsTheChainButOneAfterDisposalDoesNot) {
    using Kind = CallPeerNegotiationFailureKind;
    struct Case {
        const char* name;
        QString callId;
        std::int64_t revision;
        std::function<void(CallPeerSessionNegotiationLifecycleTest&)> before;
        Kind expected;
        // Tells whether the refused start is still expected to leave a caller runtime behind. It
        // also selects the diagnostic: the idle caller text if so, otherwise "disposed".
        bool builds;
    };
    // The large revision is 9007199254740992, which is 2^53 and so exactly one above the bound in
    // the case's name. The first three cases are refused for their arguments, the last for the
    // lifecycle's state.
    const std::vector<Case> cases = {
        {"bad call id", QStringLiteral("not-a-call"), 3, {}, Kind::invalidCallId, true},
        {"negative revision", callId, -1, {}, Kind::invalidExpectedRevision, true},
        {"revision past 2^53 - 1", callId, 9007199254740992, {}, Kind::invalidExpectedRevision, true},
        {"after disposal", callId, 3, [](auto& test) { observe(test.lifecycle->dispose()); }, Kind::disposed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused start leaves its runtime in place, so each case needs a new lifecycle or it
        // would find the chain of the case before.
        renew();
        // Most cases have no preparation, and calling an empty std::function would throw.
        if (c.before) c.before(*this);
        auto result = observe(lifecycle->start(c.callId, c.revision, CallPeerNegotiationRole::caller));
        clock.pump();
        ASSERT_TRUE(result->done);
        EXPECT_EQ(kindOf<CallPeerNegotiationFailure>(result), c.expected);
        EXPECT_EQ(lifecycle->callerRuntime() != nullptr, c.builds);
        EXPECT_EQ(lifecycle->calleeRuntime(), nullptr);
        EXPECT_EQ(lifecycle->ordinaryNegotiationDiagnostic(), c.builds ? kCallerIdle : QStringLiteral("disposed"));
        // In the last case this is a second disposal of the same lifecycle.
        disposeAndSettle();
    }
}

TEST_F(CallPeerSessionNegotiationLifecycleTest, BuildsOnlyTheRuntimeOfItsRoleOnceAndASecondStartIsRefused) {
    struct Case {
        CallPeerNegotiationRole role;
        bool caller;
        QString diagnostic;
    };
    const std::vector<Case> cases = {
        {CallPeerNegotiationRole::caller, true, kCallerIdle},
        {CallPeerNegotiationRole::callee, false, kCalleeIdle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toName(c.role).toStdString());
        renew();
        auto first = observe(lifecycle->start(callId, 3, c.role));
        EXPECT_EQ(lifecycle->callerRuntime() != nullptr, c.caller) << "built before start returned";
        EXPECT_EQ(lifecycle->calleeRuntime() != nullptr, !c.caller);
        clock.pump();
        EXPECT_EQ(lifecycle->ordinaryNegotiationDiagnostic(), c.diagnostic);
        // Kept so that identity can be compared after the second start. For the caller round,
        // callerRuntime must be the same pointer afterwards and calleeRuntime must still be null.
        const auto callerRuntime = lifecycle->callerRuntime();
        const auto calleeRuntime = lifecycle->calleeRuntime();

        // The other role's second start must neither rebuild nor add the other side's runtime.
        const auto other = c.caller ? CallPeerNegotiationRole::callee : CallPeerNegotiationRole::caller;
        auto second = observe(lifecycle->start(callId, 3, other));
        clock.pump();
        ASSERT_TRUE(second->done);
        EXPECT_EQ(kindOf<CallPeerNegotiationFailure>(second), CallPeerNegotiationFailureKind::alreadyStarted);
        EXPECT_EQ(lifecycle->callerRuntime(), callerRuntime);
        EXPECT_EQ(lifecycle->calleeRuntime(), calleeRuntime);
        EXPECT_FALSE(first->done) << "a refused second start leaves the first one running";

        // The first start has been pending up to here; disposing the lifecycle is what settles it.
        disposeAndSettle();
        EXPECT_TRUE(first->done);
        EXPECT_EQ(lifecycle->callerRuntime(), nullptr) << "disposal forgets the runtimes";
        EXPECT_EQ(lifecycle->calleeRuntime(), nullptr);
        EXPECT_EQ(lifecycle->ordinaryNegotiationDiagnostic(), QStringLiteral("disposed"));
    }
}

TEST_F(CallPeerSessionNegotiationLifecycleTest, PeerGenerationAndScreenScopeAreTheCoordinatorsOwn) {
    std::vector<CallMediaNegotiationPhysicalApplyEligibilityPtr> heard;
    auto remove = lifecycle->listenPhysicalApplyEligibility([&heard](const auto& value) { heard.push_back(value); });
    int scopeChanges = 0;
    auto removeScope = lifecycle->listenScreenScope([&scopeChanges] { ++scopeChanges; });
    // Compares against the coordinator's live values instead of constants, so the lifecycle cannot
    // pass with a stale copy. It runs at four moments, from before the start until after disposal.
    const auto check = [this](const char* when) {
        EXPECT_EQ(lifecycle->currentPeerGeneration(), coordinator()->peerGeneration()) << when;
        EXPECT_EQ(lifecycle->separateScreenScopeToken(), coordinator()->separateScreenScopeToken()) << when;
    };
    check("before start");
    observe(lifecycle->start(callId, 3, CallPeerNegotiationRole::caller));
    clock.pump();
    check("started");

    // The backend names the generation; the lifecycle reads it where the coordinator keeps it.
    std::shared_ptr<FakeCallSignalingTransport::Emit> query;
    // Picks the generation request out of everything sent; if there were several, the last one
    // would be kept.
    for (const auto& sent : transport->emits) {
        if (sent->event == QStringLiteral("call:signal:generation:get")) query = sent;
    }
    ASSERT_NE(query, nullptr);
    // Changes announced during the start are left out, so the later comparison counts only what
    // the reply causes.
    const int before = scopeChanges;
    // Completing the reply is followed by a pump before anything is read. Then 5 has to appear in
    // the getter, in the coordinator and at the end of the diagnostic text.
    query->reply.complete(formatting::Json{{"ok", true}, {"peerGeneration", 5}});
    clock.pump();
    EXPECT_EQ(lifecycle->currentPeerGeneration(), 5);
    check("generation known");
    EXPECT_GT(scopeChanges, before) << "screen sharing hears every ordinary negotiation change";
    EXPECT_EQ(lifecycle->ordinaryNegotiationDiagnostic(),
              QStringLiteral("caller phase=idle revision=null outboundFailure=null generation=5"));
    EXPECT_TRUE(heard.empty()) << "a state change of the negotiation leaves eligibility at none";

    // One listener is removed before disposal and the other after it, so both orders are
    // exercised.
    removeScope();
    disposeAndSettle();
    check("disposed");
    remove();
}

TEST_F(CallPeerSessionNegotiationLifecycleTest, ReportsNoEligibilityWithoutARenegotiationThenAnswersDisposed) {
    std::vector<CallMediaNegotiationPhysicalApplyEligibilityPtr> heard;
    auto remove = lifecycle->listenPhysicalApplyEligibility([&heard](const auto& value) { heard.push_back(value); });

    observe(lifecycle->start(callId, 3, CallPeerNegotiationRole::callee));
    clock.pump();
    EXPECT_EQ(lifecycle->currentPhysicalApplyEligibility(), nullptr);
    // The eligibility passed in is not null but foreign, so the refusal shows that the gate
    // compares it with the current one. The snapshot check after it shows that a refused attempt
    // leaves the gate open.
    EXPECT_EQ(lifecycle->tryAcquirePhysicalMutation(kEligibility), CallMediaPhysicalMutationAdmissionResult::notEligible());
    EXPECT_EQ(lifecycle->physicalMutationAdmissionSnapshot(), kOpen);

    auto disposal = observe(lifecycle->dispose());
    transport->failPending();
    clock.pump();
    EXPECT_TRUE(disposal->done && !disposal->error);
    EXPECT_EQ(lifecycle->currentPhysicalApplyEligibility(), nullptr);
    // The same argument was answered with notEligible before; once disposed, the gate reports
    // disposal instead.
    EXPECT_EQ(lifecycle->tryAcquirePhysicalMutation(kEligibility), CallMediaPhysicalMutationAdmissionResult::disposed());
    EXPECT_EQ(lifecycle->physicalMutationAdmissionSnapshot(), kClosed);
    EXPECT_TRUE(heard.empty()) << "eligibility never changed from none";

    // Removing after disposal, and removing twice, must both be harmless.
    remove();
    remove();
    int late = 0;
    // Listening after disposal still has to return a callable remover, and the new listener must
    // not be handed any value.
    auto lateRemove = lifecycle->listenPhysicalApplyEligibility([&late](const auto&) { ++late; });
    lateRemove();
    lateRemove();
    EXPECT_EQ(late, 0);
}

TEST_F(CallPeerSessionNegotiationLifecycleTest, DisposalEndsEveryPartOnceAndReturnsTheSameResult) {
    auto result = observe(lifecycle->start(callId, 3, CallPeerNegotiationRole::caller));
    clock.pump();
    // Taken before the disposal, because the lifecycle's accessor answers null afterwards and the
    // runtime's phase could no longer be read.
    const auto runtime = lifecycle->callerRuntime();
    auto first = lifecycle->dispose();
    auto firstOutcome = observe(first);
    // The gate closes with the call to dispose, not once the negotiation has drained.
    EXPECT_EQ(lifecycle->physicalMutationAdmissionSnapshot(), kClosed);
    EXPECT_EQ(lifecycle->tryAcquirePhysicalMutation(kEligibility).disposition, Disposition::disposed);
    EXPECT_EQ(runtime->snapshot().phase, CallMediaNegotiationRuntimePhase::disposed);
    // This disposal is requested while the first has not yet been pumped, the third after both
    // have settled. All of them have to complete without an error.
    auto second = observe(lifecycle->dispose());
    transport->failPending();
    clock.pump();
    auto third = observe(lifecycle->dispose());
    clock.pump();
    for (const auto& disposal : {firstOutcome, second, third}) EXPECT_TRUE(disposal->done && !disposal->error);
    EXPECT_TRUE(result->done && !result->error);

    // Both owned parts are really gone: each refuses a start as disposed.
    auto coordinatorStart = observe(coordinator()->start(callId, 3, CallPeerNegotiationRole::caller));
    // Both parts stay reachable through the disposed lifecycle, which lets the test ask each of
    // them directly.
    auto readinessStart = observe(lifecycle->subscriberReadiness()->start(callId));
    clock.pump();
    EXPECT_EQ(kindOf<CallPeerNegotiationFailure>(coordinatorStart), CallPeerNegotiationFailureKind::disposed);
    ASSERT_TRUE(readinessStart->done);
    EXPECT_NE(readinessStart->error, nullptr);
    EXPECT_EQ(lifecycle->physicalMutationAdmissionSnapshot(), kClosed);
}

TEST_F(CallPeerSessionNegotiationLifecycleTest, APartThatFailsToDisposeDoesNotKeepTheOthersFromIt) {
    for (const auto role : {CallPeerNegotiationRole::caller, CallPeerNegotiationRole::callee}) {
        SCOPED_TRACE(toName(role).toStdString());
        renew();
        observe(lifecycle->start(callId, 3, role));
        clock.pump();
        // Once the backend named the generation, readiness follows the endpoint lease.
        for (const auto& sent : transport->emits) {
            // The transport is shared by both rounds, so in the second one it still lists the
            // request answered in the first. Skipping completed replies avoids completing one
            // twice.
            if (sent->event == QStringLiteral("call:signal:generation:get") && !sent->reply.isCompleted()) {
                sent->reply.complete(formatting::Json{{"ok", true}, {"peerGeneration", 0}});
            }
        }
        clock.pump();
        // Guards the point of the test: with no listener registered there would be nothing to
        // remove, the throw would never happen and the disposal would succeed.
        ASSERT_FALSE(ownership->listeners.empty());
        // One of the two is null, depending on the role, hence the checks before their phases are
        // read.
        const auto caller = lifecycle->callerRuntime();
        const auto callee = lifecycle->calleeRuntime();
        // The readiness cannot stop listening to the endpoint lease: the coordinator's cleanup fails.
        ownership->removalThrows = true;
        auto disposal = observe(lifecycle->dispose());
        transport->failPending();
        clock.pump();
        ASSERT_TRUE(disposal->done);
        // The failure is reported through the disposal's result, while the gate and the runtime
        // below must have been ended all the same.
        EXPECT_EQ(kindOf<CallPeerNegotiationFailure>(disposal), CallPeerNegotiationFailureKind::childCleanup);
        EXPECT_TRUE(lifecycle->physicalMutationGate()->isDisposed());
        if (caller) EXPECT_EQ(caller->snapshot().phase, CallMediaNegotiationRuntimePhase::disposed);
        if (callee) EXPECT_EQ(callee->snapshot().phase, CallMediaCalleeRuntimePhase::disposed);
        // The lease source is shared with the next round, which has to start with removals that
        // work.
        ownership->removalThrows = false;
    }
}

TEST_F(CallPeerSessionNegotiationLifecycleTest, ALifecycleDroppedWhileItsCoordinatorStillNotifiesIsNotReached) {
    observe(lifecycle->start(callId, 3, CallPeerNegotiationRole::callee));
    clock.pump();
    // This reference keeps the coordinator alive after the lifecycle is gone, with its disposal
    // requested but not yet pumped.
    auto keptCoordinator = coordinator();
    auto disposal = observe(keptCoordinator->dispose());
    // Dropped before the pump, so whatever the coordinator still announces while it finishes comes
    // after the lifecycle's release. A callback holding a plain pointer to the lifecycle would
    // then reach a destroyed object.
    lifecycle.reset();
    transport->failPending();
    clock.pump();
    EXPECT_TRUE(disposal->done);
    // TearDown disposes the current lifecycle without a null check, so one has to be in place
    // again.
    renew();
}

}  // namespace
}  // namespace trivalo::calls
