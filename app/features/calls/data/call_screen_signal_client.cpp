/*
 * Carries the signals of one accepted share in both directions over an acknowledged connection.
 * Outgoing signals are chained so that one envelope at a time is in flight; sendOne numbers it,
 * charges it against the limits and waits for the matching acknowledgement. Inbound payloads go
 * through State::receive, which filters, validates and orders them before publishing. Both
 * directions share one State, whose closed flag ends them together: a failed check or a lost
 * connection goes to State::fail, which announces a single code. Queued sends own that State
 * jointly with the client and can outlive the client.
 */
#include "features/calls/data/call_screen_signal_client.h"

#include <QUuid>

#include <optional>
#include <string>
#include <utility>

namespace trivalo::calls {

using namespace formatting;

namespace {

// The UTF-8 length of the compact JSON text, keys in insertion order. Inbound text was checked
// when it was parsed; replacing keeps a stray byte from throwing inside a stream listener.
std::int64_t compactLength(const Json& value) {
    // Counts bytes, not characters: {"a":"é"} is 10, because é is written as two bytes of UTF-8
    // and not escaped.
    return std::int64_t(value.dump(-1, ' ', false, Json::error_handler_t::replace).size());
}

QString freshEventId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Exactly {"ok": true, "eventId": <sent>, "sequence": <sent>}.
bool isExpectedAcknowledgement(const Json& ack, const QString& eventId, std::int64_t sequence) {
    // The size check together with the three lookups rules out extra keys. Comparing the id and
    // the number ties the answer to this very envelope, so an acknowledgement of another one does
    // not count.
    if (!ack.is_object() || ack.size() != 3) return false;
    const Json* ok = findField(ack, "ok");
    const Json* id = findField(ack, "eventId");
    const Json* number = findField(ack, "sequence");
    return ok && ok->is_boolean() && ok->get<bool>() && id && isText(*id) && toQString(*id) == eventId && number &&
           integerValue(*number) == sequence;
}

}  // namespace

RemoteCallScreenSignalConnection::RemoteCallScreenSignalConnection(
    std::shared_ptr<conversations::RemoteRealtimeDataSource> source)
    : _source(std::move(source)) {}

async::Future<Json> RemoteCallScreenSignalConnection::emitWithAck(Json payload) {
    return _source->emitWithAck(QStringLiteral("call:screen:signal"), std::move(payload));
}

bool RemoteCallScreenSignalConnection::isConnected() const { return _source->isConnected(); }

async::Stream<Json> RemoteCallScreenSignalConnection::signalEvents() const { return _source->callScreenSignalEvents(); }

async::Stream<RealtimeSignal> RemoteCallScreenSignalConnection::disconnected() const { return _source->disconnected(); }

// Held by shared pointer apart from the client, so that a send which is still suspended has valid
// data to return to after the client is gone.
struct CallScreenSignalClient::State {
    using Delivery = async::StreamController<CallScreenSignal>::Delivery;

    std::shared_ptr<CallScreenSignalConnection> connection;
    CallScreenSignalScope scope;
    EventIdSource eventIds;
    async::StreamController<CallScreenSignal> received{Delivery::Synchronous};
    async::StreamController<CallScreenFailure> failures{
        async::StreamController<CallScreenFailure>::Delivery::Synchronous};
    async::ScopedSubscription events;
    async::ScopedSubscription disconnect;
    // Settles when the last queued send has; never fails, so one failed send holds up nothing.
    async::Future<void> chain = async::Future<void>::ready();
    bool closed = false;
    // Never rolled back: a refused envelope still used up its number and its bytes.
    std::int64_t envelopesSent = 0;
    std::int64_t bytesSent = 0;
    // Starts at 0, so the first inbound envelope must carry sequence 1.
    std::int64_t lastInboundSequence = 0;
    std::int64_t bytesReceived = 0;
    std::string lastInboundFingerprint;
    // The acknowledgement the envelope in flight waits for; none once the client stopped waiting.
    std::optional<async::Completer<std::optional<Json>>> inFlight;

    bool socketUp() const { return connection->isConnected(); }

    // A closed client no longer takes any acknowledgement as delivery, so the send in flight ends
    // now rather than when the connection's own time limit fires: its session (and whatever that
    // holds) is released as soon as it is closed, also when no answer ever comes.
    void stopWaiting() {
        // inFlight is emptied before the completer is completed, so code that resumes because of
        // it finds nothing left to complete.
        if (auto waiting = std::exchange(inFlight, std::nullopt); waiting && !waiting->isCompleted()) {
            waiting->complete(std::nullopt);
        }
    }

    void close() {
        closed = true;
        stopWaiting();
    }

    // The client fails once: the first failure closes it, and a closed client announces nothing.
    void fail(const QString& code) {
        if (closed) return;
        // closed is set before the failure is published. Delivery is synchronous, so a listener
        // may call back into the client, and must already find it closed.
        closed = true;
        if (!failures.isClosed()) failures.add(CallScreenFailure(code));
        stopWaiting();
    }

    // A payload of another call, share or connection generation is not ours to judge.
    bool isAddressedHere(const Json& payload) const {
        // A payload that is no object cannot be attributed to anyone, so it is let through and
        // then rejected by the reader, which fails the client. An object without a "callId"
        // compares as null and is ignored.
        if (!payload.is_object()) return true;
        const auto valueOf = [&](const char* key) {
            const Json* value = findField(payload, key);
            return value ? *value : Json();
        };
        // The revisions are left out on purpose of the address: an envelope with this call, share
        // and generation but another screenRevision passes here and fails the client in the
        // reader.
        return valueOf("callId") == Json(toUtf8(scope.callId)) && valueOf("shareId") == Json(toUtf8(*scope.shareId)) &&
               valueOf("peerGeneration") == Json(scope.peerGeneration);
    }

    void receive(const Json& payload) {
        if (closed || !isAddressedHere(payload)) return;
        std::optional<CallScreenSignal> accepted;
        try {
            // Throws for any broken rule, and the catch below turns that into INVALID_SIGNAL.
            auto event = CallScreenSignalEvent::fromJson(payload, scope);
            Json fingerprintObject = Json::object();
            fingerprintObject["eventId"] = toUtf8(event.eventId);
            fingerprintObject["sequence"] = event.sequence;
            fingerprintObject["signal"] = event.signal.json();
            std::string fingerprint = fingerprintObject.dump();
            // A redelivery of the last envelope: already published, and not charged again.
            if (event.sequence == lastInboundSequence && fingerprint == lastInboundFingerprint) return;
            // After sequence 3, an identical 3 has already returned above, a 3 with other content
            // or a 5 fails the client, and 4 is accepted. Gaps are not waited for.
            if (event.sequence != lastInboundSequence + 1) throw FormatException(invalidScreenSignalingText());
            // Charged after the redelivery and order checks, and on the whole payload, not just
            // the signal. Reaching maxJsonBytes exactly is still allowed.
            bytesReceived += compactLength(payload);
            if (bytesReceived > callScreenSignalLimits::maxJsonBytes) {
                throw FormatException(invalidScreenSignalingText());
            }
            lastInboundSequence = event.sequence;
            lastInboundFingerprint = std::move(fingerprint);
            accepted = std::move(event.signal);
        } catch (...) {
            fail(QStringLiteral("INVALID_SIGNAL"));
            return;
        }
        // Published outside the try, so an exception from a listener is not mistaken for an
        // invalid signal. The sequence and fingerprint are already updated, so a listener that
        // calls back in sees consistent state.
        if (!received.isClosed()) received.add(std::move(*accepted));
    }
};

namespace {

QCoro::Task<void> sendOne(std::shared_ptr<CallScreenSignalClient::State> state, CallScreenSignal signal);

QCoro::Task<void> sendAfter(std::shared_ptr<CallScreenSignalClient::State> state, async::Future<void> previous,
                            CallScreenSignal signal) {
    // previous is the chain made by settled, so waiting for it does not throw when the send before
    // this one failed.
    co_await previous;
    co_await sendOne(std::move(state), std::move(signal));
}

QCoro::Task<void> settled(async::Future<void> send) {
    try {
        co_await send;
    } catch (...) {
    }
}

QCoro::Task<void> sendOne(std::shared_ptr<CallScreenSignalClient::State> state, CallScreenSignal signal) {
    // Checked when the send's turn comes, not when it was queued. After a failure the sends still
    // waiting end here with DISCONNECTED, without using up a sequence number or reaching the
    // connection.
    if (state->closed || !state->socketUp()) throw CallScreenFailure(QStringLiteral("DISCONNECTED"));
    const QString eventId = state->eventIds();
    // The first envelope gets 1. Number 256 may still be sent; 257 ends in SIGNAL_LIMIT below.
    const std::int64_t sequence = ++state->envelopesSent;
    const CallScreenSignalScope& scope = state->scope;
    Json payload = Json::object();
    payload["callId"] = toUtf8(scope.callId);
    payload["expectedCallRevision"] = scope.expectedCallRevision;
    payload["peerGeneration"] = scope.peerGeneration;
    payload["expectedScreenRevision"] = scope.screenRevision;
    payload["shareId"] = toUtf8(*scope.shareId);
    payload["eventId"] = toUtf8(eventId);
    payload["sequence"] = sequence;
    payload["signal"] = signal.json();
    state->bytesSent += compactLength(payload);
    // An event id that is not a valid id is reported under the same code as the limits. Nothing
    // has been emitted yet, but the client is closed all the same.
    if (!isCallScreenId(eventId) || sequence > callScreenSignalLimits::maxEnvelopes ||
        state->bytesSent > callScreenSignalLimits::maxJsonBytes) {
        state->fail(QStringLiteral("SIGNAL_LIMIT"));
        throw CallScreenFailure(QStringLiteral("SIGNAL_LIMIT"));
    }

    async::Completer<std::optional<Json>> waiting;
    // The copy kept in the state lets stopWaiting end the wait from outside. The callbacks below
    // check isCompleted because a late acknowledgement may find the wait already over.
    state->inFlight = waiting;
    try {
        state->connection->emitWithAck(std::move(payload))
            .then(
                [waiting](const Json& ack) mutable {
                    if (!waiting.isCompleted()) waiting.complete(ack);
                },
                [waiting](std::exception_ptr) mutable {
                    if (!waiting.isCompleted()) waiting.complete(std::nullopt);
                });
    } catch (...) {
        waiting.complete(std::nullopt);
    }
    // An empty result stands for a failed emit or for a client that stopped waiting; both end as
    // SIGNAL_REJECTED.
    const std::optional<Json> ack = co_await waiting.future();
    state->inFlight.reset();
    // The state is looked at again after the wait: even a correct acknowledgement does not count
    // if the client was closed or the socket dropped in the meantime.
    const bool acknowledged =
        ack && !state->closed && state->socketUp() && isExpectedAcknowledgement(*ack, eventId, sequence);
    if (!acknowledged) {
        // One envelope without a valid acknowledgement ends the whole client; there is no retry.
        // If it was closed already, fail stays silent and only the sender's future reports the
        // code.
        state->fail(QStringLiteral("SIGNAL_REJECTED"));
        throw CallScreenFailure(QStringLiteral("SIGNAL_REJECTED"));
    }
}

}  // namespace

CallScreenSignalClient::CallScreenSignalClient(std::shared_ptr<CallScreenSignalConnection> connection,
                                               CallScreenSignalScope scope, EventIdSource eventIds)
    : _state(std::make_shared<State>()) {
    // The other code dereferences scope.shareId without testing it and relies on this check. It
    // runs before any subscription is made.
    if (!scope.accepted || !scope.shareId) throw CallScreenFailure(QStringLiteral("CONSENT_REQUIRED"));
    _state->connection = std::move(connection);
    _state->scope = std::move(scope);
    // An empty source falls back to random UUIDs.
    _state->eventIds = eventIds ? std::move(eventIds) : EventIdSource(freshEventId);

    // The listeners hold the state weakly, because the state owns their subscriptions and strong
    // pointers would let the callbacks prolong its life.
    std::weak_ptr<State> weak = _state;
    const auto failing = [weak](const char* code) {
        return [weak, code] {
            if (auto state = weak.lock()) state->fail(QString::fromLatin1(code));
        };
    };
    const auto failingOnError = [weak](const char* code) {
        return [weak, code](std::exception_ptr) {
            if (auto state = weak.lock()) state->fail(QString::fromLatin1(code));
        };
    };
    // The three callbacks take a payload, an error and the end of the stream. The end counts as
    // DISCONNECTED, since no further signal could arrive.
    _state->events = _state->connection->signalEvents().listen(
        [weak](const Json& payload) {
            if (auto state = weak.lock()) state->receive(payload);
        },
        failingOnError("TRANSPORT_ERROR"), failing("DISCONNECTED"));
    _state->disconnect = _state->connection->disconnected().listen(
        [fail = failing("DISCONNECTED")](const RealtimeSignal&) { fail(); }, failingOnError("TRANSPORT_ERROR"),
        failing("DISCONNECTED"));
}

CallScreenSignalClient::~CallScreenSignalClient() {
    // Sends still queued keep the state alive; they must find it closed and quiet.
    _state->close();
    _state->events.cancel();
    _state->disconnect.cancel();
}

async::Future<void> CallScreenSignalClient::send(CallScreenSignal signal) {
    // The new send waits for the old chain, then the chain is replaced by one that settles with
    // this send. With A, B and C queued, C starts after B has settled, whether B succeeded or not.
    // The caller gets the unwrapped result and so still sees the failure.
    auto result = async::toFuture(sendAfter(_state, _state->chain, std::move(signal)));
    _state->chain = async::toFuture(settled(result));
    return result;
}

async::Stream<CallScreenSignal> CallScreenSignalClient::receivedSignals() const { return _state->received.stream(); }

async::Stream<CallScreenFailure> CallScreenSignalClient::failures() const { return _state->failures.stream(); }

const CallScreenSignalScope& CallScreenSignalClient::scope() const { return _state->scope; }

// Also true while the connection is down, even if no failure has been recorded yet.
bool CallScreenSignalClient::isClosed() const { return _state->closed || !_state->socketUp(); }

// Ends the wait in flight and silences both directions, but leaves the subscriptions and the
// outgoing streams open; close ends those as well.
void CallScreenSignalClient::invalidate() { _state->close(); }

async::Future<void> CallScreenSignalClient::close() {
    // Closing the state comes first, so that nothing set off by the cancellations or by the ending
    // streams can still be announced as a failure.
    _state->close();
    _state->events.cancel();
    _state->disconnect.cancel();
    _state->received.close();
    _state->failures.close();
    return async::Future<void>::ready();
}

}  // namespace trivalo::calls
