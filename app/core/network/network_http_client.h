#pragma once

#include "core/network/http_client.h"

#include <QPointer>

class QNetworkAccessManager;

namespace trivalo::network {

// HttpClient over Qt's network access manager. The manager is shared and outlives this client.
class NetworkHttpClient final : public HttpClient {
public:
    explicit NetworkHttpClient(QNetworkAccessManager& manager);

    std::shared_ptr<HttpCall> send(HttpRequest request) override;

private:
    QPointer<QNetworkAccessManager> _manager;
};

}  // namespace trivalo::network
