#pragma once

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/token_refresher.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// A second, smaller HTTP client for the older conversation code paths: requests pass through
// interceptors, and its bearer interceptor answers a 401 by refreshing once and replaying.
namespace trivalo::network {

struct SecondaryHttpRequest {
    QByteArray method = "GET";
    // A bare path ("/api/v1/users") resolved against the client's base address, or a full address.
    QString path;
    std::optional<QueryParameters> queryParameters;
    std::optional<Json> body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Unset limits take the client's; a replay keeps the limits the request already had.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // Set once the request has been replayed after a token refresh; a replay is never refreshed again.
    bool retried = false;
    // Where the request went, filled in when it is sent, so a replay goes to the same place.
    QUrl url;

    std::optional<QByteArray> header(const QByteArray& name) const;
    // Replaces every header of that name (case-insensitive).
    void setHeader(const QByteArray& name, const QByteArray& value);
};

struct SecondaryHttpResponse {
    SecondaryHttpRequest request;
    int statusCode = 0;
    QMap<QString, QString> headers;  // names in lower case
    Json data;                       // the decoded body: null when empty, raw text when not JSON
};

enum class SecondaryHttpFailureType {
    receiveTimeout,   // no complete answer within the request's limits
    badResponse,      // an answer outside 200-299
    connectionError,  // no answer at all
    noHost,           // a bare path with no base address to resolve it against: it would go nowhere
};

// Every failure of the secondary client. `statusCode` and `data` are those of the answer when
// there was one; `cause` is the failure this one was raised for, when any.
class SecondaryHttpException : public Exception {
public:
    SecondaryHttpException(SecondaryHttpFailureType type,
                           QString message,
                           SecondaryHttpRequest request,
                           std::optional<int> statusCode = std::nullopt,
                           Json data = nullptr,
                           std::exception_ptr cause = nullptr)
        : Exception(std::move(message)),
          _type(type),
          _request(std::move(request)),
          _statusCode(statusCode),
          _data(std::move(data)),
          _cause(std::move(cause)) {}

    SecondaryHttpFailureType type() const { return _type; }
    const SecondaryHttpRequest& request() const { return _request; }
    const std::optional<int>& statusCode() const { return _statusCode; }
    const Json& data() const { return _data; }
    std::exception_ptr cause() const { return _cause; }

private:
    SecondaryHttpFailureType _type;
    SecondaryHttpRequest _request;
    std::optional<int> _statusCode;
    Json _data;
    std::exception_ptr _cause;
};

class SecondaryHttpInterceptor {
public:
    virtual ~SecondaryHttpInterceptor() = default;
    // May change the request before it is sent.
    virtual void onRequest(SecondaryHttpRequest& request) = 0;
    // A response to resolve the call with, or nothing to pass `failure` on unchanged; a thrown
    // SecondaryHttpException is passed on instead.
    virtual QCoro::Task<std::optional<SecondaryHttpResponse>> onError(SecondaryHttpException failure) = 0;
};

// Without limits a request waits as long as its connection does. The HTTP layer does not report
// when a connection is up, so the connect limit extends the wait for the answer's headers.
struct SecondaryHttpOptions {
    std::optional<QUrl> baseUrl;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // Added to a request that does not carry a header of that name already.
    QList<QPair<QByteArray, QByteArray>> defaultHeaders;
};

class SecondaryHttpClient {
public:
    SecondaryHttpClient(std::shared_ptr<HttpClient> http,
                        async::Clock& clock,
                        SecondaryHttpOptions options = {},
                        QList<std::shared_ptr<SecondaryHttpInterceptor>> interceptors = {});

    // The configured client: JSON content type, 10 s to connect, 15 s to receive, the bearer
    // interceptor over the process's token store and refresher. With no base address, only full
    // addresses can be requested.
    static std::shared_ptr<SecondaryHttpClient> create(std::shared_ptr<HttpClient> http,
                                                       async::Clock& clock,
                                                       std::shared_ptr<auth::TokenStore> tokenStore,
                                                       std::shared_ptr<TokenRefresher> refresher,
                                                       std::optional<QUrl> baseUrl = std::nullopt);

    QCoro::Task<SecondaryHttpResponse> send(SecondaryHttpRequest request);
    QCoro::Task<SecondaryHttpResponse> get(QString path, std::optional<QueryParameters> query = std::nullopt);
    QCoro::Task<SecondaryHttpResponse> post(QString path, std::optional<Json> body = std::nullopt);

    struct Context;

private:
    std::shared_ptr<const Context> _context;
};

// Adds the current bearer token (when there is one, not empty) to every request and answers a
// 401 by refreshing the token once and replaying the request outside the interceptors.
class SecondaryAuthInterceptor final : public SecondaryHttpInterceptor {
public:
    static inline const QString renewalUnavailable = QStringLiteral("Session renewal unavailable.");

    SecondaryAuthInterceptor(std::shared_ptr<auth::TokenStore> tokenStore,
                             std::shared_ptr<TokenRefresher> refresher,
                             std::shared_ptr<HttpClient> http,
                             async::Clock& clock);

    void onRequest(SecondaryHttpRequest& request) override;
    QCoro::Task<std::optional<SecondaryHttpResponse>> onError(SecondaryHttpException failure) override;

private:
    std::shared_ptr<auth::TokenStore> _tokenStore;
    std::shared_ptr<TokenRefresher> _refresher;
    std::shared_ptr<HttpClient> _http;
    async::Clock& _clock;
};

}  // namespace trivalo::network
