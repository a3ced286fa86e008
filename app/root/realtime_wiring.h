#pragma once

namespace trivalo::auth {
struct AuthGateServices;
}

namespace trivalo::root {

// Plugs the history realtime bootstrap in as the gate's conversation-lifecycle service: it is kept
// alive while a session is open.
void plugRealtimeServices(auth::AuthGateServices& services);

}  // namespace trivalo::root
