#include "core/auth/token_store.h"
#include "core/network/secondary_http_client.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::network {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpClient;

struct Outcome {
    bool done = false;
    std::optional<SecondaryHttpResponse> response;
    std::exception_ptr error;

    SecondaryHttpException failure() const {
        EXPECT_TRUE(done);
        try {
            if (error) std::rethrow_exception(error);
        } catch (const SecondaryHttpException& failure) {
            return failure;
        }
        throw std::runtime_error("the request did not fail with SecondaryHttpException");
    }
};

QCoro::Task<void> settle(QCoro::Task<SecondaryHttpResponse> task, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->response = co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Answers from a script, storing a new token the way the real refresher does before it answers.
class ScriptedRefresher final : public TokenRefresher {
public:
    explicit ScriptedRefresher(std::shared_ptr<auth::TokenStore> store) : _store(std::move(store)) {}

    QCoro::Task<std::optional<QString>> refresh(IsCurrent) override {
        ++calls;
        if (failure) std::rethrow_exception(failure);
        if (answer) _store->setAccessToken(*answer);
        // A copy: co_return would move the member out and leave an empty token for the next call.
        const std::optional<QString> given = answer;
        co_return given;
    }

    int calls = 0;
    std::optional<QString> answer = QStringLiteral("fresh");
    std::exception_ptr failure;

private:
    std::shared_ptr<auth::TokenStore> _store;
};

class SecondaryHttpClientTest : public ::testing::Test {
protected:
    std::shared_ptr<SecondaryHttpClient> client(std::optional<QUrl> base = QUrl(QStringLiteral("https://h.test/"))) {
        return SecondaryHttpClient::create(http, clock, tokens, refresher, std::move(base));
    }

    std::shared_ptr<Outcome> start(QCoro::Task<SecondaryHttpResponse> task) {
        auto outcome = std::make_shared<Outcome>();
        pending.push_back(settle(std::move(task), outcome));
        clock.pump();
        return outcome;
    }

    void answer(std::size_t index, int status, const QByteArray& body = {}) {
        http->at(index).call->completeHeaders();
        http->at(index).call->complete(FakeHttpClient::reply(status, body));
        clock.pump();
    }

    async::FakeClock clock;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<auth::InMemoryTokenStore> tokens =
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("old"), QStringLiteral("r1"));
    std::shared_ptr<ScriptedRefresher> refresher = std::make_shared<ScriptedRefresher>(tokens);
    std::vector<QCoro::Task<void>> pending;
};

TEST_F(SecondaryHttpClientTest, SendsTheStoredTokenAndResolvesBarePaths) {
    struct Case {
        std::optional<QString> token;
        std::optional<QByteArray> authorization;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QString(""), std::nullopt},  // an empty token is no credential
        {QStringLiteral("t1"), QByteArray("Bearer t1")},
    };
    auto secondary = client();
    for (const Case& c : cases) {
        tokens->setAccessToken(c.token);
        auto outcome = start(secondary->get(QStringLiteral("/api/v1/users"), QueryParameters{{"q", "a b&c"}}));
        const auto& sent = http->exchanges().back();
        EXPECT_EQ(sent->request.url.toString(QUrl::FullyEncoded), QStringLiteral("https://h.test/api/v1/users?q=a%20b%26c"));
        EXPECT_EQ(sent->header("Content-Type"), "application/json");
        EXPECT_EQ(sent->hasHeader("Authorization"), c.authorization.has_value());
        if (c.authorization) {
            EXPECT_EQ(sent->header("Authorization"), *c.authorization);
        }
        answer(http->count() - 1, 200, R"({"items":[]})");
        ASSERT_TRUE(outcome->response);
        EXPECT_EQ(outcome->response->data, Json({{"items", Json::array()}}));
    }
}

TEST_F(SecondaryHttpClientTest, ABarePathWithoutABaseAddressFailsWithoutSending) {
    auto secondary = client(std::nullopt);
    auto outcome = start(secondary->post(QStringLiteral("/api/v1/messages"), Json{{"content", "oi"}}));
    EXPECT_EQ(outcome->failure().type(), SecondaryHttpFailureType::noHost);
    EXPECT_EQ(http->count(), 0u);

    auto full = start(secondary->get(QStringLiteral("https://other.test/api/v1/conversations")));
    ASSERT_EQ(http->count(), 1u);
    EXPECT_EQ(http->at(0).request.url.host(), QStringLiteral("other.test"));
    answer(0, 204);
    EXPECT_TRUE(full->response);
}

TEST_F(SecondaryHttpClientTest, A401IsRefreshedOnceAndReplayed) {
    auto secondary = client();
    auto outcome = start(secondary->post(QStringLiteral("/api/v1/messages"), Json{{"content", "oi"}}));
    answer(0, 401, R"({"error":{"code":"unauthorized"}})");
    ASSERT_EQ(http->count(), 2u);
    EXPECT_EQ(refresher->calls, 1);
    EXPECT_EQ(http->at(1).header("Authorization"), "Bearer fresh");
    EXPECT_EQ(http->at(1).request.url, http->at(0).request.url);
    EXPECT_EQ(http->at(1).request.body, R"({"content":"oi"})");
    EXPECT_EQ(http->at(1).header("Content-Type"), "application/json");
    answer(1, 201, R"({"id":"m1"})");
    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->statusCode, 201);
    EXPECT_TRUE(outcome->response->request.retried);

    // A second 401 on the replay is final.
    auto again = start(secondary->get(QStringLiteral("/api/v1/conversations")));
    answer(2, 401);
    answer(3, 401);
    EXPECT_EQ(refresher->calls, 2);
    EXPECT_EQ(http->count(), 4u);
    EXPECT_EQ(again->failure().statusCode(), 401);
    EXPECT_TRUE(again->failure().request().retried);
}

TEST_F(SecondaryHttpClientTest, RefreshOutcomesDecideWhatTheCallerSees) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::optional<SecondaryHttpFailureType> type;
        std::optional<int> status;
        QString message;
        std::optional<QString> answer = QStringLiteral("unused");  // what a refresh that succeeds gives
    };
    const QString status401 = QStringLiteral("The server answered with status 401.");
    const Case cases[] = {
        {"no token", nullptr, SecondaryHttpFailureType::badResponse, 401, status401, std::nullopt},
        {"empty token", nullptr, SecondaryHttpFailureType::badResponse, 401, status401, QString("")},
        {"timeout", std::make_exception_ptr(ApiException(ApiErrorKind::timeout, QStringLiteral("t"))),
         SecondaryHttpFailureType::receiveTimeout, std::nullopt, SecondaryAuthInterceptor::renewalUnavailable},
        {"server", std::make_exception_ptr(ApiException(ApiErrorKind::server, QStringLiteral("s"), 503)),
         SecondaryHttpFailureType::badResponse, 503, SecondaryAuthInterceptor::renewalUnavailable},
        {"network", std::make_exception_ptr(ApiException(ApiErrorKind::network, QStringLiteral("n"))),
         SecondaryHttpFailureType::connectionError, std::nullopt, SecondaryAuthInterceptor::renewalUnavailable},
        {"other", std::make_exception_ptr(std::runtime_error("boom")), SecondaryHttpFailureType::connectionError,
         std::nullopt, SecondaryAuthInterceptor::renewalUnavailable},
    };
    auto secondary = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refresher->failure = c.failure;
        refresher->answer = c.answer;
        const auto before = http->count();
        auto outcome = start(secondary->get(QStringLiteral("/api/v1/users")));
        answer(before, 401);
        EXPECT_EQ(http->count(), before + 1);  // nothing replayed
        const auto failure = outcome->failure();
        EXPECT_EQ(failure.type(), *c.type);
        EXPECT_EQ(failure.statusCode(), c.status);
        EXPECT_EQ(failure.message(), c.message);
    }
}

TEST_F(SecondaryHttpClientTest, OtherFailuresPassUntouched) {
    auto secondary = client();
    auto serverError = start(secondary->get(QStringLiteral("/api/v1/users")));
    answer(0, 500, R"({"error":{"code":"boom"}})");
    EXPECT_EQ(serverError->failure().type(), SecondaryHttpFailureType::badResponse);
    EXPECT_EQ(serverError->failure().data()["error"]["code"], "boom");

    auto broken = start(secondary->get(QStringLiteral("/api/v1/users")));
    http->at(1).call->fail(QStringLiteral("connection refused"));
    clock.pump();
    EXPECT_EQ(broken->failure().type(), SecondaryHttpFailureType::connectionError);

    // Headers are due within the connect and receive limits together, the rest within the receive limit.
    auto silent = start(secondary->get(QStringLiteral("/api/v1/users")));
    clock.advance(24s);
    EXPECT_FALSE(silent->done);
    clock.advance(1s);
    EXPECT_EQ(silent->failure().type(), SecondaryHttpFailureType::receiveTimeout);
    EXPECT_TRUE(http->at(2).aborted);

    auto slowBody = start(secondary->get(QStringLiteral("/api/v1/users")));
    http->at(3).call->completeHeaders();
    clock.advance(15s);
    EXPECT_EQ(slowBody->failure().type(), SecondaryHttpFailureType::receiveTimeout);
    EXPECT_TRUE(http->at(3).aborted);
    EXPECT_EQ(refresher->calls, 0);
    http->finishAborted();
    clock.pump();
}

}  // namespace
}  // namespace trivalo::network
