/*
 * Sends call signaling requests over a realtime transport, turns each acknowledgement into a
 * checked result or a typed failure, and republishes the transport's inbound events as parsed
 * streams. A request passes its local checks, then emitRequest, then judgeRefusal, and last a
 * strict match of the acknowledgement's fields. The code table decides which refusals each request
 * set may meet. One disposed flag gates both requests and events, and it is set by dispose or by
 * the end of the signal source.
 */
#include "features/calls/data/call_signaling_realtime_client.h"

#include "features/calls/data/call_realtime_acknowledgement.h"
#include "features/calls/domain/direct_call_records.h"

#include <array>
#include <utility>

namespace trivalo::calls {

// ---- Transport -----------------------------------------------------------------------------------

RemoteCallSignalingRealtimeTransport::RemoteCallSignalingRealtimeTransport(
    std::shared_ptr<conversations::RemoteRealtimeDataSource> source)
    : _source(std::move(source)) {}

async::Future<Json> RemoteCallSignalingRealtimeTransport::emitWithAck(const QString& event, Json payload) {
    return _source->emitWithAck(event, std::move(payload));
}

bool RemoteCallSignalingRealtimeTransport::isConnected() const { return _source->isConnected(); }
// This is about disposal, not connection: a source that has lost its socket but is not disposed
// still counts as active.
bool RemoteCallSignalingRealtimeTransport::isSourceActive() const { return !_source->isDisposed(); }
async::Stream<RealtimeSignal> RemoteCallSignalingRealtimeTransport::connected() const { return _source->connected(); }
async::Stream<RealtimeSignal> RemoteCallSignalingRealtimeTransport::disconnected() const { return _source->disconnected(); }
async::Stream<Json> RemoteCallSignalingRealtimeTransport::signalEvents() const { return _source->callSignalEvents(); }
async::Stream<Json> RemoteCallSignalingRealtimeTransport::pairReadyEvents() const { return _source->callSignalPairReadyEvents(); }
async::Stream<Json> RemoteCallSignalingRealtimeTransport::peerRecoveryRequestedEvents() const {
    return _source->callPeerRecoveryRequestedEvents();
}

// ---- Kinds and codes -----------------------------------------------------------------------------

QString toName(CallSignalingFailureKind kind) {
    switch (kind) {
    case CallSignalingFailureKind::validation: return QStringLiteral("validation");
    case CallSignalingFailureKind::disconnected: return QStringLiteral("disconnected");
    case CallSignalingFailureKind::timeout: return QStringLiteral("timeout");
    case CallSignalingFailureKind::transport: return QStringLiteral("transport");
    case CallSignalingFailureKind::backendRejection: return QStringLiteral("backendRejection");
    case CallSignalingFailureKind::malformedAcknowledgement: return QStringLiteral("malformedAcknowledgement");
    }
    return {};
}

namespace {

// The three flags stand for the values of CallSignalingRequestSet, so a new set needs a column
// here and a case in isAcceptedBy.
struct CodeRow {
    CallSignalingErrorCode code;
    const char* wire;
    bool signal;
    bool control;
    bool subscriberReady;
};

// Every code with the request sets that may be refused with it.
constexpr std::array<CodeRow, 17> codeTable{{
    {CallSignalingErrorCode::validationError, "VALIDATION_ERROR", true, true, true},
    {CallSignalingErrorCode::callNotFound, "CALL_NOT_FOUND", true, true, true},
    {CallSignalingErrorCode::callSignalUnavailable, "CALL_SIGNAL_UNAVAILABLE", true, true, false},
    {CallSignalingErrorCode::callSignalRoleForbidden, "CALL_SIGNAL_ROLE_FORBIDDEN", true, true, false},
    {CallSignalingErrorCode::callSignalEndpointNotOwned, "CALL_SIGNAL_ENDPOINT_NOT_OWNED", true, true, false},
    {CallSignalingErrorCode::callSignalPeerUnavailable, "CALL_SIGNAL_PEER_UNAVAILABLE", true, true, false},
    {CallSignalingErrorCode::callSignalSubscriberUnavailable, "CALL_SIGNAL_SUBSCRIBER_UNAVAILABLE", false, false, true},
    {CallSignalingErrorCode::callSignalSubscriberNotOwned, "CALL_SIGNAL_SUBSCRIBER_NOT_OWNED", false, false, true},
    {CallSignalingErrorCode::callSignalGenerationConflict, "CALL_SIGNAL_GENERATION_CONFLICT", true, true, false},
    {CallSignalingErrorCode::callSignalGenerationLimit, "CALL_SIGNAL_GENERATION_LIMIT", true, true, false},
    {CallSignalingErrorCode::callMediaUnavailable, "CALL_MEDIA_UNAVAILABLE", true, false, false},
    {CallSignalingErrorCode::callMediaRevisionConflict, "CALL_MEDIA_REVISION_CONFLICT", true, false, false},
    {CallSignalingErrorCode::callMediaNegotiationConflict, "CALL_MEDIA_NEGOTIATION_CONFLICT", true, false, false},
    {CallSignalingErrorCode::callMediaNegotiationMissing, "CALL_MEDIA_NEGOTIATION_MISSING", true, false, false},
    {CallSignalingErrorCode::callMediaNegotiationOrderInvalid, "CALL_MEDIA_NEGOTIATION_ORDER_INVALID", true, false, false},
    {CallSignalingErrorCode::rateLimitExceeded, "RATE_LIMIT_EXCEEDED", true, true, false},
    {CallSignalingErrorCode::serviceUnavailable, "SERVICE_UNAVAILABLE", true, true, true},
}};

// Finds the row by position and not by searching, so the table must list the codes in the enum's
// own order without gaps. A row out of place would give a code another code's wire text and
// request sets.
const CodeRow& rowOf(CallSignalingErrorCode code) { return codeTable[static_cast<std::size_t>(code)]; }

}  // namespace

QString toWire(CallSignalingErrorCode code) { return QString::fromLatin1(rowOf(code).wire); }

std::optional<CallSignalingErrorCode> callSignalingErrorCodeFromWire(const QString& text) {
    // The match is exact, including case. A code the table does not know gives nullopt, which
    // judgeRefusal reports as a malformed acknowledgement.
    for (const CodeRow& row : codeTable) {
        if (text == QLatin1String(row.wire)) return row.code;
    }
    return std::nullopt;
}

bool isAcceptedBy(CallSignalingErrorCode code, CallSignalingRequestSet set) {
    const CodeRow& row = rowOf(code);
    switch (set) {
    case CallSignalingRequestSet::signal: return row.signal;
    case CallSignalingRequestSet::control: return row.control;
    case CallSignalingRequestSet::subscriberReady: return row.subscriberReady;
    }
    return false;
}

// ---- Requests ------------------------------------------------------------------------------------

namespace {

using formatting::findField;
using formatting::textJson;
using formatting::toQString;
namespace texts = callSignalingTexts;

CallSignalingFailure failureOf(CallSignalingFailureKind kind, const QString& message) { return CallSignalingFailure(kind, message); }
CallSignalingFailure malformed() { return failureOf(CallSignalingFailureKind::malformedAcknowledgement, texts::malformedAcknowledgement); }
CallSignalingFailure transportFailure() { return failureOf(CallSignalingFailureKind::transport, texts::transport); }

// Maps whatever the emit threw to one of three kinds, each with its fixed text, so the wording of
// the original error does not reach the caller.
CallSignalingFailure emitFailure(std::exception_ptr error) {
    switch (classifyEmitFailure(error)) {
    case RealtimeEmitFailureKind::disconnected: return failureOf(CallSignalingFailureKind::disconnected, texts::disconnected);
    case RealtimeEmitFailureKind::timeout: return failureOf(CallSignalingFailureKind::timeout, texts::timeout);
    case RealtimeEmitFailureKind::transport: break;
    }
    return transportFailure();
}

// The acknowledgement of one emit, or the emit's failure in our terms. The control requests and
// the subscriber announcement let a failure of our own type through: it already says what went
// wrong in the words the callers react to.
QCoro::Task<Json> emitRequest(std::shared_ptr<CallSignalingRealtimeTransport> transport, QString event, Json payload,
                              bool passOwnFailures) {
    // Filled by one of the handlers and translated after the try block, so both share a single
    // conversion. A successful emit has already left through co_return.
    std::exception_ptr error;
    try {
        Json acknowledgement = co_await transport->emitWithAck(event, std::move(payload));
        co_return acknowledgement;
    } catch (const CallSignalingFailure&) {
        // The call:signal requests pass false, so there even a CallSignalingFailure is classified
        // again like any other error. The remaining requests rethrow it untouched.
        if (passOwnFailures) throw;
        error = std::current_exception();
    } catch (...) {
        error = std::current_exception();
    }
    throw emitFailure(error);
}

// An acknowledgement that is not an object, or whose "ok" is false, ends the request here: a
// well-formed refusal with a code of the request's set is the server's rejection, anything else
// is malformed.
void judgeRefusal(const Json& acknowledgement, CallSignalingRequestSet set) {
    if (!acknowledgement.is_object()) throw malformed();
    // Returning here means only that this is no refusal, not that the request succeeded. Each
    // caller still has to check the exact keys and isOk.
    if (!isRefusal(acknowledgement)) return;
    const auto refusal = readBackendRefusal(acknowledgement);
    if (!refusal) throw malformed();
    const auto code = callSignalingErrorCodeFromWire(refusal->code);
    // A known code is not enough, it must also fit the request: CALL_MEDIA_UNAVAILABLE is a
    // rejection for a signal, but a generation request that gets it ends as malformed.
    if (!code || !isAcceptedBy(*code, set)) throw malformed();
    // The server's own text becomes the message, and the parsed code goes along so that callers
    // can react to it without reading the text.
    throw CallSignalingFailure(CallSignalingFailureKind::backendRejection, refusal->error, code);
}

bool isOk(const Json& acknowledgement) {
    const Json* ok = findField(acknowledgement, "ok");
    // The type is tested before get<bool>, which throws on any other type. A missing "ok", the
    // number 1 or the text "true" therefore all count as not ok.
    return ok != nullptr && ok->is_boolean() && ok->get<bool>();
}

bool isCounterValue(std::int64_t value) { return value >= 0 && value <= maxWireCounter; }

// A JSON integer of any size that is a valid generation; an integer outside the range is the
// server's fault in a way the callers tell apart from a broken acknowledgement.
std::int64_t acknowledgedGeneration(const Json& value) {
    // A number written with a fraction, such as 2.0, is a float to the JSON library and so
    // malformed, even though its value is whole.
    if (!value.is_number_integer()) throw malformed();
    // is_number_integer also holds for unsigned values, so the two storage forms are read apart.
    // Comparing as uint64 before the cast matters: 2^63 cast first would turn into a negative
    // number, while here it is refused as too large.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(maxWireCounter)) {
            throw failureOf(CallSignalingFailureKind::validation, texts::invalidPeerGeneration);
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    const auto signedValue = value.get<std::int64_t>();
    // A negative value such as -1 ends here as a validation failure, not as a malformed
    // acknowledgement.
    if (!isCounterValue(signedValue)) throw failureOf(CallSignalingFailureKind::validation, texts::invalidPeerGeneration);
    return signedValue;
}

Json callIdPayload(const QString& callId) {
    Json payload = Json::object();
    payload["callId"] = textJson(callId);
    return payload;
}

// A request refused before anything is sent, still answered as a task like every other.
template<class T>
QCoro::Task<T> failedRequest(CallSignalingFailure failure) {
    throw failure;
    // Never reached, but its presence makes this function a coroutine. The throw above is
    // therefore kept in the task and surfaces when the caller awaits it, instead of escaping from
    // the call.
    co_return T{};
}

// Succeeds only when the acknowledgement repeats the event id, peer generation and media revision
// that were sent, so an answer about another negotiation cannot pass for this one. Any difference
// is reported as malformed.
QCoro::Task<QString> sendMediaDescription(std::shared_ptr<CallSignalingRealtimeTransport> transport, QString eventId,
                                          Json payload, std::int64_t peerGeneration, std::int64_t mediaRevision) {
    const Json acknowledgement = co_await emitRequest(std::move(transport), QStringLiteral("call:signal"), std::move(payload), false);
    // Must run before the key check: a refusal carries other fields than a success, and would be
    // reported as malformed there instead of as the server's rejection.
    judgeRefusal(acknowledgement, CallSignalingRequestSet::signal);
    // The at() calls below depend on this check, since on a missing key they would throw the JSON
    // library's exception and not a CallSignalingFailure.
    if (!hasExactKeys(acknowledgement, {"ok", "eventId", "peerGeneration", "mediaRevision"}) || !isOk(acknowledgement)) {
        throw malformed();
    }
    const Json& echoedId = acknowledgement.at("eventId");
    if (!echoedId.is_string() || toQString(echoedId) != eventId) throw malformed();
    if (wireCounter(acknowledgement.at("peerGeneration")) != peerGeneration) throw malformed();
    if (!isWireMediaRevision(acknowledgement.at("mediaRevision")) || wireCounter(acknowledgement.at("mediaRevision")) != mediaRevision) {
        throw malformed();
    }
    co_return eventId;
}

// Shared by the query, the advance and the recovery request, which differ only in event and
// payload. The generation in the answer is checked for type and range but not compared with the
// expected one in the payload, so the caller has to look at what came back.
QCoro::Task<std::int64_t> sendGenerationRequest(std::shared_ptr<CallSignalingRealtimeTransport> transport, QString event, Json payload) {
    const Json acknowledgement = co_await emitRequest(std::move(transport), std::move(event), std::move(payload), true);
    judgeRefusal(acknowledgement, CallSignalingRequestSet::control);
    if (!hasExactKeys(acknowledgement, {"ok", "peerGeneration"}) || !isOk(acknowledgement)) throw malformed();
    co_return acknowledgedGeneration(acknowledgement.at("peerGeneration"));
}

}  // namespace

// Starts listening at once. The callbacks hold a bare this, so the subscriptions must not outlive
// the client, and the destructor ends them through dispose.
CallSignalingRealtimeClient::CallSignalingRealtimeClient(std::shared_ptr<CallSignalingRealtimeTransport> transport)
    : _transport(std::move(transport)) {
    _signalSubscription = _transport->signalEvents().listen(
        [this](const Json& payload) { onSignalPayload(payload); },
        [this](std::exception_ptr) {
            if (!_disposed) _signals.addError(std::make_exception_ptr(failureOf(CallSignalingFailureKind::transport, texts::signalStreamFailed)));
        },
        // Without its signal source the client has nothing left to do: it ends for good rather
        // than answering requests whose answers could never reach it.
        [this] { disposeWith(false); });
    _pairReadySubscription = _transport->pairReadyEvents().listen(
        [this](const Json& payload) { onPairReadyPayload(payload); },
        [this](std::exception_ptr) {
            // This stream also closes by itself when its source ends, while the client lives on,
            // so the disposed flag alone does not tell whether it can still take an error. The
            // signal stream needs no such test, because it closes only in disposeWith.
            if (!_disposed && !_pairReady.isClosed()) {
                _pairReady.addError(std::make_exception_ptr(failureOf(CallSignalingFailureKind::transport, texts::pairReadyStreamFailed)));
            }
        },
        [this] { _pairReady.close(); });
    _recoverySubscription = _transport->peerRecoveryRequestedEvents().listen(
        [this](const Json& payload) { onRecoveryPayload(payload); },
        [this](std::exception_ptr) {
            if (!_disposed && !_recoveryRequested.isClosed()) {
                _recoveryRequested.addError(
                    std::make_exception_ptr(failureOf(CallSignalingFailureKind::transport, texts::recoveryStreamFailed)));
            }
        },
        [this] { _recoveryRequested.close(); });
    // Passes on only the fact of the connection; what the transport's event contains is dropped.
    _connectedSubscription = _transport->connected().listen([this](const RealtimeSignal&) {
        if (!_disposed) _connected.add({});
    });
    _disconnectedSubscription = _transport->disconnected().listen([this](const RealtimeSignal&) {
        if (!_disposed) _disconnected.add({});
    });
}

CallSignalingRealtimeClient::~CallSignalingRealtimeClient() { dispose(); }

void CallSignalingRealtimeClient::onSignalPayload(const Json& payload) {
    if (_disposed) return;
    // A payload that does not parse is dropped silently: listeners get neither an event nor an
    // error, and the stream goes on.
    if (auto event = CallSignalEvent::tryParse(payload)) _signals.add(std::move(*event));
}

void CallSignalingRealtimeClient::onPairReadyPayload(const Json& payload) {
    if (_disposed || _pairReady.isClosed()) return;
    if (auto event = CallSignalingPairReadyEvent::tryParse(payload)) _pairReady.add(std::move(*event));
}

void CallSignalingRealtimeClient::onRecoveryPayload(const Json& payload) {
    if (_disposed || _recoveryRequested.isClosed()) return;
    if (auto event = CallPeerRecoveryRequestedEvent::tryParse(payload)) _recoveryRequested.add(std::move(*event));
}

QCoro::Task<QString> CallSignalingRealtimeClient::sendSignal(QString callId, CallSignal signal) {
    // Here the disposed test comes before the id check, so an ended client answers disconnected
    // even for a broken id. The control requests decide the other way round.
    if (_disposed) throw failureOf(CallSignalingFailureKind::disconnected, texts::clientDisposed);
    if (!isBackendObjectId(callId)) throw failureOf(CallSignalingFailureKind::validation, texts::invalidCallId);
    Json payload = callIdPayload(callId);
    try {
        payload["signal"] = signal.toJson();
    } catch (...) {
        // Whatever toJson throws is reported as a transport failure, and nothing has been emitted
        // by then.
        throw transportFailure();
    }
    // The transport pointer is copied into emitRequest, and nothing after this wait touches a
    // member. The client may therefore be destroyed while the acknowledgement is pending, and code
    // added below must keep to locals.
    const Json acknowledgement = co_await emitRequest(_transport, QStringLiteral("call:signal"), std::move(payload), false);
    judgeRefusal(acknowledgement, CallSignalingRequestSet::signal);
    if (!hasExactKeys(acknowledgement, {"ok", "eventId"}) || !isOk(acknowledgement)) throw malformed();
    const Json& eventId = acknowledgement.at("eventId");
    // The server chose this id, so there is nothing to compare it with and only its form can be
    // checked.
    if (!eventId.is_string() || !isSignalingEventId(eventId)) throw malformed();
    co_return toQString(eventId);
}

// Not a coroutine itself: the checks run in the call, and the waiting is left to a free coroutine
// that owns its copies. That is why a refusal is wrapped by failedRequest instead of being thrown
// here.
QCoro::Task<QString> CallSignalingRealtimeClient::sendMediaOffer(QString callId, QString eventId, CallOfferSignal signal) {
    if (_disposed) {
        return failedRequest<QString>(failureOf(CallSignalingFailureKind::disconnected, texts::clientDisposed));
    }
    // The media revision must be present because it is dereferenced below, both for the request
    // and for comparing the echo. A signal built without one, as for an ordinary offer, is
    // refused.
    if (!isBackendObjectId(callId) || !isSignalingEventId(eventId) || !signal.mediaRevision()) {
        return failedRequest<QString>(failureOf(CallSignalingFailureKind::validation, texts::invalidMediaOffer));
    }
    Json payload = callIdPayload(callId);
    // The payload takes its copy of the id before the id is moved into the task, which needs it to
    // judge the echo.
    payload["eventId"] = textJson(eventId);
    payload["signal"] = signal.toJson();
    return sendMediaDescription(_transport, std::move(eventId), std::move(payload), signal.peerGeneration(), *signal.mediaRevision());
}

// Mirrors sendMediaOffer with the same checks in the same order, so a change to one usually
// belongs in the other.
QCoro::Task<QString> CallSignalingRealtimeClient::sendMediaAnswer(QString callId, QString eventId, CallAnswerSignal signal) {
    if (_disposed) {
        return failedRequest<QString>(failureOf(CallSignalingFailureKind::disconnected, texts::clientDisposed));
    }
    if (!isBackendObjectId(callId) || !isSignalingEventId(eventId) || !signal.mediaRevision()) {
        return failedRequest<QString>(failureOf(CallSignalingFailureKind::validation, texts::invalidMediaAnswer));
    }
    Json payload = callIdPayload(callId);
    payload["eventId"] = textJson(eventId);
    payload["signal"] = signal.toJson();
    return sendMediaDescription(_transport, std::move(eventId), std::move(payload), signal.peerGeneration(), *signal.mediaRevision());
}

QCoro::Task<void> CallSignalingRealtimeClient::announceSubscriberReady(QString callId) {
    if (_disposed) throw failureOf(CallSignalingFailureKind::disconnected, texts::clientDisposed);
    if (!isBackendObjectId(callId)) throw failureOf(CallSignalingFailureKind::validation, texts::invalidCallId);
    const Json acknowledgement =
        co_await emitRequest(_transport, QStringLiteral("call:signal:subscriber-ready"), callIdPayload(callId), true);
    // This set has codes of its own: CALL_SIGNAL_SUBSCRIBER_NOT_OWNED is a rejection here but
    // malformed for the other two sets.
    judgeRefusal(acknowledgement, CallSignalingRequestSet::subscriberReady);
    // The acknowledgement carries nothing but "ok", so finishing without an exception is the whole
    // result.
    if (!hasExactKeys(acknowledgement, {"ok"}) || !isOk(acknowledgement)) throw malformed();
}

namespace {

// The local checks of the control requests come before the disposed test: a caller that passes
// a broken id learns so even from a client that has ended.
std::optional<CallSignalingFailure> controlRequestFault(bool disposed, const QString& callId,
                                                        std::optional<std::int64_t> expectedPeerGeneration) {
    if (!isBackendObjectId(callId)) return failureOf(CallSignalingFailureKind::validation, texts::invalidCallId);
    // The two queries pass nullopt and skip this check. For the advance and the recovery request 0
    // is valid and -1 is not.
    if (expectedPeerGeneration && !isCounterValue(*expectedPeerGeneration)) {
        return failureOf(CallSignalingFailureKind::validation, texts::invalidPeerGeneration);
    }
    if (disposed) return failureOf(CallSignalingFailureKind::disconnected, texts::clientDisposed);
    return std::nullopt;
}


}  // namespace

QCoro::Task<std::int64_t> CallSignalingRealtimeClient::queryPeerGeneration(QString callId) {
    if (auto fault = controlRequestFault(_disposed, callId, std::nullopt)) return failedRequest<std::int64_t>(std::move(*fault));
    return sendGenerationRequest(_transport, QStringLiteral("call:signal:generation:get"), callIdPayload(callId));
}

QCoro::Task<std::int64_t> CallSignalingRealtimeClient::advancePeerGeneration(QString callId, std::int64_t expectedPeerGeneration) {
    if (auto fault = controlRequestFault(_disposed, callId, expectedPeerGeneration)) return failedRequest<std::int64_t>(std::move(*fault));
    Json payload = callIdPayload(callId);
    // Sends the generation the caller believes to be current. A refusal with
    // CALL_SIGNAL_GENERATION_CONFLICT comes back as backendRejection carrying that code.
    payload["expectedPeerGeneration"] = expectedPeerGeneration;
    return sendGenerationRequest(_transport, QStringLiteral("call:signal:generation:advance"), std::move(payload));
}

// Has the same payload, local checks and accepted refusals as advancePeerGeneration; only the
// event name differs.
QCoro::Task<std::int64_t> CallSignalingRealtimeClient::requestPeerRecovery(QString callId, std::int64_t expectedPeerGeneration) {
    if (auto fault = controlRequestFault(_disposed, callId, expectedPeerGeneration)) return failedRequest<std::int64_t>(std::move(*fault));
    Json payload = callIdPayload(callId);
    payload["expectedPeerGeneration"] = expectedPeerGeneration;
    return sendGenerationRequest(_transport, QStringLiteral("call:signal:recovery:request"), std::move(payload));
}

QCoro::Task<std::optional<CallPeerRecoveryRequestSnapshot>> CallSignalingRealtimeClient::queryPeerRecovery(QString callId) {
    // This method is a coroutine, unlike the other control requests, so a plain throw already ends
    // up in the task.
    if (auto fault = controlRequestFault(_disposed, callId, std::nullopt)) throw std::move(*fault);
    const Json acknowledgement =
        co_await emitRequest(_transport, QStringLiteral("call:signal:recovery:get"), callIdPayload(callId), true);
    judgeRefusal(acknowledgement, CallSignalingRequestSet::control);
    if (!hasExactKeys(acknowledgement, {"ok", "recoveryRequest"}) || !isOk(acknowledgement)) throw malformed();
    const Json& request = acknowledgement.at("recoveryRequest");
    // Null is a regular answer meaning that there is no recovery request. A missing key was
    // already refused as malformed above.
    if (request.is_null()) co_return std::nullopt;
    auto snapshot = CallPeerRecoveryRequestSnapshot::tryParse(request);
    // A request that is there but cannot be read must not look like none, so it fails instead of
    // giving nullopt.
    if (!snapshot) throw malformed();
    co_return snapshot;
}

bool CallSignalingRealtimeClient::isConnected() const {
    try {
        // The flag is read first, so a disposed client does not ask its transport. An exception
        // from the transport counts as not connected.
        return !_disposed && _transport->isConnected();
    } catch (...) {
        return false;
    }
}

bool CallSignalingRealtimeClient::isSourceActive() const {
    try {
        if (_disposed) return false;
        // Kept in a local so that the flag is read after the call. Testing the flag only before it
        // would miss a disposal that happens during the call.
        const bool active = _transport->isSourceActive();
        // Asked again: reading the source may have ended this client.
        return active && !_disposed;
    } catch (...) {
        return false;
    }
}

void CallSignalingRealtimeClient::dispose() { disposeWith(true); }

void CallSignalingRealtimeClient::disposeWith(bool cancelSignalSubscription) {
    if (_disposed) return;
    // Set before anything is cancelled or closed, so a listener that calls back into the client
    // during the teardown finds it ended, and a nested dispose returns at once.
    _disposed = true;
    // Skipped when the signal source itself has ended, because this then runs inside that
    // subscription's own done callback and there is nothing left to cancel.
    if (cancelSignalSubscription) _signalSubscription.cancel();
    _pairReadySubscription.cancel();
    _recoverySubscription.cancel();
    _connectedSubscription.cancel();
    _disconnectedSubscription.cancel();
    // The outgoing streams close only after the subscriptions that feed them are cancelled, so no
    // late event meets a closed stream.
    _signals.close();
    _pairReady.close();
    _recoveryRequested.close();
    _connected.close();
    _disconnected.close();
}

}  // namespace trivalo::calls
