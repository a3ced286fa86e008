#pragma once

#include "base/exception.h"
#include "base/json_reading.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_turn_credentials.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <qcoro/qcorotask.h>

#include <QDebug>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

// Fetching a call's TURN credentials over the realtime connection ("call:turn:credentials").
namespace trivalo::calls {

using conversations::RealtimeSignal;
using formatting::Json;

// What the TURN client needs of the realtime connection.
class CallTurnCredentialsRealtimeTransport {
public:
    virtual ~CallTurnCredentialsRealtimeTransport() = default;
    // The connection's acknowledged emit under "call:turn:credentials", its result and failures
    // unchanged.
    virtual async::Future<Json> emitWithAck(Json payload) = 0;
    // A socket exists and reports connected (the test the emit makes before it sends).
    virtual bool isConnected() const = 0;
    // Fires each time a connected socket drops.
    virtual async::Stream<RealtimeSignal> disconnected() const = 0;
};

// Over the app's one realtime connection; holds it and nothing else.
class RemoteCallTurnCredentialsRealtimeTransport final : public CallTurnCredentialsRealtimeTransport {
public:
    static constexpr const char* event = "call:turn:credentials";

    explicit RemoteCallTurnCredentialsRealtimeTransport(std::shared_ptr<conversations::RemoteRealtimeDataSource> source);
    async::Future<Json> emitWithAck(Json payload) override;
    bool isConnected() const override;
    async::Stream<RealtimeSignal> disconnected() const override;

private:
    std::shared_ptr<conversations::RemoteRealtimeDataSource> _source;
};

enum class CallTurnCredentialsFailureKind { validation, disconnected, timeout, transport, backendRejection, malformedAcknowledgement };
QString toName(CallTurnCredentialsFailureKind kind);

enum class CallTurnCredentialsErrorCode {
    validationError,
    callNotFound,
    callEndpointNotOwned,
    callTurnUnavailable,
    rateLimitExceeded,
    serviceUnavailable,
};
QString toWire(CallTurnCredentialsErrorCode code);  // "VALIDATION_ERROR", …
std::optional<CallTurnCredentialsErrorCode> callTurnCredentialsErrorCodeFromWire(const QString& text);

// The one failure of a fetch. message() is the developer text of the kind, or the server's text
// for a backend rejection; what() and toString() give only the kind, so neither the server's text
// nor anything of a request reaches a log through them.
class CallTurnCredentialsFailure : public Exception {
public:
    CallTurnCredentialsFailure(CallTurnCredentialsFailureKind kind, QString message,
                               std::optional<CallTurnCredentialsErrorCode> code = std::nullopt);

    CallTurnCredentialsFailureKind kind() const { return _kind; }
    // Only for backend rejections.
    std::optional<CallTurnCredentialsErrorCode> code() const { return _code; }
    // "CallTurnCredentialsFailure(CallTurnCredentialsFailureKind.timeout)".
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallTurnCredentialsFailureKind _kind;
    std::optional<CallTurnCredentialsErrorCode> _code;
    QByteArray _text;
};

inline QDebug operator<<(QDebug debug, const CallTurnCredentialsFailure& failure) {
    QDebugStateSaver saver(debug);
    debug.noquote() << failure.toString();
    return debug;
}

inline void PrintTo(const CallTurnCredentialsFailure& failure, std::ostream* out) {
    *out << failure.toString().toStdString();
}

// The developer texts of the failures; unlike the other call clients' texts they carry no accents.
namespace turn_texts {
inline const QString invalidCallId = QStringLiteral("Call ID invalido.");
inline const QString disconnected = QStringLiteral("Socket desconectada.");
inline const QString timeout = QStringLiteral("Tempo limite do ACK excedido.");
inline const QString transport = QStringLiteral("Falha no transporte realtime.");
inline const QString malformedAcknowledgement = QStringLiteral("ACK de credenciais TURN invalido.");
}  // namespace turn_texts

// Asks the backend for a call's TURN credentials. Fetches may overlap and are never retried or
// cached. A fetch whose connection dropped while it waited fails as disconnected even when a valid
// answer follows: credentials asked on one connection are not trusted on the next.
class CallTurnCredentialsRealtimeClient {
public:
    explicit CallTurnCredentialsRealtimeClient(std::shared_ptr<CallTurnCredentialsRealtimeTransport> transport);
    // Disposes the client if dispose() was not called: fetches in flight then fail as disconnected.
    ~CallTurnCredentialsRealtimeClient();

    CallTurnCredentialsRealtimeClient(const CallTurnCredentialsRealtimeClient&) = delete;
    CallTurnCredentialsRealtimeClient& operator=(const CallTurnCredentialsRealtimeClient&) = delete;

    // The credentials of `callId`, or CallTurnCredentialsFailure.
    QCoro::Task<CallTurnCredentials> fetch(QString callId);
    // Final: later fetches, and those still waiting, fail as disconnected. A second call returns
    // the same completed future.
    async::Future<void> dispose();
    bool isDisposed() const;

private:
    struct Core;
    static QCoro::Task<CallTurnCredentials> runFetch(std::shared_ptr<Core> core, QString callId);

    std::shared_ptr<Core> _core;
};

}  // namespace trivalo::calls
