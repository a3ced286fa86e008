#pragma once

#include "core/session/auth_state.h"
#include "core/session/session_providers.h"
#include "core/state/provider.h"
#include "features/conversations/data/realtime_socket.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <memory>

namespace trivalo::conversations {

// How the realtime source makes its sockets: empty for the Socket.IO client. Tests script it.
extern const state::Provider<RealtimeSocketFactory> realtimeSocketFactoryProvider;

// The process's one realtime connection (process scope). Built over the configuration's WS
// address, the process token holder and the refresh engine (rebuilt, and the old source disposed,
// only when one of those is replaced), with the presence companions and no network-access monitor.
// It follows the authentication state from the moment it is made:
// - not authenticated: disconnect and forget the connected identity;
// - authenticated as another user or in a new generation: disconnect, remember the identity;
// - authenticated: connect with the stored access token when there is a non-empty one.
// `connect` ignores a call while a socket exists, so a repeated authenticated state, or a token
// refresh that keeps the identity, never opens a second connection. A reconnection renews only
// the tokens of the identity the connection was made for.
extern const state::Provider<std::shared_ptr<RemoteRealtimeDataSource>> remoteRealtimeDataSourceProvider;

}  // namespace trivalo::conversations
