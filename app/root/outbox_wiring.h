#pragma once

namespace trivalo::auth {
struct AuthGateServices;
}

namespace trivalo::root {

// The gate keeps the outbox's online bootstrap running in every open session.
void plugOutboxBootstrap(auth::AuthGateServices& services);

}  // namespace trivalo::root
