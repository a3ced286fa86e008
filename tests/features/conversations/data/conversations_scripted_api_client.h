/*
 * Stands in for the network in data source tests by recording requests and replaying queued
 * answers. Both sending calls go through one private step that records the request, checks whether
 * it is still current and takes the next answer; they differ in how they deliver it. A plain call
 * is a coroutine that can be held by a gate, while a session-bound call completes its response at
 * once and can hold back only the drain.
 */
#pragma once

#include "core/async/completer.h"
#include "core/network/api_client.h"

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trivalo::conversations::testing {

using network::ApiErrorKind;
using network::ApiException;
using network::Json;

// An ApiClient that records every request and answers from a script, so a data source's own
// rules (paths, bodies, local refusals, error tables) can be checked without a server.
class ScriptedApiClient final : public network::ApiClient {
public:
    struct Answer {
        Json data;
        int status = 200;
        // When set, this wins: data and status are not delivered.
        std::optional<ApiException> failure;
        bool enteredTokenRefresh = false;
        // When set, a plain call answers only once this completes.
        std::optional<async::Future<void>> gate = std::nullopt;
        // When set, a session-bound call answers at once but drains only once this completes.
        std::optional<async::Future<void>> drainGate = std::nullopt;
    };

    struct Sent {
        network::ApiRequest request;
        bool withDrain = false;
    };

    static Answer ok(Json data, int status = 200) { return Answer{std::move(data), status, std::nullopt, false}; }
    static Answer failing(ApiException failure, bool enteredTokenRefresh = false) {
        return Answer{nullptr, 0, std::move(failure), enteredTokenRefresh};
    }
    static ApiException http(int status, std::optional<QString> code = std::nullopt) {
        return ApiException(ApiErrorKind::server, QStringLiteral("failed"), status, std::move(code));
    }
    static ApiException transport(ApiErrorKind kind) {
        return ApiException(kind, QStringLiteral("failed"));
    }

    void script(Answer answer) { _answers.push_back(std::move(answer)); }

    const std::vector<Sent>& sent() const { return _sent; }
    // Needs at least one recorded request, since back() on an empty vector is undefined.
    const network::ApiRequest& last() const { return _sent.back().request; }

    QCoro::Task<network::ApiResponse<Json>> send(network::ApiRequest request) override {
        // QCoro tasks start running at once, so the request is recorded before send returns, even
        // when a gate then holds the answer.
        Answer answer = next(request, false);
        if (answer.gate) {
            async::Future<void> gate = *answer.gate;
            co_await gate;
        }
        // Checked after the gate, so a held call can end in a failure too.
        if (answer.failure) throw *answer.failure;
        co_return network::ApiResponse<Json>{std::move(answer.data), answer.status, {}};
    }

    network::ApiReadOperation<Json> sendWithDrain(network::ApiRequest request) override {
        async::Completer<network::ApiResponse<Json>> response;
        async::Completer<void> drained;
        auto entered = std::make_shared<bool>(false);
        std::optional<async::Future<void>> drainGate;
        try {
            // Runs before this function returns, so the refresh flag is already set when the
            // caller receives the shared pointer.
            Answer answer = next(request, true);
            *entered = answer.enteredTokenRefresh;
            drainGate = answer.drainGate;
            if (answer.failure) {
                response.completeError(std::make_exception_ptr(*answer.failure));
            } else {
                response.complete(network::ApiResponse<Json>{std::move(answer.data), answer.status, {}});
            }
        } catch (...) {
            // An exhausted script arrives through the response future instead of being thrown at
            // the caller. The drain gate is still empty then, so the drain completes as well.
            response.completeError(std::current_exception());
        }
        if (drainGate) {
            // The callback keeps its own completer because this function returns before the gate
            // opens.
            drainGate->then([drained]() mutable { drained.complete(); });
        } else {
            drained.complete();
        }
        return {response.future(), drained.future(), entered};
    }

private:
    Answer next(const network::ApiRequest& request, bool withDrain) {
        // Recorded first, so superseded requests and those without an answer also show up in
        // sent().
        _sent.push_back(Sent{request, withDrain});
        // Tested before the queue is touched: a superseded request leaves the next scripted answer
        // in place for a later one.
        if (request.isCurrent && !request.isCurrent()) {
            const bool read = request.method == "GET";
            return failing(ApiException(ApiErrorKind::network, QStringLiteral("superseded"), std::nullopt,
                                        QString::fromLatin1(read ? network::api_codes::readSuperseded
                                                                 : network::api_codes::mutationSuperseded)));
        }
        if (_answers.empty()) throw std::logic_error("no scripted answer left");
        Answer answer = std::move(_answers.front());
        _answers.pop_front();
        return answer;
    }

    std::deque<Answer> _answers;
    std::vector<Sent> _sent;
};

// The query of a recorded request as "key=value&..." (empty when it had none).
inline QString queryText(const network::ApiRequest& request) {
    if (!request.queryParameters) return {};
    QStringList parts;
    // Values are joined as they are, without percent-encoding, in the order the parameters are
    // iterated.
    for (const auto& [key, value] : *request.queryParameters) parts.append(key + QLatin1Char('=') + value);
    return parts.join(QLatin1Char('&'));
}

}  // namespace trivalo::conversations::testing
