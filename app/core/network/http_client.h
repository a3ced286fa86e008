#pragma once

#include "base/exception.h"
#include "core/async/completer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace trivalo::network {

// A failure below HTTP: connection refused, reset, TLS, or an aborted request. The message is
// the underlying text.
class HttpTransportError : public Exception {
public:
    using Exception::Exception;
};

// How a request meets a redirect. Requests carry the user's token, so the transport never follows
// one to another origin; a caller with its own redirect rules asks for every redirect back.
enum class RedirectHandling { followSameOrigin, returnToCaller };

struct HttpRequest {
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;  // sent in this order
    QByteArray body;
    RedirectHandling redirects = RedirectHandling::followSameOrigin;
};

struct HttpReply {
    int statusCode = 0;
    QMap<QString, QString> headers;  // names in lower case; repeated headers joined with ", "
    QByteArray body;
};

// One request in flight. `headersReceived` completes once the status line and headers are in;
// `finished` once the whole reply is in or the request ended without one (HttpTransportError).
// Both complete exactly once, `finished` only after the request really ended, aborted or not.
class HttpCall {
public:
    HttpCall() = default;
    HttpCall(const HttpCall&) = delete;
    HttpCall& operator=(const HttpCall&) = delete;

    async::Future<void> headersReceived() const { return _headers.future(); }
    async::Future<HttpReply> finished() const { return _finished.future(); }
    bool isFinished() const { return _finished.isCompleted(); }

    // Stops the request; it then finishes with HttpTransportError. No effect once finished.
    void abort();

    // Called, at once, each time more of the body has arrived; one handler at a time, cleared
    // with an empty function. Lets a reader bound how long a body may stall.
    void setBodyProgressHandler(std::function<void()> handler) { _progressHandler = std::move(handler); }

    // ---- for HttpClient implementations --------------------------------------------------
    void setAbortHandler(std::function<void()> handler) { _abortHandler = std::move(handler); }
    void completeHeaders();
    // `received` counts the body's bytes so far; only a larger count than before is progress.
    void reportBodyProgress(qint64 received);
    void complete(HttpReply reply);
    void fail(const QString& cause);

private:
    async::Completer<void> _headers;
    async::Completer<HttpReply> _finished;
    std::function<void()> _abortHandler;
    std::function<void()> _progressHandler;
    qint64 _bodyReceived = 0;
};

// The HTTP layer under the REST transport: streamed, abortable requests. Shared by every client
// of the process.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual std::shared_ptr<HttpCall> send(HttpRequest request) = 0;
};

}  // namespace trivalo::network
