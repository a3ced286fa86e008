/*
 * Tests the avatar repository against a fake HTTP client that records the requests and answers
 * them through a replaceable responder. Uploads, deletions and downloads run to their end, and
 * outcomeOf() reduces the result to a string that tells photo problems from other avatar errors.
 * Besides the outcome, the tests check what was sent, and that nothing was sent when the file, the
 * token or the address is refused beforehand. The fixture's own repository has no token refresher;
 * the refresh test builds two more repositories over the same client and token store.
 */
#include "features/profile/data/remote_avatar_repository.h"

#include "features/profile/data/avatar_exception.h"
#include "features/profile/data/avatar_photo.h"

#include "avatar_images.h"
#include "support/fake_http_client.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace trivalo::profile {
namespace {

using trivalo::testing::FakeHttpClient;
using trivalo::testing::waitForTask;

// "avatar:<message>", "photo:<issue>" or "ok".
template <class T>
QString outcomeOf(QCoro::Task<T> task) {
    // The result itself is dropped, since only the way the task ended counts here. Other
    // exceptions pass through and fail the test.
    try {
        waitForTask(std::move(task));
    } catch (const AvatarPhotoException& error) {
        return QStringLiteral("photo:%1").arg(int(error.issue()));
    } catch (const AvatarException& error) {
        return QStringLiteral("avatar:") + error.message();
    }
    return QStringLiteral("ok");
}

class RemoteAvatarRepositoryTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<auth::InMemoryTokenStore> tokens =
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("access-1"), std::nullopt);
    RemoteAvatarRepository repository{http, QUrl(QStringLiteral("https://api.example/")), tokens};
    QTemporaryDir dir;

    // Writes the bytes under the given name and returns the path. The file is closed when the
    // function returns, so the upload finds the bytes on disk. The extension matters, because the
    // repository checks it against the content.
    QString photo(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // The responder keeps copies of both values, so it may outlive this call. It gives the same
    // answer to each request until it is replaced.
    void answerWith(int status, const QByteArray& body) {
        http->responder = [status, body](const network::HttpRequest&) {
            return FakeHttpClient::reply(status, body);
        };
    }
};

TEST_F(RemoteAvatarRepositoryTest, AnUploadSendsOneMultipartPartWithTheBearerToken) {
    const QByteArray jpeg = testing::imageBytes("jpeg");
    answerWith(200, R"({"id":"u1","displayName":"Ana","about":"","avatarUrl":"/api/v1/profile/avatars/u1",)"
                    R"("updatedAt":"2026-01-02T03:04:05Z"})");

    // The capitals in the extension must not matter, and the local name must not go out: the part
    // is called avatar.jpg below.
    const auto profile = waitForTask(repository.uploadAvatar(photo("Me.JPG", jpeg)));

    EXPECT_EQ(profile.id, "u1");
    EXPECT_EQ(profile.avatarUrl, QStringLiteral("/api/v1/profile/avatars/u1"));
    ASSERT_EQ(http->count(), 1u);
    const auto& sent = http->at(0);
    EXPECT_EQ(sent.request.method, "POST");
    EXPECT_EQ(sent.request.url, QUrl(QStringLiteral("https://api.example/api/v1/profile/me/avatar")));
    EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
    EXPECT_TRUE(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
    const QByteArray& body = sent.request.body;
    // The picture has to stand unchanged between the blank line that ends the part's headers and
    // the line break before the next boundary.
    EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"avatar\"; filename=\"avatar.jpg\"\r\n"
                              "Content-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--"));
}

TEST_F(RemoteAvatarRepositoryTest, UploadFailuresMapToTheirTexts) {
    const QString png = photo("me.png", testing::imageBytes("png"));
    // 413 and 422 are problems of the photo, the others of the avatar service. A success whose
    // body is blank or no JSON object gives invalidResponse, but an object that lacks required
    // fields gives updateFailed.
    const struct {
        int status;
        QByteArray body;
        QString expected;
    } cases[] = {
        {413, "", QStringLiteral("photo:%1").arg(int(AvatarPhotoIssue::tooLarge))},
        {422, "", QStringLiteral("photo:%1").arg(int(AvatarPhotoIssue::invalidImage))},
        {401, "", "avatar:" + avatar_texts::sessionExpired},
        {500, R"({"error":{"code":"X"}})", "avatar:" + avatar_texts::updateFailed},
        {200, "[1]", "avatar:" + avatar_texts::invalidResponse},
        {201, "  ", "avatar:" + avatar_texts::invalidResponse},
        // The answer is the profile record, read as strictly as the profile client reads it.
        {200, R"({"id":"u1"})", "avatar:" + avatar_texts::updateFailed},
    };
    for (const auto& c : cases) {
        answerWith(c.status, c.body);
        EXPECT_EQ(outcomeOf(repository.uploadAvatar(png)), c.expected) << c.status;
    }
}

TEST_F(RemoteAvatarRepositoryTest, NothingIsSentForABadFileOrWithoutAToken) {
    EXPECT_EQ(outcomeOf(repository.uploadAvatar(photo("me.bmp", "BM"))),
              QStringLiteral("photo:%1").arg(int(AvatarPhotoIssue::unsupportedFormat)));
    // PNG bytes under a .jpg name: the extension is supported, but the content does not match it.
    EXPECT_EQ(outcomeOf(repository.uploadAvatar(photo("me.jpg", testing::imageBytes("png")))),
              QStringLiteral("photo:%1").arg(int(AvatarPhotoIssue::invalidImage)));
    // An empty token counts as none. The file is valid this time, so the token alone stops the
    // upload.
    tokens->setAccessToken(QString());
    EXPECT_EQ(outcomeOf(repository.uploadAvatar(photo("me.png", testing::imageBytes("png")))),
              "avatar:" + avatar_texts::sessionExpired);
    EXPECT_EQ(http->count(), 0u);
}

TEST_F(RemoteAvatarRepositoryTest, ADeletionReportsRefusalsAsAvatarErrors) {
    // The same status that an upload reports as a photo issue becomes an avatar error here, as a
    // deletion involves no chosen photo.
    answerWith(413, "");
    EXPECT_EQ(outcomeOf(repository.deleteAvatar()), "avatar:" + avatar_texts::imageTooLarge);
    answerWith(422, "");
    EXPECT_EQ(outcomeOf(repository.deleteAvatar()), "avatar:" + avatar_texts::chooseValidImage);
    // After a deletion the record carries no avatarUrl, and that must still be read as a valid
    // profile.
    answerWith(200, R"({"id":"u1","displayName":"Ana","about":"","updatedAt":"2026-01-02T03:04:05Z"})");
    EXPECT_EQ(outcomeOf(repository.deleteAvatar()), "ok");
    EXPECT_EQ(http->at(2).request.method, "DELETE");
}

// Answers a fixed new token (or none) and counts the refreshes.
class CountingRefresher final : public network::TokenRefresher {
public:
    explicit CountingRefresher(std::optional<QString> answer) : _answer(std::move(answer)) {}
    // Counts the call even when there is no token to give, so that a test can tell one refresh
    // from several.
    QCoro::Task<std::optional<QString>> refresh(network::IsCurrent) override {
        ++count;
        co_return _answer;
    }
    int count = 0;

private:
    std::optional<QString> _answer;
};

QMap<QString, QString> image(const QString& type) { return {{QStringLiteral("content-type"), type}}; }

TEST_F(RemoteAvatarRepositoryTest, ADownloadAcceptsOnlyImagesWithinFiveMebibytes) {
    const QByteArray limit(int(maxAvatarBytes), 'x');
    // The type is compared without regard to capitals or parameters, and SVG is refused although
    // it is an image type. A body of exactly the limit passes and one byte more fails. The
    // declared length counts by itself: 5242881 is 5 * 1024 * 1024 + 1 and is refused although the
    // body has 3 bytes, while a declared 10 with 4 bytes received is an incomplete download.
    const struct {
        QString type;
        QByteArray body;
        const char* length;  // the declared content length, if any
        QString expected;
    } cases[] = {
        {QStringLiteral("IMAGE/PNG; q=1"), "png", nullptr, "ok"},
        {QStringLiteral("image/svg+xml"), "<svg/>", nullptr, "avatar:" + avatar_texts::notAnImage},
        {QStringLiteral("image/webp"), limit, nullptr, "ok"},
        {QStringLiteral("image/webp"), limit + "x", nullptr, "avatar:" + avatar_texts::avatarTooLarge},
        {QStringLiteral("image/gif"), "gif", "5242881", "avatar:" + avatar_texts::avatarTooLarge},
        {QStringLiteral("image/jpeg"), "jpeg", "10", "avatar:" + avatar_texts::downloadIncomplete},
    };
    for (const auto& c : cases) {
        QMap<QString, QString> headers = image(c.type);
        if (c.length) headers.insert(QStringLiteral("content-length"), QString::fromLatin1(c.length));
        // The case may be held by reference because the download ends within this round of the
        // loop.
        http->responder = [&c, headers](const network::HttpRequest&) {
            return FakeHttpClient::reply(200, c.body, headers);
        };
        EXPECT_EQ(outcomeOf(repository.downloadAvatar(QStringLiteral("/api/v1/profile/avatars/u1"))), c.expected)
            << c.type.toStdString() << " " << c.body.size();
    }
    http->responder = [](const network::HttpRequest&) {
        return FakeHttpClient::reply(200, "jpeg", image(QStringLiteral("Image/JPEG")));
    };
    const auto data = waitForTask(repository.downloadAvatar(QStringLiteral("/api/v1/profile/avatars/u1")));
    // The type is handed on in lower case, however the server wrote it.
    EXPECT_EQ(data.contentType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(data.bytes, "jpeg");
    // This is the request of the first case in the loop above, not of the download just made.
    const auto& sent = http->at(0);
    EXPECT_EQ(sent.request.method, "GET");
    EXPECT_EQ(sent.request.url, QUrl(QStringLiteral("https://api.example/api/v1/profile/avatars/u1")));
    EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
    EXPECT_EQ(sent.header("Accept"), "image/png, image/jpeg, image/gif, image/webp");
}

TEST_F(RemoteAvatarRepositoryTest, ADownloadFollowsThreeRedirectsWithinTheApiOriginOnly) {
    int hops = 0;
    QString target = QStringLiteral("/next");
    http->responder = [&hops, &target](const network::HttpRequest&) {
        ++hops;
        return FakeHttpClient::reply(302, {}, {{QStringLiteral("location"), target}});
    };
    EXPECT_EQ(outcomeOf(repository.downloadAvatar(QStringLiteral("/a"))), "avatar:" + avatar_texts::loadFailed);
    // One original request plus three followed redirects make four; the redirect in the fourth
    // answer is not followed.
    EXPECT_EQ(hops, 4) << "three redirects followed, the fourth refused";

    hops = 0;
    http->responder = [&hops](const network::HttpRequest& request) {
        // Requests 1 to 3 are redirected and the fourth gets the picture, so exactly three
        // redirects are still allowed. The relative location must be resolved against the API
        // address.
        if (++hops <= 3) return FakeHttpClient::reply(307, {}, {{QStringLiteral("location"), QStringLiteral("/hop")}});
        EXPECT_EQ(request.url, QUrl(QStringLiteral("https://api.example/hop")));
        return FakeHttpClient::reply(200, "png", image(QStringLiteral("image/png")));
    };
    EXPECT_EQ(outcomeOf(repository.downloadAvatar(QStringLiteral("/a"))), "ok");

    hops = 0;
    target = QStringLiteral("https://elsewhere.example/a.png");
    http->responder = [&hops, &target](const network::HttpRequest&) {
        ++hops;
        return FakeHttpClient::reply(301, {}, {{QStringLiteral("location"), target}});
    };
    EXPECT_EQ(outcomeOf(repository.downloadAvatar(QStringLiteral("/a"))), "avatar:" + avatar_texts::loadFailed);
    // A redirect to another host ends the download after the first request, so the bearer token
    // does not reach that host.
    EXPECT_EQ(hops, 1);
}

TEST_F(RemoteAvatarRepositoryTest, ADownloadRefreshesOnceAfterA401AndMapsRefusals) {
    auto refresher = std::make_shared<CountingRefresher>(QStringLiteral("access-2"));
    RemoteAvatarRepository refreshing{http, QUrl(QStringLiteral("https://api.example/")), tokens, refresher};
    // Also answers 401 after the refresh. The first request carries access-1, one refresh gives
    // access-2, and the second 401 ends the download instead of starting another refresh.
    answerWith(401, "");
    EXPECT_EQ(outcomeOf(refreshing.downloadAvatar(QStringLiteral("/a"))), "avatar:" + avatar_texts::sessionExpired);
    EXPECT_EQ(refresher->count, 1);
    ASSERT_EQ(http->count(), 2u);
    EXPECT_EQ(http->at(1).header("Authorization"), "Bearer access-2");

    // With no new token to be had, the download ends as an expired session.
    auto empty = std::make_shared<CountingRefresher>(std::nullopt);
    RemoteAvatarRepository refused{http, QUrl(QStringLiteral("https://api.example/")), tokens, empty};
    EXPECT_EQ(outcomeOf(refused.downloadAvatar(QStringLiteral("/a"))), "avatar:" + avatar_texts::sessionExpired);

    const struct {
        int status;
        QString expected;
    } cases[] = {
        {401, "avatar:" + avatar_texts::sessionExpired},
        {403, "avatar:" + avatar_texts::unavailable},
        {404, "avatar:" + avatar_texts::unavailable},
        {500, "avatar:" + avatar_texts::loadFailed},
    };
    for (const auto& c : cases) {
        answerWith(c.status, "");
        EXPECT_EQ(outcomeOf(repository.downloadAvatar(QStringLiteral("/a"))), c.expected) << c.status;
    }
    tokens->setAccessToken(std::nullopt);
    const std::size_t sent = http->count();
    EXPECT_EQ(outcomeOf(repository.downloadAvatar(QStringLiteral("/a"))), "avatar:" + avatar_texts::sessionExpired);
    // There is still no token here, yet the foreign address is reported as invalid: the address is
    // checked before the token.
    EXPECT_EQ(outcomeOf(repository.downloadAvatar(QStringLiteral("https://other.example/a"))),
              "avatar:" + avatar_texts::invalidUrl);
    EXPECT_EQ(http->count(), sent);
}

TEST(ResolveAvatarUriTest, OnlyAddressesOfTheApiOriginAreFetched) {
    const QUrl base(QStringLiteral("https://api.example/"));
    // Blanks around the address are dropped, capitals in the host do not matter, and port 443
    // equals the default of https. Another host, port or scheme is refused, and so are a user name
    // in the address and an empty text.
    const struct {
        const char* url;
        const char* resolved;  // nullptr: refused
    } cases[] = {
        {"/api/v1/profile/avatars/u1", "https://api.example/api/v1/profile/avatars/u1"},
        {"  https://API.EXAMPLE:443/a.png ", "https://API.EXAMPLE:443/a.png"},
        {"https://other.example/api/v1/profile/avatars/u1", nullptr},
        {"https://api.example:8443/a.png", nullptr},
        {"http://api.example/a.png", nullptr},
        {"https://user:pw@api.example/a.png", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        if (c.resolved) {
            EXPECT_EQ(RemoteAvatarRepository::resolveAvatarUri(c.url, base), QUrl(c.resolved)) << c.url;
        } else {
            EXPECT_THROW(RemoteAvatarRepository::resolveAvatarUri(c.url, base), AvatarException) << c.url;
        }
    }
}

}  // namespace
}  // namespace trivalo::profile
