/*
 * Tests the address check videoOrigin and the local video relay between a raw player connection
 * and a fake backend. Both sides use real loopback sockets, while time limits run on a fake clock,
 * so waiting means turning the Qt event loop and pumping the clock together. RelayFixture holds
 * the token, the refresh answers and the session flag in fields that the relay reads through
 * callbacks; a test changes them in the middle of a request to make the session end or the token
 * renew at a chosen moment.
 */
#include "shared/media/data/relay/trivalo_video_source.h"

#include "base/json_reading.h"
#include "core/async/completer.h"
#include "relay_test_player.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

namespace trivalo::media {
namespace {

using namespace std::chrono_literals;

// The three path forms that videoOrigin accepts. The post id is in upper case, so the check must
// take hexadecimal digits of either case and keep them as written.
const QString channelMedia =
    QStringLiteral("/api/v1/channels/0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d/posts/AABBCCDD-EEFF-0011-2233-445566778899/media");
const QString statusMedia = QStringLiteral("/api/v1/statuses/0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d/media");
const QString communityMedia = QStringLiteral("/api/v1/communities/posts/0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d/media");

// Real sockets answer on their own time: run the loop and the fake clock's queues until `done`,
// with a bound that turns a lost answer into a failure instead of a hang.
template <class Done>
bool pollUntil(async::FakeClock& clock, Done done) {
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.pump();
    }
    // Asked once more after the loop, so the result is right both when the condition came true and
    // when the 20 real seconds ran out.
    return done();
}

void settle(async::FakeClock& clock, int turns = 60) {
    // For moments with no condition to poll, such as checking that something has not happened: it
    // turns the loop a fixed number of times and then goes on.
    for (int turn = 0; turn < turns; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        clock.pump();
    }
}

QByteArray response(const QByteArray& status, const QList<QByteArray>& fields, const QByteArray& body = {}) {
    QByteArray text = "HTTP/1.1 " + status + "\r\n";
    for (const QByteArray& field : fields) text += field + "\r\n";
    // The close is announced in the head, so a body without a Content-Length simply ends with the
    // connection.
    return text + "Connection: close\r\n\r\n" + body;
}

QByteArray partial(int64_t start, const QByteArray& body, int64_t total) {
    // Builds a 206 whose range matches its body. partial(200, 100 bytes, 1000) gives "bytes
    // 200-299/1000" and a Content-Length of 100; the end is inclusive, hence the - 1.
    return response("206 Partial Content",
                    {"Content-Type: video/mp4", "Accept-Ranges: bytes",
                     "Content-Range: bytes " + QByteArray::number(start) + "-" +
                         QByteArray::number(start + body.size() - 1) + "/" + QByteArray::number(total),
                     "Content-Length: " + QByteArray::number(body.size())},
                    body);
}

// The backend: answers each request with the next canned text (the last one repeats). An empty
// text answers nothing until the test writes to the connection itself.
class FakeUpstream {
public:
    FakeUpstream() {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                sockets.append(socket);
                // One buffer per connection, kept alive by the handler's copy of the pointer. A
                // request may arrive in pieces and is recorded once its blank line is there.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    requests.append(buffer->left(end + 4));
                    buffer->remove(0, end + 4);
                    // With two or more answers the first is used up; the last one stays and
                    // repeats. An empty list gives an empty text, which is treated like the silent
                    // answer.
                    const QByteArray answer = answers.size() > 1 ? answers.takeFirst() : answers.value(0);
                    if (answer.isEmpty()) return;
                    socket->write(answer);
                    // Qt sends what is still waiting to be written before it closes, so the answer
                    // goes out whole.
                    socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one and several fixtures can live side by
        // side.
        _server.listen(QHostAddress::LocalHost);
    }

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort())); }

    // A request's header field (names compared in lower case), none when absent.
    static std::optional<QByteArray> field(const QByteArray& request, const QByteArray& name) {
        for (const QByteArray& line : request.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            // The request line normally has no colon and is passed over. `name` must be given in
            // lower case, since only the line's own name is converted.
            if (colon > 0 && line.left(colon).trimmed().toLower() == name) return line.mid(colon + 1).trimmed();
        }
        return std::nullopt;
    }

    QList<QByteArray> answers;
    QList<QByteArray> requests;
    // Guarded pointers in order of connection: they turn null once a socket is deleted, so a test
    // can ask about a connection that may be gone.
    QList<QPointer<QTcpSocket>> sockets;

private:
    QTcpServer _server;
};

struct RelayFixture {
    async::FakeClock clock;
    FakeUpstream upstream;
    // The access token as the relay sees it; empty means signed out.
    std::optional<QString> token = QStringLiteral("first-token");
    // One entry is taken per refresh. An entry without a value, or an empty queue, means there was
    // nothing to renew.
    std::deque<std::optional<QString>> refreshes;
    int refreshCalls = 0;
    // While set, a refresh waits for the test to complete it.
    std::optional<async::Completer<void>> refreshGate;
    bool current = true;
    std::shared_ptr<TrivaloVideoSource> source;

    explicit RelayFixture(const QString& mediaPath = channelMedia + QStringLiteral("?quality=720")) {
        // The callbacks capture this fixture and read its fields at each call, so a test may
        // change token or current after the relay is open. The constructor returns with `source`
        // set unless the poll ran out of time.
        auto opening = async::toFuture(TrivaloVideoSource::relay(
            videoOrigin(upstream.base(), mediaPath), [this] { return token; }, [this] { return refresh(); },
            [this] { return current; }, clock));
        opening.then([this](const std::shared_ptr<TrivaloVideoSource>& opened) { source = opened; });
        pollUntil(clock, [this] { return source != nullptr; });
    }

    ~RelayFixture() {
        // The close is started and the loop turned while the clock and the backend still exist,
        // because the relay's callbacks point into this object.
        if (source) async::toFuture(source->close());
        settle(clock, 10);
    }

    QCoro::Task<std::optional<QString>> refresh() {
        // Counted before the gate, so a test can see that a refresh has begun while it is still
        // held. The token changes only after the gate opens, and a refresh without a result leaves
        // the old token in place.
        ++refreshCalls;
        if (refreshGate) co_await refreshGate->future();
        std::optional<QString> next = refreshes.empty() ? std::nullopt : refreshes.front();
        if (!refreshes.empty()) refreshes.pop_front();
        if (next) token = next;
        co_return next;
    }

    LocalAnswer exchange(const QByteArray& request) {
        PlayerConnection player(source->uri(), request);
        // Returns after the relay has closed the connection; the player is local, so a request
        // that ran out of time is dropped here.
        pollUntil(clock, [&player] { return player.closed(); });
        return player.answer();
    }
};

TEST(VideoOriginTest, AcceptsTheThreeMediaFormsAndRefusesEverythingElse) {
    struct Case {
        const char* base;
        QString path;
        QString expected;  // empty: refused
    };
    const QString uuid = QStringLiteral("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
    // An accepted path is joined to the base's scheme, host and port alone, which is why "/base/"
    // is missing from the second result. Plain http passes for the three loopback names and ftp
    // does not even there. uuid.left(35) is one character short of an id.
    const Case cases[] = {
        {"https://api.example", statusMedia, "https://api.example/api/v1/statuses/0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d/media"},
        {"https://api.example/base/", channelMedia + "?quality=720",
         "https://api.example/api/v1/channels/0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d/posts/"
         "AABBCCDD-EEFF-0011-2233-445566778899/media?quality=720"},
        {"http://127.0.0.1:8080", communityMedia + "?quality=360",
         "http://127.0.0.1:8080/api/v1/communities/posts/0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d/media?quality=360"},
        {"http://localhost:3000", statusMedia, "http://localhost:3000/api/v1/statuses/" + uuid + "/media"},
        {"http://[::1]:3000", statusMedia, "http://[::1]:3000/api/v1/statuses/" + uuid + "/media"},
        // A quality only where the backend transcodes, and only the two it makes.
        {"https://api.example", statusMedia + "?quality=720", {}},
        {"https://api.example", channelMedia + "?quality=1080", {}},
        {"https://api.example", channelMedia + "?quality=720&x=1", {}},
        {"https://api.example", channelMedia + "?size=720", {}},
        // Nothing but the media forms: no other route, no traversal, no other host.
        {"https://api.example", QStringLiteral("/api/v1/statuses/") + uuid + "/media/../../users", {}},
        {"https://api.example", QStringLiteral("/api/v1/statuses/") + uuid, {}},
        {"https://api.example", QStringLiteral("/api/v1/statuses/") + uuid.left(35) + "/media", {}},
        {"https://api.example", QStringLiteral("//evil.example/api/v1/statuses/") + uuid + "/media", {}},
        {"https://api.example", QStringLiteral("https://evil.example/api/v1/statuses/") + uuid + "/media", {}},
        // The bearer never travels in clear off this machine, the emulator's host alias included.
        {"http://10.0.2.2:3000", statusMedia, {}},
        {"http://api.example", statusMedia, {}},
        {"ftp://127.0.0.1", statusMedia, {}},
    };
    for (const Case& c : cases) {
        const QUrl base(QString::fromLatin1(c.base));
        if (!c.expected.isEmpty()) {
            // The whole address is compared, so an id rewritten to lower case or a lost quality
            // would show.
            EXPECT_EQ(videoOrigin(base, c.path).toString(), c.expected) << c.base << " " << c.path.toStdString();
            continue;
        }
        try {
            videoOrigin(base, c.path);
            ADD_FAILURE() << "accepted " << c.base << " " << c.path.toStdString();
        } catch (const formatting::FormatException& error) {
            EXPECT_EQ(error.message(), relay_texts::invalidVideoAddress);
        }
    }
}

TEST(TrivaloVideoSourceTest, LocalAddressIsLoopbackWithAnUnguessablePathAndNoHeaders) {
    RelayFixture a;
    RelayFixture b;
    ASSERT_TRUE(a.source && b.source);
    EXPECT_EQ(a.source->uri().scheme(), "http");
    EXPECT_EQ(a.source->uri().host(), "127.0.0.1");
    EXPECT_GT(a.source->uri().port(), 0);
    // A path such as "/<32 characters>/video.mp4" splits into an empty part, the secret and the
    // file name, which makes three parts.
    const QStringList parts = a.source->uri().path().split('/');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[1].size(), 32);
    EXPECT_EQ(parts[2], "video.mp4");
    // Two relays opened for the same media must not share a path, otherwise one address would give
    // away the other.
    EXPECT_NE(a.source->uri().path(), b.source->uri().path());
    // The player gets no header to send, since the relay adds the bearer on the backend side.
    EXPECT_TRUE(a.source->httpHeaders().isEmpty());
    EXPECT_EQ(a.source->buffered(), 0.0);
}

TEST(TrivaloVideoSourceTest, RefusesBeforeContactingTheBackend) {
    struct Case {
        const char* what;
        // Built from the address because port and path exist only once the relay is open.
        std::function<QByteArray(const QUrl&)> request;
        int status;
    };
    const auto withPath = [](const QByteArray& path) {
        return [path](const QUrl& uri) {
            return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(uri.port()) + "\r\n\r\n";
        };
    };
    // A wrong path, host or method gives 404, as if nothing were there. A Range field that is not
    // one simple byte range, or that comes twice, gives 416, and text that is no HTTP request
    // gives 400. The last case has no fixed status, marked by -1.
    const Case cases[] = {
        {"query", [](const QUrl& uri) { return "GET " + uri.path().toLatin1() + "?quality=720 HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(uri.port()) + "\r\n\r\n"; }, 404},
        {"host localhost", [](const QUrl& uri) { return "GET " + uri.path().toLatin1() + " HTTP/1.1\r\nHost: localhost:" + QByteArray::number(uri.port()) + "\r\n\r\n"; }, 404},
        {"no host", [](const QUrl& uri) { return "GET " + uri.path().toLatin1() + " HTTP/1.1\r\n\r\n"; }, 404},
        {"other path", withPath("/guess/video.mp4"), 404},
        {"absolute target", [](const QUrl& uri) { return "GET " + uri.toEncoded() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(uri.port()) + "\r\n\r\n"; }, 404},
        {"post", [](const QUrl& uri) { return playerRequest(uri, "POST"); }, 404},
        {"lower-case get", [](const QUrl& uri) { return playerRequest(uri, "get"); }, 404},
        {"two ranges", [](const QUrl& uri) { return playerRequest(uri, "GET", {"Range: bytes=0-1,5-9"}); }, 416},
        {"13-digit start", [](const QUrl& uri) { return playerRequest(uri, "GET", {"Range: bytes=1234567890123-"}); }, 416},
        {"range unit", [](const QUrl& uri) { return playerRequest(uri, "GET", {"Range: items=0-1"}); }, 416},
        {"range twice", [](const QUrl& uri) { return playerRequest(uri, "GET", {"Range: bytes=0-", "Range: bytes=5-"}); }, 416},
        {"not http", [](const QUrl&) { return QByteArray("hello\r\n\r\n"); }, 400},
        // Closed with unread bytes, the answer may not reach the player: only the end counts.
        {"oversized head", [](const QUrl& uri) { return playerRequest(uri, "GET", {"X-Pad: " + QByteArray(20000, 'a')}); }, -1},
    };
    for (const Case& c : cases) {
        RelayFixture f;
        // The backend would gladly answer with a body, so an empty body and an empty request list
        // show that the relay refused by itself.
        f.upstream.answers = {partial(0, "abc", 3)};
        const LocalAnswer answer = f.exchange(c.request(f.source->uri()));
        EXPECT_TRUE(answer.closed) << c.what;
        if (c.status > 0) {
            EXPECT_EQ(answer.status, c.status) << c.what;
        }
        EXPECT_TRUE(answer.body.isEmpty()) << c.what;
        EXPECT_TRUE(f.upstream.requests.isEmpty()) << c.what;
    }

    RelayFixture ended;
    // An ended session is answered like an unknown address, with 404, while a running session
    // without a token gives 401. Neither reaches the backend.
    ended.current = false;
    EXPECT_EQ(ended.exchange(playerRequest(ended.source->uri())).status, 404);
    RelayFixture signedOut;
    signedOut.token.reset();
    EXPECT_EQ(signedOut.exchange(playerRequest(signedOut.source->uri())).status, 401);
    EXPECT_TRUE(ended.upstream.requests.isEmpty());
    EXPECT_TRUE(signedOut.upstream.requests.isEmpty());
}

TEST(TrivaloVideoSourceTest, SendsTheOriginWithTheBearerAndOnlyThePlayersRange) {
    // An open range, a suffix range, a closed range and no range at all; the last must reach the
    // backend without a Range field, not with an empty one.
    for (const QByteArray& range : {QByteArray("bytes=0-"), QByteArray("bytes=-500"), QByteArray("bytes=7-9"), QByteArray()}) {
        RelayFixture f;
        // The canned answer does not fit the ranges asked for; only the request that reaches the
        // backend matters here.
        f.upstream.answers = {partial(0, "abc", 3)};
        QList<QByteArray> fields{"User-Agent: player/1", "Cookie: a=b", "Authorization: Bearer forged",
                                 "Accept-Encoding: gzip", "X-Forwarded-For: 10.0.0.1"};
        if (!range.isEmpty()) fields.append("Range: " + range);
        f.exchange(playerRequest(f.source->uri(), "GET", fields));
        ASSERT_EQ(f.upstream.requests.size(), 1) << range.constData();
        const QByteArray sent = f.upstream.requests.front();
        EXPECT_TRUE(sent.startsWith("GET " + channelMedia.toLatin1() + "?quality=720 HTTP/1.1\r\n")) << sent.constData();
        // The relay's own bearer replaces the forged one that the player sent.
        EXPECT_EQ(FakeUpstream::field(sent, "authorization"), QByteArray("Bearer first-token"));
        // With "identity" the backend does not compress, so byte offsets and lengths keep
        // referring to the file itself.
        EXPECT_EQ(FakeUpstream::field(sent, "accept-encoding"), QByteArray("identity"));
        EXPECT_EQ(FakeUpstream::field(sent, "range"), range.isEmpty() ? std::nullopt : std::optional(range));
        EXPECT_EQ(FakeUpstream::field(sent, "cookie"), std::nullopt);
        EXPECT_EQ(FakeUpstream::field(sent, "x-forwarded-for"), std::nullopt);
        EXPECT_NE(FakeUpstream::field(sent, "user-agent"), QByteArray("player/1"));
    }
}

TEST(TrivaloVideoSourceTest, AnswersTheBackendsAnswerOrRefusesIt) {
    struct Case {
        const char* what;
        QByteArray upstream;
        int status;
        QByteArray body;
        QMap<QByteArray, QByteArray> fields;  // besides these, none of the backend's
    };
    const QByteArray clip = "0123456789";
    // A 200 is passed on even though a range was asked for, and its media type is compared without
    // regard to case or parameters. A 206 needs exactly one readable Content-Range, otherwise the
    // player could not place the bytes. Types other than video give 415; 403, 404 and 416 keep
    // their status, while redirects, 304 and 500 become 502. Refusals carry no body, so "oops!"
    // does not get through.
    const Case cases[] = {
        {"partial", partial(0, clip, 10), 206, clip,
         {{"content-type", "video/mp4"}, {"accept-ranges", "bytes"}, {"content-range", "bytes 0-9/10"},
          {"content-length", "10"}, {"cache-control", "private, no-store"}}},
        {"whole, quicktime with parameters",
         response("200 OK", {"Content-Type: video/QuickTime; codecs=avc1", "Content-Length: 10", "Set-Cookie: s=1", "ETag: \"x\""}, clip),
         200, clip,
         {{"content-type", "video/QuickTime; codecs=avc1"}, {"content-length", "10"}, {"cache-control", "private, no-store"}}},
        {"partial without range", response("206 Partial Content", {"Content-Type: video/mp4", "Content-Length: 10"}, clip), 502, {}, {}},
        {"partial with two ranges",
         response("206 Partial Content", {"Content-Type: video/mp4", "Content-Range: bytes 0-1,3-4/10", "Content-Length: 4"}, "0134"), 502, {}, {}},
        {"number too large",
         response("206 Partial Content", {"Content-Type: video/mp4", "Content-Range: bytes 0-9/99999999999999999999999", "Content-Length: 10"}, clip),
         502, {}, {}},
        {"web page", response("200 OK", {"Content-Type: text/html", "Content-Length: 10"}, clip), 415, {}, {}},
        {"no type", response("200 OK", {"Content-Length: 10"}, clip), 415, {}, {}},
        {"redirect", response("302 Found", {"Location: http://127.0.0.1:1/elsewhere", "Content-Length: 0"}), 502, {}, {}},
        {"not found", response("404 Not Found", {"Content-Length: 0"}), 404, {}, {}},
        {"forbidden", response("403 Forbidden", {"Content-Length: 0"}), 403, {}, {}},
        {"range not satisfiable", response("416 Range Not Satisfiable", {"Content-Range: bytes */10", "Content-Length: 0"}), 416, {},
         {{"content-range", "bytes */10"}}},
        {"server error", response("500 Internal Server Error", {"Content-Length: 5"}, "oops!"), 502, {}, {}},
        {"not modified", response("304 Not Modified", {}), 502, {}, {}},
    };
    for (const Case& c : cases) {
        RelayFixture f;
        f.upstream.answers = {c.upstream};
        const LocalAnswer answer = f.exchange(playerRequest(f.source->uri(), "GET", {"Range: bytes=0-"}));
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(answer.body, c.body) << c.what;
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it) {
            EXPECT_EQ(answer.fields.value(it.key()), it.value()) << c.what << " " << it.key().constData();
        }
        // Backend fields outside the relay's own selection must not reach the player, whatever the
        // status.
        for (const QByteArray name : {"set-cookie", "etag", "location"}) EXPECT_FALSE(answer.fields.contains(name)) << c.what;
        EXPECT_EQ(f.upstream.requests.size(), 1) << c.what << ": a redirect is not followed, nothing is retried";
    }
}

TEST(TrivaloVideoSourceTest, HeadIsRelayedAsHeadWithoutABody) {
    RelayFixture f;
    f.upstream.answers = {response("200 OK", {"Content-Type: video/mp4", "Content-Length: 4096", "Accept-Ranges: bytes"})};
    const LocalAnswer answer = f.exchange(playerRequest(f.source->uri(), "HEAD"));
    ASSERT_EQ(f.upstream.requests.size(), 1);
    EXPECT_TRUE(f.upstream.requests.front().startsWith("HEAD "));
    EXPECT_EQ(answer.status, 200);
    // The length describes the file although no body follows, so the relay must not wait for 4096
    // bytes and must not count them as buffered.
    EXPECT_EQ(answer.fields.value("content-length"), "4096");
    EXPECT_EQ(answer.fields.value("accept-ranges"), "bytes");
    EXPECT_TRUE(answer.body.isEmpty());
    EXPECT_EQ(f.source->buffered(), 0.0);
}

TEST(TrivaloVideoSourceTest, RenewsTheTokenOnceAfterA401) {
    const QByteArray refused = response("401 Unauthorized", {"Content-Length: 0"});
    struct Case {
        const char* what;
        QList<QByteArray> upstream;
        std::deque<std::optional<QString>> refreshes;
        bool sessionEndsDuringRefresh;
        int status;
        int requests;
    };
    // A 401 leads to one refresh and at most one repeated request. Without a new token, or when
    // the session ends in the meantime, the player gets the 401 and the backend sees no second
    // request. In "refused again" the second 401 is final: "third-token" stays unused and the
    // refresh count is still 1.
    const Case cases[] = {
        {"renewed", {refused, partial(0, "abc", 3)}, {QStringLiteral("second-token")}, false, 206, 2},
        {"nothing to renew", {refused, partial(0, "abc", 3)}, {std::nullopt}, false, 401, 1},
        {"session ended meanwhile", {refused, partial(0, "abc", 3)}, {QStringLiteral("second-token")}, true, 401, 1},
        {"refused again", {refused, refused}, {QStringLiteral("second-token"), QStringLiteral("third-token")}, false, 401, 2},
    };
    for (const Case& c : cases) {
        RelayFixture f;
        f.upstream.answers = c.upstream;
        f.refreshes = c.refreshes;
        // The gate holds the refresh open, which gives the test a moment to end the session
        // between the first answer and the new token.
        if (c.sessionEndsDuringRefresh) f.refreshGate.emplace();
        PlayerConnection player(f.source->uri(), playerRequest(f.source->uri()));
        if (c.sessionEndsDuringRefresh) {
            // The refresh answers a token, but by then the session is over.
            pollUntil(f.clock, [&] { return f.refreshCalls > 0; });
            // The session ends before the gate opens. In the opposite order the relay could repeat
            // the request before it learned of the end.
            f.current = false;
            f.refreshGate->complete();
        }
        pollUntil(f.clock, [&] { return player.closed(); });
        const LocalAnswer answer = player.answer();
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(f.refreshCalls, 1) << c.what;
        ASSERT_EQ(f.upstream.requests.size(), c.requests) << c.what;
        EXPECT_EQ(FakeUpstream::field(f.upstream.requests.front(), "authorization"), QByteArray("Bearer first-token"));
        // The repeated request must carry the new token; sending the old one again would only earn
        // another 401.
        if (c.requests == 2) {
            EXPECT_EQ(FakeUpstream::field(f.upstream.requests.back(), "authorization"), QByteArray("Bearer second-token"))
                << c.what;
        }
    }
}

TEST(TrivaloVideoSourceTest, SessionThatEndsWhileTheBackendAnswersGets403) {
    RelayFixture f;
    // An empty answer keeps the backend silent, so the test can end the session first and write
    // the answer itself afterwards.
    f.upstream.answers = {QByteArray()};
    PlayerConnection player(f.source->uri(), playerRequest(f.source->uri()));
    pollUntil(f.clock, [&] { return f.upstream.requests.size() == 1; });
    f.current = false;
    f.upstream.sockets.front()->write(partial(0, "abc", 3));
    pollUntil(f.clock, [&] { return player.closed(); });
    // The request was already under way when the session ended, hence 403. A session that ended
    // before the request gives 404, and one that ends during a refresh gives 401.
    EXPECT_EQ(player.answer().status, 403);
    EXPECT_TRUE(player.answer().body.isEmpty());
}

TEST(TrivaloVideoSourceTest, EndedSessionCutsTheTransferAtTheNextChunk) {
    RelayFixture f;
    f.upstream.answers = {QByteArray()};
    PlayerConnection player(f.source->uri(), playerRequest(f.source->uri()));
    pollUntil(f.clock, [&] { return f.upstream.requests.size() == 1; });
    QTcpSocket* backend = f.upstream.sockets.front();
    backend->write(response("200 OK", {"Content-Type: video/mp4", "Content-Length: 8"}, "1234"));
    // Half of the announced 8 bytes has reached the player before the session ends, so the head
    // with its 200 is already out.
    pollUntil(f.clock, [&] { return player.answer().body == "1234"; });

    f.current = false;
    // The relay checks the session when a chunk arrives, so this write is what triggers the cut,
    // and its bytes must not be passed on.
    backend->write("5678");
    pollUntil(f.clock, [&] { return player.closed(); });
    EXPECT_EQ(player.answer().status, 200);
    EXPECT_EQ(player.answer().body, "1234");
    EXPECT_EQ(f.exchange(playerRequest(f.source->uri())).status, 404);
    EXPECT_EQ(f.upstream.requests.size(), 1);
}

TEST(TrivaloVideoSourceTest, DroppedPlayerCancelsTheBackendRead) {
    RelayFixture f;
    f.upstream.answers = {QByteArray()};
    PlayerConnection player(f.source->uri(), playerRequest(f.source->uri()));
    pollUntil(f.clock, [&] { return f.upstream.requests.size() == 1; });
    QPointer<QTcpSocket> backend = f.upstream.sockets.front();
    // Just 4 of 1000000 announced bytes are sent, so the backend connection has no reason of its
    // own to end.
    backend->write(response("200 OK", {"Content-Type: video/mp4", "Content-Length: 1000000"}, "1234"));
    pollUntil(f.clock, [&] { return player.received() > 0; });
    player.drop();
    // Either a deleted socket or one that has left the connected state shows that the relay let go
    // of the backend.
    EXPECT_TRUE(pollUntil(f.clock, [&] { return !backend || backend->state() != QAbstractSocket::ConnectedState; }));
}

TEST(TrivaloVideoSourceTest, TimeLimitsRunOnTheInjectedClock) {
    struct Case {
        const char* what;
        QByteArray head;  // written once the request arrives; empty: nothing
        std::chrono::milliseconds before;
        std::chrono::milliseconds after;
        int status;
        QByteArray body;
    };
    // Both cases stop 1 ms short of their limit, where the connection must still be open, and then
    // take the last step. Without a head the relay can still answer 502. With a stalled body the
    // 200 is out, so the player is cut off with the "1234" it already has.
    const Case cases[] = {
        {"no head", {}, TrivaloVideoSource::headLimit - 1ms, 1ms, 502, {}},
        {"stalled body", response("200 OK", {"Content-Type: video/mp4", "Content-Length: 8"}, "1234"),
         TrivaloVideoSource::chunkLimit - 1ms, 1ms, 200, "1234"},
    };
    for (const Case& c : cases) {
        RelayFixture f;
        f.upstream.answers = {QByteArray()};
        PlayerConnection player(f.source->uri(), playerRequest(f.source->uri()));
        pollUntil(f.clock, [&] { return f.upstream.requests.size() == 1; });
        // The network thread tells the relay its request went out a moment after the backend has
        // it; that news must land before the fake clock jumps past the connect limit.
        settle(f.clock);
        if (!c.head.isEmpty()) {
            f.upstream.sockets.front()->write(c.head);
            // The chunk must have reached the player before the clock moves, because the chunk
            // limit counts from it.
            pollUntil(f.clock, [&] { return player.answer().body == c.body; });
        }
        f.clock.advance(c.before);
        // Gives a connection that was closed too early the time to show it before the check.
        settle(f.clock);
        EXPECT_FALSE(player.closed()) << c.what;
        f.clock.advance(c.after);
        pollUntil(f.clock, [&] { return player.closed(); });
        EXPECT_EQ(player.answer().status, c.status) << c.what;
        EXPECT_EQ(player.answer().body, c.body) << c.what;
    }
}

TEST(TrivaloVideoSourceTest, BufferedCountsTheRelayedBytesFromTheStartWithoutGaps) {
    struct Case {
        const char* what;
        QList<QByteArray> answers;  // one request each, in order
        QList<double> after;        // buffered after each
    };
    const QByteArray hundred(100, 'x');
    // In the first case bytes 0-99 give 0.1; 200-299 add nothing while 100-199 are missing; once
    // the gap is filled, 0-299 give 0.3. A part from the middle, or a file of unknown length,
    // leaves the value at 0. In "small steps" 1000 of 1000000 bytes (0.001) are held back, 5000
    // reach 0.005 and are published, and 6000 are again too small a step.
    const Case cases[] = {
        {"gap filled last", {partial(0, hundred, 1000), partial(200, hundred, 1000), partial(100, hundred, 1000)}, {0.1, 0.1, 0.3}},
        {"from the middle", {partial(500, hundred, 1000)}, {0.0}},
        {"whole file", {response("200 OK", {"Content-Type: video/mp4", "Content-Length: 100"}, hundred)}, {1.0}},
        {"length unknown", {response("200 OK", {"Content-Type: video/mp4"}, hundred)}, {0.0}},
        // Repaints stay few: a step below half a percent is not published.
        {"small steps", {partial(0, QByteArray(1000, 'x'), 1000000), partial(1000, QByteArray(4000, 'x'), 1000000),
                         partial(5000, QByteArray(1000, 'x'), 1000000)}, {0.0, 0.005, 0.005}},
    };
    for (const Case& c : cases) {
        RelayFixture f;
        QList<double> after;
        for (const QByteArray& answer : c.answers) {
            // The list holds a single answer, so the request just below gets it. The player asks
            // without a range; the position comes from the answer's Content-Range.
            f.upstream.answers = {answer};
            f.exchange(playerRequest(f.source->uri()));
            after.append(f.source->buffered());
        }
        ASSERT_EQ(after.size(), c.after.size()) << c.what;
        for (qsizetype i = 0; i < after.size(); ++i) EXPECT_DOUBLE_EQ(after[i], c.after[i]) << c.what << " " << i;
    }
}

TEST(TrivaloVideoSourceTest, CloseEndsEverythingOnceAndIgnoresLaterBytes) {
    RelayFixture f;
    f.upstream.answers = {QByteArray()};
    // Attached before the request, so the first change is counted too.
    QSignalSpy changes(f.source.get(), &TrivaloVideoSource::bufferedChanged);
    PlayerConnection player(f.source->uri(), playerRequest(f.source->uri()));
    pollUntil(f.clock, [&] { return f.upstream.requests.size() == 1; });
    QPointer<QTcpSocket> backend = f.upstream.sockets.front();
    backend->write(response("200 OK", {"Content-Type: video/mp4", "Content-Length: 8"}, "12"));
    // 2 of 8 bytes have been relayed, which makes 0.25 and exactly one change; both must still
    // hold after the close.
    pollUntil(f.clock, [&] { return player.received() > 0 && changes.size() == 1; });

    bool closed = false;
    async::toFuture(f.source->close()).then([&closed] { closed = true; });
    pollUntil(f.clock, [&] { return closed && player.closed(); });
    EXPECT_TRUE(f.source->isClosed());
    // The backend may not have noticed the close yet. Bytes it still sends must neither raise the
    // buffered value nor give another signal.
    if (backend && backend->state() == QAbstractSocket::ConnectedState) backend->write("345678");
    EXPECT_TRUE(pollUntil(f.clock, [&] { return !backend || backend->state() != QAbstractSocket::ConnectedState; }));

    bool closedAgain = false;
    // A second close has to complete as well, or a caller waiting for it would hang.
    async::toFuture(f.source->close()).then([&closedAgain] { closedAgain = true; });
    pollUntil(f.clock, [&] { return closedAgain; });
    EXPECT_EQ(changes.size(), 1);
    EXPECT_DOUBLE_EQ(f.source->buffered(), 0.25);

    PlayerConnection late(f.source->uri(), playerRequest(f.source->uri()));
    pollUntil(f.clock, [&] { return late.closed(); });
    // Status 0 means that no head came back: the closed relay no longer answers, not even with a
    // refusal.
    EXPECT_EQ(late.answer().status, 0);
    EXPECT_EQ(f.upstream.requests.size(), 1);
}

}  // namespace
}  // namespace trivalo::media
