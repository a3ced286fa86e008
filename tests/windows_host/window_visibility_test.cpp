/*
 * Drives `WindowVisibilityBridge` with a fake window and listens at the app's end of an in-process
 * link. Window messages go in through `handleWindowMessage()`, which makes the bridge post a
 * refresh to itself; only when `deliverQueue()` hands that refresh back does the bridge compare
 * the window's visibility with what the listener was last told, and send an event if it differs.
 * Snapshots are answered at once and draw on the same sequence numbers as the events. Tests
 * therefore set `window.visible` first, then send messages, then deliver the queue.
 */
#include "window_visibility_bridge.h"

#include "core/async/clock.h"
#include "core/platform/event_channel.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "features/conversations/application/windows_presence_visibility.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace trivalo::host {
namespace {

using conversations::ChannelPresenceVisibility;

// Any nonzero id would do here; zero is what a failed registration returns.
constexpr uint32_t kRefresh = 0xC123;

// The main window as the bridge sees it. Posted refreshes wait in `queue` until the test lets
// the window's loop deliver them, as they would behind the message that caused them.
class FakeWindow final : public VisibilityWindow {
public:
    // Kept outside `FakeWindow` because the bridge owns that object. The test can go on changing
    // the state after handing the window over, and can give the same state to a second bridge.
    struct Shared {
        bool visible = false;
        uint32_t registered = kRefresh;
        bool postFails = false;
        std::deque<HostMessage> queue;
        int posts = 0;
    };

    explicit FakeWindow(Shared& shared) : _shared(shared) {}
    bool isVisible() override { return _shared.visible; }
    uint32_t registerRefreshMessage() override { return _shared.registered; }
    bool postRefresh(uint32_t message) override {
        // Counted before the failure check, so `posts` holds attempts and not only successes.
        ++_shared.posts;
        if (_shared.postFails) return false;
        HostMessage refresh = HostMessage::of(HostMessageKind::Other);
        // The kind is the general `Other`, so the id is what marks this message as the refresh.
        refresh.platformId = message;
        _shared.queue.push_back(refresh);
        return true;
    }

private:
    Shared& _shared;
};

struct Report {
    std::int64_t sequence = 0;
    bool visible = false;
};

// Events and snapshots both pass through here, which holds them to the same three-key form.
Report reportOf(const platform::EncodableValue& value) {
    const auto& map = value.get<platform::EncodableMap>();
    EXPECT_EQ(map.size(), 3u) << "exactly three keys";
    EXPECT_EQ(map.value("protocolVersion"), platform::EncodableValue(1));
    return {*map.value("sequence").getIf<std::int64_t>(), *map.value("visible").getIf<bool>()};
}

class WindowVisibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        bridge = std::make_unique<WindowVisibilityBridge>(link.hostSide(), std::make_unique<FakeWindow>(window));
    }

    void listen() {
        // The new stream is opened before the assignment replaces the old handle, so calling this
        // twice without a cancel overlaps the two subscriptions for a moment. Errors and stream
        // ends are only counted, for tests that require none.
        subscription = platform::EventChannel(WindowVisibilityBridge::eventChannelName, link.appSide())
                           .listen([this](const platform::EncodableValue& event) { events.push_back(reportOf(event)); },
                                   [this](std::exception_ptr) { ++failures; }, [this] { ++ends; });
    }

    // The window's loop: the queued refreshes arrive, each consumed by the bridge.
    void deliverQueue() {
        while (!window.queue.empty()) {
            // Copied and removed before it is handled: a reference would dangle after the pop, and
            // handling may queue another refresh, which this loop then delivers too.
            const HostMessage message = window.queue.front();
            window.queue.pop_front();
            EXPECT_TRUE(bridge->handleWindowMessage(message)) << "its own refresh is consumed";
        }
        // Events cross the link asynchronously, so they need these turns to reach `events` before
        // the caller looks.
        testing::pumpTurns();
    }

    Report snapshot() {
        const platform::MethodChannel channel(WindowVisibilityBridge::methodChannelName, link.appSide());
        return reportOf(testing::waitForTask(channel.invokeMethod(QStringLiteral("snapshot"))));
    }

    std::vector<bool> visibilities() const {
        std::vector<bool> seen;
        for (const Report& report : events) seen.push_back(report.visible);
        return seen;
    }

    // Members are destroyed in reverse order, so the subscription and the bridge go before the
    // link and the window state they use.
    platform::LocalChannelLink link;
    FakeWindow::Shared window;
    std::unique_ptr<WindowVisibilityBridge> bridge;
    platform::EventSubscription subscription;
    std::vector<Report> events;
    int failures = 0;
    int ends = 0;
};

TEST_F(WindowVisibilityTest, OneEventPerChangeAfterTheBurstOfMessagesThatMadeIt) {
    listen();
    ASSERT_TRUE(testing::pumpUntil([&] { return events.size() == 1; })) << "listening gets the state at once";
    EXPECT_EQ(events[0].sequence, 1);
    EXPECT_FALSE(events[0].visible);

    const struct {
        const char* what;
        bool visible;
        std::vector<HostMessage> burst;
        std::vector<bool> expected;  // every event so far
    } steps[] = {
        {"shown", true, {HostMessage::show(true), HostMessage::of(HostMessageKind::Resize)}, {false, true}},
        {"a drag: many moves, no change",
         true,
         std::vector<HostMessage>(12, HostMessage::of(HostMessageKind::PositionChange)),
         {false, true}},
        {"minimised", false, {HostMessage::toBackground(HostMessageKind::Resize)}, {false, true, false}},
        {"restored", true, {HostMessage::of(HostMessageKind::Resize)}, {false, true, false, true}},
        {"hidden", false, {HostMessage::show(false), HostMessage::of(HostMessageKind::PositionChange)},
         {false, true, false, true, false}},
        {"shown again", true, {HostMessage::show(true)}, {false, true, false, true, false, true}},
    };
    for (const auto& step : steps) {
        // Set before the messages, because the bridge asks the window for its state: the
        // "restored" step sends nothing but a size change.
        window.visible = step.visible;
        const std::size_t before = events.size();
        for (const HostMessage& message : step.burst) {
            // Ordinary messages are observed but not consumed; only the bridge's own refresh
            // returns true.
            EXPECT_FALSE(bridge->handleWindowMessage(message)) << step.what;
        }
        EXPECT_EQ(window.queue.size(), 1u) << "one refresh queued for the whole burst: " << step.what;
        // Turns alone must not release the event, which shows that it waits for the refresh and
        // not merely for the next turn.
        testing::pumpTurns();
        EXPECT_EQ(events.size(), before) << "nothing is sent before the refresh arrives: " << step.what;
        deliverQueue();
        EXPECT_EQ(visibilities(), step.expected) << step.what;
    }
    // The drag's refresh found no change and used up no number, so the six events carry 1 to 6.
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_EQ(events[i].sequence, events[i - 1].sequence + 1);

    bridge->handleWindowMessage(HostMessage::of(HostMessageKind::Activate));
    EXPECT_TRUE(window.queue.empty()) << "activation alone changes no visibility";

    // The window going away, then the bridge: nothing more is sent, and the stream stays open.
    window.visible = false;
    // The listener was last told true and the window is now hidden, so a report at this point
    // would be a seventh event.
    bridge->handleWindowMessage(HostMessage::of(HostMessageKind::Destroy));
    deliverQueue();
    bridge.reset();
    testing::pumpTurns();
    EXPECT_EQ(visibilities().size(), steps[std::size(steps) - 1].expected.size());
    EXPECT_EQ(failures + ends, 0) << "never an error event, never the stream's end";
}

TEST_F(WindowVisibilityTest, SnapshotsTakeTheNextSequenceWithoutChangingWhatTheListenerWasTold) {
    listen();
    ASSERT_TRUE(testing::pumpUntil([&] { return events.size() == 1; }));

    // The answer says "visible", but the listener was told "hidden": the refresh still tells it.
    window.visible = true;
    const Report between = snapshot();
    EXPECT_TRUE(between.visible);
    EXPECT_GT(between.sequence, events[0].sequence);
    // The bridge must compare with what the listener was told, not with what it last read. After
    // the snapshot the latter is already true, and the change would go unreported.
    bridge->handleWindowMessage(HostMessage::show(true));
    deliverQueue();
    ASSERT_EQ(visibilities(), (std::vector<bool>{false, true}));
    EXPECT_GT(events[1].sequence, between.sequence) << "a snapshot lies between the events around it";

    const platform::MethodChannel channel(WindowVisibilityBridge::methodChannelName, link.appSide());
    EXPECT_THROW(testing::waitForTask(channel.invokeMethod(QStringLiteral("show"))), platform::MissingPluginException);
}

TEST_F(WindowVisibilityTest, EachListenGetsItsOwnFirstEventAndNobodyListeningHearsNothing) {
    listen();
    ASSERT_TRUE(testing::pumpUntil([&] { return events.size() == 1; }));
    subscription.cancel();
    // Lets the cancel reach the host before the window starts to change.
    testing::pumpTurns();

    // Minimised and restored, then hidden, while nobody listens: the refreshes only clear.
    for (const bool visible : {true, false, true, false}) {
        window.visible = visible;
        bridge->handleWindowMessage(HostMessage::of(HostMessageKind::Resize));
        deliverQueue();
    }
    EXPECT_EQ(events.size(), 1u);
    // Had a refresh without a listener left its pending mark set, the later changes would have
    // queued nothing and the count would be 1.
    EXPECT_EQ(window.posts, 4) << "each refresh was handled, so each change queued a new one";

    window.visible = true;
    listen();
    ASSERT_TRUE(testing::pumpUntil([&] { return events.size() == 2; }));
    EXPECT_TRUE(events[1].visible) << "the state now, not the last one told";
    // The four unheard changes took no sequence numbers.
    EXPECT_EQ(events[1].sequence, events[0].sequence + 1);
    // Nothing has changed since the last event and the earlier subscription was not cancelled, yet
    // a new listen still gets its own first event.
    listen();
    ASSERT_TRUE(testing::pumpUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events[2].sequence, events[1].sequence + 1);
}

TEST_F(WindowVisibilityTest, WithoutARefreshMessageOnlyListenAndSnapshotReport) {
    const struct {
        const char* what;
        uint32_t registered;
        bool postFails;
        // With no registered id the bridge does not even try to post, so 0. A failed post must not
        // count as pending, so both messages try, giving 2.
        int postsAfterTwoBursts;
    } cases[] = {
        {"the message could not be registered", 0, false, 0},
        {"posting fails: every message tries again", kRefresh, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigns in place, so the reference held by the old bridge's window stays valid.
        window = {};
        window.registered = c.registered;
        window.postFails = c.postFails;
        // The old bridge goes first, so that two bridges never hold the same channel names on one
        // link at once.
        bridge.reset();
        bridge = std::make_unique<WindowVisibilityBridge>(link.hostSide(), std::make_unique<FakeWindow>(window));
        events.clear();
        listen();
        ASSERT_TRUE(testing::pumpUntil([&] { return events.size() == 1; }));
        window.visible = true;
        bridge->handleWindowMessage(HostMessage::show(true));
        bridge->handleWindowMessage(HostMessage::of(HostMessageKind::Resize));
        HostMessage stray = HostMessage::of(HostMessageKind::Other);
        // In the first case the registered id is 0 as well, so comparing ids alone would take this
        // message for the refresh.
        EXPECT_FALSE(bridge->handleWindowMessage(stray)) << "a message of id 0 is not a refresh";
        testing::pumpTurns();
        EXPECT_EQ(events.size(), 1u);
        EXPECT_EQ(window.posts, c.postsAfterTwoBursts);
        // A snapshot reads the window directly and so is right even when the listener has missed
        // the change.
        EXPECT_TRUE(snapshot().visible);
    }
}

// The host's bridge and the app's reader over one in-process link, as the running program has them.
TEST_F(WindowVisibilityTest, TheAppFollowsTheWindowThroughTheHostsChannels) {
    ChannelPresenceVisibility app(async::systemClock(), ChannelPresenceVisibility::channelsOf(link.appSide()));
    // `last()` is empty until something is reported, and an empty optional does not equal false,
    // so this waits for a real event.
    ASSERT_TRUE(testing::pumpUntil([&] { return app.last() == false; })) << "the first event";

    const struct {
        const char* what;
        bool window;
        HostMessage message;
        bool expected;
    } steps[] = {
        {"shown", true, HostMessage::show(true), true},
        {"minimised (a size change)", false, HostMessage::toBackground(HostMessageKind::Resize), false},
        {"restored", true, HostMessage::of(HostMessageKind::Resize), true},
    };
    for (const auto& step : steps) {
        window.visible = step.window;
        EXPECT_FALSE(bridge->handleWindowMessage(step.message)) << step.what;
        deliverQueue();
        EXPECT_TRUE(testing::pumpUntil([&] { return app.last() == step.expected; })) << step.what;
    }

    // The bridge goes with its window and says nothing more: no last "hidden", no end of stream,
    // so the app keeps what it knew rather than hearing the window vanish.
    window.visible = false;
    bridge->handleWindowMessage(HostMessage::of(HostMessageKind::Destroy));
    bridge.reset();
    testing::pumpTurns();
    EXPECT_EQ(app.last(), std::optional<bool>(true));
    // Disposed while the link still exists; the turns after it let work begun by the disposal
    // finish before the fixture is torn down.
    app.dispose();
    testing::pumpTurns();
}

}  // namespace
}  // namespace trivalo::host
