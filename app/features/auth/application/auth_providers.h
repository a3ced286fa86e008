#pragma once

#include "core/session/session_providers.h"
#include "core/state/provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_repository_contract.h"
#include "features/auth/data/installation_login_key.h"

#include <QString>

#include <memory>

namespace trivalo::auth {

// The installation key and the function that reads it (the key is read only when a request
// needs it), and the sign-in platform name ("windows").
extern const state::Provider<std::shared_ptr<InstallationLoginKey>> installationLoginKeyProvider;
extern const state::Provider<LoginDeviceKeyFunction> loginDeviceKeyProvider;
extern const state::Provider<QString> loginPlatformProvider;

// The account operations: the remote source (over the process's account client, since they run
// before a session exists) when the app uses the API services, else the local development host.
extern const state::Provider<std::shared_ptr<AuthRepositoryContract>> authRepositoryProvider;

// The session state of the whole app; its controller starts restoring at once, and hears the
// invalidation signal while it exists.
extern const state::ControllerProvider<AuthController> authControllerProvider;

}  // namespace trivalo::auth
