/*
 * Checks that the group repository from the providers lives and dies with a signed-in session. The
 * test builds a container with fake clock, storage, HTTP and login, signs in, takes the repository
 * from the session's own container and adds a member. It then signs out and uses the same
 * repository object again, which has to refuse without sending anything. Asynchronous steps need a
 * pump of the fake clock before their result is read.
 */
#include "features/conversations/data/group_conversation_providers.h"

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
#include "support/fake_secure_store.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using auth::testing::FakeAuthRepository;
using auth::testing::launch;
using trivalo::testing::FakeHttpClient;

const QString groupId = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0");

// The repository of one session refuses to add members once that session has ended, and there
// is none while nobody is signed in.
TEST(GroupConversationProvidersTest, AddingMembersIsBoundToTheSessionTheRepositoryWasBuiltFor) {
    async::FakeClock clock;
    auto http = std::make_shared<FakeHttpClient>();
    // An empty members list is enough for the add call to count as successful, so the outcome
    // depends on the session and not on the answer.
    http->responder = [](const network::HttpRequest&) {
        return std::optional(FakeHttpClient::reply(200, R"({"members":[]})"));
    };
    auto accounts = std::make_shared<FakeAuthRepository>();
    accounts->onLogin = [](QString, QString) {
        return auth::testing::answer(auth::AuthResponse{QStringLiteral("access"), QStringLiteral("refresh"),
                                                        QStringLiteral("ana")});
    };
    accounts->onLogout = [](QString) { return auth::testing::done(); };
    // Switches the local defaults to the remote API, so that adding members goes through the fake
    // HTTP client whose requests are counted below.
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    environment.mode = config::AppRuntimeMode::api;
    environment.useRemoteApi = true;

    std::vector<state::Override> overrides;
    overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
    overrides.push_back(state::overrideWithValue(auth::sessionClockProvider, static_cast<async::Clock*>(&clock)));
    overrides.push_back(state::overrideWithValue(auth::sessionSecureStoreProvider,
                                                 std::shared_ptr<platform::SecureStore>(std::make_shared<platform::FakeSecureStore>())));
    overrides.push_back(state::overrideWithValue(config::httpClientProvider, std::shared_ptr<network::HttpClient>(http)));
    overrides.push_back(state::overrideWithValue(auth::authRepositoryProvider,
                                                 std::shared_ptr<auth::AuthRepositoryContract>(accounts)));
    state::ProviderContainer container(std::move(overrides));
    auth::AuthController& controller = container.read(auth::authControllerProvider.controller);
    auth::SessionScope& session = *container.read(auth::sessionScopeProvider);
    // Links sign-in to the session scope: each change of the auth state passes its identity to
    // follow, so the session container appears after login and is gone after logout.
    const state::Subscription following = container.listen(
        auth::authControllerProvider,
        [&session](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
            session.follow(next.sessionIdentity());
        },
        true);
    clock.pump();

    // Gives nullopt on success and the kind on a group failure; another exception type escapes and
    // fails the test. The pump has to come before the outcome is read.
    const auto addTo = [&](const std::shared_ptr<GroupConversationRepository>& repository) {
        auto outcome = launch(repository->addGroupMembers(groupId, {{QStringLiteral("u2")}}));
        clock.pump();
        EXPECT_TRUE(outcome->done);
        if (!outcome->error) return std::optional<GroupConversationErrorKind>();
        try {
            std::rethrow_exception(outcome->error);
        } catch (const GroupConversationException& failure) {
            return std::optional(failure.kind());
        }
    };

    // Before login the outer container has no session to build a repository for, so reading the
    // provider throws.
    EXPECT_THROW(container.read(groupConversationRepositoryProvider), state::ScopeError);

    launch(controller.login(QStringLiteral("ana@example.com"), QStringLiteral("pw")));
    clock.pump();
    ASSERT_TRUE(controller.currentIdentity().has_value());
    ASSERT_NE(session.container(), nullptr);
    // The shared pointer is kept on purpose: it outlives the session container, as a screen still
    // holding the repository after logout would.
    const auto signedIn = session.container()->read(groupConversationRepositoryProvider);
    EXPECT_EQ(addTo(signedIn), std::nullopt);
    ASSERT_EQ(http->count(), 1u);
    EXPECT_TRUE(http->at(0).request.url.path().endsWith(QStringLiteral("/group/members")));

    launch(controller.logout());
    clock.pump();
    ASSERT_FALSE(controller.currentIdentity().has_value());
    EXPECT_EQ(session.container(), nullptr);
    EXPECT_EQ(addTo(signedIn), GroupConversationErrorKind::network);
    // The count stays at 1, so the refusal happened before a request was made.
    EXPECT_EQ(http->count(), 1u);
}

}  // namespace
}  // namespace trivalo::conversations
