#include "features/profile/remote_avatar_repository.h"

#include "features/profile/avatar_exception.h"
#include "features/profile/avatar_photo.h"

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

    QString photo(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    void answerWith(int status, const QByteArray& body) {
        http->responder = [status, body](const network::HttpRequest&) {
            return FakeHttpClient::reply(status, body);
        };
    }
};

TEST_F(RemoteAvatarRepositoryTest, AnUploadSendsOneMultipartPartWithTheBearerToken) {
    const QByteArray jpeg = testing::imageBytes("jpeg");
    answerWith(200, R"({"id":"u1","avatarUrl":"/api/v1/profile/avatars/u1"})");

    const auto profile = waitForTask(repository.uploadAvatar(photo("Me.JPG", jpeg)));

    EXPECT_EQ(profile.value("id", ""), "u1");
    ASSERT_EQ(http->count(), 1u);
    const auto& sent = http->at(0);
    EXPECT_EQ(sent.request.method, "POST");
    EXPECT_EQ(sent.request.url, QUrl(QStringLiteral("https://api.example/api/v1/profile/me/avatar")));
    EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
    EXPECT_TRUE(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
    const QByteArray& body = sent.request.body;
    EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"avatar\"; filename=\"avatar.jpg\"\r\n"
                              "Content-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--"));
}

TEST_F(RemoteAvatarRepositoryTest, UploadFailuresMapToTheirTexts) {
    const QString png = photo("me.png", testing::imageBytes("png"));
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
    };
    for (const auto& c : cases) {
        answerWith(c.status, c.body);
        EXPECT_EQ(outcomeOf(repository.uploadAvatar(png)), c.expected) << c.status;
    }
}

TEST_F(RemoteAvatarRepositoryTest, NothingIsSentForABadFileOrWithoutAToken) {
    EXPECT_EQ(outcomeOf(repository.uploadAvatar(photo("me.bmp", "BM"))),
              QStringLiteral("photo:%1").arg(int(AvatarPhotoIssue::unsupportedFormat)));
    EXPECT_EQ(outcomeOf(repository.uploadAvatar(photo("me.jpg", testing::imageBytes("png")))),
              QStringLiteral("photo:%1").arg(int(AvatarPhotoIssue::invalidImage)));
    tokens->setAccessToken(QString());
    EXPECT_EQ(outcomeOf(repository.uploadAvatar(photo("me.png", testing::imageBytes("png")))),
              "avatar:" + avatar_texts::sessionExpired);
    EXPECT_EQ(http->count(), 0u);
}

TEST_F(RemoteAvatarRepositoryTest, ADeletionReportsRefusalsAsAvatarErrors) {
    answerWith(413, "");
    EXPECT_EQ(outcomeOf(repository.deleteAvatar()), "avatar:" + avatar_texts::imageTooLarge);
    answerWith(422, "");
    EXPECT_EQ(outcomeOf(repository.deleteAvatar()), "avatar:" + avatar_texts::chooseValidImage);
    answerWith(200, R"({"id":"u1"})");
    EXPECT_EQ(outcomeOf(repository.deleteAvatar()), "ok");
    EXPECT_EQ(http->at(2).request.method, "DELETE");
}

TEST(ResolveAvatarUriTest, OnlyAddressesOfTheApiOriginAreFetched) {
    const QUrl base(QStringLiteral("https://api.example/"));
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
