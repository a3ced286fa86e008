#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/calls/data/call_remote_video_renderer.h"
#include "features/calls/data/call_remote_video_source.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::calls {

class CallPeerHandleLifetimeToken;
class CallPeerVideoMediaBinding;
class QuorvelCallRemoteVideoMedia;

enum class CallRemoteVideoObjectState { absent, initializing, ready, failed, disposed };
QString toName(CallRemoteVideoObjectState state);

enum class CallRemoteVideoAttachmentState {
    absent,
    waitingForSource,
    acquiringLease,
    binding,
    bound,
    clearing,
    failed,
    cleanupIncomplete,
    disposed,
};
QString toName(CallRemoteVideoAttachmentState state);

enum class CallRemoteVideoPublicationState { inactive, publishing, active, deactivating, failed, disposed };
QString toName(CallRemoteVideoPublicationState state);

enum class CallRemoteVideoOperationOrigin { initialVideoBootstrap, ordinaryMedia };
QString toName(CallRemoteVideoOperationOrigin origin);

enum class CallRemoteVideoResourceDisposition {
    acquired,
    reused,
    busy,
    stale,
    released,
    noOp,
    failure,
    cleanupIncomplete,
    disposed,
};
QString toName(CallRemoteVideoResourceDisposition disposition);

enum class CallRemoteVideoResourceFailureKind {
    source,
    initialization,
    rendererCreation,
    lease,
    binding,
    publication,
    clear,
    leaseRelease,
    rendererDisposal,
    conflictingSource,
    identity,
};
QString toName(CallRemoteVideoResourceFailureKind kind);

class CallRemoteVideoResourceFailure : public Exception {
public:
    explicit CallRemoteVideoResourceFailure(std::vector<CallRemoteVideoResourceFailureKind> kinds);
    explicit CallRemoteVideoResourceFailure(CallRemoteVideoResourceFailureKind kind)
        : CallRemoteVideoResourceFailure(std::vector<CallRemoteVideoResourceFailureKind>{kind}) {}

    const std::vector<CallRemoteVideoResourceFailureKind>& kinds() const { return _kinds; }
    // "CallRemoteVideoResourceFailure(" + the kinds joined by "," + ")".
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    std::vector<CallRemoteVideoResourceFailureKind> _kinds;
    QByteArray _text;
};

// Compared only by address: the lifecycle, each attachment, each renderer and each publication
// get their own, so a result handed out earlier can tell whether it still describes what is shown.
class CallRemoteVideoResourceIdentityToken {};
using CallRemoteVideoResourceIdentityTokenPtr = std::shared_ptr<const CallRemoteVideoResourceIdentityToken>;

// One logical request for remote video. The predicate is not part of the operation's identity.
struct CallRemoteVideoResourceIdentity {
    QString callId;
    std::int64_t revision = 0;
    std::shared_ptr<CallPeerHandleLifetimeToken> lifetimeToken;
    std::optional<std::int64_t> peerGeneration;
    std::optional<std::int64_t> mediaRevision;
    CallRemoteVideoOperationOrigin origin = CallRemoteVideoOperationOrigin::initialVideoBootstrap;
    // Whether the requesting operation is still wanted; missing, or answering none, means yes.
    std::function<std::optional<bool>()> isLogicallyCurrent;

    bool sameOperation(const CallRemoteVideoResourceIdentity& other) const;
};

// What the peer session currently offers the remote video: always a live handle's lifetime token.
struct CallRemoteVideoResourceContext {
    std::shared_ptr<CallPeerHandleLifetimeToken> lifetimeToken;
    // None before the ordinary negotiation lifecycle exists.
    std::optional<std::int64_t> peerGeneration;
    std::shared_ptr<CallPeerVideoMediaBinding> videoMediaBinding;
    std::shared_ptr<QuorvelCallRemoteVideoMedia> remoteVideoMedia;
};

struct CallRemoteVideoResourceSnapshot {
    CallRemoteVideoResourceIdentityTokenPtr identityToken;
    CallRemoteVideoObjectState objectState = CallRemoteVideoObjectState::absent;
    CallRemoteVideoAttachmentState attachmentState = CallRemoteVideoAttachmentState::absent;
    CallRemoteVideoPublicationState publicationState = CallRemoteVideoPublicationState::inactive;
    std::shared_ptr<CallPeerHandleLifetimeToken> lifetimeToken;
    std::optional<CallRemoteVideoSourceKind> sourceKind;
    CallRemoteVideoResourceIdentityTokenPtr attachmentToken;
    CallRemoteVideoResourceIdentityTokenPtr rendererToken;
    std::int64_t epoch = 0;
    std::int64_t adoption = 0;
    bool cleanupIncomplete = false;
    bool terminal = false;

    // Ready, bound and active, without incomplete cleanup and not terminal.
    bool showsBoundVideo() const;

    friend bool operator==(const CallRemoteVideoResourceSnapshot&, const CallRemoteVideoResourceSnapshot&) = default;
};

namespace detail::remote_video {
struct SourceAttachment;
struct PhysicalFlight;
struct LogicalOperation;
struct RendererResource;
}  // namespace detail::remote_video

struct CallRemoteVideoResourceAcquisitionToken {
    CallRemoteVideoResourceIdentity identity;
    std::int64_t firstEpoch = 0;
    CallRemoteVideoResourceIdentityTokenPtr identityToken;
    std::shared_ptr<detail::remote_video::RendererResource> rendererResource;
    std::shared_ptr<detail::remote_video::SourceAttachment> attachment;
    CallRemoteVideoResourceIdentityTokenPtr publicationToken;
};

struct CallRemoteVideoResourceResult {
    CallRemoteVideoResourceDisposition disposition = CallRemoteVideoResourceDisposition::noOp;
    CallRemoteVideoResourceSnapshot snapshot;
    // Only for a successful ensure whose identity was still current.
    std::shared_ptr<const CallRemoteVideoResourceAcquisitionToken> acquisitionToken;

    bool isReady() const;
};

using CallRemoteVideoResourceListener = std::function<void(const CallRemoteVideoResourceSnapshot&)>;

// The remote video of one peer session: at most one renderer, at most one source attached to it,
// and the engine renderer shown while it is bound. Requests never fail: the answer is a
// disposition with a snapshot. A request for the attached source is answered by adopting it
// again; a request for another one is refused while one is attached. Every wait inside a flight
// is followed by a currency test, so a flight overtaken by a release, a new handle, a new
// generation or a vanished source stops and releases what it built instead of publishing.
class CallRemoteVideoResourceLifecycle final : public CallRemoteVideoResourceSnapshots,
                                               public std::enable_shared_from_this<CallRemoteVideoResourceLifecycle> {
public:
    using ContextReader = std::function<std::optional<CallRemoteVideoResourceContext>()>;
    using RendererFactory = std::function<std::shared_ptr<CallRemoteVideoRenderer>()>;
    // False while an ordinary media change is being applied: the bootstrap is then not blamed for
    // the remote source going away.
    using BootstrapOwnershipCheck = std::function<bool()>;

    static std::shared_ptr<CallRemoteVideoResourceLifecycle> create(QString callId, std::int64_t revision,
                                                                    ContextReader contextReader,
                                                                    RendererFactory rendererFactory,
                                                                    BootstrapOwnershipCheck bootstrapOwnershipCheck);
    ~CallRemoteVideoResourceLifecycle() override;
    CallRemoteVideoResourceLifecycle(const CallRemoteVideoResourceLifecycle&) = delete;
    CallRemoteVideoResourceLifecycle& operator=(const CallRemoteVideoResourceLifecycle&) = delete;

    // Until activated, every request is stale and no context is read; never reactivated.
    void activate();

    async::Future<CallRemoteVideoResourceResult> ensureRemoteVideoResources(CallRemoteVideoResourceIdentity identity,
                                                                            CallRemoteVideoSource source);
    async::Future<CallRemoteVideoResourceResult> releaseRemoteVideoResources(CallRemoteVideoResourceIdentity identity);

    bool isResultCurrent(const CallRemoteVideoResourceResult& result) const;
    bool isSnapshotCurrent(const CallRemoteVideoResourceSnapshot& snapshot) const;

    CallRemoteVideoResourceSnapshot resourceSnapshot() const;
    CallRemoteVideoRendererSnapshot snapshot() const override;

    // Answers the cancel action; on a disposed lifecycle registers nothing.
    std::function<void()> listen(CallRemoteVideoResourceListener listener);
    void addListener(std::shared_ptr<const CallRemoteVideoSnapshotListener> listener) override;
    void removeListener(const std::shared_ptr<const CallRemoteVideoSnapshotListener>& listener) override;

    std::optional<CallRemoteVideoResourceIdentity> initialVideoBootstrapIdentity() const;
    // Prepares the renderer ahead of any source; fails `identity` without a current context.
    async::Future<void> prepareInitialVideo();
    // Completes at the first successful preparation; fails with the preparation's failure, or
    // `identity` when disposed first.
    async::Future<void> rendererReady() const { return _rendererReady.future(); }
    // Fails `source` when the bootstrap's source fails; completes at the end of disposal.
    async::Future<void> initialVideoBootstrapEnded() const { return _bootstrapEnded.future(); }

    // One flight; fails with the recorded cleanup failure kinds when a cleanup step failed.
    async::Future<void> dispose();

    bool isDisposed() const { return _disposed; }

private:
    using Attachment = detail::remote_video::SourceAttachment;
    using Flight = detail::remote_video::PhysicalFlight;
    using Operation = detail::remote_video::LogicalOperation;
    using Resource = detail::remote_video::RendererResource;
    using Kind = CallRemoteVideoResourceFailureKind;
    using Disposition = CallRemoteVideoResourceDisposition;
    using Result = CallRemoteVideoResourceResult;

    CallRemoteVideoResourceLifecycle(QString callId, std::int64_t revision, ContextReader contextReader,
                                     RendererFactory rendererFactory, BootstrapOwnershipCheck bootstrapOwnershipCheck);

    std::optional<CallRemoteVideoResourceContext> context() const;
    bool identityCurrent(const CallRemoteVideoResourceIdentity& identity, bool allowLogicalGenerationAdvance = false) const;
    bool sourceCurrent(const std::shared_ptr<CallPeerHandleLifetimeToken>& lifetimeToken,
                       const CallRemoteVideoSource& source) const;
    bool sourceValid(const Attachment& attachment) const;
    bool physicalCurrent(const Flight& flight) const;
    bool flightStillCurrent(const Flight& flight) const;
    static bool sameSource(const Attachment& attachment, const std::shared_ptr<CallPeerHandleLifetimeToken>& lifetimeToken,
                           const CallRemoteVideoSource& source);

    async::Future<Result> answer(Disposition disposition);
    void adopt(Attachment& attachment, std::int64_t epoch);
    std::shared_ptr<Operation> join(Flight& flight, const CallRemoteVideoResourceIdentity& identity,
                                    std::optional<std::int64_t> firstEpoch);
    void finish(const std::shared_ptr<Flight>& flight, bool succeeded, bool stale);
    void invalidateSource(const std::shared_ptr<Attachment>& attachment);
    void failBootstrap();
    async::Future<Result> beginRelease();
    async::Future<void> clearAttachment(const std::shared_ptr<Attachment>& attachment);
    async::Future<std::shared_ptr<Resource>> prepareRenderer();
    async::Future<void> disposeRenderer(const std::shared_ptr<Resource>& resource);
    void recordCleanup(Kind kind);
    void unpublish();
    void notify();
    void setCleanupOrIdleStates();

    static QCoro::Task<void> runEnsure(std::shared_ptr<CallRemoteVideoResourceLifecycle> self, std::shared_ptr<Flight> flight);
    static QCoro::Task<void> runPrepareRenderer(std::shared_ptr<CallRemoteVideoResourceLifecycle> self,
                                                async::Completer<std::shared_ptr<Resource>> prepared);
    static QCoro::Task<void> runPrepareInitialVideo(std::shared_ptr<CallRemoteVideoResourceLifecycle> self);
    static QCoro::Task<void> runRelease(std::shared_ptr<CallRemoteVideoResourceLifecycle> self,
                                        std::shared_ptr<Flight> flight, async::Completer<Result> released);
    static QCoro::Task<void> runClearAttachment(std::shared_ptr<CallRemoteVideoResourceLifecycle> self,
                                                std::shared_ptr<Attachment> attachment, async::Completer<void> cleared);
    static QCoro::Task<void> runDisposeRenderer(std::shared_ptr<CallRemoteVideoResourceLifecycle> self,
                                                std::shared_ptr<Resource> resource);
    static QCoro::Task<void> runDispose(std::shared_ptr<CallRemoteVideoResourceLifecycle> self,
                                        async::Completer<void> disposed);

    QString _callId;
    std::int64_t _revision;
    RendererFactory _rendererFactory;
    ContextReader _contextReader;
    BootstrapOwnershipCheck _bootstrapOwnershipCheck;
    CallRemoteVideoResourceIdentityTokenPtr _identityToken;
    async::Completer<void> _rendererReady;
    async::Completer<void> _bootstrapEnded;
    std::vector<std::shared_ptr<const CallRemoteVideoSnapshotListener>> _rendererListeners;
    std::vector<std::pair<std::shared_ptr<int>, CallRemoteVideoResourceListener>> _resourceListeners;
    std::shared_ptr<Resource> _rendererResource;
    std::shared_ptr<Attachment> _currentAttachment;
    std::shared_ptr<Flight> _currentFlight;
    std::optional<async::Future<std::shared_ptr<Resource>>> _rendererPreparation;
    std::optional<async::Future<Result>> _releaseInProgress;
    std::optional<async::Future<void>> _disposal;
    std::optional<CallRemoteVideoResourceIdentity> _lastIdentity;
    CallRemoteVideoResourceIdentityTokenPtr _publicationToken;
    quorvel::RTCVideoRenderer* _publishedRenderer = nullptr;
    CallRemoteVideoObjectState _objectState = CallRemoteVideoObjectState::absent;
    CallRemoteVideoAttachmentState _attachmentState = CallRemoteVideoAttachmentState::absent;
    CallRemoteVideoPublicationState _publicationState = CallRemoteVideoPublicationState::inactive;
    bool _active = false;
    bool _disposed = false;
    bool _cleanupIncomplete = false;
    std::int64_t _logicalEpoch = 0;
    std::int64_t _sourceEpoch = 0;
    std::int64_t _adoption = 0;
    std::int64_t _notificationSequence = 0;
    std::vector<Kind> _cleanupFailureKinds;
};

}  // namespace trivalo::calls
