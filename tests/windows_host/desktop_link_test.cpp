#include "contact_link_handoff.h"
#include "host_process_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>


namespace trivalo::host {
namespace {

using ::testing::ElementsAre;

using process_tests::kPatienceMs;
using process_tests::spinUntil;
using process_tests::uniqueServerName;

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An X server of the test's own: xdg-open hands links to desktop entries only within a
// graphical session. The server picks a free display and writes its number to its output.
class PrivateDisplay {
public:
    PrivateDisplay() {
        _server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!_server.waitForStarted(kPatienceMs)) return;
        spinUntil([&] { return _server.canReadLine() || _server.state() == QProcess::NotRunning; });
        const QByteArray number = _server.readLine().trimmed();
        if (!number.isEmpty()) _name = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~PrivateDisplay() {
        _server.terminate();
        if (!_server.waitForFinished(kPatienceMs)) _server.kill();
    }
    const QString& name() const { return _name; }

private:
    QProcess _server;
    QString _name;
};

// A user's session of its own: private data and configuration folders, no desktop environment
// (so xdg-open uses the desktop entries and mimeapps.list as every desktop does underneath), and
// the contact-link name of this test.
QProcessEnvironment session(const QTemporaryDir& home, const QString& display, const QString& linkServer) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "BROWSER", "XDG_DATA_DIRS"}) {
        environment.remove(QLatin1String(variable));
    }
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("system-data")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("TRIVALO_CONTACT_LINK_SERVER"), linkServer);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    return environment;
}

// Runs xdg-open on the link and waits for it, serving this process's sockets meanwhile.
int xdgOpen(const QProcessEnvironment& environment, const QString& link) {
    QProcess open;
    open.setProcessEnvironment(environment);
    open.setProcessChannelMode(QProcess::ForwardedChannels);
    open.start(QStringLiteral("xdg-open"), {link});
    if (!open.waitForStarted(kPatienceMs)) return -1;
    if (!spinUntil([&] { return open.state() == QProcess::NotRunning; })) {
        open.kill();
        open.waitForFinished();
        return -2;
    }
    return open.exitStatus() == QProcess::NormalExit ? open.exitCode() : -3;
}

// The running program registers itself with the desktop, and a contact link opened the way a
// browser opens one starts it through that entry and reaches the instance that runs.
TEST(DesktopLinkTest, XdgOpenHandsAContactLinkToTheRunningInstance) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no X server";
    const QString running = uniqueServerName("desktop-running");
    const QString program = QStringLiteral(TRIVALO_BINARY_DIR "/bin/trivalo");
    const QString entryPath = home.filePath(QStringLiteral("data/applications/trivalo.desktop"));

    QProcess host;
    host.setProcessEnvironment(session(home, display.name(), running));
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(program, {QStringLiteral("--")});
    ASSERT_TRUE(host.waitForStarted(kPatienceMs));
    const bool up = spinUntil([&] {
        if (host.state() == QProcess::NotRunning) return true;
        QLocalSocket probe;
        probe.connectToServer(running);
        return probe.waitForConnected(100) && QFile::exists(entryPath);
    });
    ASSERT_TRUE(up);
    ASSERT_EQ(host.state(), QProcess::Running);

    const QString entry = readAll(entryPath);
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=%1 %u\n").arg(QFileInfo(program).canonicalFilePath())))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/trivalo;\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=Trivalo\n")));
    EXPECT_TRUE(readAll(home.filePath(QStringLiteral("config/mimeapps.list")))
                    .contains(QStringLiteral("\nx-scheme-handler/trivalo=trivalo.desktop\n")));

    const QString link = QStringLiteral("trivalo://contact/5f1d7c2a9b3e4d6f8a0b1c2d");

    // What the program started by xdg-open hands over, seen by a hand-off server of the test's.
    const QString observed = uniqueServerName("desktop-observed");
    std::vector<QByteArray> received;
    ContactLinkServer observer(observed, [&](const QByteArray& handed) { received.push_back(handed); });
    ASSERT_TRUE(observer.listen());
    EXPECT_EQ(xdgOpen(session(home, display.name(), observed), link), 0);
    EXPECT_THAT(received, ElementsAre(link.toUtf8()));

    // The running instance takes it the same way: the started program ends once it was taken.
    EXPECT_EQ(xdgOpen(session(home, display.name(), running), link), 0);
    EXPECT_EQ(host.state(), QProcess::Running) << "the running instance keeps running";

    host.terminate();
    ASSERT_TRUE(spinUntil([&] { return host.state() == QProcess::NotRunning; }));
    EXPECT_EQ(host.exitCode(), 0);
}

}  // namespace
}  // namespace trivalo::host
