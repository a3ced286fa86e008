#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_signal.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::calls {

using conversations::RealtimeSignal;

// What the signaling client needs of the realtime connection.
class CallSignalingRealtimeTransport {
public:
    virtual ~CallSignalingRealtimeTransport() = default;
    // The connection's acknowledged emit, its result and failures unchanged.
    virtual async::Future<Json> emitWithAck(const QString& event, Json payload) = 0;
    // A socket exists and reports connected.
    virtual bool isConnected() const = 0;
    // The connection itself has not been disposed.
    virtual bool isSourceActive() const = 0;
    virtual async::Stream<RealtimeSignal> connected() const = 0;
    virtual async::Stream<RealtimeSignal> disconnected() const = 0;
    // The raw payloads of "call:signal", "call:signal:pair-ready" and
    // "call:signal:recovery:requested".
    virtual async::Stream<Json> signalEvents() const = 0;
    virtual async::Stream<Json> pairReadyEvents() const = 0;
    virtual async::Stream<Json> peerRecoveryRequestedEvents() const = 0;
};

// Over the app's one realtime connection; holds it and nothing else.
class RemoteCallSignalingRealtimeTransport final : public CallSignalingRealtimeTransport {
public:
    explicit RemoteCallSignalingRealtimeTransport(std::shared_ptr<conversations::RemoteRealtimeDataSource> source);
    async::Future<Json> emitWithAck(const QString& event, Json payload) override;
    bool isConnected() const override;
    bool isSourceActive() const override;
    async::Stream<RealtimeSignal> connected() const override;
    async::Stream<RealtimeSignal> disconnected() const override;
    async::Stream<Json> signalEvents() const override;
    async::Stream<Json> pairReadyEvents() const override;
    async::Stream<Json> peerRecoveryRequestedEvents() const override;

private:
    std::shared_ptr<conversations::RemoteRealtimeDataSource> _source;
};

enum class CallSignalingFailureKind { validation, disconnected, timeout, transport, backendRejection, malformedAcknowledgement };
QString toName(CallSignalingFailureKind kind);

enum class CallSignalingErrorCode {
    validationError,
    callNotFound,
    callSignalUnavailable,
    callSignalRoleForbidden,
    callSignalEndpointNotOwned,
    callSignalPeerUnavailable,
    callSignalSubscriberUnavailable,
    callSignalSubscriberNotOwned,
    callSignalGenerationConflict,
    callSignalGenerationLimit,
    callMediaUnavailable,
    callMediaRevisionConflict,
    callMediaNegotiationConflict,
    callMediaNegotiationMissing,
    callMediaNegotiationOrderInvalid,
    rateLimitExceeded,
    serviceUnavailable,
};
QString toWire(CallSignalingErrorCode code);  // "VALIDATION_ERROR", …
std::optional<CallSignalingErrorCode> callSignalingErrorCodeFromWire(const QString& text);

// Which requests may be refused with which codes: a code outside its request's set is not a
// refusal the server could have meant, so the acknowledgement is malformed.
enum class CallSignalingRequestSet {
    signal,           // "call:signal", plain and media
    control,          // generation and recovery requests
    subscriberReady,  // "call:signal:subscriber-ready"
};
bool isAcceptedBy(CallSignalingErrorCode code, CallSignalingRequestSet set);

namespace callSignalingTexts {
inline const QString invalidCallId = QStringLiteral("Call ID inválido.");
inline const QString invalidPeerGeneration = QStringLiteral("Geração de peer inválida.");
inline const QString invalidMediaOffer = QStringLiteral("Identidade da media offer inválida.");
inline const QString invalidMediaAnswer = QStringLiteral("Identidade da media answer inválida.");
inline const QString disconnected = QStringLiteral("Socket desconectada.");
inline const QString clientDisposed = QStringLiteral("Cliente de signaling encerrado.");
inline const QString timeout = QStringLiteral("Tempo limite do ACK excedido.");
inline const QString transport = QStringLiteral("Falha no transporte realtime.");
inline const QString malformedAcknowledgement = QStringLiteral("ACK de signaling inválido.");
inline const QString signalStreamFailed = QStringLiteral("Fluxo de signaling falhou.");
inline const QString pairReadyStreamFailed = QStringLiteral("Fluxo de readiness de signaling falhou.");
inline const QString recoveryStreamFailed = QStringLiteral("Fluxo de recovery de signaling falhou.");
}  // namespace callSignalingTexts

class CallSignalingFailure : public Exception {
public:
    CallSignalingFailure(CallSignalingFailureKind kind, QString message, std::optional<CallSignalingErrorCode> code = std::nullopt)
        : Exception(std::move(message)), _kind(kind), _code(code) {}
    CallSignalingFailureKind kind() const { return _kind; }
    // Only for backend rejections.
    const std::optional<CallSignalingErrorCode>& code() const { return _code; }

private:
    CallSignalingFailureKind _kind;
    std::optional<CallSignalingErrorCode> _code;
};

// Sends a call's signals and its signaling control requests, and republishes the parsed inbound
// signaling events. Requests keep no state here: they may overlap, and ordering them is the
// callers' business. Every request fails with CallSignalingFailure. Once disposed (by dispose, or
// because the connection's "call:signal" stream ended) every request fails at once and nothing is
// forwarded.
class CallSignalingRealtimeClient {
public:
    explicit CallSignalingRealtimeClient(std::shared_ptr<CallSignalingRealtimeTransport> transport);
    ~CallSignalingRealtimeClient();

    CallSignalingRealtimeClient(const CallSignalingRealtimeClient&) = delete;
    CallSignalingRealtimeClient& operator=(const CallSignalingRealtimeClient&) = delete;

    // "call:signal" {"callId", "signal"}: the server's event id.
    QCoro::Task<QString> sendSignal(QString callId, CallSignal signal);
    // "call:signal" {"callId", "eventId", "signal"} for a signal with a media revision: the event
    // id, once the server echoed it with the signal's generation and media revision.
    QCoro::Task<QString> sendMediaOffer(QString callId, QString eventId, CallOfferSignal signal);
    QCoro::Task<QString> sendMediaAnswer(QString callId, QString eventId, CallAnswerSignal signal);
    // "call:signal:subscriber-ready" {"callId"}.
    QCoro::Task<void> announceSubscriberReady(QString callId);
    // "call:signal:generation:get": the server's peer generation.
    QCoro::Task<std::int64_t> queryPeerGeneration(QString callId);
    // "call:signal:generation:advance": the new peer generation.
    QCoro::Task<std::int64_t> advancePeerGeneration(QString callId, std::int64_t expectedPeerGeneration);
    // "call:signal:recovery:request": the peer generation.
    QCoro::Task<std::int64_t> requestPeerRecovery(QString callId, std::int64_t expectedPeerGeneration);
    // "call:signal:recovery:get": the pending request, or none.
    QCoro::Task<std::optional<CallPeerRecoveryRequestSnapshot>> queryPeerRecovery(QString callId);

    // Broadcast streams; an inbound stream's failure arrives as a `transport` CallSignalingFailure
    // error event and the stream stays open.
    // The parsed "call:signal" events (named so because `signals` is a Qt keyword).
    async::Stream<CallSignalEvent> signalEvents() const { return _signals.stream(); }
    async::Stream<CallSignalingPairReadyEvent> pairReadyEvents() const { return _pairReady.stream(); }
    async::Stream<CallPeerRecoveryRequestedEvent> recoveryRequestedEvents() const { return _recoveryRequested.stream(); }
    async::Stream<RealtimeSignal> connected() const { return _connected.stream(); }
    async::Stream<RealtimeSignal> disconnected() const { return _disconnected.stream(); }

    bool isConnected() const;
    bool isPairReadySourceActive() const { return isSourceActive(); }
    bool isInboundSourceActive() const { return isSourceActive(); }
    bool isDisposed() const { return _disposed; }

    // Final; the second call does nothing.
    void dispose();

private:
    bool isSourceActive() const;
    void disposeWith(bool cancelSignalSubscription);
    void onSignalPayload(const Json& payload);
    void onPairReadyPayload(const Json& payload);
    void onRecoveryPayload(const Json& payload);

    std::shared_ptr<CallSignalingRealtimeTransport> _transport;
    bool _disposed = false;
    async::StreamController<CallSignalEvent> _signals{async::StreamController<CallSignalEvent>::Delivery::Synchronous};
    async::StreamController<CallSignalingPairReadyEvent> _pairReady{
        async::StreamController<CallSignalingPairReadyEvent>::Delivery::Synchronous};
    async::StreamController<CallPeerRecoveryRequestedEvent> _recoveryRequested{
        async::StreamController<CallPeerRecoveryRequestedEvent>::Delivery::Synchronous};
    async::StreamController<RealtimeSignal> _connected{async::StreamController<RealtimeSignal>::Delivery::Synchronous};
    async::StreamController<RealtimeSignal> _disconnected{async::StreamController<RealtimeSignal>::Delivery::Synchronous};
    async::ScopedSubscription _signalSubscription;
    async::ScopedSubscription _pairReadySubscription;
    async::ScopedSubscription _recoverySubscription;
    async::ScopedSubscription _connectedSubscription;
    async::ScopedSubscription _disconnectedSubscription;
};

}  // namespace trivalo::calls
