#pragma once

#include <QStringList>

class QQuickWindow;

namespace trivalo {

namespace platform {
class BinaryMessenger;
}

// What the host hands the app when it starts it. The app draws into `window` and reaches the
// host only through `hostChannels`; it never calls host code directly.
struct AppLaunch {
    QQuickWindow* window = nullptr;
    platform::BinaryMessenger* hostChannels = nullptr;
    QStringList entryPointArguments;
};

// The app's entry point. Builds the root view inside the host's window; returns false when the
// root view could not be created.
bool startApp(const AppLaunch& launch);

// Releases what startApp built, before the host destroys its window.
void stopApp();

}  // namespace trivalo
