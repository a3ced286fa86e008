// How long a running call takes to show video after a participant asks for it, beside how long a
// new video call takes to show it, measured in one run on one machine so that the two can be
// compared.
//
// Two devices of the app, each a process of its own (trivalo_session_client) signed in against the
// development backend, with the real engine and its synthetic microphone and camera; coturn on a
// private network relays. Both figures run from a request to the first remote frame the other side
// draws, the other side agreeing as soon as it is asked:
//
// Switch: in one voice call, Ana asks for video and Bia accepts once her device shows the request;
// the clock stops when Bia's device draws Ana's camera (requester_ms: when Ana's draws Bia's). Once
// both devices have the change applied Ana asks for voice again (not measured), 10 times.
//
// Call: Ana calls Bia by video and Bia accepts once it rings; the clock stops when Bia's device
// draws Ana's camera. Ending the call and the lease's release are not measured, 10 calls.
//
// Both report the median (median_ms); the switch's run also gives the ratio to the call's median
// (call_ratio).
#include "session_benchmark_support.h"
#include "session_devices.h"

#include "support/network_namespace.h"
#include "support/task_waiting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::calls::testing {
namespace {

using trivalo::testing::waitUntil;

// The call's median of this run, for the switch's comparison; none until it ran.
std::optional<double> callMedianMs;

// The moment (monotonic nanoseconds) a device told its next first remote frame, reading its lines
// from `from` on.
std::optional<int64_t> firstRemoteFrameAt(SessionDevice& device, qsizetype from) {
    static const QRegularExpression told(QStringLiteral("^first-remote-frame \\d+ at=(\\d+)$"));
    const auto line = device.waitForLine(told, from);
    if (!line) return std::nullopt;
    return line->captured(1).toLongLong();
}

double millisecondsBetween(int64_t from, int64_t to) { return static_cast<double>(to - from) / 1e6; }

void AppSessionVideoCallRequestToFirstRemoteFrame(benchmark::State& state) {
    const std::unique_ptr<SessionCallWorld> world = worldFor(state);
    if (!world) return;
    std::vector<double> times;
    for (auto _ : state) {
        const qsizetype anaFrom = world->ana->lineCount();
        const qsizetype biaFrom = world->bia->lineCount();
        std::string failure;
        const int64_t requestedAt = monotonicNanoseconds();
        const std::optional<QString> callId = world->acceptedVideoCall(failure);
        const std::optional<int64_t> atBia = callId ? firstRemoteFrameAt(*world->bia, biaFrom) : std::nullopt;
        const std::optional<int64_t> atAna = callId ? firstRemoteFrameAt(*world->ana, anaFrom) : std::nullopt;
        if (!callId || !atAna || !atBia) {
            state.SkipWithError((callId ? "a device drew no remote frame\n" + world->transcripts() : failure).c_str());
            break;
        }
        const double ms = millisecondsBetween(requestedAt, *atBia);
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

// `asker` asks for `command` ("video" or "voice") as change `revision`, the other device accepts
// once it shows the request; empty once both devices have it applied, else what did not happen.
std::string switchTo(SessionCallWorld& world, const QString& callId, const QString& command, int64_t revision,
                     qsizetype anaFrom, qsizetype biaFrom) {
    const QString mode = command == QStringLiteral("voice") ? QStringLiteral("audio") : QStringLiteral("video");
    world.ana->send(QStringLiteral("media %1").arg(command));
    const QRegularExpression pending(
        QStringLiteral("^media-state %1 \\S+ %2 %3 pending %4$").arg(callId).arg(revision).arg(revision - 1).arg(mode));
    if (!world.bia->waitForLine(pending, biaFrom)) return "Bia never saw the request for " + command.toStdString();
    world.bia->send(QStringLiteral("media-accept"));
    const QRegularExpression applied(QStringLiteral("^media-state %1 %2 %3 %3 none none$").arg(callId, mode).arg(revision));
    if (!world.ana->waitForLine(applied, anaFrom) || !world.bia->waitForLine(applied, biaFrom)) {
        return "the change to " + command.toStdString() + " was not applied on both devices\n" + world.transcripts();
    }
    return {};
}

void AppSessionVoiceToVideoSwitchToFirstRemoteFrame(benchmark::State& state) {
    const std::unique_ptr<SessionCallWorld> world = worldFor(state);
    if (!world) return;
    std::string failure;
    const std::optional<QString> callId = world->acceptedCall(QStringLiteral("voice"), failure);
    // A switch needs both peer sessions up: the first sound both ways says they are.
    if (!callId || !waitUntil(
                       [&] {
                           const auto ana = world->ana->stats();
                           const auto bia = world->bia->stats();
                           return ana && bia && ana->audiblePlayedFrames > 0 && bia->audiblePlayedFrames > 0;
                       },
                       sessionEventBound)) {
        state.SkipWithError((callId ? "the devices never heard each other\n" + world->transcripts() : failure).c_str());
        for (auto _ : state) {
        }
        return;
    }
    std::vector<double> other, requester;
    int64_t revision = 0;
    for (auto _ : state) {
        qsizetype anaFrom = world->ana->lineCount();
        qsizetype biaFrom = world->bia->lineCount();
        const int64_t requestedAt = monotonicNanoseconds();
        std::string stalled = switchTo(*world, *callId, QStringLiteral("video"), ++revision, anaFrom, biaFrom);
        const std::optional<int64_t> atBia = stalled.empty() ? firstRemoteFrameAt(*world->bia, biaFrom) : std::nullopt;
        const std::optional<int64_t> atAna = stalled.empty() ? firstRemoteFrameAt(*world->ana, anaFrom) : std::nullopt;
        if (stalled.empty() && (!atBia || !atAna)) stalled = "a device drew no remote frame\n" + world->transcripts();
        if (!stalled.empty()) {
            state.SkipWithError(stalled.c_str());
            break;
        }
        const double ms = millisecondsBetween(requestedAt, *atBia);
        state.SetIterationTime(ms / 1000);
        other.push_back(ms);
        requester.push_back(millisecondsBetween(requestedAt, *atAna));

        anaFrom = world->ana->lineCount();
        biaFrom = world->bia->lineCount();
        stalled = switchTo(*world, *callId, QStringLiteral("voice"), ++revision, anaFrom, biaFrom);
        if (!stalled.empty()) {
            state.SkipWithError(stalled.c_str());
            break;
        }
    }
    world->endCall(*callId);
    if (other.empty()) return;
    state.counters["median_ms"] = median(other);
    state.counters["requester_ms"] = median(requester);
    if (callMedianMs && *callMedianMs > 0) state.counters["call_ratio"] = median(other) / *callMedianMs;
}

// The call first: the switch's run compares itself with it.
BENCHMARK(AppSessionVideoCallRequestToFirstRemoteFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(AppSessionVoiceToVideoSwitchToFirstRemoteFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace trivalo::calls::testing
