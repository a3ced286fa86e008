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

const state::ControllerProvider<formatting::PresenceDisplayClock> presenceDisplayClockProvider{
    [](Ref& ref) {
        std::shared_ptr<platform::AppLifecycle> lifecycle = ref.watch(platform::appLifecycleProvider);
        ref.onDispose([lifecycle] {});
        return std::make_unique<formatting::PresenceDisplayClock>(*ref.watch(presenceDisplayNowProvider), *lifecycle);
    },
    {.name = QStringLiteral("presenceDisplayClock"), .autoDispose = true}};

}  // namespace trivalo::localization
