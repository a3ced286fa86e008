/*
 * Pins the order in which deferred work runs: microtasks before posted events and later turns,
 * frame callbacks only when a frame is flushed. Tests that own a QEventLoop schedule work, then
 * spin the loop until a posted turn quits it. The context tests put microtasks, turns and frame
 * callbacks through one script under a FakeClock. Tasks append names to a local log captured by
 * reference, so they must have run or been dropped before the test returns.
 */
#include "core/async/clock.h"
#include "core/async/real_clock.h"
#include "core/async/scheduler.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trivalo::async {
namespace {

using Log = std::vector<std::string>;

// These run the thread's real loop: no FakeClock is installed.

TEST(LoopSchedulerTest, MicrotasksRunBeforeEventsPostedEarlierAndTurnsAfterThem) {
    Log log;
    QEventLoop loop;
    QMetaObject::invokeMethod(
        &loop, [&] { log.push_back("posted event"); }, Qt::QueuedConnection);
    // Posted after the plain Qt event and expected after it, so by the time this quits the loop
    // everything else has been logged.
    postToNextTurn([&] {
        log.push_back("turn");
        loop.quit();
    });
    scheduleMicrotask([&] {
        log.push_back("m1");
        // m2 is queued while m1 is running and still comes before the posted event: a drain goes
        // on until the queue is empty.
        scheduleMicrotask([&] { log.push_back("m2"); });
    });
    loop.exec();
    EXPECT_EQ(log, (Log{"m1", "m2", "posted event", "turn"}));
}

TEST(LoopSchedulerTest, ATimerCallbackIsFollowedByItsMicrotasksAndMayDestroyItsTimer) {
    Log log;
    QEventLoop loop;
    std::unique_ptr<Timer> timer;
    timer = systemClock().createTimer(std::chrono::milliseconds(0), [&] {
        log.push_back("timer");
        // The callback destroys the timer that is running it and then goes on using its captures,
        // so the callable has to outlive the Timer until it returns.
        timer.reset();
        scheduleMicrotask([&] { log.push_back("m"); });
        postToNextTurn([&] {
            log.push_back("turn");
            loop.quit();
        });
    });
    loop.exec();
    EXPECT_EQ(log, (Log{"timer", "m", "turn"}));
}

TEST(LoopSchedulerTest, PeriodicTimerStopsWhenCancelledFromItsCallback) {
    int fires = 0;
    QEventLoop loop;
    std::unique_ptr<Timer> periodic;
    // The lambda captures the pointer by reference because it is assigned only after the lambda
    // has been built.
    periodic = systemClock().createPeriodicTimer(std::chrono::milliseconds(1), [&] {
        if (++fires == 3) {
            periodic->cancel();
            // Had it fired again, the count would move past 3 before this turn quits the loop.
            postToNextTurn([&] { loop.quit(); });
        }
    });
    loop.exec();
    EXPECT_EQ(fires, 3);
    EXPECT_FALSE(periodic->isActive());
}

TEST(LoopSchedulerTest, AThrowingMicrotaskDoesNotStopTheOthers) {
    Log log;
    scheduleMicrotask([] { throw std::runtime_error("boom"); });
    scheduleMicrotask([&] { log.push_back("after"); });
    // Drained directly, without a loop. The exception must not leave this call, or the test would
    // end before its check.
    drainMicrotasks();
    EXPECT_EQ(log, (Log{"after"}));
}

TEST(LoopSchedulerTest, WorkOfADestroyedContextIsSkipped) {
    Log log;
    QEventLoop loop;
    auto owner = std::make_unique<QObject>();
    scheduleMicrotask(owner.get(), [&] { log.push_back("microtask"); });
    postToNextTurn(owner.get(), [&] { log.push_back("turn"); });
    postToNextTurn(&loop, [&] {
        log.push_back("last");
        loop.quit();
    });
    // The context dies after scheduling but before the loop starts, so both its tasks are dropped.
    // The task bound to the loop still runs and ends the wait.
    owner.reset();
    loop.exec();
    EXPECT_EQ(log, (Log{"last"}));
}

// Work that belongs to an owner dies with it, whether the owner goes before the queue runs or is
// destroyed by an earlier task of the same run; the other tasks keep their order.
struct DeferredKind {
    const char* name;
    void (*schedule)(const QObject* context, std::function<void()> task);
    void (*run)(FakeClock& clock);

    // googletest finds this through argument-dependent lookup and prints the name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const DeferredKind& kind, std::ostream* out) { *out << kind.name; }
};

class ContextBoundWork : public ::testing::TestWithParam<DeferredKind> {};

TEST_P(ContextBoundWork, IsSkippedOnceItsContextIsGone) {
    const DeferredKind& kind = GetParam();
    FakeClock clock;
    Log log;
    QObject kept;
    auto goneBefore = std::make_unique<QObject>();
    auto goneDuring = std::make_unique<QObject>();
    kind.schedule(goneBefore.get(), [&] { log.push_back("gone before"); });
    kind.schedule(&kept, [&] {
        log.push_back("kept 1");
        // The task bound to goneDuring is already queued when this runs, so liveness has to be
        // checked just before each task, not once at the start of the run.
        goneDuring.reset();
    });
    kind.schedule(goneDuring.get(), [&] { log.push_back("gone during"); });
    // A null context is treated like a destroyed one: the expected log has no entry for this task.
    kind.schedule(nullptr, [&] { log.push_back("no context"); });
    kind.schedule(&kept, [&] { log.push_back("kept 2"); });
    goneBefore.reset();

    kind.run(clock);
    EXPECT_EQ(log, (Log{"kept 1", "kept 2"}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ContextBoundWork,
    ::testing::Values(
        DeferredKind{"microtask",
                     [](const QObject* context, std::function<void()> task) { scheduleMicrotask(context, std::move(task)); },
                     [](FakeClock& clock) { clock.flushMicrotasks(); }},
        DeferredKind{"turn",
                     [](const QObject* context, std::function<void()> task) { postToNextTurn(context, std::move(task)); },
                     [](FakeClock& clock) { clock.flushTurns(); }},
        DeferredKind{"frame",
                     [](const QObject* context, std::function<void()> task) {
                         scheduleFrameCallback(context, std::move(task));
                     },
                     [](FakeClock&) { flushFrameCallbacks(); }}),
    [](const ::testing::TestParamInfo<DeferredKind>& info) { return std::string(info.param.name); });

TEST(FrameSchedulerTest, CallbacksScheduledDuringAFlushWaitForTheNextFrame) {
    Log log;
    int frameRequests = 0;
    // The requester outlives this test unless cleared, and it refers to a local counter, hence the
    // reset on the last line.
    setFrameRequester([&] { ++frameRequests; });
    scheduleFrameCallback([&] {
        log.push_back("f1");
        scheduleMicrotask([&] { log.push_back("f1.m"); });
        scheduleFrameCallback([&] { log.push_back("next frame"); });
    });
    scheduleFrameCallback([&] { log.push_back("f2"); });
    // Two callbacks share one request: only the first one into an empty queue asks for a frame.
    EXPECT_EQ(frameRequests, 1);

    flushFrameCallbacks();
    // f1.m lands between f1 and f2 because microtasks are drained after each callback, not after
    // the whole frame.
    EXPECT_EQ(log, (Log{"f1", "f1.m", "f2"}));
    EXPECT_EQ(pendingFrameCallbackCount(), 1u);
    EXPECT_EQ(frameRequests, 2);

    flushFrameCallbacks();
    EXPECT_EQ(log.back(), "next frame");
    setFrameRequester({});
}

}  // namespace
}  // namespace trivalo::async
