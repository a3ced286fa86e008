#pragma once

#include "core/auth/token_store.h"
#include "core/config/app_environment_providers.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/state/provider.h"

#include <memory>

namespace trivalo::config {

// The one token holder of the process: the session code writes it, every REST client reads it.
inline const state::Provider<std::shared_ptr<auth::TokenStore>> apiTokenStoreProvider{
    [](state::Ref&) -> std::shared_ptr<auth::TokenStore> { return std::make_shared<auth::InMemoryTokenStore>(); },
    {.name = QStringLiteral("apiTokenStore")}};

// A new HTTP client over the platform's network stack. Tests override the provider with their own.
std::shared_ptr<network::HttpClient> makePlatformHttpClient();

// The HTTP client under every REST client of the process. Requests in flight keep it alive past
// the provider's release; nothing new is sent through a released one.
inline const state::Provider<std::shared_ptr<network::HttpClient>> httpClientProvider{
    [](state::Ref&) { return makePlatformHttpClient(); }, {.name = QStringLiteral("httpClient")}};

// The plain REST client: the configured base address, the shared token holder, the 15 s limit,
// and no token refresh (the client that refreshes is the session's own).
std::shared_ptr<network::ApiClient> makePlainApiClient(std::shared_ptr<network::HttpClient> http,
                                                       const AppEnvironment& environment,
                                                       std::shared_ptr<auth::TokenStore> tokens);

inline const state::Provider<std::shared_ptr<network::ApiClient>> apiClientProvider{
    [](state::Ref& ref) {
        return makePlainApiClient(ref.watch(httpClientProvider), ref.watch(appEnvironmentProvider),
                                  ref.watch(apiTokenStoreProvider));
    },
    {.name = QStringLiteral("apiClient")}};

}  // namespace trivalo::config
