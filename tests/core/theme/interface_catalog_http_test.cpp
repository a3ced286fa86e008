/*
 * Exercises HttpUiCatalogRemote over real loopback sockets while its time limit runs on a fake
 * clock. FetchFixture joins a StubServer, which plays back one canned answer, to a remote pointed
 * at it, and pollUntil turns the Qt event loop and the clock's queues together until the fetch
 * answers. A test sets the server's answer before it calls fetch, then reads a doubly optional
 * outcome: the outer level tells whether the fetch ended, the inner one whether it accepted a
 * publication. The last test swaps the stub for the development server and follows a change
 * published there.
 */
#include "core/async/completer.h"
#include "core/theme/interface_catalog_remote.h"
#include "support/dev_server.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::theme {
namespace {

using namespace std::chrono_literals;

// Real sockets answer on their own time: poll the loop (and the fake clock's queues) with a
// generous bound so that a lost answer fails the test instead of hanging it.
template <class Done>
void pollUntil(async::FakeClock& clock, Done done, const std::function<void()>& eachTurn = {}) {
    // The bound is measured in real time because the fake clock moves only when a test advances
    // it. Running out of the 20 seconds is not reported here: the loop just ends, so the caller
    // has to check that its outcome was filled.
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Socket events can queue work on the fake clock, so its queues are pumped after the
        // events of the same turn. Without the pump, a continuation waiting there would never run
        // and the loop would use up its bound.
        clock.pump();
        if (eachTurn) eachTurn();
    }
}

// A valid body, shared by the cases that must be accepted and by those refused for their status,
// headers or length, so that the body cannot be the reason for those refusals.
const QByteArray publication = R"({"schemaVersion":1,"catalogVersion":1,"revision":4,"layoutId":"solar_yellow"})";

// A loopback HTTP server that answers every request with one canned response. With `answer`
// empty it accepts and never replies.
class StubServer {
public:
    StubServer() {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                ++connections;
                // The socket is also the context object of this connection, so the handler goes
                // away with the socket. Request bytes may arrive in several pieces; nothing is
                // written until the blank line that ends the request headers has been received.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received += socket->readAll();
                    if (!received.contains("\r\n\r\n") || answer.isEmpty()) return;
                    socket->write(answer);
                    socket->flush();
                    // disconnectFromHost still sends what is waiting to be written before it
                    // closes, so the answer is not cut short. For an answer without a declared
                    // length this close is what marks the end of the body.
                    if (closeAfterAnswer) socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one and baseUrl asks the server which it
        // was.
        _server.listen(QHostAddress::LocalHost);
    }

    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort())); }

    QByteArray answer;
    bool closeAfterAnswer = true;
    // Grows over all connections in order of arrival and is not cleared, so a startsWith check
    // looks at the first request.
    QByteArray received;
    int connections = 0;

private:
    // Declared last and therefore destroyed first, together with the sockets it owns, while the
    // fields their handlers use still exist.
    QTcpServer _server;
};

// Builds a whole HTTP/1.1 answer. An empty contentType leaves that header out, and declareLength
// set to false leaves out Content-Length, so the client learns the body's size only when the
// connection closes; such an answer needs closeAfterAnswer to stay true.
QByteArray response(const QByteArray& status, const QByteArray& contentType, const QByteArray& body,
                    bool declareLength = true) {
    QByteArray text = "HTTP/1.1 " + status + "\r\n";
    if (!contentType.isEmpty()) text += "Content-Type: " + contentType + "\r\n";
    if (declareLength) text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n" + body;
    return text;
}

struct FetchFixture {
    async::FakeClock clock;
    StubServer server;
    // Built from the two members above it, so the order of declaration matters: the server is
    // already listening when baseUrl is read, and the clock outlives the remote that refers to it.
    HttpUiCatalogRemote remote{server.baseUrl(), [] { return std::make_unique<QNetworkAccessManager>(); }, clock};

    // Runs the real network and the fake clock's queues until the fetch answers.
    std::optional<std::optional<UiCatalogSelection>> fetch(std::chrono::milliseconds advanceAfterStart = 0ms) {
        // Empty means that the fetch has not ended; holding an empty optional means that it ended
        // without a usable publication. Tests assert the outer level before they look at the inner
        // one.
        std::optional<std::optional<UiCatalogSelection>> outcome;
        async::toFuture(remote.fetch()).then([&outcome](const std::optional<UiCatalogSelection>& value) {
            outcome = value;
        });
        pollUntil(clock, [&outcome] { return outcome.has_value(); }, [this, advanceAfterStart] {
            // Time moves only once the request has reached the server, so an expiring limit shows
            // silence after a request and not a slow connection. From then on the clock is
            // advanced on each turn until the fetch answers.
            if (advanceAfterStart > 0ms && server.received.contains("\r\n\r\n")) clock.advance(advanceAfterStart);
        });
        return outcome;
    }
};

TEST(HttpUiCatalogRemoteTest, AsksForTheBrandedPublicationAsJson) {
    FetchFixture f;
    f.server.answer = response("200 OK", "application/json; charset=utf-8", publication);
    const auto outcome = f.fetch();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ((*outcome)->revision, 4);
    EXPECT_EQ((*outcome)->layoutId, TrivaloUiLayout::solarYellow);
    EXPECT_TRUE(f.server.received.startsWith("GET /api/ui-catalog/active?includeAssistantBrand=1 HTTP/1.1\r\n"));
    // Header names are case-insensitive in HTTP, so the request is lowered before the search.
    EXPECT_TRUE(f.server.received.toLower().contains("\r\naccept: application/json\r\n"));
}

TEST(HttpUiCatalogRemoteTest, EndpointKeepsTheBasePathAndReplacesQueryAndFragment) {
    struct Case {
        const char* base;
        const char* endpoint;
    };
    // Trailing slashes are dropped, and a base without a path gets /api. A base with a path keeps
    // it in place of /api: "/edge//?x=1#top" loses its slashes, query and fragment and becomes
    // "/edge/ui-catalog/active" with the endpoint's own query.
    const Case cases[] = {
        {"https://api.example", "https://api.example/api/ui-catalog/active?includeAssistantBrand=1"},
        {"https://api.example/", "https://api.example/api/ui-catalog/active?includeAssistantBrand=1"},
        {"https://api.example/edge//?x=1#top", "https://api.example/edge/ui-catalog/active?includeAssistantBrand=1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HttpUiCatalogRemote::endpointFor(QUrl(QString::fromLatin1(c.base))).toString(),
                  QString::fromLatin1(c.endpoint))
            << c.base;
    }
}

TEST(HttpUiCatalogRemoteTest, RefusesAnswersThatAreNotTheBackendsOwnJson) {
    QByteArray padded = publication;
    // Spaces after the closing brace keep the JSON valid while bringing the body to exactly 4,096
    // bytes, the largest size accepted; one more space makes 4,097.
    padded += QByteArray(4096 - padded.size(), ' ');
    struct Case {
        const char* what;
        QByteArray answer;
        bool accepted;
    };
    // Most refused cases differ from an acceptable answer in one respect, so each names the rule
    // it tests. The size limit is tried both with a Content-Length, which gives the size away in
    // advance, and without one, where the bytes have to be counted as they come. In the malformed
    // case, left(20) ends just after the opening quote of catalogVersion, so the two bad bytes
    // land inside that name.
    const Case cases[] = {
        {"text/json", response("200 OK", "text/json", publication), false},
        {"no content type", response("200 OK", "", publication), false},
        {"a 301", response("301 Moved Permanently", "application/json", publication) , false},
        {"a 302 with a location",
         "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
         "Connection: close\r\n\r\n",
         false},
        {"a 500", response("500 Internal Server Error", "application/json", publication), false},
        {"a declared length over the limit", response("200 OK", "application/json", padded + " "), false},
        {"4,096 bytes without a declared length", response("200 OK", "application/json", padded, false), true},
        {"4,097 bytes without a declared length", response("200 OK", "application/json", padded + " ", false), false},
        {"malformed UTF-8", response("200 OK", "application/json", publication.left(20) + "\xff\xfe" + publication.mid(20)),
         false},
        {"an invalid publication",
         response("200 OK", "application/json",
                  R"({"schemaVersion":1,"catalogVersion":1,"revision":4,"layoutId":"neon"})"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FetchFixture f;
        f.server.answer = c.answer;
        const auto outcome = f.fetch();
        ASSERT_TRUE(outcome.has_value()) << "the fetch never answered";
        EXPECT_EQ(outcome->has_value(), c.accepted);
        // Only a redirect could lead elsewhere. An answer that ends with the connection may be
        // asked for again by Qt's own transport when the close races the read; that is harmless.
        const bool redirect = c.answer.startsWith("HTTP/1.1 3");
        if (redirect) EXPECT_EQ(f.server.connections, 1) << "a redirect must not be followed";
    }
}

// Qt's warnings about replies, for as long as it lives.
class NetworkWarnings {
public:
    // Qt has one message handler per process. The previous one is kept and put back by the
    // destructor; in between, messages go to record alone and are not printed.
    NetworkWarnings() { _previous = qInstallMessageHandler(&NetworkWarnings::record); }
    ~NetworkWarnings() { qInstallMessageHandler(_previous); }
    // The handler is a plain function pointer without an object to write to, so the lines live in
    // a static list. It outlasts each instance, and a test has to clear it before it starts
    // counting.
    static QStringList& seen() {
        static QStringList lines;
        return lines;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && message.contains(u"QNetworkReply")) seen() << message;
    }
    QtMessageHandler _previous = nullptr;
};

TEST(HttpUiCatalogRemoteTest, ARefusedAnswerEndsWithoutANetworkWarning) {
    const QByteArray missing = R"({"error":{"code":"not_found"}})";
    // The first answer announces keep-alive and the others close, so a refusal is tried with both
    // kinds of connection. The last is refused for its content type although its status and body
    // are fine.
    const QByteArray refused[] = {
        "HTTP/1.1 404 Not Found\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
            QByteArray::number(missing.size()) + "\r\nConnection: keep-alive\r\n\r\n" + missing,
        response("404 Not Found", "application/json", missing),
        response("500 Internal Server Error", "application/json", publication),
        response("200 OK", "text/html", publication),
    };
    for (const QByteArray& answer : refused) {
        SCOPED_TRACE(answer.left(answer.indexOf('\r')).toStdString());
        NetworkWarnings warnings;
        NetworkWarnings::seen().clear();
        FetchFixture f;
        f.server.answer = answer;
        // With the socket left open by the server, the end of the fetch cannot come from the
        // server hanging up.
        f.server.closeAfterAnswer = false;
        const auto outcome = f.fetch();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->has_value());
        // The fetch may answer before Qt has finished with the reply, so the loop gets ten more
        // turns in which a late warning could still appear before the list is read.
        for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(NetworkWarnings::seen().isEmpty()) << NetworkWarnings::seen().join(u'\n').toStdString();
    }
}

TEST(HttpUiCatalogRemoteTest, GivesUpAfterFiveSecondsOfSilence) {
    FetchFixture f;  // the server accepts and never answers
    // Each advance covers the whole limit, so the fetch times out on the fake clock soon after its
    // request arrives and the test does not wait the real time.
    const auto outcome = f.fetch(HttpUiCatalogRemote::fetchLimit);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value());
}

TEST(HttpUiCatalogRemoteTest, AnUnreachableServerYieldsNothing) {
    async::FakeClock clock;
    QUrl closedPort;
    {
        // Listening for a moment yields a port number that the system had free. The probe is
        // destroyed at the end of the block, so nothing of this test listens there when the remote
        // connects.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        closedPort = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
    }
    HttpUiCatalogRemote remote{closedPort, [] { return std::make_unique<QNetworkAccessManager>(); }, clock};
    std::optional<std::optional<UiCatalogSelection>> outcome;
    async::toFuture(remote.fetch()).then([&outcome](const std::optional<UiCatalogSelection>& value) { outcome = value; });
    pollUntil(clock, [&outcome] { return outcome.has_value(); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value());
}

// The development backend's publication is one the app reads, and it follows the control route:
// what a demo run publishes there becomes the app default at the next start.
TEST(HttpUiCatalogRemoteTest, ReadsTheDevelopmentBackendsPublicationAsItChanges) {
    trivalo::testing::DevServer server;
    async::FakeClock clock;
    HttpUiCatalogRemote remote{server.baseUrl(), [] { return std::make_unique<QNetworkAccessManager>(); }, clock};
    auto fetch = [&] {
        std::optional<std::optional<UiCatalogSelection>> outcome;
        async::toFuture(remote.fetch()).then([&outcome](const std::optional<UiCatalogSelection>& value) {
            outcome = value;
        });
        pollUntil(clock, [&outcome] { return outcome.has_value(); });
        // Folds "never answered" into "no publication": either way the caller's has_value
        // assertion fails.
        return outcome.value_or(std::nullopt);
    };

    const auto initial = fetch();
    ASSERT_TRUE(initial.has_value());
    EXPECT_EQ(initial->revision, 0);
    EXPECT_EQ(initial->layoutId, TrivaloUiLayout::panoramaDark);
    EXPECT_FALSE(initial->assistantBrand.has_value());

    // The control route takes no revision. The server counts it up itself, from 0 to 1, and that
    // makes the new publication newer than the first.
    const auto changed = server.control(
        "POST", QStringLiteral("/__dev/ui-catalog"),
        {{"layoutId", "midnight_emerald"}, {"assistantBrand", {{"appName", "Trivalo"}, {"assistantName", "Guia"}}}});
    ASSERT_EQ(changed.status, 200);
    const auto published = fetch();
    ASSERT_TRUE(published.has_value());
    EXPECT_EQ(published->revision, 1);
    EXPECT_EQ(published->layoutId, TrivaloUiLayout::midnightEmerald);
    ASSERT_TRUE(published->assistantBrand.has_value());
    EXPECT_EQ(published->assistantBrand->assistantName, QStringLiteral("Guia"));
    EXPECT_TRUE(published->isNewerThan(*initial));
}

}  // namespace
}  // namespace trivalo::theme
