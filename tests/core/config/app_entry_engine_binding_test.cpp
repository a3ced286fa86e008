#include "root/app_entry_point.h"

#include "core/platform/chat_location.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/local_channel_link.h"
#include "quorvel/webrtc.h"
#include "support/qml_test_support.h"
#include "support/task_waiting.h"

#include <QCoreApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo {
namespace {

// Calls made while the app runs go to the host it was started with, and none after it stopped.
TEST(AppEntryEngineBindingTest, TheEngineIsReachedOverTheHostsChannelsUntilTheAppStops) {
    testing::QmlWarningGuard qmlWarnings;
    platform::LocalChannelLink link;
    QQuickWindow window;
    AppLaunch launch;
    launch.window = &window;
    launch.hostChannels = &link.appSide();
    ASSERT_TRUE(startApp(launch));
    EXPECT_EQ(quorvel::WebRTC::messenger(), &link.appSide());
    EXPECT_EQ(platform::ChatLocation::host(), &link.appSide());
    stopApp();
    EXPECT_EQ(quorvel::WebRTC::messenger(), nullptr);
    EXPECT_EQ(platform::ChatLocation::host(), nullptr);
    try {
        testing::waitForTask(platform::ChatLocation::currentPosition());
        ADD_FAILURE() << "a position fix after the app stopped";
    } catch (const platform::PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("unavailable"));
    }
    // What the app asked the host as it started (whether push exists) is answered on later turns.
    testing::pumpTurns();
}

}  // namespace
}  // namespace trivalo
