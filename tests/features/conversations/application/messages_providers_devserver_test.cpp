#include "features/conversations/application/messages_providers.h"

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
#include <QEventLoop>

#include <functional>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::DevServer;
using trivalo::testing::SeededUser;

using trivalo::testing::waitUntil;

// The history's identity and issue, for a failure message.
std::string describe(const LocalHistoryViewState& history) {
    QString text = history.identity ? history.identity->userId : QStringLiteral("no identity");
    if (history.issue) text += QStringLiteral(", issue ") + *history.issue;
    return text.toStdString() + "\n";
}

// Ana signed in as the app does it in API mode: her own history in a temporary folder with its key
// in the real key store, the process's realtime connection and her session scope. Rui is a bare
// realtime client that notes the receipts the server sends him.
class MessagesProvidersDevServerTest : public ::testing::Test {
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
        // The history binds itself only to the session the store holds as the active one.
        const auth::StoredAuthenticatedSession stored =
            trivalo::testing::waitForTask(container->read(auth::sessionStoreProvider)->createAuthenticatedSession(ana.id));
        authState = auth::AuthState::signedIn(ana.id, stored.generation);
        scope = container->read(auth::sessionScopeProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{ana.id, stored.generation});
        ASSERT_NE(scope->container(), nullptr);

        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = server.socketUrl().toString();
        dependencies.tokens = std::make_shared<auth::InMemoryTokenStore>(rui.accessToken, std::nullopt);
        dependencies.clock = &async::systemClock();
        ruisConnection = std::make_unique<RemoteRealtimeDataSource>(std::move(dependencies));
        ruisSubscriptions.emplace_back(ruisConnection->connected().listen([this](RealtimeSignal) { ruiConnected = true; }));
        ruisSubscriptions.emplace_back(
            ruisConnection->receipts().listen([this](const RealtimeReceipt& r) { ruisReceipts.push_back(r); }));
        ruisConnection->connect(rui.accessToken);
        ASSERT_TRUE(waitUntil([this] { return ruiConnected; }));
    }

    void TearDown() override {
        ruisSubscriptions.clear();
        if (ruisConnection) ruisConnection->dispose();
        held.close();
        if (scope) scope->close();
        container.reset();
    }

    // Opens Ana's chat and keeps it watched, as the chat screen does.
    MessagesController& openChat() {
        state::ProviderContainer& session = *scope->container();
        held = session.listen(messagesProvider(conversation),
                              [this](const std::optional<MessagesState>&, const MessagesState& next) {
                                  if (next.kind == MessagesState::Kind::data) published.push_back(*next.messages);
                              });
        return session.read(messagesProvider(conversation).controller);
    }

    static bool shows(const MessagesController& chat, const QString& content) {
        const std::optional<QList<ChatMessage>> list = chat.messages();
        return list && std::any_of(list->begin(), list->end(), [&](const ChatMessage& m) {
                   return m.content() == content;
               });
    }

    QString sendAsRui(const QString& clientId, const QString& content) {
        const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", conversation.id.toStdString()},
                                              {"clientId", clientId.toStdString()},
                                              {"content", content.toStdString()}},
                                         rui.accessToken);
        EXPECT_EQ(sent.status, 201) << sent.body.dump();
        return sent.status == 201 ? QString::fromStdString(sent.body.at("id").get<std::string>()) : QString();
    }

    DevServer server;
    SeededUser ana;
    SeededUser rui;
    Conversation conversation;
    testing::KeyringHistoryFolder folder;
    auth::AuthState authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
    state::Subscription held;
    std::unique_ptr<RemoteRealtimeDataSource> ruisConnection;
    std::vector<async::ScopedSubscription> ruisSubscriptions;
    bool ruiConnected = false;
    std::vector<RealtimeReceipt> ruisReceipts;
    // Every list the chat published, in order.
    std::vector<QList<ChatMessage>> published;
};

// Rui's message reaches Ana's open window only through her history: the realtime message asks for
// a synchronisation, the pass moves the history's revision, and the window is read again.
TEST_F(MessagesProvidersDevServerTest, APeersMessageReachesTheOpenWindowThroughTheHistory) {
    MessagesController& chat = openChat();
    ASSERT_TRUE(waitUntil([&] { return chat.state().kind == MessagesState::Kind::data && chat.messages(); }));
    ASSERT_TRUE(waitUntil([&] { return container->read(remoteRealtimeDataSourceProvider)->isConnected(); }));
    const LocalHistoryViewState before = container->read(localHistoryControllerProvider);
    const std::size_t earlier = published.size();

    const QString sent = sendAsRui(QStringLiteral("k-1"), QStringLiteral("Oi, Ana"));
    ASSERT_TRUE(waitUntil([&] { return shows(chat, QStringLiteral("Oi, Ana")); }))
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
    EXPECT_GT(container->read(localHistoryControllerProvider).localRevision, before.localRevision);
    const QList<ChatMessage> list = *chat.messages();
    const auto shown = std::find_if(list.begin(), list.end(), [&](const ChatMessage& m) { return m.id() == sent; });
    ASSERT_NE(shown, list.end()) << "the window shows the server's copy";
    EXPECT_EQ(shown->senderId(), rui.id);
    EXPECT_EQ(chat.loadIssue(), nullptr);
    // The moved revision emptied the window before reading it again; merging the event into the
    // list directly would never publish an empty list.
    const auto emptied = std::find_if(published.begin() + static_cast<std::ptrdiff_t>(earlier), published.end(),
                                      [](const QList<ChatMessage>& l) { return l.isEmpty(); });
    EXPECT_NE(emptied, published.end());
}

// A chat on screen confirms what it shows: the server hears "read" from Ana and tells Rui, the
// sender, with a receipt whose message names her as a reader. A hidden chat only confirms delivery.
TEST_F(MessagesProvidersDevServerTest, TheShownChatGivesTheSenderAReadReceipt) {
    MessagesController& chat = openChat();
    ASSERT_TRUE(waitUntil([&] { return chat.messages().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return container->read(remoteRealtimeDataSourceProvider)->isConnected(); }));

    const auto readBy = [&](const QString& messageId, const QString& field) {
        return std::any_of(ruisReceipts.begin(), ruisReceipts.end(), [&](const RealtimeReceipt& r) {
            if (r.message.id() != messageId || r.conversationId != conversation.id) return false;
            const QStringList& users = field == QLatin1String("read") ? r.message.readBy() : r.message.deliveredTo();
            return users.contains(ana.id);
        });
    };

    const QString hidden = sendAsRui(QStringLiteral("k-1"), QStringLiteral("primeira"));
    ASSERT_TRUE(waitUntil([&] { return readBy(hidden, QStringLiteral("delivered")); }))
        << server.stderrTail().toStdString();
    EXPECT_FALSE(readBy(hidden, QStringLiteral("read"))) << "a hidden chat reads nothing";

    chat.setChatActive(true);
    ASSERT_TRUE(waitUntil([&] { return readBy(hidden, QStringLiteral("read")); }));
    const QString shown = sendAsRui(QStringLiteral("k-2"), QStringLiteral("segunda"));
    ASSERT_TRUE(waitUntil([&] { return readBy(shown, QStringLiteral("read")); }))
        << server.stderrTail().toStdString();
}

}  // namespace
}  // namespace trivalo::conversations
