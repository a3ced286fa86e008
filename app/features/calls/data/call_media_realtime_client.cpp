/*
 * Asks the backend for a call's media state over the realtime connection and checks the answer
 * strictly before parsing it. getState() validates the id, emits through the transport interface
 * and waits. A failed emit goes through emitFailure(), while an answer goes through
 * readStateAcknowledgement(), which yields a state or throws. Both paths report with
 * CallMediaFailure, so callers branch on its kind rather than on transport exceptions. The streams
 * are handed through from the transport untouched.
 */
#include "features/calls/data/call_media_realtime_client.h"

#include "features/calls/data/call_realtime_acknowledgement.h"

#include <array>
#include <exception>
#include <utility>

namespace trivalo::calls {

namespace {

const QString mediaGetEvent = QStringLiteral("call:media:get");

// The declared size must follow the list: one entry too many does not compile, but one too few
// leaves a null pointer at the end that the lookup would compare against.
constexpr std::array<const char*, 11> mediaStateErrorCodes = {
    "VALIDATION_ERROR",
    "CALL_NOT_FOUND",
    "CALL_MEDIA_UNAVAILABLE",
    "CALL_MEDIA_TRANSITION_CONFLICT",
    "CALL_MEDIA_NEGOTIATION_IN_PROGRESS",
    "CALL_MEDIA_RESPONDER_FORBIDDEN",
    "CALL_MEDIA_REVISION_STALE",
    "CALL_MEDIA_DECISION_CONFLICT",
    "DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER",
    "DIRECT_CONNECTION_UNAVAILABLE",
    "SERVICE_UNAVAILABLE",
};

CallMediaFailure malformedAcknowledgement() {
    return CallMediaFailure(CallMediaFailureKind::malformedAcknowledgement,
                            QStringLiteral("ACK de controle de mídia inválido."));
}

// Has no default label, so a compiler that checks switches can point out a new enumerator. Until
// it gets its own case, such a value ends as a transport failure, like the explicit break.
CallMediaFailure emitFailure(std::exception_ptr error) {
    switch (classifyEmitFailure(std::move(error))) {
    case RealtimeEmitFailureKind::disconnected:
        return CallMediaFailure(CallMediaFailureKind::disconnected, QStringLiteral("Socket desconectada."));
    case RealtimeEmitFailureKind::timeout:
        return CallMediaFailure(CallMediaFailureKind::timeout, QStringLiteral("Tempo limite do ACK excedido."));
    case RealtimeEmitFailureKind::transport:
        break;
    }
    return CallMediaFailure(CallMediaFailureKind::transport, QStringLiteral("Falha no transporte realtime."));
}

// A refusal is looked for before the success shape. It becomes backendRejection only when its code
// is in the known set; a refusal with an unknown code counts as malformed, so callers never
// receive a code they cannot interpret.
DirectCallMediaState readStateAcknowledgement(const Json& acknowledgement) {
    if (!acknowledgement.is_object()) throw malformedAcknowledgement();
    if (isRefusal(acknowledgement)) {
        const std::optional<BackendRefusal> refusal = readBackendRefusal(acknowledgement);
        if (refusal && isCallMediaStateErrorCode(refusal->code)) {
            throw CallMediaFailure(CallMediaFailureKind::backendRejection, refusal->error, refusal->code);
        }
        throw malformedAcknowledgement();
    }
    const auto ok = acknowledgement.find("ok");
    // The type is tested before the value is read, so a missing "ok" or one such as 1 gives false
    // and the answer is rejected as malformed.
    const bool okTrue = ok != acknowledgement.end() && ok->is_boolean() && ok->get<bool>();
    if (!hasExactKeys(acknowledgement, {"ok", "state"}) || !okTrue) {
        throw malformedAcknowledgement();
    }
    // Only the format exception is translated; another exception type would leave getState() as it
    // is.
    try {
        return DirectCallMediaState::fromJson(acknowledgement.at("state"));
    } catch (const DirectCallFormatException&) {
        throw malformedAcknowledgement();
    }
}

}  // namespace

bool isCallMediaStateErrorCode(const QString& code) {
    for (const char* known : mediaStateErrorCodes) {
        if (code == QLatin1String(known)) return true;
    }
    return false;
}

// Built on the state set, so a code added there is accepted here too. "CALL_NOT_FOUND" passes both
// checks, "SERVICE_UNAVAILABLE" only the other one.
bool isCallMediaControlErrorCode(const QString& code) {
    return code != QLatin1String("SERVICE_UNAVAILABLE") && isCallMediaStateErrorCode(code);
}

QString toName(CallMediaFailureKind kind) {
    switch (kind) {
    case CallMediaFailureKind::validation: return QStringLiteral("validation");
    case CallMediaFailureKind::disconnected: return QStringLiteral("disconnected");
    case CallMediaFailureKind::timeout: return QStringLiteral("timeout");
    case CallMediaFailureKind::transport: return QStringLiteral("transport");
    case CallMediaFailureKind::backendRejection: return QStringLiteral("backendRejection");
    case CallMediaFailureKind::malformedAcknowledgement: return QStringLiteral("malformedAcknowledgement");
    }
    return {};
}

// ---- RemoteCallMediaRealtimeTransport --------------------------------------------------------

RemoteCallMediaRealtimeTransport::RemoteCallMediaRealtimeTransport(
    std::shared_ptr<conversations::RemoteRealtimeDataSource> source)
    : _source(std::move(source)) {}

async::Future<Json> RemoteCallMediaRealtimeTransport::emitWithAck(const QString& event, Json payload) {
    return _source->emitWithAck(event, std::move(payload));
}

async::Stream<RealtimeSignal> RemoteCallMediaRealtimeTransport::connected() const {
    return _source->connected();
}

async::Stream<Json> RemoteCallMediaRealtimeTransport::mediaStateEvents() const {
    return _source->callMediaStateEvents();
}

// ---- CallMediaRealtimeClient ------------------------------------------------------------------

CallMediaRealtimeClient::CallMediaRealtimeClient(std::shared_ptr<CallMediaRealtimeTransport> transport)
    : _transport(std::move(transport)) {}

// The id is taken by value because the coroutine may outlive the caller's string. Code after the
// co_await must keep to locals, since the client may be gone by then.
QCoro::Task<DirectCallMediaState> CallMediaRealtimeClient::getState(QString callId) {
    // Being inside the coroutine, this failure reaches the caller through the task, and nothing is
    // emitted.
    if (!isBackendObjectId(callId)) {
        throw CallMediaFailure(CallMediaFailureKind::validation, QStringLiteral("Call ID inválido."));
    }
    // The transport is held by the frame, so a client dropped while the request waits is harmless.
    const std::shared_ptr<CallMediaRealtimeTransport> transport = _transport;
    Json payload = Json::object();
    payload["callId"] = callId.toStdString();
    Json acknowledgement;
    std::exception_ptr failure;
    // Covers both a throw from the emit call itself and a failure of its future. The answer is
    // read outside this block, so a malformed one is not classified again as an emit failure.
    try {
        auto pending = transport->emitWithAck(mediaGetEvent, std::move(payload));
        acknowledgement = co_await pending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw emitFailure(failure);
    co_return readStateAcknowledgement(acknowledgement);
}

async::Stream<RealtimeSignal> CallMediaRealtimeClient::connected() const {
    return _transport->connected();
}

async::Stream<Json> CallMediaRealtimeClient::stateEvents() const {
    return _transport->mediaStateEvents();
}

}  // namespace trivalo::calls
