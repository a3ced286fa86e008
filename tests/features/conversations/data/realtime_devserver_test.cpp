#include "features/conversations/data/remote_realtime_data_source.h"

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/network_http_client.h"
#include "core/session/auth_token_refresher.h"
#include "core/session/session_mutation_lock.h"
#include "core/session/session_store.h"
#include "features/conversations/data/presence_realtime_companions.h"
#include "support/dev_server.h"
#include "support/fake_secure_store.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::DevServer;
using trivalo::testing::SeededUser;

// Runs the event loop until `done` holds or `bound` passes. The bound is generous: a real server
// answers in milliseconds, but a loaded machine must not fail the test.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(20)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.hasExpired(std::chrono::milliseconds(bound).count())) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// What a client is built with beyond its access token.
struct ClientOptions {
    // The tokens the source reads on a reconnect; an in-memory store of the access token unless given.
    std::shared_ptr<auth::TokenStore> tokens;
    std::function<QCoro::Task<std::optional<QString>>()> refresh;
    // The real presence companions; `visible` is the wish the first handshake carries.
    bool withPresence = false;
    bool visible = false;
    // Short where a test waits for an acknowledgement that never comes.
    std::chrono::milliseconds ackTimeout = RemoteRealtimeDataSource::defaultAckTimeout;
};

// One signed-in client: its own source over a real socket, with what its streams received.
struct Client {
    Client(const DevServer& server, const SeededUser& user) : Client(server, user.accessToken, {}) {}

    Client(const DevServer& server, const QString& accessToken, ClientOptions options)
        : tokens(options.tokens ? options.tokens
                                : std::make_shared<auth::InMemoryTokenStore>(accessToken, std::nullopt)) {
        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = server.socketUrl().toString();
        dependencies.tokens = tokens;
        dependencies.refresh = std::move(options.refresh);
        dependencies.clock = &async::systemClock();
        dependencies.ackTimeout = options.ackTimeout;
        if (options.withPresence) {
            dependencies.presenceFactory = presenceReconcilerFactory();
            dependencies.visibilityFactory = presenceVisibilityPublisherFactory();
        }
        source = std::make_unique<RemoteRealtimeDataSource>(std::move(dependencies));
        subscriptions.push_back(source->connected().listen([this](RealtimeSignal) { ++connects; }));
        subscriptions.push_back(source->disconnected().listen([this](RealtimeSignal) { ++disconnects; }));
        subscriptions.push_back(source->messages().listen([this](const ChatMessage& m) { messages.push_back(m); }));
        subscriptions.push_back(source->typingEvents().listen([this](const RemoteTypingEvent& e) { typing.push_back(e); }));
        subscriptions.push_back(source->presenceSnapshots().listen([this](const PresenceSnapshot& s) { presence.push_back(s); }));
        if (options.visible) {
            visibility.emplace(source->observePresenceVisibility(true));
        }
        source->connect(accessToken);
    }

    // The status the last published snapshot gives `userId`.
    RemotePresenceStatus lastStatusOf(const QString& userId) const {
        if (presence.empty()) {
            return RemotePresenceStatus::unknown;
        }
        for (const RemotePresence& one : presence.back().presences) {
            if (one.userId == userId) {
                return one.status;
            }
        }
        return RemotePresenceStatus::unknown;
    }

    std::shared_ptr<auth::TokenStore> tokens;
    std::unique_ptr<RemoteRealtimeDataSource> source;
    std::vector<async::ScopedSubscription> subscriptions;
    std::optional<PresenceVisibilityObservation> visibility;
    int connects = 0;
    int disconnects = 0;
    std::vector<ChatMessage> messages;
    std::vector<RemoteTypingEvent> typing;
    std::vector<PresenceSnapshot> presence;
};

TEST(RealtimeDevServer, TwoClientsExchangeMessagesTypingAndRecoverFromADrop) {
    DevServer server;
    const SeededUser alice = server.seedUser(QStringLiteral("alice"));
    const SeededUser bob = server.seedUser(QStringLiteral("bob"));
    const auto direct = server.control("POST", QStringLiteral("/api/v1/conversations/direct"),
                                       Json{{"recipientId", bob.id.toStdString()}}, alice.accessToken);
    ASSERT_LT(direct.status, 300) << direct.body.dump();
    const QString conversationId = QString::fromStdString(direct.body.at("id").get<std::string>());

    Client aliceClient(server, alice);
    Client bobClient(server, bob.accessToken, {.ackTimeout = std::chrono::milliseconds(200)});
    ASSERT_TRUE(waitUntil([&] { return aliceClient.connects == 1 && bobClient.connects == 1; }))
        << server.stderrTail().toStdString();

    // A message sent over REST by one member reaches the other as a typed event.
    const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                     Json{{"conversationId", conversationId.toStdString()},
                                          {"clientId", "c-1"}, {"content", "Oi, Bob"}},
                                     alice.accessToken);
    ASSERT_LT(sent.status, 300) << sent.body.dump();
    ASSERT_TRUE(waitUntil([&] { return !bobClient.messages.empty(); }));
    EXPECT_EQ(bobClient.messages.front().content(), QStringLiteral("Oi, Bob"));
    EXPECT_EQ(bobClient.messages.front().senderId(), alice.id);

    // Typing is relayed to the other member.
    aliceClient.source->sendTypingStart(conversationId);
    ASSERT_TRUE(waitUntil([&] { return !bobClient.typing.empty(); }));
    EXPECT_EQ(bobClient.typing.front().userId, alice.id);
    EXPECT_TRUE(bobClient.typing.front().isTyping);

    // The server drops Bob; the reconnect policy brings him back on its back-off.
    server.control("POST", QStringLiteral("/__dev/realtime/disconnect"), Json{{"userId", bob.id.toStdString()}});
    ASSERT_TRUE(waitUntil([&] { return bobClient.disconnects == 1; }));
    ASSERT_TRUE(waitUntil([&] { return bobClient.connects == 2; }, std::chrono::seconds(40)))
        << server.stderrTail().toStdString();
    EXPECT_TRUE(bobClient.source->isConnected());

    // An acknowledged emit the server never answers fails with the time-out type once the
    // configured limit has passed.
    auto unanswered = bobClient.source->emitWithAck(QStringLiteral("call:nobody-answers"), Json::object());
    bool timedOut = false;
    unanswered.then([](const Json&) {}, [&timedOut](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const RealtimeAckTimeoutException&) {
            timedOut = true;
        } catch (...) {
        }
    });
    EXPECT_TRUE(waitUntil([&] { return timedOut; }, std::chrono::seconds(30)));
}

// A handshake refused for an expired access token is answered by one refresh through the real
// refresher and the real refresh route, and the retry carries the new token.
TEST(RealtimeDevServer, ARefusedTokenIsRefreshedOnceAndTheRetryUsesTheNewToken) {
    DevServer server;
    const auto account = server.control("POST", QStringLiteral("/__dev/accounts"),
                                        Json{{"name", "Carla"}, {"email", "carla@example.test"}, {"password", "s3cret-pass"}});
    ASSERT_EQ(account.status, 201) << account.body.dump();
    const auto login = server.control("POST", QStringLiteral("/api/v1/auth/login"),
                                      Json{{"email", "carla@example.test"}, {"password", "s3cret-pass"}});
    ASSERT_EQ(login.status, 200) << login.body.dump();
    const QString userId = QString::fromStdString(login.body.at("user").at("id").get<std::string>());
    const QString oldAccess = QString::fromStdString(login.body.at("accessToken").get<std::string>());
    const QString oldRefresh = QString::fromStdString(login.body.at("refreshToken").get<std::string>());

    // The stored session the refresher is bound to, as a sign-in leaves it.
    auto secure = std::make_shared<platform::FakeSecureStore>();
    secure->entries().insert(auth::session_keys::accessToken, oldAccess);
    secure->entries().insert(auth::session_keys::refreshToken, oldRefresh);
    secure->entries().insert(auth::session_keys::sessionUserId, userId);
    secure->entries().insert(auth::session_keys::sessionGeneration, QStringLiteral("1"));
    secure->entries().insert(auth::session_keys::lastSessionGeneration, QStringLiteral("1"));
    auth::SessionMutationLock lock;
    auto sessions = std::make_shared<auth::SessionStore>(secure, lock);
    auto tokens = std::make_shared<auth::InMemoryTokenStore>(oldAccess, oldRefresh);
    QNetworkAccessManager network;
    auto http = std::make_shared<network::NetworkHttpClient>(network);
    int invalidations = 0;
    // The refresher resolves its route against the server root, as the app's API address is.
    auto refresher = std::make_shared<auth::AuthTokenRefresher>(http, server.baseUrl(), async::systemClock(), tokens,
                                                               sessions, [&invalidations] { ++invalidations; });

    const auto expired = server.control("POST", QStringLiteral("/__dev/expire-access-tokens"),
                                        Json{{"userId", userId.toStdString()}});
    ASSERT_EQ(expired.body.value("expired", 0), 1) << expired.body.dump();

    ClientOptions options;
    options.tokens = tokens;
    options.refresh = [refresher] { return refresher->refresh({}); };
    Client client(server, oldAccess, std::move(options));
    ASSERT_TRUE(waitUntil([&] { return client.connects == 1; }, std::chrono::seconds(40)))
        << server.control("GET", QStringLiteral("/__dev/auth-state")).body.dump() << "\n"
        << "invalidations " << invalidations << ", token " << tokens->accessToken().value_or(QString()).toStdString()
        << "\n" << server.stderrTail().toStdString();
    EXPECT_TRUE(client.source->isConnected());

    const auto state = server.control("GET", QStringLiteral("/__dev/auth-state"));
    EXPECT_EQ(state.body.value("refreshRequests", -1), 1) << state.body.dump();
    const std::optional<QString> newAccess = tokens->accessToken();
    ASSERT_TRUE(newAccess.has_value());
    EXPECT_NE(*newAccess, oldAccess);
    EXPECT_EQ(secure->entries().value(auth::session_keys::accessToken), *newAccess);
    EXPECT_EQ(invalidations, 0);
    // The server knows the connection by the new token's session: a REST call with it is accepted.
    EXPECT_EQ(server.control("GET", QStringLiteral("/api/v1/auth/me"), nullptr, *newAccess).status, 200);
}

// One client watches another through the presence reconciler; the other connects visible and the
// watcher's snapshots turn them online. The presence route accepts only ids of 24 hex digits.
TEST(RealtimeDevServer, AWatchedUserWhoConnectsVisibleIsSeenOnline) {
    DevServer server;
    const SeededUser alice = server.seedUser(QStringLiteral("alice"), Json{{"id", "a11ce0000000000000000001"}});
    const SeededUser bob = server.seedUser(QStringLiteral("bob"), Json{{"id", "b0b000000000000000000002"}});

    ClientOptions watcherOptions;
    watcherOptions.withPresence = true;
    Client aliceClient(server, alice.accessToken, std::move(watcherOptions));
    ASSERT_TRUE(waitUntil([&] { return aliceClient.connects == 1; })) << server.stderrTail().toStdString();
    std::optional<PresenceObservation> observation = observePresence(*aliceClient.source);
    ASSERT_TRUE(observation.has_value());
    observation->update({bob.id});
    ASSERT_TRUE(waitUntil([&] { return aliceClient.lastStatusOf(bob.id) == RemotePresenceStatus::offline; }))
        << server.stderrTail().toStdString();

    ClientOptions visibleOptions;
    visibleOptions.withPresence = true;
    visibleOptions.visible = true;
    Client bobClient(server, bob.accessToken, std::move(visibleOptions));
    ASSERT_TRUE(waitUntil([&] { return bobClient.connects == 1; })) << server.stderrTail().toStdString();
    EXPECT_TRUE(waitUntil([&] { return aliceClient.lastStatusOf(bob.id) == RemotePresenceStatus::online; }))
        << server.stderrTail().toStdString();
    const QList<RemotePresence> cached = presenceCache(*aliceClient.source);
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached.front().userId, bob.id);
    EXPECT_EQ(cached.front().status, RemotePresenceStatus::online);
}

}  // namespace
}  // namespace trivalo::conversations
