/*
 * Runs NetworkHttpClient over real loopback sockets, with small servers in the same thread playing
 * the remote side. Client and servers both live on the Qt event loop, so a test sends a request
 * and then processes events until a callback has set its result, for 20 seconds at most. The tests
 * cover redirects, progress of a body as it arrives, and bodies streamed from a source or into a
 * sink.
 */
#include "core/network/network_http_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace trivalo::network {
namespace {

// A loopback origin that redirects "/start" to `redirectTo` and answers anything else with 200,
// recording every request it receives.
class Origin {
public:
    Origin() {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request can arrive in several reads, so its bytes are gathered per socket
                    // until the blank line that ends the headers. These are GET requests without a
                    // body, so nothing is expected after it.
                    QByteArray& text = _pending[socket];
                    text += socket->readAll();
                    if (!text.contains("\r\n\r\n")) return;
                    requests.append(text);
                    // Worked out before the text is cleared, since the choice of answer below
                    // depends on it.
                    const bool start = text.startsWith("GET /start ");
                    text.clear();
                    socket->write(start ? "HTTP/1.1 302 Found\r\nLocation: " + redirectTo.toEncoded() +
                                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                        : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                                                     "Connection: close\r\n\r\nok"));
                    socket->flush();
                    socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one. url() has to ask the server for it,
        // and two origins in one test never collide.
        _server.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
    }

    // Set after construction, because the target's address contains a port that is known only once
    // the target listens.
    QUrl redirectTo;
    QList<QByteArray> requests;

private:
    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _pending;
};

// Sends one GET and blocks by running the event loop, which also lets the loopback servers answer.
// If the call fails, no reply is stored and a default HttpReply comes back, whose status of 0 the
// cases use to mean no reply.
HttpReply fetch(NetworkHttpClient& client, const QUrl& url, RedirectHandling redirects) {
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = {{"Authorization", "Bearer secret-token"}};
    request.redirects = redirects;
    const std::shared_ptr<HttpCall> call = client.send(std::move(request));
    std::optional<HttpReply> reply;
    call->finished().then([&](const HttpReply& value) { reply = value; }, [](std::exception_ptr) {});
    QElapsedTimer bound;
    bound.start();
    while (!reply && !call->isFinished() && bound.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // One more round delivers a callback that may still be queued when the loop ended on
    // isFinished().
    QCoreApplication::processEvents();
    return reply.value_or(HttpReply{});
}

// Every request carries the user's token, so a redirect to another origin must never be followed.
TEST(NetworkHttpClientRedirects, FollowOnlyWithinTheOriginUnlessTheCallerHandlesThem) {
    struct Case {
        const char* name;
        bool toOtherOrigin;
        RedirectHandling redirects;
        int expectedStatus;  // 0: the request fails without a reply
        int requestsAtOrigin;
        int requestsElsewhere;
    };
    // Following within the origin gives two requests there, "/start" and "/landing". A refused
    // redirect leaves one at the origin and none elsewhere, so the token never gets to the other
    // server. With returnToCaller the 302 itself is the reply.
    const Case cases[] = {
        {"same origin is followed", false, RedirectHandling::followSameOrigin, 200, 2, 0},
        {"another origin is refused", true, RedirectHandling::followSameOrigin, 0, 1, 0},
        {"the caller's own handling gets the redirect", false, RedirectHandling::returnToCaller, 302, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNetworkAccessManager manager;
        NetworkHttpClient client(manager);
        Origin origin;
        Origin elsewhere;
        origin.redirectTo = c.toOtherOrigin ? elsewhere.url(QStringLiteral("/landing")) : origin.url(QStringLiteral("/landing"));
        const HttpReply reply = fetch(client, origin.url(QStringLiteral("/start")), c.redirects);
        EXPECT_EQ(reply.statusCode, c.expectedStatus);
        EXPECT_EQ(origin.requests.size(), c.requestsAtOrigin);
        EXPECT_EQ(elsewhere.requests.size(), c.requestsElsewhere);
    }
}

// Runs the event loop until the condition holds or 20 seconds have passed. The condition is asked
// once more at the end, so the result tells a caller whether it was met or the time ran out.
bool processEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The transport bounds how long a body may stall by the progress the call reports, so the real
// client must report each part of the body as it arrives, and nothing once the body stops.
TEST(NetworkHttpClientProgress, ReportsTheBodyAsItArrives) {
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] {
            if (!peer->readAll().contains("\r\n\r\n")) return;
            // Announces 10 bytes but sends 4, so the call cannot finish before the test writes the
            // other six.
            peer->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nabcd");
            peer->flush();
        });
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QNetworkAccessManager manager;
    NetworkHttpClient client(manager);
    HttpRequest request;
    request.method = "GET";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(server.serverPort()));
    const std::shared_ptr<HttpCall> call = client.send(std::move(request));
    int progress = 0;
    call->setBodyProgressHandler([&progress] { ++progress; });

    ASSERT_TRUE(processEventsUntil([&] { return progress > 0; }));
    // The body stalls: no further progress, and the call stays open.
    const int beforeStall = progress;
    QElapsedTimer quiet;
    quiet.start();
    // Serves as a wait of 200 ms that keeps processing events; a plain sleep would also hold back
    // a progress report that should not come.
    processEventsUntil([&] { return quiet.elapsed() > 200; });
    EXPECT_EQ(progress, beforeStall);
    EXPECT_FALSE(call->isFinished());
    // The status and headers are known before the body is in, so a reader can refuse it early.
    EXPECT_EQ(call->statusCode(), 200);
    EXPECT_EQ(call->responseHeaders().value(QStringLiteral("content-length")), "10");

    std::optional<HttpReply> reply;
    call->finished().then([&](const HttpReply& value) { reply = value; }, [](std::exception_ptr) {});
    // The missing six bytes complete the announced length, so the call can finish with the two
    // parts joined.
    peer->write("efghij");
    peer->flush();
    ASSERT_TRUE(processEventsUntil([&] { return reply.has_value(); }));
    EXPECT_GT(progress, beforeStall);
    EXPECT_EQ(reply->body, "abcdefghij");
}

// A loopback origin that reads a whole request (by its Content-Length) before answering with
// `status` and `answer`.
class Receiver {
public:
    Receiver() {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Bytes are gathered in one buffer for the whole server and not per socket, so
                    // a Receiver is good for a single request. The cases below build a new one
                    // each time.
                    received += socket->readAll();
                    const qsizetype end = received.indexOf("\r\n\r\n");
                    if (end < 0) return;
                    head = received.left(end);
                    static const QRegularExpression length(QStringLiteral("(?i)content-length: *(\\d+)"));
                    const auto match = length.match(QString::fromLatin1(head));
                    // A request without Content-Length counts as having no body and is answered
                    // once its headers are in.
                    const qint64 expected = match.hasMatch() ? match.captured(1).toLongLong() : 0;
                    // The 4 is the blank line between headers and body. With headers ending at 100
                    // and a length of 10, it waits until 114 bytes are there.
                    if (received.size() - end - 4 < expected) return;
                    body = received.mid(end + 4);
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                                  QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
                    socket->flush();
                    socket->disconnectFromHost();
                });
            }
        });
        _server.listen(QHostAddress::LocalHost);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/put").arg(_server.serverPort())); }

    int status = 200;
    QByteArray answer;
    // Everything that came in, headers included, even if the request was never completed.
    QByteArray received;
    QByteArray head;
    QByteArray body;

private:
    QTcpServer _server;
};

// Gives `data` in pieces of at most `piece` bytes; throws once `failAt` bytes were given.
class PieceSource final : public HttpBodySource {
public:
    // The default of -1 for failAt means the source never throws.
    PieceSource(QByteArray data, qint64 piece, qint64 failAt = -1)
        : _data(std::move(data)), _piece(piece), _failAt(failAt) {}
    qint64 size() const override { return _data.size(); }
    QByteArray read(qint64 maxBytes) override {
        // Checked before reading, so the bytes up to failAt are still handed out. With pieces of
        // 64 KiB and failAt at 1 MiB, sixteen full pieces go out and the next read throws.
        if (_failAt >= 0 && _given >= _failAt) throw Exception(QStringLiteral("The file changed."));
        // The smaller of the two limits decides the size. Past the end of the data mid() gives an
        // empty array.
        const QByteArray chunk = _data.mid(_given, qMin(maxBytes, _piece));
        _given += chunk.size();
        ++reads;
        return chunk;
    }
    int reads = 0;

private:
    QByteArray _data;
    qint64 _piece;
    qint64 _failAt;
    qint64 _given = 0;
};

// The result of one call: reply on success, otherwise failure with the transport's message, or "?"
// if the error was not an HttpTransportError.
struct Outcome {
    std::optional<HttpReply> reply;
    QString failure;
};

// Waits for the call by running the event loop. done is set by both callbacks, so a failure ends
// the wait as quickly as a reply does.
Outcome run(const std::shared_ptr<HttpCall>& call) {
    Outcome outcome;
    bool done = false;
    call->finished().then([&](const HttpReply& value) { outcome.reply = value; done = true; },
                          [&](std::exception_ptr error) {
                              try {
                                  std::rethrow_exception(error);
                              } catch (const HttpTransportError& failure) {
                                  outcome.failure = failure.message();
                              } catch (...) {
                                  outcome.failure = QStringLiteral("?");
                              }
                              done = true;
                          });
    processEventsUntil([&] { return done; });
    QCoreApplication::processEvents();
    return outcome;
}

// A streamed body reaches the origin whole, with its length declared, pulled in pieces as it
// drains, and its progress reported up to the whole length; a source that throws fails the call
// with its own message.
TEST(NetworkHttpClientStreams, SendsABodyFromASourceInPieces) {
    // The 17 extra bytes make the last piece a short one: 48 pieces of 64 KiB and then 17 bytes.
    QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, which does not divide the piece size, so a lost or
    // swapped piece changes the body.
    for (qsizetype i = 0; i < data.size(); ++i) data[i] = char(i * 131 % 251);
    struct Case {
        const char* name;
        qint64 failAt;
    };
    const Case cases[] = {{"whole", -1}, {"source fails midway", 1024 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNetworkAccessManager manager;
        NetworkHttpClient client(manager);
        Receiver origin;
        auto source = std::make_shared<PieceSource>(data, 64 * 1024, c.failAt);
        HttpRequest request;
        request.method = "PUT";
        request.url = origin.url();
        request.bodySource = source;
        const std::shared_ptr<HttpCall> call = client.send(std::move(request));
        qint64 lastSent = 0;
        qint64 lastTotal = 0;
        call->setUploadProgressHandler([&](qint64 sent, qint64 total) {
            // Progress must grow with each report, starting above zero; a repeated or falling
            // count fails here.
            EXPECT_GT(sent, lastSent);
            lastSent = sent;
            lastTotal = total;
        });
        const Outcome outcome = run(call);
        if (c.failAt < 0) {
            ASSERT_TRUE(outcome.reply.has_value()) << outcome.failure.toStdString();
            EXPECT_EQ(outcome.reply->statusCode, 200);
            // Header names may come in any case, so the headers are lowered before the search.
            EXPECT_TRUE(origin.head.toLower().contains("content-length: " + QByteArray::number(data.size())));
            // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 3 MiB
            // each.
            EXPECT_TRUE(origin.body == data);
            EXPECT_GT(source->reads, 1);
            EXPECT_EQ(lastSent, data.size());
            EXPECT_EQ(lastTotal, data.size());
        } else {
            EXPECT_FALSE(outcome.reply.has_value());
            EXPECT_EQ(outcome.failure, QStringLiteral("The file changed."));
            // The source threw after 1 MiB, so the server must hold less than the whole body, even
            // with the headers counted in.
            EXPECT_LT(origin.received.size(), data.size());
        }
    }
}

// A sink takes a 2xx body as it arrives and the reply keeps none; any other status keeps its body
// in the reply; a sink that throws ends the call with its message. The body is larger than what
// the client lets Qt hold for a sink, so a bound left on a body read only at the end would hang.
TEST(NetworkHttpClientStreams, HandsASuccessfulBodyToTheSink) {
    const QByteArray answer(3 * 1024 * 1024, 'z');
    struct Case {
        const char* name;
        int status;
        bool sinkThrows;
        bool expectReply;
        qsizetype expectSunk;
        qsizetype expectReplyBody;
    };
    // For 200 the sink gets all bytes and the reply's body stays empty; for 404 it is the other
    // way round, so an error text cannot end up in the caller's file. The -1 in the last case is
    // never compared, because that case expects no reply.
    const Case cases[] = {
        {"2xx to the sink", 200, false, true, answer.size(), 0},
        {"404 kept in the reply", 404, false, true, 0, answer.size()},
        {"a throwing sink fails the call", 200, true, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNetworkAccessManager manager;
        NetworkHttpClient client(manager);
        Receiver origin;
        origin.status = c.status;
        origin.answer = answer;
        QByteArray sunk;
        HttpRequest request;
        request.method = "GET";
        request.url = origin.url();
        request.bodySink = [&](QByteArrayView chunk) {
            // Thrown from inside the client's delivery of the body, so the client has to catch it
            // and end the call with this message.
            if (c.sinkThrows) throw Exception(QStringLiteral("The disk is full."));
            sunk += chunk;
        };
        const Outcome outcome = run(client.send(std::move(request)));
        // Stops here on a mismatch, since the branch below dereferences the reply.
        ASSERT_EQ(outcome.reply.has_value(), c.expectReply) << outcome.failure.toStdString();
        if (c.expectReply) {
            EXPECT_EQ(outcome.reply->statusCode, c.status);
            EXPECT_EQ(sunk.size(), c.expectSunk);
            EXPECT_EQ(outcome.reply->body.size(), c.expectReplyBody);
            if (c.expectSunk > 0) {
                EXPECT_TRUE(sunk == answer);
            }
        } else {
            EXPECT_EQ(outcome.failure, QStringLiteral("The disk is full."));
        }
    }
}

}  // namespace
}  // namespace trivalo::network
