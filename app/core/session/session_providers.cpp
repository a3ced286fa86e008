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

const state::Provider<std::shared_ptr<HistoryBindingStore>> historyBindingStoreProvider{
    [](Ref& ref) { return std::make_shared<HistoryBindingStore>(ref.watch(sessionStoreProvider)); },
    {.name = QStringLiteral("historyBindingStore")}};

const state::Provider<bool> localHistoryEnabledProvider{
    [](Ref& ref) { return ref.watch(config::useApiServicesProvider); }, {.name = QStringLiteral("localHistoryEnabled")}};

const state::Provider<AuthState> sessionAuthStateProvider{[](Ref&) { return AuthState::signedOut(); },
                                                          {.name = QStringLiteral("sessionAuthState")}};

const state::Provider<std::shared_ptr<AuthTokenRefresher>> authTokenRefreshEngineProvider{
    [](Ref& ref) {
        std::shared_ptr<AuthSessionInvalidationSignal> signal = ref.watch(authSessionInvalidationProvider);
        auto refresher = std::make_shared<AuthTokenRefresher>(
            ref.watch(config::httpClientProvider), ref.watch(config::appEnvironmentProvider).apiBaseUrl,
            *ref.watch(sessionClockProvider), ref.watch(config::apiTokenStoreProvider), ref.watch(sessionStoreProvider),
            [signal] { signal->invalidate(); });
        ref.onDispose([refresher] { refresher->dispose(); });
        return refresher;
    },
    {.name = QStringLiteral("authTokenRefreshEngine")}};

const state::Provider<std::shared_ptr<network::ApiClient>> accountApiClientProvider{
    [](Ref& ref) -> std::shared_ptr<network::ApiClient> {
        return std::make_shared<network::HttpApiClient>(
            ref.watch(config::httpClientProvider), ref.watch(config::appEnvironmentProvider).apiBaseUrl,
            *ref.watch(sessionClockProvider), ref.watch(config::apiTokenStoreProvider),
            ref.watch(authTokenRefreshEngineProvider));
    },
    {.name = QStringLiteral("accountApiClient")}};

const state::Provider<std::shared_ptr<SessionTokenRefresher>> authTokenRefresherProvider{
    [](Ref& ref) {
        const AuthenticatedSessionIdentity identity = ref.watch(sessionIdentityProvider);
        return std::make_shared<SessionTokenRefresher>(ref.watch(authTokenRefreshEngineProvider),
                                                       StoredAuthenticatedSession{identity.userId, identity.generation},
                                                       ref.watch(sessionGuardProvider));
    },
    {.name = QStringLiteral("authTokenRefresher"), .scope = state::ScopeKind::Identity}};

const state::Provider<std::shared_ptr<network::ApiClient>> authApiClientProvider{
    [](Ref& ref) -> std::shared_ptr<network::ApiClient> {
        auto client = std::make_shared<network::HttpApiClient>(
            ref.watch(config::httpClientProvider), ref.watch(config::appEnvironmentProvider).apiBaseUrl,
            *ref.watch(sessionClockProvider), ref.watch(config::apiTokenStoreProvider),
            ref.watch(authTokenRefresherProvider), ref.watch(sessionGuardProvider).predicate());
        ref.onDispose([client] { client->close(); });
        return client;
    },
    {.name = QStringLiteral("authApiClient"), .scope = state::ScopeKind::Identity}};

const state::Provider<std::shared_ptr<network::SecondaryHttpClient>> secondaryHttpClientProvider{
    [](Ref& ref) {
        // Without a base address the bare paths its callers pass would name no host at all.
        return network::SecondaryHttpClient::create(
            ref.watch(config::httpClientProvider), *ref.watch(sessionClockProvider),
            ref.watch(config::apiTokenStoreProvider), ref.watch(authTokenRefresherProvider),
            ref.watch(config::appEnvironmentProvider).apiBaseUrl);
    },
    {.name = QStringLiteral("secondaryHttpClient"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::auth
