#pragma once

#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/domain/call_screen_state.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <memory>

namespace trivalo::calls {

using conversations::RealtimeSignal;

// What the screen-share control needs of the realtime connection.
class CallScreenRealtimeTransport {
public:
    virtual ~CallScreenRealtimeTransport() = default;
    // The connection's acknowledged emit, its result and failures unchanged.
    virtual async::Future<Json> emitWithAck(const QString& event, Json payload) = 0;
    // The raw "call:screen:state" payloads, of every call.
    virtual async::Stream<Json> screenStateEvents() const = 0;
    virtual async::Stream<RealtimeSignal> disconnected() const = 0;
};

// Over the app's one realtime connection; holds it and nothing else.
class RemoteCallScreenRealtimeTransport final : public CallScreenRealtimeTransport {
public:
    explicit RemoteCallScreenRealtimeTransport(std::shared_ptr<conversations::RemoteRealtimeDataSource> source);
    async::Future<Json> emitWithAck(const QString& event, Json payload) override;
    async::Stream<Json> screenStateEvents() const override;
    async::Stream<RealtimeSignal> disconnected() const override;

private:
    std::shared_ptr<conversations::RemoteRealtimeDataSource> _source;
};

// What the screen signal client needs of the realtime connection.
class CallScreenSignalTransport {
public:
    virtual ~CallScreenSignalTransport() = default;
    // Emits `payload` as "call:screen:signal" whatever `event` says; the raw acknowledgement and
    // the connection's failures unchanged.
    virtual async::Future<Json> emitWithAck(const QString& event, Json payload) = 0;
};

class RemoteCallScreenSignalTransport final : public CallScreenSignalTransport {
public:
    explicit RemoteCallScreenSignalTransport(std::shared_ptr<conversations::RemoteRealtimeDataSource> source);
    async::Future<Json> emitWithAck(const QString& event, Json payload) override;
    // The raw inbound "call:screen:signal" payloads, of every call.
    async::Stream<Json> screenSignalEvents() const;

private:
    std::shared_ptr<conversations::RemoteRealtimeDataSource> _source;
};

// The five control events of one context. Every operation returns the state the server
// acknowledged or fails with CallScreenFailure; the client holds nothing but its transport and
// context, so operations may overlap (who may start what is the consent controller's concern).
class CallScreenRealtimeClient {
public:
    CallScreenRealtimeClient(std::shared_ptr<CallScreenRealtimeTransport> transport, CallScreenContext context);

    const CallScreenContext& context() const { return _context; }

    // "VALIDATION_ERROR", sending nothing, for a revision outside 0..2^53-1 or a request id that is
    // not an id.
    QCoro::Task<CallScreenState> request(bool includeSystemAudio, QString requestId,
                                         std::int64_t expectedScreenRevision, CallScreenSourceKind sourceKind);
    // "VALIDATION_ERROR", sending nothing, for a state of another context, without a share, or
    // when this device is not the share's target (accept, decline) or requester (stop).
    QCoro::Task<CallScreenState> accept(CallScreenState state);
    QCoro::Task<CallScreenState> decline(CallScreenState state);
    QCoro::Task<CallScreenState> stop(CallScreenState state);
    QCoro::Task<CallScreenState> get();

private:
    QCoro::Task<CallScreenState> decide(QString operation, CallScreenState state, bool bySharer);
    QCoro::Task<CallScreenState> send(QString operation, Json fields);

    std::shared_ptr<CallScreenRealtimeTransport> _transport;
    CallScreenContext _context;
};

}  // namespace trivalo::calls
