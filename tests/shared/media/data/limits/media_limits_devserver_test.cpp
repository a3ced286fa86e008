/*
 * Runs the media limits and the photo receipt end to end over HTTP against a local dev server. The
 * fixture creates an account, signs it in, stores the tokens and opens a session scope; the tests
 * then steer the server through its /__dev routes and check what the client makes of the answers.
 * The auth state is a fixture field behind a provider override, so a new session takes three
 * steps: change the field, invalidate the provider, let the scope follow.
 */
#include "shared/media/data/limits/protected_social_photo.h"
#include "shared/media/data/limits/social_media_limits.h"

#include "core/async/clock.h"
#include "core/config/server_access_providers.h"
#include "core/network/api_exception.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/session/session_store.h"
#include "core/state/provider_container.h"
#include "shared/media/data/limits/media_limits_texts.h"
#include "support/api_mode_overrides.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace trivalo::media {
namespace {

using Json = nlohmann::ordered_json;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

constexpr std::int64_t MiB = 1024 * 1024;

QString text(const Json& json) { return QString::fromStdString(json.get<std::string>()); }

// Ana signed in with a password, as the app does it, with her session scope open.
class MediaLimitsDevServerTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp at once and GoogleTest skips the test body, but TearDown still
    // runs, so it has to cope with a half-built fixture.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // On Unix, Qt takes its temporary path from TMPDIR, so receipts write below `temp` from
        // here on; the old value is kept for TearDown.
        previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        const auto account = server.control("POST", QStringLiteral("/__dev/accounts"),
                                            Json{{"name", "Ana"}, {"email", "ana@example.test"}, {"password", "s3cret-pass"}});
        ASSERT_EQ(account.status, 201) << account.body.dump();
        const auto login = server.control("POST", QStringLiteral("/api/v1/auth/login"),
                                          Json{{"email", "ana@example.test"}, {"password", "s3cret-pass"}});
        ASSERT_EQ(login.status, 200) << login.body.dump();
        userId = text(login.body["user"]["id"]);
        accessToken = text(login.body["accessToken"]);
        std::vector<state::Override> overrides = trivalo::testing::apiModeOverrides(server, accessToken);
        // The override returns the field as it stands when the provider is computed, so assigning
        // authState shows no effect until the provider is invalidated.
        overrides.push_back(state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; }));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        scope = container->read(auth::sessionScopeProvider);
        const std::shared_ptr<auth::SessionStore> sessions = container->read(auth::sessionStoreProvider);
        waitForTask(sessions->saveTokens(accessToken, text(login.body["refreshToken"])));
        generation = waitForTask(sessions->createAuthenticatedSession(userId)).generation;
        openSession();
    }

    void TearDown() override {
        if (scope) scope->close();
        container.reset();
        // qgetenv gives a null array for an unset variable, which must be unset again instead of
        // being set to an empty value.
        if (previousTemp.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", previousTemp);
        }
    }

    // Opens the scope of Ana's session anew, as signing in again does.
    void openSession() {
        // Raises the generation with each opening: a stored generation of 5 gives 6 on the first
        // call and 7 on the second, so the same user comes back under a new identity. The field is
        // assigned before the invalidation, because the recomputed provider returns whatever it
        // holds then.
        ++opened;
        authState = auth::AuthState::signedIn(userId, generation + opened);
        container->invalidate(auth::sessionAuthStateProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{userId, generation + opened});
        ASSERT_NE(scope->container(), nullptr);
    }

    static QCoro::Task<SocialMediaLimits> awaited(async::Future<SocialMediaLimits> future) { co_return co_await future; }

    // The limits of the open session, or how reading them failed.
    std::string readLimits(SocialMediaLimits* limits) {
        // Puts the outcome into one string for the case table: "ok", "format: ..." or "status:
        // 503", with 0 for an ApiException that has no status code. Other exception types pass
        // through and fail the test. `limits` is assigned only when the read succeeds.
        try {
            *limits = waitForTask(awaited(scope->container()->read(socialMediaLimitsProvider)));
            return "ok";
        } catch (const formatting::FormatException& e) {
            return "format: " + e.message().toStdString();
        } catch (const network::ApiException& e) {
            return "status: " + std::to_string(e.statusCode().value_or(0));
        }
    }

    void knob(const Json& body) {
        // A failed ASSERT leaves just this helper, not the test that called it.
        const auto answer = server.control("POST", QStringLiteral("/__dev/media/limits"), body);
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
    }

    QStringList photoFolders() const {
        return QDir(temp.path()).entryList({QStringLiteral("trivalo-photo-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    trivalo::testing::DevServer server;
    QTemporaryDir temp;
    QByteArray previousTemp;
    QString userId;
    QString accessToken;
    std::int64_t generation = 0;
    int opened = 0;
    auth::AuthState authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
};

TEST_F(MediaLimitsDevServerTest, eachSessionReadsTheLimitsTheServerAnswersThen) {
    SocialMediaLimits limits;
    ASSERT_EQ(readLimits(&limits), "ok");
    EXPECT_EQ(limits, (SocialMediaLimits{10 * MiB, 64 * MiB, 20 * MiB, 256 * MiB}));

    struct Case {
        Json knob;
        std::string outcome;
        std::int64_t statusPhotoBytes;
    };
    // 5000000 lies between 4 and 5 MiB and is refused because it is not a whole number of them. A
    // malformed answer ends in the same text, while a 503 keeps its status.
    const Case cases[] = {
        {{{"limits", {{"statusPhotoBytes", 2 * MiB}}}}, "ok", 2 * MiB},
        {{{"limits", {{"statusPhotoBytes", 5000000}}}}, "format: " + texts::invalidMediaLimit.toStdString(), 0},
        {{{"malformed", true}}, "format: " + texts::invalidMediaLimit.toStdString(), 0},
        {{{"failStatus", 503}}, "status: 503", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob.dump());
        knob(c.knob);
        // The limits are read through the session's container, so a fresh scope is opened for this
        // case's answer.
        openSession();
        SocialMediaLimits read;
        EXPECT_EQ(readLimits(&read), c.outcome);
        if (c.outcome == "ok") EXPECT_EQ(read.statusPhotoBytes, c.statusPhotoBytes);
    }
}

TEST_F(MediaLimitsDevServerTest, receivesPhotosOverHttpInMemoryOrOnDiskAndCleansUpAfterAFailure) {
    const std::shared_ptr<network::HttpClient> http = config::makePlatformHttpClient();
    struct Case {
        const char* query;
        int refuseAfterChunks;  // 0: never
        const char* result;     // "memory", "file" or "failed"
    };
    // Photos above 4 MiB go to a file: 5242880 bytes (5 MiB) do so with a declared length, 6000000
    // without one. Declaring 6291456 (6 MiB) for a body of 5 MiB must fail. The last body comes
    // with pauses, so the guard refuses while the transfer is still running.
    const Case cases[] = {
        {"size=1000", 0, "memory"},
        {"size=5242880&declared=5242880", 0, "file"},
        {"size=6000000", 0, "file"},
        {"size=5242880&declared=6291456", 0, "failed"},
        {"size=8388608&declared=8388608&pauseMs=20", 90, "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        network::HttpRequest request;
        request.method = "GET";
        request.url = QUrl(server.baseUrl().toString() + QStringLiteral("/__dev/bytes?") + QString::fromUtf8(c.query));
        int chunks = 0;
        const int refuseAfter = c.refuseAfterChunks;
        auto guard = [&chunks, refuseAfter] {
            // With refuseAfter 90 the first 90 calls pass and the 91st throws; with 0 the count
            // does not even start.
            if (refuseAfter > 0 && ++chunks > refuseAfter) throw Exception(QStringLiteral("session changed"));
        };
        std::unique_ptr<ProtectedSocialPhoto> photo;
        std::string outcome;
        try {
            photo = waitForTask(ProtectedSocialPhoto::receive(sendStreamed(*http, request), guard, async::systemClock()));
            outcome = photo->filePath().isEmpty() ? "memory" : "file";
        } catch (const Exception&) {
            outcome = "failed";
        }
        EXPECT_EQ(outcome, c.result);
        if (photo) {
            QByteArray bytes = photo->bytes();
            if (!photo->filePath().isEmpty()) {
                QFile file(photo->filePath());
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                bytes = file.readAll();
            }
            const QUrlQuery query(request.url);
            ASSERT_EQ(bytes.size(), query.queryItemValue(QStringLiteral("size")).toLongLong());
            // The expected byte is (offset % 65536) % 251. Offset 250 gives 250 and 251 wraps to
            // 0; 65536 gives 0 because the pattern starts over there, where a plain offset % 251
            // would give 25.
            for (qsizetype at : {qsizetype(0), qsizetype(250), qsizetype(251), qsizetype(65536), bytes.size() - 1}) {
                // A small photo has no byte at the pattern's second period.
                if (at >= bytes.size()) continue;
                EXPECT_EQ(quint8(bytes[at]), (at % 65536) % 251) << at;
            }
            photo->dispose();
        }
        // An arrived photo was disposed just above. After a failure there is no photo to dispose,
        // so the receipt itself must have removed its folder.
        EXPECT_TRUE(photoFolders().isEmpty());
    }
}

}  // namespace
}  // namespace trivalo::media
