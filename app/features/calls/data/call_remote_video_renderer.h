#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/calls/data/quorvel_call_remote_video_renderer_adapter.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

enum class CallRemoteVideoRendererState { idle, initializing, ready, attached, failed, disposed };
QString toName(CallRemoteVideoRendererState state);

// What the remote picture's owner publishes: the engine renderer only while a source is drawn.
struct CallRemoteVideoRendererSnapshot {
    CallRemoteVideoRendererState state = CallRemoteVideoRendererState::idle;
    quorvel::RTCVideoRenderer* renderer = nullptr;

    friend bool operator==(const CallRemoteVideoRendererSnapshot&, const CallRemoteVideoRendererSnapshot&) = default;
};

enum class CallRemoteVideoRendererFailureKind { disposed, cleanup, attachment, initialization, remoteEnded, unexpectedMedia };
QString toName(CallRemoteVideoRendererFailureKind kind);

class CallRemoteVideoRendererFailure : public Exception {
public:
    // With the message that belongs to the kind.
    explicit CallRemoteVideoRendererFailure(CallRemoteVideoRendererFailureKind kind);

    CallRemoteVideoRendererFailureKind kind() const { return _kind; }
    // "CallRemoteVideoRendererFailure(" + kind + "): " + message.
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallRemoteVideoRendererFailureKind _kind;
    QByteArray _text;
};

using CallRemoteVideoSnapshotListener = std::function<void(const CallRemoteVideoRendererSnapshot&)>;

// What the presentation needs of the call's remote video resource: its current renderer snapshot
// and a listener list keyed by the listener's identity. A disposed resource ignores new listeners.
class CallRemoteVideoResourceSnapshots {
public:
    virtual ~CallRemoteVideoResourceSnapshots();
    virtual CallRemoteVideoRendererSnapshot snapshot() const = 0;
    virtual void addListener(std::shared_ptr<const CallRemoteVideoSnapshotListener> listener) = 0;
    virtual void removeListener(const std::shared_ptr<const CallRemoteVideoSnapshotListener>& listener) = 0;
};

// The remote picture of one call: prepared once, drawing at most one source at a time (a remote
// stream, or an exact track under its render lease), and failed for good at its first real
// fault. Every answer is a future; nothing throws. Steps remember the generation they started
// in and give up their result when a clear, a failure or a disposal overtook them.
class CallRemoteVideoRenderer : public std::enable_shared_from_this<CallRemoteVideoRenderer> {
public:
    static std::shared_ptr<CallRemoteVideoRenderer> create(std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> adapter);
    CallRemoteVideoRenderer(const CallRemoteVideoRenderer&) = delete;
    CallRemoteVideoRenderer& operator=(const CallRemoteVideoRenderer&) = delete;

    async::Future<void> prepare();
    // The same media identity joins the running attachment; another one fails the renderer.
    async::Future<void> attach(std::shared_ptr<QuorvelCallRemoteVideoMedia> media);
    // Another lease is refused without failing the renderer.
    async::Future<void> attachReference(std::shared_ptr<detail::RenderLease> lease);
    async::Future<void> clearSource();
    async::Future<void> dispose();

    CallRemoteVideoRendererState state() const { return _state; }
    CallRemoteVideoRendererSnapshot snapshot() const;
    const std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter>& adapter() const { return _adapter; }

private:
    explicit CallRemoteVideoRenderer(std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> adapter);

    using Failure = CallRemoteVideoRendererFailure;
    using Kind = CallRemoteVideoRendererFailureKind;

    std::optional<Failure> terminalFailure() const;
    Failure terminalOr(Kind kind) const;
    void recordFailure(Kind kind);
    bool isLive(int generation) const;
    bool isCurrent(int generation, int sourceGeneration) const;
    std::optional<Failure> endedOutcome(int generation, const QuorvelCallRemoteVideoMedia& media);
    async::Future<void> cleanup();

    static QCoro::Task<void> runPrepare(std::shared_ptr<CallRemoteVideoRenderer> self, int generation,
                                        async::Completer<void> settled);
    static QCoro::Task<void> runAttach(std::shared_ptr<CallRemoteVideoRenderer> self,
                                       std::shared_ptr<QuorvelCallRemoteVideoMedia> media, int generation,
                                       int sourceGeneration, async::Completer<void> settled);
    static QCoro::Task<void> runAttachReference(std::shared_ptr<CallRemoteVideoRenderer> self,
                                                std::shared_ptr<detail::RenderLease> lease, int generation,
                                                int sourceGeneration, async::Completer<void> settled);
    static QCoro::Task<void> runClear(std::shared_ptr<CallRemoteVideoRenderer> self);
    static QCoro::Task<void> runDispose(std::shared_ptr<CallRemoteVideoRenderer> self);
    static QCoro::Task<void> runCleanup(std::shared_ptr<CallRemoteVideoRenderer> self);

    std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> _adapter;
    std::optional<async::Future<void>> _preparation;
    std::optional<async::Completer<void>> _preparationSettled;
    std::optional<async::Future<void>> _attachment;
    std::optional<async::Completer<void>> _attachmentSettled;
    std::optional<async::Future<void>> _cleanup;
    std::optional<async::Future<void>> _disposal;
    std::optional<async::Future<void>> _clearing;
    std::optional<QString> _attachedMediaIdentity;
    std::shared_ptr<detail::RenderLease> _attachedLease;
    std::optional<Failure> _failure;
    CallRemoteVideoRendererState _state = CallRemoteVideoRendererState::idle;
    int _generation = 0;
    bool _usable = true;
    bool _terminal = false;
    bool _disposed = false;
    bool _sourceBound = false;
    int _sourceGeneration = 0;
};

}  // namespace trivalo::calls
