/*
 * Serves one protected video to a local player through a small HTTP server on the loopback
 * address, adding the bearer token on the way to the backend. videoOrigin() checks the address,
 * relay() opens the server under a random path, and accept() starts one Exchange per connection.
 * An Exchange reads the request, asks the backend, renews the token once after a 401 and copies
 * the body with bounded buffering. The chunks it passes on are reported to received(), which works
 * out how much of the video is buffered from its start. Closing the source, or the end of the
 * session, stops the exchanges.
 */
#include "shared/media/data/relay/trivalo_video_source.h"

#include "base/json_reading.h"
#include "core/config/app_environment.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"

#include "core/async/completer.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <array>

namespace trivalo::media {

namespace {

// Kept as a plain literal so that the compiler can join it into the pattern below.
#define TRIVALO_UUID "[a-fA-F0-9]{8}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{12}"

// Compiled once, on first use. It is anchored at both ends and leaves no room for a query, so
// videoOrigin() has to take a quality query off before matching.
const QRegularExpression& mediaPathPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "^/api/v1/(?:statuses/" TRIVALO_UUID "|channels/" TRIVALO_UUID "/posts/" TRIVALO_UUID
        "|communities/posts/" TRIVALO_UUID ")/media$"));
    return pattern;
}

const QRegularExpression& qualitySuffixPattern() {
    static const QRegularExpression pattern(QStringLiteral("^(.+)/media\\?quality=(360|720)$"));
    return pattern;
}

#undef TRIVALO_UUID

// Marked as not returning, so the checks that call it need no branch of their own afterwards.
// Every refused address gives the same text, whichever check it failed.
[[noreturn]] void refuseAddress() {
    throw formatting::FormatException(relay_texts::invalidVideoAddress);
}

}  // namespace

// Tests the path without its quality query but resolves the path as given, so
// ".../media?quality=720" is checked as ".../media" and still asks for 720. Throws FormatException
// for any refusal.
QUrl videoOrigin(const QUrl& apiBaseUrl, const QString& mediaPath) {
    QString path = mediaPath;
    const auto quality = qualitySuffixPattern().match(mediaPath);
    if (quality.hasMatch()) path = quality.captured(1) + QStringLiteral("/media");
    if (!mediaPathPattern().match(path).hasMatch()) refuseAddress();
    // Statuses have no lower qualities, so a quality query on one is refused although the bare
    // path would pass.
    if (quality.hasMatch() && path.startsWith(QLatin1String("/api/v1/statuses/"))) refuseAddress();
    const QString scheme = apiBaseUrl.scheme();
    const bool secure = scheme == QLatin1String("https");
    // Plain http is accepted only for a loopback host, because the bearer token travels in the
    // request's head.
    const bool plainOnThisMachine = scheme == QLatin1String("http") && config::isLoopbackHost(apiBaseUrl.host());
    if (!apiBaseUrl.isValid() || apiBaseUrl.host().isEmpty() || !(secure || plainOnThisMachine)) refuseAddress();
    return apiBaseUrl.resolved(QUrl(mediaPath, QUrl::StrictMode));
}

namespace {

// What one request head may take; the player's are a few hundred bytes.
constexpr qsizetype requestHeadLimit = 16 * 1024;
// The bytes allowed to wait in the upstream reply and in the local socket each: the backend is read
// no faster than the player takes the bytes, so a slow player holds this much at most per request.
constexpr qint64 pendingLimit = 1024 * 1024;

// The default also serves 502, which is the status used for failures of the backend.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    default: return "Bad Gateway";
    }
}

// The local path holds the relay's secret: compared without stopping at the first difference.
bool sameSecret(QByteArrayView given, QByteArrayView expected) {
    if (given.size() != expected.size()) return false;
    unsigned char difference = 0;
    // Differences are gathered with OR, so one unequal byte anywhere leaves a nonzero result and
    // the loop still runs to its end.
    for (qsizetype i = 0; i < given.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

// Hosts and ranges are lists so that a repeated field stays visible: refusal() rejects a request
// with two of either, where a single value would hide the second.
struct LocalRequest {
    QByteArray method;
    QByteArray target;
    QList<QByteArray> hosts;
    QList<QByteArray> ranges;
};

// Request line and header fields of one HTTP/1.1 request; none when the head is not one.
std::optional<LocalRequest> parseRequestHead(QByteArrayView head) {
    // Splitting at '\n' leaves the '\r' on each line, and the loop insists on it, so bare line
    // feeds make the head invalid. The empty piece after the last '\n' is not reached, because the
    // blank line before it ends the loop.
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    LocalRequest request;
    bool first = true;
    for (QByteArray line : lines) {
        if (!line.endsWith('\r')) return std::nullopt;
        line.chop(1);
        if (first) {
            const QList<QByteArray> parts = line.split(' ');
            // An exact count of three also rejects doubled spaces, which would produce empty
            // parts.
            if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty()) return std::nullopt;
            if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") return std::nullopt;
            request.method = parts[0];
            request.target = parts[1];
            first = false;
            continue;
        }
        if (line.isEmpty()) break;
        const qsizetype colon = line.indexOf(':');
        // A colon at position 0 means a field without a name. A leading space or tab would be a
        // continued line, which is not supported.
        if (colon <= 0 || line.front() == ' ' || line.front() == '\t') return std::nullopt;
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name.contains(' ') || name.contains('\t')) return std::nullopt;
        if (name == "host") request.hosts.append(value);
        if (name == "range") request.ranges.append(value);
    }
    // Still true when no request line was read.
    if (first) return std::nullopt;
    return request;
}

// Accepts one byte range: "bytes=0-", "bytes=500-999" and "bytes=-500" pass, while "bytes=-" and a
// list such as "bytes=0-1,5-6" do not. Twelve digits at most keep the numbers well inside 64 bits.
const QRegularExpression& rangePattern() {
    static const QRegularExpression pattern(QStringLiteral("^bytes=(?:[0-9]{1,12}-[0-9]{0,12}|-[0-9]{1,12})$"));
    return pattern;
}

const QRegularExpression& contentRangePattern() {
    static const QRegularExpression pattern(QStringLiteral("^bytes ([0-9]+)-([0-9]+)/([0-9]+)$"));
    return pattern;
}

// A number of the backend's head that does not fit is a failure of the answer, not a value.
class UnreadableNumber : public Exception {
public:
    UnreadableNumber() : Exception(QStringLiteral("number too large")) {}
};

// The patterns do not bound the backend's digits, so a value above 9223372036854775807 fails the
// conversion and is thrown as UnreadableNumber.
int64_t readCount(const QString& digits) {
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok || value < 0) throw UnreadableNumber();
    return value;
}

}  // namespace

// One local connection: its one request, the backend request(s) it makes, and the answer. Driven
// by one coroutine that sleeps until any of its sockets or timers has news and then looks at where
// things stand, so an event missed while it awaited something else is never lost.
class TrivaloVideoSource::Exchange final : public QObject {
public:
    // Each socket signal only wakes the coroutine, which then reads the socket's state for itself.
    // The clock is taken directly from the source because timers may still be armed while the
    // source is going away.
    Exchange(TrivaloVideoSource& source, QTcpSocket* socket) : _source(&source), _clock(source._clock), _socket(socket) {
        connect(socket, &QTcpSocket::readyRead, this, &Exchange::wake);
        connect(socket, &QTcpSocket::bytesWritten, this, &Exchange::wake);
        connect(socket, &QTcpSocket::disconnected, this, &Exchange::wake);
        connect(socket, &QTcpSocket::errorOccurred, this, &Exchange::wake);
        connect(socket, &QObject::destroyed, this, &Exchange::wake);
    }

    ~Exchange() override { discardReply(); }

    // The `self` argument lives in the coroutine frame and keeps the exchange alive until serve()
    // has ended; the source holds it only weakly.
    static QCoro::Task<void> run(std::shared_ptr<Exchange> self) {
        try {
            co_await self->serve();
        } catch (...) {
            // Failures are answered where they happen; nothing may escape a detached task.
        }
        self->discardReply();
        self->_connectTimer.reset();
        self->_headTimer.reset();
        self->_chunkTimer.reset();
        self->finishLocal();
    }

    // The source closes: transfers end now.
    void cancel() {
        discardReply();
        if (_socket) _socket->abort();
        wake();
    }

private:
    // `failed` is answered with a 502, while `gone` means that the player or the source has left
    // and no answer is written.
    enum class Head { arrived, failed, gone };

    bool sourceOpen() const { return _source && !_source->_closed; }
    bool playerConnected() const { return _socket && _socket->state() == QAbstractSocket::ConnectedState; }
    bool alive() const { return sourceOpen() && playerConnected(); }

    void wake() {
        // Empty while the coroutine is not sleeping in nextEvent(). The event can then be dropped,
        // because the coroutine checks the state before it sleeps again.
        if (!_wake) return;
        // Taken out before completing: if the coroutine resumes inside complete() and sleeps
        // again, it sets a new `_wake`, which a reset afterwards would destroy.
        auto waiting = std::move(*_wake);
        _wake.reset();
        waiting.complete();
    }

    // Allows one sleeper at a time. The caller tests its conditions and calls this without waiting
    // in between, so no event can slip past.
    async::Future<void> nextEvent() {
        _wake.emplace();
        return _wake->future();
    }

    void arm(std::unique_ptr<async::Timer>& timer, std::chrono::milliseconds limit) {
        // The callback may hold a bare `this` because the exchange owns its timers. It drops the
        // reply before waking, so the loops find `_timedOut` set and stop.
        timer = _clock.createTimer(limit, [this] {
            _timedOut = true;
            discardReply();
            wake();
        });
    }

    void discardReply() {
        if (!_reply) return;
        QNetworkReply* reply = _reply;
        // Cleared and disconnected before the abort, since abort() emits finished() and would
        // otherwise wake this exchange for a reply it has given up. Deletion is deferred because
        // this can run inside one of the reply's own signals.
        _reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }

    // Ends the local answer where it stands; what was written still goes out.
    void finishLocal() {
        if (_socket && _socket->state() != QAbstractSocket::UnconnectedState) _socket->disconnectFromHost();
    }

    void writeHead(int status, const QList<QPair<QByteArray, QByteArray>>& fields, bool withoutBody) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        for (const auto& [name, value] : fields) head += name + ": " + value + "\r\n";
        if (withoutBody) head += "content-length: 0\r\n";
        // One request per connection: closing marks the end of the answer, also when the backend
        // gave no length.
        head += "connection: close\r\n\r\n";
        _socket->write(head);
        _socket->flush();
        // From here on refuse() can no longer write a status, as a second head would land in the
        // middle of the body.
        _headSent = true;
    }

    // Always lets go of the backend reply, even when the player has left or a head is already out
    // and nothing can be written.
    void refuse(int status, const QList<QPair<QByteArray, QByteArray>>& fields = {}) {
        discardReply();
        if (!_headSent && playerConnected()) writeHead(status, fields, true);
    }

    QCoro::Task<std::optional<LocalRequest>> readRequest() {
        QByteArray head;
        while (playerConnected()) {
            // Reads up to four bytes past the limit, so a head of exactly 16384 bytes still has
            // room for its closing blank line. The count stays positive because a longer head
            // without that line is refused below.
            head += _socket->read(requestHeadLimit + 4 - head.size());
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end >= 0) {
                if (auto request = parseRequestHead(QByteArrayView(head).first(end + 4))) co_return request;
                refuse(400);
                co_return std::nullopt;
            }
            if (head.size() > requestHeadLimit) {
                refuse(400);
                co_return std::nullopt;
            }
            co_await nextEvent();
            // The wait may have outlived the source, and closing it should end the exchange
            // without an answer.
            if (!sourceOpen()) co_return std::nullopt;
        }
        co_return std::nullopt;
    }

    // The refusals decided on the request alone, before the backend is contacted.
    int refusal(const LocalRequest& request) const {
        // A wrong path, host or method and an ended session all give the same 404, so the reply
        // does not tell which check failed. The host must equal the numeric address with its port;
        // "localhost" is refused.
        const bool rightPlace = sameSecret(request.target, _source->_localPath);
        const bool rightHost = request.hosts.size() == 1 && request.hosts.front() == _source->_authority;
        const bool readOnly = request.method == "GET" || request.method == "HEAD";
        if (!_source->_isCurrent() || !rightPlace || !rightHost || !readOnly) return 404;
        if (request.ranges.size() > 1) return 416;
        if (request.ranges.size() == 1 && !rangePattern().match(QString::fromLatin1(request.ranges.front())).hasMatch())
            return 416;
        return 0;
    }

    void send(const LocalRequest& request, const QString& token) {
        QNetworkRequest upstream(_source->_origin);
        // Redirects are not followed, so the bearer goes to the origin alone; a 3xx status ends as
        // a 502 in serve().
        upstream.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        upstream.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        upstream.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        upstream.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        upstream.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        upstream.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Zero switches off Qt's own timeout. The exchange's timers separate connecting, waiting
        // for the head and waiting for the next bytes, and they do not count a slow player.
        upstream.setTransferTimeout(0);
        upstream.setRawHeader("authorization", "Bearer " + token.toUtf8());
        // Asking for identity also keeps the network stack from decompressing on its own.
        upstream.setRawHeader("accept-encoding", "identity");
        if (!request.ranges.isEmpty()) upstream.setRawHeader("range", request.ranges.front());
        QNetworkAccessManager& manager = *_source->_upstream;
        _reply = request.method == "HEAD" ? manager.head(upstream) : manager.get(upstream);
        // Once this much is waiting unread, Qt stops reading from the backend, which makes the
        // pace of the player reach the server.
        _reply->setReadBufferSize(pendingLimit);
        connect(_reply, &QNetworkReply::metaDataChanged, this, &Exchange::wake);
        connect(_reply, &QNetworkReply::readyRead, this, &Exchange::wake);
        connect(_reply, &QNetworkReply::finished, this, &Exchange::wake);
        // A sent request proves that the connection stands, so only the head's limit runs on.
        connect(_reply, &QNetworkReply::requestSent, this, [this] {
            _connectTimer.reset();
            wake();
        });
        // Cleared for each attempt, so the second request after a renewal starts with its own full
        // limits.
        _timedOut = false;
        arm(_connectTimer, connectLimit);
        arm(_headTimer, headLimit);
    }

    int upstreamStatus() const {
        // Gives 0 without a reply or before a status has arrived.
        return _reply ? _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }

    QCoro::Task<Head> awaitHead() {
        while (true) {
            // Asked before the failures, so that a player who has left is not taken for a backend
            // error.
            if (!alive()) co_return Head::gone;
            if (_timedOut || !_reply) co_return Head::failed;
            // Tested before isFinished(), because Qt also finishes a reply with an error for
            // statuses such as 404, and that status must still reach serve().
            if (_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                _connectTimer.reset();
                _headTimer.reset();
                co_return Head::arrived;
            }
            if (_reply->isFinished()) co_return Head::failed;
            co_await nextEvent();
        }
    }

    QCoro::Task<void> serve() {
        const std::optional<LocalRequest> request = co_await readRequest();
        if (!request || !alive()) co_return;
        if (const int status = refusal(*request)) co_return refuse(status);
        const std::optional<QString> token = _source->_accessToken();
        if (!token) co_return refuse(401);

        send(*request, *token);
        Head head = co_await awaitHead();
        // The only renewal. If the second request is answered with 401 too, it passes this point
        // and is refused below with that status.
        if (head == Head::arrived && upstreamStatus() == 401) {
            discardReply();
            std::optional<QString> renewed;
            try {
                renewed = co_await _source->_refresh();
            } catch (...) {
                if (alive()) refuse(502);
                co_return;
            }
            // The source may have been destroyed during the refresh, so alive() has to be asked
            // before `_source` is used again.
            if (!alive()) co_return;
            if (!renewed || !_source->_isCurrent()) co_return refuse(401);
            send(*request, *renewed);
            head = co_await awaitHead();
        }
        if (head == Head::gone) co_return;
        if (head == Head::failed) co_return refuse(502);
        if (!_source->_isCurrent()) co_return refuse(403);

        const int status = upstreamStatus();
        if (status != 200 && status != 206) {
            if (status == 416 && _reply->hasRawHeader("content-range"))
                co_return refuse(416, {{"content-range", _reply->rawHeader("content-range")}});
            // Statuses that mean something to a player pass through; others, such as 500 or 302,
            // become 502.
            co_return refuse(status == 401 || status == 403 || status == 404 || status == 416 ? status : 502);
        }
        co_await relayBody(status, request->method == "HEAD");
    }

    QCoro::Task<void> relayBody(int status, bool headOnly) {
        // Parameters and case are ignored: "Video/MP4; codecs=x" is compared as "video/mp4".
        const QByteArray type = _reply->rawHeader("content-type").split(';').front().trimmed().toLower();
        if (type != "video/mp4" && type != "video/quicktime") co_return refuse(415);
        const auto range = contentRangePattern().match(QString::fromLatin1(_reply->rawHeader("content-range")));
        if (status == 206 && !range.hasMatch()) co_return refuse(502);
        int64_t start = 0;
        int64_t total = 0;
        try {
            // "bytes 1000-1999/5000" gives start 1000 and total 5000; the end is read only to
            // check that it fits. A full answer of 5000 bytes gives 0 and 5000. Without a length,
            // total stays 0 and no progress is reported.
            if (range.hasMatch()) {
                start = readCount(range.captured(1));
                readCount(range.captured(2));
                total = readCount(range.captured(3));
            } else if (_reply->hasRawHeader("content-length")) {
                total = readCount(QString::fromLatin1(_reply->rawHeader("content-length")));
            }
        } catch (const UnreadableNumber&) {
            co_return refuse(502);
        }

        QList<QPair<QByteArray, QByteArray>> fields{{"cache-control", "private, no-store"}};
        // Only these fields are copied, so cookies and other backend headers do not reach the
        // player.
        for (const char* name : {"accept-ranges", "content-type", "content-length", "content-range"}) {
            if (_reply->hasRawHeader(name)) fields.append({name, _reply->rawHeader(name)});
        }
        writeHead(status, fields, false);
        if (headOnly) co_return;

        while (true) {
            if (!sourceOpen() || !_source->_isCurrent()) co_return;  // the answer ends where it is
            if (!playerConnected() || _timedOut || !_reply) co_return;
            // With 1000000 bytes still waiting in the socket, 48576 more may be written. At 0 the
            // loop sleeps until bytesWritten wakes it.
            const qint64 room = pendingLimit - _socket->bytesToWrite();
            if (_reply->bytesAvailable() > 0 && room > 0) {
                // Arriving bytes stop the limit, so it measures a single gap and not the length of
                // the transfer.
                _chunkTimer.reset();
                const QByteArray chunk = _reply->read(std::min(_reply->bytesAvailable(), room));
                _socket->write(chunk);
                _socket->flush();
                // Reported as a half-open range at the position in the whole video, before `start`
                // moves on.
                if (total > 0) _source->received(start, start + chunk.size(), total);
                start += chunk.size();
                continue;
            }
            // Finished alone is not enough: up to 1 MiB may still wait in the reply and has to go
            // to the player first.
            if (_reply->isFinished() && _reply->bytesAvailable() == 0) co_return;
            // Time counts only while the backend owes bytes, not while the player is slow to take them.
            if (_reply->bytesAvailable() == 0 && !_chunkTimer) arm(_chunkTimer, chunkLimit);
            co_await nextEvent();
        }
    }

    // Guarded pointers, because the source, the socket and the reply can each be destroyed while
    // the coroutine sleeps.
    QPointer<TrivaloVideoSource> _source;
    async::Clock& _clock;
    QPointer<QTcpSocket> _socket;
    QPointer<QNetworkReply> _reply;
    std::optional<async::Completer<void>> _wake;
    std::unique_ptr<async::Timer> _connectTimer;
    std::unique_ptr<async::Timer> _headTimer;
    std::unique_ptr<async::Timer> _chunkTimer;
    // Shared by the three timers, since the loops need to know only that a limit has passed.
    bool _timedOut = false;
    bool _headSent = false;
};

TrivaloVideoSource::TrivaloVideoSource(QUrl origin, AccessToken accessToken, Refresh refresh, IsCurrent isCurrent,
                                       async::Clock& clock)
    : _origin(std::move(origin)),
      _accessToken(std::move(accessToken)),
      _refresh(std::move(refresh)),
      _isCurrent(std::move(isCurrent)),
      _clock(clock) {}

TrivaloVideoSource::~TrivaloVideoSource() {
    shutDown();
}

QUrl TrivaloVideoSource::uri() const {
    return _uri;
}

QCoro::Task<std::shared_ptr<TrivaloVideoSource>> TrivaloVideoSource::relay(QUrl origin, AccessToken accessToken,
                                                                         Refresh refresh, IsCurrent isCurrent,
                                                                         async::Clock& clock) {
    // The constructor opens nothing; the source becomes usable only through the steps below. If
    // listening fails, the error is thrown and the half-made source goes with its pointer.
    std::shared_ptr<TrivaloVideoSource> source(
        new TrivaloVideoSource(std::move(origin), std::move(accessToken), std::move(refresh), std::move(isCurrent), clock));
    source->_server = std::make_unique<QTcpServer>();
    // Port 0 lets the system choose a free port, and binding to the loopback address keeps other
    // machines out.
    if (!source->_server->listen(QHostAddress::LocalHost, 0)) throw Exception(source->_server->errorString());

    // Six 32-bit words are 24 bytes, which make 32 Base64 characters that need no padding and no
    // escaping in a URL.
    std::array<quint32, 6> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words))
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const quint16 port = source->_server->serverPort();
    source->_localPath = "/" + token + "/video.mp4";
    // Must match what a client puts in its Host field for `_uri`, because refusal() compares the
    // two byte by byte.
    source->_authority = "127.0.0.1:" + QByteArray::number(port);
    source->_uri = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromLatin1(source->_localPath));

    source->_upstream = std::make_unique<QNetworkAccessManager>();
    source->_upstream->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QObject::connect(source->_server.get(), &QTcpServer::newConnection, source.get(), &TrivaloVideoSource::accept);
    co_return source;
}

void TrivaloVideoSource::accept() {
    // Finished exchanges leave expired entries behind; each new connection sweeps them out, so the
    // list does not grow with every request.
    std::erase_if(_exchanges, [](const std::weak_ptr<Exchange>& exchange) { return exchange.expired(); });
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        // Moves the socket from the server to the source, so that it does not depend on the
        // server's life and shutDown() finds it among the direct children.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (_closed) {
            socket->abort();
            continue;
        }
        auto exchange = std::make_shared<Exchange>(*this, socket);
        _exchanges.push_back(exchange);
        // The task is not kept: it starts at once, and its own frame holds the exchange from here
        // on.
        Exchange::run(std::move(exchange));
    }
}

// Merges a new half-open range into those already received. The caller has to pass a total above
// 0, since it is the divisor.
void TrivaloVideoSource::received(int64_t start, int64_t end, int64_t total) {
    if (_closed || start >= end) return;
    _ranges.push_back({start, end});
    std::sort(_ranges.begin(), _ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Range> merged;
    for (const Range& range : _ranges) {
        // Touching ranges join as well: [0,100) and [300,400) become [0,400) once [100,300)
        // arrives. The test relies on the order by start.
        if (!merged.empty() && range.start <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, range.end);
        } else {
            merged.push_back(range);
        }
    }
    _ranges = std::move(merged);
    // Only what is joined to the start counts as buffered, so after a jump to the middle the new
    // bytes add nothing until the gap is filled.
    const int64_t contiguous = _ranges.front().start == 0 ? _ranges.front().end : 0;
    const double fraction = std::clamp(static_cast<double>(contiguous) / static_cast<double>(total), 0.0, 1.0);
    // Signals in steps of at least half a percent, so a small chunk does not cause an update.
    // Reaching 1.0 is signalled once even when the last step is smaller, as from 0.998.
    if (fraction == 1.0 ? _buffered != 1.0 : fraction >= _buffered + 0.005) {
        _buffered = fraction;
        emit bufferedChanged();
    }
}

void TrivaloVideoSource::shutDown() {
    // Set first, so an exchange woken by cancel() already sees the source as closed and ends
    // without an answer.
    _closed = true;
    for (const auto& weak : _exchanges) {
        if (auto exchange = weak.lock()) exchange->cancel();
    }
    _exchanges.clear();
    if (_server) _server->close();
    // Catches sockets that no live exchange is responsible for any more, such as those still
    // sending their last bytes after disconnectFromHost().
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) socket->abort();
}

QCoro::Task<void> TrivaloVideoSource::close() {
    // A repeated call does nothing. The work is done without waiting, so the transfers have
    // stopped when the task completes.
    if (_closed) co_return;
    shutDown();
    co_return;
}

namespace {

// Holds the refresher for as long as its refresh runs, whatever happens to the relay meanwhile.
QCoro::Task<std::optional<QString>> refreshThrough(std::shared_ptr<network::TokenRefresher> refresher,
                                                   network::IsCurrent isCurrent) {
    co_return co_await refresher->refresh(std::move(isCurrent));
}

// The relay's functions are made by the caller: a lambda that captures a parameter inside this
// coroutine would share that parameter's storage with the frame instead of copying it (GCC 12).
QCoro::Task<std::shared_ptr<TrivaloVideoSource>> openVideo(QUrl apiBaseUrl, QString mediaPath,
                                                           TrivaloVideoSource::AccessToken accessToken,
                                                           TrivaloVideoSource::Refresh refresh,
                                                           TrivaloVideoSource::IsCurrent isCurrent,
                                                           async::Clock* clock) {
    // The session is tested before the address and before a server is opened; both errors reach
    // the caller through the task.
    if (!isCurrent()) throw VideoSessionEndedError();
    QUrl origin = videoOrigin(apiBaseUrl, mediaPath);
    co_return co_await TrivaloVideoSource::relay(std::move(origin), std::move(accessToken), std::move(refresh),
                                                 std::move(isCurrent), *clock);
}

}  // namespace

const state::Provider<TrivaloVideoOpener> trivaloVideoSourceProvider{
    [](state::Ref& ref) -> TrivaloVideoOpener {
        const QUrl apiBaseUrl = ref.watch(config::appEnvironmentProvider).apiBaseUrl;
        auto tokens = ref.watch(config::apiTokenStoreProvider);
        std::shared_ptr<network::TokenRefresher> refresher = ref.watch(auth::authTokenRefresherProvider);
        async::Clock* clock = ref.watch(auth::sessionClockProvider);
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        // The opener's own life: a rebuilt opener (another identity) leaves the old relays behind.
        auto active = std::make_shared<bool>(true);
        ref.onDispose([active] { *active = false; });
        // Requests and running bodies ask this again, so disposing the opener also stops relays
        // that a player still holds.
        TrivaloVideoSource::IsCurrent isCurrent = [active, guard] { return *active && guard.isCurrent(); };
        // The captures are copies, so the opener does not depend on `ref` or on the locals of this
        // function.
        return [=](QString mediaPath) {
            // The store is read for each request, so a relay that is already open uses a token
            // renewed elsewhere.
            TrivaloVideoSource::AccessToken accessToken = [tokens] { return tokens->accessToken(); };
            TrivaloVideoSource::Refresh refresh = [refresher, isCurrent] { return refreshThrough(refresher, isCurrent); };
            return openVideo(apiBaseUrl, std::move(mediaPath), std::move(accessToken), std::move(refresh), isCurrent,
                             clock);
        };
    },
    {.name = QStringLiteral("trivaloVideoSource"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::media
