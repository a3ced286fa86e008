#include "core/localization/localization_providers.h"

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

}  // namespace trivalo::localization
