#pragma once

#include <chrono>
#include <cstdint>

namespace trivalo::host::voice {

// Time as the recording logic reads it; injected so tests move it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic counter: recording limits and capture stalls.
    virtual int64_t steadyMs() const = 0;
    // The wall clock, against which files' last write times are compared.
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
};

// The machine's clocks.
Clock& systemClock();

}  // namespace trivalo::host::voice
