/*
 * Exercises the gate that decides whether a physical media change may start, by driving it between
 * a fake eligibility source and the coordinator of the negotiation fixture. A test publishes an
 * eligibility object in the source, asks the gate for a lease on that object, and checks the
 * disposition, the identity and the gate's snapshot. Hooks in the fake run code in the middle of a
 * gate call, which makes changes and nested calls happen at exact moments. Held leases have to be
 * released before a disposal can complete, so the tests and the teardown release first and then
 * pump.
 */
#include "features/calls/data/call_media_physical_mutation_admission.h"

#include "call_negotiation_test_fixture.h"

#include "features/calls/data/call_peer_negotiation_coordinator.h"
#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::callId;
using testing::observe;
using Disposition = CallMediaPhysicalMutationAdmissionDisposition;
using State = CallMediaPhysicalMutationAdmissionState;
using Snapshot = CallMediaPhysicalMutationAdmissionSnapshot;
using EligibilityPtr = CallMediaNegotiationPhysicalApplyEligibilityPtr;

// Evidence as the gate reads it; which step results proved it does not matter here.
class TestEvidence final : public CallMediaNegotiationCompletionEvidence {
public:
    // Role, handle token, generation and revision vary between tests. The two event ids and the
    // video mode are fixed here and repeated as literals in the identity test, so both places must
    // change together.
    TestEvidence(CallMediaNegotiationEndpointRole role, std::shared_ptr<CallPeerHandleLifetimeToken> token,
                 std::int64_t peerGeneration, std::int64_t mediaRevision)
        : CallMediaNegotiationCompletionEvidence({callId, peerGeneration, mediaRevision}, 1, DirectCallMediaMode::video,
                                                 std::move(token), QStringLiteral("123e4567-e89b-42d3-a456-000000000001"),
                                                 QStringLiteral("123e4567-e89b-42d3-a456-000000000002"),
                                                 QStringLiteral("fingerprint")),
          _role(role) {}
    CallMediaNegotiationEndpointRole role() const override { return _role; }

private:
    CallMediaNegotiationEndpointRole _role;
};

// The lifecycle as the gate sees it: a current eligibility and its listeners.
class FakeEligibilitySource final : public CallPeerSessionPhysicalApplyEligibilitySource {
public:
    EligibilityPtr currentPhysicalApplyEligibility() const override {
        // The failure wins over the hook: with readThrows set, onRead does not run.
        if (readThrows) throw std::runtime_error("eligibility unreadable");
        // Runs before the return, so a hook that calls set() changes what this very read answers.
        if (onRead) onRead();
        return current;
    }
    std::function<void()> listenPhysicalApplyEligibility(CallMediaPhysicalApplyEligibilityListener listener) override {
        // Ids are not reused, so a late removal call cannot erase a newer listener.
        const int id = nextId++;
        listeners.emplace(id, std::move(listener));
        return [this, id] {
            // The erase comes before the throw, so a failing removal still leaves no listener
            // behind.
            listeners.erase(id);
            if (removalThrows) throw std::runtime_error("listener gone");
        };
    }
    void set(EligibilityPtr next) {
        current = std::move(next);
        // Listeners may remove themselves while being called, which would invalidate an iterator
        // over the live map. Iterating a copy avoids that, but a listener removed during the loop
        // is still called in that round.
        const auto copy = listeners;
        for (const auto& [id, listener] : copy) listener(current);
    }

    // Assigning this directly changes the answer without telling listeners; set() does both. Tests
    // choose between them depending on whether the gate should be notified.
    EligibilityPtr current;
    std::function<void()> onRead;
    bool readThrows = false;
    bool removalThrows = false;
    std::map<int, CallMediaPhysicalApplyEligibilityListener> listeners;
    int nextId = 0;
};

class PhysicalMutationAdmissionTest : public testing::NegotiationFixture {
public:
    // Also called by hand from a test that needs a new gate per case; the assignment then replaces
    // the previous gate, which that test has already disposed.
    void SetUp() override {
        settledCaller();
        gate = CallMediaPhysicalMutationAdmissionGate::create(coordinator, source);
    }
    void TearDown() override {
        // A disposal stays pending while a lease is held, so the releases come first. Some tests
        // have already released their lease, so release() has to tolerate a second call.
        for (const auto& lease : leases) lease->release();
        source.removalThrows = false;
        observe(gate->dispose());
        pump();
        NegotiationFixture::TearDown();
    }

    EligibilityPtr eligibility(std::int64_t generation = 0, std::int64_t revision = 2,
                               CallMediaNegotiationEndpointRole role = CallMediaNegotiationEndpointRole::caller) {
        // Builds a new object on every call. Two calls with equal arguments therefore give
        // different pointers, which the tests use to show that the gate compares the object and
        // not its contents.
        return std::make_shared<const CallMediaNegotiationPhysicalApplyEligibility>(
            std::make_shared<const TestEvidence>(role, engine->currentHandleToken(), generation, revision), 1);
    }
    // The result's lease, kept for release at the end.
    CallMediaPhysicalMutationAdmissionResult acquire(const EligibilityPtr& requested) {
        auto result = gate->tryAcquirePhysicalMutation(requested);
        // The vector shares ownership, so a lease stays held after a test drops its result, until
        // someone calls release().
        if (result.lease) leases.push_back(result.lease);
        return result;
    }
    Snapshot snapshot() const { return gate->physicalMutationAdmissionSnapshot(); }

    // Declared before the gate so that it is destroyed after it: the removal function handed to
    // the gate captures a raw pointer to this source.
    FakeEligibilitySource source;
    std::shared_ptr<CallMediaPhysicalMutationAdmissionGate> gate;
    std::vector<std::shared_ptr<CallMediaPhysicalMutationAdmissionLease>> leases;
};

TEST_F(PhysicalMutationAdmissionTest, AdmitsOnlyTheCurrentEligibilityObjectUnderTheCoordinatorsLease) {
    struct Case {
        const char* name;
        // Prepares the world and answers the eligibility asked for.
        std::function<EligibilityPtr(PhysicalMutationAdmissionTest&)> arrange;
        Disposition expected;
    };
    // All cases share one gate, so a refusal must leave it usable for the next case. The acquiring
    // case has to stay last, because the loop does not release its lease.
    const std::vector<Case> cases = {
        {"no current eligibility", [](auto& t) { return t.eligibility(); }, Disposition::notEligible},
        {"an equal-looking other object",
         [](auto& t) {
             t.source.current = t.eligibility();
             return t.eligibility();
         },
         Disposition::staleEligibility},
        {"its peer handle ended",
         [](auto& t) {
             // A separate token, because ending the engine's own would also spoil the later cases.
             // The requested object is still the current one here, so the ended handle alone makes
             // it stale.
             auto token = std::make_shared<CallPeerHandleLifetimeToken>();
             t.source.current = std::make_shared<const CallMediaNegotiationPhysicalApplyEligibility>(
                 std::make_shared<const TestEvidence>(CallMediaNegotiationEndpointRole::caller, token, 0, 2), 1);
             token->invalidate();
             return t.source.current;
         },
         Disposition::staleEligibility},
        {"another peer generation: the coordinator refuses",
         [](auto& t) {
             // The object is current and its token is alive, so the gate has no reason to call it
             // stale. The fixture is at generation 0, and the mismatch surfaces as the
             // coordinator's refusal.
             t.source.current = t.eligibility(1);
             return t.source.current;
         },
         Disposition::busy},
        {"a renegotiation holds the ordinary lease",
         [](auto& t) {
             t.ordinary();
             t.source.current = t.eligibility();
             return t.source.current;
         },
         Disposition::busy},
        {"someone else holds the physical lease",
         [](auto& t) {
             t.physical();
             t.source.current = t.eligibility();
             return t.source.current;
         },
         Disposition::busy},
        {"the eligibility changes while the peer lease is granted",
         [](auto& t) {
             t.source.current = t.eligibility();
             // Granting notifies ordinary negotiation state synchronously; the lifecycle moves on then.
             auto requested = t.source.current;
             // Shared because the hook outlives this arranging function.
             auto reads = std::make_shared<int>(0);
             t.source.onRead = [&t, reads] {
                 // Read 1 returns the requested object. On read 2 the counter reaches 2, revision
                 // 3 is published, and that read returns the new object. Testing for exactly 2
                 // keeps any reads caused by set() from publishing again.
                 if (++*reads == 2) t.source.set(t.eligibility(0, 3));
             };
             return requested;
         },
         Disposition::staleEligibility},
        {"the eligibility changes and comes back while the peer lease is granted",
         [](auto& t) {
             t.source.current = t.eligibility();
             // The same object is current again at the last look: only the change seen meanwhile tells.
             auto requested = t.source.current;
             auto reads = std::make_shared<int>(0);
             t.source.onRead = [&t, reads, requested] {
                 if (++*reads != 2) return;
                 // Both changes go through set() so that listeners hear them. Read 2 then returns
                 // the requested pointer again, and comparing pointers at that moment would find
                 // no difference.
                 t.source.set(t.eligibility(0, 3));
                 t.source.set(requested);
             };
             return requested;
         },
         Disposition::staleEligibility},
        {"reading the eligibility fails",
         [](auto& t) {
             // The exception must not escape from the acquisition; the caller gets a disposition
             // instead.
             t.source.readThrows = true;
             return t.eligibility();
         },
         Disposition::internalFailure},
        {"the current one", [](auto& t) { return t.source.current = t.eligibility(); }, Disposition::acquired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto requested = c.arrange(*this);
        const auto result = acquire(requested);
        EXPECT_EQ(result.disposition, c.expected);
        EXPECT_EQ(result.lease != nullptr, c.expected == Disposition::acquired);
        EXPECT_EQ(result.identity.has_value(), c.expected == Disposition::acquired);
        EXPECT_EQ(snapshot().state, c.expected == Disposition::acquired ? State::heldCurrent : State::idle);
        // A refusal leaves no peer lease behind.
        if (c.expected != Disposition::acquired) {
            // Leases taken by the case itself would also block the probe below, so they go first.
            // What could still block it is a peer lease left over by the gate.
            for (const auto& lease : physicalLeases) lease->release();
            physicalLeases.clear();
            for (const auto& lease : ordinaryLeases) lease->release();
            ordinaryLeases.clear();
            source.readThrows = false;
            source.onRead = nullptr;
            // Obtaining the physical lease shows that it is free; it is given back at once so the
            // next case starts without it.
            EXPECT_NE(physical(), nullptr);
            physicalLeases.back()->release();
            physicalLeases.clear();
        }
        // Keeps one case's object from being current in the next.
        source.current = nullptr;
    }
}

TEST_F(PhysicalMutationAdmissionTest, TheIdentityComesFromTheEvidenceAndTheSequenceRisesAcrossRefusals) {
    // The fixture is settled as caller, yet the evidence says callee. The identity must follow the
    // evidence, and the completion kind follows from the role.
    source.current = eligibility(0, 2, CallMediaNegotiationEndpointRole::callee);
    const auto first = acquire(source.current);
    ASSERT_EQ(first.disposition, Disposition::acquired);
    const CallMediaPhysicalMutationAdmissionIdentity expected{
        .callId = callId,
        .offerEventId = QStringLiteral("123e4567-e89b-42d3-a456-000000000001"),
        .answerEventId = QStringLiteral("123e4567-e89b-42d3-a456-000000000002"),
        .callRevision = 1,
        .peerGeneration = 0,
        .mediaRevision = 2,
        .admissionSequence = 1,
        .endpointRole = CallMediaNegotiationEndpointRole::callee,
        .completionKind = CallMediaNegotiationCompletionKind::calleeOfferAppliedAndAnswerSent,
        .targetMode = DirectCallMediaMode::video,
        .handleToken = engine->currentHandleToken(),
    };
    EXPECT_EQ(first.identity, expected);
    EXPECT_EQ(first.lease->identity(), expected);
    first.lease->release();

    // Refusals in between take no number.
    EXPECT_EQ(acquire(eligibility()).disposition, Disposition::staleEligibility);
    // Blocks the coordinator, so this refusal happens at a later stage than the stale one above.
    ordinary();
    EXPECT_EQ(acquire(source.current).disposition, Disposition::busy);
    ordinaryLeases.back()->release();

    source.current = eligibility(0, 3);
    const auto second = acquire(source.current);
    ASSERT_EQ(second.disposition, Disposition::acquired);
    // The first grant took 1, the stale and the busy refusal took nothing, so this grant gets 2.
    EXPECT_EQ(second.identity->admissionSequence, 2);
    EXPECT_EQ(second.identity->endpointRole, CallMediaNegotiationEndpointRole::caller);
    EXPECT_EQ(second.identity->completionKind, CallMediaNegotiationCompletionKind::callerOfferSentAndAnswerApplied);
}

TEST_F(PhysicalMutationAdmissionTest, ASecondAcquisitionWhileALeaseIsHeldIsDuplicateOnlyForTheSameCurrentOne) {
    source.current = eligibility();
    const auto held = acquire(source.current);
    ASSERT_EQ(held.disposition, Disposition::acquired);

    const auto same = acquire(source.current);
    EXPECT_EQ(same.disposition, Disposition::duplicateActive);
    EXPECT_EQ(same.identity, held.identity);
    EXPECT_EQ(same.lease, nullptr) << "only the first holder has the lease";

    // An idle gate would answer staleEligibility for this object. While a lease is held the answer
    // is busy, and the identity tells the caller who holds it.
    const auto other = acquire(eligibility());
    EXPECT_EQ(other.disposition, Disposition::busy);
    EXPECT_EQ(other.identity, held.identity);

    // Stale but not yet released: still held, so still busy, even for the new current one.
    source.set(eligibility(0, 3));
    const auto afterChange = acquire(source.current);
    EXPECT_EQ(afterChange.disposition, Disposition::busy);
    EXPECT_EQ(afterChange.identity, held.identity);

    // Release, not the change of eligibility, is what makes room for the new current object.
    held.lease->release();
    EXPECT_EQ(acquire(source.current).disposition, Disposition::acquired);
}

TEST_F(PhysicalMutationAdmissionTest, AHeldLeaseTurnsStaleWhenWhatItWasAdmittedForGoesAway) {
    struct Case {
        const char* name;
        std::function<void(PhysicalMutationAdmissionTest&)> change;
    };
    // In the last two cases the source keeps offering the same object and notifies nobody, so the
    // lease has to learn of the loss from the peer side.
    const std::vector<Case> cases = {
        {"the eligibility changes", [](auto& t) { t.source.set(t.eligibility(0, 3)); }},
        {"the eligibility is withdrawn", [](auto& t) { t.source.set(nullptr); }},
        {"the peer handle ends", [](auto& t) { t.engine->currentHandleToken()->invalidate(); }},
        {"the transport fails", [](auto& t) { t.transportState(testing::TransportState::failed); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case may end the handle or fail the transport for good, so the next one needs a fresh
        // peer and a fresh gate.
        renew();
        SetUp();
        source.current = eligibility();
        const auto result = acquire(source.current);
        ASSERT_EQ(result.disposition, Disposition::acquired);
        auto invalidated = observe(result.lease->invalidated());
        pump();
        // Pumped and checked before the change, so that a completion seen afterwards is known to
        // come from it.
        EXPECT_FALSE(invalidated->done);

        c.change(*this);
        pump();
        EXPECT_TRUE(invalidated->done);
        EXPECT_FALSE(result.lease->isCurrent());
        // Fields are state, held, disposed and release pending. Going stale does not free the
        // lease: it counts as held until its holder releases it.
        EXPECT_EQ(snapshot(), (Snapshot{State::heldStale, true, false, true}));
        result.lease->release();
        EXPECT_EQ(snapshot(), (Snapshot{State::idle, false, false, false}));
        leases.clear();
        // The next SetUp() overwrites the gate, and TearDown() disposes just the last one, so each
        // gate is disposed here.
        observe(gate->dispose());
    }
}

TEST_F(PhysicalMutationAdmissionTest, DisposalDrainsUntilTheHeldLeaseIsReleasedAndThenAnswersDisposed) {
    source.current = eligibility();
    const auto held = acquire(source.current);
    ASSERT_EQ(held.disposition, Disposition::acquired);

    auto first = observe(gate->dispose());
    // A repeated call joins the running drain: it neither fails nor finishes early.
    auto second = observe(gate->dispose());
    pump();
    EXPECT_FALSE(first->done) << "the holder has not released yet";
    // The disposed flag is already set while the state is still draining; the state becomes
    // disposed after the release.
    EXPECT_EQ(snapshot(), (Snapshot{State::draining, true, true, true}));
    EXPECT_FALSE(held.lease->isCurrent());
    // The requested object is the held one and would otherwise be duplicateActive; disposal takes
    // precedence.
    EXPECT_EQ(acquire(source.current).disposition, Disposition::disposed);
    EXPECT_TRUE(source.listeners.empty()) << "the gate stopped listening at once";

    held.lease->release();
    pump();
    EXPECT_TRUE(first->done && !first->error);
    EXPECT_TRUE(second->done && !second->error);
    EXPECT_EQ(snapshot(), (Snapshot{State::disposed, false, true, false}));
    EXPECT_NE(physical(), nullptr) << "the peer lease went back to the coordinator";
}

TEST_F(PhysicalMutationAdmissionTest, AFailingSubscriptionRemovalFailsTheDrainAfterItCompletes) {
    // The gate subscribed during SetUp(). The flag is read when the removal runs, so setting it
    // now is early enough.
    source.removalThrows = true;
    auto disposal = observe(gate->dispose());
    pump();
    // With no lease held there is nothing to wait for. The disposal still completes, carrying the
    // error, and does not hang.
    ASSERT_TRUE(disposal->done);
    EXPECT_EQ(testing::textOf(disposal), QStringLiteral("Physical admission observer cleanup failed."));
}

TEST_F(PhysicalMutationAdmissionTest, AnAcquisitionFromAListenerDuringAnAcquisitionIsBusy) {
    source.current = eligibility();
    std::vector<Disposition> nested;
    // Calls the gate directly and not through acquire(), so the nested attempts do not touch the
    // list of leases. The listener runs inside the outer call, before that call has its result.
    auto removeListener = coordinator->listenOrdinaryMediaNegotiationState(
        [this, &nested] { nested.push_back(gate->tryAcquirePhysicalMutation(source.current).disposition); });
    const auto result = acquire(source.current);
    // The listener refers to a local vector and must be gone before the test ends, since the
    // teardown releases the lease afterwards.
    removeListener();
    EXPECT_EQ(result.disposition, Disposition::acquired);
    ASSERT_FALSE(nested.empty()) << "the grant notifies ordinary negotiation state";
    for (const auto disposition : nested) EXPECT_EQ(disposition, Disposition::busy);
    // The nested refusals used no sequence number.
    EXPECT_EQ(result.identity->admissionSequence, 1);
}

TEST_F(PhysicalMutationAdmissionTest, AnAcquisitionFromAListenerWhileTheGateRefreshesIsBusy) {
    source.current = eligibility();
    const auto held = acquire(source.current);
    ASSERT_EQ(held.disposition, Disposition::acquired);
    // Reading the snapshot re-checks the held lease against the lifecycle; a listener run by that read
    // must not get an answer built on the check still under way.
    std::vector<Disposition> nested;
    // The busy answer has to come before any read of the source: a nested acquisition that read it
    // would run this hook again, without end.
    source.onRead = [this, &nested] { nested.push_back(gate->tryAcquirePhysicalMutation(source.current).disposition); };
    EXPECT_EQ(snapshot().state, State::heldCurrent);
    source.onRead = nullptr;
    ASSERT_FALSE(nested.empty());
    for (const auto disposition : nested) EXPECT_EQ(disposition, Disposition::busy);
    // Once the refresh is over, the same request gets its normal answer, so the busy state was
    // temporary and the held lease survived it.
    EXPECT_EQ(acquire(source.current).disposition, Disposition::duplicateActive);
}

TEST(PhysicalMutationAdmissionSnapshotTest, TeardownWaitsOnlyForAHeldOrMovingLease) {
    const Snapshot open{State::idle, false, false, false};
    const Snapshot closed{State::disposed, false, true, false};
    struct Case {
        Snapshot snapshot;
        bool waits;
    };
    // Acquiring and draining count even with the held flag off, because a lease may be on its way
    // in or out.
    const std::vector<Case> cases = {
        {open, false},
        {closed, false},
        {{State::acquiring, false, false, false}, true},
        {{State::draining, false, true, true}, true},
        {{State::heldCurrent, true, false, true}, true},
        {{State::heldStale, true, false, true}, true},
        // The flag alone decides for a held lease whatever the state reads.
        {{State::idle, true, false, false}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.snapshot.holdsOrAcquiresLease(), c.waits) << toString(c.snapshot).toStdString();
    }
    // Without a lifecycle there is no lease to report, so the argument alone chooses between the
    // idle and the disposed snapshot.
    EXPECT_EQ(Snapshot::withoutLifecycle(false), open);
    EXPECT_EQ(Snapshot::withoutLifecycle(true), closed);
    EXPECT_EQ(toString(closed), QStringLiteral("state=disposed held=false disposed=true releasePending=false"));
}

}  // namespace
}  // namespace trivalo::calls
