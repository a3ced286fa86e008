#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "features/calls/data/call_local_video_resource_lifecycle.h"
#include "features/calls/data/call_remote_video_resource_lifecycle.h"
#include "features/calls/data/physical/call_media_physical_application_operation.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The device changes of a voice/video switch: bringing video up (camera, local sender, remote
// video), taking it down (detaching the sender, releasing remote then local video), aborting an
// operation and returning a failed or stale one to the voice shape. Each cleanup step runs at most
// once per operation, so an abort and the run's own cleanup share one detachment and one remote
// release whatever starts first. A device step that fails never raises into the run: it aborts
// the operation, and the run stops at its next forward check.
namespace trivalo::calls {

class CallPeerVideoCoordinator;

// The local camera resources as the device steps use them (the product passes the call's
// CallLocalVideoResourceLifecycle through callMediaPhysicalLocalVideoOf).
class CallMediaPhysicalLocalVideo {
public:
    virtual ~CallMediaPhysicalLocalVideo();
    virtual CallLocalVideoPeerGenerationDisposition synchronizePeerGeneration(const QString& callId,
                                                                              std::int64_t callRevision,
                                                                              std::int64_t peerGeneration) = 0;
    virtual async::Future<CallLocalVideoResourceResult> ensureLocalVideoResources(
        const CallLocalVideoResourceIdentity& identity) = 0;
    virtual async::Future<CallLocalVideoResourceResult> releaseLocalVideoResources(
        const CallLocalVideoResourceIdentity& identity) = 0;
    virtual CallLocalVideoResourceSnapshot snapshot() const = 0;
};

// The remote video resources as the device steps use them (the call's
// CallRemoteVideoResourceLifecycle through callMediaPhysicalRemoteVideoOf).
class CallMediaPhysicalRemoteVideo {
public:
    virtual ~CallMediaPhysicalRemoteVideo();
    virtual async::Future<CallRemoteVideoResourceResult> ensureRemoteVideoResources(
        CallRemoteVideoResourceIdentity identity, CallRemoteVideoSource source) = 0;
    virtual async::Future<CallRemoteVideoResourceResult> releaseRemoteVideoResources(
        CallRemoteVideoResourceIdentity identity) = 0;
    virtual bool isResultCurrent(const CallRemoteVideoResourceResult& result) const = 0;
    virtual CallRemoteVideoResourceSnapshot resourceSnapshot() const = 0;
    // Answers the remover.
    virtual std::function<void()> listen(CallRemoteVideoResourceListener listener) = 0;
};

std::shared_ptr<CallMediaPhysicalLocalVideo> callMediaPhysicalLocalVideoOf(
    std::shared_ptr<CallLocalVideoResourceLifecycle> lifecycle);
std::shared_ptr<CallMediaPhysicalRemoteVideo> callMediaPhysicalRemoteVideoOf(
    std::shared_ptr<CallRemoteVideoResourceLifecycle> lifecycle);
// Pauses the coordinator's automatic remote attachment while it is alive; empty for null.
std::function<void()> callMediaPhysicalAutoAttachmentPauseOf(std::shared_ptr<CallPeerVideoCoordinator> coordinator);

class CallMediaPhysicalApplicationDeviceSteps
    : public std::enable_shared_from_this<CallMediaPhysicalApplicationDeviceSteps> {
public:
    using OperationPtr = CallMediaPhysicalApplicationOperationPtr;
    using Phase = CallMediaPhysicalApplicationPhase;

    // How long an armed application waits for the remote video source while it holds the
    // admission lease; then it fails (and compensates) instead of blocking every later change.
    static constexpr std::chrono::milliseconds remoteVideoSourceWaitLimit{15'000};

    // What the steps need of the physical application coordinator, which implements it.
    class Host {
    public:
        virtual ~Host();
        virtual bool isTerminal() const = 0;
        // `operation` is the coordinator's running operation.
        virtual bool isCurrentOperation(const OperationPtr& operation) const = 0;
        // Throws ApplicationStopped: failure = !stale when the operation is aborted or
        // cleanup-incomplete, stale when it is no longer forward current.
        virtual void requireForward(const OperationPtr& operation) = 0;
        // Never throws; guards itself against re-entry.
        virtual bool isLogicallyCurrent(const OperationPtr& operation) = 0;
        // Stores the phase unless terminal, then notifies the evidence listeners.
        virtual void setPhase(Phase phase) = 0;
        // Stores the phase even while terminal; notifies nobody.
        virtual void storePhase(Phase phase) = 0;
        virtual void retireEvidence() = 0;
    };

    struct Dependencies {
        QString callId;
        std::int64_t callRevision = 0;
        std::shared_ptr<CallMediaPhysicalLocalVideo> localVideo;
        std::shared_ptr<CallMediaPhysicalRemoteVideo> remoteVideo;
        // Empty without a peer video coordinator. May throw.
        std::function<void()> pauseRemoteVideoAutoAttachment;
        std::shared_ptr<CallPeerEnginePhysicalApplicationRemoteSourceResolver> remoteSourceResolver;
        std::function<std::int64_t()> readPeerGeneration;
        // The engine's current token while it is ready and not disposed, else null.
        std::function<std::shared_ptr<CallPeerHandleLifetimeToken>()> readHandleToken;
        // Null: the system clock. Must outlive the steps.
        async::Clock* clock = nullptr;
    };

    // `host` is held weakly (it owns the steps); once it is gone every step behaves as terminal.
    static std::shared_ptr<CallMediaPhysicalApplicationDeviceSteps> create(Dependencies dependencies,
                                                                           std::weak_ptr<Host> host);
    ~CallMediaPhysicalApplicationDeviceSteps();
    CallMediaPhysicalApplicationDeviceSteps(const CallMediaPhysicalApplicationDeviceSteps&) = delete;
    CallMediaPhysicalApplicationDeviceSteps& operator=(const CallMediaPhysicalApplicationDeviceSteps&) = delete;

    // Brings video up for a video target (pauses automatic attachment, arms the remote source,
    // attaches the camera unless receive-only, brings remote video up unless send-only). Throws
    // ApplicationStopped; the accepted remote result lands in the operation.
    QCoro::Task<void> applyVideo(OperationPtr operation);
    // Takes the camera off the sender (one recovery mutation at most). Single flight; never fails.
    async::Future<void> detach(OperationPtr operation);
    // Releases remote video (started first), then local video, after the detachment. Never fails.
    async::Future<void> releaseResources(OperationPtr operation);
    // Whether the sender's negotiated direction reads as send-only. Throws ApplicationStopped.
    QCoro::Task<bool> negotiatedSendOnly(OperationPtr operation);
    // Single flight; never fails (a failed cancellation aborts the operation as a failure).
    async::Future<void> cancelObservation(OperationPtr operation);
    // Ignored unless `operation` is the running one and not finished. Adds the stale flag; the
    // first abort completes the abort signal, retires the evidence, cancels the observation and,
    // once the operation was mutating, starts the remote release and the detachment.
    void abort(const OperationPtr& operation, bool stale);
    // Returns the devices to the voice shape. Single flight; never fails.
    async::Future<CallMediaPhysicalApplicationResult> compensate(OperationPtr operation);
    // A failure marks the operation cleanup-incomplete.
    void pauseRemoteAutoAttachment(const OperationPtr& operation);
    // The coordinator calls it as it turns terminal: a remote release still waiting for the
    // remote video of an ended handle to go away counts as done from then on, since the peer
    // session only disposes that video after the application ended.
    void beginTerminal();

    // (call id, call revision, the peer generation now, the operation's media revision,
    // `ordinaryDynamicMediaOperation`).
    CallLocalVideoResourceIdentity localIdentity(const OperationPtr& operation) const;
    // (call id, call revision, the operation's handle token, the peer generation now, its media
    // revision, `ordinaryMedia`); with the currency check, the request stays wanted only while the
    // operation is logically current.
    CallRemoteVideoResourceIdentity remoteIdentity(const OperationPtr& operation, bool withCurrencyCheck) const;

    const Dependencies& dependencies() const { return _dependencies; }

private:
    struct EndedHandleWait;
    struct Token {};

public:
    CallMediaPhysicalApplicationDeviceSteps(Token, Dependencies dependencies, std::weak_ptr<Host> host);

private:
    using Self = std::shared_ptr<CallMediaPhysicalApplicationDeviceSteps>;

    std::shared_ptr<Host> host() const { return _host.lock(); }
    bool hostTerminal() const;
    void requireForward(const OperationPtr& operation);
    void setPhase(Phase phase);
    void markCleanupIncomplete(const OperationPtr& operation);
    // A step's error: stale for ApplicationStopped(false), else a failure.
    void abortFor(const OperationPtr& operation, std::exception_ptr error);

    template<class T>
    async::Future<std::optional<T>> settled(const OperationPtr& operation, std::function<async::Future<T>()> start,
                                            std::function<void(const T&)> onValue,
                                            std::function<bool(const T&)> accept,
                                            async::Completer<std::optional<T>> out);
    template<class T>
    static QCoro::Task<void> settle(Self self, OperationPtr operation, async::Future<T> started,
                                    std::function<void(const T&)> onValue, std::function<bool(const T&)> accept,
                                    async::Completer<std::optional<T>> out);

    async::Future<std::optional<CallLocalVideoResourceResult>> startLocalEnsure(const OperationPtr& operation);
    async::Future<std::optional<CallLocalVideoResourceResult>> startLocalRelease(const OperationPtr& operation);
    async::Future<std::optional<CallRemoteVideoResourceResult>> startRemoteEnsure(const OperationPtr& operation,
                                                                                  CallRemoteVideoSource source);
    async::Future<CallPeerLocalVideoSenderMutationResultPtr> mutateSender(const OperationPtr& operation,
                                                                          QuorvelCallLocalVideoTrackPtr track,
                                                                          bool recovery = false);
    async::Future<void> reserveRemoteRelease(const OperationPtr& operation);
    void waitForEndedHandle(const OperationPtr& operation, std::shared_ptr<CallPeerHandleLifetimeToken> handleToken,
                            async::Completer<void> done);

    // The single-flight steps publish their future in the operation before they start, so that a
    // request re-entering from a listener joins instead of starting a second one.
    static QCoro::Task<void> runApplyVideo(Self self, OperationPtr operation);
    static QCoro::Task<void> runAttachLocalVideo(Self self, OperationPtr operation);
    static QCoro::Task<bool> runNegotiatedSendOnly(Self self, OperationPtr operation);
    static QCoro::Task<void> runDetach(Self self, OperationPtr operation, async::Completer<void> done);
    static QCoro::Task<void> runReleaseResources(Self self, OperationPtr operation, async::Completer<void> done);
    static QCoro::Task<void> runRemoteRelease(Self self, OperationPtr operation,
                                              async::Future<CallRemoteVideoResourceResult> released,
                                              async::Completer<void> done);
    static QCoro::Task<void> runCancelObservation(Self self, OperationPtr operation, async::Completer<void> done);
    static QCoro::Task<void> runCompensate(Self self, OperationPtr operation,
                                           async::Completer<CallMediaPhysicalApplicationResult> done);

    Dependencies _dependencies;
    std::weak_ptr<Host> _host;
    async::Clock* _clock;
    // Remote releases waiting for the remote video of an ended handle to go away.
    std::vector<std::weak_ptr<EndedHandleWait>> _endedHandleWaits;
    bool _terminal = false;
};

}  // namespace trivalo::calls
