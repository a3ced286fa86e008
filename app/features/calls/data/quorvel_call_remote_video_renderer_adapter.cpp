/*
 * Runs the asynchronous life of one engine renderer, from initialisation through attaching and
 * detaching sources to disposal. Initialisation and disposal each keep their future, so repeated
 * calls share a single run, and both ways of attaching wait for initialisation themselves.
 * Disposal raises a closing flag at once, which work resuming after that wait checks again before
 * it touches the renderer. Each running coroutine holds the adapter, so it cannot vanish midway.
 */
#include "features/calls/data/quorvel_call_remote_video_renderer_adapter.h"

#include "core/async/async_errors.h"

namespace trivalo::calls {

namespace {

const QString rendererUnavailable = QStringLiteral("Remote renderer is unavailable.");
const QString sourceEnded = QStringLiteral("Remote video source has ended.");
const QString sourceUnavailable = QStringLiteral("Remote video source is unavailable.");
const QString exactSourceUnavailable = QStringLiteral("Exact remote video source is unavailable.");

// The caller still receives the failure; this only keeps it from counting as unhandled.
async::Future<void> observed(async::Future<void> future) {
    future.then({}, [](std::exception_ptr) {});
    return future;
}

}  // namespace

QuorvelCallRemoteVideoRendererAdapter::QuorvelCallRemoteVideoRendererAdapter()
    : _renderer(std::make_unique<quorvel::RTCVideoRenderer>()) {}

QuorvelCallRemoteVideoRendererAdapter::~QuorvelCallRemoteVideoRendererAdapter() = default;

std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> QuorvelCallRemoteVideoRendererAdapter::create() {
    return std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter>(new QuorvelCallRemoteVideoRendererAdapter());
}

async::Future<void> QuorvelCallRemoteVideoRendererAdapter::initialize() {
    // Checked before `_closing`, so a call after disposal still gets the result of an earlier
    // initialisation. A failure is kept too: there is no second try, and later attaches fail with
    // the same error.
    if (_initialization) return *_initialization;
    if (_closing) return observed(async::Future<void>::failed(std::make_exception_ptr(async::StateError(rendererUnavailable))));
    _initialization = observed(async::toFuture(runInitialize(shared_from_this())));
    return *_initialization;
}

QCoro::Task<void> QuorvelCallRemoteVideoRendererAdapter::runInitialize(
    std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> self) {
    co_await self->_renderer->initialize();
    self->_initialized = true;
    // Disposal may have begun during the wait. Failing here stops a waiting attach from going on
    // with a renderer about to be released.
    if (self->_closing) throw async::StateError(rendererUnavailable);
}

async::Future<void> QuorvelCallRemoteVideoRendererAdapter::attach(std::shared_ptr<QuorvelCallRemoteVideoMedia> media) {
    return observed(async::toFuture(runAttach(shared_from_this(), std::move(media))));
}

QCoro::Task<void> QuorvelCallRemoteVideoRendererAdapter::runAttach(
    std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> self, std::shared_ptr<QuorvelCallRemoteVideoMedia> media) {
    if (!self->_closing && media) {
        // Media that ended before the call gets its own error. If it ends during initialisation,
        // the second check below reports the source as unavailable instead.
        if (media->hasEnded()) throw async::StateError(sourceEnded);
        co_await self->initialize();
        // Everything that can change during the wait is tested again. A missing track is also
        // caught here, before its id is read.
        if (!self->_closing && !media->hasEnded() && media->track()) {
            co_await self->_renderer->setSrcObject(media->stream(), media->track()->id());
            co_return;
        }
    }
    throw async::StateError(sourceUnavailable);
}

async::Future<void> QuorvelCallRemoteVideoRendererAdapter::attachReference(std::shared_ptr<detail::RenderLease> lease) {
    return observed(async::toFuture(runAttachReference(shared_from_this(), std::move(lease))));
}

QCoro::Task<void> QuorvelCallRemoteVideoRendererAdapter::runAttachReference(
    std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> self, std::shared_ptr<detail::RenderLease> lease) {
    // An unusable lease is refused before it can start initialisation.
    if (!self->_closing && lease && lease->isValid()) {
        co_await self->initialize();
        const auto track = lease->reference()->track();
        // While waiting, the lease may have been released or its reference invalidated, so the
        // earlier answer no longer counts.
        if (lease->isValid() && track && track->kind() == QStringLiteral("video") && !self->_closing) {
            co_await self->_renderer->bindVideoTrack(track);
            co_return;
        }
    }
    throw async::StateError(exactSourceUnavailable);
}

async::Future<void> QuorvelCallRemoteVideoRendererAdapter::detach() {
    // Completes at once without an engine call until initialisation has finished, and again once
    // disposal has begun.
    if (!_initialized || _closing) return async::Future<void>::ready();
    return observed(async::toFuture(runDetach(shared_from_this())));
}

QCoro::Task<void> QuorvelCallRemoteVideoRendererAdapter::runDetach(
    std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> self) {
    co_await self->_renderer->clearSource();
}

async::Future<void> QuorvelCallRemoteVideoRendererAdapter::dispose() {
    if (_disposal) return *_disposal;
    // Set before the coroutine starts, so new attaches are refused while disposal is still
    // waiting.
    _closing = true;
    _disposal = observed(async::toFuture(runDispose(shared_from_this())));
    return *_disposal;
}

QCoro::Task<void> QuorvelCallRemoteVideoRendererAdapter::runDispose(
    std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> self) {
    // Lets a running initialisation settle first, so the two engine calls do not overlap. If
    // `dispose` arrives during `initialize`, that run ends with the unavailable error, which is
    // caught here, and the renderer is then released.
    if (self->_initialization) {
        try {
            co_await async::Future<void>(*self->_initialization);
        } catch (...) {
            // A renderer that never initialised is still released.
        }
    }
    co_await self->_renderer->dispose();
    self->_initialized = false;
}

}  // namespace trivalo::calls
