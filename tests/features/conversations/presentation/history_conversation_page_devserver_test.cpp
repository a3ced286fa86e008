#include "features/conversations/presentation/history_conversation_page_sources.h"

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
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "support/dev_server.h"
#include "support/fake_secure_store.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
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

// Ana signed in in API mode with her own history (temporary folder, key in the real key store) and
// her session scope; her direct conversation with Rui, who wrote first, is on the server before
// the app starts.
class HistoryConversationPageDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        const auto direct = server.control("POST", QStringLiteral("/api/v1/conversations/direct"),
                                           Json{{"recipientId", rui.id.toStdString()}}, ana.accessToken);
        ASSERT_LT(direct.status, 300) << direct.body.dump();
        conversation.id = QString::fromStdString(direct.body.at("id").get<std::string>());
        conversation.title = rui.username;
        conversation.members = {Contact{.id = ana.id, .name = ana.username}, Contact{.id = rui.id, .name = rui.username}};
        const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", conversation.id.toStdString()},
                                              {"clientId", "00000000-0000-4000-8000-000000000001"},
                                              {"content", "olá, Ana"}},
                                         rui.accessToken);
        ASSERT_EQ(sent.status, 201) << sent.body.dump();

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
        const auth::StoredAuthenticatedSession stored = trivalo::testing::waitForTask(
            container->read(auth::sessionStoreProvider)->createAuthenticatedSession(ana.id));
        authState = auth::AuthState::signedIn(ana.id, stored.generation);
        scope = container->read(auth::sessionScopeProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{ana.id, stored.generation});
        ASSERT_NE(scope->container(), nullptr);
    }

    void TearDown() override {
        page.reset();
        if (scope) scope->close();
        container.reset();
    }

    bool shows(const QString& text) const {
        return std::any_of(page->rows().begin(), page->rows().end(),
                           [&](const HistoryMessageRow& row) { return row.text == text; });
    }

    DevServer server;
    SeededUser ana, rui;
    Conversation conversation;
    testing::KeyringHistoryFolder folder;
    auth::AuthState authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
    std::unique_ptr<HistoryConversationPageModel> page;
};

// The page made from the app's container reads Rui's message from the history, keeps its draft
// where the conversation's id finds it, and queues Ana's text into her outbox. (Made as the home
// makes it without a session, so it shows its own screen while Ana is signed in.)
TEST_F(HistoryConversationPageDevServerTest, APageFromTheContainerReadsKeepsTheDraftAndQueues) {
    std::vector<QString> notices;
    page = makeHistoryConversationPage(*container, conversation, true,
                                       [&](const QString& text) { notices.push_back(text); });
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("olá, Ana")) && page->composerEnabled(); }))
        << "mode " << static_cast<int>(page->mode()) << ", timeline " << static_cast<int>(page->timeline())
        << server.stderrTail().toStdString();
    EXPECT_EQ(page->mode(), HistoryConversationPageModel::Mode::Retained);

    page->setComposerText(QStringLiteral("até já"));
    const std::shared_ptr<ConversationDrafts> drafts = container->read(conversationDraftsProvider);
    EXPECT_EQ(drafts->textFor(conversation.id), QStringLiteral("até já"));

    page->send();
    ASSERT_TRUE(waitUntil([&] { return !page->sending() && shows(QStringLiteral("até já")); }))
        << server.stderrTail().toStdString();
    EXPECT_EQ(page->composerText(), QString());
    EXPECT_EQ(drafts->textFor(conversation.id), QString());
    EXPECT_TRUE(notices.empty());

    // The deletion paths clear by the bare id: the composer follows.
    page->setComposerText(QStringLiteral("rascunho"));
    drafts->clear(conversation.id);
    EXPECT_EQ(page->composerText(), QString());
}

}  // namespace
}  // namespace trivalo::conversations
