#pragma once

#include "features/auth/presentation/gate/auth_gate_services.h"

namespace trivalo::root {

// The gate's starter of the own presence: while the lease is held, the signed-in user is seen as
// present exactly while the app's window is.
auth::GateServiceLease startPresenceLifecycle(state::ProviderContainer& session);

}  // namespace trivalo::root
