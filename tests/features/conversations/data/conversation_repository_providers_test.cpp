/*
 * Checks which container owns the conversation repository and how long it lives, driven by real
 * sign-ins and sign-outs. SetUp replaces the outer edges (clock, stores, HTTP, account API)
 * through overrides, then ties the session scope to the auth controller, so that a login opens a
 * session container and a logout closes it. The test reads providers from the process container
 * and from the session container and compares the instances. Work started by a helper moves on
 * only when the fake clock is pumped, so each helper pumps before it looks at the result.
 */
#include "features/conversations/data/conversation_repository_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/state/state_error.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/auth_fakes.h"
#include "features/auth/auth_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"
#include "support/fake_preferences.h"
#include "support/fake_secure_store.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using auth::testing::FakeAuthRepository;
using auth::testing::launch;
using trivalo::testing::FakeHttpClient;

// The app's process scope with the real auth controller over a scripted account API, and the
// session scope following it as the root does.
class ConversationRepositoryProvidersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every request gets the same valid contact list, so a search that fails here was stopped
        // by the session and not by its answer.
        http->responder = [](const network::HttpRequest&) {
            return std::optional(FakeHttpClient::reply(200, R"([{"id":"u1","name":"Eva"}])"));
        };
        accounts->onLogin = [](QString email, QString) {
            return auth::testing::answer(auth::AuthResponse{QStringLiteral("access"), QStringLiteral("refresh"),
                                                            email.section(QLatin1Char('@'), 0, 0)});
        };
        accounts->onLogout = [](QString) { return auth::testing::done(); };
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.mode = config::AppRuntimeMode::api;

        std::vector<state::Override> overrides;
        overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
        overrides.push_back(state::overrideWithValue(auth::sessionClockProvider, static_cast<async::Clock*>(&clock)));
        overrides.push_back(state::overrideWithValue(
            auth::sessionSecureStoreProvider,
            std::shared_ptr<platform::SecureStore>(std::make_shared<platform::FakeSecureStore>())));
        overrides.push_back(state::overrideWithValue(
            platform::preferencesProvider,
            std::shared_ptr<platform::Preferences>(std::make_shared<platform::FakePreferences>())));
        overrides.push_back(state::overrideWithValue(config::httpClientProvider, std::shared_ptr<network::HttpClient>(http)));
        overrides.push_back(state::overrideWithValue(auth::authRepositoryProvider,
                                                     std::shared_ptr<auth::AuthRepositoryContract>(accounts)));
        // The overrides are moved in here, so the list has to be complete by this point and is not
        // used afterwards.
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        controller = &container->read(auth::authControllerProvider.controller);
        session = container->read(auth::sessionScopeProvider);
        // This listener is the link between login state and session: without it
        // session->container() would not follow the controller, and the checks in signIn() and
        // signOut() would fail.
        following = container->listen(
            auth::authControllerProvider,
            [this](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
                session->follow(next.sessionIdentity());
            },
            true);
        clock.pump();
    }

    void signIn(const QString& email) {
        launch(controller->login(email, QStringLiteral("pw")));
        clock.pump();
        ASSERT_NE(session->container(), nullptr);
    }

    void signOut() {
        launch(controller->logout());
        clock.pump();
        ASSERT_EQ(session->container(), nullptr);
    }

    // How a search through `repository` ends: "ok" or the failure's text.
    std::string search(ConversationRepository& repository) {
        // Starting the task is not enough for it to end; the pump lets it run, and a task still
        // open after that is reported as "pending" before its error is looked at.
        auto outcome = launch(repository.search(QStringLiteral("eva")));
        clock.pump();
        if (!outcome->done) return "pending";
        return outcome->error ? outcome->errorMessage().toStdString() : "ok";
    }

    // Declared ahead of the container, which is given a plain pointer to it: members are destroyed
    // in reverse order, so the clock outlives the container.
    async::FakeClock clock;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<FakeAuthRepository> accounts = std::make_shared<FakeAuthRepository>();
    std::unique_ptr<state::ProviderContainer> container;
    auth::AuthController* controller = nullptr;
    std::shared_ptr<auth::SessionScope> session;
    state::Subscription following;
};

// The repository and its secondary client belong to one signed-in session: none outside a
// session, released when it closes, a new one for the next session; one kept past its session
// sends nothing. The offline queue is the process's, the same whoever signs in.
TEST_F(ConversationRepositoryProvidersTest, TheRepositoryLivesAndDiesWithItsSession) {
    // Both reads go to the process container, where no session exists, and must throw instead of
    // creating an instance there.
    EXPECT_THROW(container->read(conversationRepositoryProvider), state::ScopeError);
    EXPECT_THROW(container->read(chatDioProvider), state::ScopeError);
    const auto queue = container->read(offlineMessageQueueRepositoryProvider);

    signIn(QStringLiteral("ana@example.com"));
    std::shared_ptr<ConversationRepository> first = session->container()->read(conversationRepositoryProvider);
    // The weak pointer watches the repository without keeping it alive, which makes the release
    // visible further down.
    const std::weak_ptr<ConversationRepository> released = first;
    EXPECT_EQ(session->container()->read(conversationRepositoryProvider), first);
    EXPECT_EQ(search(*first), "ok");
    EXPECT_EQ(session->container()->read(offlineMessageQueueRepositoryProvider), queue);

    signOut();
    // `first` is still held here on purpose, so the repository object exists although its session
    // has ended.
    EXPECT_EQ(search(*first), "The session is no longer current.");
    // The single request is the search made before signing out; the refused one adds nothing.
    EXPECT_EQ(http->count(), 1u) << "nothing is sent for an ended session";
    // This drops the test's own last reference, so the weak pointer expires only if the closed
    // session container kept none.
    first.reset();
    EXPECT_TRUE(released.expired()) << "the closed scope let go of its repository";

    signIn(QStringLiteral("rui@example.com"));
    const std::shared_ptr<ConversationRepository> second = session->container()->read(conversationRepositoryProvider);
    EXPECT_EQ(search(*second), "ok");
    EXPECT_EQ(container->read(offlineMessageQueueRepositoryProvider), queue);
}

}  // namespace
}  // namespace trivalo::conversations
