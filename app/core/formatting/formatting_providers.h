#pragma once

#include "core/async/clock.h"
#include "core/formatting/presence_display_clock.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider.h"

namespace trivalo::formatting {

// The time source of last-seen lines: the app's clock.
inline const state::Provider<async::Clock*>& presenceDisplayNowProvider = platform::clockProvider;

// Ticks every minute while the app is in the foreground; released when no view watches it.
extern const state::ControllerProvider<PresenceDisplayClock> presenceDisplayClockProvider;

}  // namespace trivalo::formatting
