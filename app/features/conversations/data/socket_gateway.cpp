/*
 * Answers sends and typing notices with futures that are already complete, and closes the six
 * stream controllers at most once, whether the owner calls dispose itself or leaves it to the
 * destructor.
 */
#include "features/conversations/data/socket_gateway.h"

namespace trivalo::conversations {

SocketGateway::~SocketGateway() { dispose(); }

async::Future<std::optional<formatting::Json>> SocketGateway::send(const formatting::Json&) {
    return async::Future<std::optional<formatting::Json>>::ready(std::nullopt);
}

async::Future<void> SocketGateway::sendTyping(const QString&) { return async::Future<void>::ready(); }

void SocketGateway::dispose() {
    if (_disposed) return;
    _disposed = true;
    _messages.close();
    _receipts.close();
    _pollUpdates.close();
    _typing.close();
    _connected.close();
    _disconnected.close();
}

}  // namespace trivalo::conversations
