#include "core/async/clock.h"

#include "core/async/real_clock.h"

#include <coroutine>

namespace trivalo::async {

Timer::~Timer() = default;
Clock::~Clock() = default;

namespace {

// Suspends until the clock's timer fires. The timer lives in the awaiter, inside the coroutine
// frame, so a frame that is destroyed early cancels its timer.
class DelayAwaiter {
public:
    DelayAwaiter(Clock& clock, std::chrono::milliseconds duration)
        : _clock(clock), _duration(duration) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        _timer = _clock.createTimer(_duration, [awaiting] { awaiting.resume(); });
    }
    void await_resume() const noexcept {}

private:
    Clock& _clock;
    std::chrono::milliseconds _duration;
    std::unique_ptr<Timer> _timer;
};

}  // namespace

QCoro::Task<void> delay(Clock& clock, std::chrono::milliseconds duration) {
    co_await DelayAwaiter(clock, duration);
}

Clock& systemClock() {
    static RealClock clock;
    return clock;
}

}  // namespace trivalo::async
