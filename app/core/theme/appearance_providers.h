#pragma once

#include "core/state/provider.h"
#include "core/theme/appearance_controller.h"
#include "core/theme/appearance_interface_preference.h"
#include "core/theme/appearance_preferences.h"
#include "core/theme/appearance_theme_controller.h"

#include <QString>

#include <memory>
#include <optional>

namespace trivalo::platform {
class Preferences;
}

namespace trivalo::theme {

// The preferences store the appearance choices and the catalogue use. Tests override it.
extern const state::Provider<std::shared_ptr<platform::Preferences>> appearanceStorageProvider;

// The key of the account's appearance preferences, or none. Built from the local history's
// environment id and owner (see appearanceAccountKey); until the local history publishes its
// owner there is no account, so appearance choices stay at their defaults and nothing is
// stored. Whoever knows the owner overrides this provider.
extern const state::Provider<std::optional<QString>> appearanceAccountKeyProvider;

// Rebuilt (a new controller that restores again) only when the account key changes.
extern const state::ControllerProvider<AppearanceController> appearancePreferencesProvider;
// The appearance preferences in force: the controller's state.
extern const state::Provider<AppearancePreferences> effectiveAppearanceProvider;

extern const state::Provider<std::shared_ptr<ThemePreferenceStore>> themePreferenceStoreProvider;
extern const state::ControllerProvider<ThemeController> themeControllerProvider;

// The id of the signed-in user, or none while nobody is signed in. The session lives above the
// theme, so the root plugs it in; until then every choice below is account-less.
extern const state::Provider<std::optional<QString>> appearanceSignedInUserProvider;

// The interface choice's key: the signed-in user on the configured backend, or none.
extern const state::Provider<std::optional<QString>> demoInterfaceAccountKeyProvider;
// Rebuilt only when the interface key changes.
extern const state::ControllerProvider<DemoInterfacePreference> demoInterfacePreferenceProvider;

}  // namespace trivalo::theme
