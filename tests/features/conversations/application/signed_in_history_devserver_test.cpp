#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/local_outbox_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "root/app_entry_point.h"

#include "../data/keyring_history_folder.h"
#include "core/config/app_environment_providers.h"
#include "core/platform/keychain_secure_store.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/auth_test_support.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "support/dev_server.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace trivalo::conversations {
namespace {

using namespace std::chrono_literals;
using auth::AuthState;
using auth::StoredAuthenticatedSession;
using history::OutboxState;
using Json = nlohmann::ordered_json;
using trivalo::testing::DevServer;
using trivalo::testing::SeededUser;

const QString email = QStringLiteral("ana@example.test");
const QString password = QStringLiteral("s3cret-pass");

// The real key store under a service of its own; every key written is removed at the end.
class ThrowawayKeychain final : public platform::SecureStore {
public:
    ~ThrowawayKeychain() override {
        for (const QString& key : _written) {
            try {
                trivalo::testing::waitForTask(_store.remove(key));
            } catch (...) {
            }
        }
    }
    QCoro::Task<std::optional<QString>> read(QString key) override { return _store.read(std::move(key)); }
    QCoro::Task<void> write(QString key, QString value) override {
        _written.insert(key);
        return _store.write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { return _store.remove(std::move(key)); }

private:
    platform::KeychainSecureStore _store{QStringLiteral("trivalo-signed-in-history-tests-")
                                         + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    std::set<QString> _written;
};

// One installation of the app as the root wires it (the gate's services started in every session
// it opens), signed in as Ana against the development backend, with her history in a temporary
// folder whose keys go to the real key store. Time is fake: the outbox's retries and the realtime
// back-off run when the test lets time pass; everything else is real I/O.
class SignedInHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server's heartbeats are real time; the client's watch of them is fake time.
        ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/realtime"), Json{{"pingInterval", 3600000}}).status, 200);
        const auto account = server.control("POST", QStringLiteral("/__dev/accounts"),
                                            Json{{"name", "Ana"}, {"email", email.toStdString()},
                                                 {"password", password.toStdString()}});
        ASSERT_EQ(account.status, 201) << account.body.dump();
        anaId = QString::fromStdString(account.body.at("user").at("id").get<std::string>());
        rui = server.seedUser(QStringLiteral("rui"));
        const auto direct = server.control("POST", QStringLiteral("/api/v1/conversations/direct"),
                                           Json{{"recipientId", anaId.toStdString()}}, rui.accessToken);
        ASSERT_LT(direct.status, 300) << direct.body.dump();
        conversationId = QString::fromStdString(direct.body.at("id").get<std::string>());

        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.mode = config::AppRuntimeMode::api;
        environment.useRemoteApi = true;
        environment.apiBaseUrl = server.baseUrl();
        environment.wsUrl = server.socketUrl();
        std::vector<state::Override> overrides = rootScopeOverrides(environment);
        overrides.push_back(state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)));
        overrides.push_back(state::overrideWithValue(auth::sessionSecureStoreProvider,
                                                     std::shared_ptr<platform::SecureStore>(keychain)));
        overrides.push_back(state::overrideWith(localHistoryFactoryProvider, [this](state::Ref&) {
            return std::make_shared<LocalHistoryFactory>(folder.factory());
        }));
        app = std::make_unique<state::ProviderContainer>(std::move(overrides));

        // What the gate does with each session the root opens.
        session = app->read(auth::sessionScopeProvider);
        const auth::AuthGateServices services = app->read(auth::authGateServicesProvider);
        QObject::connect(session.get(), &auth::SessionScope::opened,
                         [this, services](state::ProviderContainer* open) { leases = services.startAll(*open); });
        QObject::connect(session.get(), &auth::SessionScope::closing, [this] { leases.clear(); });
        following = app->listen(
            auth::authControllerProvider,
            [this](const std::optional<AuthState>&, const AuthState& next) { session->follow(next.sessionIdentity()); },
            true);

        run(authController().login(email, password));
        ASSERT_EQ(authController().state(), AuthState::signedIn(anaId, 1));
        ASSERT_TRUE(settleUntil([this] { return synchronized() && outbox().ready && outboxController().isOnline(); }))
            << describe();
    }

    void TearDown() override {
        following.close();
        leases.clear();
        if (session) session->close();
        app.reset();
    }

    // Runs the loop (fake turns and real I/O) until `done` holds; the bound turns a hang into a failure.
    bool settleUntil(const std::function<bool()>& done, qint64 limitMs = 30000) {
        QElapsedTimer elapsed;
        elapsed.start();
        for (;;) {
            clock.pump();
            if (done()) return true;
            if (elapsed.hasExpired(limitMs)) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    template <class T>
    T run(QCoro::Task<T> task) {
        const auto outcome = auth::testing::launch(std::move(task));
        if (!settleUntil([&outcome] { return outcome->done; })) throw std::runtime_error("the task never ended");
        if (outcome->error) std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
    }

    auth::AuthController& authController() { return app->read(auth::authControllerProvider.controller); }
    const LocalHistoryViewState& history() { return app->read(localHistoryControllerProvider); }
    LocalHistoryController& historyController() { return app->read(localHistoryControllerProvider.controller); }
    const LocalOutboxView& outbox() { return app->read(localOutboxProvider); }
    LocalOutboxController& outboxController() { return app->read(localOutboxProvider.controller); }
    RemoteRealtimeDataSource& realtime() { return *app->read(remoteRealtimeDataSourceProvider); }

    // Ana's history is open, no read or pass is under way and the last pass found nothing wrong.
    bool synchronized() {
        const LocalHistoryViewState& state = history();
        return state.identity == StoredAuthenticatedSession{anaId, 1} && !state.reading && !state.synchronizing
               && !state.issue;
    }

    std::string describe() {
        const LocalHistoryViewState& state = history();
        return "history " + (state.identity ? state.identity->userId.toStdString() : std::string("-")) + " reading "
               + std::to_string(state.reading) + " synchronizing " + std::to_string(state.synchronizing) + " issue "
               + state.issue.value_or(QStringLiteral("-")).toStdString() + ", outbox ready "
               + std::to_string(outbox().ready) + " records " + std::to_string(outbox().records.size())
               + " online " + std::to_string(outboxController().isOnline()) + " draining "
               + std::to_string(outboxController().isDraining()) + " retry "
               + std::to_string(outboxController().hasPendingRetry()) + " first "
               + (outbox().records.empty() ? std::string("-") : history::toWire(outbox().records[0].state()).toStdString())
               + "; "
               + server.stderrTail().toStdString();
    }

    // The conversation's messages in Ana's local history.
    std::vector<ChatMessage> localMessages() {
        return run(historyController().messages(conversationId, std::nullopt)).items;
    }

    // The messages the server holds in the conversation, oldest first.
    Json serverMessages() {
        const auto read = server.control(
            "GET", QStringLiteral("/api/v1/conversations/%1/messages?limit=50").arg(conversationId), nullptr,
            rui.accessToken);
        EXPECT_EQ(read.status, 200) << read.body.dump();
        return read.body.at("items");
    }

    DevServer server;
    async::FakeClock clock;
    testing::KeyringHistoryFolder folder;
    std::shared_ptr<ThrowawayKeychain> keychain = std::make_shared<ThrowawayKeychain>();
    QString anaId;
    SeededUser rui;
    QString conversationId;
    std::unique_ptr<state::ProviderContainer> app;
    std::shared_ptr<auth::SessionScope> session;
    std::vector<auth::GateServiceLease> leases;
    state::Subscription following;
};

TEST_F(SignedInHistoryTest, SignInOpensAndSynchronisesTheHistoryAndSignOutEmptiesItAtOnce) {
    // The first pass brought in the conversation Rui had opened with Ana.
    const auto& listed = history().conversations;
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [this](const ConversationSummary& c) { return c.id() == conversationId; }));

    // Whatever follows the session state sees the history already empty when it learns of the
    // sign-out.
    std::optional<LocalHistoryViewState> seenAtSignOut;
    const state::Subscription watching = app->listen(
        auth::sessionAuthStateProvider, [this, &seenAtSignOut](const std::optional<AuthState>&, const AuthState& next) {
            if (!next.isAuthenticated() && !seenAtSignOut) seenAtSignOut = history();
        });
    run(authController().logout());
    ASSERT_TRUE(seenAtSignOut.has_value());
    EXPECT_EQ(seenAtSignOut->identity, std::nullopt);
    EXPECT_TRUE(seenAtSignOut->conversations.empty());
    EXPECT_EQ(outbox(), LocalOutboxView{});
    run(historyController().settled());
}

TEST_F(SignedInHistoryTest, TextsQueuedOfflineGoOutInOrderOnConnectAndLeaveOnceSynchronised) {
    server.control("POST", QStringLiteral("/__dev/realtime/disconnect"), Json{{"userId", anaId.toStdString()}});
    ASSERT_TRUE(settleUntil([this] { return !outboxController().isOnline(); })) << describe();

    const QStringList texts{QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")};
    std::vector<QString> clientIds;
    for (const QString& text : texts) {
        clientIds.push_back(run(outboxController().enqueue(conversationId, text, std::nullopt)).clientId());
        clock.advance(1ms);  // one after another, as typed
    }
    ASSERT_EQ(outbox().records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(outbox().records[i].clientId(), clientIds[i]);
        EXPECT_EQ(outbox().records[i].state(), OutboxState::queued);
    }
    EXPECT_TRUE(serverMessages().empty()) << "nothing goes out while offline";

    // The realtime back-off brings the connection back.
    clock.advance(1200ms);
    ASSERT_TRUE(settleUntil([this] { return realtime().isConnected(); })) << describe();
    ASSERT_TRUE(settleUntil([this] { return outbox().ready && outbox().records.empty() && synchronized(); }))
        << describe();

    const Json held = serverMessages();
    ASSERT_EQ(held.size(), 3u) << held.dump();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(QString::fromStdString(held[i].at("content").get<std::string>()), texts[i]);
        EXPECT_EQ(QString::fromStdString(held[i].at("clientId").get<std::string>()), clientIds[i]);
        EXPECT_EQ(QString::fromStdString(held[i].at("senderId").get<std::string>()), anaId);
    }
    // The server's copies are what the history now holds.
    const std::vector<ChatMessage> local = localMessages();
    ASSERT_EQ(local.size(), 3u);
    for (const ChatMessage& message : local) {
        const auto match = std::find_if(held.begin(), held.end(), [&message](const Json& copy) {
            return QString::fromStdString(copy.at("id").get<std::string>()) == message.id();
        });
        ASSERT_NE(match, held.end()) << message.id().toStdString();
        EXPECT_EQ(QString::fromStdString(match->at("clientId").get<std::string>()), message.clientId());
    }
}

TEST_F(SignedInHistoryTest, AnotherClientsMessageReachesTheHistoryThroughTheServersHint) {
    int hints = 0;
    const async::ScopedSubscription hinted = realtime().historyChanged().listen([&hints](RealtimeSignal) { ++hints; });
    const std::int64_t revision = history().localRevision;

    const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                     Json{{"conversationId", conversationId.toStdString()}, {"clientId", "rui-1"},
                                          {"content", "Oi, Ana"}},
                                     rui.accessToken);
    ASSERT_EQ(sent.status, 201) << sent.body.dump();

    ASSERT_TRUE(settleUntil([&] {
        if (hints == 0 || !synchronized() || history().localRevision == revision) return false;
        const auto& listed = history().conversations;
        const auto found = std::find_if(listed.begin(), listed.end(),
                                        [this](const ConversationSummary& c) { return c.id() == conversationId; });
        return found != listed.end() && found->lastMessage() && found->lastMessage()->content() == "Oi, Ana";
    })) << "hints " << hints << "; " << describe();
    const std::vector<ChatMessage> local = localMessages();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].content(), QStringLiteral("Oi, Ana"));
    EXPECT_EQ(local[0].senderId(), rui.id);
}

TEST_F(SignedInHistoryTest, ADroppedAnswerIsSentAgainWithTheSameClientIdAndStoredOnce) {
    // The server stores the next message without answering, twice: the network layer itself sends
    // a request once more when its connection closes unanswered. It also holds Ana's next
    // synchronisation for a minute, so her history learns of the stored copy only after the retry.
    ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/messages/failures"),
                             Json{{"userId", anaId.toStdString()}, {"times", 2}, {"dropAnswer", true}})
                  .status,
              200);
    ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/history-sync/failures"),
                             Json{{"userId", anaId.toStdString()}, {"status", 429}, {"retryAfter", 60}})
                  .status,
              200);
    const QString clientId =
        run(outboxController().enqueue(conversationId, QStringLiteral("chegou?"), std::nullopt)).clientId();

    ASSERT_TRUE(settleUntil([this] {
        return outboxController().hasPendingRetry() && !outboxController().isDraining() && history().synchronizing;
    })) << describe();
    ASSERT_EQ(outbox().records.size(), 1u);
    EXPECT_EQ(outbox().records[0].clientId(), clientId);
    EXPECT_EQ(outbox().records[0].state(), OutboxState::dispatched);
    ASSERT_EQ(serverMessages().size(), 1u) << "stored, though unanswered";

    // The retry: the server recognises the client id and answers with the copy it stored.
    clock.advance(30s);
    std::optional<history::OutboxRecord> stored;
    ASSERT_TRUE(settleUntil([&] {
        const auto records = run(historyController().outgoing(StoredAuthenticatedSession{anaId, 1}));
        stored = records.size() == 1 ? std::optional(records[0]) : std::nullopt;
        return stored && stored->state() == OutboxState::confirmed;
    })) << describe();
    const Json held = serverMessages();
    ASSERT_EQ(held.size(), 1u) << held.dump();
    EXPECT_EQ(QString::fromStdString(held[0].at("clientId").get<std::string>()), clientId);
    EXPECT_EQ(stored->clientId(), clientId);
    EXPECT_EQ(stored->confirmation()->data().at("id"), held[0].at("id"));

    // Once the held synchronisation brings the copy in, the record leaves. The synchronisation waits
    // a minute from its refusal, and on a busy machine the refusal may come in only after the first
    // step of the clock above: then the minute ends one step later.
    const auto left = [this] { return outbox().ready && outbox().records.empty() && synchronized(); };
    clock.advance(30s);
    if (!settleUntil(left, 5000)) {
        clock.advance(30s);
        ASSERT_TRUE(settleUntil(left)) << describe();
    }
    EXPECT_EQ(serverMessages().size(), 1u);
    const std::vector<ChatMessage> local = localMessages();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].id(), QString::fromStdString(held[0].at("id").get<std::string>()));
    EXPECT_EQ(local[0].clientId(), clientId);
}

}  // namespace
}  // namespace trivalo::conversations
