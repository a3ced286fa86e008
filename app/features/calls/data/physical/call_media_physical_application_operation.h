#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_local_video_resource_lifecycle.h"
#include "features/calls/data/call_media_physical_mutation_admission.h"
#include "features/calls/data/call_peer_engine_remote_source_resolver.h"
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"
#include "features/calls/data/call_remote_video_resource_lifecycle.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"
#include "features/calls/data/physical/call_media_physical_application_evidence.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// One run of the physical application: what it works under, the device steps it started, and
// what it found. The coordinator and its device steps share it; everything here runs on the one
// event loop.
namespace trivalo::calls {

enum class CallMediaPhysicalApplicationPhase {
    idle,
    admitting,
    preflighting,
    acquiringLocalVideo,
    attachingLocalSender,
    armingRemoteVideo,
    awaitingRemoteVideo,
    resolvedVideo,
    detachingLocalSender,
    releasingLocalVideo,
    releasingRemoteVideo,
    resolvedAudio,
    compensatingToAudio,
    failedCompensatedToAudio,
    staleCompensatedToAudio,
    cleanupIncomplete,
    disposed,
};
QString toName(CallMediaPhysicalApplicationPhase phase);

// What the devices showed before a run changed anything.
enum class CallMediaPhysicalBaseline {
    audioClean,
    videoCoherent,
    localVideoWithoutRemote,
    partialOrInconsistent,
    cleanupIncomplete,
    unknown,
};
QString toName(CallMediaPhysicalBaseline baseline);

// Step futures never fail: a step that failed, or whose value was not accepted, completes with
// none and aborts the operation instead, so the run notices at its next forward check.
struct CallMediaPhysicalApplicationOperation {
    explicit CallMediaPhysicalApplicationOperation(std::int64_t number) : number(number) {}
    CallMediaPhysicalApplicationOperation(const CallMediaPhysicalApplicationOperation&) = delete;
    CallMediaPhysicalApplicationOperation& operator=(const CallMediaPhysicalApplicationOperation&) = delete;

    // From the coordinator's counter; the evidence's applicationSequence.
    const std::int64_t number;
    // Completed once with the run's result (possibly before the run's own cleanup ends).
    async::Completer<CallMediaPhysicalApplicationResult> result;
    // Completed when the run has ended, cleanup included.
    async::Completer<void> done;
    // Completed when the operation is aborted; waits race it.
    async::Completer<void> abortSignal;

    // Read at the start of the run; compared by identity.
    CallMediaNegotiationPhysicalApplyEligibilityPtr eligibility;
    std::shared_ptr<CallMediaPhysicalMutationAdmissionLease> lease;
    // Built after admission.
    std::optional<CallMediaPhysicalApplicationIdentity> identity;
    // Read in preflight; may be null.
    CallPeerLocalVideoSenderMutationCapabilityPtr capability;
    // Armed for remote video, or null.
    std::shared_ptr<RemoteObservation> observation;

    // Started at most once each; none when the step failed or its value was refused.
    std::optional<async::Future<std::optional<CallLocalVideoResourceResult>>> localEnsure;
    std::optional<async::Future<std::optional<CallLocalVideoResourceResult>>> localRelease;
    std::optional<async::Future<std::optional<CallRemoteVideoResourceResult>>> remoteEnsure;
    // The latest sender change; a null result when it failed.
    std::optional<async::Future<CallPeerLocalVideoSenderMutationResultPtr>> lastSenderMutation;
    // Single flight: a second request gets the first one's future.
    std::optional<async::Future<void>> detachment;
    std::optional<async::Future<void>> remoteRelease;
    std::optional<async::Future<void>> observationCancellation;
    std::optional<async::Future<CallMediaPhysicalApplicationResult>> compensation;

    // The ready remote result the evidence is checked against.
    std::optional<CallRemoteVideoResourceResult> acceptedRemoteResult;

    bool aborted = false;
    // Once stale, always stale.
    bool stale = false;
    // Aborts are ignored from then on.
    bool finished = false;
    // Physical changes may have begun and must be undone on failure.
    bool mutating = false;
    // At most one recovery mutation of the sender per operation.
    bool recoveryAttempted = false;
    // From then on every forward check stops the run and the compensation cannot end clean.
    bool cleanupIncomplete = false;
    // Only ever set, never cleared.
    bool nativeMutationAttempted = false;
    bool nativeMutationSucceeded = false;
    // Video without a local camera.
    bool receiveOnly = false;
    // Video whose negotiated direction was read as send-only.
    bool sendOnly = false;
};

using CallMediaPhysicalApplicationOperationPtr = std::shared_ptr<CallMediaPhysicalApplicationOperation>;

}  // namespace trivalo::calls
