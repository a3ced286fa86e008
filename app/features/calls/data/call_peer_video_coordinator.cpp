/*
 * Brings up the video of one peer session: it attaches the local camera track to the connection
 * engine and passes remote tracks to the remote video resources. start() listens for remote
 * tracks, watches the initial bootstrap, prepares the renderer and, when there is a camera, runs
 * the local capture and attachment. Progress is published through three milestone futures, while
 * the future of start() stays open until the coordinator ends. The first failure or dispose()
 * stops everything, fails the milestones still pending and runs a single cleanup. All of this
 * works on one shared state, which coroutines hold strongly and event callbacks weakly.
 */
#include "features/calls/data/call_peer_video_coordinator.h"

#include "core/async/stream.h"
#include "features/calls/data/call_local_video_resource_lifecycle.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_remote_video_resource_lifecycle.h"
#include "features/calls/data/call_remote_video_source.h"

#include <qcoro/qcorotask.h>

#include <utility>

namespace trivalo::calls {

using FailureKind = CallPeerVideoFailureKind;

QString toName(CallPeerVideoFailureKind kind) {
    switch (kind) {
    case FailureKind::alreadyStarted: return QStringLiteral("alreadyStarted");
    case FailureKind::disposed: return QStringLiteral("disposed");
    case FailureKind::remoteVideo: return QStringLiteral("remoteVideo");
    case FailureKind::capture: return QStringLiteral("capture");
    case FailureKind::attachment: return QStringLiteral("attachment");
    case FailureKind::localPreview: return QStringLiteral("localPreview");
    case FailureKind::cleanup: return QStringLiteral("cleanup");
    }
    return {};
}

namespace {

QString messageOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::alreadyStarted: return QStringLiteral("Video da peer session ja iniciado.");
    case FailureKind::disposed: return QStringLiteral("Video da peer session encerrado.");
    case FailureKind::remoteVideo: return QStringLiteral("Fluxo de video remoto indisponivel.");
    case FailureKind::capture: return QStringLiteral("Falha ao iniciar a camera da peer session.");
    case FailureKind::attachment: return QStringLiteral("Falha ao anexar video local a peer connection.");
    case FailureKind::localPreview: return QStringLiteral("Preview de video local indisponivel.");
    case FailureKind::cleanup: return QStringLiteral("Falha ao liberar video da peer session.");
    }
    return {};
}

std::exception_ptr failureOf(FailureKind kind) { return std::make_exception_ptr(CallPeerVideoFailure(kind)); }

template<class T>
async::Future<T> observed(async::Future<T> future) {
    // A void future calls its success handler without an argument, so the two cases need different
    // lambdas.
    if constexpr (std::is_void_v<T>) {
        future.then([] {}, [](std::exception_ptr) {});
    } else {
        future.then([](const T&) {}, [](std::exception_ptr) {});
    }
    return future;
}

// A completer whose failure already counts as heard, for milestones and a lifecycle that callers
// may never wait on.
async::Completer<void> observedCompleter() {
    async::Completer<void> completer;
    observed(completer.future());
    return completer;
}

}  // namespace

// toString() uses both message() and _kind, so the base class and _kind have to be initialised
// before _text.
CallPeerVideoFailure::CallPeerVideoFailure(FailureKind kind)
    : Exception(messageOf(kind)), _kind(kind), _text(toString().toUtf8()) {}

const CallPeerVideoFailure* CallPeerVideoFailure::of(const std::exception_ptr& error) {
    // Null must be answered before the rethrow, which is undefined for a null exception pointer.
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const CallPeerVideoFailure& failure) {
        // The object lives as long as the exception pointer that holds it.
        return &failure;
    } catch (...) {
    }
    return nullptr;
}

QString CallPeerVideoFailure::toString() const {
    return QStringLiteral("CallPeerVideoFailure(") + toName(_kind) + QStringLiteral("): ") + message();
}

CallPeerVideoLocalResources::~CallPeerVideoLocalResources() = default;

CallPeerVideoRemoteResources::~CallPeerVideoRemoteResources() = default;

// Reduces a local resource result to a failure kind, or to nothing when it is ready. A disposed
// result wins over any failure it carries. The three preview kinds give `localPreview`; everything
// else, including a result that is not ready but has no failure, gives `capture`.
std::optional<CallPeerVideoFailureKind> callPeerVideoFailureKindOf(const CallLocalVideoResourceResult& result) {
    if (result.isReady()) return std::nullopt;
    if (result.disposition == CallLocalVideoResourceDisposition::disposed) return FailureKind::disposed;
    if (result.failure) {
        switch (result.failure->kind()) {
        case CallLocalVideoResourceFailureKind::previewCreation:
        case CallLocalVideoResourceFailureKind::previewInitialization:
        case CallLocalVideoResourceFailureKind::previewBinding: return FailureKind::localPreview;
        default: break;
        }
    }
    return FailureKind::capture;
}

namespace {

// Adapts the local resource lifecycle to the narrower interface the coordinator uses, turning its
// result into either a failure kind or a track.
class LifecycleLocalResources final : public CallPeerVideoLocalResources {
public:
    explicit LifecycleLocalResources(std::shared_ptr<CallLocalVideoResourceLifecycle> lifecycle)
        : _lifecycle(std::move(lifecycle)) {}

    async::Future<Outcome> ensureInitialVideo() override {
        return observed(async::toFuture(ensureThrough(_lifecycle)));
    }
    async::Future<void> dispose() override { return _lifecycle->dispose(); }

private:
    // Static with the lifecycle passed by value, so the coroutine keeps it alive even if the
    // adapter is destroyed during the wait.
    static QCoro::Task<Outcome> ensureThrough(std::shared_ptr<CallLocalVideoResourceLifecycle> lifecycle) {
        const auto identity = lifecycle->initialVideoBootstrapIdentity();
        const CallLocalVideoResourceResult result = co_await lifecycle->ensureLocalVideoResources(identity);
        Outcome outcome;
        outcome.failure = callPeerVideoFailureKindOf(result);
        // The track is filled in only on success and may still be null; the coordinator checks for
        // that.
        if (!outcome.failure) outcome.track = result.snapshot.track;
        co_return outcome;
    }

    const std::shared_ptr<CallLocalVideoResourceLifecycle> _lifecycle;
};

// Adapts the remote resource lifecycle in the same way, reducing its detailed result to ready or
// not ready.
class LifecycleRemoteResources final : public CallPeerVideoRemoteResources {
public:
    explicit LifecycleRemoteResources(std::shared_ptr<CallRemoteVideoResourceLifecycle> lifecycle)
        : _lifecycle(std::move(lifecycle)) {}

    std::optional<async::Future<bool>> ensureInitialVideo(const CallRemoteVideoSource& source) override {
        auto identity = _lifecycle->initialVideoBootstrapIdentity();
        // Without a bootstrap identity there is nothing to request. The empty answer differs from
        // a failed future, though onRemoteVideoTrack() ends in `remoteVideo` for both.
        if (!identity) return std::nullopt;
        // Carries the detailed result over to a bool future. Both handlers hold their own handle
        // to the completer, so it outlives this function.
        async::Completer<bool> ready;
        _lifecycle->ensureRemoteVideoResources(std::move(*identity), source)
            .then([ready](const CallRemoteVideoResourceResult& result) mutable { ready.complete(result.isReady()); },
                  [ready](std::exception_ptr error) mutable { ready.completeError(error); });
        return observed(ready.future());
    }
    async::Future<void> prepareInitialVideo() override { return _lifecycle->prepareInitialVideo(); }
    async::Future<void> rendererReady() override { return _lifecycle->rendererReady(); }
    async::Future<void> initialVideoBootstrapEnded() override { return _lifecycle->initialVideoBootstrapEnded(); }
    async::Future<void> dispose() override { return _lifecycle->dispose(); }

private:
    const std::shared_ptr<CallRemoteVideoResourceLifecycle> _lifecycle;
};

}  // namespace

std::shared_ptr<CallPeerVideoLocalResources> callPeerVideoLocalResourcesOf(
    std::shared_ptr<CallLocalVideoResourceLifecycle> lifecycle) {
    return std::make_shared<LifecycleLocalResources>(std::move(lifecycle));
}

std::shared_ptr<CallPeerVideoRemoteResources> callPeerVideoRemoteResourcesOf(
    std::shared_ptr<CallRemoteVideoResourceLifecycle> lifecycle) {
    return std::make_shared<LifecycleRemoteResources>(std::move(lifecycle));
}

namespace detail {

// Shared state of one coordinator. Because running coroutines hold it too, it can outlive the
// coordinator until the cleanup is done.
struct PeerVideoCoordinatorState {
    PeerVideoCoordinatorState(std::shared_ptr<CallPeerConnectionEngine> engine,
                              std::shared_ptr<CallPeerVideoLocalResources> local,
                              std::shared_ptr<CallPeerVideoRemoteResources> remote)
        : engine(std::move(engine)), local(std::move(local)), remote(std::move(remote)) {}

    const std::shared_ptr<CallPeerConnectionEngine> engine;
    const std::shared_ptr<CallPeerVideoLocalResources> local;
    const std::shared_ptr<CallPeerVideoRemoteResources> remote;
    // The milestones exist from construction, so they can be waited on before start(). Each
    // completes once, either by its own step or with the error that stops the coordinator.
    async::Completer<void> localVideoAttached = observedCompleter();
    async::Completer<void> localVideoReady = observedCompleter();
    async::Completer<void> remoteVideoAttached = observedCompleter();
    // A plain subscription, cancelled explicitly by the cleanup: a cancel that throws must end up
    // as the cleanup failure, never escape from a destructor.
    std::optional<async::StreamSubscription> remoteVideoSubscription;
    // Backs the future of start() and is empty until start() has passed its checks.
    std::optional<async::Completer<void>> lifecycle;
    // The one teardown run, shared by fail() and dispose(). `disposal` is separate because it also
    // settles the lifecycle and replaces the error.
    std::optional<async::Future<void>> cleanup;
    std::optional<async::Future<void>> disposal;
    bool started = false;
    bool running = false;
    // Set by the first failure as well as by dispose(), while `disposed` is set by dispose()
    // alone.
    bool stopped = false;
    bool disposed = false;
    bool autoAttachmentEnabled = true;
    // Goes up on each effective pause or resume, and ties an answer to the period in which its
    // request was made.
    std::int64_t autoAttachmentGeneration = 0;
};

}  // namespace detail

namespace {

using State = detail::PeerVideoCoordinatorState;
using StatePtr = std::shared_ptr<State>;
using WeakState = std::weak_ptr<State>;

void failPendingMilestones(const StatePtr& s, const std::exception_ptr& error) {
    // Iterates over pointers so that the completers in the state are used directly; milestones
    // already completed keep their result.
    for (auto* milestone : {&s->localVideoAttached, &s->localVideoReady, &s->remoteVideoAttached}) {
        if (!milestone->isCompleted()) milestone->completeError(error);
    }
}

// Releases in a fixed order: the track subscription, the remote resources, then the local ones.
// Each step catches its own error so that the later ones still run, and the first failure is
// rethrown at the end as `cleanup`.
QCoro::Task<void> runCleanup(StatePtr s) {
    std::exception_ptr noted;
    // Emptying the field first means the subscription is cancelled only here and only once.
    if (auto subscription = std::exchange(s->remoteVideoSubscription, std::nullopt)) {
        try {
            subscription->cancel();
        } catch (...) {
            noted = failureOf(FailureKind::cleanup);
        }
    }
    try {
        co_await s->remote->dispose();
    } catch (...) {
        if (!noted) noted = failureOf(FailureKind::cleanup);
    }
    try {
        co_await s->local->dispose();
    } catch (...) {
        if (!noted) noted = failureOf(FailureKind::cleanup);
    }
    if (noted) std::rethrow_exception(noted);
}

async::Future<void> beginCleanup(const StatePtr& s) {
    if (!s->cleanup) s->cleanup = observed(async::toFuture(runCleanup(s)));
    return *s->cleanup;
}

// Does nothing if start() never ran or its future is already settled.
void failLifecycle(const StatePtr& s, const std::exception_ptr& error) {
    if (s->lifecycle && !s->lifecycle->isCompleted()) s->lifecycle->completeError(error);
}

// Stops the coordinator with an error. The first ending wins, so a failure after another failure
// or after dispose() has no effect.
void fail(const StatePtr& s, FailureKind kind) {
    if (s->stopped) return;
    s->stopped = true;
    s->running = false;
    const auto error = failureOf(kind);
    // Milestones fail at once, whereas the future of start() fails only after the cleanup, with
    // this same error even if the cleanup fails too.
    failPendingMilestones(s, error);
    // The state stays referenced only until the release settles.
    beginCleanup(s).then([s, error] { failLifecycle(s, error); },
                         [s, error](std::exception_ptr) { failLifecycle(s, error); });
}

// For callbacks that may arrive late: if the state is gone or no longer running, nothing happens.
void failIfRunning(const WeakState& weak, FailureKind kind) {
    const auto s = weak.lock();
    if (s && s->running) fail(s, kind);
}

// Success needs no follow-up here, since remoteRendererReady() reports the renderer separately. A
// failure ends the whole coordinator, not just the remote side.
QCoro::Task<void> prepareRemoteRenderer(StatePtr s) {
    try {
        co_await s->remote->prepareInitialVideo();
    } catch (...) {
        if (s->running) fail(s, FailureKind::remoteVideo);
    }
}

// Gets the local track and then hands it to the engine. Each wait may see the coordinator stop, so
// `running` is checked again after each one before anything is completed or failed.
QCoro::Task<void> ensureAndAttachLocalVideo(StatePtr s) {
    CallPeerVideoLocalResources::Outcome outcome;
    try {
        outcome = co_await s->local->ensureInitialVideo();
    } catch (...) {
        if (s->running) fail(s, FailureKind::capture);
        co_return;
    }
    if (outcome.failure) {
        if (s->running) fail(s, *outcome.failure);
        co_return;
    }
    // Stopped while the resources were being prepared: the track is not attached, and releasing it
    // is left to the disposal of the local resources.
    if (!s->running) co_return;
    // Ready means that the local resources came up; attached follows only once the engine has
    // accepted the track.
    if (!s->localVideoReady.isCompleted()) s->localVideoReady.complete();
    // A result without a failure but also without a track cannot be attached and counts as a
    // capture failure.
    if (!outcome.track) {
        fail(s, FailureKind::capture);
        co_return;
    }
    try {
        co_await s->engine->attachLocalVideo(outcome.track);
    } catch (...) {
        if (s->running) fail(s, FailureKind::attachment);
        co_return;
    }
    if (!s->running) co_return;
    if (!s->localVideoAttached.isCompleted()) s->localVideoAttached.complete();
}

// The answer counts only for the attachment it was asked under: a pause or a resume in between
// means the media switching took remote video over, and an old answer must not fail or confirm
// anything on its behalf.
void onRemoteVideoAnswer(const WeakState& weak, std::int64_t generation, bool ready) {
    const auto s = weak.lock();
    if (!s || !s->running || s->autoAttachmentGeneration != generation) return;
    if (!ready) {
        fail(s, FailureKind::remoteVideo);
        return;
    }
    if (!s->remoteVideoAttached.isCompleted()) s->remoteVideoAttached.complete();
}

// Requests remote resources for an arriving track. Tracks that arrive while attachment is paused
// are dropped, not queued for the resume.
void onRemoteVideoTrack(const WeakState& weak, const CallPeerRemoteVideoTrackEvent& event) {
    const auto s = weak.lock();
    if (!s || !s->running || !s->autoAttachmentEnabled) return;
    // Taken before the request. If a track arrives at generation 0 and a pause and a resume
    // follow, the counter is at 2, so the answer for 0 is ignored although attachment is enabled
    // again.
    const auto generation = s->autoAttachmentGeneration;
    std::optional<async::Future<bool>> request;
    try {
        request = s->remote->ensureInitialVideo(CallRemoteVideoSource::legacyStream(event.media));
    } catch (...) {
        fail(s, FailureKind::remoteVideo);
        return;
    }
    if (!request) {
        fail(s, FailureKind::remoteVideo);
        return;
    }
    // A failed request is treated like the answer false. The weak reference keeps a pending
    // request from holding the state.
    request->then([weak, generation](bool ready) { onRemoteVideoAnswer(weak, generation, ready); },
                  [weak, generation](std::exception_ptr) { onRemoteVideoAnswer(weak, generation, false); });
}

// Handles both an error and a plain end of the track stream: while attachment is enabled, either
// one ends the coordinator.
void onRemoteVideoStreamFailed(const WeakState& weak) {
    const auto s = weak.lock();
    // While paused the media switching owns remote video; a stream that ends then is its concern.
    if (s && s->running && s->autoAttachmentEnabled) fail(s, FailureKind::remoteVideo);
}

void listenToRemoteVideo(const StatePtr& s) {
    // The state owns this subscription, so its callbacks must not own the state in return.
    const WeakState weak = s;
    s->remoteVideoSubscription = s->engine->remoteVideoTracks().listen(
        [weak](const CallPeerRemoteVideoTrackEvent& event) { onRemoteVideoTrack(weak, event); },
        [weak](std::exception_ptr) { onRemoteVideoStreamFailed(weak); }, [weak] { onRemoteVideoStreamFailed(weak); });
}

void watchInitialVideoSource(const StatePtr& s) {
    const WeakState weak = s;
    // The end of the bootstrap, normal or not, is a `remoteVideo` failure while the coordinator
    // runs. During a disposal `running` is already false, so it is ignored.
    s->remote->initialVideoBootstrapEnded().then([weak] { failIfRunning(weak, FailureKind::remoteVideo); },
                                                  [weak](std::exception_ptr) {
                                                      failIfRunning(weak, FailureKind::remoteVideo);
                                                  });
}

// Waits for the shared cleanup and then settles the lifecycle. `wasStopped` tells whether fail()
// came first; in that case the lifecycle is left for fail() to complete with its own error.
QCoro::Task<void> runDisposal(StatePtr s, bool wasStopped) {
    std::exception_ptr failed;
    try {
        co_await beginCleanup(s);
    } catch (...) {
        failed = std::current_exception();
    }
    // After a plain dispose() the future of start() completes normally even if the cleanup failed;
    // that failure is reported through the result of dispose() alone.
    if (!wasStopped && s->lifecycle && !s->lifecycle->isCompleted()) s->lifecycle->complete();
    if (failed) throw CallPeerVideoFailure(FailureKind::cleanup);
}

}  // namespace

// Wraps the two concrete lifecycles in adapters and delegates to the constructor that takes the
// interfaces.
CallPeerVideoCoordinator::CallPeerVideoCoordinator(
    std::shared_ptr<CallPeerConnectionEngine> engine,
    std::shared_ptr<CallLocalVideoResourceLifecycle> localVideoResources,
    std::shared_ptr<CallRemoteVideoResourceLifecycle> remoteVideoResources)
    : CallPeerVideoCoordinator(std::move(engine), callPeerVideoLocalResourcesOf(std::move(localVideoResources)),
                               callPeerVideoRemoteResourcesOf(std::move(remoteVideoResources))) {}

CallPeerVideoCoordinator::CallPeerVideoCoordinator(std::shared_ptr<CallPeerConnectionEngine> engine,
                                                   std::shared_ptr<CallPeerVideoLocalResources> localVideoResources,
                                                   std::shared_ptr<CallPeerVideoRemoteResources> remoteVideoResources)
    : _state(std::make_shared<State>(std::move(engine), std::move(localVideoResources),
                                     std::move(remoteVideoResources))) {}

CallPeerVideoCoordinator::~CallPeerVideoCoordinator() {
    // Starts the release if nobody has asked for it. The disposal coroutine holds the state
    // itself, so it can go on after this object is gone.
    if (!_state->disposal) dispose();
}

async::Future<void> CallPeerVideoCoordinator::start(bool hasNoLocalCamera) {
    const auto& s = _state;
    // Checked before `started`, so a coordinator that was both started and disposed reports
    // `disposed`.
    if (s->disposed) return async::Future<void>::failed(failureOf(FailureKind::disposed));
    if (s->started) return async::Future<void>::failed(failureOf(FailureKind::alreadyStarted));
    s->started = true;
    s->running = true;
    s->lifecycle = observedCompleter();
    const auto result = s->lifecycle->future();
    try {
        listenToRemoteVideo(s);
        watchInitialVideoSource(s);
        // Listening or watching the bootstrap may already have failed the coordinator
        // synchronously, so `running` is checked before each further step.
        if (s->running) observed(async::toFuture(prepareRemoteRenderer(s)));
        // Without a camera the two local milestones are never completed; they stay pending until
        // the coordinator stops and then fail with its error.
        if (s->running && !hasNoLocalCamera) observed(async::toFuture(ensureAndAttachLocalVideo(s)));
    } catch (...) {
        fail(s, FailureKind::remoteVideo);
    }
    return result;
}

async::Future<void> CallPeerVideoCoordinator::localVideoAttached() const { return _state->localVideoAttached.future(); }

async::Future<void> CallPeerVideoCoordinator::localVideoReady() const { return _state->localVideoReady.future(); }

async::Future<void> CallPeerVideoCoordinator::remoteVideoAttached() const {
    return _state->remoteVideoAttached.future();
}

async::Future<void> CallPeerVideoCoordinator::remoteRendererReady() const {
    // Turns a synchronous throw into a failed future, so callers have one way to receive errors.
    try {
        return _state->remote->rendererReady();
    } catch (...) {
        return async::Future<void>::failed(std::current_exception());
    }
}

void CallPeerVideoCoordinator::pauseRemoteVideoAutoAttachment() {
    const auto& s = _state;
    // A repeated pause changes nothing. The generation moves only on a real switch, which makes
    // requests still in flight outdated.
    if (!s->autoAttachmentEnabled) return;
    s->autoAttachmentEnabled = false;
    ++s->autoAttachmentGeneration;
}

void CallPeerVideoCoordinator::resumeRemoteVideoAutoAttachment() {
    const auto& s = _state;
    // Once stopped or disposed, the coordinator cannot be resumed. A resume during normal running
    // affects only tracks that arrive afterwards.
    if (s->autoAttachmentEnabled || s->stopped || s->disposed) return;
    s->autoAttachmentEnabled = true;
    ++s->autoAttachmentGeneration;
}

bool CallPeerVideoCoordinator::isRemoteVideoAutoAttachmentPaused() const { return !_state->autoAttachmentEnabled; }

std::int64_t CallPeerVideoCoordinator::remoteVideoAutoAttachmentGeneration() const {
    return _state->autoAttachmentGeneration;
}

// Ends the coordinator, started or not. Repeated calls return the stored result, which fails with
// `cleanup` if any release step failed.
async::Future<void> CallPeerVideoCoordinator::dispose() {
    const auto& s = _state;
    if (s->disposal) return *s->disposal;
    // Read before the flags are overwritten, since it decides whether the milestones and the
    // lifecycle are settled here or were already taken care of by fail().
    const bool wasStopped = s->stopped;
    s->disposed = true;
    s->stopped = true;
    // Cleared before the cleanup begins, so callbacks and coroutines woken by the teardown do not
    // report failures.
    s->running = false;
    if (!wasStopped) failPendingMilestones(s, failureOf(FailureKind::disposed));
    s->disposal = observed(async::toFuture(runDisposal(s, wasStopped)));
    return *s->disposal;
}

bool CallPeerVideoCoordinator::isStarted() const { return _state->started; }

bool CallPeerVideoCoordinator::isRunning() const { return _state->running; }

bool CallPeerVideoCoordinator::isStopped() const { return _state->stopped; }

bool CallPeerVideoCoordinator::isDisposed() const { return _state->disposed; }

}  // namespace trivalo::calls
