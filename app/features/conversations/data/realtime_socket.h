#pragma once

#include "base/json_reading.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// The one Socket.IO socket the realtime source drives, narrowed to what the source needs. The
// product adapts the core/network Socket.IO client to it; tests drive a scripted fake.
//
// What happens on the socket comes as signals, emitted synchronously on the owner's thread. The
// owner may retire (destroy) the socket from inside one of them: an implementation touches
// nothing of itself after an emit unless it is still alive.
class RealtimeSocket : public QObject {
    Q_OBJECT
public:
    // Called once: with the acknowledgement's first argument, or with none when the client's own
    // acknowledgement time-out passed first.
    using AckCallback = std::function<void(std::optional<formatting::Json> value)>;

    explicit RealtimeSocket(QObject* parent = nullptr) : QObject(parent) {}
    ~RealtimeSocket() override = default;

    virtual bool isConnected() const = 0;
    // The handshake payload of the next namespace connection attempt.
    virtual void setAuth(formatting::Json auth) = 0;
    // Opens the engine connection and the namespace; the outcome comes as `connected` or
    // `connectFailed`. Never reconnects by itself.
    virtual void connect() = 0;
    // Closes the engine connection under the socket (the socket object stays usable).
    virtual void dropTransport() = 0;
    // Disconnects for good without a word: nothing is emitted afterwards.
    virtual void dispose() = 0;

    // Throws on a refused emit (a reserved event name, a payload the client cannot send).
    virtual void emitEvent(const QString& event, const formatting::Json& payload) = 0;
    // As emitEvent, with an acknowledgement. A time-out of zero means none: the callback then waits
    // for as long as the connection lives.
    virtual void emitWithAck(const QString& event, const formatting::Json& payload,
                             std::chrono::milliseconds timeout, AckCallback callback) = 0;

signals:
    // The namespace accepted the connection.
    void connected();
    // The namespace connection ended; `reason` is the Socket.IO reason text ("transport close").
    void disconnected(const QString& reason);
    // An attempt failed: the server's refusal {"message", "data"}, or a text.
    void connectFailed(const trivalo::formatting::Json& error);
    // A server event with its first argument (null when it had none).
    void eventReceived(const QString& event, const trivalo::formatting::Json& payload);
};

// Builds a socket for a URL text and the connect options map (without connecting it).
using RealtimeSocketFactory =
    std::function<std::unique_ptr<RealtimeSocket>(const QString& url, const formatting::Json& options)>;

}  // namespace trivalo::conversations
