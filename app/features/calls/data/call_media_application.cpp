#include "features/calls/data/call_media_application.h"

#include "features/calls/data/call_realtime_acknowledgement.h"

#include <QRegularExpression>

#include <array>
#include <string_view>
#include <utility>

namespace trivalo::calls {

namespace {

const QString invalidIdentityText = QStringLiteral("Invalid application identity.");
const QString contextChangeText = QStringLiteral("Application context cannot change.");
const QString invalidReplyText = QStringLiteral("Invalid media application acknowledgement.");

const QString appliedEvent = QStringLiteral("call:media:applied");
const QString appliedGetEvent = QStringLiteral("call:media:applied:get");

// The codes a refusal of either request may carry; any other makes the refusal malformed.
constexpr std::array<std::string_view, 9> refusalCodes = {
    "VALIDATION_ERROR",
    "CALL_NOT_FOUND",
    "CALL_MEDIA_APPLIED_NOT_READY",
    "CALL_MEDIA_APPLIED_CONTEXT_STALE",
    "CALL_MEDIA_APPLIED_IDEMPOTENCY_CONFLICT",
    "CALL_MEDIA_APPLIED_ENDPOINT_NOT_OWNED",
    "CALL_MEDIA_APPLIED_HISTORY_LIMIT",
    "CALL_MEDIA_APPLIED_UNAVAILABLE",
    "SERVICE_UNAVAILABLE",
};

bool isRefusalCode(const QString& code) {
    const std::string utf8 = code.toStdString();
    for (const auto known : refusalCodes) {
        if (utf8 == known) {
            return true;
        }
    }
    return false;
}

bool inRange(std::int64_t value, std::int64_t minimum) { return value >= minimum && value <= maxWireCounter; }

[[noreturn]] void refuseReply() { throw DirectCallFormatException(invalidReplyText); }

void require(bool condition) {
    if (!condition) {
        refuseReply();
    }
}

// A wire echo must carry the very value sent: an integer only as that integer (3.0 is not 3),
// a text as that text, null as null.
bool sameWireValue(const Json& sent, const Json& echoed) {
    if (sent.is_number()) {
        const auto expected = formatting::integerValue(sent);
        const auto actual = formatting::integerValue(echoed);
        return expected && actual && *expected == *actual;
    }
    return sent == echoed;
}

std::optional<QString> textOf(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return formatting::toQString(value);
}

template <class Enum>
Enum readMember(const Json& object, const char* key, std::optional<Enum> (*fromWire)(const QString&)) {
    const auto text = textOf(object.at(key));
    require(text.has_value());
    const auto member = fromWire(*text);
    require(member.has_value());
    return *member;
}

}  // namespace

bool isLowerCaseUuid(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$"));
    // `$` would also match before a final line feed; the length pins the whole text.
    return text.size() == 36 && pattern.match(text).hasMatch();
}

bool isLowerCaseUuid(const Json& value) {
    const auto text = textOf(value);
    return text && isLowerCaseUuid(*text);
}

// ---- Operation -----------------------------------------------------------------------------------

CallMediaApplicationOperation::CallMediaApplicationOperation(Fields fields) : _fields(std::move(fields)) {
    const bool valid = isBackendObjectId(_fields.callId) && _fields.callId == _fields.callId.toLower()
        && isLowerCaseUuid(_fields.offerEventId) && isLowerCaseUuid(_fields.answerEventId)
        && isLowerCaseUuid(_fields.operationId)
        && (!_fields.applicationContextId || isLowerCaseUuid(*_fields.applicationContextId))
        && inRange(_fields.expectedCallRevision, 0) && inRange(_fields.expectedMediaRevision, 1)
        && inRange(_fields.peerGeneration, 0);
    if (!valid) {
        throw DirectCallFormatException(invalidIdentityText);
    }
}

CallMediaApplicationOperation CallMediaApplicationOperation::bindContext(const QString& applicationContextId) const {
    if (_fields.applicationContextId && *_fields.applicationContextId != applicationContextId) {
        throw DirectCallFormatException(contextChangeText);
    }
    Fields bound = _fields;
    bound.applicationContextId = applicationContextId;
    return CallMediaApplicationOperation(std::move(bound));
}

Json CallMediaApplicationOperation::toJson() const {
    Json json = Json::object();
    json["callId"] = formatting::textJson(_fields.callId);
    json["expectedCallRevision"] = _fields.expectedCallRevision;
    json["expectedMediaRevision"] = _fields.expectedMediaRevision;
    json["peerGeneration"] = _fields.peerGeneration;
    json["targetMode"] = formatting::textJson(toWire(_fields.targetMode));
    json["offerEventId"] = formatting::textJson(_fields.offerEventId);
    json["answerEventId"] = formatting::textJson(_fields.answerEventId);
    json["operationId"] = formatting::textJson(_fields.operationId);
    json["applicationContextId"] =
        _fields.applicationContextId ? formatting::textJson(*_fields.applicationContextId) : Json(nullptr);
    return json;
}

bool CallMediaApplicationOperation::matchesWire(const Json& value) const {
    const Json expected = toJson();
    if (!value.is_object() || value.size() != expected.size()) {
        return false;
    }
    for (const auto& [key, sent] : expected.items()) {
        const auto found = value.find(key);
        if (found == value.end() || !sameWireValue(sent, *found)) {
            return false;
        }
    }
    return true;
}

// ---- Enumerations --------------------------------------------------------------------------------

QString toWire(CallMediaApplicationScope scope) {
    switch (scope) {
    case CallMediaApplicationScope::current: return QStringLiteral("current");
    case CallMediaApplicationScope::historical: return QStringLiteral("historical");
    }
    return {};
}

std::optional<CallMediaApplicationScope> callMediaApplicationScopeFromWire(const QString& text) {
    for (auto scope : {CallMediaApplicationScope::current, CallMediaApplicationScope::historical}) {
        if (toWire(scope) == text) return scope;
    }
    return std::nullopt;
}

QString toWire(CallMediaApplicationOutcome outcome) {
    switch (outcome) {
    case CallMediaApplicationOutcome::notRegistered: return QStringLiteral("notRegistered");
    case CallMediaApplicationOutcome::registered: return QStringLiteral("registered");
    case CallMediaApplicationOutcome::duplicate: return QStringLiteral("duplicate");
    case CallMediaApplicationOutcome::alreadyConverged: return QStringLiteral("alreadyConverged");
    case CallMediaApplicationOutcome::superseded: return QStringLiteral("superseded");
    case CallMediaApplicationOutcome::resolvedOtherwise: return QStringLiteral("resolvedOtherwise");
    case CallMediaApplicationOutcome::terminal: return QStringLiteral("terminal");
    case CallMediaApplicationOutcome::historyUnavailable: return QStringLiteral("historyUnavailable");
    }
    return {};
}

std::optional<CallMediaApplicationOutcome> callMediaApplicationOutcomeFromWire(const QString& text) {
    for (auto outcome : {CallMediaApplicationOutcome::notRegistered, CallMediaApplicationOutcome::registered,
                         CallMediaApplicationOutcome::duplicate, CallMediaApplicationOutcome::alreadyConverged,
                         CallMediaApplicationOutcome::superseded, CallMediaApplicationOutcome::resolvedOtherwise,
                         CallMediaApplicationOutcome::terminal, CallMediaApplicationOutcome::historyUnavailable}) {
        if (toWire(outcome) == text) return outcome;
    }
    return std::nullopt;
}

QString toWire(CallMediaApplicationConvergence convergence) {
    switch (convergence) {
    case CallMediaApplicationConvergence::pending: return QStringLiteral("pending");
    case CallMediaApplicationConvergence::converged: return QStringLiteral("converged");
    case CallMediaApplicationConvergence::notConfirmed: return QStringLiteral("notConfirmed");
    case CallMediaApplicationConvergence::unknown: return QStringLiteral("unknown");
    }
    return {};
}

std::optional<CallMediaApplicationConvergence> callMediaApplicationConvergenceFromWire(const QString& text) {
    for (auto convergence : {CallMediaApplicationConvergence::pending, CallMediaApplicationConvergence::converged,
                             CallMediaApplicationConvergence::notConfirmed, CallMediaApplicationConvergence::unknown}) {
        if (toWire(convergence) == text) return convergence;
    }
    return std::nullopt;
}

QString toWire(CallMediaApplicationReceiptStatus status) {
    switch (status) {
    case CallMediaApplicationReceiptStatus::absent: return QStringLiteral("absent");
    case CallMediaApplicationReceiptStatus::recorded: return QStringLiteral("recorded");
    case CallMediaApplicationReceiptStatus::unknown: return QStringLiteral("unknown");
    }
    return {};
}

std::optional<CallMediaApplicationReceiptStatus> callMediaApplicationReceiptStatusFromWire(const QString& text) {
    for (auto status : {CallMediaApplicationReceiptStatus::absent, CallMediaApplicationReceiptStatus::recorded,
                        CallMediaApplicationReceiptStatus::unknown}) {
        if (toWire(status) == text) return status;
    }
    return std::nullopt;
}

QString toName(CallMediaApplicationFailureKind kind) {
    switch (kind) {
    case CallMediaApplicationFailureKind::validation: return QStringLiteral("validation");
    case CallMediaApplicationFailureKind::stale: return QStringLiteral("stale");
    case CallMediaApplicationFailureKind::disconnected: return QStringLiteral("disconnected");
    case CallMediaApplicationFailureKind::unsupportedOrUnavailable: return QStringLiteral("unsupportedOrUnavailable");
    case CallMediaApplicationFailureKind::transport: return QStringLiteral("transport");
    case CallMediaApplicationFailureKind::backendRejection: return QStringLiteral("backendRejection");
    case CallMediaApplicationFailureKind::malformedAcknowledgement: return QStringLiteral("malformedAcknowledgement");
    }
    return {};
}

QString toName(CallMediaApplicationAcknowledgementPhase phase) {
    switch (phase) {
    case CallMediaApplicationAcknowledgementPhase::idle: return QStringLiteral("idle");
    case CallMediaApplicationAcknowledgementPhase::resolvingContext: return QStringLiteral("resolvingContext");
    case CallMediaApplicationAcknowledgementPhase::registering: return QStringLiteral("registering");
    case CallMediaApplicationAcknowledgementPhase::awaitingOtherParticipant:
        return QStringLiteral("awaitingOtherParticipant");
    case CallMediaApplicationAcknowledgementPhase::converged: return QStringLiteral("converged");
    case CallMediaApplicationAcknowledgementPhase::rejected: return QStringLiteral("rejected");
    case CallMediaApplicationAcknowledgementPhase::stale: return QStringLiteral("stale");
    case CallMediaApplicationAcknowledgementPhase::historical: return QStringLiteral("historical");
    case CallMediaApplicationAcknowledgementPhase::unknown: return QStringLiteral("unknown");
    case CallMediaApplicationAcknowledgementPhase::disposed: return QStringLiteral("disposed");
    }
    return {};
}

// ---- Failure -------------------------------------------------------------------------------------

namespace {

QString describeFailure(CallMediaApplicationFailureKind kind, const std::optional<QString>& code) {
    QString text = QStringLiteral("CallMediaApplicationFailure(") + toName(kind);
    if (code) {
        text += QStringLiteral(", ") + *code;
    }
    return text + QLatin1Char(')');
}

}  // namespace

CallMediaApplicationFailure::CallMediaApplicationFailure(CallMediaApplicationFailureKind kind,
                                                         std::optional<QString> code)
    : Exception(describeFailure(kind, code)), _kind(kind), _code(std::move(code)) {}

// ---- Reply ---------------------------------------------------------------------------------------

CallMediaApplicationReply CallMediaApplicationReply::fromJson(const Json& acknowledgement,
                                                              const CallMediaApplicationOperation& operation) {
    require(hasExactKeys(acknowledgement, {"ok", "operation", "applicationContextId", "callRevision", "state",
                                           "scope", "outcome", "receipt", "convergence"}));
    require(acknowledgement.at("ok") == Json(true));
    require(operation.matchesWire(acknowledgement.at("operation")));

    const Json& revision = acknowledgement.at("callRevision");
    require(isWireCounter(revision));
    const std::int64_t callRevision = *wireCounter(revision);
    require(callRevision >= operation.expectedCallRevision());

    const Json& context = acknowledgement.at("applicationContextId");
    std::optional<QString> contextId;
    if (!context.is_null()) {
        require(isLowerCaseUuid(context));
        contextId = formatting::toQString(context);
        require(!operation.applicationContextId() || *operation.applicationContextId() == *contextId);
    }

    // The media state reader's own failures end the read with their own texts.
    DirectCallMediaState state = DirectCallMediaState::fromJson(acknowledgement.at("state"));
    require(state.callId == operation.callId());

    const auto scope = readMember(acknowledgement, "scope", &callMediaApplicationScopeFromWire);
    const auto outcome = readMember(acknowledgement, "outcome", &callMediaApplicationOutcomeFromWire);
    const auto convergence = readMember(acknowledgement, "convergence", &callMediaApplicationConvergenceFromWire);

    const Json& receipt = acknowledgement.at("receipt");
    require(hasExactKeys(receipt, {"status", "operationId", "acceptedAt"}));
    const auto receiptStatus = readMember(receipt, "status", &callMediaApplicationReceiptStatusFromWire);
    if (receiptStatus == CallMediaApplicationReceiptStatus::recorded) {
        require(isLowerCaseUuid(receipt.at("operationId")));
        const auto acceptedAt = textOf(receipt.at("acceptedAt"));
        require(acceptedAt && acceptedAt->endsWith(QLatin1Char('Z'))
                && Instant::parseIso8601(*acceptedAt).has_value());
        require(contextId.has_value());
    } else {
        require(receipt.at("operationId").is_null() && receipt.at("acceptedAt").is_null());
    }

    if (convergence == CallMediaApplicationConvergence::converged) {
        require(contextId && receiptStatus == CallMediaApplicationReceiptStatus::recorded);
    }

    if (scope == CallMediaApplicationScope::current) {
        require(contextId && callRevision == operation.expectedCallRevision()
                && state.mediaRevision == operation.expectedMediaRevision()
                && state.mediaMode == operation.targetMode());
        const bool pendingOnOtherDevice = convergence == CallMediaApplicationConvergence::pending
            && state.mediaRevision == state.appliedMediaRevision + 1 && state.transition
            && state.transition->status == DirectCallMediaTransitionStatus::accepted
            && state.transition->targetMode == operation.targetMode();
        const bool converged = convergence == CallMediaApplicationConvergence::converged
            && state.mediaRevision == state.appliedMediaRevision && !state.transition;
        require(pendingOnOtherDevice || converged);
    }

    const bool current = scope == CallMediaApplicationScope::current;
    const bool historical = scope == CallMediaApplicationScope::historical;
    switch (outcome) {
    case CallMediaApplicationOutcome::notRegistered:
        require(current && receiptStatus == CallMediaApplicationReceiptStatus::absent);
        break;
    case CallMediaApplicationOutcome::registered:
    case CallMediaApplicationOutcome::duplicate:
        require(current && receiptStatus == CallMediaApplicationReceiptStatus::recorded);
        break;
    case CallMediaApplicationOutcome::alreadyConverged:
        require(convergence == CallMediaApplicationConvergence::converged);
        break;
    case CallMediaApplicationOutcome::superseded:
        require(historical && convergence == CallMediaApplicationConvergence::unknown);
        break;
    case CallMediaApplicationOutcome::resolvedOtherwise:
    case CallMediaApplicationOutcome::terminal:
        require(historical && convergence == CallMediaApplicationConvergence::notConfirmed);
        break;
    case CallMediaApplicationOutcome::historyUnavailable:
        require(!contextId && historical && receiptStatus == CallMediaApplicationReceiptStatus::unknown
                && convergence == CallMediaApplicationConvergence::unknown);
        break;
    }

    CallMediaApplicationReply reply;
    reply.applicationContextId = std::move(contextId);
    reply.callRevision = callRevision;
    reply.state = std::move(state);
    reply.scope = scope;
    reply.outcome = outcome;
    reply.receiptStatus = receiptStatus;
    reply.convergence = convergence;
    return reply;
}

// ---- Transport -----------------------------------------------------------------------------------

namespace {

bool stillCurrent(const std::function<bool()>& isCurrent) {
    if (!isCurrent) {
        return false;
    }
    try {
        return isCurrent();
    } catch (...) {
        return false;
    }
}

std::exception_ptr staleFailure() {
    return std::make_exception_ptr(CallMediaApplicationFailure(CallMediaApplicationFailureKind::stale));
}

}  // namespace

RemoteCallMediaApplicationTransport::RemoteCallMediaApplicationTransport(
    std::shared_ptr<conversations::RemoteRealtimeDataSource> source)
    : _source(std::move(source)) {}

async::Future<Json> RemoteCallMediaApplicationTransport::emitWithAck(const QString& event, Json payload,
                                                                     std::function<bool()> isCurrent) {
    if (!stillCurrent(isCurrent)) {
        return async::Future<Json>::failed(staleFailure());
    }
    return _source->emitWithAck(event, std::move(payload));
}

async::Stream<RealtimeSignal> RemoteCallMediaApplicationTransport::connected() const { return _source->connected(); }

// ---- Client --------------------------------------------------------------------------------------

namespace {

CallMediaApplicationFailure failureOfEmit(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CallMediaApplicationFailure& failure) {
        return failure;
    } catch (...) {
    }
    switch (classifyEmitFailure(error)) {
    case RealtimeEmitFailureKind::disconnected:
        return CallMediaApplicationFailure(CallMediaApplicationFailureKind::disconnected);
    case RealtimeEmitFailureKind::timeout:
        // A backend without media receipts never answers; the caller treats it as unavailable.
        return CallMediaApplicationFailure(CallMediaApplicationFailureKind::unsupportedOrUnavailable);
    case RealtimeEmitFailureKind::transport: break;
    }
    return CallMediaApplicationFailure(CallMediaApplicationFailureKind::transport);
}

CallMediaApplicationReply readAcknowledgement(const Json& acknowledgement,
                                              const CallMediaApplicationOperation& operation) {
    if (isRefusal(acknowledgement)) {
        const auto refusal = readBackendRefusal(acknowledgement);
        if (refusal && isRefusalCode(refusal->code)) {
            throw CallMediaApplicationFailure(CallMediaApplicationFailureKind::backendRejection, refusal->code);
        }
        throw CallMediaApplicationFailure(CallMediaApplicationFailureKind::malformedAcknowledgement);
    }
    try {
        return CallMediaApplicationReply::fromJson(acknowledgement, operation);
    } catch (...) {
        throw CallMediaApplicationFailure(CallMediaApplicationFailureKind::malformedAcknowledgement);
    }
}

// A free coroutine holding its own transport: the client may be gone by the time the server answers.
QCoro::Task<CallMediaApplicationReply> exchange(std::shared_ptr<CallMediaApplicationTransport> transport,
                                                QString event, CallMediaApplicationOperation operation,
                                                std::function<bool()> isCurrent) {
    if (!stillCurrent(isCurrent)) {
        throw CallMediaApplicationFailure(CallMediaApplicationFailureKind::stale);
    }
    std::optional<Json> acknowledgement;
    std::exception_ptr emitError;
    try {
        acknowledgement = co_await transport->emitWithAck(event, operation.toJson(), std::move(isCurrent));
    } catch (...) {
        emitError = std::current_exception();
    }
    if (emitError) {
        throw failureOfEmit(emitError);
    }
    co_return readAcknowledgement(*acknowledgement, operation);
}

}  // namespace

CallMediaApplicationRealtimeClient::CallMediaApplicationRealtimeClient(
    std::shared_ptr<CallMediaApplicationTransport> transport)
    : _transport(std::move(transport)) {}

QCoro::Task<CallMediaApplicationReply> CallMediaApplicationRealtimeClient::applied(
    CallMediaApplicationOperation operation, std::function<bool()> isCurrent) {
    if (!operation.applicationContextId()) {
        throw CallMediaApplicationFailure(CallMediaApplicationFailureKind::validation);
    }
    co_return co_await exchange(_transport, appliedEvent, std::move(operation), std::move(isCurrent));
}

QCoro::Task<CallMediaApplicationReply> CallMediaApplicationRealtimeClient::get(CallMediaApplicationOperation operation,
                                                                               std::function<bool()> isCurrent) {
    co_return co_await exchange(_transport, appliedGetEvent, std::move(operation), std::move(isCurrent));
}

async::Stream<RealtimeSignal> CallMediaApplicationRealtimeClient::connected() const { return _transport->connected(); }

}  // namespace trivalo::calls
