#pragma once

#include <vector>

namespace trivalo::auth {
struct AuthGateServices;
}
namespace trivalo::state {
class Override;
}

namespace trivalo::root {

// What the conversations layer cannot see for itself: the auth controller's state, and the local
// history controller behind the gate's handle as the history realtime bootstrap's requester.
std::vector<state::Override> realtimeOverrides();

// Plugs the history realtime bootstrap in as the gate's conversation-lifecycle service: it is kept
// alive while a session is open.
void plugRealtimeServices(auth::AuthGateServices& services);

}  // namespace trivalo::root
