#pragma once

#include "features/calls/data/call_local_video_resource_lifecycle.h"
#include "features/calls/data/call_media_physical_mutation_admission.h"
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"
#include "features/calls/data/call_remote_video_resource_lifecycle.h"
#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"
#include "features/calls/domain/direct_call_media_state.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What the devices looked like right after a voice/video change was applied to them, and whether
// that record still describes them. The record is fixed; it is re-validated against the live
// resources on every read, and the first read that finds it out of date retires it for good, so a
// camera that was swapped, a handle that closed or a new negotiation can never be reported to the
// server as the applied mode.
namespace trivalo::calls {

class CallPeerVideoCoordinator;

// Which physical application this was. Everything but the sequence comes from the admission lease
// the application held.
struct CallMediaPhysicalApplicationIdentity {
    QString callId;
    QString offerEventId;
    QString answerEventId;
    std::int64_t callRevision = 0;
    std::int64_t peerGeneration = 0;
    std::int64_t mediaRevision = 0;
    // 1 for the first application operation of the coordinator, then 2, 3, ...
    std::int64_t applicationSequence = 0;
    CallMediaNegotiationEndpointRole endpointRole = CallMediaNegotiationEndpointRole::caller;
    DirectCallMediaMode targetMode = DirectCallMediaMode::audio;
    // Compared by identity.
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken;

    static CallMediaPhysicalApplicationIdentity fromAdmission(const CallMediaPhysicalMutationAdmissionIdentity& admission,
                                                              std::int64_t applicationSequence);

    friend bool operator==(const CallMediaPhysicalApplicationIdentity&,
                           const CallMediaPhysicalApplicationIdentity&) = default;
};

// ---- Shape predicates ---------------------------------------------------------------------------
// They read only the snapshot fields that decide the shape and never throw (an error is `false`).

// No camera capture, no preview, no track, no preview owner, and nothing left half released.
bool physicalLocalOff(const CallLocalVideoResourceSnapshot& local);
// Nothing attached or shown; a prepared renderer with nothing attached still counts as off.
bool physicalRemoteOff(const CallRemoteVideoResourceSnapshot& remote);
// A ready renderer with a bound source that is being shown.
bool physicalRemoteActive(const CallRemoteVideoResourceSnapshot& remote);
// Local off, remote off, and a live, valid sender detached with no track.
bool physicalAudioClean(const CallLocalVideoResourceSnapshot& local, const CallRemoteVideoResourceSnapshot& remote,
                        const std::optional<CallPeerLocalVideoSenderMutationSnapshot>& sender);
// The local camera and the sender agree: with `expectLocalOff` (video received without a camera)
// both are empty; otherwise the camera is live and the sender carries that very track object.
bool physicalLocalVideoMatches(const CallLocalVideoResourceSnapshot& local,
                               const CallPeerLocalVideoSenderMutationSnapshot& sender, bool expectLocalOff);
// Nothing of this device's camera is live, no remote video is shown, and remote video cannot
// attach by itself (`peerVideo` null: there is no automatic attachment to pause).
bool physicalPrivacySafe(const CallLocalVideoResourceSnapshot& local, const CallRemoteVideoResourceSnapshot& remote,
                         const CallPeerVideoCoordinator* peerVideo);

// ---- Evidence -----------------------------------------------------------------------------------

// The devices right after an application succeeded. Held by shared_ptr and compared by object
// identity: two applications never share evidence, even with equal contents.
class CallMediaPhysicalApplicationEvidence {
public:
    struct Flags {
        // Video applied without a camera: local video stays off, only remote video is shown.
        // Never set for an audio target.
        bool receiveOnly = false;
        // Video applied with the transceiver negotiated send-only: remote video stays off.
        bool sendOnly = false;
        bool nativeMutationAttempted = false;
        bool nativeMutationSucceeded = false;
    };

    // Throws async::StateError "Incoherent physical resolution." unless the snapshots show the
    // target's shape on the identity's handle (see the .cpp for the exact rules) and the flags
    // agree with each other.
    CallMediaPhysicalApplicationEvidence(CallMediaPhysicalApplicationIdentity identity,
                                         CallLocalVideoResourceSnapshot localVideo,
                                         CallRemoteVideoResourceSnapshot remoteVideo,
                                         CallPeerLocalVideoSenderMutationSnapshot sender, Flags flags);
    CallMediaPhysicalApplicationEvidence(const CallMediaPhysicalApplicationEvidence&) = delete;
    CallMediaPhysicalApplicationEvidence& operator=(const CallMediaPhysicalApplicationEvidence&) = delete;

    // The same, already shared.
    static std::shared_ptr<const CallMediaPhysicalApplicationEvidence> create(
        CallMediaPhysicalApplicationIdentity identity, CallLocalVideoResourceSnapshot localVideo,
        CallRemoteVideoResourceSnapshot remoteVideo, CallPeerLocalVideoSenderMutationSnapshot sender, Flags flags);

    const CallMediaPhysicalApplicationIdentity& identity() const { return _identity; }
    const CallLocalVideoResourceSnapshot& localVideo() const { return _localVideo; }
    const CallRemoteVideoResourceSnapshot& remoteVideo() const { return _remoteVideo; }
    const CallPeerLocalVideoSenderMutationSnapshot& sender() const { return _sender; }
    bool receiveOnly() const { return _flags.receiveOnly; }
    bool sendOnly() const { return _flags.sendOnly; }
    bool nativeMutationAttempted() const { return _flags.nativeMutationAttempted; }
    bool nativeMutationSucceeded() const { return _flags.nativeMutationSucceeded; }
    DirectCallMediaMode targetMode() const { return _identity.targetMode; }
    std::int64_t applicationSequence() const { return _identity.applicationSequence; }

private:
    CallMediaPhysicalApplicationIdentity _identity;
    CallLocalVideoResourceSnapshot _localVideo;
    CallRemoteVideoResourceSnapshot _remoteVideo;
    CallPeerLocalVideoSenderMutationSnapshot _sender;
    Flags _flags;
};

using CallMediaPhysicalApplicationEvidencePtr = std::shared_ptr<const CallMediaPhysicalApplicationEvidence>;

// ---- Result -------------------------------------------------------------------------------------

enum class CallMediaPhysicalApplicationDisposition {
    videoApplied,
    audioApplied,
    alreadyPhysicallySatisfied,
    notEligible,
    admissionBusy,
    conflict,
    staleCompensatedToAudio,
    failureCompensatedToAudio,
    cleanupIncomplete,
    disposed,
};
QString toName(CallMediaPhysicalApplicationDisposition disposition);

// The outcome of one application run.
class CallMediaPhysicalApplicationResult {
public:
    // Throws async::StateError "Invalid physical application result." unless evidence is present
    // exactly for `videoApplied`, `audioApplied` and `alreadyPhysicallySatisfied`, with a video
    // target for `videoApplied` and an audio target for `audioApplied`.
    explicit CallMediaPhysicalApplicationResult(CallMediaPhysicalApplicationDisposition disposition,
                                                CallMediaPhysicalApplicationEvidencePtr evidence = nullptr);

    CallMediaPhysicalApplicationDisposition disposition() const { return _disposition; }
    const CallMediaPhysicalApplicationEvidencePtr& evidence() const { return _evidence; }

    // Evidence compares by identity.
    friend bool operator==(const CallMediaPhysicalApplicationResult&, const CallMediaPhysicalApplicationResult&) =
        default;

private:
    CallMediaPhysicalApplicationDisposition _disposition;
    CallMediaPhysicalApplicationEvidencePtr _evidence;
};

// ---- Settlement and its source ------------------------------------------------------------------

class CallMediaPhysicalApplicationSettlement;
using CallMediaPhysicalApplicationSettlementPtr = std::shared_ptr<const CallMediaPhysicalApplicationSettlement>;

// Called with the current evidence, or null when there is none.
using CallMediaPhysicalApplicationEvidenceListener = std::function<void(const CallMediaPhysicalApplicationEvidencePtr&)>;

// What the physical application offers those who report it: the physical application coordinator
// implements it, the acknowledgement reads it.
class CallMediaSettledPhysicalApplicationSource {
public:
    virtual ~CallMediaSettledPhysicalApplicationSource() = default;
    // The settlement of the last application, only while it has fully ended and its evidence is
    // still current; null otherwise. Reading may retire evidence that is no longer current.
    virtual CallMediaPhysicalApplicationSettlementPtr currentSettledPhysicalApplication() = 0;
    // The last published evidence while it still describes the devices; null otherwise. Reading
    // may retire it.
    virtual CallMediaPhysicalApplicationEvidencePtr currentPhysicalApplicationEvidence() = 0;
    // The listener hears the current evidence (or null) after each change; answers the remover.
    virtual std::function<void()> listenPhysicalApplicationEvidence(
        CallMediaPhysicalApplicationEvidenceListener listener) = 0;
};

// Marks one evidence as final: its application ended cleanly and released its lease. Current only
// while it is this very object that its source answers as the settled application.
class CallMediaPhysicalApplicationSettlement {
public:
    // Throws async::StateError when `evidence` is null.
    CallMediaPhysicalApplicationSettlement(std::weak_ptr<CallMediaSettledPhysicalApplicationSource> source,
                                           CallMediaPhysicalApplicationEvidencePtr evidence);
    CallMediaPhysicalApplicationSettlement(const CallMediaPhysicalApplicationSettlement&) = delete;
    CallMediaPhysicalApplicationSettlement& operator=(const CallMediaPhysicalApplicationSettlement&) = delete;

    const CallMediaPhysicalApplicationEvidencePtr& evidence() const { return _evidence; }
    // Asks the source afresh (which may retire its evidence); false once the source is gone or
    // when asking it throws.
    bool isCurrent() const;

private:
    std::weak_ptr<CallMediaSettledPhysicalApplicationSource> _source;
    CallMediaPhysicalApplicationEvidencePtr _evidence;
};

// ---- The coordinator's record slot --------------------------------------------------------------

// What is published together with the evidence.
struct CallMediaPhysicalEvidenceRecord {
    // The eligibility that was applied; compared by identity.
    CallMediaNegotiationPhysicalApplyEligibilityPtr eligibility;
    // The local video sender capability the application worked with.
    CallPeerLocalVideoSenderMutationCapabilityPtr capability;
    CallMediaPhysicalApplicationEvidencePtr evidence;
    // Only when the application brought remote video up itself.
    std::optional<CallRemoteVideoResourceResult> acceptedRemoteResult;
};

// The physical application coordinator's single slot for the last published evidence, with the
// rule that decides whether it still describes the present devices. At most one record; publishing
// replaces it. A retired record stays readable (its eligibility and evidence still answer "was this
// applied before?") but is never current again.
//
// The currency check guards itself: a check entered again from a listener it triggered answers
// false and retires nothing. Every error raised by a reader makes the answer false.
class CallMediaPhysicalEvidenceSlot {
public:
    // The coordinator's facts, read afresh on every check.
    struct Readers {
        QString callId;
        std::int64_t callRevision = 0;
        std::function<bool()> isTerminal;
        // The peer session is not running (not started, ending or disposed).
        std::function<bool()> isSessionEnded;
        // The peer session's current eligibility (null: none).
        std::function<CallMediaNegotiationPhysicalApplyEligibilityPtr()> currentEligibility;
        std::function<std::int64_t()> readPeerGeneration;
        // The engine's current token while it is ready and not disposed, else null.
        std::function<std::shared_ptr<CallPeerHandleLifetimeToken>()> readHandleToken;
        std::function<CallPeerLocalVideoSenderMutationSelection()> readLocalVideoSender;
        // An application operation is running.
        std::function<bool()> isOperationRunning;
        std::function<CallMediaPhysicalMutationAdmissionSnapshot()> admissionSnapshot;
    };

    // The video resources as the check reads them; every reader is required.
    struct VideoReaders {
        std::function<CallLocalVideoResourceSnapshot()> localSnapshot;
        std::function<CallRemoteVideoResourceSnapshot()> remoteSnapshot;
        // The remote lifecycle's isSnapshotCurrent and isResultCurrent.
        std::function<bool(const CallRemoteVideoResourceSnapshot&)> isRemoteSnapshotCurrent;
        std::function<bool(const CallRemoteVideoResourceResult&)> isRemoteResultCurrent;
    };

    // Over the call's two lifecycles (kept alive by the slot).
    CallMediaPhysicalEvidenceSlot(Readers readers, std::shared_ptr<CallLocalVideoResourceLifecycle> localVideo,
                                  std::shared_ptr<CallRemoteVideoResourceLifecycle> remoteVideo);
    // Over any view of the video resources (for a coordinator that reaches them through an
    // interface of its own).
    CallMediaPhysicalEvidenceSlot(Readers readers, VideoReaders video);
    CallMediaPhysicalEvidenceSlot(const CallMediaPhysicalEvidenceSlot&) = delete;
    CallMediaPhysicalEvidenceSlot& operator=(const CallMediaPhysicalEvidenceSlot&) = delete;

    // Replaces the record (not retired, no settlement). Throws async::StateError when the record
    // has no evidence or no eligibility.
    void publish(CallMediaPhysicalEvidenceRecord record);
    // Retires the record, if any, for good.
    void retire();
    // Retires the record when its evidence carries `applicationSequence`; answers whether it did
    // (also when it was retired already). For the watches that outlive their application.
    bool retireIfPublishedBy(std::int64_t applicationSequence);
    // Retires the record unless it is of this very eligibility.
    void retireUnlessOf(const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility);

    // Whether the record, as it is now, describes the present devices. Retires nothing.
    bool isCurrent();
    // The record's evidence while it is current; a record found not current is retired. Null
    // without a record, with a retired one, or while a check runs.
    CallMediaPhysicalApplicationEvidencePtr currentEvidence();
    // The record's settlement while no operation runs, neither the coordinator is terminal nor the
    // session ended, the admission gate holds no lease and has no release pending and is not
    // disposed, and the settlement's evidence is the current evidence; null otherwise.
    CallMediaPhysicalApplicationSettlementPtr settledApplication();
    // Gives the record a settlement when its evidence is the one published by `applicationSequence`,
    // it is not retired and the coordinator is not terminal; answers the settlement (null when
    // refused). The other conditions of settling belong to the run that ends.
    CallMediaPhysicalApplicationSettlementPtr attachSettlement(
        std::weak_ptr<CallMediaSettledPhysicalApplicationSource> source, std::int64_t applicationSequence);

    // Plain reads of the record, without any currency check.
    bool hasRecord() const { return _record != nullptr; }
    // True with a retired record; false without a record.
    bool isRetired() const { return _record && _record->retired; }
    CallMediaNegotiationPhysicalApplyEligibilityPtr recordEligibility() const;
    CallPeerLocalVideoSenderMutationCapabilityPtr recordCapability() const;
    CallMediaPhysicalApplicationEvidencePtr recordEvidence() const;
    std::optional<std::int64_t> recordApplicationSequence() const;
    CallMediaPhysicalApplicationSettlementPtr recordSettlement() const;
    bool isChecking() const { return _checking; }

private:
    struct Slot {
        CallMediaPhysicalEvidenceRecord content;
        CallMediaPhysicalApplicationSettlementPtr settlement;
        bool retired = false;
    };

    bool check(const std::shared_ptr<Slot>& slot);
    bool checkUnguarded(const std::shared_ptr<Slot>& slot);

    Readers _readers;
    VideoReaders _video;
    std::shared_ptr<Slot> _record;
    bool _checking = false;
};

}  // namespace trivalo::calls
