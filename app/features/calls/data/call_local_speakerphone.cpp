/*
 * Answers speakerphone requests with failures while keeping track of which call and session they
 * belong to. The controller holds one bound pair of session and call id, publishes a state for it,
 * and picks the failure kind from that pair alone. The session chains its steps through a tail
 * future, so a step starts after the previous one has settled; its dispose is the one step queued
 * here. The adapter refuses separately, through a task that fails.
 */
#include "features/calls/data/call_local_speakerphone.h"

#include "quorvel/media_devices.h"

#include <utility>

namespace trivalo::calls {

using ControlKind = CallLocalSpeakerphoneControlFailureKind;
using SpeakerphoneState = CallLocalSpeakerphoneState;

QString toName(CallLocalSpeakerphoneControlFailureKind kind) {
    switch (kind) {
    case ControlKind::disposed: return QStringLiteral("disposed");
    case ControlKind::unavailable: return QStringLiteral("unavailable");
    case ControlKind::unsupported: return QStringLiteral("unsupported");
    }
    return {};
}

QString toName(CallLocalSpeakerphoneFailureKind kind) {
    switch (kind) {
    case CallLocalSpeakerphoneFailureKind::cleanup: return QStringLiteral("cleanup");
    }
    return {};
}

namespace {

// Takes the kind as a parameter because the constructor needs the message for its base class,
// before _kind is set.
QString messageOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::disposed: return QStringLiteral("Controle de alto-falante encerrado.");
    case ControlKind::unavailable: return QStringLiteral("Controle de alto-falante indisponivel para esta chamada.");
    case ControlKind::unsupported: return QStringLiteral("Alto-falante indisponivel nesta plataforma.");
    }
    return {};
}

// Puts the failure into a future, so callers of the asynchronous request see it there, whereas
// bind() throws directly.
async::Future<void> failed(ControlKind kind) {
    return async::Future<void>::failed(std::make_exception_ptr(CallLocalSpeakerphoneControlFailure(kind)));
}

}  // namespace

// _text must come last: toString() reads both _kind and the base message. It is stored because
// what() hands out a pointer into it.
CallLocalSpeakerphoneControlFailure::CallLocalSpeakerphoneControlFailure(ControlKind kind)
    : Exception(messageOf(kind)), _kind(kind), _text(toString().toUtf8()) {}

QString CallLocalSpeakerphoneControlFailure::toString() const {
    return QStringLiteral("CallLocalSpeakerphoneControlFailure(") + toName(_kind) + QStringLiteral("): ") + message();
}

CallLocalSpeakerphoneFailure::CallLocalSpeakerphoneFailure(CallLocalSpeakerphoneFailureKind kind)
    : Exception(QStringLiteral("Nao foi possivel restaurar a rota de audio local.")),
      _kind(kind),
      _text(toString().toUtf8()) {}

QString CallLocalSpeakerphoneFailure::toString() const {
    return QStringLiteral("CallLocalSpeakerphoneFailure(") + toName(_kind) + QStringLiteral("): ") + message();
}

// --- the output adapter ------------------------------------------------------------------------

CallLocalSpeakerphoneOperation QuorvelCallLocalAudioOutputAdapter::bindingSpeakerphoneOperation() {
    return [](bool enable) { return quorvel::Helper::setSpeakerphoneOn(enable); };
}

QuorvelCallLocalAudioOutputAdapter::QuorvelCallLocalAudioOutputAdapter(CallLocalAudioTargetPlatform platform,
                                                                       CallLocalSpeakerphoneOperation speakerphoneOperation)
    : _platform(platform), _speakerphoneOperation(std::move(speakerphoneOperation)) {}

namespace {

// The co_return after the throw is what makes this a coroutine. Without it the exception would
// leave the call itself instead of arriving through the returned task.
QCoro::Task<void> unsupportedSpeakerphone() {
    throw CallLocalAudioOutputUnsupportedError(QStringLiteral("Speakerphone control is unavailable."));
    co_return;
}

}  // namespace

QCoro::Task<void> QuorvelCallLocalAudioOutputAdapter::setSpeakerphoneEnabled(bool) {
    // The Windows output follows the system's default device; the engine's speakerphone switch
    // is a handset concept and is never asked.
    return unsupportedSpeakerphone();
}

// --- the session -------------------------------------------------------------------------------

CallLocalSpeakerphoneSession::CallLocalSpeakerphoneSession(std::shared_ptr<CallLocalAudioOutputAdapter> adapter)
    : _adapter(std::move(adapter)) {}

async::Future<void> CallLocalSpeakerphoneSession::dispose() {
    if (_disposeResult) return *_disposeResult;
    // Raised before the step is queued, so isClosing() is already true while the final step runs.
    _closing = true;
    _disposeResult = enqueue(&CallLocalSpeakerphoneSession::finalStep);
    return *_disposeResult;
}

// The caller gets the step's real outcome, while the tail gets a future that completes without
// error in both cases. If step A fails, its caller sees the failure and step B still starts.
async::Future<void> CallLocalSpeakerphoneSession::enqueue(Step step) {
    auto result = async::toFuture(runAfter(_tail, std::move(step)));
    result.then([] {}, [](std::exception_ptr) {});
    async::Completer<void> settled;
    result.then([settled]() mutable { settled.complete(); },
                [settled](std::exception_ptr) mutable { settled.complete(); });
    _tail = settled.future();
    return result;
}

// Static, with both arguments taken by value, so the suspended coroutine needs neither the session
// nor the caller's variables.
QCoro::Task<void> CallLocalSpeakerphoneSession::runAfter(async::Future<void> tail, Step step) {
    try {
        co_await tail;
    } catch (...) {
    }
    // Stays outside the try block, so the step's own failure reaches the result; only the
    // predecessor's is swallowed.
    co_await step();
}

QCoro::Task<void> CallLocalSpeakerphoneSession::finalStep() {
    // Nothing was ever routed, so there is nothing to restore.
    co_return;
}

// --- the controller ----------------------------------------------------------------------------

CallLocalSpeakerphoneController::CallLocalSpeakerphoneController(QObject* parent)
    : Controller(SpeakerphoneState{}, parent) {}

CallLocalSpeakerphoneController::~CallLocalSpeakerphoneController() = default;

// Raising both generations marks requests of the old binding as outdated, even if their futures
// settle later.
void CallLocalSpeakerphoneController::invalidateRequests() {
    ++_runningGeneration;
    ++_waitingGeneration;
    _runningRequest.reset();
    _waitingRequest.reset();
}

void CallLocalSpeakerphoneController::bind(const QString& callId, std::shared_ptr<CallLocalSpeakerphoneSession> session) {
    if (_disposed) throw CallLocalSpeakerphoneControlFailure(ControlKind::disposed);
    if (callId.trimmed().isEmpty() || !session) throw CallLocalSpeakerphoneControlFailure(ControlKind::unavailable);
    // Checked before anything is invalidated, so repeating a binding neither raises the
    // generations nor publishes a state.
    if (_session == session && _callId == callId) return;
    invalidateRequests();
    _session = std::move(session);
    _callId = callId;
    setState(SpeakerphoneState{callId, false, false, false, false});
}

// The requested value is not read. With call "a" bound, a request for "a" fails as unsupported and
// one for "b" as unavailable; after dispose both fail as disposed.
async::Future<void> CallLocalSpeakerphoneController::setSpeakerphoneEnabled(const QString& callId, bool) {
    if (_disposed) return failed(ControlKind::disposed);
    if (_session && _callId == callId) return failed(ControlKind::unsupported);
    return failed(ControlKind::unavailable);
}

void CallLocalSpeakerphoneController::unbind(const std::shared_ptr<CallLocalSpeakerphoneSession>& session) {
    // An owner that was already replaced cannot clear the binding of its successor.
    if (_disposed || !_session || _session != session) return;
    invalidateRequests();
    _session.reset();
    _callId.reset();
    setState(SpeakerphoneState{});
}

// Publishes no cleared state, so the last published one stays visible to readers.
void CallLocalSpeakerphoneController::dispose() {
    if (_disposed) return;
    _disposed = true;
    invalidateRequests();
    _session.reset();
    _callId.reset();
}

}  // namespace trivalo::calls
