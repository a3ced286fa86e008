#include "core/network/network_http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace trivalo::network {

namespace {

QMap<QString, QString> headersOf(const QNetworkReply& reply) {
    QMap<QString, QString> headers;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        const QString key = QString::fromLatin1(name).toLower();
        const QString text = QString::fromLatin1(value);
        auto found = headers.find(key);
        if (found == headers.end()) {
            headers.insert(key, text);
        } else {
            found.value() += QStringLiteral(", ") + text;
        }
    }
    return headers;
}

bool hasStatus(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

}  // namespace

NetworkHttpClient::NetworkHttpClient(QNetworkAccessManager& manager) : _manager(&manager) {}

std::shared_ptr<HttpCall> NetworkHttpClient::send(HttpRequest request) {
    auto call = std::make_shared<HttpCall>();
    if (!_manager) {
        call->fail(QStringLiteral("The HTTP client is closed."));
        return call;
    }
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }
    // Our own timers bound every request; Qt's idle limit would only add a second, different one.
    networkRequest.setTransferTimeout(0);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.redirects == RedirectHandling::returnToCaller
                                    ? QNetworkRequest::ManualRedirectPolicy
                                    : QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = _manager->sendCustomRequest(networkRequest, request.method, request.body);

    QPointer<QNetworkReply> guarded(reply);
    call->setAbortHandler([guarded] {
        if (guarded) {
            guarded->abort();
        }
    });
    std::weak_ptr<HttpCall> weak = call;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak, reply] {
        if (auto held = weak.lock(); held && hasStatus(*reply)) {
            held->completeHeaders();
        }
    });
    // readyRead, not downloadProgress: Qt holds the latter back to one per 100 ms, and drops the
    // first part of a body that arrives sooner. Nothing reads the body before the end, so what
    // is available is what has arrived.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak, reply] {
        if (auto held = weak.lock()) {
            held->reportBodyProgress(reply->bytesAvailable());
        }
    });
    // The finished handler keeps the call alive: its `finished` future must settle even when
    // nobody holds the call any more, because drains wait on it.
    QObject::connect(reply, &QNetworkReply::finished, reply, [call, reply] {
        // Errors below 200 are the connection's (refused, reset, cancelled, TLS, proxy): even
        // with a status line already in, the reply is incomplete.
        const auto error = reply->error();
        const bool transportFailed = error != QNetworkReply::NoError && error < 200;
        if (!transportFailed && hasStatus(*reply)) {
            call->complete(HttpReply{
                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                headersOf(*reply), reply->readAll()});
        } else {
            call->fail(reply->errorString());
        }
        reply->deleteLater();
    });
    // A manager torn down with requests in flight deletes them without `finished`.
    QObject::connect(reply, &QObject::destroyed, [call] {
        call->fail(QStringLiteral("The HTTP client was closed."));
    });
    return call;
}

}  // namespace trivalo::network
