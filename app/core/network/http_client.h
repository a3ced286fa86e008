#pragma once

#include "base/exception.h"
#include "core/async/completer.h"

#include <QByteArray>
#include <QByteArrayView>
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

// Supplies a request body in pieces, so a large file never sits whole in memory.
class HttpBodySource {
public:
    virtual ~HttpBodySource() = default;
    // The body's length, sent as Content-Length.
    virtual qint64 size() const = 0;
    // The next bytes, at most `maxBytes`; empty once `size()` bytes were given. Throwing fails the
    // request with HttpTransportError carrying the exception's message.
    virtual QByteArray read(qint64 maxBytes) = 0;
};

// Takes a 2xx reply's body as it arrives (HttpReply::body then stays empty); other statuses keep
// their small body in HttpReply::body. Throwing aborts the request, which then fails with
// HttpTransportError carrying the exception's message.
using HttpBodySink = std::function<void(QByteArrayView chunk)>;

struct HttpRequest {
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;  // sent in this order
    QByteArray body;                               // ignored when `bodySource` is set
    std::shared_ptr<HttpBodySource> bodySource;
    HttpBodySink bodySink;
    RedirectHandling redirects = RedirectHandling::followSameOrigin;
};

// Whether a reply's body goes to the request's sink rather than into HttpReply::body.
inline bool bodyGoesToSink(const HttpRequest& request, int statusCode) {
    return request.bodySink && statusCode >= 200 && statusCode < 300;
}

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

    // The status and headers (names in lower case) once `headersReceived` completed; 0 and none
    // before, or when the implementation did not give them. Lets a reader refuse a body before
    // any of it arrives.
    int statusCode() const { return _statusCode; }
    const QMap<QString, QString>& responseHeaders() const { return _responseHeaders; }

    // Stops the request; it then finishes with HttpTransportError. No effect once finished.
    void abort();

    // Called, at once, each time more of the body has arrived; one handler at a time, cleared
    // with an empty function. Lets a reader bound how long a body may stall.
    void setBodyProgressHandler(std::function<void()> handler) { _progressHandler = std::move(handler); }

    // Called each time more of the request body has been sent, with the bytes sent so far and
    // the body's whole length; one handler at a time. Lets a sender show progress and bound how
    // long sending may stall.
    void setUploadProgressHandler(std::function<void(qint64 sent, qint64 total)> handler) {
        _uploadHandler = std::move(handler);
    }

    // ---- for HttpClient implementations --------------------------------------------------
    void setAbortHandler(std::function<void()> handler) { _abortHandler = std::move(handler); }
    void completeHeaders();
    void completeHeaders(int statusCode, QMap<QString, QString> headers);
    // `received` counts the body's bytes so far; only a larger count than before is progress.
    void reportBodyProgress(qint64 received);
    // Only a larger `sent` than before is progress.
    void reportUploadProgress(qint64 sent, qint64 total);
    void complete(HttpReply reply);
    void fail(const QString& cause);

private:
    async::Completer<void> _headers;
    async::Completer<HttpReply> _finished;
    std::function<void()> _abortHandler;
    std::function<void()> _progressHandler;
    std::function<void(qint64, qint64)> _uploadHandler;
    qint64 _bodyReceived = 0;
    qint64 _bodySent = 0;
    int _statusCode = 0;
    QMap<QString, QString> _responseHeaders;
};

// The HTTP layer under the REST transport: streamed, abortable requests. Shared by every client
// of the process.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual std::shared_ptr<HttpCall> send(HttpRequest request) = 0;
};

}  // namespace trivalo::network
