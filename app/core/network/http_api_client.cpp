#include "core/network/http_api_client.h"

#include "base/json_reading.h"
#include "core/async/async_errors.h"
#include "core/network/call_end_reports.h"

#include <QUrlQuery>

#include <map>
#include <stdexcept>
#include <utility>

namespace trivalo::network {

// What a closed client still has to end: every wait of its requests, each with the way to fail
// it at once and stop its HTTP call.
struct HttpApiClient::Life {
    bool closed = false;
    uint64_t nextWait = 0;
    std::map<uint64_t, std::function<void()>> waits;
};

struct HttpApiClient::Context {
    std::shared_ptr<HttpClient> http;
    QUrl apiBaseUrl;
    async::Clock* clock = nullptr;
    std::shared_ptr<auth::TokenStore> tokenStore;
    std::shared_ptr<TokenRefresher> refresher;
    IsCurrent isCurrent;
    std::shared_ptr<Life> life = std::make_shared<Life>();
};

namespace {

using Context = HttpApiClient::Context;

// Raised inside a receive when the whole-request limit runs out; the failure mapping turns it
// into the `timeout` ApiException.
class ReceiveTimeout : public Exception {
public:
    ReceiveTimeout() : Exception(QStringLiteral("The request receive timed out.")) {}
};

// Counts the receives of one session-bound operation, so that `drained` completes only once
// nothing of it is still arriving, a repeated request after a refresh included.
struct Drain {
    int inFlight = 0;
    bool sealed = false;
    std::shared_ptr<bool> enteredTokenRefresh = std::make_shared<bool>(false);
    async::Completer<void> drained;

    template<class T>
    static void track(const std::shared_ptr<Drain>& drain, const async::Future<T>& work) {
        ++drain->inFlight;
        auto settle = [drain] {
            --drain->inFlight;
            drain->check();
        };
        if constexpr (std::is_void_v<T>) {
            work.then(settle, [settle](std::exception_ptr) { settle(); });
        } else {
            work.then([settle](const T&) { settle(); }, [settle](std::exception_ptr) { settle(); });
        }
    }

    void seal() {
        sealed = true;
        check();
    }

    void check() {
        if (sealed && inFlight == 0 && !drained.isCompleted()) {
            drained.complete();
        }
    }
};

const QString historySyncPrefix = QStringLiteral("/api/v1/history-sync/conversations/");

// Everything from the second checkpoint on fails as ApiException, except programming errors.
std::exception_ptr mapFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException&) {
        return error;
    } catch (const ReceiveTimeout&) {
        return std::make_exception_ptr(
            ApiException(ApiErrorKind::timeout, QString::fromLatin1(api_texts::timedOut)));
    } catch (...) {
        if (isProgrammingError(error)) {
            return error;
        }
    }
    QString cause;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& exception) {
        cause = exception.message();
    } catch (const std::exception& exception) {
        cause = QString::fromUtf8(exception.what());
    } catch (...) {
        cause = QStringLiteral("Unknown error");
    }
    return std::make_exception_ptr(ApiException(ApiErrorKind::network,
                                                QString::fromLatin1(api_texts::unreachable),
                                                std::nullopt, std::nullopt, std::nullopt, cause));
}

// The failure of a request whose session ended: READ_SUPERSEDED for a GET, MUTATION_SUPERSEDED
// for anything else.
ApiException superseded(const QByteArray& method) {
    return ApiException(ApiErrorKind::network, QString::fromLatin1(api_texts::sessionNotCurrent), std::nullopt,
                        QString::fromLatin1(method == "GET" ? api_codes::readSuperseded
                                                            : api_codes::mutationSuperseded));
}

// Still current for the client (not closed, its own check holds) and for the request.
bool isCurrent(const Context& context, const IsCurrent& request) {
    return !context.life->closed && (!context.isCurrent || context.isCurrent()) && (!request || request());
}

void checkpoint(const Context& context, const ApiRequest& request) {
    if (!isCurrent(context, request.isCurrent)) {
        throw superseded(request.method);
    }
}

// One wait of a request that the client's close() ends at once. Leaving the scope forgets it.
class Enrollment {
public:
    Enrollment(std::shared_ptr<HttpApiClient::Life> life, std::function<void()> end) : _life(std::move(life)) {
        if (_life->closed) {
            end();
            return;
        }
        _id = ++_life->nextWait;
        _life->waits.emplace(_id, std::move(end));
    }
    ~Enrollment() {
        if (_id != 0) _life->waits.erase(_id);
    }
    Enrollment(const Enrollment&) = delete;
    Enrollment& operator=(const Enrollment&) = delete;

private:
    std::shared_ptr<HttpApiClient::Life> _life;
    uint64_t _id = 0;
};

// `work`'s outcome, unless the client closes first: then the wait fails at once with the
// session-ended failure, `call` (when given) is stopped, and whatever `work` brings later is
// dropped.
template<class T>
QCoro::Task<T> unlessClosed(std::shared_ptr<HttpApiClient::Life> life, async::Future<T> work, QByteArray method,
                            std::shared_ptr<HttpCall> call) {
    async::Completer<T> outcome;
    auto failWith = [outcome](std::exception_ptr error) mutable {
        if (!outcome.isCompleted()) outcome.completeError(error);
    };
    if constexpr (std::is_void_v<T>) {
        work.then(
            [outcome]() mutable {
                if (!outcome.isCompleted()) outcome.complete();
            },
            failWith);
    } else {
        work.then(
            [outcome](const T& value) mutable {
                if (!outcome.isCompleted()) outcome.complete(value);
            },
            failWith);
    }
    const Enrollment enrolled(std::move(life), [outcome, method, call]() mutable {
        if (!outcome.isCompleted()) outcome.completeError(std::make_exception_ptr(superseded(method)));
        if (call) call->abort();
    });
    const async::Future<T> settled = outcome.future();
    co_return co_await settled;
}

QString formEncode(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "*", " ").replace("%20", "+"));
}

// A dot segment would be resolved away, here or by the server, and the request would name
// another resource (removing member ".." would delete the group itself). Ids are refused before
// a path is built, so one that still gets here is a caller's fault and is never sent. QUrl reads
// "%2E" as ".", so the encoded form is checked too.
void refuseDotSegments(const QUrl& reference) {
    const QStringList segments = reference.path(QUrl::FullyEncoded).split(u'/');
    for (const QString& segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) {
            throw std::invalid_argument("A request path must not hold a dot segment.");
        }
    }
}

QUrl resolveAgainst(const QUrl& base, const QString& path, const std::optional<QueryParameters>& query) {
    const QString relative = path.startsWith(u'/') ? path.mid(1) : path;
    const QUrl reference(relative, QUrl::StrictMode);
    refuseDotSegments(reference);
    QUrl url = base.resolved(reference);
    if (query) {
        QStringList fields;
        for (const auto& [name, value] : *query) {
            fields << formEncode(name) + u'=' + formEncode(value);
        }
        url.setQuery(fields.join(u'&'), QUrl::StrictMode);
    }
    return url;
}

QPair<QByteArray, QByteArray> header(const QByteArray& name, const QByteArray& value) {
    return {name, value};
}

HttpRequest buildRequest(const Context& context, const ApiRequest& request) {
    HttpRequest http;
    http.method = request.method;
    http.url = resolveAgainst(context.apiBaseUrl, request.path, request.queryParameters);
    http.headers.append(header("Accept", "application/json"));
    const QString normalizedPath = request.path.startsWith(u'/') ? request.path : u'/' + request.path;
    if (request.method == "GET" && normalizedPath.startsWith(historySyncPrefix)) {
        for (const char* name : {"X-Trivalo-Voice-Notes", "X-Trivalo-Status-Replies",
                                 "X-Trivalo-Polls", "X-Trivalo-Contact-Cards",
                                 "X-Trivalo-Inbox-Eligibility"}) {
            http.headers.append(header(name, "1"));
        }
    }
    http.headers.append(header("Content-Type", "application/json"));
    if (request.authenticated && context.tokenStore) {
        const auto token = context.tokenStore->accessToken();
        if (token && !token->isEmpty()) {
            http.headers.append(header("Authorization", "Bearer " + token->toUtf8()));
        }
    }
    return http;
}

// Plain operations: the limit covers sending and the status line with headers. The body then
// has no overall limit, since a large one may take long, but it fails the same way once nothing
// more of it has arrived for bodyIdleLimit: a server that stops sending would otherwise hold the
// request for good.
QCoro::Task<HttpReply> receiveHeadersLimited(std::shared_ptr<HttpCall> call, const Context& context,
                                             QByteArray method) {
    async::Clock& clock = *context.clock;
    const std::shared_ptr<HttpApiClient::Life> life = context.life;
    async::Completer<void> headers;
    auto timer = clock.createTimer(HttpApiClient::requestLimit, [headers, call]() mutable {
        if (!headers.isCompleted()) {
            headers.completeError(std::make_exception_ptr(ReceiveTimeout()));
            call->abort();
        }
    });
    call->headersReceived().then(
        [headers]() mutable {
            if (!headers.isCompleted()) {
                headers.complete();
            }
        },
        [headers](std::exception_ptr error) mutable {
            if (!headers.isCompleted()) {
                headers.completeError(error);
            }
        });
    co_await unlessClosed<void>(life, headers.future(), method, call);
    timer.reset();

    async::Completer<HttpReply> body;
    // The call holds the progress handler, so what the handler holds must not hold the call.
    auto stalled = [body, weakCall = std::weak_ptr<HttpCall>(call)]() mutable {
        if (!body.isCompleted()) {
            body.completeError(std::make_exception_ptr(ReceiveTimeout()));
            if (const auto running = weakCall.lock()) running->abort();
        }
    };
    auto idle =
        std::make_shared<std::unique_ptr<async::Timer>>(clock.createTimer(HttpApiClient::bodyIdleLimit, stalled));
    call->setBodyProgressHandler([idle, &clock, stalled] {
        *idle = clock.createTimer(HttpApiClient::bodyIdleLimit, stalled);
    });
    call->finished().then(
        [body](const HttpReply& reply) mutable {
            if (!body.isCompleted()) {
                body.complete(reply);
            }
        },
        [body](std::exception_ptr error) mutable {
            if (!body.isCompleted()) {
                body.completeError(error);
            }
        });
    std::exception_ptr failure;
    HttpReply reply;
    try {
        auto received = unlessClosed<HttpReply>(life, body.future(), method, call);
        reply = co_await std::move(received);
    } catch (...) {
        failure = std::current_exception();
    }
    call->setBodyProgressHandler(nullptr);
    idle->reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return reply;
}

// Session-bound operations: sending and the whole body are one receive under the limit. When
// it runs out a GET is aborted; a write runs on, and the drain waits for it either way.
QCoro::Task<HttpReply> receiveWhole(std::shared_ptr<HttpCall> call,
                                    const Context& context,
                                    std::shared_ptr<Drain> drain,
                                    QByteArray method,
                                    bool abortable) {
    async::Clock& clock = *context.clock;
    const std::shared_ptr<HttpApiClient::Life> life = context.life;
    Drain::track(drain, call->finished());
    async::Completer<HttpReply> limited;
    auto timer = clock.createTimer(HttpApiClient::requestLimit, [limited, call, abortable]() mutable {
        if (!limited.isCompleted()) {
            limited.completeError(std::make_exception_ptr(ReceiveTimeout()));
            if (abortable) {
                call->abort();
            }
        }
    });
    call->finished().then(
        [limited](const HttpReply& reply) mutable {
            if (!limited.isCompleted()) {
                limited.complete(reply);
            }
        },
        [limited](std::exception_ptr error) mutable {
            if (!limited.isCompleted()) {
                limited.completeError(error);
            }
        });
    HttpReply reply = co_await unlessClosed<HttpReply>(life, limited.future(), method, call);
    timer.reset();
    co_return reply;
}

using diagnostics::CallEndOutcome;
using diagnostics::CallEndStage;

// The steps of one attempt of an observed end-call request, told to its observation; nothing
// for any other request. One failure is reported per attempt: an error status is reported as
// such before its ApiException is thrown, not once more as that exception.
class CallEndSteps {
public:
    explicit CallEndSteps(std::shared_ptr<diagnostics::CallEndObservation> observation)
        : _observation(std::move(observation)) {}

    void record(CallEndStage stage, CallEndOutcome outcome, const diagnostics::CallEndRecordDetails& details = {}) {
        if (_observation) _observation->record(stage, outcome, details);
    }

    // The headers are in and the body begins; heard before the receive returns.
    void followHeaders(const HttpCall& call) {
        if (!_observation) return;
        call.headersReceived().then(
            [observation = _observation] {
                observation->record(CallEndStage::headers, CallEndOutcome::completed);
                observation->record(CallEndStage::body, CallEndOutcome::started);
            },
            [](std::exception_ptr) {});
    }

    void failHttpResponse() {
        if (!_observation || std::exchange(_failed, true)) return;
        _observation->failure(diagnostics::CallEndCause::httpResponse, diagnostics::CallEndApiKind::server);
    }

    void fail(std::exception_ptr error) {
        if (!_observation || std::exchange(_failed, true)) return;
        try {
            std::rethrow_exception(error);
        } catch (const ReceiveTimeout&) {
            _observation->failure(diagnostics::CallEndCause::exceptionTimeout, diagnostics::CallEndApiKind::timeout);
            return;
        } catch (...) {
        }
        reportCallEndFailure(*_observation, error);
    }

private:
    std::shared_ptr<diagnostics::CallEndObservation> _observation;
    bool _failed = false;
};

[[noreturn]] void throwHttpFailure(const HttpReply& reply, const Json& body) {
    std::optional<QString> retryAfter;
    if (auto found = reply.headers.find(QStringLiteral("retry-after")); found != reply.headers.end()) {
        retryAfter = found.value();
    }
    throw ApiException::fromHttp(reply.statusCode, body, retryAfter);
}

QCoro::Task<ApiResponse<Json>> perform(std::shared_ptr<const Context> context,
                                       ApiRequest request,
                                       std::shared_ptr<Drain> drain,
                                       bool retried) {
    checkpoint(*context, request);
    CallEndSteps steps(request.endObservation);
    std::exception_ptr failure;
    bool repeat = false;
    try {
        steps.record(CallEndStage::prepare, CallEndOutcome::started, {.attempt = retried ? 2 : 1});
        HttpRequest http = buildRequest(*context, request);
        checkpoint(*context, request);
        const bool abortable = drain && request.method == "GET";
        if (request.body) {
            http.body = QByteArray::fromStdString(request.body->dump());
        }
        checkpoint(*context, request);
        steps.record(CallEndStage::send, CallEndOutcome::started);
        auto call = context->http->send(std::move(http));
        steps.followHeaders(*call);
        HttpReply reply;
        if (drain) {
            reply = co_await receiveWhole(call, *context, drain, request.method, abortable);
        } else {
            reply = co_await receiveHeadersLimited(call, *context, request.method);
        }
        steps.record(CallEndStage::body, CallEndOutcome::completed, {.statusCode = reply.statusCode});
        checkpoint(*context, request);
        steps.record(CallEndStage::bodyDecode, CallEndOutcome::started);
        const Json body = decodeBody(reply.body);
        steps.record(CallEndStage::bodyDecode, CallEndOutcome::completed,
                     {.bodyKind = callEndBodyKind(reply.body, body)});

        if (reply.statusCode == 401 && request.authenticated && !retried && context->refresher &&
            ApiException::errorCodeOf(body) != QString::fromLatin1(api_codes::phoneProofInvalid)) {
            checkpoint(*context, request);
            if (drain) {
                *drain->enteredTokenRefresh = true;
            }
            // The refresher asks the same question once it knows which session it would renew.
            // It does not keep the client alive: a refresher holds no part of what it serves.
            IsCurrent stillCurrent = [weak = std::weak_ptr<const Context>(context), check = request.isCurrent] {
                const std::shared_ptr<const Context> alive = weak.lock();
                return alive && isCurrent(*alive, check);
            };
            steps.record(CallEndStage::refreshWait, CallEndOutcome::started);
            const std::optional<QString> token = co_await unlessClosed<std::optional<QString>>(
                context->life, async::toFuture(context->refresher->refresh(std::move(stillCurrent))), request.method,
                nullptr);
            steps.record(CallEndStage::refreshWait, CallEndOutcome::completed);
            checkpoint(*context, request);
            repeat = token && !token->isEmpty();
        }
        if (!repeat) {
            steps.record(CallEndStage::httpResponse, CallEndOutcome::started);
            if (reply.statusCode < 200 || reply.statusCode > 299) {
                steps.failHttpResponse();
                throwHttpFailure(reply, body);
            }
            steps.record(CallEndStage::httpResponse, CallEndOutcome::completed);
            ApiResponse<Json> response{body, reply.statusCode, reply.headers};
            co_return response;
        }
    } catch (...) {
        steps.fail(std::current_exception());
        failure = mapFailure(std::current_exception());
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // The repeated request builds everything again, its bearer token included: the refresher
    // stored the new one before it answered. Its outcome is the operation's outcome.
    ApiResponse<Json> repeated =
        co_await perform(std::move(context), std::move(request), std::move(drain), true);
    co_return repeated;
}

}  // namespace

Json decodeBody(const QByteArray& body) {
    if (body.trimmed().isEmpty()) {
        return nullptr;
    }
    std::optional<Json> parsed = formatting::parseJson(body);
    if (!parsed) {
        return QString::fromUtf8(body).toStdString();
    }
    return std::move(*parsed);
}

HttpApiClient::HttpApiClient(std::shared_ptr<HttpClient> http,
                             QUrl apiBaseUrl,
                             async::Clock& clock,
                             std::shared_ptr<auth::TokenStore> tokenStore,
                             std::shared_ptr<TokenRefresher> refresher,
                             IsCurrent isCurrent)
    : _context(std::make_shared<Context>(Context{std::move(http), std::move(apiBaseUrl), &clock,
                                                 std::move(tokenStore), std::move(refresher),
                                                 std::move(isCurrent)})) {}

void HttpApiClient::close() {
    Life& life = *_context->life;
    if (life.closed) return;
    life.closed = true;
    // The callers fail first (their awaits resume as microtasks), then their calls are stopped;
    // a reply that still arrives finds its wait already ended.
    const std::map<uint64_t, std::function<void()>> waits = std::exchange(life.waits, {});
    for (const auto& [id, end] : waits) {
        end();
    }
}

QCoro::Task<ApiResponse<Json>> HttpApiClient::send(ApiRequest request) {
    return perform(_context, std::move(request), nullptr, false);
}

ApiReadOperation<Json> HttpApiClient::sendWithDrain(ApiRequest request) {
    auto drain = std::make_shared<Drain>();
    // The task runs up to its first wait at once, so the first receive is tracked before the
    // drain is sealed below.
    auto response = async::toFuture(perform(_context, std::move(request), drain, false));
    Drain::track(drain, response);
    drain->seal();
    return {response, drain->drained.future(), drain->enteredTokenRefresh};
}

QUrl HttpApiClient::resolve(const QString& path, const std::optional<QueryParameters>& query) const {
    return resolveAgainst(_context->apiBaseUrl, path, query);
}

QUrl resolveApiUrl(const QUrl& apiBaseUrl, const QString& path, const std::optional<QueryParameters>& query) {
    return resolveAgainst(apiBaseUrl, path, query);
}

}  // namespace trivalo::network
