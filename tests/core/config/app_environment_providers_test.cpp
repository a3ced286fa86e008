/*
 * Reads the configuration providers through a ProviderContainer, with and without an override of
 * the environment, and checks what the dependent providers derive from it. Overrides are given
 * when the container is built, so each configuration gets its own container.
 */
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/network/http_api_client.h"
#include "core/state/provider_container.h"

#include <gtest/gtest.h>

namespace trivalo::config {
namespace {

// Starts from the local defaults so that a case differs from them in these two fields only.
AppEnvironment environmentWith(AppRuntimeMode mode, bool useRemoteApi) {
    AppEnvironment environment = AppEnvironment::localDefaults();
    environment.mode = mode;
    environment.useRemoteApi = useRemoteApi;
    return environment;
}

TEST(AppEnvironmentProvidersTest, WithoutAnOverrideTheScopeSeesTheLocalDefaults) {
    state::ProviderContainer container;
    EXPECT_EQ(container.read(appEnvironmentProvider), AppEnvironment::localDefaults());
    EXPECT_FALSE(container.read(useApiServicesProvider));
}

TEST(AppEnvironmentProvidersTest, ApiServicesAreOffOnlyInLocalModeWithoutRemoteApi) {
    // The full truth table: either api mode or the remote switch is enough to turn the services
    // on.
    const struct {
        AppRuntimeMode mode;
        bool useRemoteApi;
        bool expected;
    } cases[] = {
        {AppRuntimeMode::local, false, false},
        {AppRuntimeMode::local, true, true},
        {AppRuntimeMode::api, false, true},
        {AppRuntimeMode::api, true, true},
    };
    for (const auto& c : cases) {
        state::ProviderContainer container(
            {state::overrideWithValue(appEnvironmentProvider, environmentWith(c.mode, c.useRemoteApi))});
        EXPECT_EQ(container.read(useApiServicesProvider), c.expected)
            << toString(c.mode).toStdString() << " useRemoteApi=" << c.useRemoteApi;
    }
}

TEST(ServerAccessProvidersTest, ThePlainClientUsesTheConfiguredBaseAndTheOneTokenHolder) {
    AppEnvironment environment = AppEnvironment::localDefaults();
    environment.apiBaseUrl = QUrl(QStringLiteral("https://api.example.com/base/"));
    state::ProviderContainer container({state::overrideWithValue(appEnvironmentProvider, environment)});

    // resolve() is called on the concrete client, so the cast also checks which implementation the
    // provider supplies.
    auto client = std::dynamic_pointer_cast<network::HttpApiClient>(container.read(apiClientProvider));
    ASSERT_NE(client, nullptr);
    // The leading slash does not replace the base path, as plain URL resolution would: /base/ and
    // /api/v1/auth/me join with a single slash between them.
    EXPECT_EQ(client->resolve(QStringLiteral("/api/v1/auth/me")).toString(),
              "https://api.example.com/base/api/v1/auth/me");
    // Both reads must give the same holder, or a token stored through one would be missing from
    // the other.
    EXPECT_EQ(container.read(apiTokenStoreProvider), container.read(apiTokenStoreProvider));
}

}  // namespace
}  // namespace trivalo::config
