// What the call benchmarks between two devices of the app share: the median they report, and the
// two devices' world, or none with the benchmark marked skipped where this machine cannot make it.
#pragma once

#include "session_devices.h"

#include "support/network_namespace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace trivalo::calls::testing {

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Marks the benchmark skipped for `why` and runs its loop empty, as the library asks.
inline void skipBenchmark(benchmark::State& state, const std::string& why) {
    state.SkipWithError(why.c_str());
    for (auto _ : state) {
    }
}

// Enters the private network; false, with the benchmark marked skipped, where it cannot be made.
inline bool enterPrivateNetwork(benchmark::State& state) {
    const auto& network = trivalo::testing::PrivateNetwork::enter();
    if (network.available()) return true;
    skipBenchmark(state, std::string("skipped: ") + trivalo::testing::privateNetworkSkipMarker + ": " +
                             network.unavailableReason().toStdString());
    return false;
}

// The world of both devices, or none with the benchmark marked skipped.
inline std::unique_ptr<SessionCallWorld> worldFor(benchmark::State& state) {
    const auto skip = [&state](const std::string& why) {
        skipBenchmark(state, why);
        return std::unique_ptr<SessionCallWorld>();
    };
    if (!enterPrivateNetwork(state)) return nullptr;
    std::unique_ptr<SessionCallWorld> world;
    try {
        world = std::make_unique<SessionCallWorld>();
    } catch (const std::exception& e) {
        return skip(e.what());
    }
    if (!world->runtime) return skip("the app plugs no call runtime into its sign-in gate");
    return world;
}

}  // namespace trivalo::calls::testing
