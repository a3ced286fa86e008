/*
 * Runs the node development server as a child process and talks to it over HTTP. The constructor
 * starts it and reads stdout until the server names its port; the URL methods and control() depend
 * on that port. The other request methods go through control(), check the status and pull what
 * they need out of the JSON. Output collected in _stdout and _stderr is kept for the port search
 * and for the messages of fail(), which turns failures into a DevServerError.
 */
#include "support/dev_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace trivalo::testing {

namespace {

// Enough of stderr to explain a failure without growing without bound in long tests.
constexpr qsizetype kOutputTail = 16 * 1024;

// Drops the oldest bytes first: 16000 bytes held plus 1000 new make 17000, so 616 leave the front
// and 16384 stay.
void appendBounded(QByteArray& buffer, const QByteArray& data) {
    buffer.append(data);
    if (buffer.size() > kOutputTail) buffer.remove(0, buffer.size() - kOutputTail);
}

QString devserverDir() {
    return QDir(QStringLiteral(TRIVALO_SOURCE_DIR)).filePath(QStringLiteral("devserver"));
}

// The environment variable wins and is returned unchecked, so a wrong path only shows up when the
// process fails to start. Empty when neither source gives a node.
QString findNode() {
    const QString fromEnvironment = QProcessEnvironment::systemEnvironment().value(QStringLiteral("TRIVALO_NODE"));
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

}  // namespace

DevServer::DevServer() : DevServer(Options{}) {}

// Checks what can be checked without a process first, then starts node, waits for the port and
// only then sets up the network. If any step throws, ~DevServer does not run; the members clean
// up, and QProcess's own destructor kills a child that is still running.
DevServer::DevServer(Options options) : _options(options) {
    const QString node = findNode();
    if (node.isEmpty()) {
        throw DevServerError("devserver: node is not on PATH (scripts/setup installs it; TRIVALO_NODE overrides)");
    }
    const QString dir = devserverDir();
    // One installed package stands for the whole npm install, so a missing setup is reported with
    // the command to run instead of as a node module error.
    if (!QFileInfo::exists(QDir(dir).filePath(QStringLiteral("node_modules/socket.io/package.json")))) {
        throw DevServerError(
            QStringLiteral("devserver: %1/node_modules is missing; run scripts/setup (npm ci in devserver/)")
                .arg(dir)
                .toStdString());
    }

    _process = std::make_unique<QProcess>();
    _process->setWorkingDirectory(dir);
    _process->setProgram(node);
    // stdin stays an open pipe: if this test process dies without the destructor running,
    // the pipe closes and --exit-on-stdin-end stops the server instead of orphaning it.
    _process->setArguments(QStringList{QStringLiteral("src/main.js"), QStringLiteral("--host"),
                                       QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0"),
                                       QStringLiteral("--dev-control"), QStringLiteral("--exit-on-stdin-end")} +
                           _options.extraArguments);
    _process->start();
    if (!_process->waitForStarted(static_cast<int>(_options.startTimeout.count()))) {
        fail(QStringLiteral("cannot run %1: %2").arg(node, _process->errorString()));
    }

    static const QRegularExpression listening(
        QStringLiteral("^trivalo-devserver listening on http://127\\.0\\.0\\.1:(\\d+)\\s*$"),
        QRegularExpression::MultilineOption);
    // The deadline starts after the process is up, so startTimeout applies twice: with the default
    // 15000 ms, construction can block for about 30 seconds.
    const QDeadlineTimer deadline(_options.startTimeout);
    while (_port == 0) {
        // The floor of 1 keeps the argument positive, because QProcess takes -1 as no limit.
        _process->waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
        // Output is read before the exit and deadline checks, so what a dying server wrote to
        // stderr is already in the buffer when fail() builds its message.
        collectOutput();
        const auto found = listening.match(QString::fromUtf8(_stdout));
        if (found.hasMatch()) {
            _port = found.captured(1).toInt();
            break;
        }
        if (_process->state() == QProcess::NotRunning) {
            fail(QStringLiteral("exited with code %1 before listening").arg(_process->exitCode()));
        }
        if (deadline.hasExpired()) {
            fail(QStringLiteral("did not report a port within %1 ms").arg(_options.startTimeout.count()));
        }
    }

    // From here on output is drained whenever an event loop runs, so a chatty server
    // never blocks on a full pipe.
    QObject::connect(_process.get(), &QProcess::readyReadStandardOutput, _process.get(), [this] { collectOutput(); });
    // Either signal drains both channels. The lambdas hold `this`, which is why the object must
    // not be copied and why the destructor disconnects them.
    QObject::connect(_process.get(), &QProcess::readyReadStandardError, _process.get(), [this] { collectOutput(); });

    _network = std::make_unique<QNetworkAccessManager>();
    // Keeps loopback requests away from a proxy configured on the machine.
    _network->setProxy(QNetworkProxy::NoProxy);
}

DevServer::~DevServer() {
    // The network goes first, while the server still runs. Signals are disconnected before the
    // waits below, since waiting can emit them and would call back into an object being destroyed.
    // terminate() is a request the child may ignore, so after 5 seconds kill() follows.
    _network.reset();
    if (!_process || _process->state() == QProcess::NotRunning) return;
    _process->disconnect();
    _process->terminate();
    if (!_process->waitForFinished(5000)) {
        _process->kill();
        _process->waitForFinished(5000);
    }
}

QUrl DevServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_port));
}

QUrl DevServer::apiBaseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(_port));
}

QUrl DevServer::socketUrl() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(_port));
}

// Blocks by running a nested event loop, so timers, sockets and queued calls of this thread can
// fire before it returns. Statuses such as 404 are returned for the caller to check.
DevServerResponse DevServer::control(const QByteArray& method,
                                     const QString& path,
                                     const nlohmann::ordered_json& body,
                                     const QString& bearerToken) {
    QUrl url = baseUrl();
    // Without a '?' the index is -1, and left(-1) gives the whole path. "/a?b=1" splits into path
    // "/a" and query "b=1"; passed whole to setPath, the '?' would be encoded as part of the path.
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    url.setPath(path.left(query));
    if (query >= 0) url.setQuery(path.mid(query + 1));

    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(_options.requestTimeout.count()));
    QByteArray payload;
    // A null body sends neither payload nor content type, whereas an empty JSON object is sent as
    // {}.
    if (!body.is_null()) {
        payload = QByteArray::fromStdString(body.dump());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    }
    if (!bearerToken.isEmpty()) request.setRawHeader("Authorization", "Bearer " + bearerToken.toUtf8());

    std::unique_ptr<QNetworkReply> reply(_network->sendCustomRequest(request, method, payload));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the whole wait. The transfer timeout above limits only the time without progress,
    // which a slowly trickling answer could keep extending.
    QTimer::singleShot(_options.requestTimeout, &loop, &QEventLoop::quit);
    // A quit() that comes before exec() has no effect, so a reply already finished must not enter
    // the loop.
    if (!reply->isFinished()) loop.exec();

    const QString what = QStringLiteral("%1 %2").arg(QString::fromLatin1(method), path);
    if (!reply->isFinished()) {
        reply->abort();
        fail(QStringLiteral("%1 got no answer within %2 ms").arg(what).arg(_options.requestTimeout.count()));
    }
    DevServerResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP answer came at all, for instance on a refused connection. An error
    // status also sets an error on the reply, so the status decides here and not reply->error().
    if (response.status == 0) fail(QStringLiteral("%1 failed: %2").arg(what, reply->errorString()));
    const QByteArray text = reply->readAll();
    if (!text.isEmpty()) {
        try {
            response.body = nlohmann::ordered_json::parse(text.toStdString());
        } catch (const nlohmann::json::exception&) {
            fail(QStringLiteral("%1 answered %2 with a body that is not JSON: %3")
                     .arg(what)
                     .arg(response.status)
                     .arg(QString::fromUtf8(text.left(500))));
        }
    }
    return response;
}

SeededUser DevServer::seedUser(const QString& username, const nlohmann::ordered_json& fields) {
    nlohmann::ordered_json user = {{"username", username.toStdString()}};
    // Entries in `fields` win over the first value, so a "username" there changes what is sent,
    // while the returned SeededUser still carries the argument.
    user.update(fields);
    const auto response = control("POST", QStringLiteral("/__dev/seed"), {{"users", nlohmann::ordered_json::array({user})}});
    if (response.status != 201) {
        fail(QStringLiteral("seeding %1 answered %2: %3")
                 .arg(username)
                 .arg(response.status)
                 .arg(QString::fromStdString(response.body.dump())));
    }
    const auto& record = response.body.at("users").at(0);
    return SeededUser{QString::fromStdString(record.at("id").get<std::string>()), username,
                      QString::fromStdString(record.at("accessToken").get<std::string>()), record};
}

// Takes three requests in order: the challenge yields an id, the control route yields the code for
// the address, and the verify call joins the two. The code is forwarded as the JSON value it came
// as, with its type unchanged.
QString DevServer::signInWithEmailCode(const QString& email) {
    const auto challenge = control("POST", QStringLiteral("/api/v1/auth/challenges"),
                                   {{"clientPlatform", "windows"}, {"method", "email"},
                                    {"email", email.toStdString()}, {"deviceKey", std::string(43, 'd')}});
    if (challenge.status != 201) {
        fail(QStringLiteral("the sign-in challenge for %1 answered %2: %3")
                 .arg(email)
                 .arg(challenge.status)
                 .arg(QString::fromStdString(challenge.body.dump())));
    }
    const auto code = control("GET", QStringLiteral("/__dev/sign-in/codes?email=") + email);
    const auto verified = control(
        "POST",
        QStringLiteral("/api/v1/auth/challenges/%1/verify")
            .arg(QString::fromStdString(challenge.body.at("challengeId").get<std::string>())),
        {{"code", code.body.at("code")}});
    if (verified.status != 200) {
        fail(QStringLiteral("the sign-in code for %1 answered %2: %3")
                 .arg(email)
                 .arg(verified.status)
                 .arg(QString::fromStdString(verified.body.dump())));
    }
    return QString::fromStdString(verified.body.at("accessToken").get<std::string>());
}

void DevServer::reset() {
    const auto response = control("POST", QStringLiteral("/__dev/reset"));
    if (response.status != 200) fail(QStringLiteral("reset answered %1").arg(response.status));
}

// A count of 0 is returned like any other; only a status other than 200 throws.
int DevServer::emitTo(const QString& userId, const QString& event, const nlohmann::ordered_json& data) {
    const auto response = control(
        "POST", QStringLiteral("/__dev/emit"),
        {{"userId", userId.toStdString()}, {"event", event.toStdString()}, {"data", data}});
    if (response.status != 200) {
        fail(QStringLiteral("emit %1 answered %2: %3")
                 .arg(event)
                 .arg(response.status)
                 .arg(QString::fromStdString(response.body.dump())));
    }
    return response.body.at("delivered").get<int>();
}

QString DevServer::stderrTail() const {
    return QString::fromUtf8(_stderr);
}

// Called by hand while the constructor waits for the port, and by the process signals afterwards.
void DevServer::collectOutput() {
    appendBounded(_stdout, _process->readAllStandardOutput());
    appendBounded(_stderr, _process->readAllStandardError());
}

// Adds only the stderr gathered so far; it does not read from the process itself.
void DevServer::fail(const QString& what) const {
    QString message = QStringLiteral("devserver: ") + what;
    if (!_stderr.isEmpty()) message += QStringLiteral("\n--- server stderr ---\n") + stderrTail();
    throw DevServerError(message.toStdString());
}

}  // namespace trivalo::testing
