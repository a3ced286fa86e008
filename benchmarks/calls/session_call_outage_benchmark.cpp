// How long a running call takes to show the other side again once a lost path to the relay
// returns, beside how long a new call takes to show it, measured in one run on one machine so that
// the two can be compared.
//
// Two devices of the app, each a process of its own (trivalo_session_client) signed in against the
// development backend, with the real engine and its synthetic microphone and camera; coturn on a
// private network relays.
//
// Call: Ana calls Bia by video and Bia accepts once it rings; the clock runs from the accept to the
// first remote frame Bia's device draws (as session_call_first_frame_benchmark measures it). 5 calls;
// the median is median_ms.
//
// Outage (25 s, 60 s, 120 s): in a new video call with media flowing both ways, every UDP datagram
// to and from the relay is dropped for that long; the clock runs from the moment the path returns
// to the first new remote frame Bia's device draws (bia_ms) and Ana's (ana_ms), read by asking each
// device for its frame counts every few milliseconds. call_ratio is the later of the two over the
// call's median (the goal is 2 or less).
#include "relay_path_cut.h"
#include "session_benchmark_support.h"
#include "session_devices.h"

#include "support/network_namespace.h"
#include "support/task_waiting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::calls::testing {
namespace {

using namespace std::chrono_literals;
using trivalo::testing::waitUntil;

// The call's median of this run, for the outages' comparison; none until it ran.
std::optional<double> callMedianMs;

double millisecondsBetween(int64_t from, int64_t to) { return static_cast<double>(to - from) / 1e6; }

std::optional<int64_t> firstRemoteFrameAt(SessionDevice& device, qsizetype from) {
    static const QRegularExpression told(QStringLiteral("^first-remote-frame \\d+ at=(\\d+)$"));
    const auto line = device.waitForLine(told, from);
    if (!line) return std::nullopt;
    return line->captured(1).toLongLong();
}

int64_t remoteFramesDrawn(const SessionDeviceStats& stats) {
    return std::accumulate(stats.remoteFrames.begin(), stats.remoteFrames.end(), int64_t{0},
                           [](int64_t sum, const auto& texture) { return sum + texture.second; });
}

void AppSessionVideoCallAcceptToFirstRemoteFrame(benchmark::State& state) {
    const std::unique_ptr<SessionCallWorld> world = worldFor(state);
    if (!world) return;
    std::vector<double> times;
    for (auto _ : state) {
        const qsizetype biaFrom = world->bia->lineCount();
        std::string failure;
        int64_t acceptedAt = 0;
        const std::optional<QString> callId = world->acceptedVideoCall(failure, &acceptedAt);
        const std::optional<int64_t> atBia = callId ? firstRemoteFrameAt(*world->bia, biaFrom) : std::nullopt;
        if (!callId || !atBia) {
            state.SkipWithError((callId ? "Bia's device drew no remote frame\n" + world->transcripts() : failure).c_str());
            break;
        }
        const double ms = millisecondsBetween(acceptedAt, *atBia);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        const std::string ended = world->endCall(*callId);
        const bool released = waitUntil([&] { return world->callState(*callId).at("leases").empty(); }, sessionEventBound);
        if (!ended.empty() || !released) {
            state.SkipWithError((ended.empty() ? std::string("the server kept a lease") : ended).c_str());
            break;
        }
    }
    if (times.empty()) return;
    callMedianMs = median(times);
    state.counters["median_ms"] = *callMedianMs;
}

void AppSessionRelayPathReturnToFirstRemoteFrame(benchmark::State& state) {
    const std::unique_ptr<SessionCallWorld> world = worldFor(state);
    if (!world) return;
    const auto drop = std::chrono::seconds(state.range(0));
    std::optional<double> anaMs, biaMs;
    for (auto _ : state) {
        std::string failure;
        const std::optional<QString> callId = world->acceptedVideoCall(failure);
        if (!callId || !(failure = world->mediaStall()).empty()) {
            state.SkipWithError(("no media before the drop: " + failure).c_str());
            break;
        }
        RelayPathCut path(world->turn->listeningPort());
        if (const QString cut = path.cut(); !cut.isEmpty()) {
            state.SkipWithError(cut.toStdString().c_str());
            break;
        }
        waitUntil([] { return false; }, drop);
        const auto anaBefore = world->ana->stats();
        const auto biaBefore = world->bia->stats();
        if (!anaBefore || !biaBefore) {
            state.SkipWithError("a device gave no stats");
            break;
        }
        const int64_t anaDrawn = remoteFramesDrawn(*anaBefore);
        const int64_t biaDrawn = remoteFramesDrawn(*biaBefore);
        const int64_t returnedAt = monotonicNanoseconds();
        if (const QString restored = path.restore(); !restored.isEmpty()) {
            state.SkipWithError(restored.toStdString().c_str());
            break;
        }
        waitUntil(
            [&] {
                for (auto [device, drawn, ms] : {std::tuple{world->ana.get(), anaDrawn, &anaMs},
                                                 std::tuple{world->bia.get(), biaDrawn, &biaMs}}) {
                    if (*ms) continue;
                    const auto stats = device->stats();
                    if (stats && remoteFramesDrawn(*stats) > drawn) *ms = millisecondsBetween(returnedAt, monotonicNanoseconds());
                }
                return anaMs && biaMs;
            },
            sessionEventBound);
        if (!anaMs || !biaMs) {
            state.SkipWithError(("media did not come back\n" + world->transcripts()).c_str());
            break;
        }
        state.SetIterationTime(*biaMs / 1000);
        world->endCall(*callId);
    }
    if (!anaMs || !biaMs) return;
    state.counters["bia_ms"] = *biaMs;
    state.counters["ana_ms"] = *anaMs;
    if (callMedianMs && *callMedianMs > 0) state.counters["call_ratio"] = std::max(*anaMs, *biaMs) / *callMedianMs;
}

// The call first: the outages compare themselves with it.
BENCHMARK(AppSessionVideoCallAcceptToFirstRemoteFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AppSessionRelayPathReturnToFirstRemoteFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->ArgName("drop_s")
    ->Arg(25)
    ->Arg(60)
    ->Arg(120);

}  // namespace
}  // namespace trivalo::calls::testing
