#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "quorvel/video_renderer.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::calls {

// `cameraUnavailable` is never taken by a renderer: only whoever republishes its snapshots says it.
enum class CallLocalVideoRendererState { idle, initializing, ready, attached, failed, disposed, cameraUnavailable };
QString toName(CallLocalVideoRendererState state);

struct CallLocalVideoRendererSnapshot {
    CallLocalVideoRendererState state = CallLocalVideoRendererState::idle;
    // Only with `attached`.
    std::shared_ptr<quorvel::RTCVideoRenderer> renderer;
};

enum class CallLocalVideoRendererFailureKind { disposed, initialization, attachment, unexpectedTrack, cleanup };
QString toName(CallLocalVideoRendererFailureKind kind);

// The text form (what()) is "CallLocalVideoRendererFailure(<kind>): <message>".
class CallLocalVideoRendererFailure : public Exception {
public:
    explicit CallLocalVideoRendererFailure(CallLocalVideoRendererFailureKind kind);

    CallLocalVideoRendererFailureKind kind() const { return _kind; }
    QString toString() const { return QString::fromUtf8(_text); }
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallLocalVideoRendererFailureKind _kind;
    QByteArray _text;
};

// The preview renderer's hold on the engine.
class CallLocalVideoRendererAdapter {
public:
    virtual ~CallLocalVideoRendererAdapter() = default;

    virtual async::Future<void> initialize() = 0;
    virtual QCoro::Task<void> attach(QuorvelCallLocalVideoTrackPtr track) = 0;
    virtual QCoro::Task<void> detach() = 0;
    virtual async::Future<void> dispose() = 0;
    virtual std::shared_ptr<quorvel::RTCVideoRenderer> renderer() const = 0;
};

// One engine renderer per adapter, drawing the camera track's stream. Failures are state errors
// ("Local renderer is unavailable.", "Local video track is closed.", "Local video source is
// unavailable."); the engine renderer is disposed once, after any initialization has ended.
class QuorvelCallLocalVideoRendererAdapter final
    : public CallLocalVideoRendererAdapter,
      public std::enable_shared_from_this<QuorvelCallLocalVideoRendererAdapter> {
public:
    static std::shared_ptr<QuorvelCallLocalVideoRendererAdapter> create(
        std::shared_ptr<quorvel::RTCVideoRenderer> renderer = nullptr);

    async::Future<void> initialize() override;
    QCoro::Task<void> attach(QuorvelCallLocalVideoTrackPtr track) override;
    QCoro::Task<void> detach() override;
    async::Future<void> dispose() override;
    std::shared_ptr<quorvel::RTCVideoRenderer> renderer() const override { return _renderer; }

    bool isInitialized() const { return _initialized; }
    bool isDisposed() const { return _disposed; }

private:
    explicit QuorvelCallLocalVideoRendererAdapter(std::shared_ptr<quorvel::RTCVideoRenderer> renderer);

    static QCoro::Task<void> runInitialize(std::shared_ptr<QuorvelCallLocalVideoRendererAdapter> self);
    static QCoro::Task<void> runDispose(std::shared_ptr<QuorvelCallLocalVideoRendererAdapter> self);

    std::shared_ptr<quorvel::RTCVideoRenderer> _renderer;
    std::optional<async::Future<void>> _initializeResult;
    std::optional<async::Future<void>> _disposeResult;
    bool _initialized = false;
    bool _disposed = false;
};

// Drives one engine renderer for one preview: prepare, attach the camera track, then clean up
// and dispose, each exactly once. The first failure is kept, ends the renderer (its cleanup
// starts at once) and is what every later operation fails with; after dispose they fail with
// `disposed`. A renderer never comes back from `failed` or `disposed`: make a new one.
class CallLocalVideoRenderer : public std::enable_shared_from_this<CallLocalVideoRenderer> {
public:
    static std::shared_ptr<CallLocalVideoRenderer> create(std::shared_ptr<CallLocalVideoRendererAdapter> adapter);

    async::Future<void> prepare();
    async::Future<void> attach(QuorvelCallLocalVideoTrackPtr track);
    CallLocalVideoRendererSnapshot snapshot() const;
    // The same result on every call; it fails only with `cleanup`.
    async::Future<void> dispose();

    CallLocalVideoRendererState state() const { return _state; }
    const std::optional<CallLocalVideoRendererFailure>& failure() const { return _failure; }

private:
    explicit CallLocalVideoRenderer(std::shared_ptr<CallLocalVideoRendererAdapter> adapter);

    std::optional<CallLocalVideoRendererFailure> terminalFailure() const;
    bool isCurrent(int64_t generation) const;
    bool isAttachmentCurrent(int64_t generation) const;
    void recordFailure(CallLocalVideoRendererFailureKind kind);
    async::Future<void> cleanup();

    static QCoro::Task<void> runPrepare(std::shared_ptr<CallLocalVideoRenderer> self, int64_t generation,
                                        async::Completer<void> inProgress);
    static QCoro::Task<void> runAttach(std::shared_ptr<CallLocalVideoRenderer> self, int64_t generation,
                                       async::Completer<void> inProgress);
    static QCoro::Task<void> runCleanup(std::shared_ptr<CallLocalVideoRenderer> self);
    static QCoro::Task<void> runDispose(std::shared_ptr<CallLocalVideoRenderer> self);

    std::shared_ptr<CallLocalVideoRendererAdapter> _adapter;
    std::optional<async::Future<void>> _prepareResult;
    std::optional<async::Future<void>> _prepareInProgress;
    std::optional<async::Future<void>> _attachResult;
    std::optional<async::Future<void>> _attachInProgress;
    std::optional<async::Future<void>> _cleanupResult;
    std::optional<async::Future<void>> _disposeResult;
    QuorvelCallLocalVideoTrackPtr _track;
    std::optional<QString> _trackId;
    std::optional<CallLocalVideoRendererFailure> _failure;
    CallLocalVideoRendererState _state = CallLocalVideoRendererState::idle;
    int64_t _generation = 0;
    bool _usable = true;
    bool _failed = false;
    bool _disposed = false;
    bool _sourceBound = false;
};

}  // namespace trivalo::calls
