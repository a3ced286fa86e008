/*
 * Checks the rules that decide whether device state counts as applied, by handing hand-built
 * snapshots of local video, remote video and the video sender to the evidence factory, the result
 * constructor and the physical predicates. The fixture's snapshots share one handle token and one
 * camera track, so a case starts from a coherent shape, alters a field and states the expected
 * verdict. The factory and the result constructor refuse by throwing async::StateError with a
 * fixed text, while the predicates answer with a bool. Only the privacy test brings in a
 * coordinator, which it has to dispose and pump before it ends.
 */
#include "physical_evidence_test_support.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_video_coordinator.h"
#include "features/calls/data/physical/call_media_physical_application_evidence.h"

#include <functional>
#include <vector>

namespace trivalo::calls {
namespace {

using Disposition = CallMediaPhysicalApplicationDisposition;
using Flags = CallMediaPhysicalApplicationEvidence::Flags;
using Phase = CallPeerLocalVideoSenderMutationPhase;
using TrackState = CallPeerLocalVideoSenderTrackState;
using Mode = DirectCallMediaMode;

// Snapshots written by hand: each case changes one field of a shape that is otherwise coherent.
class PhysicalEvidenceValuesTest : public CallsBindingTest {
public:
    // The default-constructed snapshot is itself the camera-off shape, so changing a default in
    // that struct changes what the voice cases below are testing.
    CallLocalVideoResourceSnapshot localOff() const { return {}; }
    // The track has to be the same `cam` object that senderAttached() reports: the evidence table
    // refuses a different track even when its id is equal.
    CallLocalVideoResourceSnapshot localLive() const {
        CallLocalVideoResourceSnapshot snapshot;
        snapshot.epoch = 1;
        snapshot.captureState = CallLocalVideoResourceCaptureState::ready;
        snapshot.previewState = CallLocalVideoResourcePreviewState::bound;
        snapshot.track = cam;
        snapshot.presentation = previewOwner;
        return snapshot;
    }
    // A renderer that is ready but has nothing attached. Attachment, publication and source keep
    // their defaults, and remoteActive() fills them in on top of this.
    CallRemoteVideoResourceSnapshot remoteOff() const {
        CallRemoteVideoResourceSnapshot snapshot;
        snapshot.identityToken = lifecycleToken;
        snapshot.objectState = CallRemoteVideoObjectState::ready;
        snapshot.rendererToken = rendererToken;
        snapshot.lifetimeToken = token;
        return snapshot;
    }
    CallRemoteVideoResourceSnapshot remoteActive() const {
        auto snapshot = remoteOff();
        snapshot.attachmentState = CallRemoteVideoAttachmentState::bound;
        snapshot.publicationState = CallRemoteVideoPublicationState::active;
        // Made anew on each call, so two snapshots from remoteActive() carry different attachment
        // tokens while their lifecycle, renderer and handle tokens stay the same.
        snapshot.attachmentToken = std::make_shared<const CallRemoteVideoResourceIdentityToken>();
        snapshot.sourceKind = CallRemoteVideoSourceKind::legacyStream;
        return snapshot;
    }
    // Filled by position, so swapping members of compatible types in the struct would still
    // compile and silently change the meaning; the two neighbouring true values are the easiest to
    // mix up. The first value is the handle token that identity() also uses.
    CallPeerLocalVideoSenderMutationSnapshot senderDetached() const {
        return {token, CallPeerLocalVideoSenderMutationOrigin::ordinaryVideoBinding, senderIdentity, Phase::detached,
                TrackState::detached, nullptr, true, true, 4};
    }
    CallPeerLocalVideoSenderMutationSnapshot senderAttached() const {
        auto snapshot = senderDetached();
        snapshot.phase = Phase::attached;
        snapshot.trackState = TrackState::attached;
        snapshot.localTrack = cam;
        return snapshot;
    }
    // The mode is the one thing that varies between callers. The last value ties the identity to
    // the fixture's handle, which the sender and remote snapshots must share for evidence to be
    // accepted.
    CallMediaPhysicalApplicationIdentity identity(Mode mode) const {
        return {QStringLiteral("call-1"), QStringLiteral("offer"), QStringLiteral("answer"), 3, 1, 2, 1,
                CallMediaNegotiationEndpointRole::caller, mode, token};
    }

    // Stands for the peer handle in the identity, the sender and the remote snapshots alike. A
    // case that needs another handle makes a second token, and that new object is enough for a
    // refusal.
    std::shared_ptr<CallPeerHandleLifetimeToken> token = std::make_shared<CallPeerHandleLifetimeToken>();
    QuorvelCallLocalVideoTrackPtr cam = camera();
    // The call id and the 3 repeat what identity() passes, which keeps the preview owner in line
    // with the rest of the fixture's call.
    CallLocalVideoResourceLifecyclePtr previewOwner =
        CallLocalVideoResourceLifecycle::create(QStringLiteral("call-1"), 3, nullptr, nullptr);
    CallRemoteVideoResourceIdentityTokenPtr lifecycleToken = std::make_shared<const CallRemoteVideoResourceIdentityToken>();
    CallRemoteVideoResourceIdentityTokenPtr rendererToken = std::make_shared<const CallRemoteVideoResourceIdentityToken>();
    CallPeerLocalVideoSenderMutationIdentityPtr senderIdentity =
        std::make_shared<const CallPeerLocalVideoSenderMutationIdentity>();
};

// Audio needs the camera off, the sender empty and no remote video. Video needs the camera live
// and on the sender with remote video shown, and each one-way flag switches one of those sides
// off: receiveOnly wants no camera and an empty sender, sendOnly wants no remote video.
TEST_F(PhysicalEvidenceValuesTest, EvidenceIsBuiltOnlyForACoherentShapeOnTheIdentitysHandle) {
    using F = PhysicalEvidenceValuesTest;
    struct Case {
        const char* name;
        Mode mode;
        // Recipes rather than finished snapshots: each is run against the fixture when its row is
        // built, so what one row alters cannot leak into the next.
        std::function<CallLocalVideoResourceSnapshot(F&)> local;
        std::function<CallRemoteVideoResourceSnapshot(F&)> remote;
        std::function<CallPeerLocalVideoSenderMutationSnapshot(F&)> sender;
        Flags flags;
        bool accepted;
    };
    // These reach the fixture through an F&, which compiles because its members are public.
    // Protected members could not be used through a base reference from the subclass that TEST_F
    // generates.
    const auto off = [](F& f) { return f.localOff(); };
    const auto live = [](F& f) { return f.localLive(); };
    const auto rOff = [](F& f) { return f.remoteOff(); };
    const auto rActive = [](F& f) { return f.remoteActive(); };
    const auto detached = [](F& f) { return f.senderDetached(); };
    const auto attached = [](F& f) { return f.senderAttached(); };
    // Accepted shapes come first, then the refusals. For the native flags, attempted without
    // succeeded is a legitimate failure and passes, but succeeded without attempted contradicts
    // itself and is refused. The designated initialisers must follow the declaration order of
    // Flags, so receiveOnly stands before sendOnly and attempted before succeeded.
    const std::vector<Case> cases = {
        {"voice shape", Mode::audio, off, rOff, detached, {}, true},
        {"video, camera on the sender, remote shown", Mode::video, live, rActive, attached, {}, true},
        {"video received without a camera", Mode::video, off, rActive, detached, {.receiveOnly = true}, true},
        {"video sent only", Mode::video, live, rOff, attached, {.sendOnly = true}, true},
        {"native change attempted and done", Mode::video, live, rActive, attached,
         {.nativeMutationAttempted = true, .nativeMutationSucceeded = true}, true},
        {"native change attempted, failed", Mode::audio, off, rOff, detached, {.nativeMutationAttempted = true}, true},

        {"receive-only and send-only at once", Mode::video, off, rOff, detached,
         {.receiveOnly = true, .sendOnly = true}, false},
        {"native success never attempted", Mode::video, live, rActive, attached, {.nativeMutationSucceeded = true},
         false},
        {"sender not valid", Mode::audio, off, rOff, [](F& f) { auto s = f.senderDetached(); s.valid = false; return s; },
         {}, false},
        {"sender owner disposed", Mode::audio, off, rOff,
         [](F& f) { auto s = f.senderDetached(); s.ownerLive = false; return s; }, {}, false},
        {"sender on another handle", Mode::audio, off, rOff,
         [](F& f) { auto s = f.senderDetached(); s.lifetimeToken = std::make_shared<CallPeerHandleLifetimeToken>(); return s; },
         {}, false},
        {"local cleanup incomplete", Mode::audio,
         [](F& f) { auto s = f.localOff(); s.cleanupIncomplete = true; return s; }, rOff, detached, {}, false},
        {"remote terminal", Mode::audio, off, [](F& f) { auto s = f.remoteOff(); s.terminal = true; return s; },
         detached, {}, false},
        {"voice with the camera still on the sender", Mode::audio, off, rOff, attached, {}, false},
        {"voice with the camera live", Mode::audio, live, rOff, detached, {}, false},
        {"voice with remote video shown", Mode::audio, off, rActive, detached, {}, false},
        {"voice claiming receive-only", Mode::audio, off, rOff, detached, {.receiveOnly = true}, false},
        {"video, the sender holds another track with the same id", Mode::video, live, rActive,
         [](F& f) { auto s = f.senderAttached(); s.localTrack = camera(f.cam->id()); return s; }, {}, false},
        {"video, sender track state unknown", Mode::video, live, rActive,
         [](F& f) { auto s = f.senderAttached(); s.trackState = TrackState::unknown; return s; }, {}, false},
        {"video, camera live but not on the sender", Mode::video, live, rActive, detached, {}, false},
        {"video, remote not shown", Mode::video, live, rOff, attached, {}, false},
        {"video, remote shown from another handle", Mode::video, live,
         [](F& f) { auto s = f.remoteActive(); s.lifetimeToken = std::make_shared<CallPeerHandleLifetimeToken>(); return s; },
         attached, {}, false},
        {"send-only but remote shown", Mode::video, live, rActive, attached, {.sendOnly = true}, false},
        {"receive-only but the camera is live", Mode::video, live, rActive, attached, {.receiveOnly = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared by both branches below, so accepted and refused rows go through exactly the same
        // construction.
        const auto build = [&] {
            return CallMediaPhysicalApplicationEvidence::create(identity(c.mode), c.local(*this), c.remote(*this),
                                                                c.sender(*this), c.flags);
        };
        if (c.accepted) {
            EXPECT_NO_THROW(build());
            // Without this an accepted row would fall into the block below and be reported as a
            // failure.
            continue;
        }
        // Written out by hand because the message is checked as well as the type. An exception of
        // another type is not caught here and fails the test by itself.
        try {
            build();
            ADD_FAILURE() << "accepted";
        } catch (const async::StateError& error) {
            // Each refusal carries the same text, so this shows that a row was refused but not
            // which rule refused it. A new row should therefore differ from an accepted shape in
            // as little as possible, or it may pass for an unrelated reason.
            EXPECT_STREQ(error.what(), "Incoherent physical resolution.");
        }
    }
}

// An applied disposition demands evidence of its own mode, and alreadyPhysicallySatisfied takes
// either mode but not null. The other dispositions must come without evidence, including the two
// that end compensated to audio.
TEST_F(PhysicalEvidenceValuesTest, AResultCarriesEvidenceExactlyWhenTheDevicesWereApplied) {
    // Built once and shared by the rows, because the trace label and the final comparison below
    // tell the two apart by pointer.
    const auto video = CallMediaPhysicalApplicationEvidence::create(identity(Mode::video), localLive(), remoteActive(),
                                                                    senderAttached(), {});
    const auto audio =
        CallMediaPhysicalApplicationEvidence::create(identity(Mode::audio), localOff(), remoteOff(), senderDetached(), {});
    struct Case {
        Disposition disposition;
        CallMediaPhysicalApplicationEvidencePtr evidence;
        bool accepted;
    };
    std::vector<Case> cases = {
        {Disposition::videoApplied, video, true},
        {Disposition::videoApplied, audio, false},
        {Disposition::videoApplied, nullptr, false},
        {Disposition::audioApplied, audio, true},
        {Disposition::audioApplied, video, false},
        {Disposition::audioApplied, nullptr, false},
        {Disposition::alreadyPhysicallySatisfied, audio, true},
        {Disposition::alreadyPhysicallySatisfied, video, true},
        {Disposition::alreadyPhysicallySatisfied, nullptr, false},
    };
    // Adds two rows for each of these seven dispositions, one without evidence that is accepted
    // and one with audio evidence that is refused. Together with the nine rows above that makes
    // 23.
    for (const auto disposition : {Disposition::notEligible, Disposition::admissionBusy, Disposition::conflict,
                                   Disposition::staleCompensatedToAudio, Disposition::failureCompensatedToAudio,
                                   Disposition::cleanupIncomplete, Disposition::disposed}) {
        cases.push_back({disposition, nullptr, true});
        cases.push_back({disposition, audio, false});
    }
    for (const Case& c : cases) {
        // Rows for one disposition differ just in their evidence, so the label has to name both to
        // point at the failing row.
        SCOPED_TRACE(toName(c.disposition).toStdString() + (c.evidence == video   ? " video"
                                                            : c.evidence == audio ? " audio"
                                                                                  : " none"));
        try {
            const CallMediaPhysicalApplicationResult result(c.disposition, c.evidence);
            // Reached when the constructor did not throw, so a row that should have been refused
            // fails here; the catch block makes the opposite check. Between them, each row meets
            // exactly one verdict.
            EXPECT_TRUE(c.accepted);
            EXPECT_EQ(result.evidence(), c.evidence);
        } catch (const async::StateError& error) {
            EXPECT_FALSE(c.accepted);
            EXPECT_STREQ(error.what(), "Invalid physical application result.");
        }
    }
}

// The numbers and ids are all different, so a field copied from the wrong place shows up as a
// mismatch.
TEST_F(PhysicalEvidenceValuesTest, TheIdentityTakesEveryFieldFromTheAdmissionAndTheSequenceFromTheOperation) {
    CallMediaPhysicalMutationAdmissionIdentity admission;
    admission.callId = QStringLiteral("call-9");
    admission.offerEventId = QStringLiteral("offer-id");
    admission.answerEventId = QStringLiteral("answer-id");
    admission.callRevision = 11;
    admission.peerGeneration = 12;
    admission.mediaRevision = 13;
    // A decoy: the admission's own sequence must not reach the result. The call below passes 5,
    // and the expected identity reads 11, 12, 13, 5 where copying the admission would give 14.
    admission.admissionSequence = 14;
    admission.endpointRole = CallMediaNegotiationEndpointRole::callee;
    admission.targetMode = Mode::video;
    admission.handleToken = token;

    const CallMediaPhysicalApplicationIdentity expected{
        QStringLiteral("call-9"), QStringLiteral("offer-id"),          QStringLiteral("answer-id"), 11, 12, 13, 5,
        CallMediaNegotiationEndpointRole::callee,           Mode::video, token};
    EXPECT_EQ(CallMediaPhysicalApplicationIdentity::fromAdmission(admission, 5), expected);
}

// Off and active are not opposites. A renderer that is initializing, an attachment that waits or a
// publication that is deactivating answers false to both, so code must not infer one from the
// negation of the other.
TEST_F(PhysicalEvidenceValuesTest, RemoteOffAllowsOnlyAPreparedOrAbsentRendererWithNothingAttached) {
    struct Case {
        const char* name;
        // Edits a fresh remoteOff() copy in place; the empty lambda in the first row checks that
        // the untouched snapshot really counts as off.
        std::function<void(CallRemoteVideoResourceSnapshot&)> change;
        bool off;
        bool active;
    };
    const std::vector<Case> cases = {
        {"prepared renderer", [](auto&) {}, true, false},
        {"no renderer", [](auto& s) { s.objectState = CallRemoteVideoObjectState::absent; }, true, false},
        {"renderer initializing", [](auto& s) { s.objectState = CallRemoteVideoObjectState::initializing; }, false, false},
        {"renderer failed", [](auto& s) { s.objectState = CallRemoteVideoObjectState::failed; }, false, false},
        {"an attachment token left behind",
         [](auto& s) { s.attachmentToken = std::make_shared<const CallRemoteVideoResourceIdentityToken>(); }, false, false},
        {"waiting for a source", [](auto& s) { s.attachmentState = CallRemoteVideoAttachmentState::waitingForSource; },
         false, false},
        {"still deactivating", [](auto& s) { s.publicationState = CallRemoteVideoPublicationState::deactivating; }, false,
         false},
        {"cleanup incomplete", [](auto& s) { s.cleanupIncomplete = true; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto snapshot = remoteOff();
        c.change(snapshot);
        EXPECT_EQ(physicalRemoteOff(snapshot), c.off);
        EXPECT_EQ(physicalRemoteActive(snapshot), c.active);
    }

    // The same idea from the other end: each change spoils one field of a snapshot that is active,
    // including the steps just before active, publishing and binding.
    const std::vector<std::pair<const char*, std::function<void(CallRemoteVideoResourceSnapshot&)>>> notActive = {
        {"publishing", [](auto& s) { s.publicationState = CallRemoteVideoPublicationState::publishing; }},
        {"binding", [](auto& s) { s.attachmentState = CallRemoteVideoAttachmentState::binding; }},
        {"terminal", [](auto& s) { s.terminal = true; }},
        {"cleanup incomplete", [](auto& s) { s.cleanupIncomplete = true; }},
    };
    // Proves the starting point first. If remoteActive() did not count as active, every refusal in
    // the loop would pass without testing its change.
    EXPECT_TRUE(physicalRemoteActive(remoteActive()));
    for (const auto& [name, change] : notActive) {
        SCOPED_TRACE(name);
        auto snapshot = remoteActive();
        change(snapshot);
        EXPECT_FALSE(physicalRemoteActive(snapshot));
    }
}

// What the peer video coordinator is driven over here: nothing is ever started.
class IdleLocalResources final : public CallPeerVideoLocalResources {
public:
    // Both futures are complete from the start, so the coordinator has nothing outstanding to wait
    // for on the local side.
    async::Future<Outcome> ensureInitialVideo() override { return async::Future<Outcome>::ready(Outcome{}); }
    async::Future<void> dispose() override { return async::Future<void>::ready(); }
};
// The remote counterpart. ensureInitialVideo() returns no future at all, which differs from a
// finished future holding false; the other calls complete at once.
class IdleRemoteResources final : public CallPeerVideoRemoteResources {
public:
    std::optional<async::Future<bool>> ensureInitialVideo(const CallRemoteVideoSource&) override { return std::nullopt; }
    async::Future<void> prepareInitialVideo() override { return async::Future<void>::ready(); }
    async::Future<void> rendererReady() override { return async::Future<void>::ready(); }
    async::Future<void> initialVideoBootstrapEnded() override { return async::Future<void>::ready(); }
    async::Future<void> dispose() override { return async::Future<void>::ready(); }
};

// Three conditions must hold together, and each is broken in turn while the other two stay
// satisfied. A null coordinator meets the third one, since nothing could then attach by itself.
TEST_F(PhysicalEvidenceValuesTest, PrivacyIsSafeOnlyWithTheCameraOffNothingShownAndAutoAttachmentPaused) {
    CallPeerVideoCoordinator peerVideo(nullptr, std::make_shared<IdleLocalResources>(),
                                       std::make_shared<IdleRemoteResources>());
    // Transitional states, neither off nor fully on. Remote video that is still publishing and a
    // camera that is still releasing must both count as not yet private.
    auto publishing = remoteOff();
    publishing.publicationState = CallRemoteVideoPublicationState::publishing;
    auto localReleasing = localOff();
    localReleasing.captureState = CallLocalVideoResourceCaptureState::releasing;

    EXPECT_TRUE(physicalPrivacySafe(localOff(), remoteOff(), nullptr)) << "no automatic attachment to pause";
    EXPECT_FALSE(physicalPrivacySafe(localOff(), remoteOff(), &peerVideo)) << "remote video may still attach itself";
    // Has to come after the expectation above, which needs attachment unpaused, and before those
    // below. Without the pause the remaining refusals would hold whatever the snapshots said.
    peerVideo.pauseRemoteVideoAutoAttachment();
    EXPECT_TRUE(physicalPrivacySafe(localOff(), remoteOff(), &peerVideo));
    EXPECT_FALSE(physicalPrivacySafe(localOff(), remoteActive(), &peerVideo));
    EXPECT_FALSE(physicalPrivacySafe(localOff(), publishing, &peerVideo));
    EXPECT_FALSE(physicalPrivacySafe(localReleasing, remoteOff(), &peerVideo));
    EXPECT_FALSE(physicalPrivacySafe(localLive(), remoteOff(), &peerVideo));
    // The pump lets work queued by the disposal run while the coordinator, a local of this test,
    // still exists.
    peerVideo.dispose();
    clock.pump();
}

// The two matching shapes are a live camera that is on the sender, and no camera with an empty
// sender when the caller expects local video off. The expectation counts too: camera off and
// sender empty gives true with expectLocalOff set and false without it.
TEST_F(PhysicalEvidenceValuesTest, TheLocalVideoMatchesTheSenderOnlyInOneOfItsTwoShapes) {
    struct Case {
        const char* name;
        bool live;
        bool onSender;
        bool expectLocalOff;
        bool matches;
    };
    const Case cases[] = {
        {"camera on the sender", true, true, false, true},
        {"camera live, sender empty", true, false, false, false},
        {"camera off, sender empty, receive-only expected", false, false, true, true},
        {"camera off, sender empty, camera expected", false, false, false, false},
        {"camera on the sender, receive-only expected", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(physicalLocalVideoMatches(c.live ? localLive() : localOff(),
                                            c.onSender ? senderAttached() : senderDetached(), c.expectLocalOff),
                  c.matches);
    }
    // A closed camera track no longer counts as live video, even on the sender.
    cam->invalidate();
    // The very same arguments matched in the first row, so the closed track is the sole
    // difference. Both snapshots hold the shared `cam`, which is why this comes last; later tests
    // get their own fixture and camera.
    EXPECT_FALSE(physicalLocalVideoMatches(localLive(), senderAttached(), false));
}

}  // namespace
}  // namespace trivalo::calls
