#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_screen_signal.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace trivalo::calls {

using conversations::RealtimeSignal;

// What the signal client needs of the realtime connection: the acknowledged emit of its envelopes
// and the inbound side (the socket's state, the raw payloads, the disconnects).
class CallScreenSignalConnection {
public:
    virtual ~CallScreenSignalConnection() = default;
    // Emits `payload` as "call:screen:signal" and returns the raw acknowledgement, or the
    // connection's failures unchanged.
    virtual async::Future<Json> emitWithAck(Json payload) = 0;
    // A socket exists and reports connected.
    virtual bool isConnected() const = 0;
    // The raw "call:screen:signal" payloads.
    virtual async::Stream<Json> signalEvents() const = 0;
    virtual async::Stream<RealtimeSignal> disconnected() const = 0;
};

// Over the app's one realtime connection; holds it and nothing else.
class RemoteCallScreenSignalConnection final : public CallScreenSignalConnection {
public:
    explicit RemoteCallScreenSignalConnection(std::shared_ptr<conversations::RemoteRealtimeDataSource> source);
    async::Future<Json> emitWithAck(Json payload) override;
    bool isConnected() const override;
    async::Stream<Json> signalEvents() const override;
    async::Stream<RealtimeSignal> disconnected() const override;

private:
    std::shared_ptr<conversations::RemoteRealtimeDataSource> _source;
};

// The transport of one accepted share's signals at one screen revision: numbers and sends the
// local signals one at a time, in call order, within the per-share limits, and turns the share's
// inbound envelopes into an ordered stream without redeliveries. It fails at most once in its
// life (announced on failures()) and never reopens; a new revision or share gets a new client.
// Single-threaded.
class CallScreenSignalClient {
public:
    // Yields a fresh version-4 UUID in canonical text per call.
    using EventIdSource = std::function<QString()>;

    // Throws CallScreenFailure "CONSENT_REQUIRED" unless the scope is accepted with a share;
    // otherwise listens to the connection's signal and disconnect streams at once.
    CallScreenSignalClient(std::shared_ptr<CallScreenSignalConnection> connection, CallScreenSignalScope scope,
                           EventIdSource eventIds = {});
    CallScreenSignalClient(std::shared_ptr<CallScreenSignalConnection> connection, const CallScreenState& state,
                           EventIdSource eventIds = {})
        : CallScreenSignalClient(std::move(connection), CallScreenSignalScope::of(state), std::move(eventIds)) {}
    ~CallScreenSignalClient();
    CallScreenSignalClient(const CallScreenSignalClient&) = delete;
    CallScreenSignalClient& operator=(const CallScreenSignalClient&) = delete;

    // Queues `signal` behind every earlier send; completes once the server acknowledged exactly
    // this envelope. Fails with CallScreenFailure: "DISCONNECTED" when the client is closed
    // or the socket is down as the send starts (announced nowhere), else "SIGNAL_LIMIT" or
    // "SIGNAL_REJECTED", each announced on failures() before the send's error.
    async::Future<void> send(CallScreenSignal signal);

    // Synchronous: listeners run inside the call that produced the event.
    async::Stream<CallScreenSignal> receivedSignals() const;
    async::Stream<CallScreenFailure> failures() const;

    const CallScreenSignalScope& scope() const;
    // Closed, invalidated, failed, or the socket is absent or down.
    bool isClosed() const;
    // Stops the client without an event: inbound payloads are ignored from now on, every later
    // send fails with "DISCONNECTED" and the send waiting for its acknowledgement ends at once
    // with "SIGNAL_REJECTED" (as it does when the client fails).
    void invalidate();
    // Stops the client as invalidate does, cancels both subscriptions and ends receivedSignals()
    // and failures().
    async::Future<void> close();

    struct State;

private:
    std::shared_ptr<State> _state;
};

}  // namespace trivalo::calls
