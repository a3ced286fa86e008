#pragma once

#include "core/config/app_environment.h"
#include "core/state/provider.h"

namespace trivalo::config {

// The build configuration. The entry point overrides it with the validated build values; the
// local defaults are what a scope sees when nobody supplied one (tests, tools).
inline const state::Provider<AppEnvironment> appEnvironmentProvider{
    [](state::Ref&) { return AppEnvironment::localDefaults(); }, {.name = QStringLiteral("appEnvironment")}};

// Whether the backend's services are used at all. Every part that can work against the server
// or locally reads this one value to choose.
inline const state::Provider<bool> useApiServicesProvider{
    [](state::Ref& ref) { return ref.watch(appEnvironmentProvider).usesApiServices(); },
    {.name = QStringLiteral("useApiServices")}};

}  // namespace trivalo::config
