#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "quorvel/media_stream.h"
#include "quorvel/video_renderer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

// Both ends of a screen share show one stream: the sharer its capture, the watcher what it
// receives. The frame controller binds that stream to a fresh renderer each time it changes and
// tells when the first frame is drawn; only the latest bind may install its renderer.
namespace trivalo::calls {

inline constexpr const char* callScreenVideoTrackUnavailableText = "Screen video track unavailable";

class CallScreenFrameException : public Exception {
public:
    using Exception::Exception;
};

// One renderer of a shared screen. The engine's one is QuorvelCallScreenRenderer; tests bring
// their own to decide when frames and failures come.
class CallScreenRenderer {
public:
    virtual ~CallScreenRenderer() = default;
    virtual QCoro::Task<void> initialize() = 0;
    virtual QCoro::Task<void> bind(quorvel::MediaStreamTrackPtr videoTrack) = 0;
    virtual QCoro::Task<void> close() = 0;
    // What the view draws.
    virtual quorvel::RTCVideoRenderer* viewHandle() const = 0;
    // Called when the first frame was drawn; empty to stop hearing of it.
    virtual void setOnFirstFrame(std::function<void()> onFirstFrame) = 0;
};

// One engine video renderer, made with the wrapper.
class QuorvelCallScreenRenderer final : public CallScreenRenderer {
public:
    QuorvelCallScreenRenderer();
    ~QuorvelCallScreenRenderer() override;

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> bind(quorvel::MediaStreamTrackPtr videoTrack) override;
    QCoro::Task<void> close() override;
    quorvel::RTCVideoRenderer* viewHandle() const override { return _renderer.get(); }
    void setOnFirstFrame(std::function<void()> onFirstFrame) override;

private:
    std::unique_ptr<quorvel::RTCVideoRenderer> _renderer;
};

using CallScreenRendererFactory = std::function<std::shared_ptr<CallScreenRenderer>()>;

class CallScreenFrameController : public QObject {
    Q_OBJECT
public:
    explicit CallScreenFrameController(CallScreenRendererFactory rendererFactory = {}, QObject* parent = nullptr);
    ~CallScreenFrameController() override;

    // Shows `stream` (or nothing) from now on; the future settles once this bind's step did. It
    // never fails: a failure is kept in `failed` (a stream without exactly one usable video track
    // is "Screen video track unavailable").
    async::Future<void> bind(quorvel::MediaStreamPtr stream);
    async::Future<void> close() { return bind(nullptr); }
    // Closes, then tells nothing more; the last renderer is still disposed.
    void dispose();

    // The renderer to draw, only while a first frame of the current one is shown and nothing failed.
    quorvel::RTCVideoRenderer* viewHandle() const;
    bool firstFrameShown() const { return _firstFrameShown; }
    bool failed() const { return _failed; }
    bool disposed() const { return _disposed; }
    // Once a renderer could not be disposed, nothing is shown any more.
    bool rendererCleanupFailed() const { return _rendererCleanupFailed; }
    const quorvel::MediaStreamPtr& boundStream() const { return _boundStream; }

Q_SIGNALS:
    void changed();

private:
    struct Bind;

    static QCoro::Task<void> runBindStep(QPointer<CallScreenFrameController> self, async::Future<void> previous,
                                         std::shared_ptr<Bind> bind);
    static QCoro::Task<void> runBind(QPointer<CallScreenFrameController> self, std::shared_ptr<Bind> bind);
    static QCoro::Task<void> closeRenderer(QPointer<CallScreenFrameController> self,
                                           std::shared_ptr<CallScreenRenderer> renderer);
    static bool outdated(const QPointer<CallScreenFrameController>& self, const Bind& bind);
    void firstFrameDrawn(const std::shared_ptr<Bind>& bind);
    void bindFailed(const Bind& bind);
    void notify();

    CallScreenRendererFactory _rendererFactory;
    quorvel::MediaStreamPtr _boundStream;
    std::shared_ptr<CallScreenRenderer> _currentRenderer;
    async::Future<void> _bindChain = async::Future<void>::ready();
    int64_t _bindGeneration = 0;
    bool _firstFrameShown = false;
    bool _failed = false;
    bool _rendererCleanupFailed = false;
    bool _disposed = false;
};

}  // namespace trivalo::calls
