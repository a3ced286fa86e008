/*
 * Plays a channel video through the relay against a local dev server, with a signed-in session and
 * real sockets. The fixture stores a password session with its refresh token, seeds one post and
 * takes the video opener from the session's scope. The tests then act as the player on the relay's
 * local address and compare what arrives with the clip file on disk. Expiry, transfer rate and the
 * refresh count are handled through the server's /__dev routes.
 */
#include "shared/media/data/relay/trivalo_video_source.h"

#include "relay_test_player.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "support/api_mode_overrides.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QFile>

namespace trivalo::media {
namespace {

using Json = nlohmann::ordered_json;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

const QString channelId = QStringLiteral("7c000000-0000-4000-8000-000000000001");
const QString postId = QStringLiteral("7c000000-0000-4000-8000-000000000101");
const QString mediaPath = QStringLiteral("/api/v1/channels/") + channelId + QStringLiteral("/posts/") + postId +
                          QStringLiteral("/media?quality=360");

QString text(const Json& json) { return QString::fromStdString(json.get<std::string>()); }

// Ana signed in as the app does it (a password session, so it holds a refresh token), with the
// session's video opener; a channel post open to everyone carries the 360 clip.
class TrivaloVideoSourceDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto account =
            server.control("POST", QStringLiteral("/__dev/accounts"),
                           Json{{"name", "Ana"}, {"email", "ana@example.test"}, {"password", "s3cret-pass"}});
        ASSERT_EQ(account.status, 201) << account.body.dump();
        const auto login = server.control("POST", QStringLiteral("/api/v1/auth/login"),
                                          Json{{"email", "ana@example.test"}, {"password", "s3cret-pass"}});
        ASSERT_EQ(login.status, 200) << login.body.dump();
        anaId = text(login.body["user"]["id"]);
        const QString accessToken = text(login.body["accessToken"]);
        const auto seeded = server.control(
            "POST", QStringLiteral("/__dev/seed"),
            Json{{"collections", {{"media_channel_posts", Json::array({Json{{"id", postId.toStdString()},
                                                                          {"channelId", channelId.toStdString()}}})}}}});
        ASSERT_LT(seeded.status, 300) << seeded.body.dump();

        std::vector<state::Override> overrides = trivalo::testing::apiModeOverrides(server, accessToken);
        // The lambda reads the field when the provider is computed, so a test that signs out has
        // to assign authState first and invalidate the provider afterwards.
        overrides.push_back(
            state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; }));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        scope = container->read(auth::sessionScopeProvider);
        const std::shared_ptr<auth::SessionStore> sessions = container->read(auth::sessionStoreProvider);
        // The refresh token has to be in the store, or an expired access token could not be
        // renewed later in the tests.
        waitForTask(sessions->saveTokens(accessToken, text(login.body["refreshToken"])));
        const auth::StoredAuthenticatedSession stored = waitForTask(sessions->createAuthenticatedSession(anaId));
        authState = auth::AuthState::signedIn(anaId, stored.generation);
        container->invalidate(auth::sessionAuthStateProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{anaId, stored.generation});
        ASSERT_NE(scope->container(), nullptr);
        // Taken from the session's container, not the outer one, so the opener belongs to this
        // session and refuses once the session has ended.
        opener = scope->container()->read(trivaloVideoSourceProvider);

        // The expected bytes come straight from the clip on disk, independent of both the server
        // and the relay.
        QFile clip(QStringLiteral(TRIVALO_SOURCE_DIR "/devserver/media/360.mp4"));
        ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
        clipBytes = clip.readAll();
    }

    void TearDown() override {
        // Closed from the inside out: first the relay with its sockets, then the session scope,
        // then the container that the scope was read from. The checks cover a setup that stopped
        // halfway.
        if (source) waitForTask(source->close());
        if (scope) scope->close();
        container.reset();
    }

    void control(const QString& path, const Json& body) {
        const auto answer = server.control("POST", path, body);
        ASSERT_LT(answer.status, 300) << path.toStdString() << ": " << answer.body.dump();
    }

    int refreshRequests() {
        return server.control("GET", QStringLiteral("/__dev/auth-state")).body["refreshRequests"].get<int>();
    }

    LocalAnswer exchange(const QByteArray& request) {
        // Waits until the relay closes the connection, so the body is complete when it is parsed.
        // After a timeout the EXPECT records the failure and the partial answer is still returned.
        PlayerConnection player(source->uri(), request);
        EXPECT_TRUE(waitUntil([&] { return player.closed(); }));
        return player.answer();
    }

    trivalo::testing::DevServer server;
    QString anaId;
    QByteArray clipBytes;
    auth::AuthState authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
    TrivaloVideoOpener opener;
    std::shared_ptr<TrivaloVideoSource> source;
};

TEST_F(TrivaloVideoSourceDevServerTest, ARangeThroughTheRelayGetsTheBackendsBytes) {
    source = waitForTask(opener(mediaPath));
    // Both ends of a range count, so 100-1099 asks for 1000 bytes, the same as mid(100, 1000)
    // below.
    const LocalAnswer part = exchange(playerRequest(source->uri(), "GET", {"Range: bytes=100-1099"}));
    EXPECT_EQ(part.status, 206) << server.stderrTail().toStdString();
    EXPECT_EQ(part.fields.value("content-range"), "bytes 100-1099/" + QByteArray::number(clipBytes.size()));
    EXPECT_EQ(part.body, clipBytes.mid(100, 1000));

    const LocalAnswer whole = exchange(playerRequest(source->uri()));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, clipBytes);
    // The whole file went through the relay from byte 0, so the buffered share is full.
    EXPECT_DOUBLE_EQ(source->buffered(), 1.0);
}

// Two requests meet the expired token at once: one refresh renews it for both.
TEST_F(TrivaloVideoSourceDevServerTest, AnExpiredTokenIsRefreshedOnceForEveryRequest) {
    source = waitForTask(opener(mediaPath));
    // The token expires after the source was opened, so the relay has to notice it from the
    // backend's answer to a player's request.
    control(QStringLiteral("/__dev/expire-access-tokens"), Json{{"userId", anaId.toStdString()}});
    // Both connections are started before the loop waits for either, so the two requests overlap.
    // Run one after the other, the second would simply use the renewed token and prove nothing
    // about sharing a refresh.
    PlayerConnection first(source->uri(), playerRequest(source->uri(), "GET", {"Range: bytes=0-99"}));
    PlayerConnection second(source->uri(), playerRequest(source->uri(), "GET", {"Range: bytes=100-199"}));
    ASSERT_TRUE(waitUntil([&] { return first.closed() && second.closed(); }));
    EXPECT_EQ(first.answer().status, 206);
    EXPECT_EQ(second.answer().status, 206);
    EXPECT_EQ(second.answer().body, clipBytes.mid(100, 100));
    EXPECT_EQ(refreshRequests(), 1);
}

TEST_F(TrivaloVideoSourceDevServerTest, SigningOutCutsARunningTransfer) {
    // At 20000 bytes per second the transfer is still running when the session ends; at full speed
    // the clip could be through before that.
    control(QStringLiteral("/__dev/media"), Json{{"path", mediaPath.toStdString()}, {"bytesPerSecond", 20000}});
    source = waitForTask(opener(mediaPath));
    PlayerConnection player(source->uri(), playerRequest(source->uri()));
    ASSERT_TRUE(waitUntil([&] { return player.answer().body.size() > 0; }));

    // Signing out in the order the provider needs: the new state, the invalidation, then the scope
    // following no identity.
    authState = auth::AuthState::signedOut();
    container->invalidate(auth::sessionAuthStateProvider);
    scope->follow(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return player.closed(); }, std::chrono::seconds(3)));
    // The 200 had already gone out, so the cut cannot change the status and shows only in the
    // missing body.
    EXPECT_EQ(player.answer().status, 200);
    EXPECT_LT(player.answer().body.size(), clipBytes.size() / 2);

    // The local address still answers after the sign-out but refuses the request, and the opener
    // kept from the ended session throws instead of opening a new source.
    EXPECT_EQ(exchange(playerRequest(source->uri())).status, 404);
    EXPECT_THROW(waitForTask(opener(mediaPath)), VideoSessionEndedError);
}

}  // namespace
}  // namespace trivalo::media
