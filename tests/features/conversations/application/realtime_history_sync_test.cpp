#include "features/conversations/application/history_realtime_bootstrap.h"
#include "features/conversations/application/realtime_providers.h"

#include "core/auth/token_store.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "features/conversations/data/realtime_fake_socket.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"
#include "support/fake_secure_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using auth::AuthState;
using formatting::Json;
using testing::FakeSocket;
using testing::SocketRecord;
using namespace std::chrono_literals;

Json message() {
    return Json::parse(R"({"id":"65f000000000000000000001","clientId":"c-1","conversationId":"conv-1",
        "senderId":"u-1","content":"Oi","createdAt":"2024-05-01T10:00:00.000Z","deliveredTo":[],
        "readBy":[],"reactions":[],"attachments":[]})");
}

Json with(Json base, const Json& patch) {
    for (const auto& [key, value] : patch.items()) base[key] = value;
    return base;
}

// The process scope of the app as these providers see it: the configuration, the fake clock, the
// process token holder, scripted sockets, an authentication state the test publishes, and a
// history controller that counts the passes asked of it.
class RealtimeHistorySyncTest : public ::testing::Test {
public:
    void SetUp() override { open(config::AppRuntimeMode::api); }

    void open(config::AppRuntimeMode mode) {
        lease.reset();
        container.reset();
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.mode = mode;
        environment.wsUrl = QUrl(QStringLiteral("ws://127.0.0.1:9/"));
        std::vector<state::Override> overrides;
        overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
        overrides.push_back(state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)));
        overrides.push_back(state::overrideWith(config::apiTokenStoreProvider,
                                                [this](state::Ref&) -> std::shared_ptr<auth::TokenStore> { return tokens; }));
        overrides.push_back(state::overrideWithValue(
            auth::sessionSecureStoreProvider,
            std::shared_ptr<platform::SecureStore>(std::make_shared<platform::FakeSecureStore>())));
        overrides.push_back(state::overrideWithValue(
            config::httpClientProvider,
            std::shared_ptr<network::HttpClient>(std::make_shared<trivalo::testing::FakeHttpClient>())));
        overrides.push_back(state::overrideWithValue(
            realtimeSocketFactoryProvider, RealtimeSocketFactory([this](const QString& url, const Json& options) {
                auto record = std::make_shared<SocketRecord>();
                record->url = url;
                record->options = options;
                sockets.push_back(record);
                return std::make_unique<FakeSocket>(record);
            })));
        overrides.push_back(state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; }));
        overrides.push_back(state::overrideWith(historySynchronizationRequestProvider, [this](state::Ref&) {
            return HistorySynchronizationRequest([this] { ++requests; });
        }));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
    }

    // What the gate's conversation-lifecycle service does while a session is open.
    void holdBootstrap() {
        lease = std::make_shared<state::Subscription>(container->listen(
            authenticatedHistoryRealtimeBootstrapProvider, [](const auto&, const auto&) {}));
    }

    void publish(AuthState state, std::optional<QString> token) {
        tokens->setAccessToken(std::move(token));
        authState = std::move(state);
        container->invalidate(auth::sessionAuthStateProvider);
        clock.pump();
    }

    // The token each socket was made with, in order; a socket retired by the source ends in "x".
    std::vector<std::string> connections() const {
        std::vector<std::string> made;
        for (const auto& record : sockets) {
            std::string token = record->options.at("auth").at("token").get<std::string>();
            if (record->disposed || record->destroyed) token += " x";
            made.push_back(token);
        }
        return made;
    }

    SocketRecord& live() { return *sockets.back(); }

    async::FakeClock clock;
    std::shared_ptr<auth::InMemoryTokenStore> tokens = std::make_shared<auth::InMemoryTokenStore>();
    std::vector<std::shared_ptr<SocketRecord>> sockets;
    AuthState authState = AuthState::initial();
    int requests = 0;
    std::unique_ptr<state::ProviderContainer> container;
    auth::GateServiceLease lease;
};

// The connection follows the authentication state: it is made once per identity with that
// identity's token, and only leaving the identity (another user, a new generation, signing out)
// ends it.
TEST_F(RealtimeHistorySyncTest, AuthSequencesConnectAndDisconnect) {
    struct Step {
        AuthState state;
        std::optional<QString> token;
    };
    const auto ana = [](int64_t generation) { return AuthState::signedIn(QStringLiteral("ana"), generation); };
    const auto t = [](const char* token) { return std::optional<QString>(QString::fromUtf8(token)); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> connections;
    };
    const Case cases[] = {
        {"restoring, then signed out", {{AuthState::initial(), t("t1")}, {AuthState::reconnecting(), t("t1")},
                                        {AuthState::signedOut(), std::nullopt}}, {}},
        {"a sign-in connects once", {{ana(1), t("t1")}, {ana(1), t("t1")}}, {"t1"}},
        {"a token refresh keeps the connection", {{ana(1), t("t1")}, {ana(1), t("t2")}}, {"t1"}},
        {"another user reconnects with the new token",
         {{ana(1), t("t1")}, {AuthState::signedIn(QStringLiteral("rui"), 2), t("t2")}}, {"t1 x", "t2"}},
        {"a new generation of the same user reconnects", {{ana(1), t("t1")}, {ana(2), t("t2")}}, {"t1 x", "t2"}},
        {"an empty token stays closed", {{ana(1), t("")}}, {}},
        {"no token stays closed", {{ana(1), std::nullopt}}, {}},
        {"signing out disconnects", {{ana(1), t("t1")}, {AuthState::explicitOperation(), t("t1")}}, {"t1 x"}},
        {"signing in again after signing out", {{ana(1), t("t1")}, {AuthState::signedOut(), std::nullopt},
                                               {ana(2), t("t2")}}, {"t1 x", "t2"}},
    };
    for (const Case& c : cases) {
        sockets.clear();
        authState = AuthState::initial();
        open(config::AppRuntimeMode::api);
        container->read(remoteRealtimeDataSourceProvider);
        for (const Step& step : c.steps) publish(step.state, step.token);
        EXPECT_EQ(connections(), c.connections) << c.name;
    }
}

// The source is made for the state that holds when it is first used, and disposed with its
// provider: replacing the token holder retires it and its socket, and the new one connects.
TEST_F(RealtimeHistorySyncTest, TheSourceFollowsTheStateItIsMadeInAndDiesWithItsProvider) {
    authState = AuthState::signedIn(QStringLiteral("ana"), 1);
    tokens->setAccessToken(QStringLiteral("t1"));
    const std::shared_ptr<RemoteRealtimeDataSource> first = container->read(remoteRealtimeDataSourceProvider);
    EXPECT_EQ(connections(), std::vector<std::string>{"t1"});

    tokens = std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("t2"), std::nullopt);
    container->invalidate(config::apiTokenStoreProvider);
    const std::shared_ptr<RemoteRealtimeDataSource> second = container->read(remoteRealtimeDataSourceProvider);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->isDisposed());
    EXPECT_EQ(connections(), (std::vector<std::string>{"t1 x", "t2"}));

    container.reset();
    EXPECT_TRUE(second->isDisposed());
    EXPECT_EQ(connections(), (std::vector<std::string>{"t1 x", "t2 x"}));
}

// Each event that can change the history asks for one pass, whatever its payload says; the
// history hint only in its exact form; the rest of the traffic asks for nothing.
TEST_F(RealtimeHistorySyncTest, HistoryEventsRequestAPass) {
    holdBootstrap();
    publish(AuthState::signedIn(QStringLiteral("ana"), 1), QStringLiteral("t1"));
    live().open();
    clock.pump();
    ASSERT_EQ(requests, 1) << "the connection itself asks for a pass";

    struct Case {
        const char* event;
        Json payload;
        int requests;
    };
    const Case cases[] = {
        {"message:new", message(), 1},
        {"message:receipt", {{"conversationId", "conv-1"}, {"type", "read"}, {"message", message()}}, 1},
        {"message:reaction", {{"conversationId", "conv-1"}, {"messageId", "m1"}, {"reactions", Json::array()}}, 1},
        {"message:edited", {{"conversationId", "conv-1"}, {"message", with(message(), {{"editedAt", "2024-05-01T11:00:00Z"}})}}, 1},
        {"message:deleted", {{"conversationId", "conv-1"}, {"messageId", "65f000000000000000000001"},
                             {"deletedAt", "2024-05-01T11:00:00Z"}, {"message", with(message(), {{"deletedAt", "2024-05-01T11:00:00Z"}})}}, 1},
        {"group:deleted", Json::parse(R"({"eventId":"e1","conversationId":"g1","actorUserId":"u1",
            "occurredAt":"2024-05-01T10:00:00Z","data":{"deletedAt":"2024-05-02T00:00:00Z"}})"), 1},
        {"direct:user-state.updated", Json::parse(R"({"eventId":"123e4567-e89b-42d3-a456-426614174000",
            "occurredAt":"2024-05-01T10:00:00.123Z","conversationId":"0123456789abcdef01234567","revision":3,
            "action":"pinned","preferences":{"isArchived":false,"isPinned":true,"isMuted":false,"muteExpiresAt":null}})"), 1},
        {"user:block.updated", Json::parse(R"({"eventId":"123E4567-E89B-12D3-A456-426614174000",
            "occurredAt":"2024-05-01T10:00:00+00:00","targetUserId":"0123456789ABCDEF01234567",
            "availability":"pausedByCurrentUser","revision":4})"), 1},
        {"history:changed", {{"scope", "history"}}, 1},
        {"history:changed", {{"scope", "conversation"}}, 0},
        {"history:changed", {{"scope", "history"}, {"conversationId", "conv-1"}}, 0},
        {"history:changed", Json(), 0},
        {"poll:updated", {{"conversationId", "conv-1"}, {"messageId", "m1"},
                          {"poll", {{"question", "Q"}, {"options", Json::array()}, {"totalVotes", 0}, {"revision", 1}}}}, 0},
        {"typing", {{"conversationId", "conv-1"}, {"userId", "u-2"}, {"isTyping", true}}, 0},
        {"presence:update", {{"userId", "u-2"}}, 0},
        {"call:invited", {{"callId", "c1"}}, 0},
    };
    for (const Case& c : cases) {
        requests = 0;
        live().fire(QString::fromUtf8(c.event), c.payload);
        clock.pump();
        EXPECT_EQ(requests, c.requests) << c.event << " " << c.payload.dump();
    }

    // A burst asks once per event: folding them into one more pass is the controller's work.
    requests = 0;
    for (int i = 0; i < 5; ++i) live().fire(QStringLiteral("message:new"), message());
    clock.pump();
    EXPECT_EQ(requests, 5);
}

// A connection lost and renewed asks for a pass even when no event arrives; losing it asks for
// nothing.
TEST_F(RealtimeHistorySyncTest, AReconnectionRequestsAPass) {
    holdBootstrap();
    publish(AuthState::signedIn(QStringLiteral("ana"), 1), QStringLiteral("t1"));
    live().open();
    clock.pump();
    ASSERT_EQ(requests, 1);

    live().drop();
    clock.pump();
    EXPECT_EQ(requests, 1);
    for (int tenths = 0; tenths < 600 && live().connectCalls < 2; ++tenths) clock.advance(100ms);
    ASSERT_EQ(live().connectCalls, 2) << "the reconnect policy tries again on the same socket";
    live().open();
    clock.pump();
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(sockets.size(), 1u);
}

// The subscriptions live only while history is on, someone is authenticated and the gate holds
// the bootstrap.
TEST_F(RealtimeHistorySyncTest, NothingIsRequestedOutsideAnAuthenticatedSessionWithHistory) {
    // Without the API services there is no local history, and no realtime connection is made for it.
    open(config::AppRuntimeMode::local);
    holdBootstrap();
    publish(AuthState::signedIn(QStringLiteral("ana"), 1), QStringLiteral("t1"));
    EXPECT_TRUE(sockets.empty());
    EXPECT_EQ(requests, 0);

    // With them: once the gate lets go, the source stays connected but asks for nothing.
    open(config::AppRuntimeMode::api);
    holdBootstrap();
    publish(AuthState::signedIn(QStringLiteral("ana"), 1), QStringLiteral("t1"));
    live().open();
    clock.pump();
    ASSERT_EQ(requests, 1);
    lease.reset();
    clock.pump();
    live().fire(QStringLiteral("message:new"), message());
    live().fire(QStringLiteral("history:changed"), {{"scope", "history"}});
    clock.pump();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(live().disposed);

    // Held again while loading: nothing until authenticated, and a sign-out ends it in the same
    // change of state that disconnects.
    publish(AuthState::reconnecting(), QStringLiteral("t1"));
    holdBootstrap();
    publish(AuthState::signedIn(QStringLiteral("ana"), 2), QStringLiteral("t2"));
    live().open();
    clock.pump();
    EXPECT_EQ(requests, 2);
    SocketRecord& session = live();
    session.fire(QStringLiteral("message:new"), message());
    publish(AuthState::explicitOperation(), std::nullopt);
    EXPECT_EQ(requests, 2) << "an event queued before the sign-out is not delivered after it";
    EXPECT_TRUE(session.disposed);
}

}  // namespace
}  // namespace trivalo::conversations
