#pragma once

#include "core/state/provider_base.h"

#include <vector>

namespace trivalo::auth {
struct AuthGateServices;
}

namespace trivalo::root {

// The outbox's view of the session state and of the history switch, taken from the sign-in side.
std::vector<state::Override> outboxOverrides();

// The gate keeps the outbox's online bootstrap running in every open session.
void plugOutboxBootstrap(auth::AuthGateServices& services);

}  // namespace trivalo::root
