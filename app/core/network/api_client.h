#pragma once

#include "core/diagnostics/call_end_observation.h"
#include "core/network/api_exception.h"
#include "core/network/api_operations.h"
#include "core/network/api_response.h"
#include "core/network/call_end_reports.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>

namespace trivalo::network {

// Query fields in order; they replace the query of the resolved address, form-encoded.
using QueryParameters = QList<QPair<QString, QString>>;

// One REST call as the transport sees it. A path may start with "/" or not; it is resolved
// against the configured API base address. Ids inside it must already be percent-encoded
// (pathSegment).
struct ApiRequest {
    QByteArray method = "GET";
    QString path;
    bool authenticated = true;
    std::optional<QueryParameters> queryParameters;
    std::optional<Json> body;
    // Given only for session-bound calls: asked at every checkpoint; a false answer fails the
    // call with READ_SUPERSEDED (GET) or MUTATION_SUPERSEDED (other methods).
    IsCurrent isCurrent;
    // Given only for an observed end-call request: told every step of the exchange.
    std::shared_ptr<diagnostics::CallEndObservation> endObservation = nullptr;
};

struct GetOptions {
    bool authenticated = true;
    std::optional<QueryParameters> queryParameters;
};

struct PostOptions {
    bool authenticated = true;
    std::optional<Json> body;
};

// `id` percent-encoded for use as one path segment, so that a "/", "?" or "#" coming from the
// server or the user can never change which resource a request names.
QString pathSegment(const QString& id);

// False for an id that no encoding keeps inside its segment: an empty one names the collection
// above it, and "." or ".." (which address resolution, ours or a server's, treats as dot segments
// even when percent-encoded) name the resource itself or its parent. Callers refuse such an id
// with their own invalid-id error before building a path; the transport refuses a path that still
// holds a dot segment.
bool isPathSegmentId(const QString& id);

// The app's only way to the backend's REST interface. Failures are ApiException (kinds network,
// timeout, server); what a caller's decode function throws reaches the caller unchanged.
class ApiClient {
public:
    virtual ~ApiClient() = default;

    // The two primitives every operation below goes through; fakes implement only these.
    // `send`: a plain call (the session checkpoints run when request.isCurrent is set).
    virtual QCoro::Task<ApiResponse<Json>> send(ApiRequest request) = 0;
    // `sendWithDrain`: a session-bound GET, POST or PUT with its drained signal.
    virtual ApiReadOperation<Json> sendWithDrain(ApiRequest request) = 0;

    // ---- plain operations --------------------------------------------------------------
    QCoro::Task<ApiResponse<Json>> get(QString path, GetOptions options = {}) {
        return send(ApiRequest{"GET", std::move(path), options.authenticated,
                               std::move(options.queryParameters), std::nullopt, {}});
    }
    QCoro::Task<ApiResponse<Json>> post(QString path, PostOptions options = {}) {
        return send(ApiRequest{"POST", std::move(path), options.authenticated, std::nullopt,
                               std::move(options.body), {}});
    }
    QCoro::Task<ApiResponse<Json>> put(QString path, std::optional<Json> body = std::nullopt) {
        return send(ApiRequest{"PUT", std::move(path), true, std::nullopt, std::move(body), {}});
    }
    QCoro::Task<ApiResponse<Json>> patch(QString path, std::optional<Json> body = std::nullopt) {
        return send(ApiRequest{"PATCH", std::move(path), true, std::nullopt, std::move(body), {}});
    }
    QCoro::Task<ApiResponse<Json>> del(QString path) {
        return send(ApiRequest{"DELETE", std::move(path), true, std::nullopt, std::nullopt, {}});
    }

    // The same with a decode function from the decoded body to the caller's type.
    template<class Decode>
        requires std::invocable<Decode, const Json&>
    auto get(QString path, Decode decode, GetOptions options = {})
        -> QCoro::Task<ApiResponse<std::invoke_result_t<Decode, const Json&>>> {
        auto raw = co_await get(std::move(path), std::move(options));
        co_return decoded(std::move(raw), decode);
    }
    template<class Decode>
        requires std::invocable<Decode, const Json&>
    auto post(QString path, Decode decode, PostOptions options = {})
        -> QCoro::Task<ApiResponse<std::invoke_result_t<Decode, const Json&>>> {
        auto raw = co_await post(std::move(path), std::move(options));
        co_return decoded(std::move(raw), decode);
    }
    template<class Decode>
        requires std::invocable<Decode, const Json&>
    auto put(QString path, std::optional<Json> body, Decode decode)
        -> QCoro::Task<ApiResponse<std::invoke_result_t<Decode, const Json&>>> {
        auto raw = co_await put(std::move(path), std::move(body));
        co_return decoded(std::move(raw), decode);
    }
    template<class Decode>
        requires std::invocable<Decode, const Json&>
    auto patch(QString path, std::optional<Json> body, Decode decode)
        -> QCoro::Task<ApiResponse<std::invoke_result_t<Decode, const Json&>>> {
        auto raw = co_await patch(std::move(path), std::move(body));
        co_return decoded(std::move(raw), decode);
    }
    template<class Decode>
        requires std::invocable<Decode, const Json&>
    auto del(QString path, Decode decode)
        -> QCoro::Task<ApiResponse<std::invoke_result_t<Decode, const Json&>>> {
        auto raw = co_await del(std::move(path));
        co_return decoded(std::move(raw), decode);
    }

    // ---- session-bound operations ------------------------------------------------------
    // Always authenticated. `isCurrent` may be empty for a read (then no checkpoint fails).
    ApiReadOperation<Json> getWithDrain(QString path,
                                        IsCurrent isCurrent = {},
                                        std::optional<QueryParameters> queryParameters = {}) {
        return sendWithDrain(ApiRequest{"GET", std::move(path), true, std::move(queryParameters),
                                        std::nullopt, std::move(isCurrent)});
    }
    ApiSendOperation<Json> postWithDrain(QString path, IsCurrent isCurrent, Json body) {
        auto operation = sendWithDrain(ApiRequest{"POST", std::move(path), true, std::nullopt,
                                                  std::move(body), std::move(isCurrent)});
        return {operation.response, operation.drained};
    }
    ApiSendOperation<Json> putWithDrain(QString path, IsCurrent isCurrent, Json body) {
        auto operation = sendWithDrain(ApiRequest{"PUT", std::move(path), true, std::nullopt,
                                                  std::move(body), std::move(isCurrent)});
        return {operation.response, operation.drained};
    }
    QCoro::Task<ApiResponse<Json>> deleteForSession(QString path, IsCurrent isCurrent) {
        return send(ApiRequest{"DELETE", std::move(path), true, std::nullopt, std::nullopt,
                               std::move(isCurrent)});
    }
    QCoro::Task<ApiResponse<Json>> patchForSession(QString path, IsCurrent isCurrent) {
        return send(ApiRequest{"PATCH", std::move(path), true, std::nullopt, std::nullopt,
                               std::move(isCurrent)});
    }

    template<class Decode>
        requires std::invocable<Decode, const Json&>
    auto getWithDrain(QString path, IsCurrent isCurrent, Decode decode,
                      std::optional<QueryParameters> queryParameters = {})
        -> ApiReadOperation<std::invoke_result_t<Decode, const Json&>> {
        using T = std::invoke_result_t<Decode, const Json&>;
        auto raw = getWithDrain(std::move(path), std::move(isCurrent), std::move(queryParameters));
        return {mapResponse<T>(raw.response, std::move(decode)), raw.drained,
                raw.enteredTokenRefreshFlag()};
    }
    template<class Decode>
        requires std::invocable<Decode, const Json&>
    auto postWithDrain(QString path, IsCurrent isCurrent, Json body, Decode decode)
        -> ApiSendOperation<std::invoke_result_t<Decode, const Json&>> {
        using T = std::invoke_result_t<Decode, const Json&>;
        auto raw = postWithDrain(std::move(path), std::move(isCurrent), std::move(body));
        return {mapResponse<T>(raw.response, std::move(decode)), raw.drained};
    }
    template<class Decode>
        requires std::invocable<Decode, const Json&>
    auto putWithDrain(QString path, IsCurrent isCurrent, Json body, Decode decode)
        -> ApiSendOperation<std::invoke_result_t<Decode, const Json&>> {
        using T = std::invoke_result_t<Decode, const Json&>;
        auto raw = putWithDrain(std::move(path), std::move(isCurrent), std::move(body));
        return {mapResponse<T>(raw.response, std::move(decode)), raw.drained};
    }

    // ---- the observed end-call request -----------------------------------------------------
    // An authenticated POST without a body, without session checks, whose every step (the
    // decode function included) is reported to `endObservation`.
    QCoro::Task<ApiResponse<Json>> postObservedCallEnd(QString path,
                                                       std::shared_ptr<diagnostics::CallEndObservation> endObservation) {
        return postObservedCallEnd(std::move(path), std::move(endObservation), [](const Json& data) { return data; });
    }
    template<class Decode>
        requires std::invocable<Decode, const Json&>
    auto postObservedCallEnd(QString path, std::shared_ptr<diagnostics::CallEndObservation> endObservation,
                             Decode decode)
        -> QCoro::Task<ApiResponse<std::invoke_result_t<Decode, const Json&>>> {
        // Named apart from the co_await: g++ 12 would destroy a temporary of that expression twice.
        ApiRequest request{"POST", std::move(path), true, std::nullopt, std::nullopt, {}, endObservation};
        auto raw = co_await send(std::move(request));
        if (!endObservation) co_return decoded(std::move(raw), decode);
        co_return decodedObserved(std::move(raw), decode, *endObservation);
    }

private:
    template<class Decode>
    static auto decodedObserved(ApiResponse<Json> raw, Decode& decode, diagnostics::CallEndObservation& observation)
        -> ApiResponse<std::invoke_result_t<Decode, const Json&>> {
        using diagnostics::CallEndOutcome;
        using diagnostics::CallEndStage;
        observation.record(CallEndStage::authorityDecode, CallEndOutcome::started);
        try {
            auto response = decoded(std::move(raw), decode);
            observation.record(CallEndStage::authorityDecode, CallEndOutcome::completed);
            return response;
        } catch (...) {
            reportCallEndFailure(observation, std::current_exception());
            throw;
        }
    }

    template<class Decode>
    static auto decoded(ApiResponse<Json> raw, Decode& decode)
        -> ApiResponse<std::invoke_result_t<Decode, const Json&>> {
        return {decode(raw.data), raw.statusCode, std::move(raw.headers)};
    }
};

// Asks `isCurrent` first and fails at once, without sending, with MUTATION_SUPERSEDED when the
// session is gone; otherwise a session-bound POST whose response it gives.
QCoro::Task<ApiResponse<Json>> postForCurrentSession(ApiClient& client,
                                                     QString path,
                                                     IsCurrent isCurrent,
                                                     Json body);

}  // namespace trivalo::network
