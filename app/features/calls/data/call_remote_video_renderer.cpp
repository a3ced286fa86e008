/*
 * Takes one remote video adapter through preparation, attachment, clearing and teardown. Each
 * operation stores its future, so repeated calls join the work already started, and each coroutine
 * holds the renderer alive through a shared pointer. A run carries the generations it started with
 * and compares them after its waits: recordFailure and dispose raise the general one, clearSource
 * only the source one. Beside its result, a preparation or attachment has a settled signal that
 * completes however the run ends. Clearing and cleanup wait on that signal, so the adapter is not
 * detached or disposed in the middle of another step.
 */
#include "features/calls/data/call_remote_video_renderer.h"

#include "core/async/scheduler.h"

namespace trivalo::calls {

CallRemoteVideoResourceSnapshots::~CallRemoteVideoResourceSnapshots() = default;

namespace {

using State = CallRemoteVideoRendererState;

QString messageOf(CallRemoteVideoRendererFailureKind kind) {
    switch (kind) {
    case CallRemoteVideoRendererFailureKind::disposed: return QStringLiteral("Apresentação de vídeo remoto encerrada.");
    case CallRemoteVideoRendererFailureKind::cleanup: return QStringLiteral("Falha ao liberar a apresentação de vídeo remoto.");
    case CallRemoteVideoRendererFailureKind::attachment: return QStringLiteral("Falha ao apresentar o vídeo remoto.");
    case CallRemoteVideoRendererFailureKind::initialization:
        return QStringLiteral("Falha ao preparar a apresentação de vídeo remoto.");
    case CallRemoteVideoRendererFailureKind::remoteEnded: return QStringLiteral("O vídeo remoto terminou.");
    case CallRemoteVideoRendererFailureKind::unexpectedMedia: return QStringLiteral("Fonte de vídeo remoto inesperada.");
    }
    return {};
}

// Adds an empty error handler on the side and returns the same future, so a failure has a listener
// even when the caller drops the result. Those who do wait still receive the error.
async::Future<void> observed(async::Future<void> future) {
    future.then({}, [](std::exception_ptr) {});
    return future;
}

async::Future<void> failedWith(const CallRemoteVideoRendererFailure& failure) {
    return observed(async::Future<void>::failed(std::make_exception_ptr(failure)));
}

// Resumes on the next turn of the event loop.
async::Future<void> nextTurn() {
    // The lambda completes its own copy, which works because copies of a completer share one
    // state. The runs below depend on the same when they take their settled signal by value.
    async::Completer<void> turn;
    async::postToNextTurn([turn]() mutable { turn.complete(); });
    return turn.future();
}

// Signals only that a run has ended, whether well or badly, so waiting on it needs no error
// handling.
void settle(async::Completer<void>& settled) {
    if (!settled.isCompleted()) settled.complete();
}

}  // namespace

QString toName(CallRemoteVideoRendererState state) {
    switch (state) {
    case State::idle: return QStringLiteral("idle");
    case State::initializing: return QStringLiteral("initializing");
    case State::ready: return QStringLiteral("ready");
    case State::attached: return QStringLiteral("attached");
    case State::failed: return QStringLiteral("failed");
    case State::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallRemoteVideoRendererFailureKind kind) {
    switch (kind) {
    case CallRemoteVideoRendererFailureKind::disposed: return QStringLiteral("disposed");
    case CallRemoteVideoRendererFailureKind::cleanup: return QStringLiteral("cleanup");
    case CallRemoteVideoRendererFailureKind::attachment: return QStringLiteral("attachment");
    case CallRemoteVideoRendererFailureKind::initialization: return QStringLiteral("initialization");
    case CallRemoteVideoRendererFailureKind::remoteEnded: return QStringLiteral("remoteEnded");
    case CallRemoteVideoRendererFailureKind::unexpectedMedia: return QStringLiteral("unexpectedMedia");
    }
    return {};
}

CallRemoteVideoRendererFailure::CallRemoteVideoRendererFailure(CallRemoteVideoRendererFailureKind kind)
    : Exception(messageOf(kind)), _kind(kind), _text(toString().toUtf8()) {}

QString CallRemoteVideoRendererFailure::toString() const {
    return QStringLiteral("CallRemoteVideoRendererFailure(") + toName(_kind) + QStringLiteral("): ") + message();
}

CallRemoteVideoRenderer::CallRemoteVideoRenderer(std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> adapter)
    : _adapter(std::move(adapter)) {}

// Shared ownership is a precondition: the operations call shared_from_this(), which throws for an
// object that no shared_ptr owns.
std::shared_ptr<CallRemoteVideoRenderer> CallRemoteVideoRenderer::create(
    std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> adapter) {
    return std::shared_ptr<CallRemoteVideoRenderer>(new CallRemoteVideoRenderer(std::move(adapter)));
}

CallRemoteVideoRendererSnapshot CallRemoteVideoRenderer::snapshot() const {
    // The native renderer is handed out only while attached. clearSource and dispose change the
    // state before the adapter detaches, so new snapshots stop offering it first.
    return {_state, _state == State::attached ? _adapter->renderer() : nullptr};
}

// A recorded failure outranks disposal: a renderer that failed with attachment and was disposed
// afterwards still answers attachment. Disposed first, it keeps answering disposed, since
// recordFailure then does nothing.
std::optional<CallRemoteVideoRendererFailure> CallRemoteVideoRenderer::terminalFailure() const {
    if (_failure) return _failure;
    if (_disposed || _terminal) return Failure(Kind::disposed);
    return std::nullopt;
}

// Gives an overtaken run the reason that really ended the renderer; `kind` is used only when
// nothing has ended it.
CallRemoteVideoRendererFailure CallRemoteVideoRenderer::terminalOr(Kind kind) const {
    auto failure = terminalFailure();
    return failure ? *failure : Failure(kind);
}

// A run started at generation 4 stops being live as soon as a failure or dispose() raises the
// number to 5.
bool CallRemoteVideoRenderer::isLive(int generation) const {
    return _usable && !_terminal && !_disposed && generation == _generation;
}

// Narrower than isLive: clearSource makes an attachment stale but leaves a running preparation
// live.
bool CallRemoteVideoRenderer::isCurrent(int generation, int sourceGeneration) const {
    return isLive(generation) && sourceGeneration == _sourceGeneration;
}

void CallRemoteVideoRenderer::recordFailure(Kind kind) {
    // The first failure wins; later ones change neither the reason nor the state.
    if (_terminal) return;
    _failure = Failure(kind);
    _terminal = true;
    _usable = false;
    ++_generation;
    _state = State::failed;
    // Started but not awaited. When an attach run calls this, cleanup waits for that run's settled
    // signal, which the run gives only after returning from here, so waiting at this point would
    // never end.
    cleanup();
}

// ---- prepare ------------------------------------------------------------------------------------

async::Future<void> CallRemoteVideoRenderer::prepare() {
    if (auto failure = terminalFailure()) return failedWith(*failure);
    if (_preparation) return *_preparation;
    // The signal and the state must be in place before the run starts. A QCoro task executes at
    // once up to its first suspension, so setting the state afterwards could overwrite what the
    // run had set, and a failure inside it starts a cleanup that looks for the signal.
    _preparationSettled = async::Completer<void>();
    _state = State::initializing;
    _preparation = observed(async::toFuture(runPrepare(shared_from_this(), _generation, *_preparationSettled)));
    return *_preparation;
}

QCoro::Task<void> CallRemoteVideoRenderer::runPrepare(std::shared_ptr<CallRemoteVideoRenderer> self, int generation,
                                                      async::Completer<void> settled) {
    std::optional<Failure> outcome;
    try {
        if (!self->isLive(generation)) {
            outcome = Failure(Kind::disposed);
        } else {
            co_await self->_adapter->initialize();
            // The renderer may have been disposed while the adapter initialised; the late success
            // must not turn the state back to ready.
            if (!self->isLive(generation)) {
                outcome = self->terminalOr(Kind::disposed);
            } else {
                self->_state = State::ready;
                settle(settled);
                co_return;
            }
        }
    } catch (...) {
        // Only a run that is still live ends the renderer. If dispose() came first, the adapter's
        // error is dropped and the result fails with disposed.
        if (self->isLive(generation)) self->recordFailure(Kind::initialization);
        outcome = self->terminalOr(Kind::initialization);
    }
    // Must precede the throw, otherwise a cleanup waiting for this preparation would hang.
    settle(settled);
    throw *outcome;
}

// ---- attach (a remote stream) --------------------------------------------------------------------

async::Future<void> CallRemoteVideoRenderer::attach(std::shared_ptr<QuorvelCallRemoteVideoMedia> media) {
    if (auto failure = terminalFailure()) return failedWith(*failure);
    // Not recorded as terminal: the same media can be attached once the clearing is done.
    if (_clearing) return failedWith(Failure(Kind::attachment));
    const QString identity = media ? media->identity().trimmed() : QString();
    // Null media and a blank identity both end the renderer, unlike a call made during clearing.
    if (identity.isEmpty()) {
        recordFailure(Kind::attachment);
        return failedWith(terminalOr(Kind::attachment));
    }
    if (!_attachment) {
        _attachedMediaIdentity = identity;
        _attachmentSettled = async::Completer<void>();
        _attachment = observed(async::toFuture(
            runAttach(shared_from_this(), std::move(media), _generation, _sourceGeneration, *_attachmentSettled)));
        return *_attachment;
    }
    // Identities are compared trimmed, so "s1" and " s1 " join the same attachment, while "s2"
    // ends the renderer. So does a stream arriving after attachReference, which stores no
    // identity.
    if (_attachedMediaIdentity == identity) return *_attachment;
    recordFailure(Kind::unexpectedMedia);
    return failedWith(terminalOr(Kind::unexpectedMedia));
}

// The media ended while the step ran: that is the renderer's end, unless something else already
// overtook the step.
std::optional<CallRemoteVideoRendererFailure> CallRemoteVideoRenderer::endedOutcome(
    int generation, const QuorvelCallRemoteVideoMedia& media) {
    if (isLive(generation) && media.hasEnded()) recordFailure(Kind::remoteEnded);
    // With nothing recorded, as when clearSource overtakes media that is still running, the answer
    // is remoteEnded and the renderer stays usable.
    return terminalOr(Kind::remoteEnded);
}

QCoro::Task<void> CallRemoteVideoRenderer::runAttach(std::shared_ptr<CallRemoteVideoRenderer> self,
                                                     std::shared_ptr<QuorvelCallRemoteVideoMedia> media, int generation,
                                                     int sourceGeneration, async::Completer<void> settled) {
    std::optional<Failure> outcome;
    try {
        // Joins a preparation already under way or starts one. If it fails, the renderer is
        // already terminal, so the catch below records nothing and passes on the initialization
        // failure.
        co_await self->prepare();
        if (!self->isCurrent(generation, sourceGeneration) || media->hasEnded()) {
            outcome = self->endedOutcome(generation, *media);
        } else {
            // Set before the adapter call, not after it, so that an attach that fails or is
            // overtaken halfway is still detached by clearing or cleanup.
            self->_sourceBound = true;
            co_await self->_adapter->attach(media);
            if (self->isCurrent(generation, sourceGeneration) && !media->hasEnded()) {
                self->_state = State::attached;
                settle(settled);
                co_return;
            }
            outcome = self->endedOutcome(generation, *media);
        }
    } catch (...) {
        if (self->isCurrent(generation, sourceGeneration)) self->recordFailure(Kind::attachment);
        outcome = self->terminalOr(Kind::attachment);
    }
    settle(settled);
    throw *outcome;
}

// ---- attachReference (an exact track) -------------------------------------------------------------

async::Future<void> CallRemoteVideoRenderer::attachReference(std::shared_ptr<detail::RenderLease> lease) {
    if (auto failure = terminalFailure()) return failedWith(*failure);
    if (_clearing) return failedWith(Failure(Kind::attachment));
    // The slot stays taken even after an attach that failed without ending the renderer;
    // clearSource has to empty it before another lease can attach. A different lease is refused
    // without disturbing the current one, in contrast to attach().
    if (_attachment) {
        if (lease && lease == _attachedLease) return *_attachment;
        return failedWith(Failure(Kind::unexpectedMedia));
    }
    _attachedLease = lease;
    _attachmentSettled = async::Completer<void>();
    _attachment = observed(async::toFuture(
        runAttachReference(shared_from_this(), std::move(lease), _generation, _sourceGeneration, *_attachmentSettled)));
    return *_attachment;
}

QCoro::Task<void> CallRemoteVideoRenderer::runAttachReference(std::shared_ptr<CallRemoteVideoRenderer> self,
                                                              std::shared_ptr<detail::RenderLease> lease,
                                                              int generation, int sourceGeneration,
                                                              async::Completer<void> settled) {
    // Capturing by reference holds across the waits because the parameter lives in the coroutine
    // frame. Validity is asked anew on each call, as it can change during a wait.
    const auto leaseValid = [&lease] { return lease && lease->isValid(); };
    try {
        // The throws in this block do not leave the coroutine directly; the catch-all leads them
        // to the shared ending, which picks the reason and settles.
        if (!leaseValid()) throw Failure(Kind::attachment);
        co_await self->prepare();
        if (!leaseValid() || !self->isCurrent(generation, sourceGeneration)) throw Failure(Kind::attachment);
        self->_sourceBound = true;
        co_await self->_adapter->attachReference(lease);
        if (!self->isCurrent(generation, sourceGeneration)) throw self->terminalOr(Kind::attachment);
        self->_state = State::attached;
        settle(settled);
        co_return;
    } catch (...) {
    }
    // A lease that went invalid meanwhile fails the attach, not the renderer.
    if (self->isCurrent(generation, sourceGeneration) && leaseValid()) self->recordFailure(Kind::attachment);
    // Read after the possible recording, so it returns the recorded failure, or plain attachment
    // when only the lease or the source became stale.
    const Failure outcome = self->terminalOr(Kind::attachment);
    settle(settled);
    throw outcome;
}

// ---- clearSource ----------------------------------------------------------------------------------

async::Future<void> CallRemoteVideoRenderer::clearSource() {
    // Tested before the terminal failure, so a caller can still join a clearing that was under way
    // when the renderer ended.
    if (_clearing) return *_clearing;
    if (auto failure = terminalFailure()) return failedWith(*failure);
    // Makes a running attachment stale at once; it can no longer set the state to attached while
    // the clearing waits for it.
    ++_sourceGeneration;
    _state = _preparation ? State::ready : State::idle;
    // The step yields before anything else, so the flight is stored before it can end.
    _clearing = observed(async::toFuture(runClear(shared_from_this())));
    return *_clearing;
}

QCoro::Task<void> CallRemoteVideoRenderer::runClear(std::shared_ptr<CallRemoteVideoRenderer> self) {
    try {
        // Without this turn, a run with nothing to wait for would reset _clearing before the
        // caller stored it. The member would then stay set and block later attachments.
        co_await nextTurn();
        // The overtaken attachment must finish first, because only then is it settled whether it
        // reached the adapter and set _sourceBound.
        if (self->_attachmentSettled) co_await async::Future<void>(self->_attachmentSettled->future());
        if (self->_sourceBound) {
            // Dropped before the wait, so cleanup does not detach a second time, even when this
            // detach fails.
            self->_sourceBound = false;
            co_await self->_adapter->detach();
        }
        // The slot is freed only after the detach. Until _clearing is reset, new attachments are
        // refused, so none can slip in between.
        self->_attachment.reset();
        self->_attachmentSettled.reset();
        self->_attachedMediaIdentity.reset();
        self->_attachedLease.reset();
        self->_clearing.reset();
        co_return;
    } catch (...) {
    }
    // A failed detach is reported but does not end the renderer. The attachment slot remains taken
    // until a later clearSource succeeds.
    self->_clearing.reset();
    throw Failure(Kind::cleanup);
}

// ---- dispose and cleanup ----------------------------------------------------------------------------

async::Future<void> CallRemoteVideoRenderer::dispose() {
    if (_disposal) return *_disposal;
    // The flags and the generation change before the run starts, so steps in progress find
    // themselves overtaken when they resume. _failure is left alone and stays the reported reason.
    _disposed = true;
    _terminal = true;
    _usable = false;
    ++_generation;
    _state = State::disposed;
    _disposal = observed(async::toFuture(runDispose(shared_from_this())));
    return *_disposal;
}

QCoro::Task<void> CallRemoteVideoRenderer::runDispose(std::shared_ptr<CallRemoteVideoRenderer> self) {
    bool failed = false;
    try {
        // After an earlier failure this joins the cleanup that recordFailure started, so its
        // outcome still reaches whoever calls dispose().
        co_await self->cleanup();
    } catch (...) {
        failed = true;
    }
    if (failed) throw Failure(Kind::cleanup);
}

async::Future<void> CallRemoteVideoRenderer::cleanup() {
    // Runs at most once, whether a failure or dispose() asks first.
    if (!_cleanup) _cleanup = observed(async::toFuture(runCleanup(shared_from_this())));
    return *_cleanup;
}

QCoro::Task<void> CallRemoteVideoRenderer::runCleanup(std::shared_ptr<CallRemoteVideoRenderer> self) {
    bool failed = false;
    if (self->_clearing) {
        try {
            // Waits on a copy, because runClear resets the member before its result arrives.
            co_await async::Future<void>(*self->_clearing);
        } catch (...) {
            failed = true;
        }
    }
    // Adapter calls in progress must end before the adapter is released, so one that never
    // completes also holds up dispose(). No catch is needed, since these signals do not fail.
    if (self->_preparationSettled) co_await async::Future<void>(self->_preparationSettled->future());
    if (self->_attachmentSettled) co_await async::Future<void>(self->_attachmentSettled->future());
    // True only when an attachment reached the adapter and no clearing has taken over its detach.
    if (self->_sourceBound) {
        try {
            co_await self->_adapter->detach();
        } catch (...) {
            failed = true;
        }
    }
    try {
        // Reached even when clearing or detaching failed, and also when prepare() was never
        // called; a failure is only noted until the end.
        co_await self->_adapter->dispose();
    } catch (...) {
        failed = true;
    }
    // The lease is given up only now, after the adapter has finished with it.
    self->_attachedMediaIdentity.reset();
    self->_attachedLease.reset();
    self->_sourceBound = false;
    if (failed) throw Failure(Kind::cleanup);
}

}  // namespace trivalo::calls
