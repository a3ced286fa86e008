#pragma once

#include "core/async/clock.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/file_locations.h"
#include "core/platform/file_picker.h"
#include "core/platform/preferences.h"
#include "core/state/provider.h"

#include <memory>

namespace trivalo::platform {

// The process's platform services, one each for the whole app. Tests override them with fakes.

// The time source of every rule that waits or stamps: the system clock.
extern const state::Provider<async::Clock*> clockProvider;

extern const state::Provider<std::shared_ptr<FileLocations>> fileLocationsProvider;

// The process's preferences file ("preferences.json" in the application-support folder). One
// instance per process: two instances over one file would each rewrite it from their own copy and
// lose the other's entries. The start-up code that runs before the root scope exists uses it too.
std::shared_ptr<Preferences> processPreferences();

// The preferences store of the app: processPreferences() unless a test overrides it.
extern const state::Provider<std::shared_ptr<Preferences>> preferencesProvider;

extern const state::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider;

// The one file chooser of the app (a DialogFilePicker, which the root view hosts).
extern const state::Provider<std::shared_ptr<FilePicker>> filePickerProvider;

}  // namespace trivalo::platform
