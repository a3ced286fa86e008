#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/calls/data/call_local_video_camera_controller.h"
#include "features/calls/data/call_local_video_capture.h"
#include "features/calls/data/call_local_video_presentation.h"
#include "features/calls/data/call_local_video_renderer.h"
#include "features/calls/data/quorvel_call_local_video_track.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The local video of one call session: the camera capture and the preview renderer, acquired
// together, released together and disposed once, for whoever asks with a current identity.
namespace trivalo::calls {

enum class CallLocalVideoResourceOperationOrigin { initialVideoBootstrap, ordinaryDynamicMediaOperation };
QString toName(CallLocalVideoResourceOperationOrigin origin);

// Who asks for the local video and for which call, revision and peer generation. A media
// operation's number is present exactly for `ordinaryDynamicMediaOperation` requests; an identity
// that breaks this is never current.
class CallLocalVideoResourceIdentity {
public:
    CallLocalVideoResourceIdentity(QString callId, std::int64_t revision, std::int64_t peerGeneration,
                                   CallLocalVideoResourceOperationOrigin origin,
                                   std::optional<std::int64_t> operationId = std::nullopt);

    const QString& callId() const { return _callId; }
    std::int64_t revision() const { return _revision; }
    std::int64_t peerGeneration() const { return _peerGeneration; }
    const std::optional<std::int64_t>& operationId() const { return _operationId; }
    CallLocalVideoResourceOperationOrigin origin() const { return _origin; }

    // The same request for another peer generation (an operation keeps its number).
    CallLocalVideoResourceIdentity withPeerGeneration(std::int64_t peerGeneration) const;

    friend bool operator==(const CallLocalVideoResourceIdentity&, const CallLocalVideoResourceIdentity&) = default;

private:
    QString _callId;
    std::int64_t _revision;
    std::int64_t _peerGeneration;
    std::optional<std::int64_t> _operationId;
    CallLocalVideoResourceOperationOrigin _origin;
};

std::size_t qHash(const CallLocalVideoResourceIdentity& identity, std::size_t seed = 0) noexcept;

enum class CallLocalVideoResourceCaptureState { absent, acquiring, ready, releasing, failed, disposed };
QString toName(CallLocalVideoResourceCaptureState state);

enum class CallLocalVideoResourcePreviewState { absent, initializing, bound, releasing, failed, disposed };
QString toName(CallLocalVideoResourcePreviewState state);

enum class CallLocalVideoResourceDisposition {
    acquired,
    reused,
    busy,
    stale,
    released,
    noOp,
    failure,
    cleanupIncomplete,
    disposed
};
QString toName(CallLocalVideoResourceDisposition disposition);

enum class CallLocalVideoPeerGenerationDisposition { disposed, invalidSession, stale, unchanged, advanced };
QString toName(CallLocalVideoPeerGenerationDisposition disposition);

enum class CallLocalVideoResourceFailureKind {
    inactive,
    invalidIdentity,
    capture,
    capturePermissionDenied,
    captureUnavailable,
    previewCreation,
    previewInitialization,
    previewBinding,
    cleanup
};
QString toName(CallLocalVideoResourceFailureKind kind);

// The message follows from the kind; the text form (what()) is
// "CallLocalVideoResourceFailure(<kind>)", without the message.
class CallLocalVideoResourceFailure : public Exception {
public:
    explicit CallLocalVideoResourceFailure(CallLocalVideoResourceFailureKind kind);

    CallLocalVideoResourceFailureKind kind() const { return _kind; }
    QString toString() const { return QString::fromUtf8(_text); }
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallLocalVideoResourceFailureKind _kind;
    QByteArray _text;
};

// Proof that a result came from a successful ensure; compared by identity, nothing to read.
class CallLocalVideoResourceAcquisitionToken {};
using CallLocalVideoResourceAcquisitionTokenPtr = std::shared_ptr<const CallLocalVideoResourceAcquisitionToken>;

class CallLocalVideoResourceLifecycle;

struct CallLocalVideoResourceSnapshot {
    // The identity last accepted.
    std::optional<CallLocalVideoResourceIdentity> identity;
    std::int64_t epoch = 0;
    CallLocalVideoResourceCaptureState captureState = CallLocalVideoResourceCaptureState::absent;
    CallLocalVideoResourcePreviewState previewState = CallLocalVideoResourcePreviewState::absent;
    // The published camera track, only while the capture is ready and the track valid.
    QuorvelCallLocalVideoTrackPtr track;
    // The lifecycle, while it is not disposed and shows a published, bound preview.
    std::shared_ptr<CallLocalVideoResourceLifecycle> presentation;
    // Some release failed; every later request is refused.
    bool cleanupIncomplete = false;
    // The lifecycle is disposed.
    bool terminal = false;

    // Camera and preview both live, with a usable, enabled camera track.
    bool physicalVideoActive() const;
};

struct CallLocalVideoResourceResult {
    CallLocalVideoResourceDisposition disposition = CallLocalVideoResourceDisposition::noOp;
    CallLocalVideoResourceSnapshot snapshot;
    // Only with `acquired` and `reused`.
    CallLocalVideoResourceAcquisitionTokenPtr token;
    std::optional<CallLocalVideoResourceFailure> failure;

    // Acquired or reused, with a token, no failure, a usable lifecycle and live video.
    bool isReady() const;
};

// What the lifecycle builds its camera and its preview renderers with (the runtime composition
// passes the engine-backed ones). A factory may throw.
using CallLocalVideoCaptureFactory = std::function<std::shared_ptr<CallLocalVideoCapture>()>;
using CallLocalVideoRendererFactory = std::function<std::shared_ptr<CallLocalVideoRenderer>()>;

// The engine-backed factories: a capture over the binding's camera request, and a renderer over a
// new engine renderer each time (a preview renderer is never reused after a release).
CallLocalVideoCaptureFactory quorvelCallLocalVideoCaptureFactory();
CallLocalVideoRendererFactory quorvelCallLocalVideoRendererFactory();

// The local video resources of one peer session.
//
// One ensure flight and one release flight at a time, never both: an equal identity joins the
// flight in progress, anything else is `busy`. Each flight re-checks after every wait that it is
// still the lifecycle's flight, that no peer generation advance or dispose happened since it
// began, and that its identity is still current; a stale flight releases exactly what it created
// itself and nothing another flight published. Ensure and release never fail: every problem is a
// disposition, with a failure where one applies. A failed release leaves engine media that could
// not be freed, so from then on every request is refused with `cleanupIncomplete`.
//
// The preview renderer's snapshots reach the preview presentation and the camera controller
// through the lifecycle, which implements the source interfaces of both. Held by shared_ptr; work
// in flight keeps it alive.
class CallLocalVideoResourceLifecycle final : public detail::CallLocalVideoSnapshotSource,
                                              public detail::CallLocalVideoCameraLifecycle,
                                              public std::enable_shared_from_this<CallLocalVideoResourceLifecycle> {
public:
    using PreviewListener = detail::CallLocalVideoSnapshotSource::Listener;

    static std::shared_ptr<CallLocalVideoResourceLifecycle> create(QString callId, std::int64_t revision,
                                                                   CallLocalVideoCaptureFactory captureFactory,
                                                                   CallLocalVideoRendererFactory rendererFactory);
    ~CallLocalVideoResourceLifecycle() override;

    CallLocalVideoResourceLifecycle(const CallLocalVideoResourceLifecycle&) = delete;
    CallLocalVideoResourceLifecycle& operator=(const CallLocalVideoResourceLifecycle&) = delete;

    // Does nothing once disposed.
    void activate();
    // (call id, revision, current peer generation, no operation, `initialVideoBootstrap`).
    CallLocalVideoResourceIdentity initialVideoBootstrapIdentity() const;

    // Never fails.
    async::Future<CallLocalVideoResourceResult> ensureLocalVideoResources(const CallLocalVideoResourceIdentity& identity);
    // Never fails. The capture object stays retained (closed) so a later ensure can create again.
    async::Future<CallLocalVideoResourceResult> releaseLocalVideoResources(const CallLocalVideoResourceIdentity& identity);
    CallLocalVideoPeerGenerationDisposition synchronizePeerGeneration(const QString& callId, std::int64_t revision,
                                                                      std::int64_t peerGeneration);
    // Shows "no camera" in the preview unless a capture exists or a preview is shown.
    void markCameraUnavailable();

    // Each listener receives every published preview snapshot, in the order they were added;
    // the key removes it. Ignored once disposed.
    std::int64_t addListener(PreviewListener listener) override;
    // For the camera control, which reads the preview itself when told.
    std::int64_t addListener(std::function<void()> listener) override;
    void removeListener(std::int64_t key) override;
    CallLocalVideoRendererSnapshot publishedPreview() const;
    CallLocalVideoRendererSnapshot publishedSnapshot() const override { return publishedPreview(); }
    detail::CallLocalVideoRendererSnapshot previewSnapshot() const override;

    CallLocalVideoResourceSnapshot snapshot() const;

    bool isCameraSwitchAvailable() const override;
    std::optional<CallLocalVideoCameraFacing> cameraFacing() const override;
    // Fails with CallLocalVideoCameraSwitchFailure `unavailable` unless switching is available.
    async::Future<CallLocalVideoCameraFacing> switchCamera() override;

    // The same result on every call; fails with the `cleanup` failure when something could not
    // be released. Every resource is forgotten either way.
    async::Future<void> dispose();

    bool isActive() const { return _active; }
    bool isDisposed() const { return _disposed; }

private:
    struct CaptureActivation;
    struct Publication {};
    struct EnsureFlight;
    struct ReleaseFlight;
    struct EnsureWork;
    class PresentationProxy;

    CallLocalVideoResourceLifecycle(QString callId, std::int64_t revision, CallLocalVideoCaptureFactory captureFactory,
                                    CallLocalVideoRendererFactory rendererFactory);

    bool isIdentityCurrent(const CallLocalVideoResourceIdentity& identity) const;
    bool isEnsureCurrent(const std::shared_ptr<EnsureFlight>& flight) const;
    std::optional<CallLocalVideoResourceResult> preflight(const CallLocalVideoResourceIdentity& identity) const;
    bool areResourcesReady() const;
    CallLocalVideoResourceResult result(CallLocalVideoResourceDisposition disposition,
                                        std::optional<CallLocalVideoResourceFailureKind> failure = std::nullopt,
                                        bool withToken = false) const;
    CallLocalVideoResourceResult unlessStale(const std::shared_ptr<EnsureFlight>& flight,
                                             CallLocalVideoResourceResult result) const;
    CallLocalVideoResourceResult afterInvalidation(bool incomplete) const;
    void finishEnsure(const std::shared_ptr<EnsureFlight>& flight, CallLocalVideoResourceResult result);

    static QCoro::Task<void> performEnsure(std::shared_ptr<CallLocalVideoResourceLifecycle> self,
                                           std::shared_ptr<EnsureFlight> flight);
    static QCoro::Task<void> performRelease(std::shared_ptr<CallLocalVideoResourceLifecycle> self,
                                            std::shared_ptr<ReleaseFlight> flight);
    // Releases exactly what it is given; true when something could not be released.
    static QCoro::Task<bool> cleanUpExactly(std::shared_ptr<CallLocalVideoResourceLifecycle> self,
                                            std::shared_ptr<CaptureActivation> activation, bool mayBeUnpublished,
                                            std::shared_ptr<Publication> publication,
                                            std::shared_ptr<CallLocalVideoRenderer> renderer);
    static QCoro::Task<void> performDispose(std::shared_ptr<CallLocalVideoResourceLifecycle> self);

    const QString _callId;
    const std::int64_t _revision;
    CallLocalVideoCaptureFactory _captureFactory;
    CallLocalVideoRendererFactory _rendererFactory;
    std::unique_ptr<PresentationProxy> _proxy;
    std::shared_ptr<CallLocalVideoCapture> _capture;
    std::shared_ptr<CaptureActivation> _activation;
    std::shared_ptr<CallLocalVideoRenderer> _renderer;
    QuorvelCallLocalVideoTrackPtr _boundTrack;
    std::shared_ptr<Publication> _publication;
    std::shared_ptr<EnsureFlight> _ensureFlight;
    std::shared_ptr<ReleaseFlight> _releaseFlight;
    std::optional<async::Future<void>> _disposeResult;
    std::optional<CallLocalVideoResourceIdentity> _identity;
    CallLocalVideoResourceCaptureState _captureState = CallLocalVideoResourceCaptureState::absent;
    CallLocalVideoResourcePreviewState _previewState = CallLocalVideoResourcePreviewState::absent;
    std::int64_t _peerGeneration = 0;
    std::int64_t _epoch = 0;
    std::int64_t _invalidationCount = 0;
    bool _active = false;
    bool _disposed = false;
    bool _cleanupIncomplete = false;
};

using CallLocalVideoResourceLifecyclePtr = std::shared_ptr<CallLocalVideoResourceLifecycle>;

}  // namespace trivalo::calls
