// How long the app takes from the callee's accept to the first remote video frame on each side of
// a video call, beside what the engine alone needs for the same relay call, measured in one run on
// one machine so that the two figures can be compared (the app is expected within three times the
// engine's).
//
// App: two devices, each a process of its own (trivalo_session_client) signed in against the
// development backend, with the real engine and its synthetic microphone and camera; coturn on a
// private network relays. Ana calls Bia by video; the clock starts when Bia's device is told to
// accept and stops when each device's remote renderer reports its first frame. The devices stay up
// between calls; ending a call and the lease's release are not measured.
//
// Engine: two relay-only connections created through the binding in this process, negotiated with
// each other directly (no backend), until the callee's renderer draws the first frame.
//
// Both report the median of 10 calls (median_ms); the app's run also gives the ratio to the
// engine's median (engine_ratio) and each side's median (caller_ms, callee_ms).
#include "relay_call_support.h"
#include "session_benchmark_support.h"
#include "session_devices.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::calls::testing {
namespace {

using trivalo::testing::waitUntil;


// The engine's median of this run, for the app's comparison; none until it ran.
std::optional<double> engineMedianMs;

void EngineRelayCallCreateToFirstRemoteFrame(benchmark::State& state) {
    using namespace trivalo::testing;
    if (!enterPrivateNetwork(state)) return;
    TurnServerFixture::Options options;
    options.listeningIp = PrivateNetwork::enter().serverAddress();
    TurnServerFixture turn(options);
    // The engine alone, in this process: the measure the app through its helper is held to.
    EngineUnderTest engine(EngineUnderTest::Where::inProcess);
    const quorvel::MediaStreamPtr media = captureLocalMedia(true);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto caller = BindingPeer::create(relayConfiguration(turn.mintRestCredentials(QStringLiteral("caller"))));
        auto callee = BindingPeer::create(relayConfiguration(turn.mintRestCredentials(QStringLiteral("callee"))));
        caller->send(media);
        callee->send(media);
        negotiate(*caller, *callee);
        if (!waitUntil([&] { return callee->remoteTrack(QStringLiteral("video")) != nullptr; }, networkEventBound)) {
            state.SkipWithError("the callee never received the remote video track");
            break;
        }
        auto watch = RemoteVideoWatch::bind(callee->remoteTrack(QStringLiteral("video")));
        if (!waitUntil([&] { return watch->firstFramesRendered() > 0; }, networkEventBound)) {
            state.SkipWithError("the callee's renderer never drew a frame");
            break;
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        watch.reset();
        caller.reset();
        callee.reset();
    }
    releaseLocalMedia(media);
    if (times.empty()) return;
    engineMedianMs = median(times);
    state.counters["median_ms"] = *engineMedianMs;
}

// The moment (monotonic nanoseconds) a device's first remote frame of the call was told, reading
// its lines from `from` on.
std::optional<int64_t> firstRemoteFrameAt(SessionDevice& device, qsizetype from) {
    static const QRegularExpression told(QStringLiteral("^first-remote-frame \\d+ at=(\\d+)$"));
    const auto line = device.waitForLine(told, from);
    if (!line) return std::nullopt;
    return line->captured(1).toLongLong();
}

void AppSessionCallAcceptToFirstRemoteFrame(benchmark::State& state) {
    if (!enterPrivateNetwork(state)) return;
    std::unique_ptr<SessionCallWorld> world;
    try {
        world = std::make_unique<SessionCallWorld>();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        for (auto _ : state) {
        }
        return;
    }
    if (!world->runtime) {
        state.SkipWithError("the app plugs no call runtime into its sign-in gate");
        for (auto _ : state) {
        }
        return;
    }
    std::vector<double> both, caller, callee;
    for (auto _ : state) {
        const qsizetype anaFrom = world->ana->lineCount();
        const qsizetype biaFrom = world->bia->lineCount();
        std::string failure;
        int64_t acceptedAt = 0;
        const std::optional<QString> callId = world->acceptedVideoCall(failure, &acceptedAt);
        const std::optional<int64_t> atAna = callId ? firstRemoteFrameAt(*world->ana, anaFrom) : std::nullopt;
        const std::optional<int64_t> atBia = callId ? firstRemoteFrameAt(*world->bia, biaFrom) : std::nullopt;
        if (!callId || !atAna || !atBia) {
            state.SkipWithError((callId ? "a device drew no remote frame\n" + world->transcripts() : failure).c_str());
            break;
        }
        const double anaMs = static_cast<double>(*atAna - acceptedAt) / 1e6;
        const double biaMs = static_cast<double>(*atBia - acceptedAt) / 1e6;
        state.SetIterationTime(std::max(anaMs, biaMs) / 1000);
        both.push_back(std::max(anaMs, biaMs));
        caller.push_back(anaMs);
        callee.push_back(biaMs);

        const std::string ended = world->endCall(*callId);
        const bool released = waitUntil([&] { return world->callState(*callId).at("leases").empty(); }, sessionEventBound);
        if (!ended.empty() || !released) {
            state.SkipWithError((ended.empty() ? std::string("the server kept a lease") : ended).c_str());
            break;
        }
    }
    if (both.empty()) return;
    state.counters["median_ms"] = median(both);
    state.counters["caller_ms"] = median(caller);
    state.counters["callee_ms"] = median(callee);
    if (engineMedianMs && *engineMedianMs > 0) state.counters["engine_ratio"] = median(both) / *engineMedianMs;
}

// The engine first: the app's run compares itself with it.
BENCHMARK(EngineRelayCallCreateToFirstRemoteFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(AppSessionCallAcceptToFirstRemoteFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace trivalo::calls::testing
