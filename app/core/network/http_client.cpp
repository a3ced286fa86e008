#include "core/network/http_client.h"

#include <utility>

namespace trivalo::network {

void HttpCall::abort() {
    if (isFinished() || !_abortHandler) {
        return;
    }
    // The handler may finish the call synchronously; it must not run twice.
    auto handler = std::exchange(_abortHandler, nullptr);
    handler();
}

void HttpCall::completeHeaders() {
    if (!_headers.isCompleted()) {
        _headers.complete();
    }
}

void HttpCall::completeHeaders(int statusCode, QMap<QString, QString> headers) {
    if (_headers.isCompleted()) {
        return;
    }
    _statusCode = statusCode;
    _responseHeaders = std::move(headers);
    _headers.complete();
}

void HttpCall::reportBodyProgress(qint64 received) {
    if (isFinished() || received <= _bodyReceived) {
        return;
    }
    _bodyReceived = received;
    // A copy: the handler may replace itself.
    if (auto handler = _progressHandler) {
        handler();
    }
}

void HttpCall::reportUploadProgress(qint64 sent, qint64 total) {
    if (isFinished() || sent <= _bodySent) {
        return;
    }
    _bodySent = sent;
    if (auto handler = _uploadHandler) {
        handler(sent, total);
    }
}

void HttpCall::complete(HttpReply reply) {
    if (isFinished()) {
        return;
    }
    completeHeaders(reply.statusCode, reply.headers);
    _abortHandler = nullptr;
    _finished.complete(std::move(reply));
}

void HttpCall::fail(const QString& cause) {
    if (isFinished()) {
        return;
    }
    auto error = std::make_exception_ptr(HttpTransportError(cause));
    if (!_headers.isCompleted()) {
        _headers.completeError(error);
    }
    _abortHandler = nullptr;
    _finished.completeError(error);
}

}  // namespace trivalo::network
