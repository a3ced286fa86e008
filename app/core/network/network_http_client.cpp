#include "core/network/network_http_client.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstring>
#include <exception>
#include <optional>

namespace trivalo::network {

namespace {

// What Qt may hold of a body for a sink before it waits for the sink. Measured on loopback, a
// 64 KiB bound moved a large body as fast as an unbounded buffer and faster than a 1 MiB one
// (whose pieces each cost the allocator a fresh mapping), and kept the growth near 1 MiB.
constexpr qint64 sinkReadBufferSize = 64 * 1024;

// Hands Qt a body source as a sequential device, pulled as the connection drains. A source's
// failure must not unwind through Qt: it is kept, and the request is aborted from the event loop.
class SourceDevice final : public QIODevice {
public:
    explicit SourceDevice(std::shared_ptr<HttpBodySource> source)
        : _source(std::move(source)), _size(_source->size()) {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return (_failure ? 0 : _size - _given) + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return (_failure || _given >= _size) && QIODevice::bytesAvailable() == 0; }

    const std::optional<QString>& failure() const { return _failure; }
    std::function<void()> onFailure;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (_failure || _given >= _size || maxSize <= 0) {
            return 0;
        }
        QByteArray chunk;
        try {
            chunk = _source->read(qMin(maxSize, _size - _given));
        } catch (const std::exception& error) {
            fail(QString::fromUtf8(error.what()));
            return 0;
        } catch (...) {
            fail(QStringLiteral("The request body could not be read."));
            return 0;
        }
        if (chunk.size() > maxSize) {
            fail(QStringLiteral("The request body gave more bytes than asked for."));
            return 0;
        }
        if (chunk.isEmpty()) {
            // Qt would wait for more that never comes; the declared length is a promise.
            fail(QStringLiteral("The request body ended before its length."));
            return 0;
        }
        std::memcpy(data, chunk.constData(), static_cast<std::size_t>(chunk.size()));
        _given += chunk.size();
        return chunk.size();
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void fail(QString message) {
        _failure = std::move(message);
        if (onFailure) {
            onFailure();
        }
    }

    std::shared_ptr<HttpBodySource> _source;
    qint64 _size;
    qint64 _given = 0;
    std::optional<QString> _failure;
};

// What the reply's handlers share: where the body goes and why the request ended early.
struct Transfer {
    HttpBodySink sink;
    bool toSink = false;
    qint64 received = 0;
    std::optional<QString> failure;
    QPointer<SourceDevice> device;

    // Hands `chunk` to the sink. A sink's failure must not unwind through Qt: it is kept as the
    // transfer's.
    void give(const QByteArray& chunk) {
        try {
            sink(QByteArrayView(chunk));
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QStringLiteral("The reply body could not be taken.");
        }
    }
};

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
    auto transfer = std::make_shared<Transfer>();
    transfer->sink = std::move(request.bodySink);
    QNetworkReply* reply = nullptr;
    if (request.bodySource) {
        // Streamed, never buffered whole: Qt needs the length up front and permission not to
        // keep a copy for a resend. Upload progress stays at Qt's pace (the first and last report,
        // and one each 100 ms between): a report for every 16 KiB written would be work on this
        // thread, which also feeds the body, with no use to a progress bar or a stall limit.
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, request.bodySource->size());
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* device = new SourceDevice(std::move(request.bodySource));
        transfer->device = device;
        reply = _manager->sendCustomRequest(networkRequest, request.method, device);
        device->setParent(reply);
        QPointer<QNetworkReply> guardedReply(reply);
        device->onFailure = [guardedReply] {
            QMetaObject::invokeMethod(
                guardedReply.data(),
                [guardedReply] {
                    if (guardedReply) {
                        guardedReply->abort();
                    }
                },
                Qt::QueuedConnection);
        };
    } else {
        reply = _manager->sendCustomRequest(networkRequest, request.method, request.body);
    }

    QPointer<QNetworkReply> guarded(reply);
    call->setAbortHandler([guarded] {
        if (guarded) {
            guarded->abort();
        }
    });
    std::weak_ptr<HttpCall> weak = call;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak, reply, transfer] {
        if (auto held = weak.lock(); held && hasStatus(*reply)) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            transfer->toSink = transfer->sink && status >= 200 && status < 300;
            // Qt reads the socket as fast as it can and, unbounded, queues what a slower sink has
            // not taken yet: a large download would sit in memory. A bounded buffer makes it wait
            // for the sink. Any other body is read only at the end, so it must not be bounded.
            reply->setReadBufferSize(transfer->toSink ? sinkReadBufferSize : 0);
            held->completeHeaders(status, headersOf(*reply));
        }
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [weak](qint64 sent, qint64 total) {
        if (auto held = weak.lock()) {
            held->reportUploadProgress(sent, total);
        }
    });
    // readyRead, not downloadProgress: Qt holds the latter back to one per 100 ms, and drops the
    // first part of a body that arrives sooner. A body for a sink is handed on as it arrives;
    // any other is read only at the end, so what is available is what has arrived.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak, reply, transfer] {
        auto held = weak.lock();
        if (!held) {
            return;
        }
        if (!transfer->toSink) {
            held->reportBodyProgress(reply->bytesAvailable());
            return;
        }
        if (transfer->failure) {
            return;
        }
        const QByteArray chunk = reply->readAll();
        transfer->received += chunk.size();
        transfer->give(chunk);
        if (transfer->failure) {
            reply->abort();
            return;
        }
        held->reportBodyProgress(transfer->received);
    });
    // The finished handler keeps the call alive: its `finished` future must settle even when
    // nobody holds the call any more, because drains wait on it.
    QObject::connect(reply, &QNetworkReply::finished, reply, [call, reply, transfer] {
        // Errors below 200 are the connection's (refused, reset, cancelled, TLS, proxy): even
        // with a status line already in, the reply is incomplete.
        const auto error = reply->error();
        const bool transportFailed = error != QNetworkReply::NoError && error < 200;
        if (!transfer->failure && transfer->device && transfer->device->failure()) {
            transfer->failure = transfer->device->failure();
        }
        if (transfer->failure) {
            call->fail(*transfer->failure);
        } else if (!transportFailed && hasStatus(*reply)) {
            QByteArray body = reply->readAll();
            if (transfer->toSink) {
                if (!body.isEmpty()) {
                    transfer->give(body);
                }
                body.clear();
            }
            if (transfer->failure) {
                call->fail(*transfer->failure);
            } else {
                call->complete(HttpReply{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                         headersOf(*reply), std::move(body)});
            }
        } else {
            call->fail(reply->errorString());
        }
        transfer->sink = nullptr;
        reply->deleteLater();
    });
    // A manager torn down with requests in flight deletes them without `finished`.
    QObject::connect(reply, &QObject::destroyed, [call] {
        call->fail(QStringLiteral("The HTTP client was closed."));
    });
    return call;
}

}  // namespace trivalo::network
