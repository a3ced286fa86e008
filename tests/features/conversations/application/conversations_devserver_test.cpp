#include "features/conversations/application/conversations_providers.h"

#include "features/conversations/application/chat_registry_providers.h"

#include "../data/keyring_history_folder.h"
#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/session/session_store.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "support/dev_server.h"
#include "support/fake_secure_store.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::DevServer;
using trivalo::testing::SeededUser;

// Runs the event loop until `done` holds or a generous bound passes (a loaded machine must not
// fail the test).
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.hasExpired(30000)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The history's identity and issue, for a failure message.
std::string describe(const LocalHistoryViewState& history) {
    QString text = history.identity ? history.identity->userId : QStringLiteral("no identity");
    if (history.issue) text += QStringLiteral(", issue ") + *history.issue;
    return text.toStdString() + "\n";
}

// Ana signed in as the app does it in API mode: her own history in a temporary folder with its key
// in the real key store, the process's realtime connection, her session scope and her
// conversation list watched as the screens watch it. Rui, Eva and Leo exist only on the server.
class ConversationsDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        eva = server.seedUser(QStringLiteral("eva"));
        leo = server.seedUser(QStringLiteral("leo"));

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
            state::overrideWithValue(auth::sessionSecureStoreProvider, std::shared_ptr<platform::SecureStore>(
                                                                           std::make_shared<platform::FakeSecureStore>())),
            state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; }),
            state::overrideWithValue(localHistoryFactoryProvider,
                                     std::make_shared<LocalHistoryFactory>(folder.factory())),
        });
        const auth::StoredAuthenticatedSession stored =
            trivalo::testing::waitForTask(container->read(auth::sessionStoreProvider)->createAuthenticatedSession(ana.id));
        authState = auth::AuthState::signedIn(ana.id, stored.generation);
        scope = container->read(auth::sessionScopeProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{ana.id, stored.generation});
        ASSERT_NE(scope->container(), nullptr);
        held = scope->container()->listen(conversationsProvider, [](const auto&, const auto&) {});
    }

    void TearDown() override {
        held.close();
        if (scope) scope->close();
        container.reset();
    }

    ConversationsController& controller() { return scope->container()->read(conversationsProvider.controller); }

    bool lists(const QString& id) {
        const ConversationsState& state = controller().state();
        return std::any_of(state.conversations.begin(), state.conversations.end(),
                           [&](const Conversation& c) { return c.id == id; });
    }

    std::int64_t cachedMembers(const QString& id) { return controller().groupDetailsById().value(id).memberCount; }

    template <class T>
    T await(QCoro::Task<T> task) {
        return trivalo::testing::waitForTask(std::move(task));
    }

    DevServer server;
    SeededUser ana, rui, eva, leo;
    testing::KeyringHistoryFolder folder;
    auth::AuthState authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
    state::Subscription held;
};

TEST_F(ConversationsDevServerTest, CreatingAddingAndRemovingMembersUpdateTheCachedDetailsAndTheList) {
    const GroupConversationDetails created =
        await(controller().createGroup(CreateGroupRequest{QStringLiteral("Viagem"), std::nullopt, {rui.id, eva.id}}));
    EXPECT_EQ(cachedMembers(created.id), 3);
    ASSERT_TRUE(waitUntil([&] { return lists(created.id); }))
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();

    await(controller().addGroupMembers(created.id, AddGroupMembersRequest{{leo.id}}));
    EXPECT_EQ(cachedMembers(created.id), 4);
    await(controller().removeGroupMember(created.id, eva.id));
    EXPECT_EQ(cachedMembers(created.id), 3);
    ASSERT_TRUE(waitUntil([&] {
        for (const Conversation& c : controller().state().conversations) {
            if (c.id == created.id) return c.members.size() == 3;
        }
        return false;
    })) << "the listed group follows the history";
    EXPECT_TRUE(lists(created.id));
}

// Rui's group with Ana: when she leaves, the group leaves her list after the history's check, and
// its clean-up (seen as her draft cleared and the open conversation closed) runs once.
TEST_F(ConversationsDevServerTest, LeavingAGroupRunsTheCleanUpOnce) {
    const auto made = server.control("POST", QStringLiteral("/api/v1/conversations/groups"),
                                     Json{{"name", "Futebol"}, {"memberUserIds", Json::array({ana.id.toStdString()})}},
                                     rui.accessToken);
    ASSERT_EQ(made.status, 201) << made.body.dump();
    const QString group = QString::fromStdString(made.body.at("id").get<std::string>());
    ASSERT_TRUE(waitUntil([&] { return lists(group); }))
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();

    state::ProviderContainer& session = *scope->container();
    const std::shared_ptr<ConversationDrafts> drafts = session.read(conversationDraftsProvider);
    drafts->update(group, QStringLiteral("até logo"));
    int draftClears = 0;
    QObject::connect(drafts.get(), &ConversationDrafts::changed, [&](const QString& key) {
        if (key == group && drafts->textFor(key).isEmpty()) ++draftClears;
    });
    ActiveConversationId& active = session.read(activeConversationIdProvider.controller);
    active.set(group);

    await(controller().removeGroupMember(group, ana.id));
    ASSERT_TRUE(waitUntil([&] { return !lists(group) && draftClears > 0; }))
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
    EXPECT_EQ(active.state(), std::nullopt);
    EXPECT_TRUE(controller().isGroupRemoved(group));

    // Later revisions that still find the group unavailable clean nothing again.
    const std::int64_t revision = container->read(localHistoryControllerProvider).localRevision;
    const auto other = server.control("POST", QStringLiteral("/api/v1/conversations/groups"),
                                      Json{{"name", "Outro"}, {"memberUserIds", Json::array({ana.id.toStdString()})}},
                                      rui.accessToken);
    ASSERT_EQ(other.status, 201);
    ASSERT_TRUE(waitUntil([&] { return container->read(localHistoryControllerProvider).localRevision > revision; }));
    trivalo::testing::pumpTurns(50);
    EXPECT_EQ(draftClears, 1);
}

}  // namespace
}  // namespace trivalo::conversations
