/*
 * Cuts and restores one UDP port by feeding small scripts to the nft program. Cutting loads a
 * table with two drop rules and restoring deletes that table; _cut records which state holds, so a
 * repeated call does nothing and the destructor restores only what is still cut. Failures come
 * back as text, with an empty string for success.
 */
#include "relay_path_cut.h"

#include <QProcess>
#include <QStandardPaths>

namespace trivalo::calls::testing {

namespace {

// Only this table is ever added or deleted, so whatever else filters the namespace is left alone.
constexpr const char* kTable = "trivalo_relay_path_cut";

QString runNft(const QString& script) {
    const QString nft = QStandardPaths::findExecutable(QStringLiteral("nft"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (nft.isEmpty()) return QStringLiteral("nft is not installed (Debian's nftables, scripts/apt-packages.txt)");
    QProcess process;
    process.start(nft, {QStringLiteral("-f"), QStringLiteral("-")});
    if (!process.waitForStarted(5000)) return QStringLiteral("nft did not start");
    process.write(script.toUtf8());
    // nft reads its script from stdin until end of file; without this it would keep waiting and be
    // killed after the 10 seconds below.
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
        return QStringLiteral("nft did not finish");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("nft failed: ") + QString::fromUtf8(process.readAllStandardError()).trimmed();
    }
    return {};
}

}  // namespace

RelayPathCut::RelayPathCut(int relayPort) : _port(relayPort) {}

RelayPathCut::~RelayPathCut() {
    if (_cut) restore();
}

QString RelayPathCut::cut() {
    // A second load would append the same two rules to the existing table again.
    if (_cut) return {};
    // Every local datagram passes the output hook once, whichever side sends it.
    const QString script = QStringLiteral(
                               "table inet %1 {\n"
                               "  chain output {\n"
                               "    type filter hook output priority 0; policy accept;\n"
                               "    udp dport %2 drop\n"
                               "    udp sport %2 drop\n"
                               "  }\n"
                               "}\n")
                               .arg(QLatin1String(kTable))
                               .arg(_port);
    QString failure = runNft(script);
    if (failure.isEmpty()) _cut = true;
    return failure;
}

QString RelayPathCut::restore() {
    if (!_cut) return {};
    QString failure = runNft(QStringLiteral("delete table inet %1\n").arg(QLatin1String(kTable)));
    // A failed delete leaves _cut set, so a later restore, or the destructor, tries again.
    if (failure.isEmpty()) _cut = false;
    return failure;
}

}  // namespace trivalo::calls::testing
