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
// current bearer token, bounds each request by 15 s on the injected clock (a plain request's
// body by 15 s without progress instead), maps every failure to ApiException and, when it has a
// refresher, answers a 401 by refreshing once and repeating.
// Requests in flight keep what they need alive, so the client may go away before they end.
//
// A client of one session is given that session's `isCurrent`: it joins every request's own
// checkpoints, so nothing is sent, refreshed or repeated, and no bearer token read, once the
// session is over. close() ends the session for the client at once.
class HttpApiClient final : public ApiClient {
public:
    static constexpr std::chrono::milliseconds requestLimit{15000};
    // How long the body of a plain request may go without receiving anything.
    static constexpr std::chrono::milliseconds bodyIdleLimit{15000};

    HttpApiClient(std::shared_ptr<HttpClient> http,
                  QUrl apiBaseUrl,
                  async::Clock& clock,
                  std::shared_ptr<auth::TokenStore> tokenStore = {},
                  std::shared_ptr<TokenRefresher> refresher = {},
                  IsCurrent isCurrent = {});

    QCoro::Task<ApiResponse<Json>> send(ApiRequest request) override;
    ApiReadOperation<Json> sendWithDrain(ApiRequest request) override;

    // Where `path` goes: one leading "/" dropped, the rest resolved as a relative reference
    // against the base address; query parameters, when given, replace the query (form-encoded).
    // A path with a "." or ".." segment is refused (std::invalid_argument) and never sent.
    QUrl resolve(const QString& path, const std::optional<QueryParameters>& query = {}) const;

    // Every request in flight fails at once with the session-ended ApiException (READ_SUPERSEDED
    // for a GET, MUTATION_SUPERSEDED otherwise), its HTTP call is aborted and what it still
    // receives is dropped; later requests fail the same way without being sent. Closing twice
    // does nothing. A drain still completes only once its aborted calls have really ended.
    void close();

    struct Context;
    struct Life;

private:
    std::shared_ptr<const Context> _context;
};

// HttpApiClient::resolve against `apiBaseUrl`, for callers that send through the HTTP layer
// themselves (streamed bodies) but must name the same resources the REST client does.
QUrl resolveApiUrl(const QUrl& apiBaseUrl, const QString& path, const std::optional<QueryParameters>& query = {});

// The body as the transport decodes it: null when empty or blank, the JSON value when it
// parses, else the raw text as a JSON string.
Json decodeBody(const QByteArray& body);

}  // namespace trivalo::network
