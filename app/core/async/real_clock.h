#pragma once

#include "core/async/clock.h"

namespace trivalo::async {

// The clock of the running program: UTC wall time and precise QTimers of the calling thread.
// Timers must be created, cancelled and destroyed on one thread.
class RealClock final : public Clock {
public:
    QDateTime now() const override;
    std::unique_ptr<Timer> createTimer(std::chrono::milliseconds delay,
                                       std::function<void()> callback) override;
    std::unique_ptr<Timer> createPeriodicTimer(std::chrono::milliseconds period,
                                               std::function<void()> callback) override;
};

}  // namespace trivalo::async
