/*
 * Runs one session through its whole life against a scripted HTTP client and key store, to pin
 * down which token the secondary client sends and when it may renew it. The fake server refuses
 * the stored token a1, so the first request leads to a 401, a refresh and a retry with a2. The
 * test then ends the session, sends again through the client it still holds, and opens generation
 * 2. All steps share one log of sent requests, so the later counts include the earlier traffic.
 */
#include "auth_fakes.h"
#include "auth_test_support.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/state/state_error.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::auth {
namespace {

using testing::FakeHttpClient;
using testing::launch;
namespace keys = session_keys;

// Takes the first header spelled exactly this way. Without one the result is an empty array, which
// matches none of the expected bearer values.
QByteArray authorization(const network::HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (name == "Authorization") return value;
    }
    return {};
}

// The secondary client lives in the signed-in session's scope: it goes to the API's host with the
// session's token, renews that token through the session's refresher, and once the session is
// over a 401 it meets renews nothing.
TEST(SecondaryClientProviderTest, BelongsToTheSessionAndRenewsOnlyItsTokens) {
    async::FakeClock clock;
    auto secure = std::make_shared<testing::ScriptedSecureStore>();
    secure->entries().insert(keys::accessToken, "a1");
    secure->entries().insert(keys::refreshToken, "r1");
    secure->entries().insert(keys::sessionUserId, "ana");
    secure->entries().insert(keys::sessionGeneration, "1");
    secure->entries().insert(keys::lastSessionGeneration, "1");
    auto http = std::make_shared<FakeHttpClient>();
    // Captured by reference below, so changing it later changes how the same server answers.
    bool serverAcceptsA2 = true;
    http->autoAnswer = [&serverAcceptsA2](const network::HttpRequest& request) {
        // Checked before the bearer token, so a refresh succeeds whatever authorization it
        // carries.
        if (request.url.path().endsWith("/auth/refresh")) {
            return std::optional(FakeHttpClient::json(
                200, {{"accessToken", "a2"}, {"refreshToken", "r2"}, {"user", {{"id", "ana"}}}}));
        }
        if (serverAcceptsA2 && authorization(request) == "Bearer a2") {
            return std::optional(FakeHttpClient::json(200, {{"users", nlohmann::ordered_json::array()}}));
        }
        return std::optional(FakeHttpClient::json(401, {{"error", {{"code", "unauthorized"}}}}));
    };
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    environment.apiBaseUrl = QUrl(QStringLiteral("https://api.example.test/"));
    std::vector<state::Override> overrides;
    overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
    // The container gets a plain pointer. The clock is declared before the container and so
    // outlives it.
    overrides.push_back(state::overrideWithValue(sessionClockProvider, static_cast<async::Clock*>(&clock)));
    overrides.push_back(state::overrideWithValue(sessionSecureStoreProvider, std::shared_ptr<platform::SecureStore>(secure)));
    overrides.push_back(state::overrideWithValue(config::httpClientProvider, std::shared_ptr<network::HttpClient>(http)));
    state::ProviderContainer process(std::move(overrides));
    // No controller restores a session here, so the test puts a1 in the token store itself.
    process.read(config::apiTokenStoreProvider)->setAccessToken(QStringLiteral("a1"));

    // Outside a session scope the provider must throw, not build a client that belongs to no
    // session.
    EXPECT_THROW(process.read(secondaryHttpClientProvider), state::ScopeError);

    SessionScope& session = *process.read(sessionScopeProvider);
    session.follow(AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
    const std::shared_ptr<network::SecondaryHttpClient> client = session.container()->read(secondaryHttpClientProvider);
    auto search = launch(client->get(QStringLiteral("/api/v1/users"), network::QueryParameters{{"q", "ana"}}));
    clock.pump();
    ASSERT_TRUE(search->succeeded()) << search->errorMessage().toStdString();
    // The three are the request with a1 (401), the refresh, and the retry with a2.
    ASSERT_EQ(http->sent.size(), 3u);
    EXPECT_EQ(http->sent[0].request.url.toString(), "https://api.example.test/api/v1/users?q=ana");
    EXPECT_EQ(authorization(http->sent[0].request), "Bearer a1");
    EXPECT_EQ(http->countTo("/auth/refresh"), 1);
    EXPECT_EQ(authorization(http->sent[2].request), "Bearer a2");

    // The session ends; a request still made through its client gets its 401, and no refresh.
    session.follow(std::nullopt);
    // Now even a2 gets a 401, which would call for a refresh if the session were still open.
    serverAcceptsA2 = false;
    auto late = launch(client->get(QStringLiteral("/api/v1/users")));
    clock.pump();
    ASSERT_TRUE(late->failed());
    try {
        std::rethrow_exception(late->error);
    } catch (const network::SecondaryHttpException& failure) {
        EXPECT_EQ(failure.statusCode(), 401);
    }
    EXPECT_EQ(http->countTo("/auth/refresh"), 1);
    // Three earlier requests plus this one make four, so the 401 was not followed by a retry
    // either.
    EXPECT_EQ(http->sent.size(), 4u);

    // The next session gets a client of its own.
    session.follow(AuthenticatedSessionIdentity{QStringLiteral("ana"), 2});
    // The old client is still held here, so its address cannot be reused and comparing pointers is
    // enough.
    EXPECT_NE(session.container()->read(secondaryHttpClientProvider), client);
}

}  // namespace
}  // namespace trivalo::auth
