#pragma once

#include "base/exception.h"
#include "core/async/completer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

// The video side of one peer session of a video call: it prepares the remote renderer early,
// ensures the local camera and attaches it to the peer connection, and attaches the remote video
// of the call's initial video automatically when it arrives. A voice/video change may pause that
// automatic attachment while it owns remote video itself.
namespace trivalo::calls {

class CallLocalVideoResourceLifecycle;
struct CallLocalVideoResourceResult;
class CallPeerConnectionEngine;
class CallRemoteVideoResourceLifecycle;
class CallRemoteVideoSource;
class QuorvelCallLocalVideoTrack;

enum class CallPeerVideoFailureKind {
    alreadyStarted,
    disposed,
    remoteVideo,
    capture,
    attachment,
    localPreview,
    cleanup,
};
QString toName(CallPeerVideoFailureKind kind);

// The message follows from the kind; the text form (what()) is
// "CallPeerVideoFailure(<kind>): <message>".
class CallPeerVideoFailure : public Exception {
public:
    explicit CallPeerVideoFailure(CallPeerVideoFailureKind kind);

    // The failure inside `error`, or null when it holds something else.
    static const CallPeerVideoFailure* of(const std::exception_ptr& error);

    CallPeerVideoFailureKind kind() const { return _kind; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallPeerVideoFailureKind _kind;
    QByteArray _text;
};

// What the coordinator asks of the local video resources. The product passes the peer session's
// CallLocalVideoResourceLifecycle (see the coordinator's first constructor); tests may stand in.
class CallPeerVideoLocalResources {
public:
    // What the initial video's request came to: ready with the camera track the snapshot
    // published (which may be missing), or the failure the coordinator stops with.
    struct Outcome {
        std::optional<CallPeerVideoFailureKind> failure;
        std::shared_ptr<QuorvelCallLocalVideoTrack> track;
    };

    virtual ~CallPeerVideoLocalResources();
    // Ensures the resources under the initial video bootstrap's identity.
    virtual async::Future<Outcome> ensureInitialVideo() = 0;
    virtual async::Future<void> dispose() = 0;
};

// What the coordinator asks of the remote video resources; the product passes the peer session's
// CallRemoteVideoResourceLifecycle.
class CallPeerVideoRemoteResources {
public:
    virtual ~CallPeerVideoRemoteResources();
    // Attaches `source` under the initial video bootstrap's identity and answers whether the
    // result was ready; none when there is no such identity (no current peer context).
    virtual std::optional<async::Future<bool>> ensureInitialVideo(const CallRemoteVideoSource& source) = 0;
    virtual async::Future<void> prepareInitialVideo() = 0;
    virtual async::Future<void> rendererReady() = 0;
    virtual async::Future<void> initialVideoBootstrapEnded() = 0;
    virtual async::Future<void> dispose() = 0;
};

// How a local resource answer that is not ready stops the coordinator: `disposed` when the
// resources were disposed, `localPreview` when the preview could not be made, initialised or
// bound, `capture` for everything else. None when the answer is ready.
std::optional<CallPeerVideoFailureKind> callPeerVideoFailureKindOf(const CallLocalVideoResourceResult& result);

// The product's views of the two lifecycles, as the coordinator's lifecycle constructor uses them.
std::shared_ptr<CallPeerVideoLocalResources> callPeerVideoLocalResourcesOf(
    std::shared_ptr<CallLocalVideoResourceLifecycle> lifecycle);
std::shared_ptr<CallPeerVideoRemoteResources> callPeerVideoRemoteResourcesOf(
    std::shared_ptr<CallRemoteVideoResourceLifecycle> lifecycle);

namespace detail {
struct PeerVideoCoordinatorState;
}

// Started once, never restarted. A failure is terminal: the pending milestones fail with it, both
// video resource lifecycles are disposed, and the result of start() fails with it once that
// settled. Every wait is followed by a check that the coordinator still runs; work that finds it
// stopped ends quietly. Failures reach callers only through the results; nothing here throws.
//
// The automatic-attachment side is virtual so that the media switching can be driven over a
// stand-in.
class CallPeerVideoCoordinator {
public:
    // Both lifecycles are disposed by this coordinator's cleanup.
    CallPeerVideoCoordinator(std::shared_ptr<CallPeerConnectionEngine> engine,
                             std::shared_ptr<CallLocalVideoResourceLifecycle> localVideoResources,
                             std::shared_ptr<CallRemoteVideoResourceLifecycle> remoteVideoResources);
    CallPeerVideoCoordinator(std::shared_ptr<CallPeerConnectionEngine> engine,
                             std::shared_ptr<CallPeerVideoLocalResources> localVideoResources,
                             std::shared_ptr<CallPeerVideoRemoteResources> remoteVideoResources);
    // A coordinator dropped without dispose() still releases its resources; nobody hears the outcome.
    virtual ~CallPeerVideoCoordinator();
    CallPeerVideoCoordinator(const CallPeerVideoCoordinator&) = delete;
    CallPeerVideoCoordinator& operator=(const CallPeerVideoCoordinator&) = delete;

    // Fails at once with `disposed` after dispose() and with `alreadyStarted` on a second call.
    // Otherwise watches the engine's remote video and the initial video's source, starts preparing
    // the remote renderer and, unless the device has no camera, ensuring and attaching the camera
    // (neither awaited), and returns the lifecycle result: it fails with the coordinator's
    // failure, and completes when the coordinator is disposed while still running.
    async::Future<void> start(bool hasNoLocalCamera);
    // Completes once the camera track is attached to the peer; fails with the coordinator's
    // failure, or with `disposed` when disposed first. Stays pending without a camera.
    async::Future<void> localVideoAttached() const;
    // Completes when the local resources are ready, just before the attachment; nothing needs it.
    async::Future<void> localVideoReady() const;
    // Completes when an automatically attached remote video is ready; nothing needs it.
    async::Future<void> remoteVideoAttached() const;
    // The remote resources' renderer-ready result.
    async::Future<void> remoteRendererReady() const;

    // Stops the automatic attachment (raising its generation, so that answers already on their
    // way are dropped) unless it is stopped already.
    virtual void pauseRemoteVideoAutoAttachment();
    // Turns the automatic attachment back on (raising its generation) unless it is on or the
    // coordinator stopped. Attaches nothing by itself: only a later remote video track does.
    virtual void resumeRemoteVideoAutoAttachment();
    virtual bool isRemoteVideoAutoAttachmentPaused() const;
    std::int64_t remoteVideoAutoAttachmentGeneration() const;

    // Single flight. Fails with `cleanup` when releasing the remote video watch or one of the two
    // resource lifecycles failed.
    async::Future<void> dispose();

    bool isStarted() const;
    bool isRunning() const;
    bool isStopped() const;
    bool isDisposed() const;

private:
    std::shared_ptr<detail::PeerVideoCoordinatorState> _state;
};

}  // namespace trivalo::calls
