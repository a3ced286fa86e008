#pragma once

#include "features/conversations/data/realtime_socket.h"

namespace trivalo::async {
class Clock;
}

namespace trivalo::conversations {

// A RealtimeSocket over the app's Socket.IO client: WebSocket transport only, its own engine
// connection, never reconnecting by itself. The URL's path names the namespace ("/" when empty);
// its query goes along with the handshake. `clock` must outlive the socket.
std::unique_ptr<RealtimeSocket> createRealtimeSocket(const QString& url, const formatting::Json& options,
                                                     async::Clock& clock);

}  // namespace trivalo::conversations
