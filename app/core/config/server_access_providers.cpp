/*
 * Builds the HTTP client over Qt's network stack and the plain REST client that sends through it,
 * each handed out as a shared pointer to its interface.
 */
#include "core/config/server_access_providers.h"

#include "core/async/clock.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"

#include <QNetworkAccessManager>

namespace trivalo::config {
namespace {

// The client and the manager it sends through live and die together.
struct PlatformHttpClient {
    // Declared before client, which is built from it: destruction runs in reverse order, so the
    // manager outlives the client.
    QNetworkAccessManager manager;
    network::NetworkHttpClient client{manager};
};

}  // namespace

std::shared_ptr<network::HttpClient> makePlatformHttpClient() {
    auto owner = std::make_shared<PlatformHttpClient>();
    // The aliasing constructor points at client but shares ownership of the whole owner, so the
    // manager lives until the last copy is gone.
    return std::shared_ptr<network::HttpClient>(owner, &owner->client);
}

std::shared_ptr<network::ApiClient> makePlainApiClient(std::shared_ptr<network::HttpClient> http,
                                                       const AppEnvironment& environment,
                                                       std::shared_ptr<auth::TokenStore> tokens) {
    return std::make_shared<network::HttpApiClient>(std::move(http), environment.apiBaseUrl, async::systemClock(),
                                                    std::move(tokens));
}

}  // namespace trivalo::config
