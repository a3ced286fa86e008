#include "root/conversation_lifecycle_wiring.h"

#include "core/state/provider_container.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"

namespace trivalo::root {

auth::GateServiceLease startConversationLifecycle(state::ProviderContainer& session) {
    return std::make_shared<state::Subscription>(session.listen(
        conversations::authenticatedConversationLifecycleBootstrapProvider, [](const auto&, const auto&) {}));
}

}  // namespace trivalo::root
