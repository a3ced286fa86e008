// The window-visibility channel of the real Qt main window on an X display with a window manager
// (tests/support/run_on_xvfb.sh --window-manager), read from the app's side of the channel.
#include "qt_native_window.h"
#include "qt_visibility_window.h"
#include "window_visibility_bridge.h"

#include "core/platform/event_channel.h"
#include "core/platform/local_channel_link.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <chrono>
#include <memory>
#include <vector>

namespace trivalo::host {
namespace {

// The main window's chain, reduced to the one bridge.
class BridgeSink final : public HostMessageSink {
public:
    WindowVisibilityBridge* bridge = nullptr;
    bool dispatchMessage(const HostMessage& message) override {
        return bridge != nullptr && bridge->handleWindowMessage(message);
    }
};

TEST(WindowVisibilityDesktopTest, MinimisingAndRestoringTheWindowGiveOneEventEach) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    platform::LocalChannelLink link;
    BridgeSink sink;
    QtNativeWindow window;
    ASSERT_TRUE(window.create("visibility", {100, 100, 480, 360}, sink));
    auto bridge = std::make_unique<WindowVisibilityBridge>(link.hostSide(), std::make_unique<QtVisibilityWindow>(window));
    sink.bridge = bridge.get();

    std::vector<bool> events;
    const platform::EventSubscription subscription =
        platform::EventChannel(WindowVisibilityBridge::eventChannelName, link.appSide())
            .listen([&](const platform::EncodableValue& event) {
                events.push_back(*event.get<platform::EncodableMap>().value("visible").getIf<bool>());
            });
    ASSERT_TRUE(testing::waitUntil([&] { return events.size() == 1; }));
    EXPECT_FALSE(events.back()) << "not shown yet";

    window.show();
    ASSERT_TRUE(testing::waitUntil([&] { return events.size() == 2; }));
    EXPECT_TRUE(events.back());
    // The window manager's own moves and size changes of a newly mapped window change nothing.
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(500));
    ASSERT_EQ(events.size(), 2u);

    const struct {
        const char* what;
        void (QWindow::*act)();
        bool expected;
    } steps[] = {
        {"minimised", &QWindow::showMinimized, false},
        {"restored", &QWindow::showNormal, true},
        {"minimised again", &QWindow::showMinimized, false},
        {"restored again", &QWindow::showNormal, true},
    };
    for (const auto& step : steps) {
        const std::size_t before = events.size();
        (window.quickWindow()->*step.act)();
        ASSERT_TRUE(testing::waitUntil([&] { return events.size() > before; })) << step.what;
        EXPECT_EQ(events.back(), step.expected) << step.what;
        // Whatever else the window manager sends on the way gives no second event.
        testing::waitUntil([] { return false; }, std::chrono::milliseconds(500));
        EXPECT_EQ(events.size(), before + 1) << step.what;
    }

    sink.bridge = nullptr;
    bridge.reset();
    window.destroy();
}

}  // namespace
}  // namespace trivalo::host
