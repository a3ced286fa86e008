/*
 * Moves a call's microphone button between published states as mute changes are requested,
 * confirmed or overtaken. While nothing is bound, a request is stored as a wish; binding consumes
 * it and replays it through the same path as an ordinary change. With a coordinator bound, a
 * change is first published as in flight, then a detached coroutine awaits the coordinator and
 * settles both the state and the caller's future. The generation counter links these steps:
 * whatever resumes after a suspension or a publication must compare it before touching the state.
 */
#include "features/calls/data/call_local_audio_mute_controller.h"

#include <utility>

namespace trivalo::calls {

using FailureKind = CallLocalAudioMuteFailureKind;
using MuteState = CallLocalAudioMuteState;

QString toName(CallLocalAudioMuteFailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("disposed");
    case FailureKind::unavailable: return QStringLiteral("unavailable");
    case FailureKind::operation: return QStringLiteral("operation");
    }
    return {};
}

namespace {

QString messageOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("Controle do microfone encerrado.");
    case FailureKind::unavailable: return QStringLiteral("Controle do microfone indisponivel para esta chamada.");
    case FailureKind::operation: return QStringLiteral("Nao foi possivel alterar o microfone local.");
    }
    return {};
}

std::exception_ptr failureOf(FailureKind kind) { return std::make_exception_ptr(CallLocalAudioMuteFailure(kind)); }

async::Future<void> failed(FailureKind kind) { return async::Future<void>::failed(failureOf(kind)); }

}  // namespace

// The initialisation order matters: toString() reads the base's message and _kind, so both must be
// set before _text, which then owns the bytes what() points to.
CallLocalAudioMuteFailure::CallLocalAudioMuteFailure(FailureKind kind)
    : Exception(messageOf(kind)), _kind(kind), _text(toString().toUtf8()) {}

QString CallLocalAudioMuteFailure::toString() const {
    return QStringLiteral("CallLocalAudioMuteFailure(") + toName(_kind) + QStringLiteral("): ") + message();
}

CallLocalAudioMuteController::CallLocalAudioMuteController(QObject* parent) : Controller(MuteState{}, parent) {}

CallLocalAudioMuteController::~CallLocalAudioMuteController() = default;

void CallLocalAudioMuteController::bind(const QString& callId, std::shared_ptr<CallPeerAudioCoordinator> coordinator) {
    if (_disposed) throw CallLocalAudioMuteFailure(FailureKind::disposed);
    // A coordinator that is already muted would show an unmuted button over a silent microphone.
    if (callId.trimmed().isEmpty() || !coordinator || !coordinator->isMuteAvailable() || coordinator->isMuted()) {
        throw CallLocalAudioMuteFailure(FailureKind::unavailable);
    }
    // Returning before the generation is raised lets a change in flight for this same pair still
    // settle.
    if (_coordinator == coordinator && _callId == callId) return;
    ++_generation;
    _coordinator = std::move(coordinator);
    _callId = callId;
    // Read before the reset below. A wish made for another call is dropped here, not applied.
    const bool wishedMuted = _wishCallId == callId && _wishMuted;
    _wishCallId.reset();
    setState(MuteState{callId, true, false, false});
    // A failure publishes the unmuted state the microphone really is in.
    if (wishedMuted) setMuted(callId, true).then([] {}, [](std::exception_ptr) {});
}

// The pointer alone is not enough: bind, unbind and bind again with one coordinator takes the
// generation from 1 to 3, so a change begun under 1 is stale although the coordinator matches.
bool CallLocalAudioMuteController::isBindingCurrent(std::int64_t generation,
                                                    const std::shared_ptr<CallPeerAudioCoordinator>& coordinator) const {
    return !_disposed && _generation == generation && _coordinator == coordinator;
}

async::Future<void> CallLocalAudioMuteController::setMuted(const QString& callId, bool muted) {
    if (_disposed) return failed(FailureKind::disposed);
    if (!_coordinator) {
        if (callId.trimmed().isEmpty()) return failed(FailureKind::unavailable);
        _wishCallId = callId;
        _wishMuted = muted;
        setState(MuteState{callId, false, muted, false});
        return async::Future<void>::ready();
    }
    // The in-flight check precedes the equality check below, so even a request for the value
    // already shown is refused while a change is running.
    if (!_coordinator || _callId != callId || !state().available || state().changing ||
        !_coordinator->isMuteAvailable()) {
        return failed(FailureKind::unavailable);
    }
    if (muted == state().muted) return async::Future<void>::ready();

    // Copied before publishing, because a listener may clear the members during setState.
    const std::int64_t generation = _generation;
    const auto coordinator = _coordinator;
    const bool previous = state().muted;
    setState(MuteState{callId, true, previous, true});
    // A listener of that publication may have unbound or disposed the controller.
    if (!isBindingCurrent(generation, coordinator)) return failed(FailureKind::unavailable);

    async::Completer<void> done;
    const auto result = done.future();
    // Gives the result an error handler even when the caller drops the future.
    result.then([] {}, [](std::exception_ptr) {});
    applyMuted(QPointer<CallLocalAudioMuteController>(this), coordinator, generation, callId, muted, previous, done);
    return result;
}

// Static, with every argument taken by value: the coroutine can outlive the controller, so it
// reaches it only through the QPointer, checked again after the wait.
QCoro::Task<void> CallLocalAudioMuteController::applyMuted(QPointer<CallLocalAudioMuteController> self,
                                                           std::shared_ptr<CallPeerAudioCoordinator> coordinator,
                                                           std::int64_t generation, QString callId, bool muted,
                                                           bool previous, async::Completer<void> done) {
    bool applied = true;
    try {
        co_await coordinator->setMuted(muted);
    } catch (...) {
        applied = false;
    }

    if (!applied) {
        if (!self || self->_disposed) {
            done.completeError(failureOf(FailureKind::disposed));
        } else if (!self->isBindingCurrent(generation, coordinator)) {
            done.completeError(failureOf(FailureKind::unavailable));
        } else {
            // The old value returns and availability is read afresh, so a retry is possible if the
            // coordinator can still mute.
            self->setState(MuteState{callId, coordinator->isMuteAvailable(), previous, false});
            done.completeError(failureOf(FailureKind::operation));
        }
        co_return;
    }

    // Whatever was applied for a binding that is gone belongs to nobody's button any more.
    if (!self || !self->isBindingCurrent(generation, coordinator)) {
        done.completeError(failureOf(FailureKind::unavailable));
        co_return;
    }
    if (self->_callId != callId || !coordinator->isMuteAvailable()) {
        self->setState(MuteState{callId, false, previous, false});
        done.completeError(failureOf(FailureKind::unavailable));
        co_return;
    }
    // Completion of the call is not taken as proof. If muting was requested and isMuted() still
    // returns false, the button goes back to unmuted and unavailable, and setMuted refuses further
    // changes under this binding.
    if (coordinator->isMuted() == muted) {
        self->setState(MuteState{callId, true, muted, false});
        done.complete();
        co_return;
    }
    self->setState(MuteState{callId, false, previous, false});
    done.completeError(failureOf(FailureKind::operation));
}

void CallLocalAudioMuteController::unbind(const std::shared_ptr<CallPeerAudioCoordinator>& coordinator) {
    if (_disposed || !_coordinator || _coordinator != coordinator) return;
    ++_generation;
    const std::optional<QString> callId = std::exchange(_callId, std::nullopt);
    _coordinator.reset();
    // During a change the state still carries the previous value, so unbinding while an unmute is
    // in flight keeps the wish to stay muted.
    if (callId && state().muted) {
        _wishCallId = callId;
        _wishMuted = true;
        setState(MuteState{callId, false, true, false});
        return;
    }
    setState(MuteState{});
}

void CallLocalAudioMuteController::dispose() {
    if (_disposed) return;
    _disposed = true;
    // Makes a change still in flight stale, so it completes its future with an error and leaves
    // the state alone.
    ++_generation;
    _coordinator.reset();
    _callId.reset();
}

}  // namespace trivalo::calls
