#include "core/session/session_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/network/http_api_client.h"
#include "core/platform/keychain_secure_store.h"

namespace trivalo::auth {

using state::Ref;

const state::Provider<std::shared_ptr<platform::SecureStore>> sessionSecureStoreProvider{
    [](Ref&) -> std::shared_ptr<platform::SecureStore> {
        return std::make_shared<platform::KeychainSecureStore>(secureStoreServiceName);
    },
    {.name = QStringLiteral("sessionSecureStore")}};

const state::Provider<std::shared_ptr<AuthSessionInvalidationSignal>> authSessionInvalidationProvider{
    [](Ref&) { return std::make_shared<AuthSessionInvalidationSignal>(); },
    {.name = QStringLiteral("authSessionInvalidation")}};

const state::Provider<std::shared_ptr<SessionStore>> sessionStoreProvider{
    [](Ref& ref) { return std::make_shared<SessionStore>(ref.watch(sessionSecureStoreProvider)); },
    {.name = QStringLiteral("sessionStore")}};

const state::Provider<std::shared_ptr<AuthTokenRefresher>> authTokenRefresherProvider{
    [](Ref& ref) {
        std::shared_ptr<AuthSessionInvalidationSignal> signal = ref.watch(authSessionInvalidationProvider);
        auto refresher = std::make_shared<AuthTokenRefresher>(
            ref.watch(config::httpClientProvider), ref.watch(config::appEnvironmentProvider).apiBaseUrl,
            *ref.watch(sessionClockProvider), ref.watch(config::apiTokenStoreProvider), ref.watch(sessionStoreProvider),
            [signal] { signal->invalidate(); });
        ref.onDispose([refresher] { refresher->dispose(); });
        return refresher;
    },
    {.name = QStringLiteral("authTokenRefresher")}};

const state::Provider<std::shared_ptr<network::ApiClient>> authApiClientProvider{
    [](Ref& ref) -> std::shared_ptr<network::ApiClient> {
        return std::make_shared<network::HttpApiClient>(
            ref.watch(config::httpClientProvider), ref.watch(config::appEnvironmentProvider).apiBaseUrl,
            *ref.watch(sessionClockProvider), ref.watch(config::apiTokenStoreProvider),
            ref.watch(authTokenRefresherProvider));
    },
    {.name = QStringLiteral("authApiClient")}};

}  // namespace trivalo::auth
