#include "freedesktop_toast_platform.h"
#include "notices/system_notice_shell.h"
#include "notices/toast_presenter.h"

#include "host_fakes.h"
#include "support/task_waiting.h"
#include "voice_fakes.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace trivalo::host {
namespace {

using notices::ToastContent;
using testing::waitUntil;

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// A notification server as small as the platform needs: it records each call and answers at once
// or, while `holding`, only when told.
class FakeNotificationServer final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notified {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
        uint id = 0;
    };

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body-markup")};
    bool holding = false;
    std::vector<Notified> notified;
    std::vector<uint> closed;

    void release(QDBusConnection bus) {
        holding = false;
        for (auto& [message, id] : _held) bus.send(message.createReply(id));
        _held.clear();
    }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        const uint id = replacesId != 0 ? replacesId : _nextId++;
        notified.push_back({appName, replacesId, summary, body, actions, hints, timeout, id});
        if (holding) {
            setDelayedReply(true);
            _held.emplace_back(message(), id);
        }
        return id;
    }
    void CloseNotification(uint id) { closed.push_back(id); }
    QStringList GetCapabilities() { return capabilities; }

private:
    uint _nextId = 41;
    std::vector<std::pair<QDBusMessage, uint>> _held;
};

// A session bus of the test's own, for the whole suite.
class ToastDbusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        daemon = new QProcess;
        daemon->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon->waitForStarted() && daemon->waitForReadyRead(10'000)) address = QString::fromUtf8(daemon->readLine()).trimmed();
    }
    static void TearDownTestSuite() {
        daemon->kill();
        daemon->waitForFinished();
        delete daemon;
        daemon = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(address.isEmpty()) << "no dbus-daemon";
        ++round;
        serverName = QStringLiteral("toast-server-%1").arg(round);
        clientName = QStringLiteral("toast-client-%1").arg(round);
    }
    void TearDown() override {
        platform.reset();
        QDBusConnection::disconnectFromBus(clientName);
        QDBusConnection::disconnectFromBus(serverName);
        QDBusConnection::disconnectFromBus(serverName + QStringLiteral("-other"));
    }

    QDBusConnection serverBus() { return QDBusConnection::connectToBus(address, serverName); }

    void startServer() {
        QDBusConnection bus = serverBus();
        ASSERT_TRUE(bus.registerObject(kPath, &server, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(kInterface));
    }

    void makePlatform() {
        platform = std::make_unique<FreedesktopToastPlatform>(QDBusConnection::connectToBus(address, clientName),
                                                              QStringLiteral("trivalo"), hostClock, QString());
        ASSERT_TRUE(platform->start(u"Trivalo", [this](const std::u16string& argument) {
            arguments.push_back(QString::fromStdU16String(argument));
        }));
    }

    void startBoth() {
        startServer();
        makePlatform();
        ASSERT_TRUE(waitUntil([&] { return platform->setting().enabled; }));
    }

    ToastContent content(const std::u16string& key, bool isCall) const {
        ToastContent c;
        c.key = key;
        c.tag = key.substr(0, 16);
        c.title = u"Ana & <Bia>";
        c.body = u"Oi";
        if (isCall) c.buttons = {{u"Accept", key + u"/accept"}, {u"Decline", key + u"/decline"}};
        else c.buttons = {{u"Reply", key + u"/reply"}, {u"Mark as read", key + u"/read"}, {u"Mute", key + u"/mute"}};
        c.isCall = isCall;
        c.expiresAt = wallMs(hostClock) + 60'000;
        return c;
    }

    void emitSignal(QDBusConnection bus, const QString& name, const QVariantList& values) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
        signal.setArguments(values);
        ASSERT_TRUE(bus.send(signal));
    }

    // Time for anything on its way over the bus to arrive.
    static void settle() {
        QDBusConnection::connectToBus(address, QStringLiteral("toast-ping")).interface()->isServiceRegistered(kInterface);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }

    static inline QProcess* daemon = nullptr;
    static inline QString address;
    static inline int round = 0;
    QString serverName;
    QString clientName;
    async::FakeClock clock;
    voice::fakes::VoiceClock hostClock{clock};
    FakeNotificationServer server;
    std::unique_ptr<FreedesktopToastPlatform> platform;
    QStringList arguments;
};

const std::u16string kChatKey = u"0123456789ABCDEF0123456789ABCDEF";
const std::u16string kCallKey = u"FEDCBA9876543210FEDCBA9876543210";

TEST_F(ToastDbusTest, AToastIsOneNotifyWithItsActionsHintsAndTimeout) {
    startBoth();
    ToastContent chat = content(kChatKey, false);
    chat.silent = true;
    chat.avatar = notices::AvatarFile{u"A.png", u"/run/user/0/trivalo.avatars/A.png"};
    ASSERT_TRUE(platform->show(chat));
    ToastContent call = content(kCallKey, true);
    ASSERT_TRUE(platform->show(call));
    ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 2; }));

    const auto& shownChat = server.notified[0];
    EXPECT_EQ(shownChat.appName, "Trivalo");
    EXPECT_EQ(shownChat.replacesId, 0u);
    EXPECT_EQ(shownChat.summary, "Ana &amp; &lt;Bia&gt;");  // the server takes markup
    EXPECT_EQ(shownChat.body, "Oi");
    const QString key = QString::fromStdU16String(kChatKey);
    EXPECT_EQ(shownChat.actions, (QStringList{"default", "", key + "/reply", "Reply", key + "/read", "Mark as read",
                                              key + "/mute", "Mute"}));
    EXPECT_EQ(shownChat.hints.value("desktop-entry").toString(), "trivalo");
    EXPECT_EQ(shownChat.hints.value("suppress-sound"), QVariant(true));
    EXPECT_EQ(shownChat.hints.value("image-path").toString(), "/run/user/0/trivalo.avatars/A.png");
    EXPECT_FALSE(shownChat.hints.contains("urgency"));
    EXPECT_EQ(shownChat.timeout, 60'000);

    const auto& shownCall = server.notified[1];
    EXPECT_EQ(shownCall.actions.size(), 6);
    EXPECT_EQ(shownCall.hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
    EXPECT_EQ(shownCall.hints.value("urgency").value<uchar>(), 2);
    EXPECT_FALSE(shownCall.hints.contains("suppress-sound"));
    EXPECT_FALSE(shownCall.hints.contains("image-path"));
}

TEST_F(ToastDbusTest, WithoutBodyMarkupTheTextsGoAsTheyAre) {
    server.capabilities = {QStringLiteral("actions")};
    startBoth();
    ASSERT_TRUE(platform->show(content(kChatKey, false)));
    ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 1; }));
    EXPECT_EQ(server.notified[0].summary, "Ana & <Bia>");
}

TEST_F(ToastDbusTest, AnUpdateReusesTheIdAndWithdrawingClosesIt) {
    startBoth();
    ASSERT_TRUE(platform->show(content(kCallKey, true)));
    ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 1; }));
    settle();
    ToastContent update = content(kCallKey, true);
    update.title = u"Ana";
    update.suppressPopup = true;
    ASSERT_TRUE(platform->show(update));
    ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 2; }));
    const uint id = server.notified[0].id;
    EXPECT_EQ(server.notified[1].replacesId, id);
    EXPECT_EQ(server.notified[1].summary, "Ana");
    settle();
    platform->hide(kCallKey.substr(0, 16));
    platform->removeFromHistory(kCallKey.substr(0, 16), u"communication");
    ASSERT_TRUE(waitUntil([&] { return !server.closed.empty(); }));
    settle();
    EXPECT_EQ(server.closed, std::vector<uint>{id});
}

TEST_F(ToastDbusTest, UpdatesAndWithdrawalsBeforeTheServerAnswersEndRight) {
    startBoth();
    server.holding = true;
    ASSERT_TRUE(platform->show(content(kCallKey, true)));
    ToastContent first = content(kCallKey, true);
    first.title = u"first";
    ToastContent second = content(kCallKey, true);
    second.title = u"second";
    ASSERT_TRUE(platform->show(first));
    ASSERT_TRUE(platform->show(second));
    // Withdrawn before its id is known, then never updated again.
    ASSERT_TRUE(platform->show(content(kChatKey, false)));
    platform->removeFromHistory(kChatKey.substr(0, 16), u"communication");
    ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 2; }));
    settle();
    EXPECT_EQ(server.notified.size(), 2u);  // nothing more goes while the answers are out

    server.release(serverBus());
    ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 3 && server.closed.size() == 1; }));
    settle();
    ASSERT_EQ(server.notified.size(), 3u);
    EXPECT_EQ(server.notified[2].summary, "second");
    EXPECT_EQ(server.notified[2].replacesId, server.notified[0].id);
    EXPECT_EQ(server.closed, std::vector<uint>{server.notified[1].id});
}

// The server's replies and signals reach the platform in the order it sent them, so a click on a
// live toast shows when everything the server sent before it has been handled.
TEST_F(ToastDbusTest, OnlyClicksOnThisProcesssNotificationsBecomeArguments) {
    startBoth();
    ASSERT_TRUE(platform->show(content(kChatKey, false)));
    ASSERT_TRUE(platform->show(content(kCallKey, true)));
    ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 2; }));
    const uint id = server.notified[0].id;
    const uint callId = server.notified[1].id;
    const QString key = QString::fromStdU16String(kChatKey);
    QDBusConnection other = QDBusConnection::connectToBus(address, serverName + QStringLiteral("-other"));
    emitSignal(other, "ActionInvoked", {id, key + "/mute"});  // not the server
    other.interface()->isServiceRegistered(kInterface);       // routed before what the server sends next
    emitSignal(serverBus(), "ActionInvoked", {id + 7, QStringLiteral("default")});  // not ours
    emitSignal(serverBus(), "ActionInvoked", {id, QStringLiteral("default")});
    emitSignal(serverBus(), "ActionInvoked", {id, key + "/read"});
    ASSERT_TRUE(waitUntil([&] { return arguments.size() >= 2; }));
    EXPECT_EQ(arguments, (QStringList{key, key + "/read"}));

    emitSignal(serverBus(), "NotificationClosed", {id, 2u});
    emitSignal(serverBus(), "ActionInvoked", {id, QStringLiteral("default")});  // no longer ours
    emitSignal(serverBus(), "ActionInvoked", {callId, QStringLiteral("default")});
    ASSERT_TRUE(waitUntil([&] { return arguments.size() >= 3; }));
    EXPECT_EQ(arguments, (QStringList{key, key + "/read", QString::fromStdU16String(kCallKey)}));
    ToastContent quiet = content(kChatKey, false);
    quiet.suppressPopup = true;
    ASSERT_TRUE(platform->show(quiet));  // the user closed it: it stays closed
    settle();
    EXPECT_EQ(server.notified.size(), 2u);
}

TEST_F(ToastDbusTest, ToastsAreKnownOnlyWhileAServerOwnsTheName) {
    makePlatform();
    settle();
    EXPECT_FALSE(platform->setting().known);
    EXPECT_FALSE(platform->show(content(kChatKey, false)));
    startServer();
    ASSERT_TRUE(waitUntil([&] { return platform->setting().enabled; }));
    EXPECT_TRUE(platform->setting().known);
    ASSERT_TRUE(serverBus().unregisterService(kInterface));
    ASSERT_TRUE(waitUntil([&] { return !platform->setting().known; }));
    EXPECT_FALSE(platform->setting().enabled);
}

TEST_F(ToastDbusTest, APresentersCallToastCarriesItsPictureAndItsClicksComeBackAsActions) {
    startServer();
    QTemporaryDir runtime;
    fakes::Log log;
    fakes::FakeNativeWindow window(log);
    std::vector<uint32_t> posted;
    notices::noticeLanguage = int(notices::NoticeLanguage::Portuguese);
    {
        notices::ToastPresenter presenter(
            window,
            std::make_unique<FreedesktopToastPlatform>(QDBusConnection::connectToBus(address, clientName),
                                                       QStringLiteral("trivalo"), hostClock, runtime.path()),
            hostClock, [&](const HostMessage& message) {
                posted.push_back(message.platformId);
                return true;
            });
        ASSERT_TRUE(waitUntil([&] { return presenter.toastSetting({}).enabled; }));
        ASSERT_EQ(presenter.showToast({}, 12, u"Chamada recebida", u"Abra o aplicativo", true, false,
                                      wallMs(hostClock) + 30'000, true),
                  notices::ToastShowResult::ShownOrDeferred);
        ASSERT_TRUE(presenter.updateToast(12, {u"Ana", u"Chamada de voz", std::vector<uint8_t>(100, 0x89)}));
        ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 1; }));
        const auto& shown = server.notified[0];
        EXPECT_EQ(shown.summary, "Ana");
        EXPECT_EQ(shown.body, "Chamada de voz");
        ASSERT_EQ(shown.actions.size(), 6);
        EXPECT_TRUE(shown.actions[2].endsWith("/accept"));
        EXPECT_EQ(shown.actions[3], "Aceitar");
        EXPECT_EQ(shown.actions[5], "Recusar");
        const QString picture = shown.hints.value("image-path").toString();
        EXPECT_TRUE(picture.startsWith(runtime.path() + "/trivalo.avatars/")) << picture.toStdString();
        EXPECT_EQ(QFileInfo(picture).size(), 100);

        settle();
        emitSignal(serverBus(), "ActionInvoked", {shown.id, shown.actions[2]});  // the first button
        ASSERT_TRUE(waitUntil([&] { return !posted.empty(); }));
        EXPECT_EQ(posted.front(), notices::kToastActivationMessage);
        const auto activation = presenter.takeActivation();
        ASSERT_TRUE(activation);
        EXPECT_EQ(activation->noticeId, 12u);
        EXPECT_EQ(activation->action, "accept");

        EXPECT_TRUE(presenter.removeToast(12));
        EXPECT_FALSE(QFileInfo::exists(picture));
        ASSERT_TRUE(waitUntil([&] { return !server.closed.empty(); }));
        EXPECT_EQ(server.closed, std::vector<uint>{shown.id});
    }
    notices::noticeLanguage = int(notices::NoticeLanguage::System);
}

}  // namespace
}  // namespace trivalo::host

#include "toast_dbus_test.moc"
