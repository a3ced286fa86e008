#include "core/network/social_file_request.h"

#include "base/json_reading.h"
#include "core/async/async_errors.h"

#include <QFile>

namespace trivalo::network {

namespace {

QString changedText() { return QStringLiteral("O arquivo mudou durante o envio."); }

// The file as a body source. It holds the file open only while the body is being read: it opens it
// at the first pull and closes it once the declared length went out whole, and on every failure;
// an upload the client abandons closes it when the client lets go of the source.
class FileBody final : public HttpBodySource {
public:
    FileBody(const QString& path,
             qint64 declared,
             SocialFileRequest::Guard guard,
             std::shared_ptr<std::exception_ptr> failure)
        : _file(path), _declared(declared), _guard(std::move(guard)), _failure(std::move(failure)) {}

    qint64 size() const override { return _declared; }

    QByteArray read(qint64 maxBytes) override {
        if (*_failure) std::rethrow_exception(*_failure);
        if (!_file.isOpen()) {
            if (_total > 0) return {};  // the declared length went out whole
            if (!_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                fail(FileSystemException(_file.errorString()));
            }
        }
        qint64 wanted = qMin(maxBytes, SocialFileRequest::pieceSize);
        // The piece that completes the declared length asks for one byte more: a file that grew
        // shows it in that very piece, which then never goes out.
        if (_total + wanted == _declared) ++wanted;
        QByteArray piece = _file.read(wanted);
        if (_file.error() != QFileDevice::NoError) fail(FileSystemException(_file.errorString()));
        if (piece.isEmpty()) fail(formatting::FormatException(changedText()));  // shorter than declared
        try {
            if (_guard) _guard();
        } catch (...) {
            fail(std::current_exception());
        }
        _total += piece.size();
        if (_total > _declared) fail(formatting::FormatException(changedText()));
        if (_total == _declared) _file.close();
        return piece;
    }

private:
    template<class Error>
    [[noreturn]] void fail(Error error) {
        fail(std::make_exception_ptr(std::move(error)));
    }

    [[noreturn]] void fail(std::exception_ptr error) {
        _file.close();
        *_failure = error;
        std::rethrow_exception(error);
    }

    QFile _file;
    qint64 _declared;
    SocialFileRequest::Guard _guard;
    std::shared_ptr<std::exception_ptr> _failure;
    qint64 _total = 0;
};

}  // namespace

SocialFileRequest::SocialFileRequest(QByteArray method, QUrl url, QString filePath, Guard guard)
    : _method(std::move(method)),
      _url(std::move(url)),
      _filePath(std::move(filePath)),
      _guard(std::move(guard)),
      _bodyFailure(std::make_shared<std::exception_ptr>()) {}

void SocialFileRequest::checkNotFinalized() const {
    if (_finalized) throw async::StateError(QStringLiteral("The request was already finalized."));
}

void SocialFileRequest::setContentLength(qint64 length) {
    checkNotFinalized();
    if (length < 0) throw formatting::ArgumentError(QStringLiteral("A content length cannot be negative."));
    _contentLength = length;
}

void SocialFileRequest::addHeader(QByteArray name, QByteArray value) {
    checkNotFinalized();
    _headers.append({std::move(name), std::move(value)});
}

HttpRequest SocialFileRequest::finalize() {
    checkNotFinalized();
    if (!_contentLength) {
        throw async::StateError(QStringLiteral("A file upload needs its content length before it is sent."));
    }
    _finalized = true;
    HttpRequest request;
    request.method = _method;
    request.url = _url;
    request.headers = _headers;
    request.redirects = RedirectHandling::returnToCaller;
    request.bodySource = std::make_shared<FileBody>(_filePath, *_contentLength, _guard, _bodyFailure);
    return request;
}

QCoro::Task<HttpReply> sendSocialFile(HttpClient& client, SocialFileRequest request) {
    const std::shared_ptr<HttpCall> call = client.send(request.finalize());
    auto finished = call->finished();
    try {
        co_return co_await finished;
    } catch (const HttpTransportError&) {
        if (const std::exception_ptr failure = request.bodyFailure()) std::rethrow_exception(failure);
        throw;
    }
}

}  // namespace trivalo::network
