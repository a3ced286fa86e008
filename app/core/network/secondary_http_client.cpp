#include "core/network/secondary_http_client.h"

#include "core/network/http_api_client.h"

namespace trivalo::network {

namespace {

using Failure = SecondaryHttpFailureType;

class ReceiveTimedOut : public Exception {
public:
    ReceiveTimedOut() : Exception(QStringLiteral("The request timed out.")) {}
};

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString formEncodedQuery(const QueryParameters& query) {
    QStringList parts;
    for (const auto& [key, value] : query) {
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    return parts.join(QLatin1Char('&'));
}

// Waits for the whole answer: its headers within `headerLimit`, then the rest within
// `bodyLimit`. A request over its limit is aborted.
QCoro::Task<HttpReply> receive(std::shared_ptr<HttpCall> call,
                               async::Clock& clock,
                               std::optional<std::chrono::milliseconds> headerLimit,
                               std::optional<std::chrono::milliseconds> bodyLimit) {
    async::Completer<HttpReply> outcome;
    auto expire = [outcome, call]() mutable {
        if (!outcome.isCompleted()) {
            outcome.completeError(std::make_exception_ptr(ReceiveTimedOut()));
            call->abort();
        }
    };
    auto timer = std::make_shared<std::unique_ptr<async::Timer>>();
    if (headerLimit) *timer = clock.createTimer(*headerLimit, expire);
    call->headersReceived().then(
        [timer, &clock, bodyLimit, expire]() {
            timer->reset();
            if (bodyLimit) *timer = clock.createTimer(*bodyLimit, expire);
        },
        [](std::exception_ptr) {});
    call->finished().then(
        [outcome](const HttpReply& reply) mutable {
            if (!outcome.isCompleted()) outcome.complete(reply);
        },
        [outcome](std::exception_ptr error) mutable {
            if (!outcome.isCompleted()) outcome.completeError(error);
        });
    const auto answer = outcome.future();
    std::exception_ptr failure;
    HttpReply reply;
    try {
        reply = co_await answer;
    } catch (...) {
        failure = std::current_exception();
    }
    timer->reset();
    if (failure) std::rethrow_exception(failure);
    co_return reply;
}

}  // namespace

std::optional<QByteArray> SecondaryHttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) return value;
    }
    return std::nullopt;
}

void SecondaryHttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    headers.removeIf([&name](const QPair<QByteArray, QByteArray>& entry) { return sameName(entry.first, name); });
    headers.append({name, value});
}

struct SecondaryHttpClient::Context {
    std::shared_ptr<HttpClient> http;
    async::Clock* clock = nullptr;
    SecondaryHttpOptions options;
    QList<std::shared_ptr<SecondaryHttpInterceptor>> interceptors;
};

namespace {

// Where a request goes. A bare path with no base address would name no host at all, so it is
// refused here rather than handed to the network layer to fail in some obscure way.
QUrl resolve(const SecondaryHttpClient::Context& context, const SecondaryHttpRequest& request) {
    QUrl target = !request.url.isEmpty() && !request.url.isRelative() ? request.url : QUrl(request.path);
    if (target.isRelative() || target.host().isEmpty()) {
        if (!context.options.baseUrl) {
            throw SecondaryHttpException(Failure::noHost,
                                         QStringLiteral("No base address to send \"%1\" to.").arg(request.path),
                                         request);
        }
        target = context.options.baseUrl->resolved(QUrl(request.path));
    }
    if (request.queryParameters) target.setQuery(formEncodedQuery(*request.queryParameters), QUrl::StrictMode);
    return target;
}

QCoro::Task<SecondaryHttpResponse> exchange(std::shared_ptr<const SecondaryHttpClient::Context> context,
                                            SecondaryHttpRequest request) {
    request.url = resolve(*context, request);
    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.headers = request.headers;
    if (request.body) http.body = QByteArray::fromStdString(request.body->dump());
    std::optional<std::chrono::milliseconds> headerLimit;
    if (request.receiveTimeout) {
        headerLimit = *request.receiveTimeout + request.connectTimeout.value_or(std::chrono::milliseconds(0));
    }

    std::optional<SecondaryHttpException> failure;
    HttpReply reply;
    try {
        auto call = context->http->send(std::move(http));
        reply = co_await receive(std::move(call), *context->clock, headerLimit, request.receiveTimeout);
    } catch (const ReceiveTimedOut& timedOut) {
        failure.emplace(Failure::receiveTimeout, timedOut.message(), request);
    } catch (const HttpTransportError& error) {
        failure.emplace(Failure::connectionError, error.message(), request, std::nullopt, nullptr,
                        std::current_exception());
    }
    if (failure) throw *failure;
    SecondaryHttpResponse response{request, reply.statusCode, reply.headers, decodeBody(reply.body)};
    if (reply.statusCode < 200 || reply.statusCode > 299) {
        throw SecondaryHttpException(Failure::badResponse,
                                     QStringLiteral("The server answered with status %1.").arg(reply.statusCode),
                                     std::move(response.request), reply.statusCode, std::move(response.data));
    }
    co_return response;
}

QCoro::Task<SecondaryHttpResponse> perform(std::shared_ptr<const SecondaryHttpClient::Context> context,
                                           SecondaryHttpRequest request) {
    if (!request.connectTimeout) request.connectTimeout = context->options.connectTimeout;
    if (!request.receiveTimeout) request.receiveTimeout = context->options.receiveTimeout;
    for (const auto& [name, value] : context->options.defaultHeaders) {
        if (!request.header(name)) request.headers.append({name, value});
    }
    for (const auto& interceptor : context->interceptors) interceptor->onRequest(request);

    std::optional<SecondaryHttpException> failure;
    try {
        SecondaryHttpResponse response = co_await exchange(context, request);
        co_return response;
    } catch (const SecondaryHttpException& error) {
        failure = error;
    }
    for (const auto& interceptor : context->interceptors) {
        try {
            std::optional<SecondaryHttpResponse> resolved = co_await interceptor->onError(*failure);
            if (resolved) co_return std::move(*resolved);
        } catch (const SecondaryHttpException& replaced) {
            failure = replaced;
        }
    }
    throw *failure;
}

}  // namespace

SecondaryHttpClient::SecondaryHttpClient(std::shared_ptr<HttpClient> http,
                                         async::Clock& clock,
                                         SecondaryHttpOptions options,
                                         QList<std::shared_ptr<SecondaryHttpInterceptor>> interceptors)
    : _context(std::make_shared<const Context>(
          Context{std::move(http), &clock, std::move(options), std::move(interceptors)})) {}

std::shared_ptr<SecondaryHttpClient> SecondaryHttpClient::create(std::shared_ptr<HttpClient> http,
                                                                 async::Clock& clock,
                                                                 std::shared_ptr<auth::TokenStore> tokenStore,
                                                                 std::shared_ptr<TokenRefresher> refresher,
                                                                 std::optional<QUrl> baseUrl) {
    SecondaryHttpOptions options;
    options.baseUrl = std::move(baseUrl);
    options.connectTimeout = std::chrono::seconds(10);
    options.receiveTimeout = std::chrono::seconds(15);
    options.defaultHeaders = {{"Content-Type", "application/json"}};
    auto auth = std::make_shared<SecondaryAuthInterceptor>(std::move(tokenStore), std::move(refresher), http, clock);
    return std::make_shared<SecondaryHttpClient>(std::move(http), clock, std::move(options),
                                                 QList<std::shared_ptr<SecondaryHttpInterceptor>>{std::move(auth)});
}

QCoro::Task<SecondaryHttpResponse> SecondaryHttpClient::send(SecondaryHttpRequest request) {
    return perform(_context, std::move(request));
}

QCoro::Task<SecondaryHttpResponse> SecondaryHttpClient::get(QString path, std::optional<QueryParameters> query) {
    SecondaryHttpRequest request;
    request.path = std::move(path);
    request.queryParameters = std::move(query);
    return perform(_context, std::move(request));
}

QCoro::Task<SecondaryHttpResponse> SecondaryHttpClient::post(QString path, std::optional<Json> body) {
    SecondaryHttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = std::move(body);
    return perform(_context, std::move(request));
}

SecondaryAuthInterceptor::SecondaryAuthInterceptor(std::shared_ptr<auth::TokenStore> tokenStore,
                                                   std::shared_ptr<TokenRefresher> refresher,
                                                   std::shared_ptr<HttpClient> http,
                                                   async::Clock& clock)
    : _tokenStore(std::move(tokenStore)), _refresher(std::move(refresher)), _http(std::move(http)), _clock(clock) {}

void SecondaryAuthInterceptor::onRequest(SecondaryHttpRequest& request) {
    // An empty token is no credential: "Bearer " alone would only earn a 401 and a refresh.
    const std::optional<QString> token = _tokenStore ? _tokenStore->accessToken() : std::nullopt;
    if (token && !token->isEmpty()) request.setHeader("Authorization", "Bearer " + token->toUtf8());
}

QCoro::Task<std::optional<SecondaryHttpResponse>> SecondaryAuthInterceptor::onError(SecondaryHttpException failure) {
    if (failure.statusCode() != 401 || failure.request().retried || !_refresher) co_return std::nullopt;

    const std::shared_ptr<TokenRefresher> refresher = _refresher;
    std::optional<QString> token;
    std::optional<SecondaryHttpException> renewalFailure;
    try {
        token = co_await refresher->refresh({});
    } catch (const ApiException& error) {
        const Failure type = error.kind() == ApiErrorKind::timeout ? Failure::receiveTimeout
            : !error.statusCode()                                   ? Failure::connectionError
                                                                    : Failure::badResponse;
        renewalFailure.emplace(type, renewalUnavailable, failure.request(), error.statusCode(), nullptr,
                               std::current_exception());
    } catch (...) {
        renewalFailure.emplace(Failure::connectionError, renewalUnavailable, failure.request(), std::nullopt, nullptr,
                               std::current_exception());
    }
    if (renewalFailure) throw *renewalFailure;
    if (!token || token->isEmpty()) co_return std::nullopt;

    SecondaryHttpRequest replay = failure.request();
    replay.retried = true;
    replay.setHeader("Authorization", "Bearer " + token->toUtf8());
    // The replay goes out through a bare client: no interceptors, so a second 401 is final.
    SecondaryHttpClient bare(_http, _clock);
    SecondaryHttpResponse response = co_await bare.send(std::move(replay));
    co_return response;
}

}  // namespace trivalo::network
