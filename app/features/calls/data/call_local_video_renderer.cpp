/*
 * Runs a video preview through prepare, attach and dispose in two layers: an adapter around the
 * engine's renderer, and above it an object that keeps the state, the first failure and a
 * generation number. Operations that were started store their future, so a repeated call gets the
 * earlier result instead of doing the work twice. The work runs in coroutines that own a shared
 * pointer to their object and, after a wait, check whether a failure or dispose has overtaken
 * them. Both of those lead to the same single cleanup.
 */
#include "features/calls/data/call_local_video_renderer.h"

#include "core/async/async_errors.h"

#include <exception>
#include <utility>

namespace trivalo::calls {

namespace {

using Failure = CallLocalVideoRendererFailure;
using Kind = CallLocalVideoRendererFailureKind;

QString messageOf(Kind kind) {
    switch (kind) {
    case Kind::disposed: return QStringLiteral("Preview de vídeo local encerrado.");
    case Kind::initialization: return QStringLiteral("Falha ao preparar o preview de vídeo local.");
    case Kind::attachment: return QStringLiteral("Falha ao apresentar o vídeo local.");
    case Kind::unexpectedTrack: return QStringLiteral("Track de vídeo local inesperada.");
    case Kind::cleanup: return QStringLiteral("Falha ao liberar o preview de vídeo local.");
    }
    return {};
}

std::exception_ptr errorOf(const Failure& failure) { return std::make_exception_ptr(failure); }

// A result nobody waits for must not be reported as an unhandled failure.
void silence(const async::Future<void>& future) { future.then([] {}, [](std::exception_ptr) {}); }

// The track's id when the track can be shown at all; a track that throws has none.
std::optional<QString> validIdOf(const QuorvelCallLocalVideoTrackPtr& track) {
    if (!track) return std::nullopt;
    try {
        const QString id = track->id().trimmed();
        // A blank id, an unusable track and a disabled one all give the same answer, so callers
        // need only test for a missing id.
        if (id.isEmpty() || !track->isUsable() || !track->isEnabled()) return std::nullopt;
        return id;
    } catch (...) {
        return std::nullopt;
    }
}

const QString rendererUnavailable = QStringLiteral("Local renderer is unavailable.");

}  // namespace

QString toName(CallLocalVideoRendererState state) {
    switch (state) {
    case CallLocalVideoRendererState::idle: return QStringLiteral("idle");
    case CallLocalVideoRendererState::initializing: return QStringLiteral("initializing");
    case CallLocalVideoRendererState::ready: return QStringLiteral("ready");
    case CallLocalVideoRendererState::attached: return QStringLiteral("attached");
    case CallLocalVideoRendererState::failed: return QStringLiteral("failed");
    case CallLocalVideoRendererState::disposed: return QStringLiteral("disposed");
    case CallLocalVideoRendererState::cameraUnavailable: return QStringLiteral("cameraUnavailable");
    }
    return {};
}

QString toName(CallLocalVideoRendererFailureKind kind) {
    switch (kind) {
    case Kind::disposed: return QStringLiteral("disposed");
    case Kind::initialization: return QStringLiteral("initialization");
    case Kind::attachment: return QStringLiteral("attachment");
    case Kind::unexpectedTrack: return QStringLiteral("unexpectedTrack");
    case Kind::cleanup: return QStringLiteral("cleanup");
    }
    return {};
}

// The text is built once and kept as UTF-8, so the pointer what() returns lives as long as the
// failure object. For the cleanup kind it reads "CallLocalVideoRendererFailure(cleanup): Falha ao
// liberar o preview de vídeo local."
CallLocalVideoRendererFailure::CallLocalVideoRendererFailure(CallLocalVideoRendererFailureKind kind)
    : Exception(messageOf(kind)),
      _kind(kind),
      _text((QStringLiteral("CallLocalVideoRendererFailure(") + toName(kind) + QStringLiteral("): ") + messageOf(kind))
                .toUtf8()) {}

// ---- the engine side ----

std::shared_ptr<QuorvelCallLocalVideoRendererAdapter> QuorvelCallLocalVideoRendererAdapter::create(
    std::shared_ptr<quorvel::RTCVideoRenderer> renderer) {
    if (!renderer) renderer = std::make_shared<quorvel::RTCVideoRenderer>();
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    return std::shared_ptr<QuorvelCallLocalVideoRendererAdapter>(new QuorvelCallLocalVideoRendererAdapter(std::move(renderer)));
}

QuorvelCallLocalVideoRendererAdapter::QuorvelCallLocalVideoRendererAdapter(
    std::shared_ptr<quorvel::RTCVideoRenderer> renderer)
    : _renderer(std::move(renderer)) {}

async::Future<void> QuorvelCallLocalVideoRendererAdapter::initialize() {
    // The stored result is looked at before _disposed, so a caller that comes after dispose still
    // gets the outcome of an initialization that had begun.
    if (_initializeResult) return *_initializeResult;
    if (_disposed) return async::Future<void>::failed(std::make_exception_ptr(async::StateError(rendererUnavailable)));
    _initializeResult = async::toFuture(runInitialize(shared_from_this()));
    silence(*_initializeResult);
    return *_initializeResult;
}

QCoro::Task<void> QuorvelCallLocalVideoRendererAdapter::runInitialize(
    std::shared_ptr<QuorvelCallLocalVideoRendererAdapter> self) {
    co_await self->_renderer->initialize();
    // Set even when dispose came in during the wait, because the engine renderer did come up; the
    // error below only tells the requester that it can no longer be used.
    self->_initialized = true;
    if (self->_disposed) throw async::StateError(rendererUnavailable);
}

QCoro::Task<void> QuorvelCallLocalVideoRendererAdapter::attach(QuorvelCallLocalVideoTrackPtr track) {
    // Keeps the adapter alive while this coroutine is suspended, even if the caller drops its
    // pointer.
    auto self = shared_from_this();
    if (!self->_disposed) co_await self->initialize();
    // _disposed is tested a second time because dispose may have run while initialization was
    // awaited, and the track is checked only now for the same reason.
    if (!self->_disposed && track && track->isUsable() && track->isEnabled()) {
        const quorvel::MediaStreamTrackPtr engineTrack = track->mediaStreamTrack();
        if (!engineTrack) throw async::StateError(QStringLiteral("Local video track is closed."));
        const quorvel::MediaStreamPtr stream = track->mediaStream();
        co_await self->_renderer->setSrcObject(stream, engineTrack->id());
        co_return;
    }
    throw async::StateError(QStringLiteral("Local video source is unavailable."));
}

QCoro::Task<void> QuorvelCallLocalVideoRendererAdapter::detach() {
    auto self = shared_from_this();
    // Before initialization, or once dispose was called, there is no source to clear and the call
    // ends without an error.
    if (self->_initialized && !self->_disposed) co_await self->_renderer->clearSource();
}

async::Future<void> QuorvelCallLocalVideoRendererAdapter::dispose() {
    if (_disposeResult) return *_disposeResult;
    // Set before the coroutine starts, so an initialization still running sees it when it resumes
    // and fails instead of reporting a usable renderer.
    _disposed = true;
    _disposeResult = async::toFuture(runDispose(shared_from_this()));
    silence(*_disposeResult);
    return *_disposeResult;
}

QCoro::Task<void> QuorvelCallLocalVideoRendererAdapter::runDispose(
    std::shared_ptr<QuorvelCallLocalVideoRendererAdapter> self) {
    // Disposal waits for a running initialization to end. Its error is dropped here because the
    // engine renderer has to be disposed whether or not it came up.
    if (self->_initializeResult) {
        try {
            co_await *self->_initializeResult;
        } catch (...) {
        }
    }
    co_await self->_renderer->dispose();
    self->_initialized = false;
}

// ---- the renderer ----

std::shared_ptr<CallLocalVideoRenderer> CallLocalVideoRenderer::create(
    std::shared_ptr<CallLocalVideoRendererAdapter> adapter) {
    return std::shared_ptr<CallLocalVideoRenderer>(new CallLocalVideoRenderer(std::move(adapter)));
}

CallLocalVideoRenderer::CallLocalVideoRenderer(std::shared_ptr<CallLocalVideoRendererAdapter> adapter)
    : _adapter(std::move(adapter)) {}

CallLocalVideoRendererSnapshot CallLocalVideoRenderer::snapshot() const {
    return {_state, _state == CallLocalVideoRendererState::attached ? _adapter->renderer() : nullptr};
}

std::optional<CallLocalVideoRendererFailure> CallLocalVideoRenderer::terminalFailure() const {
    // The recorded failure wins over disposal: a renderer that failed with attachment and was
    // disposed afterwards still answers attachment.
    if (_failure) return _failure;
    if (_disposed || _failed) return Failure(Kind::disposed);
    return std::nullopt;
}

bool CallLocalVideoRenderer::isCurrent(int64_t generation) const {
    // The generation starts at 0 and is raised by a failure or a dispose, so work begun at 0 is no
    // longer current once either has happened.
    return _usable && !_failed && !_disposed && _generation == generation;
}

bool CallLocalVideoRenderer::isAttachmentCurrent(int64_t generation) const {
    if (!isCurrent(generation) || !_track || !_trackId) return false;
    // The track is asked again instead of relying on the earlier check, so one that was disabled,
    // closed or given another id during a wait no longer counts.
    return validIdOf(_track) == _trackId;
}

void CallLocalVideoRenderer::recordFailure(CallLocalVideoRendererFailureKind kind) {
    // Only the first failure is kept. Because dispose sets _failed too, work that ends badly after
    // a dispose cannot replace the disposed state.
    if (_failed) return;
    _failure = Failure(kind);
    _failed = true;
    _usable = false;
    ++_generation;
    _state = CallLocalVideoRendererState::failed;
    // Cleanup starts last, when the flags already refuse new work. Nobody waits for it here; a
    // later dispose picks up the same result.
    silence(cleanup());
}

async::Future<void> CallLocalVideoRenderer::prepare() {
    if (_prepareResult) return *_prepareResult;
    if (auto failure = terminalFailure()) return async::Future<void>::failed(errorOf(*failure));
    async::Completer<void> inProgress;
    // Stored before the coroutine starts: QCoro tasks run at once up to their first suspension,
    // and a failure in that stretch starts a cleanup that must find this future to wait on.
    _prepareInProgress = inProgress.future();
    _state = CallLocalVideoRendererState::initializing;
    _prepareResult = async::toFuture(runPrepare(shared_from_this(), _generation, inProgress));
    silence(*_prepareResult);
    return *_prepareResult;
}

QCoro::Task<void> CallLocalVideoRenderer::runPrepare(std::shared_ptr<CallLocalVideoRenderer> self,
                                                     int64_t generation, async::Completer<void> inProgress) {
    bool initialized = false;
    try {
        co_await self->_adapter->initialize();
        initialized = true;
    } catch (...) {
    }
    if (initialized && self->isCurrent(generation)) {
        self->_state = CallLocalVideoRendererState::ready;
        inProgress.complete();
        co_return;
    }
    // The failure is recorded only if nothing else ended the renderer meanwhile; otherwise the
    // requester gets the earlier reason from terminalFailure.
    if (!initialized && self->isCurrent(generation)) self->recordFailure(Kind::initialization);
    const Failure failure = self->terminalFailure().value_or(Failure(Kind::initialization));
    // Completed on the failing path too, and before the throw, since the cleanup is waiting for it
    // and would otherwise never go on.
    inProgress.complete();
    throw failure;
}

async::Future<void> CallLocalVideoRenderer::attach(QuorvelCallLocalVideoTrackPtr track) {
    if (auto failure = terminalFailure()) return async::Future<void>::failed(errorOf(*failure));
    const std::optional<QString> id = validIdOf(track);
    // A track that cannot be shown is not merely refused: it ends the renderer, so a new one is
    // needed for the next try.
    if (!id) {
        recordFailure(Kind::attachment);
        return async::Future<void>::failed(errorOf(*terminalFailure()));
    }
    if (!_attachResult) {
        _track = track;
        _trackId = id;
        async::Completer<void> inProgress;
        _attachInProgress = inProgress.future();
        _attachResult = async::toFuture(runAttach(shared_from_this(), _generation, inProgress));
        silence(*_attachResult);
        return *_attachResult;
    }
    // Asking again with the same track object and id shares the first result. Any other track ends
    // the renderer, as it serves a single track for its whole life.
    if (track == _track && id == _trackId) return *_attachResult;
    recordFailure(Kind::unexpectedTrack);
    return async::Future<void>::failed(errorOf(*terminalFailure()));
}

QCoro::Task<void> CallLocalVideoRenderer::runAttach(std::shared_ptr<CallLocalVideoRenderer> self, int64_t generation,
                                                    async::Completer<void> inProgress) {
    bool errored = false;
    bool stale = false;
    try {
        // Attaching prepares the renderer when that has not happened yet, so callers need not call
        // prepare first.
        co_await self->prepare();
        if (self->isAttachmentCurrent(generation)) {
            // Set before the adapter is called, so an attachment that fails halfway is still
            // detached during cleanup.
            self->_sourceBound = true;
            co_await self->_adapter->attach(self->_track);
            if (self->isAttachmentCurrent(generation)) {
                self->_state = CallLocalVideoRendererState::attached;
            } else {
                stale = true;
            }
        } else {
            stale = true;
        }
    } catch (...) {
        errored = true;
    }
    if (!errored && !stale) {
        inProgress.complete();
        co_return;
    }
    // Overtaken work records nothing of its own; only a real error while the renderer was still
    // current does.
    if (errored && self->isCurrent(generation)) self->recordFailure(Kind::attachment);
    const Failure failure = self->terminalFailure().value_or(Failure(Kind::attachment));
    inProgress.complete();
    throw failure;
}

async::Future<void> CallLocalVideoRenderer::dispose() {
    if (_disposeResult) return *_disposeResult;
    _disposed = true;
    // Marking it failed as well makes recordFailure do nothing from here on, while a failure
    // recorded earlier stays readable.
    _failed = true;
    _usable = false;
    ++_generation;
    _state = CallLocalVideoRendererState::disposed;
    _disposeResult = async::toFuture(runDispose(shared_from_this()));
    silence(*_disposeResult);
    return *_disposeResult;
}

QCoro::Task<void> CallLocalVideoRenderer::runDispose(std::shared_ptr<CallLocalVideoRenderer> self) {
    bool failed = false;
    try {
        co_await self->cleanup();
    } catch (...) {
        failed = true;
    }
    if (failed) throw Failure(Kind::cleanup);
}

async::Future<void> CallLocalVideoRenderer::cleanup() {
    // Created once and shared by recordFailure and dispose, so the adapter is detached and
    // disposed a single time even when a failure is followed by a dispose.
    if (!_cleanupResult) {
        _cleanupResult = async::toFuture(runCleanup(shared_from_this()));
        silence(*_cleanupResult);
    }
    return *_cleanupResult;
}

QCoro::Task<void> CallLocalVideoRenderer::runCleanup(std::shared_ptr<CallLocalVideoRenderer> self) {
    // A running initialization or attachment ends first, so the engine renderer is never released
    // under it.
    if (self->_prepareInProgress) co_await *self->_prepareInProgress;
    if (self->_attachInProgress) co_await *self->_attachInProgress;
    bool failed = false;
    if (self->_sourceBound) {
        try {
            co_await self->_adapter->detach();
        } catch (...) {
            failed = true;
        }
    }
    // Runs even when detaching failed, so the engine renderer is not left behind; both errors end
    // up as one cleanup failure.
    try {
        co_await self->_adapter->dispose();
    } catch (...) {
        failed = true;
    }
    self->_track.reset();
    self->_trackId.reset();
    self->_sourceBound = false;
    if (failed) throw Failure(Kind::cleanup);
}

}  // namespace trivalo::calls
