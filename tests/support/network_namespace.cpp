/*
 * Moves the calling thread into a new network namespace and joins two virtual interfaces there
 * with the `ip` command. The first enter() runs make(), which finds the tool, unshares, then
 * passes the setup steps one by one to runIp. The first failure ends the setup and its text
 * becomes the reason. That outcome is kept for the life of the process, so a failed setup is not
 * retried.
 */
#include "support/network_namespace.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace trivalo::testing {

const PrivateNetwork& PrivateNetwork::enter() {
    // Made on first use, on the calling thread: the namespace belongs to that thread and what it
    // starts later.
    static PrivateNetwork network = [] {
        PrivateNetwork made;
        made.make();
        return made;
    }();
    // A later call from another thread gets this same object back, but that thread is not moved.
    return network;
}

namespace {

// Runs `ip` with fixed arguments (no shell) and answers an empty text or what went wrong.
QString runIp(const QString& ip, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ip, arguments);
    if (!process.waitForStarted(10000)) {
        return QStringLiteral("%1 did not start: %2").arg(ip, process.errorString());
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        // kill() only requests the end; this wait reaps the child before `process` is destroyed.
        process.waitForFinished(-1);
        return QStringLiteral("ip %1 did not finish").arg(arguments.join(u' '));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("ip %1 failed: %2")
            .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAll()).trimmed());
    }
    return {};
}

}  // namespace

void PrivateNetwork::make() {
    const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"),
                                                      {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                       QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    // Checked before unshare, so a missing tool leaves the thread in the namespace it had.
    if (ip.isEmpty()) {
        _reason = QStringLiteral("the ip command is not installed");
        return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        // Saved at once, since the string work below may overwrite errno.
        const int error = errno;
        _reason = QStringLiteral("unshare(CLONE_NEWNET): %1 (making a network namespace needs root)")
                      .arg(QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    // From here on this thread is in an empty namespace: only a `lo` that is down.
    const QList<QStringList> steps = {
        {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
        {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("trv0"), QStringLiteral("type"),
         QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("trv1")},
        {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.0.1/24"), QStringLiteral("dev"),
         QStringLiteral("trv0")},
        {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.0.2/24"), QStringLiteral("dev"),
         QStringLiteral("trv1")},
        {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("trv0"), QStringLiteral("up")},
        {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("trv1"), QStringLiteral("up")},
    };
    // Order matters: the pair must exist before its ends can take addresses or be brought up. A
    // failed step leaves the thread in the new namespace, with _available still false.
    for (const auto& step : steps) {
        if (const QString failure = runIp(ip, step); !failure.isEmpty()) {
            _reason = failure;
            return;
        }
    }
    _available = true;
}

}  // namespace trivalo::testing
