#pragma once

// The development backend as the attachment benchmarks use it: Ana and Rui in one direct
// conversation, a REST client for either, and files sent raw as the baseline the app is held to.
#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "support/dev_server.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QString>

#include <chrono>
#include <memory>
#include <string>

namespace trivalo::benchmarks {

inline const QString kAna = QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a0");
inline const QString kRui = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0");
inline const QString kConversation = QStringLiteral("d0d0d0d0d0d0d0d0d0d0d0d0");

// A backend holding Ana ("token-ana"), Rui ("token-rui") and their conversation.
inline std::unique_ptr<testing::DevServer> attachmentBackend(std::chrono::milliseconds requestTimeout) {
    using Json = nlohmann::ordered_json;
    testing::DevServer::Options options;
    options.requestTimeout = requestTimeout;
    auto server = std::make_unique<testing::DevServer>(options);
    auto user = [](const QString& id, const std::string& name) {
        return Json{{"id", id.toStdString()}, {"username", name}, {"accessToken", "token-" + name}};
    };
    server->control("POST", QStringLiteral("/__dev/seed"),
                    Json{{"users", Json::array({user(kAna, "ana"), user(kRui, "rui")})},
                         {"collections",
                          {{"chat_conversations",
                            Json::array({Json{{"id", kConversation.toStdString()}, {"type", "direct"},
                                              {"memberIds", {kAna.toStdString(), kRui.toStdString()}}}})}}}});
    return server;
}

inline std::shared_ptr<network::ApiClient> apiClientFor(QNetworkAccessManager& manager, const QUrl& baseUrl,
                                                        const QString& token) {
    return std::make_shared<network::HttpApiClient>(std::make_shared<network::NetworkHttpClient>(manager), baseUrl,
                                                    async::systemClock(),
                                                    std::make_shared<auth::InMemoryTokenStore>(token, std::nullopt));
}

// The file as a plain body, without the upload's checks: the raw baseline.
class PlainFileSource final : public network::HttpBodySource {
public:
    explicit PlainFileSource(const QString& path) : _file(path) { _file.open(QIODevice::ReadOnly); }
    qint64 size() const override { return _file.size(); }
    QByteArray read(qint64 maxBytes) override { return _file.read(qMin<qint64>(maxBytes, 256 * 1024)); }

private:
    QFile _file;
};

}  // namespace trivalo::benchmarks
