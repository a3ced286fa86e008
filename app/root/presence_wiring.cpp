/*
 * Subscribes to the presence bootstrap provider with a listener that does nothing: the
 * subscription itself is the lease, and dropping it ends the listening.
 */
#include "root/presence_wiring.h"

#include "core/state/provider_container.h"
#include "features/conversations/application/conversations_providers.h"

#include <memory>

namespace trivalo::root {

auth::GateServiceLease startPresenceLifecycle(state::ProviderContainer& session) {
    return std::make_shared<state::Subscription>(
        session.listen(conversations::authenticatedPresenceLifecycleBootstrapProvider, [](const auto&, const auto&) {}));
}

}  // namespace trivalo::root
