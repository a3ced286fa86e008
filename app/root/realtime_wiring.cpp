/*
 * Fills the gate's conversation-lifecycle slot with a starter that listens to the history realtime
 * bootstrap in the session it is given. The values are ignored; the returned subscription is what
 * keeps the provider listened to.
 */
#include "root/realtime_wiring.h"

#include "core/state/provider_container.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "features/conversations/application/history_realtime_bootstrap.h"

#include <memory>

namespace trivalo::root {

void plugRealtimeServices(auth::AuthGateServices& services) {
    services.conversationLifecycleBootstrap = [](state::ProviderContainer& session) -> auth::GateServiceLease {
        return std::make_shared<state::Subscription>(session.listen(
            conversations::authenticatedHistoryRealtimeBootstrapProvider,
            [](const std::optional<std::monostate>&, const std::monostate&) {}));
    };
}

}  // namespace trivalo::root
