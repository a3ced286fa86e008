#include "core/theme/interface_catalog_remote.h"

#include "base/json_reading.h"
#include "core/async/clock.h"
#include "core/async/completer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>

namespace trivalo::theme {

namespace {

// One request in flight. The reply's handlers and the time limit race to settle it; whoever
// comes first wins and the others find it settled.
struct CatalogExchange {
    async::Completer<std::optional<QByteArray>> result;
    QByteArray body;
    bool headersAccepted = false;

    bool isSettled() const { return result.isCompleted(); }
    void settle(std::optional<QByteArray> outcome) {
        if (!isSettled()) result.complete(std::move(outcome));
    }
};

bool acceptableHeaders(QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() != 200) return false;
    // An absent length counts as zero: the streamed body is still capped below.
    const QByteArray length = reply.rawHeader("Content-Length").trimmed();
    if (!length.isEmpty()) {
        bool ok = false;
        const qlonglong declared = length.toLongLong(&ok);
        if (!ok || declared < 0 || declared > UiCatalogSelection::maxPublicationSize) return false;
    }
    const QByteArray contentType = reply.rawHeader("Content-Type").toLower();
    return contentType.startsWith("application/json");
}

// Reads what has arrived; false once the body would pass the publication limit.
bool takeAvailable(QNetworkReply& reply, CatalogExchange& exchange) {
    const qint64 available = reply.bytesAvailable();
    if (exchange.body.size() + available > UiCatalogSelection::maxPublicationSize) return false;
    exchange.body += reply.read(available);
    return true;
}

// Checks the headers once, as soon as they are known. False when the exchange must stop.
bool checkHeaders(QNetworkReply& reply, CatalogExchange& exchange) {
    if (exchange.headersAccepted) return true;
    if (!acceptableHeaders(reply)) return false;
    exchange.headersAccepted = true;
    return true;
}

// A reply whose status is an HTTP error ends by itself with Qt's error for that status; aborting
// it first makes Qt report the error twice ("QNetworkReplyImplPrivate::error: Internal problem").
void endEarly(QNetworkReply* reply) {
    if (reply == nullptr || !reply->isRunning()) return;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400) return;
    reply->abort();
}

void stop(QNetworkReply* reply, CatalogExchange& exchange) {
    exchange.settle(std::nullopt);
    endEarly(reply);
}

std::optional<UiCatalogSelection> decodePublication(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    const auto json = formatting::parseJson(text.toStdString());
    if (!json) return std::nullopt;
    return UiCatalogSelection::parse(*json);
}

}  // namespace

HttpUiCatalogRemote::HttpUiCatalogRemote(QUrl apiBaseUrl, ClientFactory clientFactory, async::Clock& clock)
    : _apiBaseUrl(std::move(apiBaseUrl)), _clientFactory(std::move(clientFactory)), _clock(clock) {}

QUrl HttpUiCatalogRemote::endpointFor(const QUrl& apiBaseUrl) {
    QUrl url = apiBaseUrl;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
    if (basePath.isEmpty()) basePath = QStringLiteral("/api");
    url.setPath(basePath + QStringLiteral("/ui-catalog/active"));
    url.setQuery(QStringLiteral("includeAssistantBrand=1"));
    url.setFragment(QString());
    return url;
}

QCoro::Task<std::optional<UiCatalogSelection>> HttpUiCatalogRemote::fetch() {
    std::optional<QByteArray> body;
    try {
        std::unique_ptr<QNetworkAccessManager> client = _clientFactory();
        if (!client) co_return std::nullopt;

        QNetworkRequest request(endpoint());
        request.setRawHeader("Accept", "application/json");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

        auto exchange = std::make_shared<CatalogExchange>();
        QPointer<QNetworkReply> reply = client->get(request);

        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange, reply] {
            if (!exchange->isSettled() && !checkHeaders(*reply, *exchange)) stop(reply, *exchange);
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange, reply] {
            if (exchange->isSettled()) return;
            if (!checkHeaders(*reply, *exchange) || !takeAvailable(*reply, *exchange)) stop(reply, *exchange);
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [exchange, reply] {
            if (exchange->isSettled()) return;
            if (reply->error() != QNetworkReply::NoError || !checkHeaders(*reply, *exchange) ||
                !takeAvailable(*reply, *exchange)) {
                stop(reply, *exchange);
                return;
            }
            exchange->settle(exchange->body);
        });
        // One limit for connecting, headers and body together.
        std::unique_ptr<async::Timer> limit =
            _clock.createTimer(fetchLimit, [exchange, reply] { stop(reply, *exchange); });

        const async::Future<std::optional<QByteArray>> outcome = exchange->result.future();
        body = co_await outcome;
        limit.reset();
        endEarly(reply);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!body) co_return std::nullopt;
    co_return decodePublication(*body);
}

}  // namespace trivalo::theme
