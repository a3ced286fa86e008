/*
 * Runs the push bridge of a Linux host from end to end: calls go in through a method channel, and
 * notices come out either at the app or at the notice handler. LinuxPushRig joins a real Qt
 * window, an in-process channel link and a bridge around the provider a test passes in. Chain
 * carries the window's messages back to the bridge, which is how a notice from another thread
 * arrives. The tests must pump the event loop for that message to be delivered.
 */
#include "disabled_wns.h"
#include "linux_push.h"
#include "push/wns_bridge.h"
#include "push_fakes.h"
#include "qt_native_window.h"

#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "support/task_waiting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace trivalo::host {
namespace {

using platform::EncodableMap;
using platform::EncodableValue;

const std::string kAccount = "0123456789abcdef01234567";

// Every window message goes to the bridge, as the main window's chain hands it on.
class Chain final : public HostMessageSink {
public:
    // Null while the bridge does not exist: the window is created before it and destroyed after
    // it, and messages in between count as unhandled.
    PushBridge* bridge = nullptr;
    bool dispatchMessage(const HostMessage& message) override {
        return bridge != nullptr && bridge->handleWindowMessage(message);
    }
};

// The bridge of this machine over a real Qt window, its identity store in a data folder of the
// test's own.
struct LinuxPushRig {
    explicit LinuxPushRig(std::unique_ptr<WnsProvider> provider) {
        savedDataHome = qgetenv("XDG_DATA_HOME");
        // Set before the bridge is made, so that the store it opens lies in the temporary folder
        // and not in the user's own data.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        EXPECT_TRUE(window.create("push", {0, 0, 400, 300}, chain));
        bridge = makePushBridge(link.hostSide(), window, std::move(provider), systemClock());
        chain.bridge = bridge.get();
        bridge->setNoticeHandler([this](const WnsNotice& notice) { handled.push_back(notice); });
        app.setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            received.push_back(call.method);
            result->success();
        });
    }
    ~LinuxPushRig() {
        // The order matters: the handler uses received, so it goes first, and the chain lets go of
        // the bridge before the bridge is freed. Otherwise a message sent while the window closes
        // would reach a destroyed object.
        app.setMethodCallHandler({});
        chain.bridge = nullptr;
        bridge.reset();
        window.destroy();
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    EncodableValue call(const QString& method, const EncodableValue& arguments = {}) {
        return testing::waitForTask(app.invokeMethod(method, arguments));
    }

    QTemporaryDir home;
    QByteArray savedDataHome;
    Chain chain;
    QtNativeWindow window;
    platform::LocalChannelLink link;
    platform::MethodChannel app{WnsBridge::channelName, link.appSide()};
    std::unique_ptr<PushBridge> bridge;
    std::vector<QString> received;
    std::vector<WnsNotice> handled;
};

TEST(LinuxPushTest, TheInstallationIdLivesInThisProgramsPrivateDataFolder) {
    LinuxPushRig rig(std::make_unique<DisabledWns>());
    EXPECT_EQ(rig.call("configured"), EncodableValue(false));
    EXPECT_EQ(rig.call("begin", EncodableMap{{"lease", "l"}, {"accountId", QString::fromStdString(kAccount)}, {"ask", true}}),
              EncodableValue("unknown"));
    const EncodableValue id = rig.call("installation");
    ASSERT_TRUE(id.is<QString>());

    const QDir devices(rig.home.filePath(QStringLiteral("data/Trivalo/NotificationDevices")));
    const QStringList stores = devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(stores.size(), 1) << "one store for this program";
    // The folder name has a fixed length of 64 characters; the test does not depend on how it is
    // made up.
    EXPECT_EQ(stores[0].size(), 64);
    QFile file(devices.filePath(stores[0] + QStringLiteral("/id")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(file.readAll()), id.get<QString>());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(devices.filePath(stores[0])).constData(), &status), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions: full
    // access for the owner, none for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "the consent beside it names an account";
}

// The provider calls from a thread of its own: the notice crosses to the window's thread as a
// posted message, and whether the window is in front decides where it goes.
TEST(LinuxPushTest, ANoticeFromTheProvidersThreadReachesTheAppInFrontAndTheHandlerOutOfSight) {
    // Declared before the rig so that it outlives the provider, which keeps a reference to it.
    push::fakes::Service service;
    LinuxPushRig rig(std::make_unique<push::fakes::FakeProvider>(service));
    rig.window.show();
    ASSERT_TRUE(testing::pumpUntil([&] { return rig.window.quickWindow()->isActive(); }));
    ASSERT_EQ(rig.call("begin", EncodableMap{{"lease", "l"}, {"accountId", QString::fromStdString(kAccount)}, {"ask", true}}),
              EncodableValue("granted"));
    ASSERT_TRUE(service.listener);

    // The single digit completes the 23 zeros to an id of 24 characters, so message 2 ends in 02;
    // a number of two digits would make the id too long.
    const auto deliverFromAnotherThread = [&service](int message) {
        const std::string payload = R"({"type":"chat.message","recipientId":")" + kAccount +
                                    R"(","conversationId":"aaaaaaaaaaaaaaaaaaaaaaaa","messageId":"00000000000000000000000)" +
                                    std::to_string(message) + "\"}";
        std::thread provider([&service, payload] { service.listener(payload); });
        // Joining blocks the window's thread, so a listener that waited for that thread would hang
        // here. The notice is handled later, when pumpUntil runs the event loop.
        provider.join();
    };
    deliverFromAnotherThread(1);
    ASSERT_TRUE(testing::pumpUntil([&] { return !rig.received.empty(); }));
    EXPECT_EQ(rig.received, std::vector<QString>{"received"});
    EXPECT_TRUE(rig.handled.empty());

    rig.window.quickWindow()->showMinimized();
    ASSERT_TRUE(testing::pumpUntil([&] { return rig.window.quickWindow()->windowStates() & Qt::WindowMinimized; }));
    // Extra turns let the messages of the state change reach the bridge before the second notice
    // is sent.
    testing::pumpTurns();
    deliverFromAnotherThread(2);
    ASSERT_TRUE(testing::pumpUntil([&] { return !rig.handled.empty(); }));
    EXPECT_EQ(rig.handled[0].messageId, "000000000000000000000002");
    // Still one call, from the first notice: the second went to the handler and not to the app as
    // well.
    EXPECT_EQ(rig.received.size(), 1u);
}

}  // namespace
}  // namespace trivalo::host
