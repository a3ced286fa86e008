/*
 * Checks a clock that holds a time for display and renews it every 60 seconds, but only while the
 * app is in the foreground. Fake time and a fake lifecycle drive it, and the count of pending
 * timers shows whether a timer was kept, added or cancelled. A return from the background renews
 * the time at once, without waiting for a tick.
 */
#include "core/formatting/presence_display_clock.h"

#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace trivalo::formatting {
namespace {

using namespace std::chrono_literals;
using platform::AppLifecycleState;

// Both fakes belong to the fixture and so outlive the display clock that each test creates as a
// local.
class PresenceDisplayClockTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    platform::FakeAppLifecycle lifecycle;

    QDateTime start() const { return async::FakeClock::defaultStart(); }
};

TEST_F(PresenceDisplayClockTest, TicksEverySixtySecondsInTheForeground) {
    PresenceDisplayClock display(clock, lifecycle);
    int changes = 0;
    // Connected after construction, so the starting value is not counted as a change.
    QObject::connect(&display, &state::ControllerBase::stateChanged, [&] { ++changes; });
    EXPECT_EQ(display.state(), start());

    clock.advance(59s);
    EXPECT_EQ(display.state(), start());
    clock.advance(1s);
    EXPECT_EQ(display.state(), start().addSecs(60));
    // Two periods in one step must give two ticks, at 120 s and at 180 s. Together with the one at
    // 60 s that makes the 3 changes checked below.
    clock.advance(120s);
    EXPECT_EQ(display.state(), start().addSecs(180));
    EXPECT_EQ(changes, 3);
}

TEST_F(PresenceDisplayClockTest, StopsInTheBackgroundAndJumpsOnReturn) {
    PresenceDisplayClock display(clock, lifecycle);
    lifecycle.setState(AppLifecycleState::hidden);
    EXPECT_FALSE(display.isTicking());
    clock.advance(10min);
    EXPECT_EQ(display.state(), start());

    lifecycle.setState(AppLifecycleState::inactive);  // back in the foreground: at once
    EXPECT_EQ(display.state(), start().addSecs(600));
    EXPECT_TRUE(display.isTicking());
    // The timer was stopped, so the next tick comes a full period after the return: 600 + 60 =
    // 660.
    clock.advance(60s);
    EXPECT_EQ(display.state(), start().addSecs(660));
}

// Both states count as foreground, so moving between them must neither stop the timer nor add a
// second one. The steps 30 + 10 + 20 end exactly at 60 s; a timer restarted on resume would not
// fire until 100 s.
TEST_F(PresenceDisplayClockTest, ResumedAndInactiveKeepTheTimer) {
    PresenceDisplayClock display(clock, lifecycle);
    clock.advance(30s);
    lifecycle.setState(AppLifecycleState::inactive);  // no refresh, same timer
    EXPECT_EQ(display.state(), start());
    EXPECT_EQ(clock.pendingTimerCount(), 1u);
    clock.advance(10s);
    lifecycle.setState(AppLifecycleState::resumed);  // refresh, same timer
    EXPECT_EQ(display.state(), start().addSecs(40));
    EXPECT_EQ(clock.pendingTimerCount(), 1u);
    clock.advance(20s);  // the original 60 s period still holds
    EXPECT_EQ(display.state(), start().addSecs(60));
}

TEST_F(PresenceDisplayClockTest, CreatedInTheBackgroundWaitsForTheForeground) {
    lifecycle.setState(AppLifecycleState::paused);
    // Takes the current time even when created in the background, but starts no timer. The value
    // then stays at the start until the app returns 300 s later.
    PresenceDisplayClock display(clock, lifecycle);
    EXPECT_FALSE(display.isTicking());
    clock.advance(5min);
    EXPECT_EQ(display.state(), start());
    lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_EQ(display.state(), start().addSecs(300));
    EXPECT_TRUE(display.isTicking());
}

TEST_F(PresenceDisplayClockTest, DisposalCancelsTheTimer) {
    {
        PresenceDisplayClock display(clock, lifecycle);
        EXPECT_EQ(clock.pendingTimerCount(), 1u);
    }
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    clock.advance(2min);  // nothing left to fire into a dead holder
    // A lifecycle change must not reach the destroyed clock either.
    lifecycle.setState(AppLifecycleState::hidden);
}

}  // namespace
}  // namespace trivalo::formatting
