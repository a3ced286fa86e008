#include "core/config/app_environment_providers.h"
#include "core/platform/keychain_secure_store.h"
#include "core/state/provider_container.h"
#include "features/auth/application/auth_providers.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUuid>

#include <functional>
#include <memory>

namespace trivalo::auth {
namespace {

using ::trivalo::testing::waitForTask;
using Json = nlohmann::ordered_json;
namespace keys = session_keys;

const QString email = QStringLiteral("ana@example.com");
const QString password = QStringLiteral("secret1");

// Waits for the real server and key store to answer, with a generous bound.
bool settleUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

// The whole session stack against the development backend and the real key store. Each client
// is a fresh set of providers (controller, store, refresher, transport) over the same key-store
// service, the way the app starts again after a restart.
class SessionIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto seeded = server.control("POST", QStringLiteral("/__dev/accounts"),
                                           Json{{"name", "Ana"}, {"email", email.toStdString()},
                                                {"password", password.toStdString()}});
        ASSERT_EQ(seeded.status, 201) << server.stderrTail().toStdString();
        userId = QString::fromStdString(seeded.body["user"]["id"].get<std::string>());
    }

    void TearDown() override {
        platform::KeychainSecureStore cleanup(service);
        for (const QString& key : {keys::accessToken, keys::refreshToken, keys::sessionUserId, keys::sessionGeneration,
                                   keys::lastSessionGeneration, keys::logoutTombstone, login_key::storeKey}) {
            try {
                waitForTask(cleanup.remove(key));
            } catch (...) {
            }
        }
    }

    std::unique_ptr<state::ProviderContainer> startClient() {
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.apiBaseUrl = server.baseUrl();
        environment.mode = config::AppRuntimeMode::api;
        environment.useRemoteApi = true;
        const QString serviceName = service;
        std::vector<state::Override> overrides;
        overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
        overrides.push_back(state::overrideWith(sessionSecureStoreProvider, [serviceName](state::Ref&) {
            return std::shared_ptr<platform::SecureStore>(std::make_shared<platform::KeychainSecureStore>(serviceName));
        }));
        return std::make_unique<state::ProviderContainer>(std::move(overrides));
    }

    static AuthState settled(state::ProviderContainer& client) {
        AuthController& controller = client.read(authControllerProvider.controller);
        EXPECT_TRUE(settleUntil([&controller] { return controller.state().status() != AuthStatus::loading; }))
            << "the session never left loading";
        return controller.state();
    }

    std::optional<QString> stored(const QString& key) {
        platform::KeychainSecureStore store(service);
        return waitForTask(store.read(key));
    }

    Json authState() { return server.control("GET", QStringLiteral("/__dev/auth-state")).body; }

    testing::DevServer server;
    const QString service = QStringLiteral("trivalo-session-tests-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString userId;
};

TEST_F(SessionIntegrationTest, SignInRestoreRefreshAndSignOutAgainstTheServer) {
    // First start: nothing stored, then a password sign-in.
    {
        auto client = startClient();
        ASSERT_EQ(settled(*client), AuthState::signedOut());
        AuthController& controller = client->read(authControllerProvider.controller);
        waitForTask(controller.login(QStringLiteral("  Ana@Example.com "), password));
        ASSERT_EQ(controller.state(), AuthState::signedIn(userId, 1)) << controller.state().message().value_or("").toStdString();
        const Json sessions = authState()["sessions"];
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0]["clientPlatform"], "windows");
        EXPECT_EQ(QString::fromStdString(sessions[0]["deviceKey"].get<std::string>()), stored(login_key::storeKey));
    }

    // A restart: the session comes back from the key store, same generation, no new sign-in.
    const std::optional<QString> firstAccess = stored(keys::accessToken);
    ASSERT_TRUE(firstAccess.has_value());
    {
        auto client = startClient();
        EXPECT_EQ(settled(*client), AuthState::signedIn(userId, 1));
        EXPECT_EQ(authState()["logins"], 1);
        EXPECT_EQ(authState()["refreshRequests"], 0);
    }

    // The access token expires while the app is closed: the restore refreshes it once.
    ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/expire-access-tokens"), Json::object()).status, 200);
    auto client = startClient();
    EXPECT_EQ(settled(*client), AuthState::signedIn(userId, 1));
    EXPECT_EQ(authState()["refreshRequests"], 1);
    EXPECT_NE(stored(keys::accessToken), firstAccess);

    // It expires again while twenty requests are under way: they share one refresh.
    ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/expire-access-tokens"), Json::object()).status, 200);
    // The session's own client, in the scope opened for it.
    SessionScope& session = *client->read(sessionScopeProvider);
    session.follow(client->read(authControllerProvider).sessionIdentity());
    ASSERT_NE(session.container(), nullptr);
    std::shared_ptr<network::ApiClient> api = session.container()->read(authApiClientProvider);
    std::vector<QCoro::Task<network::ApiResponse<network::Json>>> reads;
    for (int i = 0; i < 20; ++i) {
        reads.push_back(api->get(QStringLiteral("/api/v1/auth/me")));
    }
    for (auto& read : reads) {
        EXPECT_EQ(waitForTask(std::move(read)).data["user"]["id"], userId.toStdString());
    }
    EXPECT_EQ(authState()["refreshRequests"], 2);

    // Sign-out: wiped locally first, then the server revokes the refresh token.
    const std::optional<QString> refreshToken = stored(keys::refreshToken);
    ASSERT_TRUE(refreshToken.has_value());
    AuthController& controller = client->read(authControllerProvider.controller);
    waitForTask(controller.logout());
    EXPECT_EQ(controller.state(), AuthState::signedOut());
    EXPECT_EQ(stored(keys::accessToken), std::nullopt);
    EXPECT_EQ(stored(keys::refreshToken), std::nullopt);
    EXPECT_EQ(stored(keys::sessionUserId), std::nullopt);
    EXPECT_EQ(stored(keys::logoutTombstone), std::nullopt);
    EXPECT_EQ(stored(keys::lastSessionGeneration), QString("1"));
    const auto refused = server.control("POST", QStringLiteral("/api/v1/auth/refresh"),
                                        Json{{"refreshToken", refreshToken->toStdString()}});
    EXPECT_EQ(refused.status, 401);
    EXPECT_TRUE(authState()["sessions"][0]["revoked"].get<bool>());

    // The next sign-in of the same user is a new session.
    waitForTask(controller.login(email, password));
    EXPECT_EQ(controller.state(), AuthState::signedIn(userId, 2));
}

}  // namespace
}  // namespace trivalo::auth
