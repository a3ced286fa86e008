/*
 * Runs the bridge made by makeSystemNotices against a D-Bus notification service, real windows and
 * real sound. The fixture plays the app: it configures the host, shows notices, and collects the
 * "opened" and "callerRequested" calls that come back. A test starts the host and configures it
 * before showing anything. Since replies, signals and windows arrive through the event loop, the
 * tests wait for a condition and then let time pass where a second, unwanted event could follow.
 * The program's main function sets up the private desktop before Qt starts.
 */
#include "linux_system_notices.h"
#include "qt_native_window.h"

#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "support/notification_service.h"
#include "support/private_desktop.h"
#include "support/sound_output_listener.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

// The system notices of the running program, driven from the app's side of the channel, on a
// desktop of the test's own: an X server, a session bus with the test's notification service (or
// a real daemon), and a sound server whose speaker the ring is heard at.

namespace trivalo::host {
namespace {

using platform::EncodableMap;
using platform::EncodableValue;
using testing::NotificationService;

// The account, conversation, message and call ids are each 24 hexadecimal characters. The markup
// test pads its own message numbers to the same width.
constexpr const char* kAccount = "0123456789abcdef01234567";
constexpr const char* kConversation = "aaaaaaaaaaaaaaaaaaaaaaaa";
constexpr const char* kMessage = "bbbbbbbbbbbbbbbbbbbbbbbb";
constexpr const char* kCall = "cccccccccccccccccccccccc";
const QString kChannel = QStringLiteral("trivalo/system_notices");

// The main window's chain as the host window has it: every message reaches the bridge.
class BridgeSink final : public HostMessageSink {
public:
    // Null until the host is started and again during teardown. Messages sent while the window is
    // being created or destroyed are then reported as not handled instead of reaching a bridge
    // that is not there.
    NoticesBridge* bridge = nullptr;
    bool dispatchMessage(const HostMessage& message) override {
        return bridge != nullptr && bridge->handleWindowMessage(message);
    }
};

// Gives an empty string both when the key is missing and when its value is no string, so a check
// on the result fails without a crash.
QString textOf(const EncodableMap& map, const char* key) {
    const EncodableValue* value = map.find(EncodableValue(key));
    return value != nullptr && value->getIf<QString>() != nullptr ? *value->getIf<QString>() : QString();
}

// Callers choose the side. The 48 pixels used below stay within the 96 that the engine accepts.
QByteArray pngOf(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Settles after the event that is waited for, so that a second, unwanted call would show.
void settle(std::chrono::milliseconds time = std::chrono::milliseconds(400)) {
    // The condition never holds, so the wait lasts its full time. Events are still processed
    // meanwhile, which the test with the hung service relies on for its timer.
    testing::waitUntil([] { return false; }, time);
}

// The channel carries times as decimal text, not as integers.
QString decimal(qint64 value) { return QString::number(value); }

// The host's side (the bridge over the main window) and the app's side (a method channel that
// answers the host's calls) joined by a local link, as in the running program.
class NoticesOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(testing::PrivateDesktop::current(), nullptr) << "runs on the test's own desktop";
        _appChannel.setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            // The map is copied out because the call ends with this handler, while the tests read
            // the request later.
            if (call.method == QLatin1String("callerRequested") && call.arguments.getIf<EncodableMap>()) {
                callerRequests.push_back(*call.arguments.getIf<EncodableMap>());
            }
            if (call.method == QLatin1String("opened")) ++opened;
            result->success();
        });
    }
    // The order matters. The sink lets go of the bridge first, so no window message can reach it
    // while it is being destroyed, and the bridge goes before the window it uses. One test calls
    // this by hand and the framework then calls it again, so each step must also work when there
    // is nothing left to do.
    void TearDown() override {
        _sink.bridge = nullptr;
        bridge.reset();
        if (window.isAlive()) window.destroy();
        _appChannel.setMethodCallHandler({});
        testing::pumpTurns();
    }

    // The main window is made but left hidden: a window in front takes no notices.
    void startHost() {
        ASSERT_TRUE(window.create("notices", {0, 0, 400, 300}, _sink));
        // The window has to exist before the bridge is made for it, and the sink learns of the
        // bridge only afterwards.
        bridge = makeSystemNotices(_link.hostSide(), window, systemClock());
        ASSERT_NE(bridge, nullptr);
        _sink.bridge = bridge.get();
    }

    // Waits for the host's reply, so when it returns the host has answered the call. What the
    // notification service does with it may still be under way.
    EncodableValue call(const char* method, EncodableMap arguments = {}) {
        return testing::waitForTask(_appChannel.invokeMethod(QString::fromLatin1(method), EncodableValue(arguments)));
    }

    void configure() {
        // The language is Portuguese, so the button labels and call texts expected below are
        // Portuguese too.
        call("configure", EncodableMap{{"accountId", kAccount},
                                       {"appName", "Trivalo"},
                                       {"language", "pt"},
                                       {"messages", true},
                                       {"calls", true},
                                       {"preview", true},
                                       {"lockContent", false},
                                       {"messageSound", true},
                                       {"callSound", true},
                                       {"callTone", ""},
                                       {"quietUntil", "0"}});
        // As the app asks at its start; the host meets the notification service meanwhile.
        call("permission", EncodableMap{{"ask", false}});
        // Gives the exchange with the notification service time to finish, so that the first
        // notice is already shown with the service's abilities known.
        settle(std::chrono::milliseconds(300));
    }

    // The body contains angle brackets and an ampersand on purpose, to make visible whether it was
    // escaped on its way to the service.
    EncodableMap chatNotice() {
        return EncodableMap{{"type", "chat.message"},
                            {"recipientId", kAccount},
                            {"conversationId", kConversation},
                            {"messageId", kMessage},
                            {"title", "Ana"},
                            {"body", "Vamos <sair> & jantar?"}};
    }

    EncodableMap callNotice() {
        // Taken from the real clock, because the host runs on the system clock here. One minute is
        // longer than the waits of the tests, so the call does not expire in the middle of one.
        const qint64 expiry = QDateTime::currentMSecsSinceEpoch() + 60'000;
        return EncodableMap{{"type", "call.invite"},
                            {"recipientId", kAccount},
                            {"callId", kCall},
                            {"expiresAt", decimal(expiry)}};
    }

    // Turns the channel's null reply into an empty optional, so "nothing pending" cannot be
    // mistaken for an empty action.
    std::optional<EncodableMap> takePending() {
        const EncodableValue reply = call("takePending", EncodableMap{{"accountId", kAccount}});
        if (const auto* map = reply.getIf<EncodableMap>()) return *map;
        return std::nullopt;
    }

    // Windows of this process on screen other than the main one.
    std::vector<QWindow*> otherShownWindows() const {
        // The incoming-call popup is a window of this same process, so it is found by listing the
        // visible windows and leaving out the main one.
        std::vector<QWindow*> shown;
        for (QWindow* each : QGuiApplication::topLevelWindows()) {
            if (each->isVisible() && each != window.quickWindow()) shown.push_back(each);
        }
        return shown;
    }

    QtNativeWindow window;
    // Has to be reset in TearDown. The link below is declared later and is therefore destroyed
    // earlier, so the bridge must not still be using it by then.
    std::unique_ptr<NoticesBridge> bridge;
    std::vector<EncodableMap> callerRequests;
    // Counts the "opened" calls instead of setting a flag, so a test can tell one click from two.
    int opened = 0;

private:
    platform::LocalChannelLink _link;
    platform::MethodChannel _appChannel{kChannel, _link.appSide()};
    BridgeSink _sink;
};

// Checks what the service is sent, then follows a press on the reply button back to the app.
TEST_F(NoticesOnDesktop, AChatNoticeOffersItsActionsAndAClickBecomesThePendingAction) {
    NotificationService service;
    // Fails early if another program holds the service's name on the bus, since the notifications
    // would then go there.
    ASSERT_TRUE(service.owns());
    startHost();
    configure();

    call("show", chatNotice());
    ASSERT_TRUE(testing::waitUntil([&] { return !service.notices().empty(); }));
    settle();
    ASSERT_EQ(service.notices().size(), 1u) << "one notification for one message";
    const NotificationService::Notice notice = service.notices().front();

    // Actions come as a flat list of identifier and label in turn, so eight entries are four
    // actions: default, reply, read and mute.
    ASSERT_EQ(notice.actions.size(), 8) << notice.actions.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(notice.actions[0], QLatin1String("default"));
    // Each button's identifier is the notice's key, a slash and the verb. The key changes with
    // every notice, so it is read from the first button and then expected in the other two.
    const QString key = notice.actions[2].section(QLatin1Char('/'), 0, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(key).hasMatch()) << key.toStdString();
    const QStringList expected{key + "/reply", "Responder", key + "/read", "Marcar como lida", key + "/mute", "Silenciar"};
    EXPECT_EQ(notice.actions.mid(2), expected);
    EXPECT_EQ(notice.hints.value(QStringLiteral("desktop-entry")).toString(), QLatin1String("trivalo"));
    EXPECT_EQ(notice.summary, QLatin1String("Ana"));
    EXPECT_EQ(notice.body, QLatin1String("Vamos &lt;sair&gt; &amp; jantar?")) << "the service reads markup";

    // Acts as the service does when the user presses the button. The identifier has to be the one
    // from the list, key included.
    service.invokeAction(notice.id, key + "/reply");
    ASSERT_TRUE(testing::waitUntil([&] { return opened == 1; })) << "the app hears of the click";
    const std::optional<EncodableMap> pending = takePending();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(*pending, (EncodableMap{{"type", "chat.message"},
                                      {"recipientId", kAccount},
                                      {"action", "reply"},
                                      {"conversationId", kConversation},
                                      {"messageId", kMessage}}));
    EXPECT_FALSE(takePending().has_value()) << "a click is handed over once";
    EXPECT_TRUE(testing::waitUntil([&] { return !service.closed().empty(); })) << "acting withdraws the notification";
}

// Follows one call through its whole life: asking for the caller, showing, ringing and being
// cancelled. Cancelling has to clear four things, namely the notification, the popup, the picture
// file and the sound.
TEST_F(NoticesOnDesktop, ACallShowsOnceWithItsCallerRingsAndCancellingWithdrawsEverything) {
    NotificationService service;
    ASSERT_TRUE(service.owns());
    // May be null on a machine without a sound server. The ring is then not checked, but the rest
    // of the test still runs.
    testing::PrivateSoundServer* sound = testing::PrivateDesktop::current()->sound();
    startHost();
    configure();

    std::optional<testing::SoundOutputListener> ringing;
    // Starts listening before the call is shown, so the beginning of the ring is not missed.
    if (sound != nullptr) ringing.emplace(*sound);
    call("show", callNotice());
    ASSERT_TRUE(testing::waitUntil([&] { return !callerRequests.empty(); })) << "the host asks who calls";
    EXPECT_TRUE(service.notices().empty()) << "the call's notification waits for its caller";
    const EncodableMap request = callerRequests.front();
    // The key must come from the request just received, or the host ignores the answer and the
    // notification shows without a name.
    call("updateCaller", EncodableMap{{"recipientId", kAccount},
                                      {"callId", kCall},
                                      {"noticeKey", textOf(request, "noticeKey")},
                                      {"callKind", "voice"},
                                      {"name", "Beatriz Lima"},
                                      {"thumbnail", pngOf(48)}});

    ASSERT_TRUE(testing::waitUntil([&] { return !service.notices().empty(); }));
    settle(std::chrono::milliseconds(1'200));  // past the 700 ms wait: it must not show again
    // The answer shows the notification and the timer of the wait runs out later. Two entries here
    // would mean that the timer showed it again.
    ASSERT_EQ(service.notices().size(), 1u) << "a call updated in its wait shows once";
    const NotificationService::Notice notice = service.notices().front();
    EXPECT_EQ(notice.summary, QLatin1String("Beatriz Lima"));
    EXPECT_EQ(notice.body, QLatin1String("Chamada de voz"));
    // Urgency 2 is "critical" in the desktop notification specification.
    EXPECT_EQ(notice.hints.value(QStringLiteral("urgency")).toInt(), 2);
    // The picture lies where only this user can reach it, and only while the call rings.
    const QString picture = notice.hints.value(QStringLiteral("image-path")).toString();
    const QFileInfo pictureFile(picture);
    EXPECT_TRUE(pictureFile.isFile()) << picture.toStdString();
    EXPECT_EQ(pictureFile.absolutePath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/trivalo.avatars"));
    // Only the owner may read, write or enter the directory, and the comparison is exact, so any
    // right for the group or others fails the test.
    EXPECT_EQ(std::filesystem::status(pictureFile.absolutePath().toStdString()).permissions(),
              std::filesystem::perms::owner_all);
    // Six entries are three pairs of identifier and label.
    EXPECT_EQ(notice.actions.size(), 6) << "default, accept, decline";
    EXPECT_FALSE(otherShownWindows().empty()) << "the incoming-call popup is on screen";

    if (ringing) {
        settle(std::chrono::milliseconds(1'000));
        // Asks for more than 800 samples above the threshold, so a short click in the output is
        // not taken for a ring.
        EXPECT_GT(ringing->samplesHeardAbove(1'000), 800) << "the ring is heard";
    }

    call("cancelCall", EncodableMap{{"callId", kCall}});
    ASSERT_TRUE(testing::waitUntil([&] { return !service.closed().empty(); }));
    // Comparing the whole list also shows that the notification was closed only once and that no
    // other was touched.
    EXPECT_EQ(service.closed(), std::vector<uint>{notice.id});
    EXPECT_TRUE(testing::waitUntil([&] { return otherShownWindows().empty(); })) << "the popup goes";
    EXPECT_FALSE(QFileInfo::exists(picture)) << "the caller's picture goes with the notice";
    if (ringing) {
        // Lets sound that is already buffered play out, so the silence is measured only after the
        // ring has really ended.
        settle(std::chrono::milliseconds(300));
        // A new listener is needed because the first one has already counted the samples of the
        // ring.
        testing::SoundOutputListener after(*sound);
        settle(std::chrono::milliseconds(1'000));
        EXPECT_EQ(after.samplesHeardAbove(1'000), 0) << "then silence";
    } else {
        // Says on the error stream that the sound was not checked, so a passing run without a
        // sound server is not read as proof of the ring.
        std::fprintf(stderr, "no sound server here: the ring was not listened to\n");
    }
}

// The body is markup only for a service that says it reads markup; a service that takes over the
// name is asked again.
TEST_F(NoticesOnDesktop, TheBodyIsEscapedOnlyForAServiceThatReadsMarkup) {
    // The host starts before any service of the test exists. It must therefore notice each one as
    // it takes the name, and not only look once at the start.
    startHost();
    configure();
    const struct Case {
        const char* what;
        QStringList capabilities;
        const char* body;
    } cases[] = {
        {"reads markup", {"actions", "body", "body-markup"}, "Vamos &lt;sair&gt; &amp; jantar?"},
        {"plain text only", {"actions", "body"}, "Vamos <sair> & jantar?"},
    };
    int message = 0;
    for (const Case& each : cases) {
        // Lives for one round of the loop, so the name is given up at the end and the next round's
        // service takes it over with other abilities.
        NotificationService service;
        // Set before the wait below, during which the host asks for it.
        service.capabilities = each.capabilities;
        ASSERT_TRUE(service.owns()) << each.what;
        ASSERT_TRUE(testing::waitUntil([&] { return service.capabilityQueries() > 0; })) << each.what;
        // The query has reached the service by now, but its answer still has to travel back. A
        // notice shown too early could be escaped by the previous service's rules.
        settle(std::chrono::milliseconds(200));
        EncodableMap notice = chatNotice();
        // Gives each round its own id, such as 000000000000000000000001 for the first. With the
        // same id the second notice could be taken for a repeat of one already shown.
        notice.insert("messageId", QStringLiteral("%1").arg(++message, 24, 10, QLatin1Char('0')));
        call("show", notice);
        ASSERT_TRUE(testing::waitUntil([&] { return !service.notices().empty(); })) << each.what;
        EXPECT_EQ(service.notices().front().body, QLatin1String(each.body)) << each.what;
    }
}

// A daemon that never answers must not hold up the window: "show" answers at once and a timer
// of the window's loop keeps its time.
TEST_F(NoticesOnDesktop, AHungServiceDoesNotHoldUpTheWindow) {
    NotificationService service;
    ASSERT_TRUE(service.owns());
    startHost();
    configure();
    // From here on it hears every call and answers none.
    service.hung = true;

    QElapsedTimer clock;
    clock.start();
    call("show", chatNotice());
    // Measured here but checked at the end, after the loop's timer has been tried as well.
    const qint64 showAnswered = clock.elapsed();

    int ticks = 0;
    QTimer timer;
    // One tick is due every 50 ms, so about 30 in the 1.5 seconds below. The check asks for half
    // of the ticks due in the time that really passed, here about 15, which leaves room for a slow
    // machine.
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    clock.restart();
    call("show", callNotice());
    settle(std::chrono::milliseconds(1'500));
    ASSERT_FALSE(service.notices().empty()) << "the notification was sent, and is still unanswered";
    EXPECT_LT(showAnswered, 1'000) << "the first show waited on the daemon";
    // Half of the ticks due in the time: a blocking call of the default 25 s time-out takes all.
    EXPECT_GE(ticks, static_cast<int>(clock.elapsed() / 50 / 2));
}

// With the machine's real daemon: its default action (what a click on the notification does)
// becomes "open", which the pending map leaves out.
TEST_F(NoticesOnDesktop, TheDaemonsDefaultActionOpensTheNotice) {
    // The test needs the dunst program and is skipped where it is not installed, so the other
    // tests do not depend on it.
    const QString dunst = QStandardPaths::findExecutable(QStringLiteral("dunst"));
    if (dunst.isEmpty()) GTEST_SKIP() << "no dunst here";
    // The daemon gets a home and configuration of its own, so the settings of whoever runs the
    // test have no influence on it.
    QTemporaryDir home;
    QFile config(home.filePath(QStringLiteral("dunstrc")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // A timeout of 0 keeps notifications on screen until they are acted on. Otherwise one could
    // vanish before the test triggers its action.
    config.write("[global]\n    monitor = 0\n    follow = none\n    markup = full\n"
                 "[urgency_normal]\n    timeout = 0\n[urgency_critical]\n    timeout = 0\n");
    config.close();
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    daemon.setProcessEnvironment(environment);
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.start(dunst, {QStringLiteral("-config"), config.fileName()});
    ASSERT_TRUE(daemon.waitForStarted(10'000));
    // A started process is not yet a ready service. The host may only be started once the name is
    // taken, so that it finds the daemon when it is configured.
    ASSERT_TRUE(testing::waitUntil([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QString::fromLatin1(NotificationService::serviceName));
    })) << "dunst owns the notification service";

    startHost();
    configure();
    call("show", chatNotice());

    // Runs dunst's control program in the same environment as the daemon and returns its trimmed
    // output. If the program fails or takes too long the text is simply not the expected one, and
    // the wait around it tries again.
    auto dunstctl = [&](const QStringList& arguments) {
        QProcess control;
        control.setProcessEnvironment(environment);
        control.start(QStringLiteral("dunstctl"), arguments);
        control.waitForFinished(10'000);
        return QString::fromUtf8(control.readAllStandardOutput()).trimmed();
    };
    ASSERT_TRUE(testing::waitUntil([&] { return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) == "1"; }))
        << "dunst shows the notice";
    // Position 0 is the notification at the top, the only one on screen, and its default action is
    // the one performed.
    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(testing::waitUntil([&] { return opened == 1; }));
    EXPECT_EQ(takePending(), (EncodableMap{{"type", "chat.message"},
                                           {"recipientId", kAccount},
                                           {"conversationId", kConversation},
                                           {"messageId", kMessage}}));

    // Takes the host down while the daemon is still running, so the bridge can withdraw its
    // notices from a service that answers. The framework's own call afterwards finds nothing left
    // to do.
    TearDown();
    daemon.terminate();
    daemon.waitForFinished(5'000);
}

}  // namespace
}  // namespace trivalo::host

// This program runs on its own desktop, which must be there before the Qt application is made.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Declared before the application, so it is destroyed after it and the X server and bus
    // outlast everything that is connected to them.
    trivalo::testing::PrivateDesktop desktop;
    // Ends with an error instead of going on, so the tests never put notices or windows on the
    // desktop of the person running them.
    if (!desktop.start()) {
        std::fprintf(stderr, "no desktop of the test's own: %s\n", desktop.failure().c_str());
        return 1;
    }
    QGuiApplication application(argc, argv);
    // The result is not checked, because a missing sound server only leaves out the part of the
    // call test that listens to the ring.
    desktop.startSound();
    return RUN_ALL_TESTS();
}
