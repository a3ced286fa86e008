/*
 * Drives a FakeClock by hand and checks when it runs timers, microtasks and next-turn callbacks.
 * Nothing runs until a test calls advance() or one of the flushes. scheduleMicrotask() and
 * postToNextTurn() take no clock: they go to the current scheduler, which is the installed
 * FakeClock, so a test must build its clock before using them. Where order matters, callbacks
 * append to a log that is compared whole, which also catches extra runs.
 */
#include "core/async/clock.h"
#include "core/async/scheduler.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trivalo::async {
namespace {

using std::chrono::milliseconds;
using Log = std::vector<std::string>;

struct TimerSpec {
    std::string name;
    int delayMs;
    std::vector<std::string> microtasks;  // scheduled from the callback
    int nestedDelayMs = -1;                // >= 0: the callback creates timer "<name>+"
};

struct OrderingCase {
    std::string label;
    std::vector<TimerSpec> timers;
    int advanceMs;
    Log expected;  // "<name>@<elapsed ms>" for timers, the bare name for microtasks
};

class FakeClockOrdering : public ::testing::TestWithParam<OrderingCase> {};

TEST_P(FakeClockOrdering, FiresTimersAndMicrotasksInLoopOrder) {
    FakeClock clock;
    const auto start = clock.now();
    Log log;
    // Destroying a handle cancels its timer, so the handles are kept here until the test ends;
    // nested timers are added from inside callbacks for the same reason.
    std::vector<std::unique_ptr<Timer>> timers;
    // Reads the clock when a callback runs, so the log shows the time reached at that timer, such
    // as b@10 within an advance of 30.
    auto elapsed = [&] { return std::to_string(start.msecsTo(clock.now())); };

    for (const auto& spec : GetParam().timers) {
        timers.push_back(clock.createTimer(milliseconds(spec.delayMs), [&, spec] {
            log.push_back(spec.name + "@" + elapsed());
            for (const auto& micro : spec.microtasks) {
                // The microtask runs after this loop has moved on, so it takes its own copy of
                // micro.
                scheduleMicrotask([&log, micro] { log.push_back(micro); });
            }
            if (spec.nestedDelayMs >= 0) {
                timers.push_back(clock.createTimer(milliseconds(spec.nestedDelayMs), [&, spec] {
                    log.push_back(spec.name + "+@" + elapsed());
                }));
            }
        }));
    }
    clock.advance(milliseconds(GetParam().advanceMs));

    EXPECT_EQ(log, GetParam().expected);
    EXPECT_EQ(start.msecsTo(clock.now()), GetParam().advanceMs);
}

// In nested_zero_delay_after_existing_tie, a fires at 10 and creates a+ due at 10 + 0; b is due
// then too but was created earlier, so it goes first. In nested_timer_fires_within_same_advance,
// a+ is due at 5 + 10 = 15, inside the advance of 20. Advancing by 0 still fires timers already
// due.
INSTANTIATE_TEST_SUITE_P(
    Table, FakeClockOrdering,
    ::testing::Values(
        OrderingCase{"by_due_time", {{"a", 30, {}}, {"b", 10, {}}, {"c", 20, {}}}, 30,
                     {"b@10", "c@20", "a@30"}},
        OrderingCase{"ties_in_creation_order", {{"a", 10, {}}, {"b", 10, {}}, {"c", 5, {}}}, 10,
                     {"c@5", "a@10", "b@10"}},
        OrderingCase{"microtasks_before_next_timer_at_same_instant",
                     {{"a", 10, {"a.m1", "a.m2"}}, {"b", 10, {"b.m1"}}}, 10,
                     {"a@10", "a.m1", "a.m2", "b@10", "b.m1"}},
        OrderingCase{"nested_zero_delay_after_existing_tie",
                     {{"a", 10, {"a.m"}, 0}, {"b", 10, {}}, {"c", 11, {}}}, 20,
                     {"a@10", "a.m", "b@10", "a+@10", "c@11"}},
        OrderingCase{"nested_timer_fires_within_same_advance",
                     {{"a", 5, {}, 10}, {"b", 12, {}}}, 20, {"a@5", "b@12", "a+@15"}},
        OrderingCase{"due_after_the_advance_waits", {{"a", 10, {}}, {"b", 21, {}}}, 20, {"a@10"}},
        OrderingCase{"negative_delay_is_zero", {{"a", -5, {}}, {"b", 0, {}}}, 0, {"a@0", "b@0"}}),
    [](const auto& info) { return info.param.label; });

TEST(FakeClockTest, MicrotasksScheduledByMicrotasksRunInTheSameDrainInOrder) {
    FakeClock clock;
    Log log;
    scheduleMicrotask([&] {
        log.push_back("m1");
        scheduleMicrotask([&] { log.push_back("m3"); });
    });
    scheduleMicrotask([&] { log.push_back("m2"); });
    postToNextTurn([&] { log.push_back("turn"); });

    EXPECT_TRUE(log.empty()) << "nothing runs until the test says so";
    clock.flushMicrotasks();
    EXPECT_EQ(log, (Log{"m1", "m2", "m3"}));
    clock.flushTurns();
    EXPECT_EQ(log, (Log{"m1", "m2", "m3", "turn"}));
}

TEST(FakeClockTest, NextTurnRunsAfterPendingMicrotasksAndBeforeLaterTimers) {
    FakeClock clock;
    Log log;
    // Created first but runs last: turn2 is posted from within turn1 at time 0, and posted turns
    // are run out before the clock moves to 1 ms.
    auto timer = clock.createTimer(milliseconds(1), [&] { log.push_back("timer"); });
    postToNextTurn([&] {
        log.push_back("turn1");
        scheduleMicrotask([&] { log.push_back("turn1.m"); });
        postToNextTurn([&] { log.push_back("turn2"); });
    });
    scheduleMicrotask([&] { log.push_back("m"); });

    clock.advance(milliseconds(1));
    EXPECT_EQ(log, (Log{"m", "turn1", "turn1.m", "turn2", "timer"}));
}

struct PeriodicCase {
    int periodMs;
    int cancelOnFire;  // 0: never
    int advanceMs;
    int expectedFires;
    std::size_t expectedPending;
};

class FakeClockPeriodic : public ::testing::TestWithParam<PeriodicCase> {};

TEST_P(FakeClockPeriodic, RearmsUntilCancelledFromItsCallback) {
    const auto& c = GetParam();
    FakeClock clock;
    int fires = 0;
    std::unique_ptr<Timer> timer;
    timer = clock.createPeriodicTimer(milliseconds(c.periodMs), [&] {
        if (++fires == c.cancelOnFire) {
            timer->cancel();
        }
    });
    clock.advance(milliseconds(c.advanceMs));
    EXPECT_EQ(fires, c.expectedFires);
    EXPECT_EQ(clock.pendingTimerCount(), c.expectedPending);
    EXPECT_EQ(timer->isActive(), c.expectedPending == 1);
}

// With period 10 and an advance of 35 the timer fires at 10, 20 and 30 and stays pending for 40.
// Cancelling on the second fire leaves the last 80 of 100 ms quiet. A period kept at zero would be
// due again at the same instant forever.
INSTANTIATE_TEST_SUITE_P(Table, FakeClockPeriodic,
                         ::testing::Values(PeriodicCase{10, 0, 35, 3, 1},
                                           PeriodicCase{10, 0, 9, 0, 1},
                                           PeriodicCase{10, 2, 100, 2, 0},
                                           PeriodicCase{10, 1, 10, 1, 0},
                                           PeriodicCase{0, 0, 5, 5, 1}));  // clamped to 1 ms

// At 20 both are due and p goes first: re-arming keeps the periodic timer's original place in
// creation order, otherwise o would precede the second p.
TEST(FakeClockTest, PeriodicAndOneShotTiesKeepCreationOrder) {
    FakeClock clock;
    Log log;
    auto periodic = clock.createPeriodicTimer(milliseconds(10), [&] { log.push_back("p"); });
    auto once = clock.createTimer(milliseconds(20), [&] { log.push_back("o"); });
    clock.advance(milliseconds(30));
    EXPECT_EQ(log, (Log{"p", "p", "o", "p"}));
}

TEST(FakeClockTest, DestroyingTheHandleCancelsEvenFromInsideItsOwnCallback) {
    FakeClock clock;
    int fires = 0;
    std::unique_ptr<Timer> self;
    self = clock.createPeriodicTimer(milliseconds(5), [&] {
        ++fires;
        self.reset();
    });
    // Adds 100 rather than 1, so a stray fire of the dropped timer can't pass for a repeat of the
    // periodic one.
    auto dropped = clock.createTimer(milliseconds(1), [&] { fires += 100; });
    dropped.reset();

    clock.advance(milliseconds(50));
    EXPECT_EQ(fires, 1);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(FakeClockTest, StartsAtTheGivenInstantInUtc) {
    const QDateTime start(QDate(2030, 5, 6), QTime(7, 8, 9), Qt::UTC);
    FakeClock clock(start);
    clock.advance(milliseconds(1500));
    EXPECT_EQ(clock.now(), start.addMSecs(1500));
    // Checked apart from the instant, because QDateTime equality compares moments and ignores the
    // time spec.
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
}

TEST(FakeClockTest, InstallationsNestAndMayEndInAnyOrder) {
    auto outer = std::make_unique<FakeClock>();
    auto inner = std::make_unique<FakeClock>();
    EXPECT_EQ(&currentScheduler(), static_cast<Scheduler*>(inner.get()));
    // Ending the outer clock first must leave the inner one current, and once both are gone the
    // destroyed outer one must not become current again.
    outer.reset();
    EXPECT_EQ(&currentScheduler(), static_cast<Scheduler*>(inner.get()));
    scheduleMicrotask([] {});
    EXPECT_EQ(inner->pendingMicrotaskCount(), 1u);
    inner.reset();
    EXPECT_EQ(dynamic_cast<FakeClock*>(&currentScheduler()), nullptr);
}

// The caller drops the returned task and the coroutine still finishes, so clock and done must
// outlive the delay.
QCoro::Task<void> waitThenMark(Clock& clock, milliseconds duration, bool* done) {
    co_await delay(clock, duration);
    *done = true;
}

TEST(FakeClockTest, DelayCompletesWhenItsTimeHasPassed) {
    FakeClock clock;
    bool done = false;
    waitThenMark(clock, milliseconds(100), &done);
    // 99 + 1 reaches exactly 100, so a delay is over at its due time, not after it.
    clock.advance(milliseconds(99));
    EXPECT_FALSE(done);
    clock.advance(milliseconds(1));
    EXPECT_TRUE(done);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

}  // namespace
}  // namespace trivalo::async
