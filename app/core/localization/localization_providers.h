#pragma once

#include "core/localization/app_language_preference.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider.h"

namespace trivalo::localization {

// The user's language choice for the whole app; creating it starts the restore.
extern const state::ControllerProvider<AppLanguagePreference> appLanguageProvider;

}  // namespace trivalo::localization
