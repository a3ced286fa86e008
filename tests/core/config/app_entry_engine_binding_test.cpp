#include "root/app_entry_point.h"

#include "core/platform/local_channel_link.h"
#include "quorvel/webrtc.h"
#include "support/qml_test_support.h"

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
    stopApp();
    EXPECT_EQ(quorvel::WebRTC::messenger(), nullptr);
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace trivalo
