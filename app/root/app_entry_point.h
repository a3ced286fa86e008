#pragma once

#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QQuickWindow;

namespace trivalo {

namespace platform {
class BinaryMessenger;
}
namespace state {
class Override;
class ProviderContainer;
}  // namespace state
namespace config {
struct AppEnvironment;
}
namespace theme {
class UiCatalogSession;
}

// What the host hands the app when it starts it. The app draws into `window` and reaches the
// host only through `hostChannels`; it never calls host code directly.
struct AppLaunch {
    QQuickWindow* window = nullptr;
    platform::BinaryMessenger* hostChannels = nullptr;
    QStringList entryPointArguments;
};

// The app's entry point. Reads and checks the build configuration, opens the root state scope
// and builds the root view inside the host's window. Returns false, and draws nothing, when the
// configuration is invalid (the reason is logged as "AppEnvironmentException: " + message) or
// the root view could not be created.
bool startApp(const AppLaunch& launch);

// Releases what startApp built, before the host destroys its window.
void stopApp();

// The running app's root state scope (the process scope), or null when the app is not running.
state::ProviderContainer* rootScope();

// The build configuration for start-up: validated, or nothing after logging why not.
std::optional<config::AppEnvironment> readStartupEnvironment(const QVariantMap& buildValues);

// The values start-up supplies to the root scope, in order: the configuration, the call
// features' connectivity adapter (a new one over the process's connectivity service each time
// it is built), then the interface catalogue session opened at start (none when not given), the
// interface choice's signed-in user, the gate's services and the realtime wiring.
std::vector<state::Override> rootScopeOverrides(const config::AppEnvironment& environment,
                                                std::shared_ptr<theme::UiCatalogSession> catalogSession = nullptr);

}  // namespace trivalo
