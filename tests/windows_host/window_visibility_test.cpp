#include "window_visibility_bridge.h"

#include "core/async/clock.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "features/conversations/application/windows_presence_visibility.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::host {
namespace {

using conversations::ChannelPresenceVisibility;

std::int64_t sequenceOf(const platform::EncodableValue& reply) {
    return *reply.get<platform::EncodableMap>().find(platform::EncodableValue("sequence"))->getIf<std::int64_t>();
}

// The host's bridge and the app's reader over one in-process link, as the running program has them.
TEST(WindowVisibilityTest, TheAppFollowsTheWindowThroughTheHostsChannels) {
    platform::LocalChannelLink link;
    bool visible = false;
    auto bridge = std::make_unique<WindowVisibilityBridge>(link.hostSide(), [&visible] { return visible; });
    ChannelPresenceVisibility app(async::systemClock(), ChannelPresenceVisibility::channelsOf(link.appSide()));
    ASSERT_TRUE(testing::pumpUntil([&] { return app.last() == false; })) << "the first snapshot";

    const struct Step {
        const char* what;
        bool window;
        HostMessage message;
        bool expected;
    } steps[] = {
        {"shown", true, HostMessage::show(true), true},
        {"minimised (a size change)", false, HostMessage::of(HostMessageKind::Resize), false},
        {"restored and activated", true, HostMessage::of(HostMessageKind::Activate), true},
        {"the window goes away", true, HostMessage::of(HostMessageKind::Destroy), false},
    };
    for (const Step& step : steps) {
        visible = step.window;
        EXPECT_FALSE(bridge->handleWindowMessage(step.message)) << "no message is consumed: " << step.what;
        EXPECT_TRUE(testing::pumpUntil([&] { return app.last() == step.expected; })) << step.what;
    }

    const platform::MethodChannel raw(WindowVisibilityBridge::methodChannelName, link.appSide());
    const std::int64_t first = sequenceOf(testing::waitForTask(raw.invokeMethod(QStringLiteral("snapshot"))));
    const std::int64_t second = sequenceOf(testing::waitForTask(raw.invokeMethod(QStringLiteral("snapshot"))));
    EXPECT_GT(second, first) << "every report has a newer sequence";
    EXPECT_THROW(testing::waitForTask(raw.invokeMethod(QStringLiteral("show"))), platform::MissingPluginException);

    // The bridge leaving ends the event stream: the app no longer knows.
    bridge.reset();
    EXPECT_TRUE(testing::pumpUntil([&] { return !app.last().has_value(); }));
    app.dispose();
    testing::pumpTurns();
}

}  // namespace
}  // namespace trivalo::host
