#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/domain/direct_call_media_state.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace trivalo::calls {

using conversations::RealtimeSignal;

// What the media state client and the media mode controls need of the realtime connection.
class CallMediaRealtimeTransport {
public:
    virtual ~CallMediaRealtimeTransport() = default;
    // The connection's acknowledged emit, its result and failures unchanged.
    virtual async::Future<Json> emitWithAck(const QString& event, Json payload) = 0;
    virtual async::Stream<RealtimeSignal> connected() const = 0;
    // The raw "call:media:state" payloads.
    virtual async::Stream<Json> mediaStateEvents() const = 0;
};

// Over the app's one realtime connection; holds it and nothing else.
class RemoteCallMediaRealtimeTransport final : public CallMediaRealtimeTransport {
public:
    explicit RemoteCallMediaRealtimeTransport(std::shared_ptr<conversations::RemoteRealtimeDataSource> source);
    async::Future<Json> emitWithAck(const QString& event, Json payload) override;
    async::Stream<RealtimeSignal> connected() const override;
    async::Stream<Json> mediaStateEvents() const override;

private:
    std::shared_ptr<conversations::RemoteRealtimeDataSource> _source;
};

// A code "call:media:get" may be refused with: the eleven codes of the media state set.
bool isCallMediaStateErrorCode(const QString& code);
// A code a media request, accept or decline may be refused with: the same set without
// "SERVICE_UNAVAILABLE", which says nothing about the request itself.
bool isCallMediaControlErrorCode(const QString& code);

enum class CallMediaFailureKind { validation, disconnected, timeout, transport, backendRejection, malformedAcknowledgement };
QString toName(CallMediaFailureKind kind);

class CallMediaFailure : public Exception {
public:
    CallMediaFailure(CallMediaFailureKind kind, QString message, std::optional<QString> code = std::nullopt)
        : Exception(std::move(message)), _kind(kind), _code(std::move(code)) {}
    CallMediaFailureKind kind() const { return _kind; }
    // The wire text of a backend rejection's code.
    const std::optional<QString>& code() const { return _code; }

private:
    CallMediaFailureKind _kind;
    std::optional<QString> _code;
};

// The read side of a call's media: "call:media:get", and the raw state events and connects the
// call controller follows.
class CallMediaRealtimeClient {
public:
    explicit CallMediaRealtimeClient(std::shared_ptr<CallMediaRealtimeTransport> transport);

    // The authoritative media state, or CallMediaFailure.
    QCoro::Task<DirectCallMediaState> getState(QString callId);
    async::Stream<RealtimeSignal> connected() const;
    // The raw "call:media:state" payloads, unparsed.
    async::Stream<Json> stateEvents() const;

    const std::shared_ptr<CallMediaRealtimeTransport>& transport() const { return _transport; }

private:
    std::shared_ptr<CallMediaRealtimeTransport> _transport;
};

}  // namespace trivalo::calls
