/*
 * Turns the screen share's control operations into acknowledged emits and reads the answer back as
 * a CallScreenState or a CallScreenFailure. The operations meet in send, which joins the context's
 * fields with the operation's own, emits "call:screen:" plus the operation and hands the answer to
 * readAcknowledgement. The two transports only forward to the shared realtime data source. The
 * client keeps no revision between calls: it comes from the argument of request or from the state
 * passed to accept, decline and stop.
 */
#include "features/calls/data/call_screen_realtime_client.h"

#include "features/calls/data/call_realtime_acknowledgement.h"
#include "features/calls/domain/direct_call_records.h"

#include <utility>

namespace trivalo::calls {

namespace {

CallScreenFailure failure(const char* code) { return CallScreenFailure(QString::fromLatin1(code)); }

// Sorts whatever the emit threw into three codes: disconnected, ackTimeout, and transportError for
// the rest. A refusal by the server does not come through here, since it arrives as the result of
// an emit that succeeded.
CallScreenFailure emitFailureOf(std::exception_ptr error) {
    switch (classifyEmitFailure(error)) {
    case RealtimeEmitFailureKind::disconnected: return failure(callScreenCodes::disconnected);
    case RealtimeEmitFailureKind::timeout: return failure(callScreenCodes::ackTimeout);
    case RealtimeEmitFailureKind::transport: break;
    }
    return failure(callScreenCodes::transportError);
}

// A refusal carries one of the server's codes and a short text that is checked and then dropped;
// a success carries exactly the state. Anything else is malformed.
CallScreenState readAcknowledgement(const Json& acknowledgement, const CallScreenContext& context) {
    if (!acknowledgement.is_object()) throw failure(callScreenCodes::malformedAck);
    // Refusals are looked for before the keys are checked, because a success must have exactly
    // "ok" and "state". A code that isCallScreenServerCode does not know becomes malformedAck
    // instead of being passed on to the caller.
    if (isRefusal(acknowledgement)) {
        const auto refusal = readBackendRefusal(acknowledgement);
        if (!refusal || !isCallScreenServerCode(refusal->code)) throw failure(callScreenCodes::malformedAck);
        throw CallScreenFailure(refusal->code);
    }
    const Json* ok = formatting::findField(acknowledgement, "ok");
    // hasExactKeys has to come first: ok is null when the key is missing, and the short circuit
    // keeps it from being dereferenced. An answer with "ok" set to 1 fails too, since a number is
    // not a boolean.
    if (!hasExactKeys(acknowledgement, {"ok", "state"}) || !ok->is_boolean() || !ok->get<bool>()) {
        throw failure(callScreenCodes::malformedAck);
    }
    try {
        return CallScreenState::fromJson(acknowledgement.at("state"), context);
    } catch (const DirectCallFormatException&) {
        throw failure(callScreenCodes::malformedAck);
    }
}

}  // namespace

// ---- Transports ----------------------------------------------------------------------------------

RemoteCallScreenRealtimeTransport::RemoteCallScreenRealtimeTransport(
    std::shared_ptr<conversations::RemoteRealtimeDataSource> source)
    : _source(std::move(source)) {}

async::Future<Json> RemoteCallScreenRealtimeTransport::emitWithAck(const QString& event, Json payload) {
    return _source->emitWithAck(event, std::move(payload));
}

async::Stream<Json> RemoteCallScreenRealtimeTransport::screenStateEvents() const {
    return _source->callScreenStateEvents();
}

async::Stream<RealtimeSignal> RemoteCallScreenRealtimeTransport::disconnected() const {
    return _source->disconnected();
}

RemoteCallScreenSignalTransport::RemoteCallScreenSignalTransport(
    std::shared_ptr<conversations::RemoteRealtimeDataSource> source)
    : _source(std::move(source)) {}

async::Future<Json> RemoteCallScreenSignalTransport::emitWithAck(const QString&, Json payload) {
    return _source->emitWithAck(QStringLiteral("call:screen:signal"), std::move(payload));
}

async::Stream<Json> RemoteCallScreenSignalTransport::screenSignalEvents() const {
    return _source->callScreenSignalEvents();
}

// ---- Client --------------------------------------------------------------------------------------

CallScreenRealtimeClient::CallScreenRealtimeClient(std::shared_ptr<CallScreenRealtimeTransport> transport,
                                                   CallScreenContext context)
    : _transport(std::move(transport)), _context(std::move(context)) {}

QCoro::Task<CallScreenState> CallScreenRealtimeClient::request(bool includeSystemAudio, QString requestId,
                                                               std::int64_t expectedScreenRevision,
                                                               CallScreenSourceKind sourceKind) {
    // Because this is a coroutine, the failure is kept in the returned task and surfaces when that
    // is awaited, not at the call itself.
    if (expectedScreenRevision < 0 || expectedScreenRevision > maxWireCounter || !isCallScreenId(requestId)) {
        throw failure(callScreenCodes::validationError);
    }
    Json fields = Json::object();
    fields["expectedScreenRevision"] = expectedScreenRevision;
    fields["requestId"] = formatting::toUtf8(requestId);
    fields["sourceKind"] = formatting::toUtf8(toWire(sourceKind));
    fields["includeSystemAudio"] = includeSystemAudio;
    co_return co_await send(QStringLiteral("request"), std::move(fields));
}

// The last argument of decide picks the role to check: false asks the state for isTarget, true, as
// stop passes, for isSharer.
QCoro::Task<CallScreenState> CallScreenRealtimeClient::accept(CallScreenState state) {
    return decide(QStringLiteral("accept"), std::move(state), false);
}

QCoro::Task<CallScreenState> CallScreenRealtimeClient::decline(CallScreenState state) {
    return decide(QStringLiteral("decline"), std::move(state), false);
}

QCoro::Task<CallScreenState> CallScreenRealtimeClient::stop(CallScreenState state) {
    return decide(QStringLiteral("stop"), std::move(state), true);
}

QCoro::Task<CallScreenState> CallScreenRealtimeClient::get() { return send(QStringLiteral("get"), Json::object()); }

QCoro::Task<CallScreenState> CallScreenRealtimeClient::decide(QString operation, CallScreenState state,
                                                              bool bySharer) {
    // Testing state.share here is also what allows the dereference further down. With bySharer
    // true and isSharer() false, for example, allowed is false and nothing is emitted.
    const bool allowed = state.context == _context && state.share && (bySharer ? state.isSharer() : state.isTarget());
    if (!allowed) throw failure(callScreenCodes::validationError);
    Json fields = Json::object();
    fields["expectedScreenRevision"] = state.screenRevision;
    fields["shareId"] = formatting::toUtf8(state.share->shareId);
    co_return co_await send(std::move(operation), std::move(fields));
}

// Operation and fields are taken by value so that the coroutine frame owns them while it is
// suspended. The client itself is reached through this, and _context is read after the await, so
// the client must outlive the task.
QCoro::Task<CallScreenState> CallScreenRealtimeClient::send(QString operation, Json fields) {
    Json payload = _context.toRequest();
    // The operation's fields are laid over the context's, so a field with the same key would
    // replace the context's value.
    for (auto field = fields.begin(); field != fields.end(); ++field) payload[field.key()] = *field;
    std::exception_ptr error;
    Json acknowledgement;
    try {
        // The try covers both an emitWithAck that throws at once and a future that fails later;
        // either way the error goes through emitFailureOf.
        acknowledgement = co_await _transport->emitWithAck(QStringLiteral("call:screen:") + operation, std::move(payload));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) throw emitFailureOf(error);
    co_return readAcknowledgement(acknowledgement, _context);
}

}  // namespace trivalo::calls
