/*
 * Drives a call negotiation coordinator by hand through start, offer and answer, leases, state
 * notices and disposal, with fakes for the transport, the peer connection handle and ownership. A
 * test feeds in replies and events in a chosen order, then reads the observed results, the events
 * emitted on the transport and the calls logged on the handle. A caller moves from the generation
 * reply through the subscriber acknowledgement, pair-ready and the recovery query to its offer,
 * while a callee answers without a recovery query. Results arrive asynchronously, so pump() or a
 * fixture helper has to run before an outcome means anything, and "pending" is itself an expected
 * outcome. A coordinator takes one start only, so tests that loop over cases build a new one or
 * call renew().
 */
#include "features/calls/data/call_peer_negotiation_coordinator.h"

#include "call_negotiation_test_fixture.h"

#include "fake_call_peer_connection.h"
#include "fake_call_signaling_transport.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_remote_signaling_coordinator.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace trivalo::calls {
namespace {

using testing::callId;
using testing::FakeCallSignalingTransport;
using testing::FakePeerConnectionFactory;
using testing::FakePeerConnectionHandle;
using testing::observe;
using testing::Outcome;
using Role = CallPeerNegotiationRole;
using TransportState = CallPeerConnectionTransportState;

// These texts are compared whole with textOf(), failure type prefix included, so rewording a
// message or renaming the failure type breaks the tests that use them.
const QString disposedText = QStringLiteral("CallPeerNegotiationFailure: Coordinator de negociacao encerrado.");
const QString alreadyStartedText = QStringLiteral("CallPeerNegotiationFailure: Uma negociacao inicial ja foi iniciada.");
const QString invalidCallIdText = QStringLiteral("CallPeerNegotiationFailure: Identificador de chamada invalido.");
const QString invalidRevisionText = QStringLiteral("CallPeerNegotiationFailure: Revisao esperada invalida.");
const QString childCleanupText = QStringLiteral("CallPeerNegotiationFailure: Falha ao encerrar signaling da negociacao.");
// Expected when readiness or the engine's connection ends although nobody disposed the
// coordinator; an end brought about by disposal gives "ok" instead.
const QString unexpectedCompletionText =
    QStringLiteral("CallPeerNegotiationFailure: Um fluxo de signaling terminou inesperadamente.");

using testing::acknowledged;
using testing::configuration;
using testing::FakeOwnershipSource;
using testing::textOf;

// Adds nothing to the shared fixture; it is the type that the fault functions in the case tables
// take by reference to reach the fakes and helpers.
class NegotiationTest : public testing::NegotiationFixture {};

// ---- Start and disposal --------------------------------------------------------------------------

TEST_F(NegotiationTest, RefusedStartsNeverRunAndLeaveTheCoordinatorStarted) {
    struct Case {
        const char* name;
        QString id;
        std::int64_t revision;
        QString expected;
    };
    // The bad ids sit at the edge of what is accepted: one is a digit short of 24, the other has
    // 24 characters but ends in "g", so a length check alone would let it through. Likewise
    // 9007199254740992 is 2^53, one above the value accepted at the end of this test.
    const Case cases[] = {
        {"id of 23 digits", QStringLiteral("65a1f0c2b3d4e5f60718293"), 1, invalidCallIdText},
        {"id with a non-hexadecimal digit", QStringLiteral("65a1f0c2b3d4e5f60718293g"), 1, invalidCallIdText},
        {"negative revision", callId, -1, invalidRevisionText},
        {"revision above 2^53 - 1", callId, 9007199254740992, invalidRevisionText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own coordinator because even a refused start uses up the single one.
        // It also gets its own readiness: disposing a coordinator disposes the readiness it was
        // given, and the fixture's must stay usable for the accepted start after the loop.
        auto fresh = std::make_shared<CallPeerNegotiationCoordinator>(
            engine, CallPeerSignalingOutboundBridge(client), client,
            std::make_shared<CallSignalingSubscriberReadinessCoordinator>(ownership, client));
        auto refused = observe(fresh->start(c.id, c.revision, Role::caller));
        pump();
        EXPECT_EQ(textOf(refused), c.expected);
        // The arguments are valid this time, so the refusal can only come from the earlier start
        // and not from validation.
        auto again = observe(fresh->start(callId, 1, Role::caller));
        pump();
        EXPECT_EQ(textOf(again), alreadyStartedText);
        // The transport is shared by all cases, so an event emitted in an earlier case would show
        // up here as well.
        EXPECT_TRUE(emitted().isEmpty());
        auto disposed = observe(fresh->dispose());
        pump();
        EXPECT_EQ(textOf(disposed), QStringLiteral("ok"));
    }
    // The largest revision is still a revision.
    auto accepted = observe(coordinator->start(callId, 9007199254740991, Role::caller));
    pump();
    // The accepted start has only sent its generation query, which stays unanswered here, so its
    // result is still open.
    EXPECT_EQ(textOf(accepted), QStringLiteral("pending"));
    EXPECT_EQ(emitted(), QStringList{QStringLiteral("call:signal:generation:get")});
}

TEST_F(NegotiationTest, RefusedCoordinatorStillDisposesItsReadinessOnDisposal) {
    auto refused = observe(coordinator->start(QStringLiteral("not-an-id"), 1, Role::caller));
    auto disposed = observe(coordinator->dispose());
    pump();
    EXPECT_EQ(textOf(refused), invalidCallIdText);
    EXPECT_EQ(textOf(disposed), QStringLiteral("ok"));
    // Readiness was never started by the refused run, so its own refusal to start now is the
    // evidence that the coordinator disposed it.
    auto readinessStart = observe(readiness->start(callId));
    pump();
    EXPECT_EQ(exceptionText(readinessStart->error),
              QStringLiteral("CallSignalingSubscriberReadinessFailure: Readiness de signaling encerrada."));
}

TEST_F(NegotiationTest, DisposalIsOneResultAndEndsTheLifecycleNormally) {
    auto lifecycle = start(Role::caller);
    // Answering the generation puts the run midway, with the subscriber step still open, so the
    // disposal interrupts real work. The lifecycle must still end with "ok", because a requested
    // disposal is not a failure.
    answerGeneration();
    auto first = coordinator->dispose();
    auto second = coordinator->dispose();
    auto firstOutcome = observe(first);
    auto secondOutcome = observe(second);
    pump();
    EXPECT_EQ(textOf(firstOutcome), QStringLiteral("ok"));
    EXPECT_EQ(textOf(secondOutcome), QStringLiteral("ok"));
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("ok"));
    auto late = observe(coordinator->start(callId, 1, Role::caller));
    pump();
    EXPECT_EQ(textOf(late), disposedText);
    // Nothing more is asked by a disposed negotiation.
    pairReady();
    EXPECT_FALSE(emitted().contains(QStringLiteral("call:signal:recovery:get")));
}

// Disposal is idempotent, so an owner may ask for it from every change it hears, the changes the
// disposal itself announces included.
TEST_F(NegotiationTest, ListenerThatDisposesOnEveryChangeGetsTheOneDisposal) {
    auto lifecycle = settledCaller();
    // The listener is never removed and may be called after this body has ended, so what it writes
    // to is held by shared pointers and not by references to locals.
    auto asked = std::make_shared<std::vector<std::shared_ptr<Outcome<void>>>>();
    auto calls = std::make_shared<int>(0);
    // The coordinator holds on to its listeners, so a strong pointer captured in one would form a
    // cycle and keep the coordinator alive.
    const std::weak_ptr<CallPeerNegotiationCoordinator> weak = coordinator;
    coordinator->listenOrdinaryMediaNegotiationState([weak, asked, calls] {
        const auto self = weak.lock();
        // Bounded, so that a disposal that keeps asking ends the test instead of the stack.
        if (self && *calls < 16) {
            ++*calls;
            asked->push_back(observe(self->dispose()));
        }
    });
    auto first = observe(coordinator->dispose());
    pump();
    // The outer disposal announces one change, the listener asks again and receives the disposal
    // already under way, and that nested request announces nothing. The count therefore stops at
    // 1, far from the bound of 16.
    EXPECT_EQ(*calls, 1) << "every disposal announced a change that asked for another one";
    for (const auto& outcome : *asked) EXPECT_EQ(textOf(outcome), QStringLiteral("ok"));
    EXPECT_EQ(textOf(first), QStringLiteral("ok"));
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("ok"));
}

TEST_F(NegotiationTest, StartAfterDisposalIsRefused) {
    auto disposed = observe(coordinator->dispose());
    // No pump() runs between the two calls: disposal shuts out new starts from the moment it is
    // requested, not from when its result completes.
    auto late = observe(coordinator->start(callId, 1, Role::callee));
    pump();
    EXPECT_EQ(textOf(disposed), QStringLiteral("ok"));
    EXPECT_EQ(textOf(late), disposedText);
    EXPECT_TRUE(emitted().isEmpty());
}

TEST_F(NegotiationTest, SocketDownAtStartFailsWithTheDisconnection) {
    transport->socketConnected = false;
    auto lifecycle = start(Role::caller);
    // The disconnection's own text comes through, without the negotiation failure prefix that the
    // validation errors carry.
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("Socket desconectada."));
    EXPECT_TRUE(emitted().isEmpty());
}

// A failed cleanup after a disposal that followed no failure must still end start()'s result:
// the session's teardown waits on it.
TEST_F(NegotiationTest, CleanupFailureOnDisposalEndsTheLifecycleWithTheCleanupFailure) {
    auto lifecycle = start(Role::caller);
    answerGeneration();
    acknowledgeSubscriber();
    // Armed only after the subscriber acknowledgement, so that start-up succeeds and the fault
    // strikes during cleanup alone.
    ownership->removalThrows = true;
    auto disposed = observe(coordinator->dispose());
    pump();
    EXPECT_EQ(textOf(disposed), childCleanupText);
    EXPECT_EQ(textOf(lifecycle), childCleanupText);
}

TEST_F(NegotiationTest, CleanupFailureAfterAFailureKeepsTheFirstFailureForTheLifecycle) {
    auto lifecycle = start(Role::caller);
    answerGeneration();
    acknowledgeSubscriber();
    ownership->removalThrows = true;
    transportState(TransportState::closed);
    // The lifecycle has already ended with the first cause by now. The later cleanup failure can
    // only be reported by the disposal, so the two results carry different errors.
    EXPECT_EQ(textOf(lifecycle), unexpectedCompletionText);
    auto disposed = observe(coordinator->dispose());
    pump();
    EXPECT_EQ(textOf(disposed), childCleanupText);
}

// ---- Caller and callee runs ----------------------------------------------------------------------

TEST_F(NegotiationTest, CallerOffersOnlyOnceBothSidesAreSubscribedAndAppliesTheAnswerAfterItsOffer) {
    // A held call stays unanswered until handle->answer(). That opens the gap between asking for
    // the local description and having it applied, which is where an early remote answer has to
    // wait.
    handle->replies[QStringLiteral("setLocalDescription")] = testing::Reply::hold;
    auto lifecycle = start(Role::caller);
    // Other tests run with generation 0; using 4 shows that the number from the server reaches
    // both peerGeneration() and the outgoing offer, and is not just a default.
    answerGeneration(4);
    EXPECT_EQ(coordinator->peerGeneration(), 4);
    EXPECT_EQ(emitted(), (QStringList{QStringLiteral("call:signal:generation:get"),
                                      QStringLiteral("call:signal:subscriber-ready")}));
    acknowledgeSubscriber();
    // The acknowledgement covers this side's subscription only. Pair-ready is what opens the way
    // to the recovery query and, after that, the offer.
    EXPECT_EQ(pendingEmit(QStringLiteral("call:signal:recovery:get")), nullptr) << "asked before pair-ready";
    pairReady();
    answerRecovery();
    EXPECT_EQ(negotiationLog(), (QStringList{QStringLiteral("createOffer"), QStringLiteral("setLocalDescription")}));
    // The answer comes early: it waits until the offer is in place.
    inbound(description("answer", 4));
    EXPECT_EQ(negotiationLog(), (QStringList{QStringLiteral("createOffer"), QStringLiteral("setLocalDescription")}));
    ASSERT_TRUE(handle->answer(QStringLiteral("setLocalDescription")));
    pump();
    // The waiting answer is applied without being delivered a second time, as the next step after
    // the local description completes.
    EXPECT_EQ(negotiationLog(), (QStringList{QStringLiteral("createOffer"), QStringLiteral("setLocalDescription"),
                                             QStringLiteral("setRemoteDescription")}));
    const auto offer = pendingEmit(QStringLiteral("call:signal"));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->payload.at("signal").at("type"), "offer");
    EXPECT_EQ(offer->payload.at("signal").at("peerGeneration"), 4);
    acknowledgeSignal();
    // A finished exchange does not complete start()'s result. It stands for the whole negotiation
    // and ends only on disposal or failure.
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
}

TEST_F(NegotiationTest, CallerSendsTheSameOfferAgainOnlyAfterReadinessReturns) {
    handle->replies[QStringLiteral("createOffer")] = testing::Reply::hold;
    start(Role::caller);
    answerGeneration();
    becomeReady();
    answerRecovery();
    ASSERT_EQ(handle->calls(QStringLiteral("createOffer")), 1);
    // Ownership moves to a new epoch while the offer is being created.
    ownership->set(true, 2);
    pump();
    ASSERT_TRUE(handle->answer(QStringLiteral("createOffer")));
    pump();
    // The offer now exists but readiness has lapsed, so it is neither applied locally nor sent.
    EXPECT_EQ(handle->calls(QStringLiteral("setLocalDescription")), 0);
    EXPECT_EQ(pendingEmit(QStringLiteral("call:signal")), nullptr);
    becomeReady();
    // Still one createOffer call after readiness returns: the offer made earlier is kept and
    // carried on, not created anew.
    EXPECT_EQ(handle->calls(QStringLiteral("createOffer")), 1);
    EXPECT_EQ(handle->calls(QStringLiteral("setLocalDescription")), 1);
    const auto offer = pendingEmit(QStringLiteral("call:signal"));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->payload.at("signal").at("sdp"), "offer");
    acknowledgeSignal();
}

TEST_F(NegotiationTest, PendingRecoveryRequestAtTheFirstRunSendsNoOffer) {
    struct Case {
        const char* name;
        Json request;
        bool available;  // once connected: false while the recovery stays queued
    };
    // The run is at revision 1 and generation 0. A request for {1, 0} matches and stays queued,
    // which blocks ordinary negotiation; {2, 0} and {1, 1} do not match, so nothing stays queued
    // and it becomes available. In all three cases the mere presence of a request suppresses the
    // first offer.
    const Case cases[] = {
        {"same revision and generation", Json{{"callRevision", 1}, {"peerGeneration", 0}}, false},
        {"another revision", Json{{"callRevision", 2}, {"peerGeneration", 0}}, true},
        {"another generation", Json{{"callRevision", 1}, {"peerGeneration", 1}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        auto lifecycle = start(Role::caller);
        answerGeneration();
        becomeReady();
        answerRecovery(c.request);
        // Availability also needs a connected transport. Connecting it here leaves the queued
        // recovery as the reason for the one false result.
        transportState(TransportState::connected);
        EXPECT_EQ(handle->calls(QStringLiteral("createOffer")), 0);
        EXPECT_EQ(pendingEmit(QStringLiteral("call:signal")), nullptr);
        EXPECT_EQ(coordinator->isOrdinaryMediaNegotiationAvailable(), c.available);
        EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
    }
}

TEST_F(NegotiationTest, CalleeAnswersAfterReadinessAndAddsCandidatesOnlyAfterItsAnswer) {
    handle->replies[QStringLiteral("setLocalDescription")] = testing::Reply::hold;
    start(Role::callee);
    answerGeneration();
    // The offer and a candidate arrive before this side is ready: the offer is applied, nothing
    // is answered yet.
    inbound(description("offer"));
    inbound(candidate());
    EXPECT_EQ(negotiationLog(), QStringList{QStringLiteral("setRemoteDescription")});
    acknowledgeSubscriber();
    // The local acknowledgement alone is not enough for the callee either; createAnswer waits for
    // pair-ready.
    EXPECT_EQ(handle->calls(QStringLiteral("createAnswer")), 0);
    pairReady();
    EXPECT_EQ(negotiationLog(), (QStringList{QStringLiteral("setRemoteDescription"), QStringLiteral("createAnswer"),
                                             QStringLiteral("setLocalDescription")}));
    // The first candidate came before the answer existed, and this one comes while the answer is
    // still being applied. Both are kept and added once setLocalDescription completes, which gives
    // the two addRemoteCandidate entries at the end of the log.
    inbound(candidate());
    EXPECT_EQ(handle->calls(QStringLiteral("addRemoteCandidate")), 0);
    ASSERT_TRUE(handle->answer(QStringLiteral("setLocalDescription")));
    pump();
    EXPECT_EQ(negotiationLog(), (QStringList{QStringLiteral("setRemoteDescription"), QStringLiteral("createAnswer"),
                                             QStringLiteral("setLocalDescription"), QStringLiteral("addRemoteCandidate"),
                                             QStringLiteral("addRemoteCandidate")}));
    const auto answer = pendingEmit(QStringLiteral("call:signal"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->payload.at("signal").at("type"), "answer");
    acknowledgeSignal();
    // The callee never asks for a pending recovery request.
    EXPECT_FALSE(emitted().contains(QStringLiteral("call:signal:recovery:get")));
}

// ---- Failures of the parts it depends on ---------------------------------------------------------

TEST_F(NegotiationTest, AnEndThatNobodyAskedForFailsTheNegotiation) {
    struct Case {
        const char* name;
        std::function<void(NegotiationTest&)> end;
    };
    const Case cases[] = {
        {"readiness disposed by someone else", [](NegotiationTest& t) { t.readiness->dispose(); }},
        {"engine reports the connection closed", [](NegotiationTest& t) { t.transportState(TransportState::closed); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        auto lifecycle = settledCaller();
        // Shared, because the listener stays registered after this iteration's locals are gone.
        auto heard = std::make_shared<int>(0);
        coordinator->listenOrdinaryMediaNegotiationState([heard] { ++*heard; });
        c.end(*this);
        pump();
        EXPECT_EQ(textOf(lifecycle), unexpectedCompletionText);
        // A lower bound, since the test requires that the failure is announced but does not fix
        // how many notices it takes.
        EXPECT_GE(*heard, 1);
        EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());
        // After a failure the disposal joins the cleanup that already ran.
        auto disposed = observe(coordinator->dispose());
        pump();
        EXPECT_EQ(textOf(disposed), QStringLiteral("ok"));
        // Read a second time on purpose: the successful disposal must not replace the failure that
        // ended the lifecycle.
        EXPECT_EQ(textOf(lifecycle), unexpectedCompletionText);
    }
}

TEST_F(NegotiationTest, FailuresOfWhatItWaitsOnBecomeTheNegotiationFailure) {
    struct Case {
        const char* name;
        std::function<void(NegotiationTest&)> fault;
        // An empty text means that the failure is checked by its type instead of its wording.
        QString expected;
    };
    const Case cases[] = {
        {"generation query unanswered",
         [](NegotiationTest& t) {
             t.pendingEmit(QStringLiteral("call:signal:generation:get"))
                 ->reply.completeError(std::make_exception_ptr(conversations::RealtimeAckTimeoutException()));
         },
         QStringLiteral("Tempo limite do ACK excedido.")},
        {"readiness fails",
         [](NegotiationTest& t) {
             t.answerGeneration();
             // The order matters: the generation is answered while ownership can still be read,
             // then reads are made to throw, and the move to epoch 2 makes readiness run into that
             // fault.
             t.ownership->readThrows = true;
             t.ownership->set(true, 2);
         },
         QStringLiteral("CallSignalingSubscriberReadinessFailure: Readiness de signaling indisponivel.")},
        {"engine state stream fails",
         [](NegotiationTest& t) {
             t.answerGeneration();
             t.handle->states->controller.addError(std::make_exception_ptr(std::runtime_error("states")));
         },
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        auto lifecycle = start(Role::caller);
        c.fault(*this);
        pump();
        ASSERT_TRUE(lifecycle->done);
        if (c.expected.isEmpty()) {
            // The engine's own failure, whatever its text: the handle's error never passes.
            EXPECT_TRUE(testing::errorAs<CallPeerConnectionFailure>(lifecycle->error));
        } else {
            EXPECT_EQ(textOf(lifecycle), c.expected);
        }
        // Each fault strikes before both sides are ready, so no offer may have been started in any
        // case.
        EXPECT_EQ(handle->calls(QStringLiteral("createOffer")), 0);
    }
}

TEST_F(NegotiationTest, ChildFailureBecomesTheNegotiationFailure) {
    auto lifecycle = settledCaller();
    // A second answer for the same generation ends the remote child.
    inbound(description("answer"));
    ASSERT_TRUE(lifecycle->done);
    // The remote child's failure arrives with its own type and kind, not wrapped in a negotiation
    // failure, so callers can tell the cause apart.
    const auto failure = testing::errorAs<CallPeerRemoteSignalingFailure>(lifecycle->error);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), CallPeerRemoteSignalingFailureKind::duplicateDescription);
    EXPECT_EQ(coordinator->tryAcquireOrdinaryMediaNegotiation(0), nullptr);
}

// ---- Leases --------------------------------------------------------------------------------------

TEST_F(NegotiationTest, NoLeaseWhileTheGenerationIsBeingNegotiated) {
    handle->replies[QStringLiteral("setLocalDescription")] = testing::Reply::hold;
    start(Role::caller);
    // Connected from the start, so that none of the refusals below can be put down to the
    // transport.
    transportState(TransportState::connected);
    answerGeneration();
    becomeReady();
    // Both sides are ready here, but the recovery query is unanswered, and until the first offer
    // is decided neither kind of lease is given.
    EXPECT_EQ(ordinary(), nullptr);
    EXPECT_EQ(physical(), nullptr);
    answerRecovery();
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable()) << "offer not yet applied";
    EXPECT_EQ(coordinator->separateScreenScopeToken(), nullptr);
    ASSERT_TRUE(handle->answer(QStringLiteral("setLocalDescription")));
    pump();
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_NE(ordinary(), nullptr);
}

TEST_F(NegotiationTest, OrdinaryAndPhysicalLeasesExcludeEachOther) {
    settledCaller();
    // The current generation is 0, so a request made for generation 1 is turned away even though
    // no lease is held.
    EXPECT_EQ(ordinary(1), nullptr) << "another generation";
    auto renegotiation = ordinary();
    ASSERT_TRUE(renegotiation);
    EXPECT_TRUE(renegotiation->isCurrent());
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_EQ(ordinary(), nullptr);
    EXPECT_EQ(physical(), nullptr);
    renegotiation->release();
    EXPECT_FALSE(renegotiation->isCurrent());
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());

    // The same exclusion seen from the other side: a held physical lease blocks a second physical
    // lease as well as an ordinary one.
    auto mutation = physical();
    ASSERT_TRUE(mutation);
    EXPECT_TRUE(mutation->isCurrent());
    EXPECT_EQ(physical(), nullptr);
    EXPECT_EQ(ordinary(), nullptr);
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());
    mutation->release();
    EXPECT_FALSE(mutation->isCurrent());
    EXPECT_TRUE(mutation->released().isCompleted());
    auto next = ordinary();
    ASSERT_TRUE(next);
    // An old lease given back again changes nothing for the new one.
    renegotiation->release();
    EXPECT_TRUE(next->isCurrent());
}

TEST_F(NegotiationTest, PhysicalLeaseNeedsTheEnginesCurrentHandle) {
    settledCaller();
    // A real token that does not belong to the engine's handle. Refusing it shows that the token
    // is compared by identity and not merely checked for null.
    auto foreign = std::make_shared<CallPeerHandleLifetimeToken>();
    EXPECT_EQ(coordinator->tryAcquirePhysicalMediaMutation(foreign, 0), nullptr);
    EXPECT_EQ(coordinator->tryAcquirePhysicalMediaMutation(nullptr, 0), nullptr);
    EXPECT_EQ(physical(1), nullptr);
    EXPECT_EQ(coordinator->separateScreenScopeToken(), engine->currentHandleToken());
    auto mutation = physical();
    ASSERT_TRUE(mutation);
    // Closing the engine takes away the handle that the lease was granted for. The holder learns
    // of it through invalidated() without having to poll isCurrent().
    engine->close();
    pump();
    EXPECT_FALSE(mutation->isCurrent());
    EXPECT_TRUE(mutation->invalidated().isCompleted());
    EXPECT_EQ(coordinator->separateScreenScopeToken(), nullptr);
}

// The holder keeps the only reference besides the coordinator's and lets it go as soon as it hears
// that the lease was given back, while release() is still running.
TEST_F(NegotiationTest, PhysicalLeaseReleaseSurvivesItsHolderLettingGoOnTheChange) {
    settledCaller();
    auto held = coordinator->tryAcquirePhysicalMediaMutation(engine->currentHandleToken(), 0);
    ASSERT_TRUE(held);
    // The listener captures a local by reference, so it has to be removed before the test body
    // ends; remove() below does that.
    auto remove = coordinator->listenOrdinaryMediaNegotiationState([&held] {
        if (held && held->isReleased()) held.reset();
    });
    // The listener empties the held pointer in the middle of release(), so the call goes through a
    // plain reference. That reference must not be used afterwards, because the lease may be gone;
    // the checks that follow look only at the pointer and the coordinator.
    CallPeerPhysicalMediaMutationLease& lease = *held;
    lease.release();
    pump();
    EXPECT_EQ(held, nullptr);
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    remove();
    // Disposal has no lease to wait for.
    auto disposed = observe(coordinator->dispose());
    pump();
    EXPECT_EQ(textOf(disposed), QStringLiteral("ok"));
}

TEST_F(NegotiationTest, LeasesStopBeingCurrentWhenWhatTheyRelyOnIsLost) {
    struct Case {
        const char* name;
        std::function<void(NegotiationTest&)> lose;
    };
    // Each entry takes away one condition and leaves the others standing. Ownership, for instance,
    // is lost within the same epoch 1, so the loss itself and not an epoch change has to make the
    // lease stale.
    const Case cases[] = {
        {"transport disconnected", [](NegotiationTest& t) { t.transportState(TransportState::disconnected); }},
        {"socket went down", [](NegotiationTest& t) { t.transport->disconnectedEvents.add(RealtimeSignal{}); }},
        {"ownership lost", [](NegotiationTest& t) { t.ownership->set(false, 1); }},
    };
    for (const bool physicalLease : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (physicalLease ? ", physical" : ", ordinary"));
            renew();
            settledCaller();
            // Shared: the listener outlives this iteration until the next one disposes the call.
            auto heard = std::make_shared<int>(0);
            coordinator->listenOrdinaryMediaNegotiationState([heard] { ++*heard; });
            if (physicalLease) {
                auto mutation = physical();
                ASSERT_TRUE(mutation);
                auto invalidated = observe(mutation->invalidated());
                pump();
                // Checked before the loss, so that a completion seen afterwards can be attributed
                // to the loss.
                EXPECT_FALSE(invalidated->done);
                c.lose(*this);
                pump();
                EXPECT_TRUE(invalidated->done);
                EXPECT_FALSE(mutation->isCurrent());
            } else {
                auto renegotiation = ordinary();
                ASSERT_TRUE(renegotiation);
                c.lose(*this);
                pump();
                EXPECT_FALSE(renegotiation->isCurrent());
            }
            // At least two notices: one for taking the lease, one for losing what it relied on.
            EXPECT_GE(*heard, 2);
            EXPECT_EQ(coordinator->separateScreenScopeToken(), nullptr);
        }
    }
}

TEST_F(NegotiationTest, FailureMakesEveryLeaseStale) {
    auto lifecycle = settledCaller();
    auto renegotiation = ordinary();
    ASSERT_TRUE(renegotiation);
    transportState(TransportState::closed);
    EXPECT_FALSE(renegotiation->isCurrent());
    // Giving back a lease that is already stale must be harmless and must not reopen negotiation,
    // which is why the next request still returns null.
    renegotiation->release();
    EXPECT_EQ(ordinary(), nullptr);
    EXPECT_EQ(textOf(lifecycle), unexpectedCompletionText);
}

TEST_F(NegotiationTest, DisposalWaitsForTheHeldPhysicalLease) {
    auto lifecycle = settledCaller();
    auto mutation = physical();
    ASSERT_TRUE(mutation);
    auto disposed = observe(coordinator->dispose());
    pump();
    // The lease turns stale as soon as disposal begins, which tells the holder to stop, yet the
    // disposal still waits until the lease is actually given back.
    EXPECT_FALSE(mutation->isCurrent());
    EXPECT_EQ(textOf(disposed), QStringLiteral("pending"));
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("pending"));
    EXPECT_TRUE(readiness->currentReadyToken()) << "readiness disposed under a running media change";
    // The release is what lets the disposal go on: readiness is disposed only now, and then both
    // the disposal and start()'s result complete.
    mutation->release();
    pump();
    EXPECT_EQ(textOf(disposed), QStringLiteral("ok"));
    EXPECT_EQ(textOf(lifecycle), QStringLiteral("ok"));
    EXPECT_FALSE(readiness->currentReadyToken());
}

// ---- State notification --------------------------------------------------------------------------

TEST_F(NegotiationTest, EveryListenerHearsAChangeEvenWhenOneThrows) {
    settledCaller();
    QStringList heard;
    auto removeFirst = coordinator->listenOrdinaryMediaNegotiationState([&heard] {
        heard << QStringLiteral("first");
        throw std::runtime_error("listener fault");
    });
    auto removeSecond = coordinator->listenOrdinaryMediaNegotiationState([&heard] { heard << QStringLiteral("second"); });
    auto lease = ordinary();
    ASSERT_TRUE(lease);
    // An exact list, not a lower bound: taking a lease is one change, and listeners hear it in the
    // order they registered, with the throw from the first one contained.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    removeSecond();
    // Removing the same listener twice has no further effect and leaves the other one registered,
    // as the release below shows.
    removeSecond();
    heard.clear();
    lease->release();
    EXPECT_EQ(heard, QStringList{QStringLiteral("first")});
    removeFirst();
}

TEST_F(NegotiationTest, NothingIsRegisteredAfterDisposal) {
    settledCaller();
    // A held media change keeps the disposal waiting, and its release still tells the listeners.
    auto mutation = physical();
    ASSERT_TRUE(mutation);
    int before = 0;
    auto removeBefore = coordinator->listenOrdinaryMediaNegotiationState([&before] { ++before; });
    coordinator->dispose();
    pump();
    int heard = 0;
    auto remove = coordinator->listenOrdinaryMediaNegotiationState([&heard] { ++heard; });
    // Disposal may already have announced a change, so the count restarts here and covers only
    // what comes from the release onwards.
    before = 0;
    mutation->release();
    pump();
    // This is the control for the test: the earlier listener did hear a change, so the zero for
    // the late listener means that it was never registered and not that nothing was announced.
    EXPECT_GE(before, 1);
    transportState(TransportState::connected);
    // Registering after disposal still hands back a remover, and calling it must do no harm.
    remove();
    removeBefore();
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(ordinary(), nullptr);
}

}  // namespace
}  // namespace trivalo::calls
