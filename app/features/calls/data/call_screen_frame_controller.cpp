/*
 * Shows one media stream at a time on a renderer made for it, replacing both when the stream
 * changes. bind() takes the old renderer down at once and appends a step to _bindChain; the step
 * disposes that renderer, then makes, initializes and binds the new one. Steps run one after
 * another, and a generation token lets an overtaken step notice it and dispose what it made.
 * Frames and failures come back through firstFrameDrawn and bindFailed, which set the flags
 * viewHandle() reads.
 */
#include "features/calls/data/call_screen_frame_controller.h"

#include <utility>

namespace trivalo::calls {

QuorvelCallScreenRenderer::QuorvelCallScreenRenderer() : _renderer(std::make_unique<quorvel::RTCVideoRenderer>()) {}

QuorvelCallScreenRenderer::~QuorvelCallScreenRenderer() = default;

QCoro::Task<void> QuorvelCallScreenRenderer::initialize() {
    co_await _renderer->initialize();
}

QCoro::Task<void> QuorvelCallScreenRenderer::bind(quorvel::MediaStreamTrackPtr videoTrack) {
    co_await _renderer->bindVideoTrack(std::move(videoTrack));
}

QCoro::Task<void> QuorvelCallScreenRenderer::close() {
    co_await _renderer->dispose();
}

void QuorvelCallScreenRenderer::setOnFirstFrame(std::function<void()> onFirstFrame) {
    _renderer->onFirstFrameRendered = std::move(onFirstFrame);
}

struct CallScreenFrameController::Bind {
    int64_t token = 0;
    quorvel::MediaStreamPtr stream;
    // The renderer this bind took down; its step disposes it first.
    std::shared_ptr<CallScreenRenderer> takenOut;
    // The renderer this bind made, and whether it drew a frame before it became current.
    std::shared_ptr<CallScreenRenderer> renderer;
    bool frameDrawn = false;
};

CallScreenFrameController::CallScreenFrameController(CallScreenRendererFactory rendererFactory, QObject* parent)
    : QObject(parent), _rendererFactory(std::move(rendererFactory)) {
    if (!_rendererFactory) {
        _rendererFactory = [] { return std::make_shared<QuorvelCallScreenRenderer>(); };
    }
}

CallScreenFrameController::~CallScreenFrameController() {
    // The chained step still disposes the renderer once this object is gone.
    dispose();
}

async::Future<void> CallScreenFrameController::bind(quorvel::MediaStreamPtr stream) {
    // Rebinding the same stream starts nothing: the caller gets the future of the step already
    // queued. close() with no stream bound takes this path too.
    if (_disposed || stream == _boundStream) return _bindChain;
    _boundStream = stream;
    // A new stream clears an earlier failure, while binding null leaves it readable after close().
    // A failed cleanup is final.
    if (stream && !_rendererCleanupFailed) _failed = false;
    auto step = std::make_shared<Bind>();
    step->token = ++_bindGeneration;
    step->stream = std::move(stream);
    _firstFrameShown = false;
    step->takenOut = std::exchange(_currentRenderer, nullptr);
    // The callback holds the Bind that points back at this renderer, so it is dropped to free
    // both.
    if (step->takenOut) step->takenOut->setOnFirstFrame({});
    notify();
    _bindChain = async::toFuture(runBindStep(QPointer(this), _bindChain, step));
    return _bindChain;
}

void CallScreenFrameController::dispose() {
    if (_disposed) return;
    // close() has to come first: bind() returns early once _disposed is set, and the renderer
    // would stay undisposed.
    close();
    _disposed = true;
    notify();
}

quorvel::RTCVideoRenderer* CallScreenFrameController::viewHandle() const {
    if (_disposed || !_firstFrameShown || _failed || !_currentRenderer) return nullptr;
    return _currentRenderer->viewHandle();
}

QCoro::Task<void> CallScreenFrameController::runBindStep(QPointer<CallScreenFrameController> self,
                                                        async::Future<void> previous, std::shared_ptr<Bind> bind) {
    // Earlier steps never fail: their errors were kept by the controller.
    co_await previous;
    bool failed = false;
    try {
        co_await runBind(self, bind);
    } catch (...) {
        // Swallowing the error here keeps _bindChain from failing, so the next step can await it
        // plainly.
        failed = true;
    }
    if (failed && self) self->bindFailed(*bind);
}

QCoro::Task<void> CallScreenFrameController::runBind(QPointer<CallScreenFrameController> self,
                                                    std::shared_ptr<Bind> bind) {
    // Comes before the token check, because even an overtaken bind has to dispose the renderer it
    // took down.
    if (bind->takenOut) co_await closeRenderer(self, std::exchange(bind->takenOut, nullptr));
    // A close() ends here, as it has no stream. If bind(A) has token 1 and bind(B) takes token 2
    // before step 1 gets this far, step 1 stops and step 2 builds the renderer. Past this check
    // bind->stream is not null, since it equals _boundStream.
    if (!self || self->_disposed || self->_bindGeneration != bind->token || !self->_boundStream ||
        self->_rendererCleanupFailed) {
        co_return;
    }
    const auto& videoTracks = bind->stream->videoTracks();
    if (videoTracks.size() != 1 || !videoTracks.front() || videoTracks.front()->kind() != QStringLiteral("video") ||
        videoTracks.front()->id().isEmpty()) {
        throw CallScreenFrameException(QString::fromUtf8(callScreenVideoTrackUnavailableText));
    }
    const quorvel::MediaStreamTrackPtr track = videoTracks.front();

    auto renderer = self->_rendererFactory();
    bind->renderer = renderer;
    // co_await is not allowed inside a catch handler, so the error is kept until the renderer has
    // been closed.
    std::exception_ptr error;
    try {
        co_await renderer->initialize();
        if (!outdated(self, *bind)) {
            QPointer<CallScreenFrameController> guard = self;
            // The renderer holds its bind until it is detached, which every take-down and close does.
            renderer->setOnFirstFrame([guard, bind] {
                if (guard) guard->firstFrameDrawn(bind);
            });
            co_await renderer->bind(track);
            if (!outdated(self, *bind)) {
                self->_currentRenderer = renderer;
                // A frame may be drawn while renderer->bind() is still awaited. firstFrameDrawn
                // then just records it, as this renderer is not current yet; calling it again here
                // shows it.
                if (bind->frameDrawn) self->firstFrameDrawn(bind);
                co_return;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Outdated or failed: the renderer never became current, so nobody else disposes it.
    renderer->setOnFirstFrame({});
    bind->renderer = nullptr;
    co_await closeRenderer(self, renderer);
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> CallScreenFrameController::closeRenderer(QPointer<CallScreenFrameController> self,
                                                          std::shared_ptr<CallScreenRenderer> renderer) {
    try {
        co_await renderer->close();
        co_return;
    } catch (...) {
        // Stays set for the life of the controller: bind() no longer clears _failed and runBind
        // makes no further renderer.
        if (self) self->_rendererCleanupFailed = true;
        throw;
    }
}

bool CallScreenFrameController::outdated(const QPointer<CallScreenFrameController>& self, const Bind& bind) {
    return !self || self->_disposed || self->_bindGeneration != bind.token || self->_boundStream != bind.stream;
}

void CallScreenFrameController::firstFrameDrawn(const std::shared_ptr<Bind>& bind) {
    if (_disposed || _bindGeneration != bind->token || _boundStream != bind->stream) return;
    bind->frameDrawn = true;
    if (_currentRenderer && _currentRenderer == bind->renderer && !_firstFrameShown) {
        _firstFrameShown = true;
        notify();
    }
}

void CallScreenFrameController::bindFailed(const Bind& bind) {
    // A bind that was overtaken has nothing to say, unless the screen can no longer be shown at all.
    if (_bindGeneration != bind.token && !_rendererCleanupFailed) return;
    _failed = true;
    _firstFrameShown = false;
    if (!_disposed) notify();
}

void CallScreenFrameController::notify() {
    Q_EMIT changed();
}

}  // namespace trivalo::calls
