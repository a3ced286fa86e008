/*
 * Checks what listeners of a StreamController see, and when, as events are added, subscriptions
 * are cancelled and the controller is closed. The parameterised tests run the same script in
 * asynchronous and synchronous delivery: events go in, the FakeClock flushes the microtasks, and
 * the log filled by record() is compared. The remaining tests cover listening after close and
 * awaiting the first event from a coroutine.
 */
#include "core/async/stream.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::async {
namespace {

using Log = std::vector<std::string>;
using Delivery = StreamController<int>::Delivery;

// An exception_ptr can only be inspected by rethrowing it. Anything not derived from
// std::exception escapes to the caller.
std::string messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The handlers outlive this call, so who is copied into each of them, while the log is held by
// reference and must outlive the subscription.
StreamSubscription record(const Stream<int>& stream, Log& log, const std::string& who) {
    return stream.listen(
        [&log, who](const int& v) { log.push_back(who + ":" + std::to_string(v)); },
        [&log, who](std::exception_ptr e) { log.push_back(who + ":error " + messageOf(e)); },
        [&log, who] { log.push_back(who + ":done"); });
}

// Every test flushes in both modes, so one body serves both, and async() picks the expectation
// where the modes differ.
class StreamDelivery : public ::testing::TestWithParam<Delivery> {
protected:
    bool async() const { return GetParam() == Delivery::Asynchronous; }
    FakeClock clock;
    Log log;
};

TEST_P(StreamDelivery, DeliversEveryEventInOrderToEachListener) {
    StreamController<int> controller(GetParam());
    auto a = record(controller.stream(), log, "a");
    auto b = record(controller.stream(), log, "b");
    controller.add(1);
    controller.addError(std::make_exception_ptr(std::runtime_error("e")));
    controller.add(2);
    controller.close();
    // In synchronous mode the whole log is already there before the flush; in asynchronous mode
    // nothing is.
    EXPECT_EQ(log.empty(), async()) << "asynchronous delivery waits for the microtask";

    clock.flushMicrotasks();
    // Each event reaches both listeners before the next one is delivered, and an error does not
    // end the stream.
    EXPECT_EQ(log, (Log{"a:1", "b:1", "a:error e", "b:error e", "a:2", "b:2", "a:done", "b:done"}));
    EXPECT_THROW(controller.add(3), StateError);
}

TEST_P(StreamDelivery, LateListenerMissesEarlierEventsEvenWhileTheyAreQueued) {
    StreamController<int> controller(GetParam());
    auto early = record(controller.stream(), log, "early");
    controller.add(1);
    // In asynchronous mode event 1 is still queued here, yet late must not get it: who receives an
    // event is settled when it is added, not when it is delivered.
    auto late = record(controller.stream(), log, "late");
    controller.add(2);
    clock.flushMicrotasks();
    EXPECT_EQ(log, (Log{"early:1", "early:2", "late:2"}));
}

TEST_P(StreamDelivery, CancelStopsDeliveryAtOnceIncludingQueuedEvents) {
    StreamController<int> controller(GetParam());
    auto kept = record(controller.stream(), log, "kept");
    auto cancelled = record(controller.stream(), log, "gone");
    controller.add(1);
    cancelled.cancel();
    controller.add(2);
    clock.flushMicrotasks();
    // Synchronously, gone receives 1 inside add(), before the cancel. Asynchronously, 1 is still
    // queued at the cancel and is dropped for this listener only.
    EXPECT_EQ(log, (async() ? Log{"kept:1", "kept:2"} : Log{"kept:1", "gone:1", "kept:2"}));
    EXPECT_FALSE(cancelled.isActive());
}

TEST_P(StreamDelivery, CancellingInsideTheCallbackIsSafeAndFinal) {
    StreamController<int> controller(GetParam());
    // Declared before listening so that the callback can refer to its own subscription.
    StreamSubscription self;
    self = controller.stream().listen([&](const int& v) {
        log.push_back("got " + std::to_string(v));
        self.cancel();
        // A second cancel has no effect. In synchronous mode both happen while add() is still
        // delivering, and other must still get event 1.
        self.cancel();
    });
    auto other = record(controller.stream(), log, "other");
    controller.add(1);
    controller.add(2);
    clock.flushMicrotasks();
    EXPECT_EQ(log, (Log{"got 1", "other:1", "other:2"}));
    EXPECT_TRUE(controller.hasListener());
    other.cancel();
    EXPECT_FALSE(controller.hasListener());
}

TEST_P(StreamDelivery, ScopedSubscriptionCancelsWhenDestroyed) {
    StreamController<int> controller(GetParam());
    {
        ScopedSubscription owned = record(controller.stream(), log, "owned");
        controller.add(1);
        // Delivered inside the scope; otherwise the destructor's cancel would drop the event in
        // asynchronous mode.
        clock.flushMicrotasks();
    }
    controller.add(2);
    clock.flushMicrotasks();
    EXPECT_EQ(log, (Log{"owned:1"}));
    EXPECT_FALSE(controller.hasListener());
}

TEST_P(StreamDelivery, MapTransformsValuesAndTurnsThrowsIntoErrors) {
    StreamController<int> controller(GetParam());
    // 4 maps to 2. 3 throws, which becomes an error event, and the mapped stream carries on to its
    // done event.
    auto halves = controller.stream().map([](const int& v) {
        if (v % 2 != 0) {
            throw std::invalid_argument("odd");
        }
        return v / 2;
    });
    auto sub = record(halves, log, "m");
    controller.add(4);
    controller.add(3);
    controller.close();
    clock.flushMicrotasks();
    EXPECT_EQ(log, (Log{"m:2", "m:error odd", "m:done"}));
}

INSTANTIATE_TEST_SUITE_P(Both, StreamDelivery,
                         ::testing::Values(Delivery::Asynchronous, Delivery::Synchronous),
                         [](const auto& info) {
                             return info.param == Delivery::Asynchronous ? "async" : "sync";
                         });

TEST(StreamTest, ListeningToAClosedStreamOnlyEnds) {
    FakeClock clock;
    Log log;
    StreamController<int> controller;
    controller.close();
    auto sub = record(controller.stream(), log, "x");
    clock.flushMicrotasks();
    EXPECT_EQ(log, (Log{"x:done"}));
}

struct FirstOutcome {
    std::optional<int> value;
    std::string error;
};

// The stream is taken by value so that it stays in the coroutine frame while the await is
// suspended.
QCoro::Task<void> awaitFirst(Stream<int> stream, FirstOutcome* out) {
    try {
        out->value = co_await stream.first();
    } catch (const std::exception& e) {
        out->error = e.what();
    }
}

TEST(StreamTest, FirstTakesOneEventAndStopsListening) {
    struct Case {
        std::function<void(StreamController<int>&)> produce;
        std::optional<int> value;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[](auto& c) { c.add(5); c.add(6); }, 5, ""},
        {[](auto& c) { c.addError(std::make_exception_ptr(std::runtime_error("bad"))); }, {},
         "bad"},
        {[](auto& c) { c.close(); }, {}, "No element"},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        StreamController<int> controller;
        FirstOutcome out;
        // Has to come before produce(): the coroutine runs up to its await at once and subscribes,
        // whereas a late listener would miss the events.
        awaitFirst(controller.stream(), &out);
        c.produce(controller);
        clock.flushMicrotasks();
        EXPECT_EQ(out.value, c.value);
        EXPECT_EQ(out.error, c.error);
        // The subscription made for first() is gone after a value, an error or a close alike. In
        // the first case this also means that 6 is ignored.
        EXPECT_FALSE(controller.hasListener());
    }
}

}  // namespace
}  // namespace trivalo::async
