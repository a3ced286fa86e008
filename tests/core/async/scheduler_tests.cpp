#include "core/async/clock.h"
#include "core/async/real_clock.h"
#include "core/async/scheduler.h"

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
    postToNextTurn([&] {
        log.push_back("turn");
        loop.quit();
    });
    scheduleMicrotask([&] {
        log.push_back("m1");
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
    drainMicrotasks();
    EXPECT_EQ(log, (Log{"after"}));
}

TEST(FrameSchedulerTest, CallbacksScheduledDuringAFlushWaitForTheNextFrame) {
    Log log;
    int frameRequests = 0;
    setFrameRequester([&] { ++frameRequests; });
    scheduleFrameCallback([&] {
        log.push_back("f1");
        scheduleMicrotask([&] { log.push_back("f1.m"); });
        scheduleFrameCallback([&] { log.push_back("next frame"); });
    });
    scheduleFrameCallback([&] { log.push_back("f2"); });
    EXPECT_EQ(frameRequests, 1);

    flushFrameCallbacks();
    EXPECT_EQ(log, (Log{"f1", "f1.m", "f2"}));
    EXPECT_EQ(pendingFrameCallbackCount(), 1u);
    EXPECT_EQ(frameRequests, 2);

    flushFrameCallbacks();
    EXPECT_EQ(log.back(), "next frame");
    setFrameRequester({});
}

}  // namespace
}  // namespace trivalo::async
