/*
 * Builds the display clock from the app's time source and lifecycle.
 */
#include "core/formatting/formatting_providers.h"

namespace trivalo::formatting {

const state::ControllerProvider<PresenceDisplayClock> presenceDisplayClockProvider{
    [](state::Ref& ref) {
        std::shared_ptr<platform::AppLifecycle> lifecycle = ref.watch(platform::appLifecycleProvider);
        // The callback is empty on purpose: its capture shares ownership of the lifecycle, which
        // the clock holds only by reference.
        ref.onDispose([lifecycle] {});
        return std::make_unique<PresenceDisplayClock>(*ref.watch(presenceDisplayNowProvider), *lifecycle);
    },
    {.name = QStringLiteral("presenceDisplayClock"), .autoDispose = true}};

}  // namespace trivalo::formatting
