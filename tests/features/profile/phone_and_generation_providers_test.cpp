/*
 * Runs the phone verification and avatar generation clients inside a signed-in session scope, over
 * two scripted HTTP fakes and a fake clock. The fixture stores token a1, which both fakes refuse,
 * and the shared fake's refresh route hands out a2, which they accept. A test launches a call or
 * opens a subscription, pumps the clock so the work can run, then compares the result with the
 * request and reload counters. The stores and overrides have to be in place before the scope opens
 * its session container, since the clients are read from there.
 */
#include "features/profile/data/avatar_generator.h"
#include "features/profile/data/phone_verification.h"

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/network/api_exception.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/session/session_store.h"
#include "core/state/provider_container.h"
#include "features/auth/auth_fakes.h"
#include "features/auth/auth_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

namespace trivalo::profile {
namespace {

using Json = nlohmann::ordered_json;
using auth::testing::FakeHttpClient;
using auth::testing::launch;
namespace keys = auth::session_keys;

// The name is matched exactly, case included. A request without the header yields an empty array,
// which differs from "Bearer a2" and is therefore answered like an expired token.
QByteArray authorization(const network::HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (name == "Authorization") return value;
    }
    return {};
}

// The PNG signature and 16 filler bytes, 24 in all: enough to compare byte for byte, but not a
// picture that decodes. The explicit length 8 fixes how much of the literal is taken.
const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(16, 'p');

// The phone and generation clients as the signed-in session builds them, over a server whose
// first access token has expired: both renew it once through the session and repeat, where they
// used to report "sign in again".
class PhoneAndGenerationProvidersTest : public ::testing::Test {
protected:
    PhoneAndGenerationProvidersTest() {
        // The stored user and generation match the identity that the scope follows at the end of
        // this constructor.
        secure->entries().insert(keys::accessToken, "a1");
        secure->entries().insert(keys::refreshToken, "r1");
        secure->entries().insert(keys::sessionUserId, "ana");
        secure->entries().insert(keys::sessionGeneration, "1");
        secure->entries().insert(keys::lastSessionGeneration, "1");
        http->autoAnswer = [this](const network::HttpRequest& request) { return answer(request); };
        // This fake looks at the token alone, not at the path. A generation started with a1
        // therefore makes two requests here: a 401, then the picture once a2 is in use.
        generationHttp->responder = [this](const network::HttpRequest& request) {
            if (authorization(request) != "Bearer a2") return std::optional(trivalo::testing::FakeHttpClient::reply(401));
            return std::optional(trivalo::testing::FakeHttpClient::reply(
                200, png, {{QStringLiteral("content-type"), QStringLiteral("image/png")}}));
        };
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.mode = config::AppRuntimeMode::api;
        environment.useRemoteApi = true;
        environment.apiBaseUrl = QUrl(QStringLiteral("https://api.example.test/"));
        std::vector<state::Override> overrides;
        overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
        // The cast gives the override the interface's pointer type instead of the fake's. It is a
        // raw pointer into the fixture, so the clock is declared before both containers and
        // destroyed after them.
        overrides.push_back(state::overrideWithValue(auth::sessionClockProvider, static_cast<async::Clock*>(&clock)));
        overrides.push_back(state::overrideWithValue(auth::sessionSecureStoreProvider,
                                                     std::shared_ptr<platform::SecureStore>(secure)));
        overrides.push_back(state::overrideWithValue(config::httpClientProvider, std::shared_ptr<network::HttpClient>(http)));
        process = std::make_unique<state::ProviderContainer>(std::move(overrides));
        // Seeds the token the clients send, apart from the secure store's copy, so the first
        // request goes out with a1 and meets the 401.
        process->read(config::apiTokenStoreProvider)->setAccessToken(QStringLiteral("a1"));
        std::vector<state::Override> sessionOverrides;
        // Replaces the profile reload with a counter, so a confirmed number shows up in `reloads`
        // without a profile request.
        sessionOverrides.push_back(state::overrideWithValue(phoneVerifiedProfileReloadProvider, [this] { ++reloads; }));
        sessionOverrides.push_back(state::overrideWithValue(
            avatarGenerationHttpClientProvider, std::shared_ptr<network::HttpClient>(generationHttp)));
        scope = std::make_unique<auth::SessionScope>(*process, std::move(sessionOverrides));
        // Must come before a test calls session(), which dereferences the scope's container
        // without a check.
        scope->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
    }

    // Closes the session while the process container, the fakes and the clock still exist; the
    // members are destroyed after this body.
    ~PhoneAndGenerationProvidersTest() override { scope->close(); }

    std::optional<network::HttpReply> answer(const network::HttpRequest& request) {
        const QString path = request.url.path();
        // Checked before the token, because the refresh is needed exactly when the access token is
        // stale. Below the 401 check, a request still carrying a1 would be refused and a2 never
        // handed out.
        if (path.endsWith(QStringLiteral("/auth/refresh"))) {
            return FakeHttpClient::json(200, {{"accessToken", "a2"}, {"refreshToken", "r2"}, {"user", {{"id", "ana"}}}});
        }
        if (authorization(request) != "Bearer a2") {
            return FakeHttpClient::json(401, {{"error", {{"code", "unauthorized"}}}});
        }
        if (path.endsWith(QStringLiteral("/phone/verification"))) {
            // Counted after the token check, so an attempt with a1 leaves it alone: a status call
            // that is refused, renewed and repeated adds 1, not 2.
            ++statusReads;
            return FakeHttpClient::json(200, {{"phone", phone.toStdString()}, {"verified", true}, {"whatsappAvailable", true}});
        }
        if (path.endsWith(QStringLiteral("/phone/whatsapp/verify"))) {
            const Json body = Json::parse(request.body.toStdString());
            // This refusal is also a 401, but it comes with a valid token and differs from the
            // expired one in its error code. Any code other than 000000 confirms and changes
            // `phone`, so the next status read returns the new number.
            if (body["code"] == "000000") {
                return FakeHttpClient::json(401, {{"error", {{"code", "PHONE_PROOF_INVALID"}}}});
            }
            phone = QStringLiteral("+5511987654321");
            return FakeHttpClient::json(200, {{"verified", true}});
        }
        if (path.endsWith(QStringLiteral("/avatar-generation"))) return FakeHttpClient::json(200, {{"enabled", true}});
        return FakeHttpClient::json(404, {{"error", {{"code", "not_found"}}}});
    }

    state::ProviderContainer& session() { return *scope->container(); }

    async::FakeClock clock;
    std::shared_ptr<auth::testing::ScriptedSecureStore> secure = std::make_shared<auth::testing::ScriptedSecureStore>();
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<trivalo::testing::FakeHttpClient> generationHttp = std::make_shared<trivalo::testing::FakeHttpClient>();
    std::unique_ptr<state::ProviderContainer> process;
    std::unique_ptr<auth::SessionScope> scope;
    QString phone = QStringLiteral("+351912345678");
    int statusReads = 0;
    int reloads = 0;
};

TEST_F(PhoneAndGenerationProvidersTest, PhoneCallsRenewAnExpiredTokenOnceButNeverForARefusedCode) {
    const auto api = session().read(phoneVerificationApiProvider);
    // Traced through the fake: status with a1 gets 401, the refresh returns a2, and the repeated
    // status gets 200, which makes one refresh.
    auto status = launch(api->status());
    clock.pump();
    ASSERT_TRUE(status->succeeded()) << status->errorMessage().toStdString();
    EXPECT_EQ(status->value->phone, QStringLiteral("+351912345678"));
    EXPECT_EQ(http->countTo(QStringLiteral("/auth/refresh")), 1);

    auto refused = launch(api->verify(QStringLiteral("w1"), QStringLiteral("000000")));
    clock.pump();
    ASSERT_TRUE(refused->failed());
    try {
        std::rethrow_exception(refused->error);
    } catch (const network::ApiException& failure) {
        EXPECT_EQ(failure.statusCode(), 401);
        EXPECT_EQ(failure.code(), QStringLiteral("PHONE_PROOF_INVALID"));
    }
    // Still the 1 from the status call. The refused code caused neither a second refresh nor a
    // second verify request, and the server's own error reached the caller.
    EXPECT_EQ(http->countTo(QStringLiteral("/auth/refresh")), 1);
    EXPECT_EQ(http->countTo(QStringLiteral("/phone/whatsapp/verify")), 1);
    EXPECT_EQ(reloads, 0);
}

// A confirmed number moves the user's revision, which reads the number again, and asks for the
// profile to be reloaded; the number of another user is never asked for.
TEST_F(PhoneAndGenerationProvidersTest, AConfirmedNumberIsReadAgainAndReloadsTheProfile) {
    // Kept until the end of the test, so the provider still has a listener when the revision
    // moves.
    const state::Subscription shown = session().listen(profilePhoneProvider(QStringLiteral("ana")),
                                                       [](const auto&, const auto&) {});
    clock.pump();
    EXPECT_EQ(session().read(profilePhoneProvider(QStringLiteral("ana"))).phone, QStringLiteral("+351912345678"));
    EXPECT_EQ(statusReads, 1);

    // The fake's status route ignores who is asking, so a request made for rui would come back
    // with ana's number. The missing phone and the unchanged counter show that none was made.
    const auto other = session().read(profilePhoneProvider(QStringLiteral("rui")));
    EXPECT_FALSE(other.loading);
    EXPECT_EQ(other.phone, std::nullopt);
    EXPECT_EQ(statusReads, 1);

    auto verify = launch(session().read(phoneVerificationApiProvider)->verify(QStringLiteral("w1"), QStringLiteral("123456")));
    clock.pump();
    ASSERT_TRUE(verify->succeeded()) << verify->errorMessage().toStdString();
    // One pump covers the whole chain: the code is accepted, the reload runs once, the revision
    // becomes 1, and the number is read a second time, now with the new value.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(session().read(phoneRevisionProvider(QStringLiteral("ana"))), 1);
    EXPECT_EQ(statusReads, 2);
    EXPECT_EQ(session().read(profilePhoneProvider(QStringLiteral("ana"))).phone, QStringLiteral("+5511987654321"));
}

TEST_F(PhoneAndGenerationProvidersTest, GenerationRenewsThroughTheSessionAndTheSwitchAsksOnlyForTheSignedInUser) {
    auto picture = launch(session().read(avatarGeneratorProvider)->generate(QStringLiteral("farol")));
    clock.pump();
    ASSERT_TRUE(picture->succeeded()) << picture->errorMessage().toStdString();
    EXPECT_EQ(*picture->value, png);
    // The refused a1 attempt and its repeat with a2 both land on the generation fake, while the
    // refresh between them goes through the shared one.
    EXPECT_EQ(generationHttp->count(), 2u);
    EXPECT_EQ(http->countTo(QStringLiteral("/auth/refresh")), 1);
    EXPECT_EQ(http->countTo(QStringLiteral("/avatar-generation")), 0);  // its own client, not the shared one

    const state::Subscription watching = session().listen(avatarGenerationEnabledProvider(QStringLiteral("ana")),
                                                          [](const auto&, const auto&) {});
    clock.pump();
    // The two users differ in the second field alone, which is true for ana after the server's
    // "enabled" answer. The token is already a2 here, so her question takes one request, and the
    // count of 1 leaves none for rui.
    EXPECT_EQ(session().read(avatarGenerationEnabledProvider(QStringLiteral("ana"))),
              (AvatarGenerationAvailability{false, true, false}));
    EXPECT_EQ(session().read(avatarGenerationEnabledProvider(QStringLiteral("rui"))),
              (AvatarGenerationAvailability{false, false, false}));
    EXPECT_EQ(http->countTo(QStringLiteral("/avatar-generation")), 1);
}

}  // namespace
}  // namespace trivalo::profile
