/*
 * Turns the endpoint requests of a call into acknowledged emits and reads the answers strictly:
 * the exact expected keys mean success, a refusal with a known code is a backend rejection, and
 * other answers are malformed. Claim, renew and release share `send`, which checks first and maps
 * emit errors to `CallEndpointFailure`; a reader then returns or throws. Beside the requests the
 * client keeps at most one readiness wait. Beginning a wait and resetting it both raise a
 * generation number, which makes callbacks of an earlier wait fall through.
 */
#include "features/calls/data/call_endpoint_realtime_client.h"

#include "features/calls/data/call_realtime_acknowledgement.h"
#include "features/calls/domain/direct_call_records.h"

#include <array>
#include <utility>

namespace trivalo::calls {

namespace {

// `wire` is matched exactly and `name` mirrors the enumerator. Both are read as Latin-1, so they
// have to stay within that character set.
struct CodeEntry {
    CallEndpointErrorCode code;
    const char* wire;
    const char* name;
};

// Both directions of the mapping read this table, so a new enumerator needs a row here and a
// larger array size. Without its row `entryOf` would answer the first entry and `toWire` would
// give "VALIDATION_ERROR".
constexpr std::array<CodeEntry, 6> codeTable{{
    {CallEndpointErrorCode::validationError, "VALIDATION_ERROR", "validationError"},
    {CallEndpointErrorCode::callNotFound, "CALL_NOT_FOUND", "callNotFound"},
    {CallEndpointErrorCode::callEndpointUnavailable, "CALL_ENDPOINT_UNAVAILABLE", "callEndpointUnavailable"},
    {CallEndpointErrorCode::callEndpointAlreadyClaimed, "CALL_ENDPOINT_ALREADY_CLAIMED", "callEndpointAlreadyClaimed"},
    {CallEndpointErrorCode::callEndpointNotOwned, "CALL_ENDPOINT_NOT_OWNED", "callEndpointNotOwned"},
    {CallEndpointErrorCode::serviceUnavailable, "SERVICE_UNAVAILABLE", "serviceUnavailable"},
}};

const CodeEntry& entryOf(CallEndpointErrorCode code) {
    for (const auto& entry : codeTable) {
        if (entry.code == code) return entry;
    }
    return codeTable.front();
}

CallEndpointFailure malformed() { return CallEndpointFailure(CallEndpointFailureKind::malformedAcknowledgement); }

// A refusal decides the request: a well-formed one with a code of ours is the backend's answer,
// anything else under "ok": false is a malformed acknowledgement.
CallEndpointFailure refusalOf(const Json& acknowledgement) {
    const auto refusal = readBackendRefusal(acknowledgement);
    if (!refusal) return malformed();
    // An unknown code does not become a rejection, so a `backendRejection` built here has a code
    // whenever it is thrown. A well-formed refusal with the code "CALL_BUSY" ends as
    // `malformedAcknowledgement`, and its text is dropped.
    const auto code = callEndpointErrorCodeFromWire(refusal->code);
    if (!code) return malformed();
    return CallEndpointFailure(CallEndpointFailureKind::backendRejection, code, refusal->error);
}

// The type test has to precede `get<bool>()`, which throws on a non-boolean. With it, `"ok": 1` or
// `"ok": "true"` simply reads as false.
bool okIsTrue(const Json& acknowledgement) {
    const auto* ok = formatting::findField(acknowledgement, "ok");
    return ok && ok->is_boolean() && ok->get<bool>();
}

CallEndpointLease readLeaseAcknowledgement(const Json& acknowledgement) {
    if (!acknowledgement.is_object()) throw malformed();
    // A refusal can never pass the next check, which demands a true "ok", so it is sorted out
    // first. In the other order the backend's code would be lost as a malformed answer.
    if (isRefusal(acknowledgement)) throw refusalOf(acknowledgement);
    if (!hasExactKeys(acknowledgement, {"ok", "leaseExpiresAt"}) || !okIsTrue(acknowledgement)) throw malformed();
    const auto expiry = readServerTimestamp(acknowledgement.at("leaseExpiresAt"));
    if (!expiry) throw malformed();
    return CallEndpointLease{*expiry};
}

// `{"ok": true}` is the entire accepted answer. One that also carries `leaseExpiresAt`, as a grant
// does, is malformed here.
void readReleaseAcknowledgement(const Json& acknowledgement) {
    if (!acknowledgement.is_object()) throw malformed();
    if (isRefusal(acknowledgement)) throw refusalOf(acknowledgement);
    if (!hasExactKeys(acknowledgement, {"ok"}) || !okIsTrue(acknowledgement)) throw malformed();
}

// Only the classification of the error survives, with the fixed text of its kind; the error's own
// message is not passed on. `transport` leaves the switch for the last return, which also answers
// for a value without a case.
CallEndpointFailure emitFailureOf(std::exception_ptr error) {
    switch (classifyEmitFailure(error)) {
    case RealtimeEmitFailureKind::disconnected:
        return CallEndpointFailure(CallEndpointFailureKind::disconnected);
    case RealtimeEmitFailureKind::timeout:
        return CallEndpointFailure(CallEndpointFailureKind::timeout);
    case RealtimeEmitFailureKind::transport:
        break;
    }
    return CallEndpointFailure(CallEndpointFailureKind::transport);
}

}  // namespace

// ---- Transport -----------------------------------------------------------------------------------

RemoteCallEndpointRealtimeTransport::RemoteCallEndpointRealtimeTransport(
    std::shared_ptr<conversations::RemoteRealtimeDataSource> source)
    : _source(std::move(source)) {}

async::Future<Json> RemoteCallEndpointRealtimeTransport::emitWithAck(const QString& event, Json payload) {
    return _source->emitWithAck(event, std::move(payload));
}

async::Stream<RealtimeSignal> RemoteCallEndpointRealtimeTransport::connected() const { return _source->connected(); }

async::Stream<RealtimeSignal> RemoteCallEndpointRealtimeTransport::disconnected() const {
    return _source->disconnected();
}

bool RemoteCallEndpointRealtimeTransport::isConnected() const { return _source->isConnected(); }

async::Stream<Json> RemoteCallEndpointRealtimeTransport::endpointReadyEvents() const {
    return _source->callEndpointReadyEvents();
}

// Disposal decides, not connectivity, so a wait for readiness can be opened while the socket is
// down.
bool RemoteCallEndpointRealtimeTransport::isEndpointReadySourceActive() const { return !_source->isDisposed(); }

// ---- Codes and failures --------------------------------------------------------------------------

QString toWire(CallEndpointErrorCode code) { return QString::fromLatin1(entryOf(code).wire); }

std::optional<CallEndpointErrorCode> callEndpointErrorCodeFromWire(const QString& wire) {
    for (const auto& entry : codeTable) {
        // The comparison is case-sensitive: "call_not_found" matches no row and gives none.
        if (wire == QLatin1String(entry.wire)) return entry.code;
    }
    return std::nullopt;
}

QString toName(CallEndpointErrorCode code) { return QString::fromLatin1(entryOf(code).name); }

QString toName(CallEndpointFailureKind kind) {
    switch (kind) {
    case CallEndpointFailureKind::validation: return QStringLiteral("validation");
    case CallEndpointFailureKind::disconnected: return QStringLiteral("disconnected");
    case CallEndpointFailureKind::timeout: return QStringLiteral("timeout");
    case CallEndpointFailureKind::transport: return QStringLiteral("transport");
    case CallEndpointFailureKind::backendRejection: return QStringLiteral("backendRejection");
    case CallEndpointFailureKind::malformedAcknowledgement: return QStringLiteral("malformedAcknowledgement");
    case CallEndpointFailureKind::readiness: return QStringLiteral("readiness");
    }
    return {};
}

QString CallEndpointFailure::defaultMessage(CallEndpointFailureKind kind) {
    switch (kind) {
    case CallEndpointFailureKind::validation: return QStringLiteral("Call ID inválido.");
    case CallEndpointFailureKind::disconnected: return QStringLiteral("Socket desconectada.");
    case CallEndpointFailureKind::timeout: return QStringLiteral("Tempo limite do ACK excedido.");
    case CallEndpointFailureKind::transport: return QStringLiteral("Falha no transporte realtime.");
    case CallEndpointFailureKind::malformedAcknowledgement: return QStringLiteral("ACK de endpoint inválido.");
    case CallEndpointFailureKind::readiness: return QStringLiteral("Readiness dos endpoints indisponível.");
    case CallEndpointFailureKind::backendRejection: break;
    }
    return {};
}

// Passes no code, so a `backendRejection` made this way would have neither code nor text.
// `refusalOf` uses the three-argument constructor for that kind.
CallEndpointFailure::CallEndpointFailure(CallEndpointFailureKind kind)
    : CallEndpointFailure(kind, std::nullopt, defaultMessage(kind)) {}

QString CallEndpointFailure::toString() const {
    return QStringLiteral("CallEndpointFailure(%1, %2)").arg(toName(_kind), message());
}

std::optional<CallEndpointPairReadyEvent> CallEndpointPairReadyEvent::fromJson(const Json& payload) {
    // The key check has to come before `at`, which throws on a missing key, while callers count on
    // getting none for a bad payload.
    if (!hasExactKeys(payload, {"callId"})) return std::nullopt;
    const auto& callId = payload.at("callId");
    if (!isBackendObjectId(callId)) return std::nullopt;
    return CallEndpointPairReadyEvent{formatting::toQString(callId)};
}

// ---- Client --------------------------------------------------------------------------------------

CallEndpointRealtimeClient::CallEndpointRealtimeClient(std::shared_ptr<CallEndpointRealtimeTransport> transport)
    : _transport(std::move(transport)) {}

CallEndpointRealtimeClient::~CallEndpointRealtimeClient() = default;

// Disposal is tested first, so a disposed client reports disconnected even while the shared socket
// is still up.
bool CallEndpointRealtimeClient::isConnected() const { return !_disposed && _transport->isConnected(); }

// The parameters are taken by value so that the coroutine frame owns them across the suspension. A
// failed check is thrown inside the coroutine and therefore reaches the caller when the task is
// awaited, not at the call.
QCoro::Task<Json> CallEndpointRealtimeClient::send(QString event, QString callId) {
    // Checked before anything is built, so that nothing leaves a disposed client or carries a
    // malformed id into the server's logs.
    if (_disposed) throw CallEndpointFailure(CallEndpointFailureKind::disconnected);
    if (!isBackendObjectId(callId)) throw CallEndpointFailure(CallEndpointFailureKind::validation);
    Json payload = Json::object();
    payload["callId"] = formatting::toUtf8(callId);
    std::exception_ptr error;
    try {
        co_return co_await _transport->emitWithAck(event, std::move(payload));
    } catch (const CallEndpointFailure&) {
        // A failure that already has the right type keeps its kind and text. Without this handler
        // the one below would classify it again.
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    throw emitFailureOf(error);
}

QCoro::Task<CallEndpointLease> CallEndpointRealtimeClient::claim(QString callId) {
    const Json acknowledgement = co_await send(QStringLiteral("call:endpoint:claim"), std::move(callId));
    co_return readLeaseAcknowledgement(acknowledgement);
}

QCoro::Task<CallEndpointLease> CallEndpointRealtimeClient::renew(QString callId) {
    const Json acknowledgement = co_await send(QStringLiteral("call:endpoint:renew"), std::move(callId));
    co_return readLeaseAcknowledgement(acknowledgement);
}

// Nothing is returned, yet the answer is still read before the task completes, so a refused
// release fails for whoever awaits it.
QCoro::Task<void> CallEndpointRealtimeClient::release(QString callId) {
    const Json acknowledgement = co_await send(QStringLiteral("call:endpoint:release"), std::move(callId));
    readReleaseAcknowledgement(acknowledgement);
}

// A plain function, not a coroutine: a failed precondition is thrown at the call itself, while a
// later failure arrives through the returned future.
async::Future<void> CallEndpointRealtimeClient::beginEndpointPairReadiness(const QString& callId) {
    const CallEndpointFailure unavailable(CallEndpointFailureKind::readiness);
    if (_disposed) throw unavailable;
    if (!isBackendObjectId(callId)) throw CallEndpointFailure(CallEndpointFailureKind::validation);
    // A stored wait is never replaced. With one stored for call A, asking for call B throws until
    // a reset, even when A's wait has already completed.
    if (_readiness) {
        if (_readiness->callId == callId) return _readiness->completion.future();
        throw unavailable;
    }

    // The stream callbacks capture this number. If wait 1 is reset (counter 2) and another begins
    // (counter 3), a late callback holding 1 matches nothing and leaves the new wait alone.
    const auto generation = ++_readinessGeneration;
    _readiness = std::make_unique<ReadinessWait>();
    _readiness->callId = callId;
    auto future = _readiness->completion.future();
    // A superseded claim never comes back for its wait; its failure must not surface as unhandled.
    future.then({}, [](std::exception_ptr) {});

    // The wait is already stored at this point, so its failure is latched: this call throws, and a
    // second one for the same call gets the failed future instead.
    if (!_transport->isEndpointReadySourceActive()) {
        failReadiness(generation);
        throw unavailable;
    }
    try {
        // Callbacks reach this client only while the subscription it owns is active.
        _readiness->subscription = _transport->endpointReadyEvents().listen(
            [this, generation](const Json& payload) { onEndpointReady(generation, payload); },
            [this, generation](std::exception_ptr) { failReadiness(generation); },
            [this, generation] { failReadiness(generation); });
    } catch (...) {
        failReadiness(generation);
        throw unavailable;
    }
    if (_disposed) {
        failReadiness(generation);
        throw unavailable;
    }
    return future;
}

void CallEndpointRealtimeClient::onEndpointReady(std::uint64_t generation, const Json& payload) {
    // The completion test keeps a second ready event from completing the same wait twice.
    if (_disposed || generation != _readinessGeneration || !_readiness || _readiness->completion.isCompleted()) return;
    const auto event = CallEndpointPairReadyEvent::fromJson(payload);
    // Malformed payloads and events for other calls are passed over, and the subscription goes on
    // listening for the right one.
    if (!event || event->callId != _readiness->callId) return;
    _readiness->completion.complete();
    _readiness->subscription.cancel();
}

// A stream error, the end of the stream and a failed setup all arrive here and give the same
// failure. A wait that had already succeeded keeps its result and only loses its subscription.
void CallEndpointRealtimeClient::failReadiness(std::uint64_t generation) {
    if (generation != _readinessGeneration || !_readiness) return;
    // The failed wait stays stored: asking again answers the failure until someone resets.
    if (!_readiness->completion.isCompleted()) {
        _readiness->completion.completeError(
            std::make_exception_ptr(CallEndpointFailure(CallEndpointFailureKind::readiness)));
    }
    _readiness->subscription.cancel();
}

void CallEndpointRealtimeClient::resetEndpointPairReadiness(std::optional<CallEndpointFailure> failure) {
    ++_readinessGeneration;
    // Moved out before it is failed, so a listener that reacts by beginning a new wait finds the
    // slot empty, and the rest of this function touches the old wait alone.
    auto wait = std::move(_readiness);
    if (!wait) return;
    if (failure && !wait->completion.isCompleted()) {
        wait->completion.completeError(std::make_exception_ptr(*failure));
    }
    wait->subscription.cancel();
}

void CallEndpointRealtimeClient::invalidateLatchedEndpointPairReadiness() {
    // Completed includes failed, so a latched failure is forgotten here too and the next request
    // opens a fresh wait.
    if (_readiness && _readiness->completion.isCompleted()) resetEndpointPairReadiness();
}

std::optional<QString> CallEndpointRealtimeClient::endpointPairReadinessCallId() const {
    if (!_readiness) return std::nullopt;
    return _readiness->callId;
}

void CallEndpointRealtimeClient::dispose() {
    if (_disposed) return;
    // Raised before the wait is failed, so a listener that asks for readiness again is refused
    // rather than given a new wait. Requests already sent are not cut short; they end with their
    // own result.
    _disposed = true;
    resetEndpointPairReadiness(CallEndpointFailure(CallEndpointFailureKind::readiness));
}

}  // namespace trivalo::calls
