#include "api_mode_session_fixture.h"

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_store.h"
#include "support/fake_secure_store.h"
#include "support/task_waiting.h"

namespace trivalo::conversations::testing {

using Json = nlohmann::ordered_json;

void ApiModeSessionTest::TearDown() {
    if (scope) scope->close();
    container.reset();
}

void ApiModeSessionTest::startSignedIn() {
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    environment.mode = config::AppRuntimeMode::api;
    environment.apiBaseUrl = server.baseUrl();
    environment.wsUrl = server.socketUrl();
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::overrideWithValue(config::appEnvironmentProvider, environment),
        state::overrideWithValue(platform::clockProvider, &async::systemClock()),
        state::overrideWithValue(config::apiTokenStoreProvider,
                                 std::shared_ptr<auth::TokenStore>(
                                     std::make_shared<auth::InMemoryTokenStore>(ana.accessToken, std::nullopt))),
        state::overrideWithValue(auth::sessionSecureStoreProvider,
                                 std::shared_ptr<platform::SecureStore>(std::make_shared<platform::FakeSecureStore>())),
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; }),
        state::overrideWithValue(localHistoryFactoryProvider, std::make_shared<LocalHistoryFactory>(folder.factory())),
    });
    scope = container->read(auth::sessionScopeProvider);
    signIn();
}

void ApiModeSessionTest::signIn() {
    const auth::StoredAuthenticatedSession stored =
        trivalo::testing::waitForTask(container->read(auth::sessionStoreProvider)->createAuthenticatedSession(ana.id));
    authState = auth::AuthState::signedIn(ana.id, stored.generation);
    container->invalidate(auth::sessionAuthStateProvider);
    scope->follow(auth::AuthenticatedSessionIdentity{ana.id, stored.generation});
    ASSERT_NE(scope->container(), nullptr);
}

void ApiModeSessionTest::createDirectConversation(const trivalo::testing::SeededUser& other, Conversation& into) {
    const auto direct = server.control("POST", QStringLiteral("/api/v1/conversations/direct"),
                                       Json{{"recipientId", other.id.toStdString()}}, ana.accessToken);
    ASSERT_LT(direct.status, 300) << direct.body.dump();
    into.id = QString::fromStdString(direct.body.at("id").get<std::string>());
    into.title = other.username;
    const auto contact = [](const trivalo::testing::SeededUser& user) {
        Contact c;
        c.id = user.id;
        c.name = user.username;
        return c;
    };
    into.members = {contact(ana), contact(other)};
}

std::string ApiModeSessionTest::describe(const LocalHistoryViewState& history) {
    QString text = history.identity ? history.identity->userId : QStringLiteral("no identity");
    if (history.issue) text += QStringLiteral(", issue ") + *history.issue;
    return text.toStdString() + "\n";
}

}  // namespace trivalo::conversations::testing
