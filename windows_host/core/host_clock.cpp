/*
 * Supplies the machine's steady and wall clocks through the Clock interface, as one shared object
 * created on the first call to systemClock.
 */
#include "host_clock.h"

namespace trivalo::host {
namespace {

class SystemClock final : public Clock {
public:
    int64_t steadyMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::chrono::system_clock::time_point wallNow() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace trivalo::host
