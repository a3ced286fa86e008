/*
 * Tests contact-link hand-off, the Qt window and the built host program with real local sockets
 * and processes. Socket tests send from a second thread while this thread serves events; process
 * tests start the binary with its own environment and watch how it ends. Each test that needs a
 * server name makes one from its process id and a label, so tests do not reach each other's
 * instances. Waits go through spinUntil because the servers under test live on this thread's event
 * loop.
 */
#include "contact_link_handoff.h"
#include "core/platform/event_channel.h"
#include "core/platform/local_channel_link.h"
#include "deep_link_plugin.h"
#include "host_process_support.h"
#include "linux_process_platform.h"
#include "support/qml_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include <algorithm>
#include <functional>
#include <future>

namespace trivalo::host {
namespace {

using ::testing::ElementsAre;

using process_tests::kPatienceMs;
using process_tests::spinUntil;
using process_tests::uniqueServerName;

// The sending process blocks on its socket, so it runs beside the event loop that serves it.
bool handOffBesideTheLoop(const QString& serverName, const QByteArray& link) {
    // The name and link are captured by value, so the worker thread has its own copies.
    auto sent = std::async(std::launch::async, [serverName, link] { return handOffContactLink(serverName, link); });
    // A zero wait only polls the future, leaving this thread free to serve the receiving socket.
    // Calling get straight away would block the loop that the sender is waiting for.
    spinUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return sent.get();
}

// Starts the built host and returns at once, so callers must still wait for the start. The caller
// owns the process; the returned pointer is the same object.
QProcess* startHost(QProcess& process, const QString& serverName, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Ties the child to the test's own server name. The two settings after it let it run with no
    // display and no graphics hardware.
    environment.insert(QStringLiteral("TRIVALO_CONTACT_LINK_SERVER"), serverName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // A started host registers itself with the desktop: never with that of whoever runs the tests.
    static const QTemporaryDir desktopHome;
    // The temporary folder is static, so hosts started by this test process share it and it is
    // removed when the process ends.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), desktopHome.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), desktopHome.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    // The child's output appears directly in the test's output, so a failed start can be read
    // there and no pipe has to be drained.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(TRIVALO_BINARY_DIR "/bin/trivalo"), arguments);
    return &process;
}

// The refused link is checked on both ends: the sender gets false, and the receiver's list still
// holds just the first link.
TEST(ContactLinkHandOffTest, RunningInstanceTakesOnlyContactLinks) {
    const QString name = uniqueServerName("server");
    std::vector<QByteArray> received;
    ContactLinkServer server(name, [&](const QByteArray& link) { received.push_back(link); });
    ASSERT_TRUE(server.listen());

    EXPECT_TRUE(handOffBesideTheLoop(name, "trivalo://contact/abc"));
    EXPECT_FALSE(handOffBesideTheLoop(name, "https://example.org/"));
    EXPECT_THAT(received, ElementsAre("trivalo://contact/abc"));
}

// A failed listen must not disturb the server that already has the name, so a link is sent
// afterwards to see who receives it. The lists are declared before the servers because the
// callbacks refer to them.
TEST(ContactLinkHandOffTest, SecondInstanceLeavesTheNameToTheFirst) {
    const QString name = uniqueServerName("second");
    std::vector<QByteArray> first;
    std::vector<QByteArray> second;
    ContactLinkServer firstServer(name, [&](const QByteArray& link) { first.push_back(link); });
    ContactLinkServer secondServer(name, [&](const QByteArray& link) { second.push_back(link); });
    ASSERT_TRUE(firstServer.listen());
    EXPECT_FALSE(secondServer.listen());

    EXPECT_TRUE(handOffBesideTheLoop(name, "trivalo://contact/x"));
    EXPECT_THAT(first, ElementsAre("trivalo://contact/x"));
    EXPECT_TRUE(second.empty());
}

TEST(ContactLinkHandOffTest, NobodyListeningMeansNoHandOff) {
    EXPECT_FALSE(handOffBesideTheLoop(uniqueServerName("nobody"), "trivalo://contact/abc"));
}

// Two login sessions of one user (a test's private session beside the desktop's) each have their
// own running instance: the name lives in the session's runtime folder when there is one.
TEST(ContactLinkHandOffTest, ServerNameBelongsToTheLoginSession) {
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedOverride = qgetenv("TRIVALO_CONTACT_LINK_SERVER");
    // This variable would set the name directly, as startHost does for its children, and hide the
    // rule being tested.
    qunsetenv("TRIVALO_CONTACT_LINK_SERVER");
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());

    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString inSession = contactLinkServerName();
    qunsetenv("XDG_RUNTIME_DIR");
    const QString withoutSession = contactLinkServerName();

    ContactLinkServer server(inSession, [](const QByteArray&) {});
    // The result is kept for later instead of being asserted here, so the environment is restored
    // before anything is judged.
    const bool listening = server.listen();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (!savedOverride.isEmpty()) qputenv("TRIVALO_CONTACT_LINK_SERVER", savedOverride);

    // With a runtime folder /tmp/a, the name is /tmp/a/trivalo-contact-links.
    EXPECT_EQ(inSession, QDir(runtime.path()).filePath(QStringLiteral("trivalo-contact-links")));
    // Without a runtime folder the name is a bare one, with no path in it.
    EXPECT_FALSE(withoutSession.contains(QLatin1Char('/')));
    EXPECT_TRUE(listening);
    // The server is still in scope here, so its socket file must be present in the session's
    // folder.
    EXPECT_TRUE(QFileInfo::exists(inSession));
}

TEST(DeepLinkPluginTest, HandedOffLinksReachTheAppOnceItListens) {
    const QString name = uniqueServerName("plugin");
    platform::LocalChannelLink link;
    DeepLinkPlugin plugin(link.hostSide(), name);
    ASSERT_TRUE(plugin.isListeningForHandOffs());

    // Sent before the app subscribes, so the plug-in has to hold the link until there is a
    // listener.
    ASSERT_TRUE(handOffBesideTheLoop(name, "trivalo://contact/early"));
    std::vector<QString> events;
    auto subscription = platform::EventChannel(QString::fromLatin1(kDeepLinksChannel), link.appSide())
                            .listen([&](const platform::EncodableValue& event) {
                                // An event that is not text is stored as an empty string: it still
                                // counts in the waits below, and the final comparison then fails.
                                events.push_back(event.is<QString>() ? event.get<QString>() : QString());
                            });
    // Waits for the early link before sending the next, so the expected order does not depend on
    // timing.
    ASSERT_TRUE(spinUntil([&] { return events.size() == 1; }));

    ASSERT_TRUE(handOffBesideTheLoop(name, "trivalo://contact/late"));
    ASSERT_TRUE(spinUntil([&] { return events.size() == 2; }));
    EXPECT_THAT(events, ElementsAre("trivalo://contact/early", "trivalo://contact/late"));
}

// Looks only at direct children of the window's content item, so a root view nested deeper would
// not be found.
bool showsRootView(QQuickWindow* window) {
    const QList<QQuickItem*> items = window->contentItem()->childItems();
    return std::any_of(items.begin(), items.end(),
                       [](QQuickItem* item) { return item->objectName() == QLatin1String("trivalo-root"); });
}

// Returns null when there is no top-level window, more than one, or one that is not a Qt Quick
// window. A leftover window from another test therefore shows up as a failure.
QQuickWindow* onlyQuickWindow() {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return windows.size() == 1 ? qobject_cast<QQuickWindow*>(windows.front()) : nullptr;
}

// The Qt layer end to end in this process: the app starts in the window, the window shows once
// the engine is ready, and a close request tears everything down through the chain.
TEST(QtHostWindowTest, ShowsTheAppAndClosesThroughTheChain) {
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    LinuxProcessPlatform platform(uniqueServerName("window"));
    std::unique_ptr<HostWindow> window = platform.makeHostWindow({}, makeDisabledWns(), std::nullopt);
    ASSERT_TRUE(window->create("trivalo", 10, 10, 1280, 720));
    QQuickWindow* quick = onlyQuickWindow();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->title(), "trivalo");
    EXPECT_EQ(quick->geometry(), QRect(10, 10, 1280, 720));
    EXPECT_TRUE(showsRootView(quick));

    // Visibility comes later than create, through the event loop, so it is waited for and not
    // checked at once.
    ASSERT_TRUE(spinUntil([&] { return quick->isVisible(); }));

    platform.requestClose();
    ASSERT_TRUE(spinUntil([&] { return !window->hasWindow(); }));
    // The Qt window is still read after hasWindow has turned false, so it must live until the
    // HostWindow itself is destroyed below.
    EXPECT_FALSE(showsRootView(quick)) << "the app was stopped";
    window.reset();
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
}

// This process plays the running instance and the started host is the second one. An exit code of
// 0 shows that handing over the link counts as success.
TEST(HostProcessTest, ContactLinkGoesToTheRunningInstanceAndTheProcessEnds) {
    const QString name = uniqueServerName("process-handoff");
    std::vector<QByteArray> received;
    ContactLinkServer server(name, [&](const QByteArray& link) { received.push_back(link); });
    ASSERT_TRUE(server.listen());

    QProcess process;
    startHost(process, name, {QStringLiteral("trivalo://contact/abc")});
    ASSERT_TRUE(process.waitForStarted(kPatienceMs));
    // A blocking wait for the process would stop this thread from serving the server, and the
    // hand-off needs it served.
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_THAT(received, ElementsAre("trivalo://contact/abc"));
}

TEST(HostProcessTest, NormalStartTakesLinksFromLaterInstancesAndEndsOnTerminate) {
    const QString name = uniqueServerName("process-normal");
    // If an assertion leaves the test early, the QProcess destructor kills the host, so it does
    // not stay behind.
    QProcess process;
    startHost(process, name, {QStringLiteral("--")});
    ASSERT_TRUE(process.waitForStarted(kPatienceMs));

    // The instance is up once its deep-link plug-in answers on its socket.
    const bool up = spinUntil([&] {
        // A host that has already ended also stops the wait, instead of using up the full 60
        // seconds. The state check after the loop tells the two outcomes apart.
        if (process.state() == QProcess::NotRunning) return true;
        QLocalSocket probe;
        probe.connectToServer(name);
        // Each round uses a new socket and waits at most 100 ms, then closes it when the lambda
        // returns.
        return probe.waitForConnected(100);
    });
    ASSERT_TRUE(up);
    ASSERT_EQ(process.state(), QProcess::Running) << "the host ended on its own";

    // A second instance started with a contact link hands it to this one and ends at once.
    QProcess second;
    startHost(second, name, {QStringLiteral("trivalo://contact/from-second")});
    ASSERT_TRUE(second.waitForStarted(kPatienceMs));
    ASSERT_TRUE(spinUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(process.state(), QProcess::Running) << "the first instance keeps running";

    // On Unix this sends SIGTERM. A process killed by the signal would be reported as CrashExit,
    // so NormalExit shows that the host handled it and shut down.
    process.terminate();
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "SIGTERM must close the window, not kill the process";
    EXPECT_EQ(process.exitCode(), 0);
}

// Nothing here asks the host to close, so reaching NotRunning within the patience means it ended
// by itself.
TEST(HostProcessTest, PushServerLaunchEndsWithoutAWindow) {
    QProcess process;
    startHost(process, uniqueServerName("process-push"), {QStringLiteral("----WindowsAppRuntimePushServer:")});
    ASSERT_TRUE(process.waitForStarted(kPatienceMs));
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

}  // namespace
}  // namespace trivalo::host
