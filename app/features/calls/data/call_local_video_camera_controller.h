#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/state/controller.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "quorvel/video_renderer.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

// What the camera-switch control shows. No call, nothing available, no facing, no renderer and
// no switch in flight is the initial and the unbound state.
struct CallLocalVideoCameraState {
    std::optional<QString> callId;
    bool available = false;
    std::optional<CallLocalVideoCameraFacing> facing;
    // The renderer showing the local preview; compared by identity.
    QPointer<quorvel::RTCVideoRenderer> viewRenderer;
    bool switching = false;

    friend bool operator==(const CallLocalVideoCameraState& a, const CallLocalVideoCameraState& b) {
        return a.callId == b.callId && a.available == b.available && a.facing == b.facing &&
               a.viewRenderer.data() == b.viewRenderer.data() && a.switching == b.switching;
    }
};

enum class CallLocalVideoCameraControlFailureKind { disposed, unavailable, operation };
QString toName(CallLocalVideoCameraControlFailureKind kind);

// The message follows from the kind; the text form (what()) is
// "CallLocalVideoCameraControlFailure(<kind>): <message>".
class CallLocalVideoCameraControlFailure : public Exception {
public:
    explicit CallLocalVideoCameraControlFailure(CallLocalVideoCameraControlFailureKind kind);

    CallLocalVideoCameraControlFailureKind kind() const { return _kind; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallLocalVideoCameraControlFailureKind _kind;
    QByteArray _text;
};

namespace detail {

// The local preview as the call's local video resources last published it.
struct CallLocalVideoRendererSnapshot {
    bool attached = false;
    QPointer<quorvel::RTCVideoRenderer> renderer;
};

// What the control needs of the call's local video resources, which own the capture and the
// preview.
class CallLocalVideoCameraLifecycle {
public:
    virtual ~CallLocalVideoCameraLifecycle() = default;

    virtual bool isCameraSwitchAvailable() const = 0;
    virtual std::optional<CallLocalVideoCameraFacing> cameraFacing() const = 0;
    virtual async::Future<CallLocalVideoCameraFacing> switchCamera() = 0;
    virtual CallLocalVideoRendererSnapshot previewSnapshot() const = 0;
    // Called on every preview publication; the id removes it.
    virtual std::int64_t addListener(std::function<void()> listener) = 0;
    virtual void removeListener(std::int64_t id) = 0;
};

}  // namespace detail

// The camera-switch control's state holder for the call runtime. Every binding change and every
// change of the shown preview or of availability raises a sequence, so a switch of an older
// binding or preview publishes nothing; a failed switch always leaves `switching` false.
class CallLocalVideoCameraController final : public state::Controller<CallLocalVideoCameraState> {
public:
    using Lifecycle = detail::CallLocalVideoCameraLifecycle;

    explicit CallLocalVideoCameraController(QObject* parent = nullptr);
    ~CallLocalVideoCameraController() override;

    // Throws `disposed`, or `unavailable` for a blank call id. Binding the bound pair again does
    // nothing.
    void bind(const QString& callId, std::shared_ptr<Lifecycle> lifecycle);
    // For the shown call; fails with CallLocalVideoCameraControlFailure. A second call while one
    // is in flight joins it.
    async::Future<void> switchCamera(const QString& callId);
    // Ignored unless `lifecycle` is the bound one.
    void unbind(const std::shared_ptr<Lifecycle>& lifecycle);
    // Idempotent; nothing is published afterwards.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    struct PendingSwitch {
        std::int64_t sequence = 0;
        async::Future<void> future;
    };

    static QCoro::Task<void> performSwitch(QPointer<CallLocalVideoCameraController> self,
                                           std::shared_ptr<Lifecycle> lifecycle, std::int64_t generation,
                                           std::int64_t sequence, QString callId);
    bool isBindingCurrent(std::int64_t generation, const std::shared_ptr<Lifecycle>& lifecycle,
                          const QString& callId) const;
    void stopObserving();
    void onPreviewPublished();
    QPointer<quorvel::RTCVideoRenderer> currentAttachedRenderer() const;
    CallLocalVideoCameraState currentState() const;

    std::shared_ptr<Lifecycle> _lifecycle;
    std::optional<QString> _callId;
    std::optional<PendingSwitch> _pendingSwitch;
    std::shared_ptr<Lifecycle> _observed;
    std::optional<std::int64_t> _listenerId;
    QPointer<quorvel::RTCVideoRenderer> _viewRenderer;
    std::int64_t _generation = 0;
    std::int64_t _switchSequence = 0;
    bool _disposed = false;
};

}  // namespace trivalo::calls

Q_DECLARE_METATYPE(trivalo::calls::CallLocalVideoCameraState)
