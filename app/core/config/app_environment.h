#pragma once

#include "core/config/app_runtime_mode.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace trivalo::config {

// The nine build keys, in the order a builder meets them.
inline constexpr const char* buildKeyNames[] = {
    "APP_NAME",      "APP_MODE",  "API_BASE_URL",        "WS_URL",         "PRIVACY_POLICY_URL",
    "TERMS_URL",     "SUPPORT_EMAIL", "ENABLE_NETWORK_LOGS", "USE_REMOTE_API",
};

// The app's build configuration, fixed when the app is built and validated once at start.
// SUPPORT_EMAIL is required and checked but not kept.
struct AppEnvironment {
    QString appName;
    QUrl apiBaseUrl;
    QUrl wsUrl;
    QUrl privacyPolicyUrl;
    QUrl termsUrl;
    // Reserved: nothing reads it.
    bool enableNetworkLogs = false;
    bool useRemoteApi = false;
    AppRuntimeMode mode = AppRuntimeMode::local;

    // Validates `values` (key → value: a QString, a bool, or absent; a null QVariant counts as
    // absent) and builds the record. The keys are checked in a fixed order and the first failure
    // throws AppEnvironmentException; a non-text APP_MODE throws ConfigurationTypeError.
    static AppEnvironment fromMap(const QVariantMap& values);

    // fromMap over the values the build compiled in (every key as a text).
    static AppEnvironment fromBuildDefines();

    // Local mode, remote API off, the development backend's addresses and placeholder pages.
    // The value the app has when nobody supplies one at start.
    static AppEnvironment localDefaults();

    // True when the app uses the backend's services at all.
    bool usesApiServices() const { return useRemoteApi || mode == AppRuntimeMode::api; }

    bool operator==(const AppEnvironment&) const = default;
};

// This machine: "localhost", 127.0.0.0/8 or ::1, as QUrl writes a host (lower case, an IP address
// in canonical form). Plain http carries the user's tokens in clear, so only these hosts may have it.
bool isLoopbackHost(const QString& host);

// The texts the build compiled in, one per key the build was given.
QVariantMap buildDefineValues();

}  // namespace trivalo::config
