#pragma once

#include "base/exception.h"
#include "base/instant.h"
#include "base/json_reading.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::calls {

using conversations::RealtimeSignal;
using formatting::Instant;
using formatting::Json;

// What the endpoint client needs of the realtime connection.
class CallEndpointRealtimeTransport {
public:
    virtual ~CallEndpointRealtimeTransport() = default;
    // The connection's acknowledged emit, its result and failures unchanged.
    virtual async::Future<Json> emitWithAck(const QString& event, Json payload) = 0;
    virtual async::Stream<RealtimeSignal> connected() const = 0;
    virtual async::Stream<RealtimeSignal> disconnected() const = 0;
    // A socket exists and reports connected.
    virtual bool isConnected() const = 0;
    // The raw "call:endpoint:ready" payloads.
    virtual async::Stream<Json> endpointReadyEvents() const = 0;
    // False once the connection is disposed: its streams never deliver again.
    virtual bool isEndpointReadySourceActive() const = 0;
};

// Over the app's one realtime connection; holds it and nothing else.
class RemoteCallEndpointRealtimeTransport final : public CallEndpointRealtimeTransport {
public:
    explicit RemoteCallEndpointRealtimeTransport(std::shared_ptr<conversations::RemoteRealtimeDataSource> source);
    async::Future<Json> emitWithAck(const QString& event, Json payload) override;
    async::Stream<RealtimeSignal> connected() const override;
    async::Stream<RealtimeSignal> disconnected() const override;
    bool isConnected() const override;
    async::Stream<Json> endpointReadyEvents() const override;
    bool isEndpointReadySourceActive() const override;

private:
    std::shared_ptr<conversations::RemoteRealtimeDataSource> _source;
};

// The codes the backend may refuse an endpoint request with.
enum class CallEndpointErrorCode {
    validationError,
    callNotFound,
    callEndpointUnavailable,
    callEndpointAlreadyClaimed,
    callEndpointNotOwned,
    serviceUnavailable,
};
QString toWire(CallEndpointErrorCode code);
std::optional<CallEndpointErrorCode> callEndpointErrorCodeFromWire(const QString& wire);
QString toName(CallEndpointErrorCode code);

enum class CallEndpointFailureKind {
    validation,
    disconnected,
    timeout,
    transport,
    backendRejection,
    malformedAcknowledgement,
    readiness,
};
QString toName(CallEndpointFailureKind kind);

// The one failure of the endpoint client and of the lease controller built on it.
class CallEndpointFailure : public Exception {
public:
    // `code` only for a backend rejection, whose message is the server's own text.
    CallEndpointFailure(CallEndpointFailureKind kind, std::optional<CallEndpointErrorCode> code, QString message)
        : Exception(std::move(message)), _kind(kind), _code(code) {}
    // A failure with the fixed text of its kind ("Socket desconectada.", ...).
    explicit CallEndpointFailure(CallEndpointFailureKind kind);

    CallEndpointFailureKind kind() const { return _kind; }
    const std::optional<CallEndpointErrorCode>& code() const { return _code; }
    // "CallEndpointFailure(kind, message)", for logs.
    QString toString() const;

    // The fixed text of a kind; a backend rejection has none of its own (empty).
    static QString defaultMessage(CallEndpointFailureKind kind);

    friend bool operator==(const CallEndpointFailure& a, const CallEndpointFailure& b) {
        return a._kind == b._kind && a._code == b._code && a.message() == b.message();
    }

private:
    CallEndpointFailureKind _kind;
    std::optional<CallEndpointErrorCode> _code;
};

// What a claim or a renewal grants: the lease holds until this instant (it may already be past).
struct CallEndpointLease {
    Instant leaseExpiresAt;
    friend bool operator==(const CallEndpointLease&, const CallEndpointLease&) = default;
};

// "call:endpoint:ready": both participants hold their endpoints for this call.
struct CallEndpointPairReadyEvent {
    QString callId;
    // Exactly {"callId": <backend id>}; anything else is none.
    static std::optional<CallEndpointPairReadyEvent> fromJson(const Json& payload);
};

// The endpoint requests of a call and the wait for pair readiness. No retries: the lease
// controller decides what a failure means.
class CallEndpointRealtimeClient {
public:
    explicit CallEndpointRealtimeClient(std::shared_ptr<CallEndpointRealtimeTransport> transport);
    ~CallEndpointRealtimeClient();

    CallEndpointRealtimeClient(const CallEndpointRealtimeClient&) = delete;
    CallEndpointRealtimeClient& operator=(const CallEndpointRealtimeClient&) = delete;

    // Each fails with CallEndpointFailure; nothing is sent after disposal or for a bad call id.
    QCoro::Task<CallEndpointLease> claim(QString callId);
    QCoro::Task<CallEndpointLease> renew(QString callId);
    QCoro::Task<void> release(QString callId);

    // Completes when "call:endpoint:ready" arrives for `callId`, or fails with `readiness`. The
    // subscription exists when this returns, so an event that beats the claim's acknowledgement
    // still counts. The wait is latched: asking again for the same call answers the same wait
    // (pending, done or failed) until a reset. Throws CallEndpointFailure (`readiness` when
    // disposed or when a wait for another call exists, `validation` for a bad id).
    async::Future<void> beginEndpointPairReadiness(const QString& callId);
    // Forgets the wait; a pending one fails with `failure` when given (and stays pending otherwise).
    void resetEndpointPairReadiness(std::optional<CallEndpointFailure> failure = std::nullopt);
    // Forgets the wait only when it has already completed, so a pending wait can serve a re-claim.
    void invalidateLatchedEndpointPairReadiness();
    // The call id of the stored wait, if any.
    std::optional<QString> endpointPairReadinessCallId() const;

    bool isConnected() const;
    bool isDisposed() const { return _disposed; }
    async::Stream<RealtimeSignal> connected() const { return _transport->connected(); }
    async::Stream<RealtimeSignal> disconnected() const { return _transport->disconnected(); }

    // Fails a pending readiness wait with `readiness`; every later request fails at once.
    void dispose();

private:
    struct ReadinessWait {
        QString callId;
        async::Completer<void> completion;
        async::ScopedSubscription subscription;
    };

    QCoro::Task<Json> send(QString event, QString callId);
    void onEndpointReady(std::uint64_t generation, const Json& payload);
    void failReadiness(std::uint64_t generation);

    std::shared_ptr<CallEndpointRealtimeTransport> _transport;
    std::unique_ptr<ReadinessWait> _readiness;
    std::uint64_t _readinessGeneration = 0;
    bool _disposed = false;
};

}  // namespace trivalo::calls
