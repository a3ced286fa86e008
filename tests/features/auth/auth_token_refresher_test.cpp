#include "core/session/auth_token_refresher.h"

#include "auth_fakes.h"
#include "auth_test_support.h"
#include "core/network/api_exception.h"
#include "core/network/http_api_client.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace trivalo::auth {
namespace {

using namespace std::chrono_literals;
using network::ApiErrorKind;
using network::ApiException;
using testing::FakeHttpClient;
using testing::launch;
using testing::ScriptedSecureStore;
namespace keys = session_keys;

const QUrl apiBase(QStringLiteral("http://127.0.0.1:9"));

class AuthTokenRefresherTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<ScriptedSecureStore> secure = std::make_shared<ScriptedSecureStore>();
    SessionMutationLock lock;
    std::shared_ptr<SessionStore> store = std::make_shared<SessionStore>(secure, lock);
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>("old-access", "old-refresh");
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    int invalidations = 0;
    std::shared_ptr<AuthTokenRefresher> refresher = std::make_shared<AuthTokenRefresher>(
        http, apiBase, clock, tokens, store, [this] { ++invalidations; });

    void SetUp() override {
        secure->entries().insert(keys::accessToken, "old-access");
        secure->entries().insert(keys::refreshToken, "old-refresh");
        secure->entries().insert(keys::sessionUserId, "ana");
        secure->entries().insert(keys::sessionGeneration, "2");
        secure->entries().insert(keys::lastSessionGeneration, "2");
    }

    FakeHttpClient::Sent& lastRefreshRequest() {
        for (auto it = http->sent.rbegin(); it != http->sent.rend(); ++it) {
            if (it->request.url.path().endsWith("/auth/refresh")) {
                return *it;
            }
        }
        throw std::runtime_error("no refresh request");
    }

    static network::HttpReply newTokens() {
        return FakeHttpClient::json(200, {{"accessToken", "new-access"}, {"refreshToken", "new-refresh"}, {"user", {{"id", "ana"}}}});
    }
};

TEST_F(AuthTokenRefresherTest, TwentySimultaneous401sCauseOneRefreshAndAllRepeatWithTheNewToken) {
    http->autoAnswer = [](const network::HttpRequest& request) -> std::optional<network::HttpReply> {
        if (request.url.path().endsWith("/auth/refresh")) {
            return std::nullopt;  // answered by the test
        }
        for (const auto& [name, value] : request.headers) {
            if (name == "Authorization" && value == "Bearer new-access") {
                return FakeHttpClient::json(200, {{"user", {{"id", "ana"}}}});
            }
        }
        return FakeHttpClient::json(401, {{"error", {{"code", "TOKEN_EXPIRED"}, {"message", "expired"}}}});
    };
    network::HttpApiClient client(http, apiBase, clock, tokens, refresher);

    std::vector<std::shared_ptr<testing::Outcome<network::ApiResponse<network::Json>>>> reads;
    for (int i = 0; i < 20; ++i) {
        reads.push_back(launch(client.get("/api/v1/auth/me")));
    }
    clock.pump();
    ASSERT_EQ(http->countTo("/auth/refresh"), 1);
    const FakeHttpClient::Sent& refresh = lastRefreshRequest();
    EXPECT_EQ(refresh.request.url.toString(), "http://127.0.0.1:9/api/v1/auth/refresh");
    EXPECT_EQ(nlohmann::ordered_json::parse(refresh.request.body.toStdString()),
              nlohmann::ordered_json({{"refreshToken", "old-refresh"}}));
    for (const auto& [name, value] : refresh.request.headers) {
        EXPECT_NE(name, "Authorization");
    }

    refresh.call->complete(newTokens());
    clock.pump();
    for (const auto& read : reads) {
        ASSERT_TRUE(read->succeeded()) << read->errorMessage().toStdString();
    }
    EXPECT_EQ(http->countTo("/auth/refresh"), 1);
    EXPECT_EQ(http->countTo("/auth/me"), 40);
    EXPECT_EQ(tokens->accessToken(), "new-access");
    EXPECT_EQ(secure->entries().value(keys::refreshToken), "new-refresh");
    EXPECT_EQ(secure->entries().value(keys::sessionGeneration), "2");
}

TEST_F(AuthTokenRefresherTest, TokensArrivingAfterASignOutAreDropped) {
    auto refreshing = launch(refresher->refresh({}));
    clock.pump();
    ASSERT_EQ(http->countTo("/auth/refresh"), 1);
    auto clearing = launch(store->clear());
    clock.pump();
    ASSERT_TRUE(clearing->succeeded());

    lastRefreshRequest().call->complete(newTokens());
    clock.pump();
    ASSERT_TRUE(refreshing->succeeded());
    EXPECT_EQ(*refreshing->value, std::nullopt);
    EXPECT_FALSE(secure->entries().contains(keys::accessToken));
    EXPECT_FALSE(secure->entries().contains(keys::refreshToken));
    EXPECT_NE(tokens->accessToken(), "new-access");
}

TEST_F(AuthTokenRefresherTest, ARejectedRefreshTokenEndsTheSessionEverywhere) {
    auto refreshing = launch(refresher->refresh({}));
    clock.pump();
    lastRefreshRequest().call->complete(FakeHttpClient::json(401, {{"error", {{"message", "revoked"}}}}));
    clock.pump();
    ASSERT_TRUE(refreshing->succeeded());
    EXPECT_EQ(*refreshing->value, std::nullopt);
    EXPECT_EQ(invalidations, 1);
    EXPECT_FALSE(tokens->accessToken().has_value());
    EXPECT_FALSE(tokens->refreshToken().has_value());
    EXPECT_FALSE(secure->entries().contains(keys::sessionUserId));

    auto later = launch(refresher->refresh({}));
    clock.pump();
    EXPECT_EQ(*later->value, std::nullopt);
    EXPECT_EQ(http->countTo("/auth/refresh"), 1);
}

TEST_F(AuthTokenRefresherTest, ARejectionOfAReplacedSessionLeavesTheNewSessionAlone) {
    auto refreshing = launch(refresher->refresh({}));
    clock.pump();
    auto replacing = launch(store->persistNewAuthenticatedSession("bia-access", [] { return true; }, "bia-refresh", "bia"));
    clock.pump();
    ASSERT_TRUE(replacing->succeeded());
    lastRefreshRequest().call->complete(FakeHttpClient::json(401, nlohmann::ordered_json::object()));
    clock.pump();
    EXPECT_EQ(*refreshing->value, std::nullopt);
    EXPECT_EQ(invalidations, 0);
    EXPECT_EQ(secure->entries().value(keys::sessionUserId), "bia");
}

TEST_F(AuthTokenRefresherTest, FailuresKeepTheSessionAndArriveAsApiExceptions) {
    struct Case {
        const char* name;
        std::function<void(FakeHttpClient::Sent&, async::FakeClock&)> answer;
        ApiErrorKind kind;
        QString message;
        std::optional<int> status;
    };
    const Case cases[] = {
        {"503", [](auto& sent, auto&) { sent.call->complete(FakeHttpClient::json(503, nullptr)); },
         ApiErrorKind::server, "Session renewal is unavailable.", 503},
        {"array body", [](auto& sent, auto&) { sent.call->complete(FakeHttpClient::json(200, nlohmann::ordered_json::array())); },
         ApiErrorKind::invalidResponse, "Invalid session renewal response.", std::nullopt},
        {"not JSON", [](auto& sent, auto&) { sent.call->complete(network::HttpReply{200, {}, "<html>"}); },
         ApiErrorKind::invalidResponse, "Invalid session renewal response.", std::nullopt},
        {"empty token", [](auto& sent, auto&) {
             sent.call->complete(FakeHttpClient::json(200, {{"accessToken", ""}, {"refreshToken", "r"}}));
         }, ApiErrorKind::invalidResponse, "Invalid session renewal response.", std::nullopt},
        {"connection reset", [](auto& sent, auto&) { sent.call->fail("connection reset"); },
         ApiErrorKind::network, "Session renewal unavailable.", std::nullopt},
        {"no answer in 15 s", [](auto&, auto& clock) { clock.advance(15s); },
         ApiErrorKind::timeout, "Session renewal timed out.", std::nullopt},
    };
    for (const Case& c : cases) {
        auto refreshing = launch(refresher->refresh({}));
        clock.pump();
        FakeHttpClient::Sent& sent = lastRefreshRequest();
        c.answer(sent, clock);
        clock.pump();
        ASSERT_TRUE(refreshing->failed()) << c.name;
        try {
            std::rethrow_exception(refreshing->error);
        } catch (const ApiException& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            EXPECT_EQ(error.message(), c.message) << c.name;
            EXPECT_EQ(error.statusCode(), c.status) << c.name;
        }
        EXPECT_EQ(secure->entries().value(keys::refreshToken), "old-refresh") << c.name;
        EXPECT_EQ(invalidations, 0) << c.name;
    }
    EXPECT_TRUE(lastRefreshRequest().aborted);  // the timed-out request was stopped
}

// The server has rotated the stored refresh token away by the time the key store refuses the new
// pair: dropping the pair would leave nothing that still works.
TEST_F(AuthTokenRefresherTest, RenewedTokensTheKeyStoreRefusesAreUsedFromMemoryAndWrittenLater) {
    secure->failWritesOf(keys::refreshToken);
    auto refreshing = launch(refresher->refresh({}));
    clock.pump();
    lastRefreshRequest().call->complete(newTokens());
    clock.pump();
    ASSERT_TRUE(refreshing->succeeded()) << refreshing->errorMessage().toStdString();
    EXPECT_EQ(*refreshing->value, "new-access");
    EXPECT_EQ(tokens->refreshToken(), "new-refresh");
    EXPECT_EQ(secure->entries().value(keys::refreshToken), "old-refresh");

    // Renewed again before the store took them: with the token the server rotated to.
    auto again = launch(refresher->refresh({}));
    clock.pump();
    EXPECT_EQ(nlohmann::ordered_json::parse(lastRefreshRequest().request.body.toStdString()),
              nlohmann::ordered_json({{"refreshToken", "new-refresh"}}));
    lastRefreshRequest().call->complete(FakeHttpClient::json(
        200, {{"accessToken", "newer-access"}, {"refreshToken", "newer-refresh"}, {"user", {{"id", "ana"}}}}));
    clock.pump();
    EXPECT_EQ(*again->value, "newer-access");

    clock.advance(1s);  // still refused: the next try waits 2 s
    EXPECT_EQ(secure->entries().value(keys::refreshToken), "old-refresh");
    secure->healAll();
    clock.advance(2s - 1ms);
    EXPECT_EQ(secure->entries().value(keys::refreshToken), "old-refresh");
    clock.advance(1ms);
    EXPECT_EQ(secure->entries().value(keys::accessToken), "newer-access");
    EXPECT_EQ(secure->entries().value(keys::refreshToken), "newer-refresh");
    EXPECT_EQ(secure->entries().value(keys::sessionGeneration), "2");
    EXPECT_EQ(invalidations, 0);

    // Written: the next renewal reads the store again, and nothing more is retried.
    auto third = launch(refresher->refresh({}));
    clock.pump();
    EXPECT_EQ(nlohmann::ordered_json::parse(lastRefreshRequest().request.body.toStdString()),
              nlohmann::ordered_json({{"refreshToken", "newer-refresh"}}));
    const int writes = secure->inner().writeCount();
    clock.advance(60s);
    EXPECT_EQ(secure->inner().writeCount(), writes);
}

TEST_F(AuthTokenRefresherTest, UnsavedTokensOfASessionThatEndedAreNeverWritten) {
    secure->failWritesOf(keys::accessToken);
    auto refreshing = launch(refresher->refresh({}));
    clock.pump();
    lastRefreshRequest().call->complete(newTokens());
    clock.pump();
    ASSERT_EQ(*refreshing->value, "new-access");
    auto clearing = launch(store->clear());
    clock.pump();
    ASSERT_TRUE(clearing->succeeded());
    secure->healAll();
    clock.advance(60s);
    EXPECT_FALSE(secure->entries().contains(keys::accessToken));
    EXPECT_FALSE(secure->entries().contains(keys::refreshToken));
}

TEST_F(AuthTokenRefresherTest, ADisposedRefresherAnswersNoneWithoutARequest) {
    refresher->dispose();
    auto refreshing = launch(refresher->refresh({}));
    clock.pump();
    EXPECT_EQ(*refreshing->value, std::nullopt);
    EXPECT_TRUE(http->sent.empty());
}

// The session's binding renews only the stored session its scope was opened for, and only while
// that session and the asking request are current: otherwise it answers none and sends nothing.
TEST_F(AuthTokenRefresherTest, TheSessionBindingRenewsOnlyItsOwnStoredSession) {
    struct Case {
        const char* name;
        StoredAuthenticatedSession boundTo;
        bool sessionEnded;
        bool requestCurrent;
        bool renews;
    };
    const Case cases[] = {
        {"its own session", {"ana", 2}, false, true, true},
        {"another user stored", {"bia", 3}, false, true, false},
        {"a later generation stored", {"ana", 1}, false, true, false},
        {"the scope closed", {"ana", 2}, true, true, false},
        {"the request is stale", {"ana", 2}, false, false, false},
    };
    for (const Case& c : cases) {
        http->sent.clear();
        SessionLife life(c.boundTo.identity());
        SessionTokenRefresher bound(refresher, c.boundTo, life.guard());
        if (c.sessionEnded) life.end();
        const bool requestCurrent = c.requestCurrent;
        auto refreshing = launch(bound.refresh([requestCurrent] { return requestCurrent; }));
        clock.pump();
        ASSERT_EQ(http->countTo("/auth/refresh"), c.renews ? 1 : 0) << c.name;
        if (c.renews) {
            lastRefreshRequest().call->complete(newTokens());
            clock.pump();
            EXPECT_EQ(*refreshing->value, std::optional<QString>("new-access")) << c.name;
        } else {
            EXPECT_EQ(*refreshing->value, std::nullopt) << c.name;
        }
    }

    // A session that ends while its refresh runs gets no token, whatever the engine stored.
    http->sent.clear();
    SessionLife life(AuthenticatedSessionIdentity{"ana", 2});
    SessionTokenRefresher bound(refresher, {"ana", 2}, life.guard());
    auto refreshing = launch(bound.refresh({}));
    clock.pump();
    ASSERT_EQ(http->countTo("/auth/refresh"), 1);
    life.end();
    lastRefreshRequest().call->complete(newTokens());
    clock.pump();
    EXPECT_EQ(*refreshing->value, std::nullopt);
}

}  // namespace
}  // namespace trivalo::auth
