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

std::shared_ptr<network::HttpCall> FakeHttpClient::send(network::HttpRequest request) {
    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request);
    exchange->call = std::make_shared<network::HttpCall>();
    std::weak_ptr<Exchange> weak = exchange;
    exchange->call->setAbortHandler([weak] {
        if (auto held = weak.lock()) {
            held->aborted = true;
        }
    });
    _exchanges.push_back(exchange);
    if (responder) {
        if (auto answer = responder(exchange->request)) {
            exchange->call->complete(*answer);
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

network::HttpReply FakeHttpClient::reply(int status, const QByteArray& body,
                                         QMap<QString, QString> headers) {
    return network::HttpReply{status, std::move(headers), body};
}

}  // namespace trivalo::testing
