#pragma once

#include <chrono>
#include <cstdint>

namespace trivalo::host {

// Time as the host's logic reads it; injected so tests move it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic counter: recording limits and capture stalls.
    virtual int64_t steadyMs() const = 0;
    // The wall clock: files' last write times, notice expiries and quiet hours.
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
};

// The machine's clocks.
Clock& systemClock();

// Milliseconds since 1970-01-01 UTC on the wall clock.
inline int64_t wallMs(const Clock& clock) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
}

}  // namespace trivalo::host
