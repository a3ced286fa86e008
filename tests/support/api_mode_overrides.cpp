/*
 * Builds the provider overrides that run the app in API mode against a server. The DevServer
 * overload only reads the two addresses and hands them on. The URL overload starts from the local
 * default environment, replaces its mode and both addresses, and returns that environment together
 * with a clock, a token store and a secure store.
 */
#include "support/api_mode_overrides.h"

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider.h"
#include "support/dev_server.h"
#include "support/fake_secure_store.h"

namespace trivalo::testing {

std::vector<state::Override> apiModeOverrides(const DevServer& server, const QString& accessToken) {
    // Passes the root address, without the /api/v1 path that apiBaseUrl() adds.
    return apiModeOverrides(server.baseUrl(), server.socketUrl(), accessToken);
}

std::vector<state::Override> apiModeOverrides(const QUrl& baseUrl, const QUrl& socketUrl, const QString& accessToken) {
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    environment.mode = config::AppRuntimeMode::api;
    environment.apiBaseUrl = baseUrl;
    environment.wsUrl = socketUrl;
    // Both stores are created anew on each call, so two override sets never share a store.
    return {
        state::overrideWithValue(config::appEnvironmentProvider, environment),
        state::overrideWithValue(platform::clockProvider, &async::systemClock()),
        state::overrideWithValue(config::apiTokenStoreProvider,
                                 std::shared_ptr<auth::TokenStore>(
                                     std::make_shared<auth::InMemoryTokenStore>(accessToken, std::nullopt))),
        state::overrideWithValue(auth::sessionSecureStoreProvider,
                                 std::shared_ptr<platform::SecureStore>(std::make_shared<platform::FakeSecureStore>())),
    };
}

}  // namespace trivalo::testing
