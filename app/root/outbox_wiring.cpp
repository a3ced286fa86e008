/*
 * Stores a starter in the gate's services that, given an open session's container, starts the
 * outbox bootstrap there and returns the lease on it.
 */
#include "root/outbox_wiring.h"

#include "core/state/provider.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "features/conversations/application/local_outbox_hooks.h"

namespace trivalo::root {

void plugOutboxBootstrap(auth::AuthGateServices& services) {
    services.outboxBootstrap = [](state::ProviderContainer& session) -> auth::GateServiceLease {
        return conversations::startOutboxBootstrap(session);
    };
}

}  // namespace trivalo::root
