/*
 * Turns the snapshots of a local video source into one state that a Qt view can watch. Binding
 * adds a listener to the source and also reads its present snapshot; both paths go through
 * receive, which drops anything from an earlier binding, then presentLocalVideo, which picks the
 * phase, then publish, which stores the state and signals the change. A new binding, an unbind and
 * a dispose each raise a generation number, and late callbacks are recognised by it.
 */
#include "features/calls/data/call_local_video_presentation.h"

#include "core/async/async_errors.h"

#include <QPointer>

#include <utility>

namespace trivalo::calls {

QString toName(CallLocalVideoPresentationPhase phase) {
    switch (phase) {
    case CallLocalVideoPresentationPhase::waiting: return QStringLiteral("waiting");
    case CallLocalVideoPresentationPhase::attached: return QStringLiteral("attached");
    case CallLocalVideoPresentationPhase::cameraUnavailable: return QStringLiteral("cameraUnavailable");
    case CallLocalVideoPresentationPhase::unavailable: return QStringLiteral("unavailable");
    case CallLocalVideoPresentationPhase::failed: return QStringLiteral("failed");
    }
    return {};
}

CallLocalVideoPresentationState presentLocalVideo(const std::optional<QString>& callId,
                                                  const CallLocalVideoRendererSnapshot& snapshot) {
    using State = CallLocalVideoRendererState;
    using Phase = CallLocalVideoPresentationPhase;
    Phase phase = Phase::waiting;
    switch (snapshot.state) {
    case State::cameraUnavailable: phase = Phase::cameraUnavailable; break;
    // A snapshot may say attached and still carry no renderer; it then counts as waiting, so the
    // attached phase never comes without something to draw.
    case State::attached: phase = snapshot.renderer ? Phase::attached : Phase::waiting; break;
    case State::failed: phase = Phase::failed; break;
    case State::disposed: phase = Phase::unavailable; break;
    case State::idle:
    case State::initializing:
    case State::ready: phase = Phase::waiting; break;
    }
    return {callId, phase, phase == Phase::attached ? snapshot.renderer : nullptr};
}

CallLocalVideoPresentationController::CallLocalVideoPresentationController(QObject* parent) : QObject(parent) {}

CallLocalVideoPresentationController::~CallLocalVideoPresentationController() { removeListener(); }

void CallLocalVideoPresentationController::bind(const QString& callId, const Source& lifecycle) {
    const QString trimmed = callId.trimmed();
    if (_disposed || trimmed.isEmpty() || !lifecycle) {
        throw async::StateError(QStringLiteral("Local video presentation is unavailable."));
    }
    // Binding the same pair again keeps the listener and the generation, so repeating the call has
    // no effect.
    if (_lifecycle == lifecycle && _callId == trimmed) return;
    removeListener();
    const int64_t generation = ++_generation;
    _lifecycle = lifecycle;
    _callId = trimmed;
    QPointer<CallLocalVideoPresentationController> self(this);
    // The source is held weakly here: a strong pointer inside a listener that the source stores
    // would form a cycle and keep the source alive.
    _listener = lifecycle->addListener([self, generation, lifecycle = std::weak_ptr(lifecycle),
                                        trimmed](const CallLocalVideoRendererSnapshot& snapshot) {
        const auto bound = lifecycle.lock();
        if (self && bound) self->receive(generation, bound, trimmed, snapshot);
    });
    // The present snapshot is read as well, so the view need not wait for the next change.
    receive(generation, lifecycle, trimmed, lifecycle->publishedSnapshot());
}

void CallLocalVideoPresentationController::receive(int64_t generation, const Source& lifecycle, const QString& callId,
                                                   const CallLocalVideoRendererSnapshot& snapshot) {
    // A callback made under generation 1 that arrives after a rebind to generation 2 stops here
    // and cannot overwrite the newer state.
    if (_disposed || generation != _generation || lifecycle != _lifecycle || _callId != callId) return;
    publish(presentLocalVideo(callId, snapshot));
}

void CallLocalVideoPresentationController::unbind(const Source& lifecycle) {
    if (_disposed || !lifecycle || lifecycle != _lifecycle) return;
    ++_generation;
    // removeListener reaches the source through _lifecycle, so that pointer may only be reset
    // afterwards.
    removeListener();
    _lifecycle.reset();
    _callId.reset();
    publish({});
}

void CallLocalVideoPresentationController::dispose() {
    if (_disposed) return;
    _disposed = true;
    ++_generation;
    removeListener();
    _lifecycle.reset();
    _callId.reset();
    // The engine renderer is not kept alive by a presentation that ended.
    _state.renderer.reset();
}

void CallLocalVideoPresentationController::publish(CallLocalVideoPresentationState state) {
    if (state == _state) return;
    _state = std::move(state);
    Q_EMIT stateChanged();
}

void CallLocalVideoPresentationController::removeListener() {
    if (_lifecycle && _listener) _lifecycle->removeListener(*_listener);
    _listener.reset();
}

}  // namespace trivalo::calls
