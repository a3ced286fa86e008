#pragma once

#include "core/localization/app_language_preference.h"
#include "core/localization/assistant_brand.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"

namespace trivalo::localization {

// The user's language choice for the whole app; creating it starts the restore.
extern const state::ControllerProvider<AppLanguagePreference> appLanguageProvider;

// The assistant's brand for this run: the one the interface catalogue applied at start, else the
// default. A brand the catalogue fetches later takes effect at the next start.
extern const state::Provider<AssistantBrand> assistantBrandProvider;

// The brand to show, keyed by whether English is active.
extern const state::ProviderFamily<AssistantBrand, bool> localizedAssistantBrandProvider;

}  // namespace trivalo::localization
