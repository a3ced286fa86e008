/*
 * Fetches relay credentials over the realtime connection and turns each outcome into either
 * checked credentials or one typed failure. A fetch checks the call id and connection, emits,
 * waits, and reads the acknowledgement only if the connection held throughout. The client and its
 * running fetches share one state object, whose disconnect counter shows a drop even after a
 * reconnect. The transport is a thin forwarder, so classifying errors and judging answers happen
 * here.
 */
#include "features/calls/data/call_turn_credentials_realtime_client.h"

#include "features/calls/data/call_realtime_acknowledgement.h"
#include "features/calls/domain/direct_call_records.h"

namespace trivalo::calls {

using Kind = CallTurnCredentialsFailureKind;

// ---- Transport ---------------------------------------------------------------------------------

RemoteCallTurnCredentialsRealtimeTransport::RemoteCallTurnCredentialsRealtimeTransport(
    std::shared_ptr<conversations::RemoteRealtimeDataSource> source)
    : _source(std::move(source)) {}

async::Future<Json> RemoteCallTurnCredentialsRealtimeTransport::emitWithAck(Json payload) {
    return _source->emitWithAck(QString::fromLatin1(event), std::move(payload));
}

bool RemoteCallTurnCredentialsRealtimeTransport::isConnected() const { return _source->isConnected(); }

async::Stream<RealtimeSignal> RemoteCallTurnCredentialsRealtimeTransport::disconnected() const {
    return _source->disconnected();
}

// ---- Failures ----------------------------------------------------------------------------------

QString toName(CallTurnCredentialsFailureKind kind) {
    switch (kind) {
    case Kind::validation: return QStringLiteral("validation");
    case Kind::disconnected: return QStringLiteral("disconnected");
    case Kind::timeout: return QStringLiteral("timeout");
    case Kind::transport: return QStringLiteral("transport");
    case Kind::backendRejection: return QStringLiteral("backendRejection");
    case Kind::malformedAcknowledgement: return QStringLiteral("malformedAcknowledgement");
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new kind lacks its case.
    return {};
}

QString toWire(CallTurnCredentialsErrorCode code) {
    switch (code) {
    case CallTurnCredentialsErrorCode::validationError: return QStringLiteral("VALIDATION_ERROR");
    case CallTurnCredentialsErrorCode::callNotFound: return QStringLiteral("CALL_NOT_FOUND");
    case CallTurnCredentialsErrorCode::callEndpointNotOwned: return QStringLiteral("CALL_ENDPOINT_NOT_OWNED");
    case CallTurnCredentialsErrorCode::callTurnUnavailable: return QStringLiteral("CALL_TURN_UNAVAILABLE");
    case CallTurnCredentialsErrorCode::rateLimitExceeded: return QStringLiteral("RATE_LIMIT_EXCEEDED");
    case CallTurnCredentialsErrorCode::serviceUnavailable: return QStringLiteral("SERVICE_UNAVAILABLE");
    }
    return {};
}

// Searches through toWire, so each spelling is written once. A new code must also join this list,
// or its wire text reads as unknown and the refusal is reported as malformed.
std::optional<CallTurnCredentialsErrorCode> callTurnCredentialsErrorCodeFromWire(const QString& text) {
    using Code = CallTurnCredentialsErrorCode;
    for (const auto code : {Code::validationError, Code::callNotFound, Code::callEndpointNotOwned,
                            Code::callTurnUnavailable, Code::rateLimitExceeded, Code::serviceUnavailable}) {
        if (text == toWire(code)) return code;
    }
    return std::nullopt;
}

CallTurnCredentialsFailure::CallTurnCredentialsFailure(CallTurnCredentialsFailureKind kind, QString message,
                                                       std::optional<CallTurnCredentialsErrorCode> code)
    : Exception(std::move(message)), _kind(kind), _code(code) {
    // Kept as a member because what() hands out a pointer into it, which must stay valid as long
    // as the exception.
    _text = toString().toUtf8();
}

QString CallTurnCredentialsFailure::toString() const {
    return QStringLiteral("CallTurnCredentialsFailure(CallTurnCredentialsFailureKind.") + toName(_kind) +
           QLatin1Char(')');
}

// ---- Client ------------------------------------------------------------------------------------

// Shared with the fetches in flight, so that a fetch whose client is gone still finds the flags
// it must check after its wait.
struct CallTurnCredentialsRealtimeClient::Core {
    std::shared_ptr<CallTurnCredentialsRealtimeTransport> transport;
    async::ScopedSubscription disconnects;
    // Raised by every disconnect and by disposal; a fetch compares it before and after its wait.
    std::uint64_t disconnectCount = 0;
    bool disposed = false;
    std::optional<async::Future<void>> disposal;

    void dispose() {
        if (disposed) return;
        disposed = true;
        ++disconnectCount;
        disconnects.cancel();
    }
};

namespace {

[[noreturn]] void failWith(Kind kind, const QString& message) { throw CallTurnCredentialsFailure(kind, message); }

// Maps a failed emit to the client's own kinds. failWith never returns, so the cases cannot run
// into each other; the transport case leaves the switch for the last line.
[[noreturn]] void failEmit(std::exception_ptr error) {
    switch (classifyEmitFailure(error)) {
    case RealtimeEmitFailureKind::disconnected: failWith(Kind::disconnected, turn_texts::disconnected);
    case RealtimeEmitFailureKind::timeout: failWith(Kind::timeout, turn_texts::timeout);
    case RealtimeEmitFailureKind::transport: break;
    }
    failWith(Kind::transport, turn_texts::transport);
}

[[noreturn]] void failMalformed() { failWith(Kind::malformedAcknowledgement, turn_texts::malformedAcknowledgement); }

// Accepts exactly two shapes, a refusal with a known code or a complete success, and treats
// everything else as malformed.
CallTurnCredentials readCredentials(const Json& acknowledgement) {
    if (!acknowledgement.is_object()) failMalformed();
    if (isRefusal(acknowledgement)) {
        const auto refusal = readBackendRefusal(acknowledgement);
        const auto code = refusal ? callTurnCredentialsErrorCodeFromWire(refusal->code) : std::nullopt;
        // An unknown code makes the whole answer malformed, so a backend rejection thrown here has
        // its code set. "CALL_NOT_FOUND" gives callNotFound, while "call_not_found" matches
        // nothing.
        if (!code) failMalformed();
        throw CallTurnCredentialsFailure(Kind::backendRejection, refusal->error, code);
    }
    // Must precede the lookups below: indexing a const JSON object requires the key to exist. An
    // additional key is refused as well.
    if (!hasExactKeys(acknowledgement, {"ok", "urls", "username", "credential", "expiresAt"})) failMalformed();
    const Json& ok = acknowledgement["ok"];
    const Json& urls = acknowledgement["urls"];
    const Json& username = acknowledgement["username"];
    const Json& credential = acknowledgement["credential"];
    const Json& expiresAt = acknowledgement["expiresAt"];
    if (!ok.is_boolean() || !ok.get<bool>() || !urls.is_array() || !username.is_string() ||
        !credential.is_string() || !expiresAt.is_string()) {
        failMalformed();
    }
    QStringList addresses;
    for (const Json& url : urls) {
        if (!url.is_string()) failMalformed();
        addresses.append(formatting::toQString(url));
    }
    // The constructor applies the value rules that the type checks above do not cover: an empty
    // array of urls gets this far and fails here. Translating its exception keeps
    // CallTurnCredentialsFailure the failure callers see.
    try {
        return CallTurnCredentials(std::move(addresses), formatting::toQString(username),
                                   formatting::toQString(credential), formatting::toQString(expiresAt));
    } catch (const CallTurnCredentialsFormatException&) {
        failMalformed();
    }
}

}  // namespace

CallTurnCredentialsRealtimeClient::CallTurnCredentialsRealtimeClient(
    std::shared_ptr<CallTurnCredentialsRealtimeTransport> transport)
    : _core(std::make_shared<Core>()) {
    _core->transport = std::move(transport);
    // The core owns the subscription, so a callback holding the core strongly would form a cycle
    // and keep both alive.
    std::weak_ptr<Core> weak = _core;
    _core->disconnects = _core->transport->disconnected().listen([weak](const RealtimeSignal&) {
        if (const auto core = weak.lock()) ++core->disconnectCount;
    });
}

CallTurnCredentialsRealtimeClient::~CallTurnCredentialsRealtimeClient() { _core->dispose(); }

bool CallTurnCredentialsRealtimeClient::isDisposed() const { return _core->disposed; }

async::Future<void> CallTurnCredentialsRealtimeClient::dispose() {
    // The stored future makes repeated calls answer the same result. The destructor goes straight
    // to the core, whose own flag makes a second disposal do nothing.
    if (!_core->disposal) {
        // Cancelling a subscription is immediate here, so the completion is ready at once.
        _core->dispose();
        _core->disposal = async::Future<void>::ready();
    }
    return *_core->disposal;
}

// Hands the coroutine its own share of the core instead of this client, so the client may be
// destroyed while the fetch waits.
QCoro::Task<CallTurnCredentials> CallTurnCredentialsRealtimeClient::fetch(QString callId) {
    return runFetch(_core, std::move(callId));
}

QCoro::Task<CallTurnCredentials> CallTurnCredentialsRealtimeClient::runFetch(std::shared_ptr<Core> core,
                                                                             QString callId) {
    if (!isBackendObjectId(callId)) failWith(Kind::validation, turn_texts::invalidCallId);
    if (core->disposed || !core->transport->isConnected()) failWith(Kind::disconnected, turn_texts::disconnected);

    // Read before the emit so that a drop followed by a reconnect still shows: with 4 here and one
    // drop during the wait, the counter is 5 afterwards and the fetch fails although isConnected()
    // is true again.
    const std::uint64_t disconnectsBefore = core->disconnectCount;
    Json acknowledgement;
    std::exception_ptr emitError;
    try {
        Json payload = Json::object();
        payload["callId"] = formatting::toUtf8(callId);
        acknowledgement = co_await core->transport->emitWithAck(std::move(payload));
    } catch (...) {
        emitError = std::current_exception();
    }
    // Comes before the connection test, so an emit that failed keeps its own kind: a timeout is
    // reported as timeout even if the connection also dropped meanwhile.
    if (emitError) failEmit(emitError);

    // Disposal raises the counter too, so one comparison covers both, and the connection test
    // catches a drop whose event has not been delivered yet.
    if (core->disposed || core->disconnectCount != disconnectsBefore || !core->transport->isConnected()) {
        failWith(Kind::disconnected, turn_texts::disconnected);
    }
    // The answer is read only now, so a refusal that arrives after a drop is reported as
    // disconnected and not as a backend rejection.
    co_return readCredentials(acknowledgement);
}

}  // namespace trivalo::calls
