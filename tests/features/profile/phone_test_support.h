#pragma once

#include "core/async/completer.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace trivalo::profile::phone_fakes {

// An ApiClient whose requests wait until the test answers them, so a test can end the session
// between the transport's last checkpoint and the client's own check.
class ScriptedApi final : public network::ApiClient {
public:
    struct Call {
        network::ApiRequest request;
        async::Completer<network::ApiResponse<nlohmann::ordered_json>> answer;
    };

    QCoro::Task<network::ApiResponse<nlohmann::ordered_json>> send(network::ApiRequest request) override {
        auto call = record(std::move(request));
        co_return co_await call->answer.future();
    }
    network::ApiReadOperation<nlohmann::ordered_json> sendWithDrain(network::ApiRequest request) override {
        auto call = record(std::move(request));
        async::Completer<void> drained;
        drained.complete();
        return {call->answer.future(), drained.future(), nullptr};
    }
    void answer(std::size_t index, nlohmann::ordered_json data) { calls.at(index)->answer.complete({std::move(data), 200, {}}); }
    void fail(std::size_t index, const network::ApiException& failure) {
        calls.at(index)->answer.completeError(std::make_exception_ptr(failure));
    }

    // Ends every request still waiting, so no caller is left suspended when a test moves on.
    void failOutstanding() {
        for (const auto& call : calls) {
            if (!call->answer.isCompleted()) {
                call->answer.completeError(std::make_exception_ptr(
                    network::ApiException(network::ApiErrorKind::network, QStringLiteral("test over"))));
            }
        }
    }

    std::vector<std::shared_ptr<Call>> calls;

private:
    std::shared_ptr<Call> record(network::ApiRequest request) {
        auto call = std::make_shared<Call>();
        call->request = std::move(request);
        calls.push_back(call);
        return call;
    }
};

}  // namespace trivalo::profile::phone_fakes
