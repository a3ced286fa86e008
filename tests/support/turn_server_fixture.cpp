/*
 * Runs a real coturn process for a test and mints credentials it accepts. The constructor picks
 * the secret, the listening port and the relay range, then start() launches the process and polls
 * it with STUN binding requests until one is answered. The secret, ports and temporary folder live
 * in Private and outlast a stop(), which is what lets a restarted server accept earlier
 * credentials. Failures after launch go through Private::fail, which adds the redacted end of the
 * log to the exception.
 */
#include "support/turn_server_fixture.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>

namespace trivalo::testing {

// The username is left out along with the credential; only the urls are printed.
void PrintTo(const TurnRestCredentials& credentials, std::ostream* out) {
    *out << "TurnRestCredentials(" << credentials.urls.join(u' ').toStdString() << ", <redacted>)";
}

QString turnRestCredential(const QByteArray& secret, const QString& username) {
    const QByteArray message = username.toUtf8();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.constData(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(message.constData()), static_cast<size_t>(message.size()),
         digest.data(), &length);
    // The buffer fits the largest digest OpenSSL has, but SHA-1 fills only 20 bytes. Just those
    // `length` bytes are encoded, giving 28 base64 characters.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(length)).toBase64());
}

namespace {

QByteArray randomSecret() {
    std::array<unsigned char, 24> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw TurnServerError("no random bytes for the TURN secret");
    }
    // 24 random bytes become 48 hex digits, which pass unchanged through the command line and can
    // be found as plain text in the log.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())).toHex();
}

// The probe socket closes on return, which releases the port again for the server to take.
bool udpPortFree(const QHostAddress& address, int port) {
    QUdpSocket socket;
    return socket.bind(address, static_cast<quint16>(port));
}

bool tcpPortFree(const QHostAddress& address, int port) {
    QTcpServer server;
    return server.listen(address, static_cast<quint16>(port));
}

// A port the system hands out, free for both UDP and TCP on `address`.
int freeListeningPort(const QHostAddress& address) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        QUdpSocket socket;
        // Port 0 asks the system to choose.
        if (!socket.bind(address, 0)) {
            throw TurnServerError("cannot bind a UDP socket on " + address.toString().toStdString() + ": " +
                                  socket.errorString().toStdString());
        }
        const int port = socket.localPort();
        // Must close before the probes, or this socket itself would make the UDP port look taken.
        socket.close();
        if (udpPortFree(address, port) && tcpPortFree(address, port)) {
            return port;
        }
    }
    throw TurnServerError("no free port for the TURN server");
}

// The first port of `count` consecutive free UDP ports below the system's ephemeral range (so
// the sockets of the test itself never take one), avoiding the port `avoid` and the range of
// `count` ports from `avoidRange` (0: none).
int freeRelayRange(const QHostAddress& address, int count, int avoid, int avoidRange = 0) {
    auto* random = QRandomGenerator::global();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The upper bound is exclusive: with a count of 40, `first` is at most 31959 and the last
        // port of the range at most 31998.
        const int first = random->bounded(10000, 32000 - count);
        // Two ranges of equal length are apart when one ends before the other begins. With 40
        // ports and `avoidRange` 20000, a `first` of 19960 or 20040 passes, while 19961 to 20039
        // are refused.
        bool free = !(avoid >= first && avoid < first + count) &&
                    (avoidRange == 0 || first + count <= avoidRange || first >= avoidRange + count);
        for (int port = first; free && port < first + count; ++port) {
            free = udpPortFree(address, port);
        }
        if (free) {
            return first;
        }
    }
    throw TurnServerError("no free range of relay ports");
}

// A STUN binding request (RFC 5389): the server answers it without credentials once it listens.
QByteArray bindingRequest(const QByteArray& transaction) {
    QByteArray request;
    // The 20-byte header is type 0x0001, length 0, the magic cookie 0x2112A442 and the 12-byte
    // transaction id. Bytes are appended singly because a C string would end at the first zero.
    request.append('\x00').append('\x01').append('\x00').append('\x00');
    request.append('\x21').append('\x12').append('\xA4').append('\x42');
    request.append(transaction);
    return request;
}

bool isBindingSuccess(const QByteArray& answer, const QByteArray& transaction) {
    // Type 0x0101 is a binding success, and the transaction id sits in bytes 8 to 19. The size
    // test comes first because at() must stay within the array.
    return answer.size() >= 20 && answer.at(0) == '\x01' && answer.at(1) == '\x01' &&
           answer.mid(8, 12) == transaction;
}

}  // namespace

// `process` is declared after `directory`, so it is destroyed first. When the fixture's
// constructor throws, its destructor does not run; QProcess's own destructor then kills the server
// before its folder is removed.
struct TurnServerFixture::Private {
    Options options;
    QByteArray secret = randomSecret();
    QTemporaryDir directory;
    int listeningPort = 0;
    int minRelayPort = 0;
    QProcess process;

    QString logPath() const { return directory.filePath(QStringLiteral("turnserver.log")); }

    // Built anew for each start, so a changed relay range takes effect on restart. Both relay
    // bounds are inclusive: 40 ports from 20000 end at 20039. The simple log option keeps the file
    // name exactly as given, which tail() relies on.
    QStringList arguments() const {
        const QString ip = options.listeningIp.toString();
        return {
            QStringLiteral("-n"),
            QStringLiteral("--listening-ip=%1").arg(ip),
            QStringLiteral("--listening-port=%1").arg(listeningPort),
            QStringLiteral("--relay-ip=%1").arg(ip),
            QStringLiteral("--min-port=%1").arg(minRelayPort),
            QStringLiteral("--max-port=%1").arg(minRelayPort + options.relayPortCount - 1),
            QStringLiteral("--use-auth-secret"),
            QStringLiteral("--static-auth-secret=%1").arg(QString::fromLatin1(secret)),
            QStringLiteral("--realm=%1").arg(options.realm),
            QStringLiteral("--allow-loopback-peers"),
            QStringLiteral("--no-tls"),
            QStringLiteral("--no-dtls"),
            QStringLiteral("--no-cli"),
            QStringLiteral("--fingerprint"),
            // Its own files, so that servers of tests running side by side never share one.
            QStringLiteral("--pidfile=%1").arg(directory.filePath(QStringLiteral("turnserver.pid"))),
            QStringLiteral("--db=%1").arg(directory.filePath(QStringLiteral("turndb"))),
            QStringLiteral("--log-file=%1").arg(logPath()),
            QStringLiteral("--simple-log"),
            QStringLiteral("--no-stdout-log"),
        };
    }

    [[noreturn]] void fail(const QString& what) const {
        throw TurnServerError((what + QStringLiteral("\n--- turnserver log ---\n") + tail()).toStdString());
    }

    QString tail() const {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly)) {
            return QStringLiteral("(no log)");
        }
        QByteArray text = log.readAll();
        // Blanked in the whole text before it is cut, so no returned line holds the secret.
        text.replace(secret, "<redacted>");
        QList<QByteArray> lines = text.split('\n');
        if (lines.size() > 40) {
            // Of 100 pieces this keeps those from index 60 on. A final newline yields an empty
            // last piece, which counts as one of the 40.
            lines = lines.mid(lines.size() - 40);
        }
        return QString::fromUtf8(lines.join('\n'));
    }

    void waitUntilAnswering() {
        QUdpSocket socket;
        // An IPv4 socket, so the listening address must be IPv4 as well.
        if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
            fail(QStringLiteral("cannot open a socket to ask the TURN server: ") + socket.errorString());
        }
        QByteArray transaction(12, '\0');
        // Three 32-bit values fill exactly the 12 bytes of the id.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(transaction.data()), 3);
        const QByteArray request = bindingRequest(transaction);
        QDeadlineTimer deadline(options.startTimeout);
        while (!deadline.hasExpired()) {
            // Checked on every turn so that a server that dies early is reported with its exit
            // code at once, not after the full timeout.
            if (process.state() == QProcess::NotRunning) {
                fail(QStringLiteral("turnserver ended before it answered (exit code %1)").arg(process.exitCode()));
            }
            socket.writeDatagram(request, options.listeningIp, static_cast<quint16>(listeningPort));
            // Each request waits a little for its answer; a server not yet listening drops it.
            if (socket.waitForReadyRead(100)) {
                // Every request carries the same id, so a late answer to an earlier one counts
                // too; other datagrams are read and dropped.
                while (socket.hasPendingDatagrams()) {
                    QByteArray answer(static_cast<qsizetype>(socket.pendingDatagramSize()), '\0');
                    socket.readDatagram(answer.data(), answer.size());
                    if (isBindingSuccess(answer, transaction)) {
                        return;
                    }
                }
            }
        }
        fail(QStringLiteral("turnserver did not answer a binding request within %1 ms")
                 .arg(options.startTimeout.count()));
    }
};

TurnServerFixture::TurnServerFixture(Options options) : _d(std::make_unique<Private>()) {
    _d->options = std::move(options);
    // Has to be settled before start(), which passes the secret to the server.
    if (!_d->options.staticAuthSecret.isEmpty()) _d->secret = _d->options.staticAuthSecret;
    if (!_d->directory.isValid()) {
        throw TurnServerError("no temporary folder for the TURN server");
    }
    if (QStandardPaths::findExecutable(QStringLiteral("turnserver")).isEmpty()) {
        throw TurnServerError("turnserver (coturn) is not installed: scripts/setup installs it");
    }
    // The listening port comes first because the relay range has to avoid it.
    _d->listeningPort = freeListeningPort(_d->options.listeningIp);
    _d->minRelayPort = freeRelayRange(_d->options.listeningIp, _d->options.relayPortCount, _d->listeningPort);
    // Output is discarded because failure reports read the log file instead.
    _d->process.setStandardOutputFile(QProcess::nullDevice());
    _d->process.setStandardErrorFile(QProcess::nullDevice());
    start();
}

TurnServerFixture::~TurnServerFixture() {
    stop();
}

void TurnServerFixture::start() {
    if (running()) {
        return;
    }
    _d->process.start(QStringLiteral("turnserver"), _d->arguments());
    // This only shows that the program was launched; answering is waited for separately below.
    // Each wait has its own `startTimeout`, so with the default 15 seconds start() can take about
    // 30.
    if (!_d->process.waitForStarted(static_cast<int>(_d->options.startTimeout.count()))) {
        _d->fail(QStringLiteral("turnserver did not start: ") + _d->process.errorString());
    }
    _d->waitUntilAnswering();
}

void TurnServerFixture::stop() {
    if (_d->process.state() == QProcess::NotRunning) {
        return;
    }
    _d->process.kill();
    // No time limit: the process must be gone before this returns, so that its ports are free and
    // start() does not take it for still running.
    _d->process.waitForFinished(-1);
}

void TurnServerFixture::restartOnNewRelayPorts() {
    stop();
    // The current range is passed as the one to avoid, then replaced. If no range is found, the
    // exception leaves the server stopped with its old range.
    _d->minRelayPort = freeRelayRange(_d->options.listeningIp, _d->options.relayPortCount, _d->listeningPort,
                                      _d->minRelayPort);
    start();
}

bool TurnServerFixture::running() const {
    return _d->process.state() != QProcess::NotRunning;
}

qint64 TurnServerFixture::pid() const {
    return running() ? _d->process.processId() : 0;
}

const QHostAddress& TurnServerFixture::listeningIp() const {
    return _d->options.listeningIp;
}

int TurnServerFixture::listeningPort() const {
    return _d->listeningPort;
}

int TurnServerFixture::minRelayPort() const {
    return _d->minRelayPort;
}

int TurnServerFixture::maxRelayPort() const {
    // The last port included, by the same sum as the --max-port argument; keep the two in step.
    return _d->minRelayPort + _d->options.relayPortCount - 1;
}

const QString& TurnServerFixture::realm() const {
    return _d->options.realm;
}

QString TurnServerFixture::url() const {
    return QStringLiteral("turn:%1:%2?transport=udp").arg(_d->options.listeningIp.toString()).arg(_d->listeningPort);
}

TurnRestCredentials TurnServerFixture::mintRestCredentials(const QString& name, std::chrono::seconds lifetime) const {
    // Whole seconds: the username carries the expiry as a Unix time.
    const auto expiresAt = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()) + lifetime;
    // At Unix time 1700000000, an hour's lifetime for "ana" gives "1700003600:ana".
    const QString username =
        QStringLiteral("%1:%2").arg(std::chrono::duration_cast<std::chrono::seconds>(expiresAt.time_since_epoch()).count()).arg(name);
    // The HMAC covers the whole username, so changing either the expiry or the name makes the
    // credential invalid.
    return {{url()}, username, turnRestCredential(_d->secret, username), expiresAt};
}

calls::CallTurnCredentials TurnServerFixture::mintCallCredentials(const QString& name, std::chrono::seconds lifetime) const {
    const TurnRestCredentials rest = mintRestCredentials(name, lifetime);
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(rest.expiresAt.time_since_epoch()).count();
    // The expiry is written as UTC text: 86400 becomes "1970-01-02T00:00:00.000Z".
    const QString expiresAt = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODateWithMs);
    return calls::CallTurnCredentials(rest.urls, rest.username, rest.credential, expiresAt);
}

QString TurnServerFixture::logTail() const {
    return _d->tail();
}

}  // namespace trivalo::testing
