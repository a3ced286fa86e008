#pragma once

#include "core/state/provider.h"
#include "features/auth/data/saved_list_preview_store.h"
#include "features/auth/presentation/gate/local_list_preview_controller.h"

#include <memory>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::auth {

struct AuthGateSetup;

// The preview records over the process's session store.
extern const state::Provider<std::shared_ptr<SavedListPreviewStore>> savedListPreviewStoreProvider;

// The start-up list preview: follows every session change and loads once when created.
extern const state::Provider<std::shared_ptr<LocalListPreviewController>> localListPreviewProvider;

// Gives `setup` the view-models of the start-up list preview and the retained history page over
// the values of `scope` (which must outlive every gate it builds).
void addStartupPages(AuthGateSetup& setup, state::ProviderContainer& scope);

}  // namespace trivalo::auth
