#include "core/localization/localization_providers.h"

#include "core/theme/interface_catalog_providers.h"

namespace trivalo::localization {

using state::Ref;

const state::ControllerProvider<AppLanguagePreference> appLanguageProvider{
    [](Ref& ref) {
        // The holder keeps a reference to the store; the provider keeps the store alive beside it.
        std::shared_ptr<platform::Preferences> preferences = ref.watch(platform::preferencesProvider);
        ref.onDispose([preferences] {});
        return std::make_unique<AppLanguagePreference>(*preferences);
    },
    {.name = QStringLiteral("appLanguage")}};

const state::Provider<AssistantBrand> assistantBrandProvider{
    [](Ref& ref) {
        const std::shared_ptr<theme::UiCatalogSession>& session = ref.watch(theme::uiCatalogSessionProvider);
        if (session && session->initialSelection().assistantBrand) return *session->initialSelection().assistantBrand;
        return AssistantBrand::defaultBrand();
    },
    {.name = QStringLiteral("assistantBrand")}};

const state::ProviderFamily<AssistantBrand, bool> localizedAssistantBrandProvider{
    [](Ref& ref, const bool& english) {
        // The assistant keeps its own name in English too: its generic-name switch is off.
        return localizedAssistantBrand(ref.watch(assistantBrandProvider), english);
    },
    {.name = QStringLiteral("localizedAssistantBrand")}};

}  // namespace trivalo::localization
