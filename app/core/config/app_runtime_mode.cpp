/*
 * Converts the mode to its exact text and back; toString adds a prefix to the toWire text.
 */
#include "core/config/app_runtime_mode.h"

namespace trivalo::config {

QString toWire(AppRuntimeMode mode) {
    switch (mode) {
    case AppRuntimeMode::local:
        return QStringLiteral("local");
    case AppRuntimeMode::api:
        return QStringLiteral("api");
    }
    // Reached only by a value outside the enumerators; the null string it gives parses back to
    // nullopt.
    return {};
}

std::optional<AppRuntimeMode> runtimeModeFromWire(const QString& text) {
    if (text == QLatin1String("local")) return AppRuntimeMode::local;
    if (text == QLatin1String("api")) return AppRuntimeMode::api;
    return std::nullopt;
}

QString toString(AppRuntimeMode mode) {
    return QStringLiteral("AppRuntimeMode.") + toWire(mode);
}

}  // namespace trivalo::config
