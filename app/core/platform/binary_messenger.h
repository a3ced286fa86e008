#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace trivalo::platform {

// Delivers the answer to one message. An empty optional means nobody handled the message
// (no handler on that channel, or the handler chose "not implemented").
using BinaryReply = std::function<void(std::optional<QByteArray> reply)>;

// Handles one incoming message; it must call `reply` exactly once, now or later.
using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// One side of the named byte channels between the app and the host. Each side sends to the
// other side's handlers; replies and messages are delivered on the receiving side's thread,
// never re-entrantly inside `send`.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    virtual void send(const QString& channel, const QByteArray& message, BinaryReply reply) = 0;

    // Replaces the handler of `channel`; an empty handler removes it.
    virtual void setMessageHandler(const QString& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace trivalo::platform
