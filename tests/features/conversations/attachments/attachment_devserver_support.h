#pragma once

// What the attachment tests against the development backend share: Ana and Rui in a direct
// conversation with Ana's folders and preferences file under a temporary folder, the other side's
// sending by plain REST calls, small real images, a fixed network.

#include "../application/api_mode_session_fixture.h"
#include "core/async/stream.h"
#include "core/network/download_network_context.h"
#include "core/platform/file_locations.h"
#include "core/platform/json_file_preferences.h"
#include "core/platform/platform_providers.h"
#include "support/dev_server.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace trivalo::conversations::testing {

// A PNG of 8 × 8 pixels in one colour: a different colour gives different bytes.
inline QByteArray pngBytes(Qt::GlobalColor color) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct OutgoingFile {
    QString fileName;
    QString mimeType;
    QString kind;  // as the wire names it
    QByteArray bytes;
};

// Sends `bytes` with PUT to `url` and answers the HTTP status (0 without an answer).
inline int putBytes(const QUrl& url, const QByteArray& bytes, const QString& mimeType) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, mimeType);
    std::unique_ptr<QNetworkReply> reply(network.put(request, bytes));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The stored bytes of an attachment as `user` downloads them (empty when refused).
inline QByteArray downloadAs(const trivalo::testing::DevServer& server, const trivalo::testing::SeededUser& user,
                             const QString& attachmentId) {
    QNetworkAccessManager network;
    QUrl url = server.baseUrl();
    url.setPath(QStringLiteral("/api/v1/attachments/%1/download").arg(attachmentId));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + user.accessToken.toUtf8());
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return {};
    return reply->readAll();
}

// `user` uploads the files and sends one message carrying them, as any client of the backend would;
// → the message's id. Fails the test on any refusal.
inline QString sendAsUser(trivalo::testing::DevServer& server, const trivalo::testing::SeededUser& user,
                          const QString& conversationId, const QString& content,
                          const std::vector<OutgoingFile>& files) {
    using Json = nlohmann::ordered_json;
    Json ids = Json::array();
    for (const OutgoingFile& file : files) {
        const QByteArray digest = QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex();
        const auto slot = server.control("POST", QStringLiteral("/api/v1/attachments/uploads"),
                                         Json{{"kind", file.kind.toStdString()},
                                              {"fileName", file.fileName.toStdString()},
                                              {"mimeType", file.mimeType.toStdString()},
                                              {"size", file.bytes.size()},
                                              {"checksum", "sha256:" + digest.toStdString()}},
                                         user.accessToken);
        EXPECT_EQ(slot.status, 201) << slot.body.dump();
        const std::string id = slot.body["attachment"]["id"].get<std::string>();
        const QUrl target(QString::fromStdString(slot.body["upload"]["url"].get<std::string>()));
        EXPECT_EQ(putBytes(target, file.bytes, file.mimeType), 200);
        const auto completed = server.control(
            "POST", QStringLiteral("/api/v1/attachments/%1/complete").arg(QString::fromStdString(id)), Json::object(),
            user.accessToken);
        EXPECT_EQ(completed.status, 200) << completed.body.dump();
        ids.push_back(id);
    }
    const std::string clientId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                     Json{{"conversationId", conversationId.toStdString()},
                                          {"clientId", clientId},
                                          {"content", content.toStdString()},
                                          {"attachments", ids}},
                                     user.accessToken);
    EXPECT_LT(sent.status, 300) << sent.body.dump();
    return QString::fromStdString(sent.body.value("id", std::string()));
}

// A network that is always Wi-Fi: the machine's own connectivity decides nothing here.
class FixedNetwork final : public network::DownloadNetworkContextSource {
public:
    QCoro::Task<network::DownloadNetworkContext> current() override {
        co_return network::DownloadNetworkContext(network::DownloadNetworkTransport::wifi,
                                                  network::RoamingStatus::notRoaming,
                                                  QDateTime::currentDateTimeUtc());
    }
    async::Stream<network::DownloadNetworkContext> watch() override { return _changes.stream(); }

private:
    async::StreamController<network::DownloadNetworkContext> _changes;
};

// Ana and Rui with their direct conversation on the server; Ana's application folders lie under
// `home` and her preferences in a file of the temporary folder, made at first use (so a test that
// lets another process write the file first reads what it wrote). Tests add their overrides and
// then call startSignedIn().
class AttachmentsDevServerTest : public ApiModeSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, conversation));
        extraOverrides.push_back(state::overrideWithValue(platform::fileLocationsProvider, locations));
        extraOverrides.push_back(state::overrideWith(platform::preferencesProvider, [this](state::Ref&) {
            return std::shared_ptr<platform::Preferences>(
                std::make_shared<platform::JsonFilePreferences>(preferencesFile()));
        }));
    }

    QString home() const { return root.filePath(QStringLiteral("home")); }
    QString preferencesFile() const { return root.filePath(QStringLiteral("preferences.json")); }

    QTemporaryDir root;
    std::shared_ptr<platform::FileLocations> locations = std::make_shared<platform::FileLocations>(home());
    trivalo::testing::SeededUser rui;
    Conversation conversation;
};

}  // namespace trivalo::conversations::testing
