/*
 * Drives a fake app lifecycle through state changes and counts how often the trigger runs its
 * resume callback, covering which changes count, a callback that throws, and a change after the
 * trigger is gone.
 */
#include "features/conversations/data/realtime_reconnect_foreground.h"

#include "support/fake_app_lifecycle.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::conversations {
namespace {

using platform::AppLifecycleState;

TEST(RealtimeReconnectForegroundTest, ResumesOnlyWhenTheAppReturnsToTheForeground) {
    platform::FakeAppLifecycle lifecycle;
    int resumes = 0;
    RealtimeReconnectForeground trigger(lifecycle, [&resumes] { ++resumes; });

    // The expected counts are running totals, so a step that must not resume repeats the number
    // before it: hidden and paused stay at 1.
    const struct {
        AppLifecycleState state;
        int expectedResumes;
    } steps[] = {
        {AppLifecycleState::inactive, 0}, {AppLifecycleState::resumed, 1}, {AppLifecycleState::hidden, 1},
        {AppLifecycleState::paused, 1},   {AppLifecycleState::resumed, 2},
    };
    for (const auto& step : steps) {
        lifecycle.setState(step.state);
        EXPECT_EQ(resumes, step.expectedResumes) << toWire(step.state).toStdString();
    }
}

TEST(RealtimeReconnectForegroundTest, AFailingResumeStaysInsideTheSignal) {
    platform::FakeAppLifecycle lifecycle;
    // Hidden is set before the trigger exists, so the change to resumed is a real return to the
    // foreground.
    lifecycle.setState(AppLifecycleState::hidden);
    RealtimeReconnectForeground trigger(lifecycle, [] { throw std::runtime_error("boom"); });
    EXPECT_NO_THROW(lifecycle.setState(AppLifecycleState::resumed));
}

TEST(RealtimeReconnectForegroundTest, StopsListeningWhenDestroyed) {
    platform::FakeAppLifecycle lifecycle;
    int resumes = 0;
    {
        // The inner block destroys the trigger while the app is hidden, so a subscription that
        // outlived it would count the resumed that follows.
        RealtimeReconnectForeground trigger(lifecycle, [&resumes] { ++resumes; });
        lifecycle.setState(AppLifecycleState::hidden);
    }
    lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_EQ(resumes, 0);
}

}  // namespace
}  // namespace trivalo::conversations
