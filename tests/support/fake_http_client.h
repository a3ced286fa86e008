#pragma once

#include "core/network/http_client.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::testing {

// An HttpClient whose requests wait until the test answers them (or an automatic responder
// does). Aborting a request does not end it: the test decides when the aborted request has
// really finished (finishAborted), as a real connection may take a while to wind down.
class FakeHttpClient final : public network::HttpClient {
public:
    struct Exchange {
        network::HttpRequest request;
        std::shared_ptr<network::HttpCall> call;
        bool aborted = false;

        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;

        // Pulls the next piece of a streamed request body, as the connection would, and reports
        // it sent. A source that throws fails the call with its message; then, once the request
        // was aborted, and once the body is all read, this gives an empty array.
        QByteArray readBody(qint64 maxBytes);
        // Pulls the rest of a streamed body; the request's `body` when it has no source.
        QByteArray readWholeBody();
        qint64 bodyRead() const { return _bodyRead; }

        // Answers the request: a 2xx body goes to the request's sink when it has one.
        void answer(network::HttpReply reply);

        // Answers in steps, as a slow server would: the status line and headers, body pieces (to
        // the sink for a 2xx when there is one; a sink that throws fails the call with its
        // message), then the end. Pieces after an abort or a failure are dropped.
        void beginAnswer(int status, QMap<QString, QString> headers = {});
        void sendBodyPiece(const QByteArray& piece);
        void endAnswer();

    private:
        qint64 _bodyRead = 0;
        std::optional<network::HttpReply> _pending;
        qint64 _bodyReceived = 0;
    };

    std::shared_ptr<network::HttpCall> send(network::HttpRequest request) override;

    // Answers every later request at once when it gives a reply, after reading a streamed body
    // whole.
    std::function<std::optional<network::HttpReply>(const network::HttpRequest&)> responder;

    // Ends every aborted request that has not finished yet, as its connection closing would.
    void finishAborted();
    // Ends every request still open with a broken connection, so no caller is left waiting
    // once a test is over.
    void failUnfinished();

    std::vector<std::shared_ptr<Exchange>>& exchanges() { return _exchanges; }
    Exchange& at(std::size_t index) { return *_exchanges.at(index); }
    std::size_t count() const { return _exchanges.size(); }

    static network::HttpReply reply(int status, const QByteArray& body = {},
                                    QMap<QString, QString> headers = {});

private:
    std::vector<std::shared_ptr<Exchange>> _exchanges;
};

}  // namespace trivalo::testing
