#include "root/realtime_wiring.h"

#include "core/state/provider_container.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "features/conversations/application/history_realtime_bootstrap.h"
#include "features/conversations/application/realtime_providers.h"

#include <memory>

namespace trivalo::root {

std::vector<state::Override> realtimeOverrides() {
    std::vector<state::Override> overrides;
    overrides.push_back(state::overrideWith(conversations::conversationsAuthStateProvider, [](state::Ref& ref) {
        return ref.watch(auth::authControllerProvider);
    }));
    overrides.push_back(state::overrideWith(
        conversations::historySynchronizationRequestProvider,
        [](state::Ref& ref) -> conversations::HistorySynchronizationRequest {
            const std::shared_ptr<auth::LocalHistoryHandle> handle = ref.watch(auth::localHistoryHandleProvider);
            if (!handle) return {};
            return [history = std::weak_ptr(handle)] {
                if (const std::shared_ptr<auth::LocalHistoryHandle> live = history.lock()) live->requestSynchronization();
            };
        }));
    return overrides;
}

void plugRealtimeServices(auth::AuthGateServices& services) {
    services.conversationLifecycleBootstrap = [](state::ProviderContainer& session) -> auth::GateServiceLease {
        return std::make_shared<state::Subscription>(session.listen(
            conversations::authenticatedHistoryRealtimeBootstrapProvider,
            [](const std::optional<std::monostate>&, const std::monostate&) {}));
    };
}

}  // namespace trivalo::root
