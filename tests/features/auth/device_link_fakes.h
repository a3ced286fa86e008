#pragma once

#include "core/async/completer.h"
#include "features/auth/data/configured_login_api.h"

#include <deque>
#include <stdexcept>

namespace trivalo::auth::testing {

// Holds every createLink and consume call until the test answers it.
class FakeLinkApi final : public ConfiguredLoginApi {
public:
    FakeLinkApi() : ConfiguredLoginApi(nullptr, {}) {}

    struct Create {
        QString verifier;
        QString platform;
        async::Completer<DeviceLink> answer;
    };
    struct Consume {
        QString linkId;
        QString verifier;
        async::Completer<std::optional<AuthResponse>> answer;
    };

    QCoro::Task<DeviceLink> createLink(QString verifier, QString platform) override {
        async::Completer<DeviceLink> answer;
        creates.push_back({verifier, platform, answer});
        auto future = answer.future();
        DeviceLink link = co_await future;
        co_return link;
    }
    QCoro::Task<std::optional<AuthResponse>> consume(QString linkId, QString verifier) override {
        async::Completer<std::optional<AuthResponse>> answer;
        consumes.push_back({linkId, verifier, answer});
        auto future = answer.future();
        std::optional<AuthResponse> tokens = co_await future;
        co_return tokens;
    }

    // Fails every call still unanswered, as a closed connection would, and forgets them all:
    // a caller left waiting forever would never end.
    void dropHeld() {
        const auto closed = std::make_exception_ptr(std::runtime_error("connection closed"));
        for (auto& create : creates) {
            if (!create.answer.isCompleted()) create.answer.completeError(closed);
        }
        for (auto& consume : consumes) {
            if (!consume.answer.isCompleted()) consume.answer.completeError(closed);
        }
        creates.clear();
        consumes.clear();
    }

    std::deque<Create> creates;
    std::deque<Consume> consumes;
};

}  // namespace trivalo::auth::testing
