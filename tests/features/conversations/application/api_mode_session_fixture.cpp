/*
 * Builds the API-mode container for a signed-in user and drives the sign-in against a development
 * server. startSignedIn() collects the overrides, creates the container, takes the session scope
 * from it and calls signIn(), which stores a session and makes the auth state and the scope agree
 * on it. The order of overrides counts: base entries come first, then the auth state, then the
 * test's own.
 */
#include "api_mode_session_fixture.h"

#include "core/platform/json_file_preferences.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_store.h"
#include "support/api_mode_overrides.h"
#include "support/task_waiting.h"

namespace trivalo::conversations::testing {

using Json = nlohmann::ordered_json;

// The scope is closed while its container still exists. It is null when startSignedIn() did not
// get that far.
void ApiModeSessionTest::TearDown() {
    if (scope) scope->close();
    container.reset();
}

std::vector<state::Override> apiModeAppOverrides(const trivalo::testing::DevServer& server, const QString& accessToken,
                                                 KeyringHistoryFolder& folder, const QTemporaryDir& appFolders) {
    std::vector<state::Override> overrides = trivalo::testing::apiModeOverrides(server, accessToken);
    overrides.push_back(
        state::overrideWithValue(localHistoryFactoryProvider, std::make_shared<LocalHistoryFactory>(folder.factory())));
    overrides.push_back(state::overrideWithValue(
        platform::fileLocationsProvider,
        std::make_shared<platform::FileLocations>(appFolders.filePath(QStringLiteral("home")))));
    // Only the path string is captured, so the factory below, which runs when the preferences are
    // read, holds no reference to appFolders.
    const QString preferences = appFolders.filePath(QStringLiteral("preferences.json"));
    overrides.push_back(state::overrideWith(platform::preferencesProvider, [preferences](state::Ref&) {
        return std::shared_ptr<platform::Preferences>(std::make_shared<platform::JsonFilePreferences>(preferences));
    }));
    return overrides;
}

void ApiModeSessionTest::startSignedIn() {
    ASSERT_TRUE(appFolders.isValid());
    std::vector<state::Override> overrides = apiModeAppOverrides(server, ana.accessToken, folder, appFolders);
    // authState is read when the provider is built, so a later change shows only after the
    // provider is invalidated.
    overrides.push_back(state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; }));
    // Later entries win: a test's own folders or preferences replace these.
    overrides.insert(overrides.end(), extraOverrides.begin(), extraOverrides.end());
    if (!sessionOverrides.empty()) {
        // A copy, so changing sessionOverrides after this point has no effect on the scope.
        const std::vector<state::Override> perSession = sessionOverrides;
        overrides.push_back(state::overrideWith(auth::sessionScopeProvider, [perSession](state::Ref& ref) {
            auto opened = std::make_shared<auth::SessionScope>(ref.container(), perSession);
            ref.onDispose([opened] { opened->close(); });
            return opened;
        }));
    }
    container = std::make_unique<state::ProviderContainer>(std::move(overrides));
    scope = container->read(auth::sessionScopeProvider);
    signIn();
}

void ApiModeSessionTest::signIn() {
    // The generation comes from the store; the auth state and the identity followed below must
    // both carry that same number.
    const auth::StoredAuthenticatedSession stored =
        trivalo::testing::waitForTask(container->read(auth::sessionStoreProvider)->createAuthenticatedSession(ana.id));
    // Set before the invalidate, so that a rebuild cannot pick up the previous state.
    authState = auth::AuthState::signedIn(ana.id, stored.generation);
    container->invalidate(auth::sessionAuthStateProvider);
    scope->follow(auth::AuthenticatedSessionIdentity{ana.id, stored.generation});
    ASSERT_NE(scope->container(), nullptr);
}

// Fills an out parameter because ASSERT macros need a void function. On a status of 300 or more it
// returns early and leaves into unchanged.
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

// Without an identity and with issue x, the text is "no identity, issue x" and a newline.
std::string ApiModeSessionTest::describe(const LocalHistoryViewState& history) {
    QString text = history.identity ? history.identity->userId : QStringLiteral("no identity");
    if (history.issue) text += QStringLiteral(", issue ") + *history.issue;
    return text.toStdString() + "\n";
}

}  // namespace trivalo::conversations::testing
