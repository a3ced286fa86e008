#pragma once

#include "base/json_reading.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/conversations/domain/message_poll.h"

#include <QString>

#include <optional>
#include <variant>

namespace trivalo::conversations {

// The element type of the stand-by gateway's typing stream; the gateway never makes one.
struct TypingEvent {
    QString conversationId;
    QString userId;
    bool isTyping = false;
};

// The realtime stand-in of the local runtime mode (no API services): it connects to nothing, its
// streams are never fed, and a send is answered with no acknowledgement, so whatever was sent stays
// pending for its caller.
class SocketGateway {
public:
    SocketGateway() = default;
    SocketGateway(const SocketGateway&) = delete;
    SocketGateway& operator=(const SocketGateway&) = delete;
    ~SocketGateway();

    async::Stream<formatting::Json> messages() const { return _messages.stream(); }
    async::Stream<formatting::Json> receipts() const { return _receipts.stream(); }
    async::Stream<PollUpdate> pollUpdates() const { return _pollUpdates.stream(); }
    async::Stream<TypingEvent> typing() const { return _typing.stream(); }
    async::Stream<std::monostate> connected() const { return _connected.stream(); }
    async::Stream<std::monostate> disconnected() const { return _disconnected.stream(); }

    // `payload` carries "conversationId", "clientId" and "content". The answer is always none.
    async::Future<std::optional<formatting::Json>> send(const formatting::Json& payload);
    async::Future<void> sendTyping(const QString& conversationId);

    // Closes the six streams; a second call does nothing.
    void dispose();

private:
    bool _disposed = false;
    async::StreamController<formatting::Json> _messages;
    async::StreamController<formatting::Json> _receipts;
    async::StreamController<PollUpdate> _pollUpdates;
    async::StreamController<TypingEvent> _typing;
    async::StreamController<std::monostate> _connected;
    async::StreamController<std::monostate> _disconnected;
};

}  // namespace trivalo::conversations
