#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/domain/direct_call_media_state.h"
#include "features/calls/domain/direct_call_records.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Receipts of a physically applied media change: the identity of one application as this device
// reports it, the server's strict answer about it, and the client that sends "call:media:applied"
// and "call:media:applied:get". The media negotiation's acknowledgement coordinator drives them.
namespace trivalo::calls {

using conversations::RealtimeSignal;

// "^[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$": no version or variant rule and
// no capitals, so that the echo the server sends back compares as plain text.
bool isLowerCaseUuid(const QString& text);
bool isLowerCaseUuid(const Json& value);

// The identity of one physical media application. Every value is checked when it is made, so an
// operation that exists can always be sent.
class CallMediaApplicationOperation {
public:
    // The constructor's named values; `applicationContextId` stays unset until the server's
    // context is known.
    struct Fields {
        QString callId;
        QString offerEventId;
        QString answerEventId;
        QString operationId;
        std::optional<QString> applicationContextId;
        std::int64_t expectedCallRevision = 0;
        std::int64_t expectedMediaRevision = 1;
        std::int64_t peerGeneration = 0;
        DirectCallMediaMode targetMode = DirectCallMediaMode::audio;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // Throws DirectCallFormatException("Invalid application identity.") when a value breaks its
    // rule: a lower-case backend call id, lower-case UUIDs, counters in their wire range.
    explicit CallMediaApplicationOperation(Fields fields);

    const QString& callId() const { return _fields.callId; }
    const QString& offerEventId() const { return _fields.offerEventId; }
    const QString& answerEventId() const { return _fields.answerEventId; }
    const QString& operationId() const { return _fields.operationId; }
    const std::optional<QString>& applicationContextId() const { return _fields.applicationContextId; }
    std::int64_t expectedCallRevision() const { return _fields.expectedCallRevision; }
    std::int64_t expectedMediaRevision() const { return _fields.expectedMediaRevision; }
    std::int64_t peerGeneration() const { return _fields.peerGeneration; }
    DirectCallMediaMode targetMode() const { return _fields.targetMode; }
    const Fields& fields() const { return _fields; }

    // A copy bound to the server's context. A bound context never changes: another id throws
    // DirectCallFormatException("Application context cannot change."); the same id gives an
    // equal copy.
    CallMediaApplicationOperation bindContext(const QString& applicationContextId) const;

    // Nine keys in the wire order; "applicationContextId" is null while unbound.
    Json toJson() const;
    // `value` is exactly the JSON form: as many entries, every key present with an equal value
    // (numbers only as the same integer).
    bool matchesWire(const Json& value) const;

    friend bool operator==(const CallMediaApplicationOperation&, const CallMediaApplicationOperation&) = default;

private:
    Fields _fields;
};

enum class CallMediaApplicationScope { current, historical };
QString toWire(CallMediaApplicationScope scope);
std::optional<CallMediaApplicationScope> callMediaApplicationScopeFromWire(const QString& text);

enum class CallMediaApplicationOutcome {
    notRegistered,
    registered,
    duplicate,
    alreadyConverged,
    superseded,
    resolvedOtherwise,
    terminal,
    historyUnavailable,
};
QString toWire(CallMediaApplicationOutcome outcome);
std::optional<CallMediaApplicationOutcome> callMediaApplicationOutcomeFromWire(const QString& text);

enum class CallMediaApplicationConvergence { pending, converged, notConfirmed, unknown };
QString toWire(CallMediaApplicationConvergence convergence);
std::optional<CallMediaApplicationConvergence> callMediaApplicationConvergenceFromWire(const QString& text);

enum class CallMediaApplicationReceiptStatus { absent, recorded, unknown };
QString toWire(CallMediaApplicationReceiptStatus status);
std::optional<CallMediaApplicationReceiptStatus> callMediaApplicationReceiptStatusFromWire(const QString& text);

// The server's answer about one application, read strictly against the operation it answers.
struct CallMediaApplicationReply {
    std::optional<QString> applicationContextId;
    std::int64_t callRevision = 0;
    DirectCallMediaState state;
    CallMediaApplicationScope scope = CallMediaApplicationScope::current;
    CallMediaApplicationOutcome outcome = CallMediaApplicationOutcome::notRegistered;
    CallMediaApplicationReceiptStatus receiptStatus = CallMediaApplicationReceiptStatus::absent;
    CallMediaApplicationConvergence convergence = CallMediaApplicationConvergence::pending;

    // Throws DirectCallFormatException: "Invalid media application acknowledgement." for every
    // broken rule, or the media state reader's own text for a broken "state".
    static CallMediaApplicationReply fromJson(const Json& acknowledgement,
                                              const CallMediaApplicationOperation& operation);

    friend bool operator==(const CallMediaApplicationReply&, const CallMediaApplicationReply&) = default;
};

enum class CallMediaApplicationFailureKind {
    validation,
    stale,
    disconnected,
    unsupportedOrUnavailable,
    transport,
    backendRejection,
    malformedAcknowledgement,
};
QString toName(CallMediaApplicationFailureKind kind);

// The one failure of the media application client: a kind and, for a backend rejection, the
// server's code. It carries no text of its own; what() names the kind (and code) for logs only.
class CallMediaApplicationFailure : public Exception {
public:
    explicit CallMediaApplicationFailure(CallMediaApplicationFailureKind kind,
                                         std::optional<QString> code = std::nullopt);

    CallMediaApplicationFailureKind kind() const { return _kind; }
    const std::optional<QString>& code() const { return _code; }

    friend bool operator==(const CallMediaApplicationFailure& a, const CallMediaApplicationFailure& b) {
        return a._kind == b._kind && a._code == b._code;
    }

private:
    CallMediaApplicationFailureKind _kind;
    std::optional<QString> _code;
};

// Where the acknowledgement coordinator stands with one application (it publishes these).
enum class CallMediaApplicationAcknowledgementPhase {
    idle,
    resolvingContext,
    registering,
    awaitingOtherParticipant,
    converged,
    rejected,
    stale,
    historical,
    unknown,
    disposed,
};
QString toName(CallMediaApplicationAcknowledgementPhase phase);

struct CallMediaApplicationAcknowledgementSnapshot {
    CallMediaApplicationAcknowledgementPhase phase = CallMediaApplicationAcknowledgementPhase::idle;
    std::optional<CallMediaApplicationOperation> operation;
    std::optional<CallMediaApplicationReceiptStatus> receiptStatus;
    std::optional<CallMediaApplicationConvergence> convergence;
    std::optional<CallMediaApplicationScope> scope;
    std::optional<CallMediaApplicationFailure> failure;
    // "call:media:applied:get" reads and "call:media:applied" reports started for the operation.
    int passes = 0;
    int reports = 0;

    friend bool operator==(const CallMediaApplicationAcknowledgementSnapshot&,
                           const CallMediaApplicationAcknowledgementSnapshot&) = default;
};

// What the media application client needs of the realtime connection.
class CallMediaApplicationTransport {
public:
    virtual ~CallMediaApplicationTransport() = default;
    // Asks `isCurrent` immediately before emitting: a false (or throwing) answer fails the result
    // with CallMediaApplicationFailure(stale) and sends nothing. Otherwise the connection's
    // acknowledged emit, its result and failures unchanged.
    virtual async::Future<Json> emitWithAck(const QString& event, Json payload, std::function<bool()> isCurrent) = 0;
    virtual async::Stream<RealtimeSignal> connected() const = 0;
};

// Over the app's one realtime connection; holds it and nothing else.
class RemoteCallMediaApplicationTransport final : public CallMediaApplicationTransport {
public:
    explicit RemoteCallMediaApplicationTransport(std::shared_ptr<conversations::RemoteRealtimeDataSource> source);
    async::Future<Json> emitWithAck(const QString& event, Json payload, std::function<bool()> isCurrent) override;
    async::Stream<RealtimeSignal> connected() const override;

private:
    std::shared_ptr<conversations::RemoteRealtimeDataSource> _source;
};

// Reports physical media applications and reads the server's view of them. It keeps no state:
// requests may overlap, and currency is the caller's (the test given with each request is asked
// before the emit; the caller checks again after the wait). Every failure is a
// CallMediaApplicationFailure.
class CallMediaApplicationRealtimeClient {
public:
    explicit CallMediaApplicationRealtimeClient(std::shared_ptr<CallMediaApplicationTransport> transport);

    // "call:media:applied"; an operation without a context id fails with validation, sending nothing.
    QCoro::Task<CallMediaApplicationReply> applied(CallMediaApplicationOperation operation,
                                                   std::function<bool()> isCurrent);
    // "call:media:applied:get", bound or not.
    QCoro::Task<CallMediaApplicationReply> get(CallMediaApplicationOperation operation,
                                               std::function<bool()> isCurrent);
    // The connection's connect events: a pending report is reconciled on each one.
    async::Stream<RealtimeSignal> connected() const;

    const std::shared_ptr<CallMediaApplicationTransport>& transport() const { return _transport; }

private:
    std::shared_ptr<CallMediaApplicationTransport> _transport;
};

}  // namespace trivalo::calls
