#include "core/network/network_http_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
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
                    QByteArray& text = _pending[socket];
                    text += socket->readAll();
                    if (!text.contains("\r\n\r\n")) return;
                    requests.append(text);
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
        _server.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
    }

    QUrl redirectTo;
    QList<QByteArray> requests;

private:
    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _pending;
};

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
    processEventsUntil([&] { return quiet.elapsed() > 200; });
    EXPECT_EQ(progress, beforeStall);
    EXPECT_FALSE(call->isFinished());

    std::optional<HttpReply> reply;
    call->finished().then([&](const HttpReply& value) { reply = value; }, [](std::exception_ptr) {});
    peer->write("efghij");
    peer->flush();
    ASSERT_TRUE(processEventsUntil([&] { return reply.has_value(); }));
    EXPECT_GT(progress, beforeStall);
    EXPECT_EQ(reply->body, "abcdefghij");
}

}  // namespace
}  // namespace trivalo::network
