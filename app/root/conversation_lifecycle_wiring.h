#pragma once

#include "features/auth/presentation/gate/auth_gate_services.h"

namespace trivalo::root {

// The gate's starter of the direct-conversation lists: it keeps the lifecycle bootstrap listened
// to in the open session, so the repository stays bound to the signed-in user until the lease goes,
// and with it the history's realtime bootstrap (each history-changing event asks for a pass).
auth::GateServiceLease startConversationLifecycle(state::ProviderContainer& session);

}  // namespace trivalo::root
