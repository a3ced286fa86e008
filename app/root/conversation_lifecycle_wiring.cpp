/*
 * Ties two bootstrap providers of a session to one lease, so that both stay listened to for as
 * long as the gate holds it.
 */
#include "root/conversation_lifecycle_wiring.h"

#include "core/state/provider_container.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/history_realtime_bootstrap.h"

#include <memory>
#include <utility>

namespace trivalo::root {

auth::GateServiceLease startConversationLifecycle(state::ProviderContainer& session) {
    // The callbacks are empty because listening is itself the purpose. Sharing one pair releases
    // both subscriptions together.
    auto lifecycle = std::make_shared<std::pair<state::Subscription, state::Subscription>>(
        session.listen(conversations::authenticatedConversationLifecycleBootstrapProvider,
                       [](const auto&, const auto&) {}),
        session.listen(conversations::authenticatedHistoryRealtimeBootstrapProvider,
                       [](const auto&, const auto&) {}));
    return lifecycle;
}

}  // namespace trivalo::root
