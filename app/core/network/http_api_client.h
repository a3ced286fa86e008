#pragma once

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/token_refresher.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace trivalo::network {

// The REST transport over an HttpClient: resolves paths against the API base address, sends the
// current bearer token, bounds each request by 15 s on the injected clock, maps every failure
// to ApiException and, when it has a refresher, answers a 401 by refreshing once and repeating.
// Requests in flight keep what they need alive, so the client may go away before they end.
class HttpApiClient final : public ApiClient {
public:
    static constexpr std::chrono::milliseconds requestLimit{15000};

    HttpApiClient(std::shared_ptr<HttpClient> http,
                  QUrl apiBaseUrl,
                  async::Clock& clock,
                  std::shared_ptr<auth::TokenStore> tokenStore = {},
                  std::shared_ptr<TokenRefresher> refresher = {});

    QCoro::Task<ApiResponse<Json>> send(ApiRequest request) override;
    ApiReadOperation<Json> sendWithDrain(ApiRequest request) override;

    // Where `path` goes: one leading "/" dropped, the rest resolved as a relative reference
    // against the base address; query parameters, when given, replace the query (form-encoded).
    QUrl resolve(const QString& path, const std::optional<QueryParameters>& query = {}) const;

    struct Context;

private:
    std::shared_ptr<const Context> _context;
};

// The body as the transport decodes it: null when empty or blank, the JSON value when it
// parses, else the raw text as a JSON string.
Json decodeBody(const QByteArray& body);

}  // namespace trivalo::network
