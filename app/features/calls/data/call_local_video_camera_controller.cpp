/*
 * Publishes whether the bound call can switch its camera, and runs the switches. Binding attaches
 * a listener to the call's lifecycle object; its notifications refresh availability, facing and
 * the preview renderer. A switch runs as a coroutine that may outlive the binding or the
 * controller, so it carries the generation and sequence it started with and compares them after
 * waiting. The generation tells bindings apart; the sequence also moves when the preview or
 * availability changes within one binding.
 */
#include "features/calls/data/call_local_video_camera_controller.h"

#include <utility>

namespace trivalo::calls {

using Kind = CallLocalVideoCameraControlFailureKind;
using Failure = CallLocalVideoCameraControlFailure;
using Facing = CallLocalVideoCameraFacing;

QString toName(CallLocalVideoCameraControlFailureKind kind) {
    switch (kind) {
    case Kind::disposed: return QStringLiteral("disposed");
    case Kind::unavailable: return QStringLiteral("unavailable");
    case Kind::operation: return QStringLiteral("operation");
    }
    return {};
}

namespace {

QString messageOf(Kind kind) {
    switch (kind) {
    case Kind::disposed: return QStringLiteral("Controle de camera encerrado.");
    case Kind::unavailable: return QStringLiteral("Troca de camera indisponivel para esta chamada.");
    case Kind::operation: return QStringLiteral("Nao foi possivel trocar a camera local.");
    }
    return {};
}

}  // namespace

// The member order matters: toString() reads _kind and the base message, so _text is built after
// both.
CallLocalVideoCameraControlFailure::CallLocalVideoCameraControlFailure(Kind kind)
    : Exception(messageOf(kind)), _kind(kind), _text(toString().toUtf8()) {}

QString CallLocalVideoCameraControlFailure::toString() const {
    return QStringLiteral("CallLocalVideoCameraControlFailure(") + toName(_kind) + QStringLiteral("): ") + message();
}

CallLocalVideoCameraController::CallLocalVideoCameraController(QObject* parent)
    : state::Controller<CallLocalVideoCameraState>(CallLocalVideoCameraState{}, parent) {}

// The lifecycle is shared and may live longer than the controller, so the listener is taken off it
// here.
CallLocalVideoCameraController::~CallLocalVideoCameraController() { stopObserving(); }

void CallLocalVideoCameraController::bind(const QString& callId, std::shared_ptr<Lifecycle> lifecycle) {
    if (_disposed) throw Failure(Kind::disposed);
    if (callId.trimmed().isEmpty() || !lifecycle) throw Failure(Kind::unavailable);
    if (_lifecycle == lifecycle && _callId == callId) return;

    // Kept in a local so that the check after setState can tell whether a listener started another
    // binding meanwhile.
    const std::int64_t generation = ++_generation;
    ++_switchSequence;
    _pendingSwitch.reset();
    // Works on _observed, which still holds the previous lifecycle, so the old listener is removed
    // from the object it was added to.
    stopObserving();
    _lifecycle = lifecycle;
    _callId = callId;
    const bool available = lifecycle->isCameraSwitchAvailable();
    setState({callId, available, available ? lifecycle->cameraFacing() : std::nullopt, nullptr, false});
    // A listener of the publication may have rebound or disposed the control.
    if (_disposed || !isBindingCurrent(generation, lifecycle, callId)) return;

    _observed = lifecycle;
    // Recorded before the first refresh, so the renderer already present does not count as a
    // change.
    _viewRenderer = lifecycle->previewSnapshot().renderer;
    // The listener holds a weak pointer, so a notification that arrives after the controller's
    // destruction does nothing.
    QPointer<CallLocalVideoCameraController> self(this);
    _listenerId = lifecycle->addListener([self] {
        if (self) self->onPreviewPublished();
    });
    // The state published above carries no renderer; this call supplies it without waiting for the
    // next preview publication.
    onPreviewPublished();
}

void CallLocalVideoCameraController::onPreviewPublished() {
    // During bind() the new lifecycle is set before it is observed; the comparison of the two
    // ignores a refresh in that window.
    if (_disposed || !_lifecycle || _observed != _lifecycle || !_callId) return;
    const auto snapshot = _lifecycle->previewSnapshot();
    const bool available = _lifecycle->isCameraSwitchAvailable();
    // Attachment is not part of the comparison. A preview that merely attaches or detaches changes
    // the published renderer but lets a running switch continue. If the renderer is replaced while
    // switch 4 runs, the sequence becomes 5 and switch 4 ends without publishing.
    const bool changed = snapshot.renderer.data() != _viewRenderer.data() || available != state().available;
    if (changed) {
        // A switch in flight was asked for what the screen showed before; it publishes nothing.
        _viewRenderer = snapshot.renderer;
        ++_switchSequence;
        _pendingSwitch.reset();
    }
    setState({_callId, available, available ? _lifecycle->cameraFacing() : std::nullopt,
              snapshot.attached && snapshot.renderer ? snapshot.renderer : nullptr,
              !changed && available ? state().switching : false});
}

async::Future<void> CallLocalVideoCameraController::switchCamera(const QString& callId) {
    if (_disposed) return async::Future<void>::failed(std::make_exception_ptr(Failure(Kind::disposed)));
    // Availability is checked in the published state and again at the lifecycle, because the
    // latter may have changed since the last publication.
    if (!_lifecycle || _callId != callId || !state().available || !_lifecycle->isCameraSwitchAvailable()) {
        return async::Future<void>::failed(std::make_exception_ptr(Failure(Kind::unavailable)));
    }
    if (state().switching && _pendingSwitch) return _pendingSwitch->future;

    const std::int64_t generation = _generation;
    const std::int64_t sequence = ++_switchSequence;
    const auto current = state();
    setState({current.callId, true, current.facing, current.viewRenderer, true});

    auto future = async::toFuture(
        performSwitch(QPointer<CallLocalVideoCameraController>(this), _lifecycle, generation, sequence, callId));
    _pendingSwitch = PendingSwitch{sequence, future};
    QPointer<CallLocalVideoCameraController> self(this);
    // The sequence comparison keeps a late switch from erasing a newer record: when switch 3
    // settles while switch 5 is pending, the record of 5 stays.
    auto forget = [self, sequence] {
        if (self && self->_pendingSwitch && self->_pendingSwitch->sequence == sequence) self->_pendingSwitch.reset();
    };
    future.then(forget, [forget](std::exception_ptr) { forget(); });
    return future;
}

// Static and given its own copies, because the controller can disappear during the wait. The
// strong lifecycle pointer keeps the object being switched alive until the end.
QCoro::Task<void> CallLocalVideoCameraController::performSwitch(QPointer<CallLocalVideoCameraController> self,
                                                                std::shared_ptr<Lifecycle> lifecycle,
                                                                std::int64_t generation, std::int64_t sequence,
                                                                QString callId) {
    std::optional<Facing> facing;
    bool failed = false;
    try {
        facing = co_await lifecycle->switchCamera();
    } catch (...) {
        failed = true;
    }
    // Must come before any other member access, since the controller may have been destroyed while
    // the switch was awaited.
    if (!self || self->_disposed) throw Failure(Kind::disposed);
    if (!self->isBindingCurrent(generation, lifecycle, callId)) throw Failure(Kind::unavailable);
    // The binding still holds but the preview or availability moved on. A successful switch then
    // ends quietly, and a failed one is reported as unavailable.
    if (self->_switchSequence != sequence) {
        if (failed) throw Failure(Kind::unavailable);
        co_return;
    }
    // A returned facing is accepted only if the lifecycle reports the same one. If the switch
    // returns back while the lifecycle says front, the real state is published with switching
    // cleared, and then the operation failure is thrown.
    if (failed || !lifecycle->isCameraSwitchAvailable() || lifecycle->cameraFacing() != facing) {
        self->setState(self->currentState());
        throw Failure(Kind::operation);
    }
    self->setState({callId, true, facing, self->currentAttachedRenderer(), false});
}

bool CallLocalVideoCameraController::isBindingCurrent(std::int64_t generation, const std::shared_ptr<Lifecycle>& lifecycle,
                                                      const QString& callId) const {
    return _generation == generation && _lifecycle == lifecycle && _callId == callId;
}

QPointer<quorvel::RTCVideoRenderer> CallLocalVideoCameraController::currentAttachedRenderer() const {
    if (!_observed) return nullptr;
    const auto snapshot = _observed->previewSnapshot();
    // The renderer must be attached and still be the tracked one, so a replacement not yet
    // processed by onPreviewPublished is not shown early.
    if (snapshot.attached && snapshot.renderer && snapshot.renderer.data() == _viewRenderer.data()) {
        return snapshot.renderer;
    }
    return nullptr;
}

// Needs a bound lifecycle. Its caller performSwitch has just confirmed the binding, and bind()
// rejects null.
CallLocalVideoCameraState CallLocalVideoCameraController::currentState() const {
    return {_callId, _lifecycle->isCameraSwitchAvailable(), _lifecycle->cameraFacing(), currentAttachedRenderer(), false};
}

void CallLocalVideoCameraController::stopObserving() {
    if (_observed && _listenerId) _observed->removeListener(*_listenerId);
    _observed.reset();
    _listenerId.reset();
    _viewRenderer = nullptr;
}

// Clears every field before publishing the empty state, so a listener that binds again from the
// notification starts from a clean controller.
void CallLocalVideoCameraController::unbind(const std::shared_ptr<Lifecycle>& lifecycle) {
    if (_disposed || !lifecycle || lifecycle != _lifecycle) return;
    ++_generation;
    ++_switchSequence;
    _pendingSwitch.reset();
    stopObserving();
    _lifecycle.reset();
    _callId.reset();
    setState(CallLocalVideoCameraState{});
}

void CallLocalVideoCameraController::dispose() {
    if (_disposed) return;
    // Set before the cleanup, so a preview notification or a finishing switch stops at its
    // disposed check. No state is published.
    _disposed = true;
    ++_generation;
    ++_switchSequence;
    _pendingSwitch.reset();
    stopObserving();
    _lifecycle.reset();
    _callId.reset();
}

}  // namespace trivalo::calls
