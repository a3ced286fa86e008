// Runs on a private X display and session bus of its own (see CMakeLists.txt), where the test
// plays the desktop: a panel hosting status notifier items and a notification server.
#include "linux_notice_shell.h"
#include "qt_native_window.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QThread>

#include <mutex>
#include <vector>

namespace trivalo::host {

// The panel's status notifier watcher, with a host registered.
class FakeTrayWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const {
        const std::lock_guard lock(_mutex);
        return _items;
    }

public slots:
    void RegisterStatusNotifierItem(const QString& item, const QDBusMessage& message) {
        const std::lock_guard lock(_mutex);
        // An item names its bus name, or only its path and leaves the sender to be read.
        _items.push_back(item.startsWith(QLatin1Char('/')) ? message.service() : item);
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    mutable std::mutex _mutex;
    QStringList _items;
};

// The desktop's notification server, keeping what it was asked to show.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString summary;
        QString body;
    };
    std::vector<Shown> shown() const {
        const std::lock_guard lock(_mutex);
        return _shown;
    }

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int) {
        const std::lock_guard lock(_mutex);
        _shown.push_back({summary, body});
        return 7;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    void CloseNotification(uint) {}
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test");
    }

private:
    mutable std::mutex _mutex;
    std::vector<Shown> _shown;
};

namespace {

// The desktop's services on a thread of their own: Qt asks the panel whether it hosts items
// with calls that wait for the answer, which the main thread could never give while it waits.
class FakeDesktop {
public:
    FakeDesktop() {
        watcher.moveToThread(&_thread);
        server.moveToThread(&_thread);
        _thread.start();
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake desktop"));
        // Signals are sent by hand (`signal`), so Qt makes no relay for them in this thread.
        const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;
        registered = bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, exported) &&
                     bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")) &&
                     bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, exported) &&
                     bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeDesktop() {
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake desktop"));
        _thread.quit();
        _thread.wait();
    }

    // Sends one of the notification server's signals.
    void signal(const QString& name, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                          QStringLiteral("org.freedesktop.Notifications"), name);
        message.setArguments(arguments);
        bus.send(message);
    }

    FakeTrayWatcher watcher;
    FakeNotificationServer server;
    QDBusConnection bus{QString()};
    bool registered = false;

private:
    QThread _thread;
};

class TrayMessages final : public HostMessageSink {
public:
    std::vector<intptr_t> clicks;  // lParam of each tray callback
    bool dispatchMessage(const HostMessage& message) override {
        if (message.kind == HostMessageKind::Other && message.platformId == notices::kTrayCallbackMessage) {
            clicks.push_back(message.lParam);
        }
        return false;
    }
};

TEST(NoticeShellTrayTest, ABalloonShowsInTheTrayAndItsClicksReachTheWindow) {
    FakeDesktop desktop;
    ASSERT_TRUE(desktop.registered);
    TrayMessages messages;
    QtNativeWindow window;
    ASSERT_TRUE(window.create("tray", {0, 0, 320, 240}, messages));
    LinuxNoticeShell shell(window);

    // The panel is found without waiting on it: the first balloons may come before its answer.
    ASSERT_TRUE(testing::waitUntil([&] { return shell.showBalloon(3, u"Ana", u"Olá", true, false); },
                                   std::chrono::seconds(10)));
    ASSERT_TRUE(testing::waitUntil([&] { return !desktop.server.shown().empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(desktop.server.shown().back().summary, QStringLiteral("Ana"));
    EXPECT_EQ(desktop.server.shown().back().body, QStringLiteral("Olá"));
    ASSERT_TRUE(testing::waitUntil([&] { return !desktop.watcher.items().isEmpty(); }, std::chrono::seconds(10)));
    const QString chatItem = desktop.watcher.items().back();

    // The icon's activation and the message's click, each with the notice id and its event.
    desktop.bus.call(QDBusMessage::createMethodCall(chatItem, QStringLiteral("/StatusNotifierItem"),
                                                    QStringLiteral("org.kde.StatusNotifierItem"),
                                                    QStringLiteral("Activate"))
                     << 10 << 10,
                     QDBus::NoBlock);
    ASSERT_TRUE(testing::waitUntil([&] { return messages.clicks.size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(messages.clicks[0], intptr_t(3 << 16 | notices::kTraySelect));
    desktop.signal(QStringLiteral("ActionInvoked"), {7u, QStringLiteral("default")});
    ASSERT_TRUE(testing::waitUntil([&] { return messages.clicks.size() == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(messages.clicks[1], intptr_t(3 << 16 | notices::kTrayBalloonClick));

    // Each notice has an icon of its own; removing one takes only that one away.
    ASSERT_TRUE(shell.showBalloon(4, u"Incoming call", u"Open the app to view the call.", false, true));
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.watcher.items().size() == 2; }, std::chrono::seconds(10)));
    const QString callItem = desktop.watcher.items().back();
    EXPECT_NE(callItem, chatItem);
    shell.removeTrayIcon(3);
    ASSERT_TRUE(testing::waitUntil([&] { return !desktop.bus.interface()->isServiceRegistered(chatItem).value(); },
                                   std::chrono::seconds(10)));
    EXPECT_TRUE(desktop.bus.interface()->isServiceRegistered(callItem).value());
    window.destroy();
}

}  // namespace
}  // namespace trivalo::host

#include "notice_shell_tray_test.moc"
