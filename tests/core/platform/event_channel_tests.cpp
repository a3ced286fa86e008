/*
 * Joins two EventChannel objects of the same name over one LocalChannelLink, listening on the app
 * side and playing the producer on the host side. A listen reaches the host's stream handler,
 * which in the fixture stores the sink; tests push events through that sink and compare text logs
 * kept at both ends. Delivery needs the event loop to turn, so tests pump until a condition holds
 * before checking, and pump further turns to show that nothing more arrives. The sink is empty
 * until the host has handled a listen, so waitForListener must succeed before a test uses it.
 */
#include "core/platform/event_channel.h"
#include "core/platform/local_channel_link.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace trivalo::platform {
namespace {

const QString channelName = QStringLiteral("trivalo/events");

// What the listening side saw, as one readable log.
struct Received {
    QStringList log;
    bool done = false;

    // The callbacks capture this, so a Received must stay in place and outlive the subscription it
    // feeds; declaring it first ensures that.
    EventCallback onEvent() {
        return [this](const EncodableValue& event) { log << QStringLiteral("event ") + event.debugString(); };
    }
    EventErrorCallback onError() {
        return [this](std::exception_ptr error) {
            try {
                // An exception_ptr can't be inspected directly, so it is rethrown to sort it by
                // type. Only the code is logged: "overheated" with the text "Too hot" becomes
                // "error overheated".
                std::rethrow_exception(error);
            } catch (const PlatformException& platform) {
                log << QStringLiteral("error ") + platform.code();
            } catch (const MissingPluginException&) {
                log << QStringLiteral("missing");
            } catch (...) {
                log << QStringLiteral("other error");
            }
        };
    }
    EventDoneCallback onDone() {
        return [this] {
            log << QStringLiteral("done");
            done = true;
        };
    }
};

// The producing side, recording what it was asked and keeping the sink it was given.
class EventChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.setStreamHandler({
            [this](const EncodableValue& arguments, EventSink sink) {
                hostLog << QStringLiteral("listen ") + arguments.debugString();
                // Each listen overwrites the stored sink, while a cancel leaves it in place so
                // that a test can still ask whether it is active.
                this->sink = sink;
            },
            [this](const EncodableValue& arguments) { hostLog << QStringLiteral("cancel ") + arguments.debugString(); },
        });
    }

    // Stays true once a first listen has come in, so waiting for a second one needs sink.reset()
    // beforehand.
    bool waitForListener() { return pumpUntil([this] { return sink.has_value(); }); }

    // Declared before the channels because both are built from its two sides.
    LocalChannelLink link;
    EventChannel app{channelName, link.appSide()};
    EventChannel host{channelName, link.hostSide()};
    std::optional<EventSink> sink;
    QStringList hostLog;
    Received received;
};

TEST_F(EventChannelTest, EventsErrorsAndEndArriveInOrder) {
    EventSubscription subscription = app.listen(received.onEvent(), received.onError(), received.onDone(), "args");
    ASSERT_TRUE(waitForListener());
    EXPECT_EQ(hostLog, QStringList{"listen \"args\""});

    sink->success(1);
    sink->success(EncodableList{"two"});
    // An error doesn't end the stream: event 3 still arrives after it.
    sink->error("overheated", QStringLiteral("Too hot"));
    sink->success(3);
    sink->endOfStream();
    sink->success(4);  // after the end: dropped
    ASSERT_TRUE(pumpUntil([&] { return received.done; }));
    // The done callback may fire before a stray event would, so these extra turns give the 4 a
    // chance to show up.
    pumpTurns();

    EXPECT_EQ(received.log,
              (QStringList{"event 1", "event [\"two\"]", "error overheated", "event 3", "done"}));
    EXPECT_FALSE(subscription.isActive());
    subscription.cancel();
    pumpTurns();
    EXPECT_EQ(hostLog, QStringList{"listen \"args\""}) << "an ended stream has nothing to cancel";
}

TEST_F(EventChannelTest, CancelStopsEventsAndTellsTheProducer) {
    EventSubscription subscription = app.listen(received.onEvent(), received.onError(), received.onDone(), 5);
    ASSERT_TRUE(waitForListener());
    sink->success("before");
    ASSERT_TRUE(pumpUntil([&] { return !received.log.isEmpty(); }));

    // Sent while the sink is still active, but the cancel follows before the loop turns, so this
    // event must not reach the log either.
    sink->success("queued while cancelling");
    subscription.cancel();
    ASSERT_TRUE(pumpUntil([&] { return hostLog.size() == 2; }));
    EXPECT_EQ(hostLog, (QStringList{"listen 5", "cancel 5"}));
    EXPECT_FALSE(sink->isActive());
    sink->success("after");
    pumpTurns();
    EXPECT_EQ(received.log, QStringList{"event \"before\""});
}

TEST_F(EventChannelTest, DestroyingTheSubscriptionCancels) {
    {
        EventSubscription subscription = app.listen(received.onEvent());
        ASSERT_TRUE(waitForListener());
    }
    EXPECT_TRUE(pumpUntil([&] { return hostLog.size() == 2; }));
    EXPECT_EQ(hostLog.value(1), "cancel null");
}

TEST_F(EventChannelTest, ListeningAgainReplacesTheProducersListener) {
    EventSubscription first = app.listen(received.onEvent());
    ASSERT_TRUE(waitForListener());
    // A copy still reports on the first listen after the member has been reset and refilled.
    const EventSink firstSink = *sink;
    sink.reset();
    Received second;
    EventSubscription replacement = app.listen(second.onEvent());
    ASSERT_TRUE(waitForListener());
    EXPECT_FALSE(firstSink.isActive());
    EXPECT_FALSE(first.isActive());
    // The old listener is cancelled before the new one starts, so the producer never serves two at
    // once.
    EXPECT_EQ(hostLog, (QStringList{"listen null", "cancel null", "listen null"}));

    sink->success("new");
    first.cancel();  // must neither remove the replacement's handler nor cancel it
    ASSERT_TRUE(pumpUntil([&] { return !second.log.isEmpty(); }));
    EXPECT_EQ(second.log, QStringList{"event \"new\""});
    EXPECT_EQ(hostLog.size(), 3);
}

TEST_F(EventChannelTest, FailedListenIsReportedAsAnError) {
    struct Case {
        const char* name;
        StreamHandler handler;
        QString expected;
    };
    // A PlatformException keeps its own code, while another exception arrives with the code
    // "error"; hence "error error", the log's prefix followed by that code.
    const Case cases[] = {
        {"no producer", {}, "missing"},
        {"producer refuses",
         {[](const EncodableValue&, EventSink) { throw PlatformException("forbidden"); }, nullptr},
         "error forbidden"},
        {"producer fails", {[](const EncodableValue&, EventSink) { throw std::runtime_error("boom"); }, nullptr},
         "error error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.setStreamHandler(c.handler);
        Received outcome;
        EventSubscription subscription = app.listen(outcome.onEvent(), outcome.onError(), outcome.onDone());
        ASSERT_TRUE(pumpUntil([&] { return !outcome.log.isEmpty(); }));
        EXPECT_EQ(outcome.log, QStringList{c.expected});
    }
}

TEST_F(EventChannelTest, BroadcastStreamSharesOneProducerListener) {
    async::Stream<EncodableValue> stream = app.receiveBroadcastStream("shared");
    QStringList first;
    QStringList second;
    async::StreamSubscription a = stream.listen([&](const EncodableValue& v) { first << v.debugString(); });
    async::StreamSubscription b = stream.listen([&](const EncodableValue& v) { second << v.debugString(); });
    ASSERT_TRUE(waitForListener());

    sink->success(1);
    ASSERT_TRUE(pumpUntil([&] { return second.size() == 1; }));
    // One listener remains, so the producer isn't told: its log still holds just the listen when
    // checked below.
    a.cancel();
    sink->success(2);
    ASSERT_TRUE(pumpUntil([&] { return second.size() == 2; }));
    EXPECT_EQ(first, QStringList{"1"});
    EXPECT_EQ(second, (QStringList{"1", "2"}));
    EXPECT_EQ(hostLog, QStringList{"listen \"shared\""});

    // The last listener leaving is what cancels the producer, with the arguments of the original
    // listen.
    b.cancel();
    EXPECT_TRUE(pumpUntil([&] { return hostLog.size() == 2; }));
    EXPECT_EQ(hostLog.value(1), "cancel \"shared\"");
}

TEST_F(EventChannelTest, BroadcastStreamEndsForEveryListener) {
    async::Stream<EncodableValue> stream = app.receiveBroadcastStream();
    int ended = 0;
    async::StreamSubscription a = stream.listen([](const EncodableValue&) {}, {}, [&] { ++ended; });
    async::StreamSubscription b = stream.listen([](const EncodableValue&) {}, {}, [&] { ++ended; });
    ASSERT_TRUE(waitForListener());
    // A single end from the producer has to run both done callbacks, taking the count to 2.
    sink->endOfStream();
    EXPECT_TRUE(pumpUntil([&] { return ended == 2; }));
    EXPECT_FALSE(a.isActive());
}

}  // namespace
}  // namespace trivalo::platform
