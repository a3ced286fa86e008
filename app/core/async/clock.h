#pragma once

#include <qcoro/qcorotask.h>

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace trivalo::async {

// A pending timer. Destroying the handle cancels it, so an owner that dies takes its timers
// with it. Cancelling (or destroying) from inside the timer's own callback is safe.
class Timer {
public:
    virtual ~Timer();
    virtual void cancel() = 0;
    // One-shot: until it fires or is cancelled. Periodic: until cancelled.
    virtual bool isActive() const = 0;
};

// Time and timers. Logic takes a Clock& and never reads the system time or starts a QTimer
// itself, so tests drive time with FakeClock.
class Clock {
public:
    virtual ~Clock();

    // The current instant, in UTC.
    virtual QDateTime now() const = 0;

    // Runs `callback` once, `delay` from now (a negative delay counts as zero). Microtasks the
    // callback schedules run right after it.
    virtual std::unique_ptr<Timer> createTimer(std::chrono::milliseconds delay,
                                               std::function<void()> callback) = 0;

    // Runs `callback` every `period` until cancelled. A period below 1 ms counts as 1 ms.
    virtual std::unique_ptr<Timer> createPeriodicTimer(std::chrono::milliseconds period,
                                                       std::function<void()> callback) = 0;
};

// Completes after `duration` has passed on `clock`. The clock must outlive the wait.
QCoro::Task<void> delay(Clock& clock, std::chrono::milliseconds duration);

// The process's real clock (RealClock).
Clock& systemClock();

}  // namespace trivalo::async
