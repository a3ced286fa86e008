/*
 * Drives a CallMediaPhysicalEvidenceSlot over real video lifecycles on fake devices and checks how
 * long a published evidence record counts as current. The slot's readers hand back plain fixture
 * members, so a test publishes evidence, changes a fact or a device, and asks the slot again. In
 * the lapse tests that next read finds the mismatch and retires the record for good; only a new
 * publish brings current evidence back. Settlements sit on top of a record and ask their source,
 * here a thin wrapper around the same slot, whether they still hold. Devices must be in the wanted
 * shape before the evidence is built, because it records their snapshots at that moment.
 */
#include "physical_evidence_test_support.h"

#include "features/calls/data/physical/call_media_physical_application_evidence.h"

#include <functional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace physical_testing;
using Flags = CallMediaPhysicalApplicationEvidence::Flags;
using Mode = DirectCallMediaMode;
using Selection = CallPeerLocalVideoSenderMutationSelection;
using Slot = CallMediaPhysicalEvidenceSlot;

// Two calls give two different objects although both are built from null and 1, so a second call
// is enough to stand for a changed eligibility.
CallMediaNegotiationPhysicalApplyEligibilityPtr newEligibility() {
    // The slot only ever compares eligibilities by identity; nothing inside is read.
    return std::make_shared<const CallMediaNegotiationPhysicalApplyEligibility>(nullptr, 1);
}

// The coordinator as far as the slot sees it: plain facts the test sets, and the coordinator's
// settled-application answer taken from the slot.
class SlotSource final : public CallMediaSettledPhysicalApplicationSource {
public:
    // Keeps only a reference, so the slot has to outlive this source.
    explicit SlotSource(Slot& slot) : _slot(slot) {}
    // A settlement's isCurrent() comes back through here to the slot, which is why merely asking a
    // settlement can retire a lapsed record.
    CallMediaPhysicalApplicationSettlementPtr currentSettledPhysicalApplication() override {
        return _slot.settledApplication();
    }
    CallMediaPhysicalApplicationEvidencePtr currentPhysicalApplicationEvidence() override {
        return _slot.currentEvidence();
    }
    // Drops the listener and returns an unsubscribe that does nothing: these tests learn of
    // changes by reading the slot, never by being notified.
    std::function<void()> listenPhysicalApplicationEvidence(CallMediaPhysicalApplicationEvidenceListener) override {
        return [] {};
    }

private:
    Slot& _slot;
};

class PhysicalEvidenceSlotTest : public PhysicalDevicesTest {
public:
    // The base runs first because it creates the capability and both lifecycles used below. The
    // handle starts as the very token that evidenceNow records, so freshly published evidence
    // matches.
    void SetUp() override {
        PhysicalDevicesTest::SetUp();
        handle = token;
        selection = Selection::ready(capability);
        // Most readers capture the fixture and look at its members on each call, so a test can
        // change a fact long after the slot was built. Only the call id and revision are handed
        // over as fixed values.
        slot = std::make_unique<Slot>(
            Slot::Readers{
                callId,
                callRevision,
                [this] { return terminal; },
                [this] { return sessionEnded; },
                [this] { return eligibility; },
                [this] {
                    // The throw must not escape the slot: the AReaderThrows row expects the read
                    // to answer null and the record to be retired.
                    if (generationThrows) throw std::runtime_error("generation unreadable");
                    return generation;
                },
                [this] { return handle; },
                [this] {
                    // One-shot: what a listener run by this read would do.
                    if (auto hook = std::exchange(duringSenderRead, nullptr)) hook();
                    // Read after the hook, so a hook that changed the selection would affect this
                    // same read. The hook was emptied before it ran, so it can read the slot again
                    // without calling itself.
                    return selection;
                },
                [this] { return operationRunning; },
                [this] { return admission; },
            },
            local, remote);
        source = std::make_shared<SlotSource>(*slot);
    }

    // The source refers to the slot and the slot uses the lifecycles that the base disposes, so
    // they go in that order.
    void TearDown() override {
        source.reset();
        slot.reset();
        PhysicalDevicesTest::TearDown();
    }

    // Takes the snapshots when called, so open or release devices first. The default sequence of 1
    // matches the default in settle(); evidence made with 2 needs settle(2).
    CallMediaPhysicalApplicationEvidencePtr evidenceNow(Mode mode, Flags flags = {}, std::int64_t sequence = 1) {
        // The literal 0 equals the starting value of generation, and token is the object that
        // handle starts with. Changing either member later makes the record disagree with the
        // facts.
        const CallMediaPhysicalApplicationIdentity identity{
            callId, QStringLiteral("offer"), QStringLiteral("answer"), callRevision, 0, mediaRevision, sequence,
            CallMediaNegotiationEndpointRole::caller, mode, token};
        return CallMediaPhysicalApplicationEvidence::create(identity, local->snapshot(), remote->resourceSnapshot(),
                                                            capability->snapshot(), flags);
    }
    CallMediaPhysicalApplicationEvidencePtr publish(
        CallMediaPhysicalApplicationEvidencePtr evidence,
        std::optional<CallRemoteVideoResourceResult> remoteResult = std::nullopt) {
        // Pairs the evidence with the eligibility and capability held at this moment, so a test
        // that swapped either must restore it before publishing if it wants a matching record.
        slot->publish({eligibility, capability, evidence, std::move(remoteResult)});
        return evidence;
    }
    // Camera on the sender and remote video shown, published with the remote result.
    CallMediaPhysicalApplicationEvidencePtr publishVideo() {
        // The camera has to be open before attachCamera, which takes the track from the local
        // snapshot. The evidence comes last so that its snapshots show the camera, the sender and
        // the remote video all in place.
        ensureLocal();
        attachCamera();
        const auto remoteResult = ensureRemote();
        return publish(evidenceNow(Mode::video), remoteResult);
    }
    CallMediaPhysicalApplicationSettlementPtr settle(std::int64_t sequence = 1) {
        return slot->attachSettlement(source, sequence);
    }

    bool terminal = false;
    bool sessionEnded = false;
    bool generationThrows = false;
    bool operationRunning = false;
    std::int64_t generation = 0;
    // Kept apart from token so that a test can replace the handle the slot reads while the
    // evidence still names the old one.
    std::shared_ptr<CallPeerHandleLifetimeToken> handle;
    CallMediaNegotiationPhysicalApplyEligibilityPtr eligibility = newEligibility();
    // Keeps the replaced object alive so that an undo can bring back the identical pointer, not
    // merely an equal eligibility.
    CallMediaNegotiationPhysicalApplyEligibilityPtr parkedEligibility;
    Selection selection = Selection::notReady();
    CallMediaPhysicalMutationAdmissionSnapshot admission;
    // Runs in the middle of a slot check, from the sender reader. Any read that reaches that
    // reader uses it up, so arm it right before the read under test.
    std::function<void()> duringSenderRead;
    std::unique_ptr<Slot> slot;
    std::shared_ptr<SlotSource> source;
};

// ---- What ends the currency of video evidence ----------------------------------------------------

struct Lapse {
    // Becomes part of the generated test name, so it must be unique and hold only letters and
    // digits.
    const char* name;
    std::function<void(PhysicalEvidenceSlotTest&)> change;
    // Puts the fact back where that can be done; the record must stay retired all the same.
    std::function<void(PhysicalEvidenceSlotTest&)> undo;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const Lapse& lapse, std::ostream* out) { *out << lapse.name; }

class PhysicalEvidenceLapseTest : public PhysicalEvidenceSlotTest, public ::testing::WithParamInterface<Lapse> {};

TEST_P(PhysicalEvidenceLapseTest, TheFirstReadAfterTheChangeRetiresTheRecordForGood) {
    const auto evidence = publishVideo();
    ASSERT_EQ(slot->currentEvidence(), evidence);
    ASSERT_EQ(slot->currentEvidence(), evidence) << "a current read retires nothing";

    GetParam().change(*this);
    // For the rows that only alter a fact or a device, nothing tells the slot about it. This read
    // does the retiring, so isRetired() is asked after it.
    EXPECT_EQ(slot->currentEvidence(), nullptr);
    EXPECT_TRUE(slot->isRetired());
    EXPECT_EQ(slot->recordEvidence(), evidence) << "a retired record stays readable";

    // Rows that pass nullptr give an empty function, which tests false here; their change is not
    // put back.
    if (GetParam().undo) {
        GetParam().undo(*this);
        // The facts agree with the record again, so a null answer now can come only from the
        // retirement being permanent.
        EXPECT_EQ(slot->currentEvidence(), nullptr);
        EXPECT_FALSE(slot->isCurrent());
    }
}

using T = PhysicalEvidenceSlotTest;
INSTANTIATE_TEST_SUITE_P(
    Lapses, PhysicalEvidenceLapseTest,
    ::testing::Values(
        Lapse{"SessionEnded", [](T& t) { t.sessionEnded = true; }, [](T& t) { t.sessionEnded = false; }},
        Lapse{"CoordinatorTerminal", [](T& t) { t.terminal = true; }, [](T& t) { t.terminal = false; }},
        Lapse{"EligibilityWithdrawn", [](T& t) { t.parkedEligibility = std::exchange(t.eligibility, nullptr); },
              [](T& t) { t.eligibility = t.parkedEligibility; }},
        Lapse{"NewEligibilityWithEqualContents",
              [](T& t) {
                  // The replacement carries the same evidence and ready token, so a comparison by
                  // value would miss the change and only pointer identity catches it.
                  t.parkedEligibility = t.eligibility;
                  t.eligibility = std::make_shared<const CallMediaNegotiationPhysicalApplyEligibility>(
                      t.eligibility->evidence(), t.eligibility->readyToken());
              },
              [](T& t) { t.eligibility = t.parkedEligibility; }},
        Lapse{"PeerGenerationAdvanced", [](T& t) { t.generation = 1; }, [](T& t) { t.generation = 0; }},
        Lapse{"NewHandle", [](T& t) { t.handle = std::make_shared<CallPeerHandleLifetimeToken>(); },
              [](T& t) { t.handle = t.token; }},
        Lapse{"HandleEnded", [](T& t) { t.token->invalidate(); }, nullptr},
        Lapse{"SenderNotReady", [](T& t) { t.selection = Selection::notReady(); },
              [](T& t) { t.selection = Selection::ready(t.capability); }},
        Lapse{"AnotherSenderOwner", [](T& t) { t.selection = Selection::ready(t.makeOwner()->capability()); },
              [](T& t) { t.selection = Selection::ready(t.capability); }},
        Lapse{"CameraReopenedWithATrackOfTheSameId",
              [](T& t) {
                  // Holding the old track keeps its address in use, so the reopened camera cannot
                  // get the same pointer by chance.
                  const auto before = t.local->snapshot().track;
                  t.releaseLocal();
                  t.ensureLocal();
                  t.attachCamera();
                  // These two asserts prove the setup: a different object under the same id. A
                  // failure leaves only this lambda, and the test body goes on.
                  ASSERT_NE(t.local->snapshot().track, before);
                  ASSERT_EQ(t.local->snapshot().track->id(), QStringLiteral("cam"));
              },
              nullptr},
        Lapse{"CameraTakenOffTheSender", [](T& t) { t.putOnSender(nullptr); }, nullptr},
        Lapse{"RemoteVideoReleased", [](T& t) { t.releaseRemote(); }, nullptr},
        Lapse{"RemoteVideoReleasedAndShownAgain",
              [](T& t) {
                  // Afterwards remote video is shown again from the same media, yet the record
                  // must lapse: it belongs to the earlier showing, not to any showing that looks
                  // alike.
                  t.releaseRemote();
                  t.ensureRemote();
              },
              nullptr},
        // The remote lifecycle leaves the accepted result behind while its snapshot still looks
        // current: only the result check sees it.
        Lapse{"AcceptedRemoteResultLeftBehind", [](T& t) { t.remoteGeneration = 1; }, nullptr},
        Lapse{"AReaderThrows", [](T& t) { t.generationThrows = true; }, [](T& t) { t.generationThrows = false; }},
        Lapse{"RetiredByTheCoordinator", [](T& t) { t.slot->retire(); }, nullptr}),
    [](const ::testing::TestParamInfo<Lapse>& info) { return std::string(info.param.name); });

// ---- The other shapes ------------------------------------------------------------------------------

TEST_F(PhysicalEvidenceSlotTest, ReceiveOnlyVideoStaysCurrentUntilACameraTrackReachesTheSender) {
    const auto remoteResult = ensureRemote();
    const auto evidence = publish(evidenceNow(Mode::video, {.receiveOnly = true}), remoteResult);
    EXPECT_EQ(slot->currentEvidence(), evidence);
    // Runs work still waiting on the clock, to show that nothing queued by the setup ends the
    // record later.
    clock.pump();
    EXPECT_EQ(slot->currentEvidence(), evidence) << "camera still off, remote still bound and shown";

    // The track goes straight to the sender without ensureLocal, so the lapse comes from the
    // sender no longer being empty.
    putOnSender(camera());
    EXPECT_EQ(slot->currentEvidence(), nullptr);
    EXPECT_TRUE(slot->isRetired());
}

TEST_F(PhysicalEvidenceSlotTest, SendOnlyVideoLapsesOnceRemoteVideoComesUp) {
    ensureLocal();
    attachCamera();
    // No remote result is passed because remote video was never brought up; its absence is part of
    // this shape.
    const auto evidence = publish(evidenceNow(Mode::video, {.sendOnly = true}));
    EXPECT_EQ(slot->currentEvidence(), evidence);

    ensureRemote();
    EXPECT_EQ(slot->currentEvidence(), nullptr);
}

TEST_F(PhysicalEvidenceSlotTest, WithoutAnAcceptedRemoteResultOnlyTheRemoteSnapshotIsAsked) {
    ensureLocal();
    attachCamera();
    ensureRemote();
    // Leaves out the result that ensureRemote returned. With it, the generation change below would
    // retire the record, as the AcceptedRemoteResultLeftBehind row shows.
    const auto evidence = publish(evidenceNow(Mode::video));
    remoteGeneration = 1;
    EXPECT_EQ(slot->currentEvidence(), evidence);
}

TEST_F(PhysicalEvidenceSlotTest, VoiceEvidenceLapsesWithAnyVideoComingBack) {
    const std::vector<std::pair<const char*, std::function<void(PhysicalEvidenceSlotTest&)>>> cases = {
        {"the camera opens", [](auto& t) { t.ensureLocal(); }},
        {"a camera track reaches the sender", [](auto& t) { t.putOnSender(camera()); }},
        {"remote video is shown", [](auto& t) { t.ensureRemote(); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        // Each round needs a new record, since the previous round left its own retired.
        const auto evidence = publish(evidenceNow(Mode::audio));
        ASSERT_EQ(slot->currentEvidence(), evidence);
        change(*this);
        EXPECT_EQ(slot->currentEvidence(), nullptr);
        // Back to the voice shape for the next case.
        putOnSender(nullptr);
        // All the cleanup runs after every case although a case touches just one device, so
        // releasing something that was never opened has to succeed too.
        releaseLocal();
        releaseRemote();
    }
}

TEST_F(PhysicalEvidenceSlotTest, WithoutItsVideoResourcesNoRecordIsCurrent) {
    const auto evidence = publishVideo();
    const Slot::Readers readers{
        callId,
        callRevision,
        [] { return false; },
        [] { return false; },
        [this] { return eligibility; },
        [] { return std::int64_t{0}; },
        [this] { return handle; },
        [this] { return selection; },
        [] { return false; },
        [] { return CallMediaPhysicalMutationAdmissionSnapshot{}; },
    };
    // The readers agree with the evidence, so the two null lifecycles are what keeps this record
    // from being current.
    Slot bare(readers, nullptr, nullptr);
    bare.publish({eligibility, capability, evidence, std::nullopt});
    EXPECT_EQ(bare.currentEvidence(), nullptr);
    EXPECT_TRUE(bare.isRetired());
}

// ---- Re-entrancy --------------------------------------------------------------------------------------

TEST_F(PhysicalEvidenceSlotTest, AReadFromInsideACheckAnswersNoneAndRetiresNothing) {
    const auto evidence = publishVideo();
    // Both results start at the value the test must not end with, so a hook that never ran would
    // fail the checks below.
    CallMediaPhysicalApplicationEvidencePtr inner = evidence;
    bool innerCurrent = true;
    duringSenderRead = [&] {
        EXPECT_TRUE(slot->isChecking());
        inner = slot->currentEvidence();
        innerCurrent = slot->isCurrent();
    };

    // The outer check still succeeds: the refused inner read neither disturbs it nor retires the
    // record.
    EXPECT_EQ(slot->currentEvidence(), evidence);
    EXPECT_EQ(inner, nullptr);
    EXPECT_FALSE(innerCurrent);
    EXPECT_FALSE(slot->isRetired());
    EXPECT_FALSE(slot->isChecking());
    EXPECT_EQ(slot->currentEvidence(), evidence);
}

TEST_F(PhysicalEvidenceSlotTest, WhatChangesWhileACheckRunsIsCaughtAtItsEnd) {
    const std::vector<std::pair<const char*, std::function<void(PhysicalEvidenceSlotTest&)>>> cases = {
        {"the record is retired", [](auto& t) { t.slot->retire(); }},
        {"the coordinator turns terminal", [](auto& t) { t.terminal = true; }},
        {"the eligibility changes", [](auto& t) { t.eligibility = newEligibility(); }},
        {"the peer generation advances", [](auto& t) { t.generation = 1; }},
        {"the handle is replaced", [](auto& t) { t.handle = std::make_shared<CallPeerHandleLifetimeToken>(); }},
    };
    // Sets up the devices once; the rounds below change only facts, so each needs just a new
    // record.
    publishVideo();
    const auto original = eligibility;
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        // The facts go back before publishing, because the new record is tied to the eligibility
        // held at that moment and names the original token.
        terminal = false;
        generation = 0;
        handle = token;
        eligibility = original;
        publish(evidenceNow(Mode::video));
        // Asked before the hook is armed, because this check would otherwise use it up.
        ASSERT_TRUE(slot->isCurrent());

        // The change lands halfway through the check, when facts read earlier may already have
        // passed. A slot that looked at each fact only once could still answer with the outdated
        // record.
        duringSenderRead = [this, change = change] { change(*this); };
        EXPECT_EQ(slot->currentEvidence(), nullptr);
        EXPECT_TRUE(slot->isRetired());
    }
}

TEST_F(PhysicalEvidenceSlotTest, ARecordReplacedWhileItIsCheckedIsNotCurrentAndTheNewOneIsUntouched) {
    publishVideo();
    CallMediaPhysicalApplicationEvidencePtr replacement;
    // The hook publishes sequence 2 while the check of sequence 1 is still running.
    duringSenderRead = [this, &replacement] { replacement = publish(evidenceNow(Mode::video, {}, 2)); };

    // The interrupted read answers neither record: the old one is gone and the new one was not
    // what it checked. The next read returns the new one.
    EXPECT_EQ(slot->currentEvidence(), nullptr);
    EXPECT_EQ(slot->recordEvidence(), replacement);
    EXPECT_FALSE(slot->isRetired());
    EXPECT_EQ(slot->currentEvidence(), replacement);
}

// ---- Settlement ---------------------------------------------------------------------------------------

TEST_F(PhysicalEvidenceSlotTest, NoSettledApplicationWhileTheDevicesMayStillChange) {
    const auto evidence = publishVideo();
    EXPECT_EQ(slot->settledApplication(), nullptr) << "nothing settled yet";
    const auto settlement = settle();
    ASSERT_NE(settlement, nullptr);
    EXPECT_EQ(settlement->evidence(), evidence);
    EXPECT_EQ(slot->settledApplication(), settlement);

    // The last two facts would retire the record if currentEvidence() were read while they are
    // set. The loop asks only for the settled application, which must refuse without retiring, so
    // keep evidence reads out of it.
    const std::vector<std::pair<const char*, std::function<void(PhysicalEvidenceSlotTest&, bool)>>> cases = {
        {"an operation runs", [](auto& t, bool on) { t.operationRunning = on; }},
        {"the gate holds a lease", [](auto& t, bool on) { t.admission.held = on; }},
        {"the gate has a release pending", [](auto& t, bool on) { t.admission.releasePending = on; }},
        {"the gate is disposed", [](auto& t, bool on) { t.admission.disposed = on; }},
        {"the coordinator is terminal", [](auto& t, bool on) { t.terminal = on; }},
        {"the session ended", [](auto& t, bool on) { t.sessionEnded = on; }},
    };
    for (const auto& [name, set] : cases) {
        SCOPED_TRACE(name);
        set(*this, true);
        EXPECT_EQ(slot->settledApplication(), nullptr);
        EXPECT_FALSE(settlement->isCurrent());
        set(*this, false);
        EXPECT_EQ(slot->settledApplication(), settlement) << "asking while blocked retires nothing";
        EXPECT_TRUE(settlement->isCurrent());
    }

    operationRunning = true;
    EXPECT_EQ(slot->currentEvidence(), evidence) << "the evidence itself stays current meanwhile";
}

TEST_F(PhysicalEvidenceSlotTest, ASettlementIsCurrentOnlyWhileItIsTheOneItsSourceAnswers) {
    publishVideo();
    const auto first = settle();
    ASSERT_TRUE(first && first->isCurrent());
    // Attaching twice for one operation must not replace the object that callers already hold and
    // compare by pointer.
    EXPECT_EQ(settle(), first) << "settling again keeps the same object";

    // The next application publishes and settles its own evidence.
    publish(evidenceNow(Mode::video, {}, 2));
    EXPECT_FALSE(first->isCurrent());
    const auto second = settle(2);
    ASSERT_TRUE(second && second->isCurrent());

    // Unlike a running operation or a held gate, a changed generation is a real lapse, so this
    // question retires the record and restoring the value does not help.
    generation = 1;
    EXPECT_FALSE(second->isCurrent());
    EXPECT_TRUE(slot->isRetired()) << "the settlement's question retired the lapsed record";
    generation = 0;
    EXPECT_FALSE(second->isCurrent());

    // A new publish clears the retirement. The generation is already back at 0, so the record
    // matches again.
    publish(evidenceNow(Mode::video, {}, 3));
    const auto third = settle(3);
    ASSERT_TRUE(third && third->isCurrent());
    // The settlement does not keep its source alive, so dropping this pointer is enough to end it.
    source.reset();
    EXPECT_FALSE(third->isCurrent()) << "the source is gone";
}

TEST_F(PhysicalEvidenceSlotTest, ASettlementIsAttachedOnlyToTheOperationsOwnLiveRecord) {
    EXPECT_EQ(settle(), nullptr) << "no record";
    publishVideo();
    // The record has sequence 1, so a settlement for operation 2 must not land on it.
    EXPECT_EQ(settle(2), nullptr) << "another operation's evidence";
    terminal = true;
    EXPECT_EQ(settle(), nullptr) << "terminal";
    terminal = false;
    slot->retire();
    EXPECT_EQ(settle(), nullptr) << "retired";
    // None of the refused attempts may leave a settlement behind on the record.
    EXPECT_EQ(slot->recordSettlement(), nullptr);
}

}  // namespace
}  // namespace trivalo::calls
