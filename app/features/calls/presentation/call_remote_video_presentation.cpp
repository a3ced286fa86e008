/*
 * Translates the renderer snapshots of one bound call resource into a state the call screen can
 * read. bind registers a listener and feeds it the current snapshot, publish maps the snapshot to
 * a phase, and setState stores the result and signals when it differs. A binding generation,
 * raised by bind, unbind and dispose, makes callbacks of an earlier binding fall through without
 * effect.
 */
#include "features/calls/presentation/call_remote_video_presentation.h"

#include "core/async/async_errors.h"

#include <QPointer>

namespace trivalo::calls {

QString toName(CallRemoteVideoPresentationPhase phase) {
    switch (phase) {
    case CallRemoteVideoPresentationPhase::waiting: return QStringLiteral("waiting");
    case CallRemoteVideoPresentationPhase::attached: return QStringLiteral("attached");
    case CallRemoteVideoPresentationPhase::unavailable: return QStringLiteral("unavailable");
    case CallRemoteVideoPresentationPhase::failed: return QStringLiteral("failed");
    }
    return {};
}

// The renderer is kept only for phase attached. Two waiting states of one call therefore compare
// equal whatever renderer was passed in, and setState raises no signal between them.
CallRemoteVideoPresentationState::CallRemoteVideoPresentationState(std::optional<QString> callId,
                                                                   CallRemoteVideoPresentationPhase phase,
                                                                   quorvel::RTCVideoRenderer* renderer)
    : _callId(std::move(callId)),
      _phase(phase),
      _renderer(phase == CallRemoteVideoPresentationPhase::attached ? renderer : nullptr) {}

bool CallRemoteVideoPresentationState::showsPictureFor(const QString& callId) const {
    return _phase == CallRemoteVideoPresentationPhase::attached && _renderer && _callId && *_callId == callId;
}

CallRemoteVideoPresentationController::CallRemoteVideoPresentationController(QObject* parent) : QObject(parent) {}

CallRemoteVideoPresentationController::~CallRemoteVideoPresentationController() {
    detachListener();
}

void CallRemoteVideoPresentationController::bind(const QString& callId,
                                                 std::shared_ptr<CallRemoteVideoResourceSnapshots> lifecycle) {
    if (_disposed || callId.trimmed().isEmpty() || !lifecycle) {
        throw async::StateError(QStringLiteral("Remote video presentation is unavailable."));
    }
    if (_lifecycle == lifecycle && _callId == callId) return;
    detachListener();
    // Must follow detachListener, which clears the fields set below. If call A was bound as
    // generation 1 and B now gets 2, a late callback of A still holds 1 and returns early.
    const int generation = ++_bindingGeneration;
    _lifecycle = lifecycle;
    _callId = callId;
    const QPointer<CallRemoteVideoPresentationController> self(this);
    // Held weakly so that the listener does not itself keep the resource alive.
    const std::weak_ptr<CallRemoteVideoResourceSnapshots> bound = lifecycle;
    _listener = std::make_shared<const CallRemoteVideoSnapshotListener>(
        [self, generation, bound, callId](const CallRemoteVideoRendererSnapshot& snapshot) {
            if (!self || self->_disposed || self->_bindingGeneration != generation) return;
            const auto lifecycle = bound.lock();
            if (!lifecycle || self->_lifecycle != lifecycle || self->_callId != callId) return;
            self->publish(callId, snapshot);
        });
    // The local copy keeps the function alive while it runs, even if a slot of stateChanged
    // unbinds and resets _listener. The direct call publishes the current snapshot without waiting
    // for the next change.
    const auto listener = _listener;
    lifecycle->addListener(listener);
    (*listener)(lifecycle->snapshot());
}

void CallRemoteVideoPresentationController::unbind(const std::shared_ptr<CallRemoteVideoResourceSnapshots>& lifecycle) {
    // A late unbind for call A after B was bound stops here, so it cannot clear B's picture.
    if (_disposed || !lifecycle || lifecycle != _lifecycle) return;
    ++_bindingGeneration;
    detachListener();
    setState(CallRemoteVideoPresentationState());
}

// Leaves the last state in place and emits nothing; afterwards unbind is ignored.
void CallRemoteVideoPresentationController::dispose() {
    if (_disposed) return;
    _disposed = true;
    ++_bindingGeneration;
    detachListener();
}

void CallRemoteVideoPresentationController::detachListener() {
    // Removal needs both pointers, so they are reset only afterwards. Does nothing when unbound.
    if (_lifecycle && _listener) _lifecycle->removeListener(_listener);
    _listener.reset();
    _lifecycle.reset();
    _callId.reset();
}

void CallRemoteVideoPresentationController::publish(const QString& callId,
                                                    const CallRemoteVideoRendererSnapshot& snapshot) {
    using Phase = CallRemoteVideoPresentationPhase;
    Phase phase = Phase::waiting;
    switch (snapshot.state) {
    case CallRemoteVideoRendererState::attached:
        // Attached without a renderer has nothing to draw yet and counts as waiting.
        phase = snapshot.renderer ? Phase::attached : Phase::waiting;
        break;
    case CallRemoteVideoRendererState::failed: phase = Phase::failed; break;
    case CallRemoteVideoRendererState::disposed: phase = Phase::unavailable; break;
    case CallRemoteVideoRendererState::idle:
    case CallRemoteVideoRendererState::initializing:
    case CallRemoteVideoRendererState::ready: phase = Phase::waiting; break;
    }
    setState(CallRemoteVideoPresentationState(callId, phase, snapshot.renderer));
}

void CallRemoteVideoPresentationController::setState(CallRemoteVideoPresentationState state) {
    if (state == _state) return;
    // Stored before the signal, so slots read the new state.
    _state = std::move(state);
    Q_EMIT stateChanged();
}

}  // namespace trivalo::calls
