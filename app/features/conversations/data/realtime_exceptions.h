#pragma once

#include "base/exception.h"

namespace trivalo::conversations {

// The three ways an acknowledged realtime emit fails. They carry no fields: the call code tells
// them apart by type only, because each asks for a different reaction (wait for the connection,
// retry the request, give up).
class RealtimeException : public Exception {
public:
    using Exception::Exception;
};

// The socket is absent or not connected, or the source is disposed.
class RealtimeDisconnectedException final : public RealtimeException {
public:
    RealtimeDisconnectedException() : RealtimeException(QStringLiteral("RealtimeDisconnectedException")) {}
};

// No acknowledgement arrived in time.
class RealtimeAckTimeoutException final : public RealtimeException {
public:
    RealtimeAckTimeoutException() : RealtimeException(QStringLiteral("RealtimeAckTimeoutException")) {}
};

// The emit itself failed (a reserved event name, a payload the client refuses).
class RealtimeTransportException final : public RealtimeException {
public:
    RealtimeTransportException() : RealtimeException(QStringLiteral("RealtimeTransportException")) {}
};

}  // namespace trivalo::conversations
