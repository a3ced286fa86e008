/*
 * Wires the appearance controllers to their storage and account keys. The two account-bound
 * controllers get their key through keyRebuildingOnChange(), which also arranges for them to be
 * discarded when that key changes. The theme controller takes no key, so a change of account
 * leaves it alone. The three controllers reach the preferences through appearanceStorageProvider,
 * so overriding that one provider redirects them together.
 */
#include "core/theme/appearance_providers.h"

#include "core/platform/platform_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/file_locations.h"
#include "core/platform/json_file_preferences.h"
#include "core/state/provider_container.h"

#include <QDir>

namespace trivalo::theme {

namespace {

using KeyProvider = state::Provider<std::optional<QString>>;

// The key a controller is built for, read without watching: the key providers are re-created on
// every change of what they derive from (each session state change), and a controller must not
// restore again unless the key itself changed. A listener tells the difference.
template <class P>
std::optional<QString> keyRebuildingOnChange(state::Ref& ref, const KeyProvider& keyProvider, const P& self) {
    state::ProviderContainer& container = ref.container();
    // If the session changes but the user and backend stay the same, the key is computed again
    // with equal text and the controller keeps its state. Another user gives another key, and the
    // listener invalidates the controller.
    auto subscription = std::make_shared<state::Subscription>(container.listen(
        keyProvider,
        [&container, &self](const std::optional<std::optional<QString>>&, const std::optional<QString>&) {
            container.invalidate(self);
        }));
    // Once this function returns, the dispose callback is what holds the subscription. Without the
    // close, each rebuild would leave one more listener that still invalidates the provider.
    ref.onDispose([subscription] { subscription->close(); });
    // Read once the listener is in place, so a later change of the returned key is noticed.
    return container.read(keyProvider);
}

}  // namespace

const state::Provider<std::shared_ptr<platform::Preferences>> appearanceStorageProvider{
    [](state::Ref& ref) { return ref.watch(platform::preferencesProvider); },
    {.name = QStringLiteral("appearanceStorage")}};

const state::Provider<std::optional<QString>> appearanceAccountKeyProvider{
    [](state::Ref&) -> std::optional<QString> { return std::nullopt; },
    {.name = QStringLiteral("appearanceAccountKey")}};

const state::ControllerProvider<AppearanceController> appearancePreferencesProvider{
    [](state::Ref& ref) {
        // The lambda names the provider it initialises; that works because it runs only when the
        // controller is built, not during the initialisation.
        std::optional<QString> key = keyRebuildingOnChange(ref, appearanceAccountKeyProvider, appearancePreferencesProvider);
        // The storage is watched, unlike the key: a replaced store leads to a new controller that
        // restores from it.
        return std::make_unique<AppearanceController>(ref.watch(appearanceStorageProvider), std::move(key));
    },
    {.name = QStringLiteral("appearancePreferences")}};

// Watching the controller's provider yields its state, so this value follows each published
// change.
const state::Provider<AppearancePreferences> effectiveAppearanceProvider{
    [](state::Ref& ref) { return ref.watch(appearancePreferencesProvider); },
    {.name = QStringLiteral("effectiveAppearance")}};

const state::Provider<std::shared_ptr<ThemePreferenceStore>> themePreferenceStoreProvider{
    [](state::Ref& ref) -> std::shared_ptr<ThemePreferenceStore> {
        return std::make_shared<SharedPreferencesThemePreferenceStore>(ref.watch(appearanceStorageProvider));
    },
    {.name = QStringLiteral("themePreferenceStore")}};

// Depends on the store alone, matching the single theme entry per installation.
const state::ControllerProvider<ThemeController> themeControllerProvider{
    [](state::Ref& ref) { return std::make_unique<ThemeController>(ref.watch(themePreferenceStoreProvider)); },
    {.name = QStringLiteral("themeController")}};

const state::Provider<std::optional<QString>> appearanceSignedInUserProvider{
    [](state::Ref&) -> std::optional<QString> { return std::nullopt; },
    {.name = QStringLiteral("appearanceSignedInUser")}};

const state::Provider<std::optional<QString>> demoInterfaceAccountKeyProvider{
    [](state::Ref& ref) -> std::optional<QString> {
        const std::optional<QString> userId = ref.watch(appearanceSignedInUserProvider);
        // Watched before the user test, so the dependency on the environment is registered even
        // while nobody is signed in.
        const config::AppEnvironment& environment = ref.watch(config::appEnvironmentProvider);
        if (!userId) return std::nullopt;
        return demoInterfaceAccountKey(environment.apiBaseUrl, *userId);
    },
    {.name = QStringLiteral("demoInterfaceAccountKey")}};

// Uses the same key handling as appearancePreferencesProvider, here with the key made from user
// and backend.
const state::ControllerProvider<DemoInterfacePreference> demoInterfacePreferenceProvider{
    [](state::Ref& ref) {
        std::optional<QString> key =
            keyRebuildingOnChange(ref, demoInterfaceAccountKeyProvider, demoInterfacePreferenceProvider);
        return std::make_unique<DemoInterfacePreference>(ref.watch(appearanceStorageProvider), std::move(key));
    },
    {.name = QStringLiteral("demoInterfacePreference")}};

}  // namespace trivalo::theme
