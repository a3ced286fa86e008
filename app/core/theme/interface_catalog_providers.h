#pragma once

#include "core/state/provider.h"
#include "core/theme/interface_catalog_session.h"
#include "core/theme/trivalo_ui_layout.h"

#include <memory>

namespace trivalo::config {
struct AppEnvironment;
}
namespace trivalo::platform {
class Preferences;
}

namespace trivalo::theme {

// The run's catalogue session; none unless the entry point supplies the one it opened.
extern const state::Provider<std::shared_ptr<UiCatalogSession>> uiCatalogSessionProvider;
// The layout the catalogue chose at start, or panorama_dark without a session.
extern const state::Provider<TrivaloUiLayout> defaultUiLayoutProvider;
// The user's interface choice when it names a layout (neon included), else the default layout.
extern const state::Provider<TrivaloUiLayout> activeUiLayoutProvider;

// What start-up does before the root view exists: the store over the configured backend, the
// remote only when the app uses the backend's services, and the session opened from the cache
// (at most UiCatalogSession::cacheReadLimit of waiting; never fails). Runs the event loop while
// it waits.
std::shared_ptr<UiCatalogSession> openStartupUiCatalogSession(const config::AppEnvironment& environment,
                                                              std::shared_ptr<platform::Preferences> preferences);

}  // namespace trivalo::theme
