/*
 * Turns snapshots of the local camera, the remote video and the video sender into fixed evidence
 * of an applied voice or video mode, and decides later whether that evidence still holds. The
 * shape predicates define off, active and audio-clean; the evidence constructor refuses snapshots
 * that miss the target's shape, and the slot's check applies the same rules to the live devices. A
 * run publishes its record first and then attaches a settlement, which wraps the same evidence and
 * asks its source afresh whether it is current. Readers handed to the slot may run listeners that
 * come back into it, so the slot guards its check with a flag and repeats key comparisons at the
 * end.
 */
#include "features/calls/data/physical/call_media_physical_application_evidence.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_video_coordinator.h"

namespace trivalo::calls {

namespace {

using CaptureState = CallLocalVideoResourceCaptureState;
using PreviewState = CallLocalVideoResourcePreviewState;
using ObjectState = CallRemoteVideoObjectState;
using AttachmentState = CallRemoteVideoAttachmentState;
using PublicationState = CallRemoteVideoPublicationState;
using SenderPhase = CallPeerLocalVideoSenderMutationPhase;
using Disposition = CallMediaPhysicalApplicationDisposition;

// A resource that is terminal or half cleaned up fits neither the off nor the active shape: with
// capture, preview and track all gone, a set `cleanupIncomplete` still keeps it from counting as
// off.
bool lingers(const CallLocalVideoResourceSnapshot& local) { return local.cleanupIncomplete || local.terminal; }
bool lingers(const CallRemoteVideoResourceSnapshot& remote) { return remote.cleanupIncomplete || remote.terminal; }

bool senderUsable(const CallPeerLocalVideoSenderMutationSnapshot& sender) { return sender.valid && sender.ownerLive; }

// Both halves are needed: a detached sender that still holds a track is not empty.
bool senderEmpty(const CallPeerLocalVideoSenderMutationSnapshot& sender) {
    return sender.phase == SenderPhase::detached && !sender.localTrack;
}

void incoherent() { throw async::StateError(QStringLiteral("Incoherent physical resolution.")); }

// The one list of dispositions that must come with evidence; the result constructor holds every
// other disposition to having none.
bool carriesEvidence(Disposition disposition) {
    return disposition == Disposition::videoApplied || disposition == Disposition::audioApplied ||
           disposition == Disposition::alreadyPhysicallySatisfied;
}

}  // namespace

CallMediaPhysicalApplicationIdentity CallMediaPhysicalApplicationIdentity::fromAdmission(
    const CallMediaPhysicalMutationAdmissionIdentity& admission, std::int64_t applicationSequence) {
    // Positional initialisation, so the order must follow the fields of the struct. Swapping two
    // of the neighbouring 64-bit numbers, such as `peerGeneration` and `mediaRevision`, would
    // still compile and only show up as wrong comparisons later.
    return {admission.callId,        admission.offerEventId, admission.answerEventId,
            admission.callRevision,  admission.peerGeneration, admission.mediaRevision,
            applicationSequence,     admission.endpointRole, admission.targetMode,
            admission.handleToken};
}

// ---- Shape predicates ---------------------------------------------------------------------------

bool physicalLocalOff(const CallLocalVideoResourceSnapshot& local) {
    return !lingers(local) && local.captureState == CaptureState::absent && local.previewState == PreviewState::absent &&
           !local.track && !local.presentation;
}

bool physicalRemoteOff(const CallRemoteVideoResourceSnapshot& remote) {
    // Object states other than `ready` and `absent` are refused even with nothing attached. As
    // `physicalRemoteActive` demands `ready`, a renderer in such a state is neither off nor
    // active.
    return !lingers(remote) && !remote.attachmentToken && remote.attachmentState == AttachmentState::absent &&
           remote.publicationState == PublicationState::inactive &&
           (remote.objectState == ObjectState::ready || remote.objectState == ObjectState::absent);
}

bool physicalRemoteActive(const CallRemoteVideoResourceSnapshot& remote) {
    return !lingers(remote) && remote.objectState == ObjectState::ready &&
           remote.attachmentState == AttachmentState::bound && remote.publicationState == PublicationState::active;
}

bool physicalAudioClean(const CallLocalVideoResourceSnapshot& local, const CallRemoteVideoResourceSnapshot& remote,
                        const std::optional<CallPeerLocalVideoSenderMutationSnapshot>& sender) {
    return physicalLocalOff(local) && physicalRemoteOff(remote) && sender && senderUsable(*sender) &&
           senderEmpty(*sender);
}

bool physicalLocalVideoMatches(const CallLocalVideoResourceSnapshot& local,
                               const CallPeerLocalVideoSenderMutationSnapshot& sender, bool expectLocalOff) {
    try {
        // An unknown track state proves nothing about what the sender carries, so it fails both
        // the camera and the receive-only case.
        if (!senderUsable(sender) || sender.trackState == CallPeerLocalVideoSenderTrackState::unknown) return false;
        // Receive-only video: the camera must be fully off and the sender detached without a
        // track. A leftover track on the sender fails the match even when the camera itself is
        // gone.
        if (expectLocalOff) return physicalLocalOff(local) && senderEmpty(sender);
        // The very track object: another camera track with the same id is a different camera.
        return local.physicalVideoActive() && !lingers(local) && sender.phase == SenderPhase::attached &&
               local.track && sender.localTrack == local.track;
    } catch (...) {
        return false;
    }
}

bool physicalPrivacySafe(const CallLocalVideoResourceSnapshot& local, const CallRemoteVideoResourceSnapshot& remote,
                         const CallPeerVideoCoordinator* peerVideo) {
    try {
        // Weaker than `physicalRemoteOff` on the remote side: a source may still be attached as
        // long as it is not published. The pause then matters, because without it remote video
        // could be attached again with no new request.
        return physicalLocalOff(local) && remote.publicationState == PublicationState::inactive &&
               (!peerVideo || peerVideo->isRemoteVideoAutoAttachmentPaused());
    } catch (...) {
        return false;
    }
}

// ---- Evidence -----------------------------------------------------------------------------------

CallMediaPhysicalApplicationEvidence::CallMediaPhysicalApplicationEvidence(
    CallMediaPhysicalApplicationIdentity identity, CallLocalVideoResourceSnapshot localVideo,
    CallRemoteVideoResourceSnapshot remoteVideo, CallPeerLocalVideoSenderMutationSnapshot sender, Flags flags)
    : _identity(std::move(identity)),
      _localVideo(std::move(localVideo)),
      _remoteVideo(std::move(remoteVideo)),
      _sender(std::move(sender)),
      _flags(flags) {
    // The checks read the members because the parameters have already been moved from. A throw
    // here means that no evidence object comes into being, so whoever holds one can rely on these
    // rules.
    const auto& token = _identity.handleToken;
    // The null test comes first, since a null token on the identity and another on the sender
    // would otherwise count as the same handle.
    if (!token || !senderUsable(_sender) || _sender.lifetimeToken != token) incoherent();
    if (lingers(_localVideo) || lingers(_remoteVideo)) incoherent();
    // Receive-only demands local video off and send-only demands remote video off; both together
    // would be a video target with no video in either direction.
    if (_flags.receiveOnly && _flags.sendOnly) incoherent();
    // Attempted without succeeded is accepted; only a success that nobody attempted is refused.
    if (_flags.nativeMutationSucceeded && !_flags.nativeMutationAttempted) incoherent();

    if (_identity.targetMode == DirectCallMediaMode::video) {
        // `receiveOnly` is passed as `expectLocalOff`, so the flag selects which local shape is
        // demanded: true wants no camera and an empty sender, false wants a live camera whose
        // track the sender carries.
        if (!physicalLocalVideoMatches(_localVideo, _sender, _flags.receiveOnly)) incoherent();
        if (_flags.sendOnly) {
            // With remote video off there is no shown source to tie to the handle, so the remote
            // token is compared only in the other branch.
            if (!physicalRemoteOff(_remoteVideo)) incoherent();
        } else if (!physicalRemoteActive(_remoteVideo) || _remoteVideo.lifetimeToken != token) {
            incoherent();
        }
    } else {
        // Receiving video without a camera is a video shape; voice evidence claiming it would be
        // reported as the wrong shape later.
        if (_flags.receiveOnly) incoherent();
        // As the sender was already found usable above, this amounts to `physicalAudioClean` on
        // the same snapshots.
        if (!physicalLocalOff(_localVideo) || !physicalRemoteOff(_remoteVideo) || !senderEmpty(_sender)) incoherent();
    }
}

// Incoherent input leaves as the constructor's exception, not as a null pointer.
std::shared_ptr<const CallMediaPhysicalApplicationEvidence> CallMediaPhysicalApplicationEvidence::create(
    CallMediaPhysicalApplicationIdentity identity, CallLocalVideoResourceSnapshot localVideo,
    CallRemoteVideoResourceSnapshot remoteVideo, CallPeerLocalVideoSenderMutationSnapshot sender, Flags flags) {
    return std::make_shared<const CallMediaPhysicalApplicationEvidence>(
        std::move(identity), std::move(localVideo), std::move(remoteVideo), std::move(sender), flags);
}

// ---- Result -------------------------------------------------------------------------------------

QString toName(CallMediaPhysicalApplicationDisposition disposition) {
    // There is no default label, so compilers that warn about unhandled enumerators can point at a
    // name missing here. A value outside the enum falls through to a null string.
    switch (disposition) {
    case Disposition::videoApplied: return QStringLiteral("videoApplied");
    case Disposition::audioApplied: return QStringLiteral("audioApplied");
    case Disposition::alreadyPhysicallySatisfied: return QStringLiteral("alreadyPhysicallySatisfied");
    case Disposition::notEligible: return QStringLiteral("notEligible");
    case Disposition::admissionBusy: return QStringLiteral("admissionBusy");
    case Disposition::conflict: return QStringLiteral("conflict");
    case Disposition::staleCompensatedToAudio: return QStringLiteral("staleCompensatedToAudio");
    case Disposition::failureCompensatedToAudio: return QStringLiteral("failureCompensatedToAudio");
    case Disposition::cleanupIncomplete: return QStringLiteral("cleanupIncomplete");
    case Disposition::disposed: return QStringLiteral("disposed");
    }
    return {};
}

CallMediaPhysicalApplicationResult::CallMediaPhysicalApplicationResult(
    CallMediaPhysicalApplicationDisposition disposition, CallMediaPhysicalApplicationEvidencePtr evidence)
    : _disposition(disposition), _evidence(std::move(evidence)) {
    // The first comparison must stay first: it guarantees evidence for `videoApplied` and
    // `audioApplied` before the later terms dereference it. For example, `conflict` with evidence
    // gives false == true and is refused, as is `videoApplied` without any.
    // `alreadyPhysicallySatisfied` accepts either target mode.
    const bool valid = carriesEvidence(_disposition) == (_evidence != nullptr) &&
                       (_disposition != Disposition::videoApplied ||
                        _evidence->targetMode() == DirectCallMediaMode::video) &&
                       (_disposition != Disposition::audioApplied ||
                        _evidence->targetMode() == DirectCallMediaMode::audio);
    if (!valid) throw async::StateError(QStringLiteral("Invalid physical application result."));
}

// ---- Settlement ---------------------------------------------------------------------------------

CallMediaPhysicalApplicationSettlement::CallMediaPhysicalApplicationSettlement(
    std::weak_ptr<CallMediaSettledPhysicalApplicationSource> source, CallMediaPhysicalApplicationEvidencePtr evidence)
    : _source(std::move(source)), _evidence(std::move(evidence)) {
    if (!_evidence) throw async::StateError(QStringLiteral("A settlement needs its evidence."));
}

bool CallMediaPhysicalApplicationSettlement::isCurrent() const {
    // The lock keeps the source alive for the length of the call, while the weak pointer lets a
    // settlement outlive its source without holding on to it.
    const auto source = _source.lock();
    if (!source) return false;
    try {
        // Compared by address, so another settlement around equal evidence does not make this one
        // current.
        return source->currentSettledPhysicalApplication().get() == this;
    } catch (...) {
        return false;
    }
}

// ---- Record slot --------------------------------------------------------------------------------

namespace {

CallMediaPhysicalEvidenceSlot::VideoReaders videoReadersOf(std::shared_ptr<CallLocalVideoResourceLifecycle> local,
                                                           std::shared_ptr<CallRemoteVideoResourceLifecycle> remote) {
    // A missing lifecycle leaves its readers empty: calling them throws, so no record is current.
    CallMediaPhysicalEvidenceSlot::VideoReaders video;
    // The closures hold the lifecycles by shared pointer, so these live at least as long as the
    // slot's readers.
    if (local) video.localSnapshot = [local] { return local->snapshot(); };
    if (remote) {
        video.remoteSnapshot = [remote] { return remote->resourceSnapshot(); };
        video.isRemoteSnapshotCurrent = [remote](const CallRemoteVideoResourceSnapshot& snapshot) {
            return remote->isSnapshotCurrent(snapshot);
        };
        video.isRemoteResultCurrent = [remote](const CallRemoteVideoResourceResult& result) {
            return remote->isResultCurrent(result);
        };
    }
    return video;
}

}  // namespace

CallMediaPhysicalEvidenceSlot::CallMediaPhysicalEvidenceSlot(Readers readers,
                                                             std::shared_ptr<CallLocalVideoResourceLifecycle> localVideo,
                                                             std::shared_ptr<CallRemoteVideoResourceLifecycle> remoteVideo)
    : CallMediaPhysicalEvidenceSlot(std::move(readers), videoReadersOf(std::move(localVideo), std::move(remoteVideo))) {}

// An empty reader is not refused here; calling it throws `std::bad_function_call`, which `check`
// turns into not current.
CallMediaPhysicalEvidenceSlot::CallMediaPhysicalEvidenceSlot(Readers readers, VideoReaders video)
    : _readers(std::move(readers)), _video(std::move(video)) {}

void CallMediaPhysicalEvidenceSlot::publish(CallMediaPhysicalEvidenceRecord record) {
    // A null capability is accepted, but such a record does not pass `checkUnguarded`, so the
    // first `currentEvidence` that checks it retires it.
    if (!record.evidence || !record.eligibility) {
        throw async::StateError(QStringLiteral("A physical evidence record needs its evidence and eligibility."));
    }
    // A fresh slot rather than an overwrite: a `currentEvidence` still on the stack keeps the old
    // slot, and a late retirement from it cannot touch the new record.
    auto slot = std::make_shared<Slot>();
    slot->content = std::move(record);
    _record = std::move(slot);
}

void CallMediaPhysicalEvidenceSlot::retire() {
    if (_record) _record->retired = true;
}

bool CallMediaPhysicalEvidenceSlot::retireIfPublishedBy(std::int64_t applicationSequence) {
    // The evidence is dereferenced without a test because `publish` refuses a record that lacks
    // it. A watch left over from application 3 that fires after application 4 has published gets
    // false and leaves the newer record alone.
    if (!_record || _record->content.evidence->applicationSequence() != applicationSequence) return false;
    _record->retired = true;
    return true;
}

// A null argument retires whatever record there is, since a stored eligibility is not null.
void CallMediaPhysicalEvidenceSlot::retireUnlessOf(const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) {
    if (_record && _record->content.eligibility != eligibility) _record->retired = true;
}

bool CallMediaPhysicalEvidenceSlot::isCurrent() { return check(_record); }

CallMediaPhysicalApplicationEvidencePtr CallMediaPhysicalEvidenceSlot::currentEvidence() {
    // The local copy keeps the slot alive while readers run, and lets the final comparison in
    // `checkUnguarded` notice a record published in the meantime.
    const auto record = _record;
    // Testing `_checking` here is essential: a nested `check` answers false, and without this test
    // that false would retire the very record still being examined.
    if (!record || record->retired || _checking) return nullptr;
    if (check(record)) return record->content.evidence;
    // Marks the slot that was checked, not whatever `_record` has become since.
    record->retired = true;
    return nullptr;
}

CallMediaPhysicalApplicationSettlementPtr CallMediaPhysicalEvidenceSlot::settledApplication() {
    try {
        // These conditions come before the currency check, so asking during a run or while a lease
        // is held answers null without retiring anything.
        if (_readers.isOperationRunning() || _readers.isTerminal() || _readers.isSessionEnded()) return nullptr;
        const auto admission = _readers.admissionSnapshot();
        if (admission.held || admission.releasePending || admission.disposed) return nullptr;
        const auto record = _record;
        if (!record) return nullptr;
        // This is the step that may retire the record, and it runs readers that may publish
        // another one.
        const auto evidence = currentEvidence();
        if (!evidence || !record->settlement || record->settlement->evidence() != evidence) return nullptr;
        // `record` was taken before the readers ran. If a listener has replaced or retired it
        // since, its settlement no longer speaks for the slot.
        if (_record != record || record->retired) return nullptr;
        return record->settlement;
    } catch (...) {
        return nullptr;
    }
}

CallMediaPhysicalApplicationSettlementPtr CallMediaPhysicalEvidenceSlot::attachSettlement(
    std::weak_ptr<CallMediaSettledPhysicalApplicationSource> source, std::int64_t applicationSequence) {
    const auto record = _record;
    // Compares only the sequence and the retired flag; whether the devices still match is left to
    // `settledApplication`. A run with sequence 3 that ends after record 4 was published gets
    // null.
    if (!record || record->retired || record->content.evidence->applicationSequence() != applicationSequence) {
        return nullptr;
    }
    try {
        if (_readers.isTerminal()) return nullptr;
    } catch (...) {
        return nullptr;
    }
    // Whoever already holds the settlement keeps recognising it.
    if (!record->settlement) {
        // Built from the record's own evidence pointer, which is what lets `settledApplication`
        // compare the two by identity. On a repeated call `source` is ignored and the first
        // settlement is returned.
        record->settlement =
            std::make_shared<const CallMediaPhysicalApplicationSettlement>(std::move(source), record->content.evidence);
    }
    return record->settlement;
}

CallMediaNegotiationPhysicalApplyEligibilityPtr CallMediaPhysicalEvidenceSlot::recordEligibility() const {
    return _record ? _record->content.eligibility : nullptr;
}

CallPeerLocalVideoSenderMutationCapabilityPtr CallMediaPhysicalEvidenceSlot::recordCapability() const {
    return _record ? _record->content.capability : nullptr;
}

// Unlike `currentEvidence`, this runs no reader and retires nothing, so the answer may describe
// devices that have changed since.
CallMediaPhysicalApplicationEvidencePtr CallMediaPhysicalEvidenceSlot::recordEvidence() const {
    return _record ? _record->content.evidence : nullptr;
}

std::optional<std::int64_t> CallMediaPhysicalEvidenceSlot::recordApplicationSequence() const {
    if (!_record) return std::nullopt;
    return _record->content.evidence->applicationSequence();
}

CallMediaPhysicalApplicationSettlementPtr CallMediaPhysicalEvidenceSlot::recordSettlement() const {
    return _record ? _record->settlement : nullptr;
}

bool CallMediaPhysicalEvidenceSlot::check(const std::shared_ptr<Slot>& slot) {
    // A reader may call back into the coordinator, which may read the evidence again; that read
    // must neither recurse nor decide anything about the record being checked.
    if (!slot || _checking) return false;
    _checking = true;
    bool current = false;
    try {
        current = checkUnguarded(slot);
    } catch (...) {
        current = false;
    }
    // Reached on every path because the catch above swallows every exception. Were the flag left
    // set, each later check would answer false and `currentEvidence` would stay null.
    _checking = false;
    return current;
}

// Compares from the outside in: coordinator and session, peer handle, sender capability, then the
// video resources and their shape. The first mismatch answers false; retiring is left to the
// caller.
bool CallMediaPhysicalEvidenceSlot::checkUnguarded(const std::shared_ptr<Slot>& slot) {
    const CallMediaPhysicalEvidenceRecord& record = slot->content;
    const CallMediaPhysicalApplicationEvidence& evidence = *record.evidence;
    const CallMediaPhysicalApplicationIdentity& identity = evidence.identity();

    if (_readers.isTerminal() || slot->retired) return false;
    if (_readers.isSessionEnded()) return false;
    // Pointer comparison: a new negotiation with equal contents still makes the record outdated.
    if (_readers.currentEligibility() != record.eligibility) return false;
    if (identity.callId != _readers.callId || identity.callRevision != _readers.callRevision) return false;

    // Kept for the second comparison at the end. Evidence recorded at generation 2 fails as soon
    // as 3 is read.
    const std::int64_t generation = _readers.readPeerGeneration();
    if (identity.peerGeneration != generation) return false;

    const auto token = _readers.readHandleToken();
    // Identity alone is not enough: the engine may still answer the same token, and the record
    // falls if that token is no longer valid.
    if (!identity.handleToken || !identity.handleToken->isValid() || token != identity.handleToken) return false;

    const auto& capability = record.capability;
    const auto selection = _readers.readLocalVideoSender();
    if (!capability || selection.kind() != CallPeerLocalVideoSenderMutationSelectionKind::ready) return false;
    const auto& selected = selection.capability();
    // The selection may hand out a different capability object, so identity and lifetime token are
    // compared instead of the pointers. The null test keeps two missing identities from passing as
    // equal.
    if (!selected || !capability->identity() || selected->identity() != capability->identity() ||
        selected->lifetimeToken() != capability->lifetimeToken() || !capability->isValid()) {
        return false;
    }

    const CallLocalVideoResourceSnapshot local = _video.localSnapshot();
    const CallLocalVideoResourceSnapshot& localThen = evidence.localVideo();
    // A released and re-acquired camera has a new epoch and track object even when it looks alike.
    if (local.epoch != localThen.epoch || local.identity != localThen.identity || local.track != localThen.track ||
        local.presentation != localThen.presentation) {
        return false;
    }

    const CallRemoteVideoResourceSnapshot remote = _video.remoteSnapshot();
    const CallRemoteVideoResourceSnapshot& remoteThen = evidence.remoteVideo();
    // Only identities are compared here, not states: a source that is still attached but no longer
    // shown passes this test and is left to the mode-specific checks below.
    if (remote.epoch != remoteThen.epoch || remote.adoption != remoteThen.adoption ||
        remote.identityToken != remoteThen.identityToken || remote.rendererToken != remoteThen.rendererToken ||
        remote.attachmentToken != remoteThen.attachmentToken) {
        return false;
    }

    // Read through the recorded capability, which was just matched to the selected one. A
    // differing revision disqualifies the record even if the sender carries the same track again.
    const CallPeerLocalVideoSenderMutationSnapshot sender = capability->snapshot();
    if (sender.revision != evidence.sender().revision || sender.identity != evidence.sender().identity) return false;

    // Matching identities do not prove the mode is still in effect, so the live snapshots must
    // also show the target's shape.
    if (evidence.targetMode() == DirectCallMediaMode::audio) {
        if (!physicalAudioClean(local, remote, sender)) return false;
    } else {
        if (!physicalLocalVideoMatches(local, sender, evidence.receiveOnly())) return false;
        if (evidence.sendOnly()) {
            // A send-only record has no shown source to vouch for, so remote video must simply
            // still be off; otherwise the remote lifecycle judges the recorded snapshot itself.
            if (!physicalRemoteOff(remote)) return false;
        } else if (!_video.isRemoteSnapshotCurrent(remoteThen)) {
            return false;
        }
        // Without a stored result this test is skipped, so an application that did not bring
        // remote video up itself rests on the checks above.
        if (record.acceptedRemoteResult && !_video.isRemoteResultCurrent(*record.acceptedRemoteResult)) return false;
    }

    // The reads above may have run listeners that changed what was compared first.
    if (_readers.isTerminal() || slot->retired) return false;
    if (_readers.currentEligibility() != record.eligibility) return false;
    // Compared with the values read at the start of this check: if generation 2 passed above and a
    // listener has since moved it to 3, the earlier comparisons no longer count.
    if (_readers.readPeerGeneration() != generation || _readers.readHandleToken() != token) return false;
    return _record == slot;
}

}  // namespace trivalo::calls
