/*
 * Keeps each request as an Exchange beside the HttpCall given to the caller, and drives that call
 * from the test's side. A reply goes through beginAnswer, sendBodyPiece and endAnswer in that
 * order, with _pending holding the status, headers and collected body between them. An abort just
 * sets a flag, which stops body reads and answer steps.
 */
#include "support/fake_http_client.h"

namespace trivalo::testing {

QByteArray FakeHttpClient::Exchange::header(const QByteArray& name) const {
    for (const auto& [key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool FakeHttpClient::Exchange::hasHeader(const QByteArray& name) const {
    for (const auto& [key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QByteArray FakeHttpClient::Exchange::readBody(qint64 maxBytes) {
    const auto& source = request.bodySource;
    if (!source || aborted || call->isFinished() || _bodyRead >= source->size()) {
        return {};
    }
    QByteArray chunk;
    try {
        // Asks for no more than is left: with a size of 100, 64 bytes read and maxBytes 64, it
        // asks for 36.
        chunk = source->read(qMin(maxBytes, source->size() - _bodyRead));
    } catch (const std::exception& error) {
        call->fail(QString::fromUtf8(error.what()));
        return {};
    }
    // Bytes are still due at this point, so an empty chunk means the source fell short of its
    // size. Returning an empty array also ends the loop in readWholeBody.
    if (chunk.isEmpty()) {
        call->fail(QStringLiteral("The request body ended before its length."));
        return {};
    }
    _bodyRead += chunk.size();
    call->reportUploadProgress(_bodyRead, source->size());
    return chunk;
}

QByteArray FakeHttpClient::Exchange::readWholeBody() {
    if (!request.bodySource) {
        return request.body;
    }
    QByteArray whole;
    for (QByteArray chunk = readBody(64 * 1024); !chunk.isEmpty(); chunk = readBody(64 * 1024)) {
        whole += chunk;
    }
    return whole;
}

void FakeHttpClient::Exchange::answer(network::HttpReply reply) {
    beginAnswer(reply.statusCode, std::move(reply.headers));
    if (!reply.body.isEmpty()) {
        sendBodyPiece(reply.body);
    }
    endAnswer();
}

void FakeHttpClient::Exchange::beginAnswer(int status, QMap<QString, QString> headers) {
    if (call->isFinished() || aborted) {
        return;
    }
    // The headers are copied here and moved on the next line, so both the early header completion
    // and the final reply carry them.
    _pending = network::HttpReply{status, headers, {}};
    call->completeHeaders(status, std::move(headers));
}

void FakeHttpClient::Exchange::sendBodyPiece(const QByteArray& piece) {
    if (!_pending || call->isFinished() || aborted) {
        return;
    }
    // A piece goes either to the sink or into _pending, so a reply whose pieces went to the sink
    // completes with an empty body.
    if (network::bodyGoesToSink(request, _pending->statusCode)) {
        try {
            request.bodySink(QByteArrayView(piece));
        } catch (const std::exception& error) {
            // Without a pending reply, later pieces and endAnswer return early.
            _pending.reset();
            call->fail(QString::fromUtf8(error.what()));
            return;
        }
    } else {
        _pending->body += piece;
    }
    _bodyReceived += piece.size();
    call->reportBodyProgress(_bodyReceived);
}

void FakeHttpClient::Exchange::endAnswer() {
    if (!_pending || call->isFinished() || aborted) {
        return;
    }
    network::HttpReply reply = std::move(*_pending);
    _pending.reset();
    call->complete(std::move(reply));
}

std::shared_ptr<network::HttpCall> FakeHttpClient::send(network::HttpRequest request) {
    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request);
    exchange->call = std::make_shared<network::HttpCall>();
    // Held weakly because the exchange owns the call and the call keeps this handler; a shared
    // pointer here would form a cycle that keeps both alive.
    std::weak_ptr<Exchange> weak = exchange;
    exchange->call->setAbortHandler([weak] {
        if (auto held = weak.lock()) {
            held->aborted = true;
        }
    });
    _exchanges.push_back(exchange);
    if (responder) {
        if (auto answer = responder(exchange->request)) {
            // The responder has already chosen its reply from the unread request. Reading the body
            // now reports upload progress before the headers arrive, and if the source fails the
            // call, the answer steps below do nothing.
            exchange->readWholeBody();
            exchange->answer(std::move(*answer));
        }
    }
    return exchange->call;
}

void FakeHttpClient::finishAborted() {
    for (const auto& exchange : _exchanges) {
        if (exchange->aborted && !exchange->call->isFinished()) {
            exchange->call->fail(QStringLiteral("Operation canceled"));
        }
    }
}

void FakeHttpClient::failUnfinished() {
    for (const auto& exchange : _exchanges) {
        if (!exchange->call->isFinished()) {
            exchange->call->fail(QStringLiteral("Connection closed"));
        }
    }
}

network::HttpReply FakeHttpClient::reply(int status, const QByteArray& body,
                                         QMap<QString, QString> headers) {
    return network::HttpReply{status, std::move(headers), body};
}

}  // namespace trivalo::testing
