#include "features/auth/application/auth_providers.h"

#include "auth_fakes.h"
#include "auth_test_support.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/state/provider_container.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::auth {
namespace {

using testing::FakeHttpClient;
namespace keys = session_keys;

// The providers wired together over fakes: a refresh token the server rejects must sign the
// whole app out through the invalidation signal, not only wipe the store.
TEST(AuthProvidersTest, ARejectedRefreshTokenSignsTheAppOut) {
    async::FakeClock clock;
    auto secure = std::make_shared<testing::ScriptedSecureStore>();
    secure->entries().insert(keys::accessToken, "expired-access");
    secure->entries().insert(keys::refreshToken, "revoked-refresh");
    secure->entries().insert(keys::sessionUserId, "ana");
    secure->entries().insert(keys::sessionGeneration, "1");
    auto http = std::make_shared<FakeHttpClient>();
    http->autoAnswer = [](const network::HttpRequest&) {
        return std::optional(FakeHttpClient::json(401, {{"error", {{"code", "unauthorized"}, {"message", "no"}}}}));
    };
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    environment.mode = config::AppRuntimeMode::api;
    environment.useRemoteApi = true;

    std::vector<state::Override> overrides;
    overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
    overrides.push_back(state::overrideWithValue(sessionClockProvider, static_cast<async::Clock*>(&clock)));
    overrides.push_back(state::overrideWithValue(sessionSecureStoreProvider, std::shared_ptr<platform::SecureStore>(secure)));
    overrides.push_back(state::overrideWithValue(config::httpClientProvider, std::shared_ptr<network::HttpClient>(http)));
    state::ProviderContainer container(std::move(overrides));

    container.read(authControllerProvider.controller);
    clock.pump();
    EXPECT_EQ(container.read(authControllerProvider), AuthState::signedOut());
    EXPECT_EQ(http->countTo("/auth/me"), 1);
    EXPECT_EQ(http->countTo("/auth/refresh"), 1);
    EXPECT_FALSE(secure->entries().contains(keys::refreshToken));
    EXPECT_FALSE(container.read(config::apiTokenStoreProvider)->accessToken().has_value());
    // The controller hears the signal for as long as it exists.
    AuthController& controller = container.read(authControllerProvider.controller);
    const int64_t epoch = controller.epoch();
    container.read(authSessionInvalidationProvider)->invalidate();
    EXPECT_EQ(controller.epoch(), epoch + 1);
}

}  // namespace
}  // namespace trivalo::auth
