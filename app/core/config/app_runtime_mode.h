#pragma once

#include <QString>

#include <optional>

namespace trivalo::config {

// How the app runs: against local services only, or against the backend's REST and realtime
// interfaces. The member names are the accepted texts of the APP_MODE build key.
enum class AppRuntimeMode { local, api };

// "local" or "api".
QString toWire(AppRuntimeMode mode);
// The exact member name (case matters, no trimming); nothing for any other text.
std::optional<AppRuntimeMode> runtimeModeFromWire(const QString& text);
// "AppRuntimeMode.local" / "AppRuntimeMode.api".
QString toString(AppRuntimeMode mode);

}  // namespace trivalo::config
