#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "features/calls/data/call_local_video_resource_lifecycle.h"
#include "features/calls/data/call_media_physical_mutation_admission.h"
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"
#include "features/calls/data/call_remote_video_resource_lifecycle.h"
#include "features/calls/data/physical/call_media_physical_application_device_steps.h"
#include "features/calls/data/physical/call_media_physical_application_evidence.h"
#include "features/calls/data/physical/call_media_physical_application_operation.h"
#include "features/calls/domain/direct_call_records.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Turns a negotiated voice/video change into the matching state of the call's devices. Once the
// negotiation of a switch has completed on both sides, the peer session reports an eligibility;
// this coordinator then takes the admission lease and, for video, brings the camera up, puts its
// track on the call's local video sender and brings remote video up, or, for voice, takes the
// track off and releases both. After every wait it checks that the work is still current and
// returns the devices to the voice shape when a step fails or the work went stale. What it found
// is published as evidence, which the acknowledgement reports to the server.
//
// It has no timers: it moves on eligibility changes, on changes of the local and remote video
// resources, on the completion of its own steps and, after a busy admission, on changes of the
// negotiation that may free the lease. Everything runs on the one event loop.
namespace trivalo::calls {

class CallPeerEnginePhysicalApplicationRemoteSourceResolver;
class CallPeerHandleLifetimeToken;
class CallPeerVideoCoordinator;

// What the developer readout shows of the physical application.
struct CallMediaPhysicalApplicationSnapshot {
    // The running operation's identity, else the last one.
    std::optional<CallMediaPhysicalApplicationIdentity> identity;
    // `disposed` while terminal; `idle` while the stored phase is resolved but nothing is current.
    CallMediaPhysicalApplicationPhase phase = CallMediaPhysicalApplicationPhase::idle;
    // The sender of the running operation's capability, else of the last capability.
    std::optional<CallPeerLocalVideoSenderMutationSnapshot> sender;
    // The running operation's logical currency, else whether current evidence exists.
    bool logicallyCurrent = false;
    bool privacySafe = false;
    // The devices are in the voice shape, or current evidence describes them.
    bool structural = false;
};

// One line: "resolvedVideo mediaRevision=2 target=video logicallyCurrent=true privacySafe=false
// structural=true" ("none" for the revision and the target without an identity).
QString toString(const CallMediaPhysicalApplicationSnapshot& snapshot);

class CallMediaPhysicalApplicationCoordinator final
    : public CallMediaSettledPhysicalApplicationSource,
      public CallMediaPhysicalApplicationDeviceSteps::Host,
      public std::enable_shared_from_this<CallMediaPhysicalApplicationCoordinator> {
public:
    using Phase = CallMediaPhysicalApplicationPhase;
    using Result = CallMediaPhysicalApplicationResult;
    using OperationPtr = CallMediaPhysicalApplicationOperationPtr;

    // Kept for the coordinator's life, in the order the peer session hands them over.
    struct Dependencies {
        QString callId;
        std::int64_t callRevision = 0;
        // The kind the peer connection was first built for; a video call's first video sender has
        // origin `initialVideoSender`.
        DirectCallKind callKind = DirectCallKind::voice;
        // The peer session; held weakly, since the session owns this coordinator.
        std::weak_ptr<CallPeerSessionPhysicalApplyEligibilitySource> eligibilitySource;
        std::weak_ptr<CallPeerSessionPhysicalMutationAdmissionSource> admissionSource;
        std::shared_ptr<CallLocalVideoResourceLifecycle> localVideoResources;
        std::shared_ptr<CallRemoteVideoResourceLifecycle> remoteVideoResources;
        // Optional: pauses and resumes the automatic attachment of remote video.
        std::shared_ptr<CallPeerVideoCoordinator> peerVideoCoordinator;
        std::shared_ptr<CallPeerEnginePhysicalApplicationRemoteSourceResolver> remoteSourceResolver;
        std::function<std::int64_t()> readPeerGeneration;
        // The engine's current token while it is ready and not disposed, else null.
        std::function<std::shared_ptr<CallPeerHandleLifetimeToken>()> readHandleToken;
        std::function<CallPeerLocalVideoSenderMutationSelection()> readLocalVideoSender;
        // True once the peer session is not running (not started, ending or disposed).
        std::function<bool()> isSessionEnded;
        // True when the device has no camera. Empty: the local capture adapter's answer.
        std::function<async::Future<bool>()> hasNoLocalCamera;
        // Optional: registers a callback told whenever the admission gate may answer differently
        // (the ordinary negotiation's state changed) and answers its remover. Without it an
        // admission found busy is tried again only for the next eligibility.
        std::function<std::function<void()>(std::function<void()>)> listenAdmissionChanges;
        // Null: the system clock. Must outlive the coordinator.
        async::Clock* clock = nullptr;
    };

    static std::shared_ptr<CallMediaPhysicalApplicationCoordinator> create(Dependencies dependencies);
    ~CallMediaPhysicalApplicationCoordinator() override;

    CallMediaPhysicalApplicationCoordinator(const CallMediaPhysicalApplicationCoordinator&) = delete;
    CallMediaPhysicalApplicationCoordinator& operator=(const CallMediaPhysicalApplicationCoordinator&) = delete;

    // Follows the eligibility and both video resources, and drives once. Idempotent; does nothing
    // once terminal.
    void start();
    // Disposed at once while terminal; the running operation's result while one runs; otherwise
    // starts one. The coordinator calls it itself after eligibility changes (one drive per turn).
    async::Future<Result> drive();
    // Nothing may change the devices from here on: the running operation is aborted as stale and
    // returns the devices to voice. The same future on every call; it completes once no
    // operation runs any more (after its compensation and lease release).
    async::Future<void> beginTerminal();
    bool hasApplicationInProgress() const { return _current != nullptr; }

    // The listener hears the current evidence (or null) after each change, in insertion order;
    // its errors are swallowed. Registers nothing once terminal.
    std::function<void()> listenPhysicalApplicationEvidence(CallMediaPhysicalApplicationEvidenceListener listener) override;
    CallMediaPhysicalApplicationEvidencePtr currentPhysicalApplicationEvidence() override;
    CallMediaPhysicalApplicationSettlementPtr currentSettledPhysicalApplication() override;
    CallMediaPhysicalApplicationSnapshot currentSnapshot();

    bool isStarted() const { return _started; }
    bool isTerminal() const override { return _terminal; }
    const QString& callId() const { return _d.callId; }
    std::int64_t callRevision() const { return _d.callRevision; }

    // The device steps' view of this coordinator.
    bool isCurrentOperation(const OperationPtr& operation) const override { return _current == operation; }
    void requireForward(const OperationPtr& operation) override;
    bool isLogicallyCurrent(const OperationPtr& operation) override;
    void setPhase(Phase phase) override;
    void storePhase(Phase phase) override { _phase = phase; }
    void retireEvidence() override { _evidence.retire(); }

    struct Token {};
    CallMediaPhysicalApplicationCoordinator(Token, Dependencies dependencies);

private:
    using Self = std::shared_ptr<CallMediaPhysicalApplicationCoordinator>;

    CallMediaNegotiationPhysicalApplyEligibilityPtr currentEligibility() const;
    bool sessionEnded() const;
    bool isForwardCurrent(const OperationPtr& operation);
    bool senderMatches(const OperationPtr& operation) const;
    bool senderCurrent(const OperationPtr& operation) const;
    void requirePublished(const OperationPtr& operation);
    CallMediaPhysicalBaseline classify(const OperationPtr& operation) const;
    bool videoCoherent(const OperationPtr& operation, const CallLocalVideoResourceSnapshot& local,
                       const CallRemoteVideoResourceSnapshot& remote,
                       const CallPeerLocalVideoSenderMutationSnapshot& sender) const;
    Result publish(const OperationPtr& operation, CallMediaPhysicalApplicationDisposition disposition);
    void abort(const OperationPtr& operation, bool stale);

    void watch(const OperationPtr& operation, async::Future<void> watched, bool tracksEvidence);
    void onWatchTriggered(const std::weak_ptr<CallMediaPhysicalApplicationOperation>& operation, std::int64_t number,
                          bool tracksEvidence);
    void onPhysicalChanged();
    void onEligibilityChanged(const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility);
    void onAdmissionChanged();
    void scheduleDrive();
    void notify();
    void completeDisposal();

    static QCoro::Task<void> run(Self self, OperationPtr operation);
    static QCoro::Task<std::optional<Result>> runSteps(Self self, OperationPtr operation);
    static QCoro::Task<void> endRun(Self self, OperationPtr operation, std::optional<Result> result);

    Dependencies _d;
    std::shared_ptr<CallMediaPhysicalApplicationDeviceSteps> _steps;
    CallMediaPhysicalEvidenceSlot _evidence;

    Phase _phase = Phase::idle;
    OperationPtr _current;
    std::int64_t _operationCounter = 0;
    CallMediaNegotiationPhysicalApplyEligibilityPtr _lastEligibility;
    std::optional<Result> _lastResult;
    std::optional<CallMediaPhysicalApplicationIdentity> _lastIdentity;
    CallPeerLocalVideoSenderMutationCapabilityPtr _lastCapability;
    std::optional<CallMediaPhysicalBaseline> _lastBaseline;
    // The operation whose evidence the record holds.
    OperationPtr _publisher;

    std::map<std::uint64_t, CallMediaPhysicalApplicationEvidenceListener> _listeners;
    std::uint64_t _nextListener = 0;
    std::function<void()> _removeEligibilityListener;
    std::function<void()> _removeRemoteListener;
    std::function<void()> _removeAdmissionListener;
    std::optional<std::int64_t> _localListenerKey;

    bool _started = false;
    bool _terminal = false;
    bool _disposed = false;
    bool _driveScheduled = false;
    bool _rerunRequested = false;
    bool _notifying = false;
    bool _notifyPending = false;
    // A logical currency check entered again from a listener answers false instead of recursing.
    bool _checkingLogical = false;
    std::optional<async::Completer<void>> _terminalCompleter;
};

using CallMediaPhysicalApplicationCoordinatorPtr = std::shared_ptr<CallMediaPhysicalApplicationCoordinator>;

}  // namespace trivalo::calls
