/*
 * Runs the microphone and remote audio of one peer session as a one-way life: idle, running,
 * stopped. start() subscribes to the remote tracks and launches captureAndAttach(). A failure in
 * either goes to fail(), and a normal end to dispose(); both mark the state stopped and share one
 * cleanup, and the lifecycle result settles only after it. The state sits in a shared pointer that
 * the coroutines hold, so they can finish after the coordinator is destroyed. Each of them checks
 * the flags again after waiting, because a stop may have happened meanwhile.
 */
#include "features/calls/data/call_peer_audio_coordinator.h"

#include "core/async/stream.h"
#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_peer_connection_engine.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace trivalo::calls {

using FailureKind = CallPeerAudioFailureKind;

QString toName(CallPeerAudioFailureKind kind) {
    switch (kind) {
    case FailureKind::alreadyStarted: return QStringLiteral("alreadyStarted");
    case FailureKind::disposed: return QStringLiteral("disposed");
    case FailureKind::remoteAudio: return QStringLiteral("remoteAudio");
    case FailureKind::capture: return QStringLiteral("capture");
    case FailureKind::attachment: return QStringLiteral("attachment");
    case FailureKind::cleanup: return QStringLiteral("cleanup");
    case FailureKind::mute: return QStringLiteral("mute");
    case FailureKind::muteUnavailable: return QStringLiteral("muteUnavailable");
    }
    return {};
}

namespace {

QString messageOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::alreadyStarted: return QStringLiteral("Audio da peer session ja iniciado.");
    case FailureKind::disposed: return QStringLiteral("Audio da peer session encerrado.");
    case FailureKind::remoteAudio: return QStringLiteral("Fluxo de audio remoto indisponivel.");
    case FailureKind::capture: return QStringLiteral("Falha ao iniciar o microfone da peer session.");
    case FailureKind::attachment: return QStringLiteral("Falha ao anexar audio local a peer connection.");
    case FailureKind::cleanup: return QStringLiteral("Falha ao liberar audio da peer session.");
    case FailureKind::mute: return QStringLiteral("Falha ao alterar o microfone local.");
    case FailureKind::muteUnavailable: return QStringLiteral("Controle do microfone local indisponivel.");
    }
    return {};
}

std::exception_ptr failureOf(FailureKind kind) { return std::make_exception_ptr(CallPeerAudioFailure(kind)); }

// Gives the future listeners that do nothing, so a failure has at least one even when the caller
// drops the result. The original future is returned, not the one from then(), so real listeners
// still receive the failure. The branch exists because a void future's callback takes no argument.
template<class T>
async::Future<T> observed(async::Future<T> future) {
    if constexpr (std::is_void_v<T>) {
        future.then([] {}, [](std::exception_ptr) {});
    } else {
        future.then([](const T&) {}, [](std::exception_ptr) {});
    }
    return future;
}

async::Completer<void> observedCompleter() {
    async::Completer<void> completer;
    observed(completer.future());
    return completer;
}

}  // namespace

// The text is built once and stored because what() returns a pointer into it. It depends on the
// message and the kind, which must be initialised first. For mute it reads
// "CallPeerAudioFailure(mute): Falha ao alterar o microfone local."
CallPeerAudioFailure::CallPeerAudioFailure(FailureKind kind)
    : Exception(messageOf(kind)), _kind(kind), _text(toString().toUtf8()) {}

const CallPeerAudioFailure* CallPeerAudioFailure::of(const std::exception_ptr& error) {
    // Rethrowing a null exception pointer is undefined, so it is handled before the try.
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const CallPeerAudioFailure& failure) {
        // The object lives as long as the exception pointer that holds it.
        return &failure;
    } catch (...) {
    }
    return nullptr;
}

QString CallPeerAudioFailure::toString() const {
    return QStringLiteral("CallPeerAudioFailure(") + toName(_kind) + QStringLiteral("): ") + message();
}

namespace detail {

// Shared by the coordinator and its coroutines. While running is true, stopped and disposed are
// false; once stopped is set it is never cleared.
struct PeerAudioCoordinatorState {
    PeerAudioCoordinatorState(std::shared_ptr<CallLocalAudioCapture> capture,
                              std::shared_ptr<CallPeerConnectionEngine> engine)
        : capture(std::move(capture)), engine(std::move(engine)) {}

    const std::shared_ptr<CallLocalAudioCapture> capture;
    const std::shared_ptr<CallPeerConnectionEngine> engine;
    async::Completer<void> localAudioAttached = observedCompleter();
    async::Completer<void> remoteAudio = observedCompleter();
    // A plain subscription, cancelled explicitly by the cleanup: a cancel that throws must end up
    // as the cleanup failure, never escape from a destructor.
    std::optional<async::StreamSubscription> remoteAudioSubscription;
    std::shared_ptr<QuorvelCallLocalAudioTrack> attachedTrack;
    // Empty until start(), so a coordinator disposed before that has no lifecycle to settle.
    std::optional<async::Completer<void>> lifecycle;
    // One future for both fail() and dispose(), which keeps the capture from being released twice.
    std::optional<async::Future<void>> cleanup;
    std::optional<async::Future<void>> disposal;
    bool started = false;
    bool running = false;
    bool stopped = false;
    bool disposed = false;
    bool peerDisposalExpected = false;
    bool localAudioAvailable = false;
    bool muted = false;
    // Claimed by setMuted() and given back by applyMuted() after its wait, so at most one change
    // is in flight.
    bool muteInProgress = false;
};

}  // namespace detail

namespace {

using StatePtr = std::shared_ptr<detail::PeerAudioCoordinatorState>;

// A control query that throws counts as unavailable, so callers need no handler of their own.
bool muteAvailable(const detail::PeerAudioCoordinatorState& s) {
    if (!s.running || s.stopped || s.disposed || !s.localAudioAvailable || !s.attachedTrack) return false;
    try {
        return s.attachedTrack->isEmissionControlAvailable();
    } catch (...) {
        return false;
    }
}

// Milestones already reached keep their success; only those still open take the error.
void failPendingMilestones(const StatePtr& s, const std::exception_ptr& error) {
    if (!s->localAudioAttached.isCompleted()) s->localAudioAttached.completeError(error);
    if (!s->remoteAudio.isCompleted()) s->remoteAudio.completeError(error);
}

// The microphone fields are reset before the first wait, so mute reads as unavailable while the
// capture is still closing. A failing step is noted and the next one still runs: a cancel that
// throws must not keep the capture open.
QCoro::Task<void> runCleanup(StatePtr s) {
    s->localAudioAvailable = false;
    s->attachedTrack.reset();
    s->muted = false;
    std::exception_ptr noted;
    if (auto subscription = std::exchange(s->remoteAudioSubscription, std::nullopt)) {
        try {
            subscription->cancel();
        } catch (...) {
            noted = failureOf(FailureKind::cleanup);
        }
    }
    try {
        co_await s->capture->dispose();
    } catch (...) {
        if (!noted) noted = failureOf(FailureKind::cleanup);
    }
    if (noted) std::rethrow_exception(noted);
}

async::Future<void> beginCleanup(const StatePtr& s) {
    if (!s->cleanup) s->cleanup = observed(async::toFuture(runCleanup(s)));
    return *s->cleanup;
}

void failLifecycle(const StatePtr& s, const std::exception_ptr& error) {
    if (s->lifecycle && !s->lifecycle->isCompleted()) s->lifecycle->completeError(error);
}

// The first failure wins; later ones find stopped set and return. Milestones fail at once, but the
// lifecycle waits for the cleanup. If the cleanup fails too, its error is dropped here and the
// original one is reported.
void fail(const StatePtr& s, FailureKind kind) {
    if (s->stopped) return;
    s->stopped = true;
    s->running = false;
    const auto error = failureOf(kind);
    failPendingMilestones(s, error);
    // The state stays referenced only until the release settles.
    beginCleanup(s).then([s, error] { failLifecycle(s, error); },
                         [s, error](std::exception_ptr) { failLifecycle(s, error); });
}

QCoro::Task<void> captureAndAttach(StatePtr s) {
    std::shared_ptr<QuorvelCallLocalAudioTrack> track;
    bool usable = false;
    try {
        const auto handle = co_await s->capture->create();
        // Stopped during the wait. The cleanup disposes the capture, so nothing is released here.
        if (!s->running) co_return;
        track = handle ? handle->track() : nullptr;
        // Queried inside the try, so a track that throws on inspection is a capture failure like a
        // missing one.
        usable = track && track->isEmissionControlAvailable() && track->isEnabled();
    } catch (...) {
        if (s->running) fail(s, FailureKind::capture);
        co_return;
    }
    // A microphone that cannot be switched with the engine's acknowledgement would make the mute
    // button lie; a disabled one would send silence from the first second.
    if (!usable) {
        fail(s, FailureKind::capture);
        co_return;
    }
    try {
        co_await s->engine->attachLocalAudio(track);
    } catch (...) {
        if (s->running) fail(s, FailureKind::attachment);
        co_return;
    }
    if (!s->running) co_return;
    // Published only after the engine accepted the track. The milestone completes last, so its
    // listeners already find the track and mute state in place.
    s->attachedTrack = std::move(track);
    s->muted = false;
    s->localAudioAvailable = true;
    if (!s->localAudioAttached.isCompleted()) s->localAudioAttached.complete();
}

void listenToRemoteAudio(const StatePtr& s) {
    // The state owns the subscription, so callbacks holding the state strongly would form a cycle
    // and keep both alive.
    const std::weak_ptr<detail::PeerAudioCoordinatorState> weak = s;
    s->remoteAudioSubscription = s->engine->remoteAudioTracks().listen(
        [weak](const CallPeerRemoteAudioTrackEvent&) {
            const auto s = weak.lock();
            if (s && s->running && !s->remoteAudio.isCompleted()) s->remoteAudio.complete();
        },
        [weak](std::exception_ptr) {
            const auto s = weak.lock();
            // An error fails the session even when peer disposal is expected; only the plain end
            // of the stream is excused.
            if (s && s->running) fail(s, FailureKind::remoteAudio);
        },
        [weak] {
            const auto s = weak.lock();
            if (s && s->running && !s->peerDisposalExpected) fail(s, FailureKind::remoteAudio);
        });
}

QCoro::Task<void> applyMuted(StatePtr s, std::shared_ptr<QuorvelCallLocalAudioTrack> track, bool muted) {
    bool applied = false;
    try {
        co_await track->setEnabled(!muted);
        // An engine that answered but left the track as it was did not apply the change.
        applied = track->isEnabled() == !muted;
    } catch (...) {
        applied = false;
    }
    // Cleared before either throw, so a failed change does not block the next one.
    s->muteInProgress = false;
    // A stop during the wait has dropped the track and reset muted. Writing the new value then
    // would show a released microphone as muted, so the change ends as muteUnavailable even if the
    // engine applied it.
    const bool sameMicrophone = muteAvailable(*s) && s->attachedTrack == track;
    if (!applied) throw CallPeerAudioFailure(sameMicrophone ? FailureKind::mute : FailureKind::muteUnavailable);
    if (!sameMicrophone) throw CallPeerAudioFailure(FailureKind::muteUnavailable);
    s->muted = muted;
}

// wasStopped is the value from before dispose() set the flag, and tells a normal end from one
// after a failure.
QCoro::Task<void> runDisposal(StatePtr s, bool wasStopped) {
    std::exception_ptr failed;
    try {
        co_await beginCleanup(s);
    } catch (...) {
        failed = std::current_exception();
    }
    // A normal end completes the lifecycle even when the cleanup failed; that failure goes to the
    // dispose() result alone. After an earlier failure the lifecycle is left to fail(), which
    // still has its error to deliver.
    if (!wasStopped && s->lifecycle && !s->lifecycle->isCompleted()) s->lifecycle->complete();
    if (failed) throw CallPeerAudioFailure(FailureKind::cleanup);
}

}  // namespace

CallPeerAudioCoordinator::CallPeerAudioCoordinator(std::shared_ptr<CallLocalAudioCapture> capture,
                                                   std::shared_ptr<CallPeerConnectionEngine> engine)
    : _state(std::make_shared<detail::PeerAudioCoordinatorState>(std::move(capture), std::move(engine))) {}

CallPeerAudioCoordinator::~CallPeerAudioCoordinator() {
    // The disposal coroutine holds the state, so the release can finish after this object is gone.
    if (!_state->disposal) dispose();
}

async::Future<void> CallPeerAudioCoordinator::start() {
    const auto& s = _state;
    // Checked first, so a coordinator that was started and then disposed reports disposed, not
    // alreadyStarted.
    if (s->disposed) return async::Future<void>::failed(failureOf(FailureKind::disposed));
    if (s->started) return async::Future<void>::failed(failureOf(FailureKind::alreadyStarted));
    s->started = true;
    s->running = true;
    s->lifecycle = observedCompleter();
    const auto result = s->lifecycle->future();
    try {
        listenToRemoteAudio(s);
    } catch (...) {
        fail(s, FailureKind::remoteAudio);
    }
    // If the remote watch already failed, running is false and the microphone is never opened.
    if (s->running) observed(async::toFuture(captureAndAttach(s)));
    return result;
}

async::Future<void> CallPeerAudioCoordinator::localAudioAttached() const { return _state->localAudioAttached.future(); }

async::Future<void> CallPeerAudioCoordinator::remoteAudioReceived() const { return _state->remoteAudio.future(); }

bool CallPeerAudioCoordinator::isMuteAvailable() const { return muteAvailable(*_state); }

bool CallPeerAudioCoordinator::isMuted() const { return _state->muted; }

async::Future<void> CallPeerAudioCoordinator::setMuted(bool muted) {
    const auto& s = _state;
    // Tested before the comparison below. While a change from false to true is in flight,
    // setMuted(false) fails instead of completing at once against a value about to be replaced.
    if (!muteAvailable(*s) || s->muteInProgress) {
        return async::Future<void>::failed(failureOf(FailureKind::muteUnavailable));
    }
    if (muted == s->muted) return async::Future<void>::ready();
    s->muteInProgress = true;
    return observed(async::toFuture(applyMuted(s, s->attachedTrack, muted)));
}

// Must come before the engine closes its remote stream, since the end handler reads the flag at
// that moment. It stops nothing itself.
void CallPeerAudioCoordinator::prepareForPeerDisposal() {
    const auto& s = _state;
    if (s->started && s->running && !s->stopped && !s->disposed) s->peerDisposalExpected = true;
}

async::Future<void> CallPeerAudioCoordinator::dispose() {
    const auto& s = _state;
    if (s->disposal) return *s->disposal;
    // Read before the flags are overwritten. After a remoteAudio failure it is true, so the
    // milestones and the lifecycle keep that failure instead of taking disposed.
    const bool wasStopped = s->stopped;
    s->disposed = true;
    s->stopped = true;
    s->running = false;
    if (!wasStopped) failPendingMilestones(s, failureOf(FailureKind::disposed));
    s->disposal = observed(async::toFuture(runDisposal(s, wasStopped)));
    return *s->disposal;
}

bool CallPeerAudioCoordinator::isStarted() const { return _state->started; }

bool CallPeerAudioCoordinator::isRunning() const { return _state->running; }

bool CallPeerAudioCoordinator::isStopped() const { return _state->stopped; }

bool CallPeerAudioCoordinator::isDisposed() const { return _state->disposed; }

}  // namespace trivalo::calls
