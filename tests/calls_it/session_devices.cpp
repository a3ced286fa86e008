/*
 * Runs a two-device call scene for the tests: it starts a relay, a backend and two client
 * processes, steers the clients by commands on stdin and reads their answers as lines on stdout.
 * Output reaches a device's line list while the event loop runs, and the waits poll that list
 * together with the process state. Callers note lineCount() first, then send, then wait from that
 * index, so that an older answer cannot pass for the new one. The world and the screen share
 * helpers send commands to one device and compare what both report, and they hand back a failure
 * as text.
 */
#include "session_devices.h"

#include "support/network_namespace.h"
#include "support/task_waiting.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace trivalo::calls::testing {

using trivalo::testing::waitUntil;

namespace {

// The tail is cut at the front, so the newest 8192 bytes stay: 8000 bytes and then a chunk of 500
// drop the oldest 308.
constexpr qsizetype kStderrTail = 8 * 1024;

}  // namespace

// One anchored form is matched first, so the code after it can index groups and parts without
// checks. A missing field, another order or trailing text gives none, not half-filled stats.
std::optional<SessionDeviceStats> SessionDeviceStats::read(const QString& line) {
    // The outer group captures a whole list and may be absent, so a bare "remote=" still fits. The
    // inner groups do not capture, which keeps the numbering fixed: the three uses of this pattern
    // are groups 5, 6 and 7.
    static const QString list = QStringLiteral("((?:\\d+:\\d+[x-]?)(?:,\\d+:\\d+[x-]?)*)?");
    static const QRegularExpression form(
        QStringLiteral("^stats audible=(\\d+) played=(\\d+) captured=(\\d+) connections=(\\d+) remote=%1 local=%1 screen=%1$")
            .arg(list));
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch()) return std::nullopt;
    SessionDeviceStats stats;
    stats.audiblePlayedFrames = match.captured(1).toLongLong();
    stats.playedFrames = match.captured(2).toLongLong();
    stats.capturedFrames = match.captured(3).toLongLong();
    stats.connections = match.captured(4).toLongLong();
    // A mark outweighs the list it stands in: remote=1:12,3:0x,5:9- puts texture 1 in remoteFrames
    // with 12, 3 in goneFrames with 0 and 5 in clearedFrames with 9. Marked local entries land in
    // the same two maps, so these do not tell remote from local.
    for (const auto& [group, into] : {std::pair{5, &stats.remoteFrames}, std::pair{6, &stats.localFrames}}) {
        // Without SkipEmptyParts an empty list would give one empty entry, which has no parts[1]
        // to read.
        for (const QString& entry : match.captured(group).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            const bool gone = parts[1].endsWith(QLatin1Char('x'));
            const bool cleared = parts[1].endsWith(QLatin1Char('-'));
            const int64_t count = parts[1].chopped(gone || cleared ? 1 : 0).toLongLong();
            (gone ? stats.goneFrames : cleared ? stats.clearedFrames : *into)[parts[0].toLongLong()] = count;
        }
    }
    // The shared screen's textures keep their counts whatever became of them.
    for (const QString& entry : match.captured(7).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        const bool marked = parts[1].endsWith(QLatin1Char('x')) || parts[1].endsWith(QLatin1Char('-'));
        stats.screenFrames[parts[0].toLongLong()] = parts[1].chopped(marked ? 1 : 0).toLongLong();
    }
    return stats;
}

int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened to 64 bits before multiplying: 3 s and 250 ns make 3000000250.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

SessionDevice::SessionDevice(QString name, const QUrl& server, const QString& email, const QString& userId,
                             const QStringList& extraArguments)
    : _name(std::move(name)) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TRIVALO_SYNTHETIC_MEDIA"), QStringLiteral("1"));
    _process.setProcessEnvironment(environment);
    _process.setProgram(QStringLiteral(TRIVALO_SESSION_CLIENT));
    _process.setArguments(QStringList{QStringLiteral("--server"), server.toString(), QStringLiteral("--email"), email,
                                      QStringLiteral("--user-id"), userId} +
                          extraArguments);
    QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
    QObject::connect(&_process, &QProcess::readyReadStandardError, [this] {
        _stderr.append(_process.readAllStandardError());
        if (_stderr.size() > kStderrTail) _stderr.remove(0, _stderr.size() - kStderrTail);
    });
    // start() returns before the process is up. If the program cannot be started the state falls
    // back to NotRunning, which ends the waits early with no result.
    _process.start();
}

SessionDevice::~SessionDevice() {
    // _partial, _lines and _stderr are declared after _process and so are destroyed before it.
    // Without the disconnect, the destructor of QProcess could still call the handlers, which
    // write to those members.
    QObject::disconnect(&_process, nullptr, nullptr, nullptr);
    if (_process.state() == QProcess::NotRunning) return;
    // The write channel closes after the pending bytes are written, so the command still gets out.
    // A client that hangs holds up the teardown for 15 s, and for at most 5 s more after the kill.
    _process.write("quit\n");
    _process.closeWriteChannel();
    if (!_process.waitForFinished(15000)) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

void SessionDevice::readOutput() {
    _partial.append(_process.readAllStandardOutput());
    // Chunks break anywhere, so the rest after the last newline waits in _partial: "done e", then
    // "nd", a newline and "ca" yield the line "done end" and keep "ca". Decoding whole lines also
    // keeps a multi-byte character intact when it is split between two chunks.
    for (qsizetype end = _partial.indexOf('\n'); end >= 0; end = _partial.indexOf('\n')) {
        _lines << QString::fromUtf8(_partial.left(end));
        _partial.remove(0, end + 1);
    }
}

void SessionDevice::send(const QString& command) { _process.write(command.toUtf8() + '\n'); }

std::optional<QRegularExpressionMatch> SessionDevice::waitForLine(const QRegularExpression& pattern, qsizetype from,
                                                                  std::chrono::milliseconds bound) {
    const std::optional<qsizetype> index = waitForLineIndex(pattern, from, bound);
    if (!index) return std::nullopt;
    return pattern.match(_lines[*index]);
}

std::optional<qsizetype> SessionDevice::waitForLineIndex(const QRegularExpression& pattern, qsizetype from,
                                                         std::chrono::milliseconds bound) {
    // The predicate also returns true when the process is gone, so found carries the result and
    // the return value of waitUntil() is not used.
    std::optional<qsizetype> found;
    qsizetype next = from;
    waitUntil(
        [&] {
            // Lines already looked at do not change.
            for (; next < _lines.size(); ++next) {
                if (pattern.match(_lines[next]).hasMatch()) {
                    found = next;
                    return true;
                }
            }
            // Checked after the search, so an answer already read before the process ended still
            // counts.
            return _process.state() == QProcess::NotRunning;
        },
        bound);
    return found;
}

std::optional<SessionDeviceStats> SessionDevice::stats() {
    const qsizetype from = lineCount();
    send(QStringLiteral("stats"));
    // Looser than the form read() demands: a malformed stats line ends the wait with none, instead
    // of being passed over until the bound.
    static const QRegularExpression statsLine(QStringLiteral("^stats .*$"));
    const auto line = waitForLine(statsLine, from, std::chrono::seconds(10));
    if (!line) return std::nullopt;
    return SessionDeviceStats::read(line->captured(0));
}

std::optional<qsizetype> SessionDevice::lastScreenLine() const {
    for (qsizetype i = _lines.size() - 1; i >= 0; --i) {
        if (_lines[i].startsWith(QStringLiteral("screen "))) return i;
    }
    return std::nullopt;
}

bool SessionDevice::waitForScreen(const QRegularExpression& pattern, std::chrono::milliseconds bound) {
    // Unlike waitForLine(), this asks for the present state: a matching line no longer counts once
    // another screen line follows it. The predicate also ends when the process does, so the match
    // is tested again afterwards.
    return waitUntil(
        [&] {
            const std::optional<qsizetype> last = lastScreenLine();
            return (last && pattern.match(_lines[*last]).hasMatch()) || _process.state() == QProcess::NotRunning;
        },
        bound) &&
           lastScreenLine() && pattern.match(_lines[*lastScreenLine()]).hasMatch();
}

bool SessionDevice::running() const { return _process.state() != QProcess::NotRunning; }

std::string SessionDevice::transcript() const {
    // Waits ask for stats over and over: only the last answer tells anything.
    QStringList told;
    qsizetype lastStats = -1;
    for (qsizetype i = 0; i < _lines.size(); ++i) {
        if (_lines[i].startsWith(QStringLiteral("stats "))) lastStats = i;
    }
    for (qsizetype i = 0; i < _lines.size(); ++i) {
        if (!_lines[i].startsWith(QStringLiteral("stats ")) || i == lastStats) told << _lines[i];
    }
    // All four values go into one arg() call, which fills the places in a single pass, so a "%1"
    // in the output of the process stays as it is.
    return QStringLiteral("--- %1 (%2)\n%3\n--- %1 stderr\n%4\n")
        .arg(_name, running() ? QStringLiteral("running") : QStringLiteral("exited %1").arg(_process.exitCode()),
             told.join(QLatin1Char('\n')), QString::fromUtf8(_stderr))
        .toStdString();
}

// The order is fixed by need: the relay takes the secret, the backend the relay's url and the
// secret file, and the devices the seeded users. When this throws, the destructor body does not
// run; the members built so far are released in reverse order of declaration, devices first.
SessionCallWorld::SessionCallWorld(Options options) {
    directory = std::make_unique<QTemporaryDir>();
    if (!directory->isValid()) throw std::runtime_error("no temporary folder");
    // One secret for the relay and the backend, handed to the backend in a file only this user
    // can read (never on a command line).
    QByteArray secret(24, '\0');
    // The count is in 32-bit words: 6 of 4 bytes fill the 24 bytes exactly, and hex turns them
    // into 48 printable characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), 6);
    secret = secret.toHex();
    const QString secretPath = directory->filePath(QStringLiteral("turn-secret"));
    {
        // The permissions are narrowed while the file is still empty, and the chain stops at the
        // first step that fails. Leaving the scope closes the file, so the content is flushed
        // before the backend starts and reads it.
        QFile file(secretPath);
        if (!file.open(QIODevice::WriteOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(secret) != secret.size()) {
            throw std::runtime_error("cannot write the relay's secret file");
        }
    }

    trivalo::testing::TurnServerFixture::Options relay;
    relay.listeningIp = trivalo::testing::PrivateNetwork::enter().serverAddress();
    relay.staticAuthSecret = secret;
    turn = std::make_unique<trivalo::testing::TurnServerFixture>(relay);

    trivalo::testing::DevServer::Options backend;
    backend.extraArguments = {QStringLiteral("--turn-urls"), turn->url(), QStringLiteral("--turn-secret-file"), secretPath};
    server = std::make_unique<trivalo::testing::DevServer>(backend);
    anaId = server->seedUser(QStringLiteral("ana"), {{"email", "ana@calls.test"}, {"name", "Ana"}}).id;
    biaId = server->seedUser(QStringLiteral("bia"), {{"email", "bia@calls.test"}, {"name", "Bia"}}).id;

    ana = std::make_unique<SessionDevice>(
        QStringLiteral("ana"), server->baseUrl(), QStringLiteral("ana@calls.test"), anaId,
        options.anaSystemDesktop ? QStringList{QStringLiteral("--system-desktop")} : QStringList{});
    QStringList biaArguments;
    if (options.biaWithoutCamera) biaArguments << QStringLiteral("--no-camera");
    // Tests whether a value was given, so 0 is passed on too.
    if (options.biaAnswersAfterMs) {
        biaArguments << QStringLiteral("--answer-after-ms") << QString::number(*options.biaAnswersAfterMs);
    }
    bia = std::make_unique<SessionDevice>(QStringLiteral("bia"), server->baseUrl(), QStringLiteral("bia@calls.test"),
                                          biaId, biaArguments);
    static const QRegularExpression ready(QStringLiteral("^ready (\\S+) runtime=(yes|no)$"));
    // Both processes run before the first wait begins, so they start up side by side. A device
    // that reports another id than the seeded one fails like one that never got ready.
    const auto anaReady = ana->waitForLine(ready);
    const auto biaReady = bia->waitForLine(ready);
    if (!anaReady || !biaReady || anaReady->captured(1) != anaId || biaReady->captured(1) != biaId) {
        throw std::runtime_error("the devices did not sign in\n" + transcripts());
    }
    runtime = anaReady->captured(2) == QStringLiteral("yes") && biaReady->captured(2) == QStringLiteral("yes");
}

SessionCallWorld::~SessionCallWorld() {
    // The devices go first, so they quit while the backend and the relay are still up.
    ana.reset();
    bia.reset();
    server.reset();
    turn.reset();
}

std::optional<QString> SessionCallWorld::acceptedCall(const QString& kind, std::string& failure, int64_t* acceptSentAt) {
    const qsizetype anaFrom = ana->lineCount();
    const qsizetype biaFrom = bia->lineCount();
    ana->send(QStringLiteral("call %1 %2").arg(biaId, kind));
    const QRegularExpression ringing(QStringLiteral("^call ringing (\\S+) %1$").arg(kind));
    const auto placed = ana->waitForLine(ringing, anaFrom);
    const auto heard = bia->waitForLine(ringing, biaFrom);
    if (!placed || !heard || placed->captured(1) != heard->captured(1)) {
        failure = "the call did not ring on both devices\n" + transcripts();
        return std::nullopt;
    }
    const QString callId = placed->captured(1);
    // Taken before the send, so a time measured from here includes the way of the command to Bia's
    // process.
    if (acceptSentAt) *acceptSentAt = monotonicNanoseconds();
    bia->send(QStringLiteral("accept"));
    const QRegularExpression accepted(QStringLiteral("^call accepted %1 %2$").arg(callId, kind));
    if (!ana->waitForLine(accepted, anaFrom) || !bia->waitForLine(accepted, biaFrom)) {
        failure = "the call was not accepted on both devices\n" + transcripts();
        return std::nullopt;
    }
    return callId;
}

std::string SessionCallWorld::endCall(const QString& callId) {
    const qsizetype anaFrom = ana->lineCount();
    const qsizetype biaFrom = bia->lineCount();
    ana->send(QStringLiteral("end"));
    const QRegularExpression ended(QStringLiteral("^ended %1 ended$").arg(callId));
    if (!ana->waitForLine(ended, anaFrom)) return "Ana's device did not end the call";
    if (!bia->waitForLine(ended, biaFrom)) return "Bia's device did not end the call";
    return {};
}

Json SessionCallWorld::callState(const QString& callId) {
    const auto state = server->control("GET", QStringLiteral("/__dev/state"));
    for (const Json& call : state.body.at("calls").at("calls")) {
        if (call.at("callId").get<std::string>() == callId.toStdString()) return call;
    }
    // Becomes a JSON null, on which at() throws, so a caller that reads a field straight away
    // relies on the call being listed.
    return nullptr;
}

std::string SessionCallWorld::mediaStall() {
    // The baseline is taken once and each poll compares with it, not with the poll before, so slow
    // growth adds up.
    std::map<const SessionDevice*, SessionDeviceStats> first;
    for (SessionDevice* device : {ana.get(), bia.get()}) {
        const auto stats = device->stats();
        if (!stats) return device->name().toStdString() + " gave no stats";
        first[device] = *stats;
    }
    std::string stall;
    const bool grew = waitUntil(
        [&] {
            stall.clear();
            for (SessionDevice* device : {ana.get(), bia.get()}) {
                const auto now = device->stats();
                const SessionDeviceStats& before = first[device];
                const std::string who = device->name().toStdString();
                if (!now) {
                    stall = who + " gave no stats";
                    return false;
                }
                if (now->audiblePlayedFrames <= before.audiblePlayedFrames) stall += who + ": no audible audio; ";
                if (now->remoteFrames.empty()) stall += who + ": no remote renderer; ";
                for (const auto& [texture, count] : now->remoteFrames) {
                    const auto was = before.remoteFrames.find(texture);
                    // A texture known from the baseline must pass its old count: 10 and then 10 is
                    // a stall, 10 and then 11 is not. One that appeared since then only needs to
                    // have drawn at all.
                    if (count == 0 || (was != before.remoteFrames.end() && count <= was->second)) {
                        stall += who + ": remote texture " + std::to_string(texture) + " drew nothing new; ";
                    }
                }
            }
            return stall.empty();
        },
        sessionEventBound);
    return grew ? std::string() : stall;
}

std::string SessionCallWorld::transcripts() const {
    std::string text;
    for (const auto* device : {ana.get(), bia.get()}) {
        if (device) text += device->transcript();
    }
    if (server) text += "--- devserver stderr\n" + server->stderrTail().toStdString() + "\n";
    return text;
}

QRegularExpression screenLinePattern(const QString& callId, const QString& status, const QString& role,
                                     const QString& media, const QString& frame, const QString& operations) {
    // Each field pattern has a group of its own so that alternatives stay inside the field: with
    // media as none|closed, a bare bar would split the whole expression in two. The call id is
    // escaped because it is literal text.
    return QRegularExpression(QStringLiteral("^screen %1 \\d+ (?:%2) (?:%3) \\d+ (?:%4) \\S+ (?:%5) can=(?:%6)$")
                                  .arg(QRegularExpression::escape(callId), status, role, media, frame, operations));
}

std::string invitedScreenShare(SessionDevice& sharer, SessionDevice& watcher, const QString& callId,
                               const QString& sourceId) {
    const std::string who = sharer.name().toStdString();
    // A share may be asked for once the state is read and no earlier media still runs or retires.
    const QRegularExpression settled =
        screenLinePattern(callId, QStringLiteral("\\S+"), QStringLiteral("\\S+"), QStringLiteral("\\S+"),
                          QStringLiteral("\\S+"), QStringLiteral("request(?:,\\S+)?"));
    if (!sharer.waitForScreen(settled)) return who + " holds no settled screen state\n" + sharer.transcript();
    const qsizetype sharerFrom = sharer.lineCount();
    const qsizetype watcherFrom = watcher.lineCount();
    sharer.send(QStringLiteral("screen-share %1").arg(sourceId));
    // Takes the failed answer too, so a refusal is reported at once and not after the full bound.
    static const QRegularExpression shared(QStringLiteral("^(?:done|failed) screen-share.*$"));
    const auto answer = sharer.waitForLine(shared, sharerFrom);
    if (!answer || !answer->captured(0).startsWith(QStringLiteral("done"))) {
        return who + " could not ask to share\n" + sharer.transcript();
    }
    // Any such line since the request will do, even when the state has moved on by now, as it may
    // on a device that answers by itself.
    if (!watcher.waitForLine(screenLinePattern(callId, QStringLiteral("pending"), QStringLiteral("target")), watcherFrom)) {
        return watcher.name().toStdString() + " never held the invitation\n" + watcher.transcript();
    }
    return {};
}

ScreenShareTiming acceptedScreenShare(SessionDevice& sharer, SessionDevice& watcher, const QString& callId,
                                      const QString& sourceId) {
    ScreenShareTiming timing;
    // Taken before the invitation, so frame lines of earlier shares are left out and an early one
    // of this share is still found.
    const qsizetype watcherFrom = watcher.lineCount();
    timing.failure = invitedScreenShare(sharer, watcher, callId, sourceId);
    if (!timing.failure.empty()) return timing;
    timing.acceptSentAt = monotonicNanoseconds();
    watcher.send(QStringLiteral("screen-accept"));
    static const QRegularExpression frame(QStringLiteral("^first-screen-frame \\d+ at=(\\d+)$"));
    const auto drawn = watcher.waitForLine(frame, watcherFrom);
    if (!drawn) {
        timing.failure = watcher.name().toStdString() + " drew no frame of the shared screen\n" + sharer.transcript() +
                         watcher.transcript();
        return timing;
    }
    // Both times come from the monotonic clock, so they can be subtracted: an accept at 5000000000
    // and a frame at 5240000000 are 240 ms apart.
    timing.firstWatcherFrameAt = drawn->captured(1).toLongLong();
    return timing;
}

std::string stoppedScreenShare(SessionDevice& sharer, SessionDevice& watcher, const QString& callId) {
    const qsizetype from = sharer.lineCount();
    sharer.send(QStringLiteral("screen-stop"));
    static const QRegularExpression stopped(QStringLiteral("^done screen-stop$"));
    if (!sharer.waitForLine(stopped, from)) return sharer.name().toStdString() + " did not stop\n" + sharer.transcript();
    // The role is left open because the sharer and the watcher hold different ones.
    const QRegularExpression closed =
        screenLinePattern(callId, QStringLiteral("stopped"), QStringLiteral("\\S+"), QStringLiteral("none|closed"));
    for (SessionDevice* device : {&sharer, &watcher}) {
        if (!device->waitForScreen(closed)) {
            return device->name().toStdString() + " did not hold the stopped share with its media closed\n" +
                   device->transcript();
        }
    }
    return {};
}

}  // namespace trivalo::calls::testing
