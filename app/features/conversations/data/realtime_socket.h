#pragma once

#include "base/json_reading.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// The one Socket.IO socket the realtime source drives, narrowed to what the source needs. The
// product adapts the core/network Socket.IO client to it; tests drive a scripted fake.
//
// Lifecycle listeners use the reserved names "connect" (payload null), "disconnect" (the reason
// text), "connect_error" (the error value: {"message", "data"} or a text) and "reconnect_attempt".
// A server event hands its first argument (null when it had none).
class RealtimeSocket {
public:
    using Handler = std::function<void(const formatting::Json& payload)>;
    // Called once: with the acknowledgement's first argument, or with none when the client's own
    // acknowledgement time-out passed first.
    using AckCallback = std::function<void(std::optional<formatting::Json> value)>;
    using Remover = std::function<void()>;

    virtual ~RealtimeSocket() = default;

    virtual bool isConnected() const = 0;
    // The handshake payload of the next namespace connection attempt.
    virtual void setAuth(formatting::Json auth) = 0;
    // Opens the engine connection and the namespace; the outcome comes as "connect" or
    // "connect_error". Never reconnects by itself.
    virtual void connect() = 0;
    // Closes the engine connection under the socket (the socket object stays usable).
    virtual void dropTransport() = 0;
    // Disconnects for good and drops every listener; nothing is delivered afterwards.
    virtual void dispose() = 0;

    virtual Remover on(const QString& event, Handler handler) = 0;
    // Removes every handler of `event`.
    virtual void off(const QString& event) = 0;

    // Throws on a refused emit (a reserved event name, a payload the client cannot send).
    virtual void emitEvent(const QString& event, const formatting::Json& payload) = 0;
    // As emitEvent, with an acknowledgement. A time-out of zero means none: the callback then waits
    // for as long as the connection lives.
    virtual void emitWithAck(const QString& event, const formatting::Json& payload,
                             std::chrono::milliseconds timeout, AckCallback callback) = 0;
};

// Builds a socket for a URL text and the connect options map (without connecting it).
using RealtimeSocketFactory =
    std::function<std::unique_ptr<RealtimeSocket>(const QString& url, const formatting::Json& options)>;

}  // namespace trivalo::conversations
