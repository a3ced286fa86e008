#pragma once

#include "base/exception.h"
#include "core/network/http_client.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::network {

// The file of an upload could not be opened or read; the message is the file system's.
class FileSystemException : public Exception {
public:
    using Exception::Exception;
};

// An upload whose body is a file on disk, read only while the request is being sent, one piece of
// the file reader at a time, so that a media file never sits whole in memory. The upload is refused
// once the file no longer has the length declared for it: as soon as more bytes than declared were
// read, and at the file's end when there were fewer. Before each piece goes out the guard runs; it
// stops the upload by throwing. Redirects come back to the caller as answers, never followed.
class SocialFileRequest {
public:
    using Guard = std::function<void()>;

    // The largest piece read from the file at once.
    static constexpr qint64 pieceSize = 64 * 1024;

    SocialFileRequest(QByteArray method, QUrl url, QString filePath, Guard guard);

    // The exact number of bytes the body must have. Required before finalize().
    void setContentLength(qint64 length);
    void addHeader(QByteArray name, QByteArray value);

    const QByteArray& method() const { return _method; }
    const QUrl& url() const { return _url; }
    std::optional<qint64> contentLength() const { return _contentLength; }
    bool isFinalized() const { return _finalized; }

    // Freezes the request (its method, headers and length can no longer change) and gives what
    // the client sends. The file is opened only when the client first pulls the body. Throws
    // async::StateError when the length was never set or the request was finalised before.
    HttpRequest finalize();

    // What stopped the body, when something did: the guard's own failure, "O arquivo mudou durante
    // o envio.", or the file system's. The transport reports a body's failure only by its text.
    std::exception_ptr bodyFailure() const { return *_bodyFailure; }

private:
    void checkNotFinalized() const;

    QByteArray _method;
    QUrl _url;
    QString _filePath;
    Guard _guard;
    QList<QPair<QByteArray, QByteArray>> _headers;
    std::optional<qint64> _contentLength;
    bool _finalized = false;
    std::shared_ptr<std::exception_ptr> _bodyFailure;
};

// Finalises `request` and sends it through `client`. Yields the answer, whatever its status (a
// redirect included); fails with the body's own failure (the guard's, the changed file, the file
// system's) where the body stopped the upload, and with HttpTransportError otherwise.
QCoro::Task<HttpReply> sendSocialFile(HttpClient& client, SocialFileRequest request);

}  // namespace trivalo::network
