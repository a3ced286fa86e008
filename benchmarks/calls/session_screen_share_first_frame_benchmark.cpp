// How long a screen share takes from the watcher's accept to the first frame its renderer draws,
// beside what the engine alone needs to carry the same window over the same relay, measured in one
// run on one machine so that the two figures can be compared (the app is expected within three
// times the engine's).
//
// App: two devices, each a process of its own (trivalo_session_client) signed in against the
// development backend with the real engine and its synthetic desktop; coturn on a private network
// relays. Ana and Bia are in a voice call; Ana offers her generated window and, once Bia's device
// holds the invitation, the clock starts as Bia's device is told to accept and stops when its
// screen renderer reports the first frame. Ana stops the share between iterations (not measured).
//
// Engine: in this process, through the binding: the same generated window is captured, sent on a
// relay-only connection to a second one, negotiated directly (no backend), until the receiver's
// renderer draws the first frame. The capture is part of the measure, as the sharer's device
// captures only once the share is accepted.
//
// Both report the median of 10 (median_ms); the app's run also gives the ratio to the engine's
// median (engine_ratio).
#include "relay_call_support.h"
#include "session_benchmark_support.h"
#include "session_devices.h"

#include "quorvel/desktop_capture.h"
#include "quorvel/media_devices.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <optional>
#include <string>
#include <vector>

namespace trivalo::calls::testing {
namespace {

using trivalo::testing::waitUntil;

// The generated window of the synthetic desktop, in the engine and in each device's helper.
const QString kSharedWindow = QStringLiteral("synthetic-window");

// The engine's median of this run, for the app's comparison; none until it ran.
std::optional<double> engineMedianMs;

quorvel::MediaStreamPtr captureWindow() {
    const quorvel::EncodableMap constraints{
        {"audio", false},
        {"video", quorvel::EncodableMap{{"deviceId", quorvel::EncodableMap{{"exact", kSharedWindow}}},
                                        {"mandatory", quorvel::EncodableMap{{"frameRate", 15.0}}}}}};
    quorvel::MediaStreamPtr stream = trivalo::testing::waitForTask(
        quorvel::MediaDeviceNative::instance().getDisplayMedia(constraints), trivalo::testing::networkEventBound);
    if (!stream) throw std::runtime_error("getDisplayMedia gave no stream");
    return stream;
}

void EngineScreenRelayCaptureToFirstFrame(benchmark::State& state) {
    using namespace trivalo::testing;
    if (!enterPrivateNetwork(state)) return;
    TurnServerFixture::Options options;
    options.listeningIp = PrivateNetwork::enter().serverAddress();
    TurnServerFixture turn(options);
    EngineUnderTest engine(EngineUnderTest::Where::inProcess, quorvel_engine::DesktopChoice::synthetic);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        quorvel::MediaStreamPtr window;
        try {
            window = captureWindow();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        auto sharer = BindingPeer::create(relayConfiguration(turn.mintRestCredentials(QStringLiteral("sharer"))));
        auto watcher = BindingPeer::create(relayConfiguration(turn.mintRestCredentials(QStringLiteral("watcher"))));
        sharer->send(window);
        negotiate(*sharer, *watcher);
        if (!waitUntil([&] { return watcher->remoteTrack(QStringLiteral("video")) != nullptr; }, networkEventBound)) {
            state.SkipWithError("the watcher never received the window's track");
            break;
        }
        auto watch = RemoteVideoWatch::bind(watcher->remoteTrack(QStringLiteral("video")));
        if (!waitUntil([&] { return watch->firstFramesRendered() > 0; }, networkEventBound)) {
            state.SkipWithError("the watcher's renderer never drew a frame");
            break;
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        watch.reset();
        sharer.reset();
        watcher.reset();
        releaseLocalMedia(window);
    }
    if (times.empty()) return;
    engineMedianMs = median(times);
    state.counters["median_ms"] = *engineMedianMs;
}

void AppScreenShareAcceptToFirstWatcherFrame(benchmark::State& state) {
    std::unique_ptr<SessionCallWorld> world = worldFor(state);
    if (!world) return;
    std::string failure;
    const std::optional<QString> callId = world->acceptedCall(QStringLiteral("voice"), failure);
    if (!callId) {
        skipBenchmark(state, failure);
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const ScreenShareTiming timing = acceptedScreenShare(*world->ana, *world->bia, *callId, kSharedWindow);
        if (!timing.failure.empty()) {
            state.SkipWithError(timing.failure.c_str());
            break;
        }
        const double ms = static_cast<double>(timing.firstWatcherFrameAt - timing.acceptSentAt) / 1e6;
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        const std::string stopped = stoppedScreenShare(*world->ana, *world->bia, *callId);
        if (!stopped.empty()) {
            state.SkipWithError(stopped.c_str());
            break;
        }
    }
    if (times.empty()) return;
    state.counters["median_ms"] = median(times);
    if (engineMedianMs && *engineMedianMs > 0) state.counters["engine_ratio"] = median(times) / *engineMedianMs;
}

// The engine first: the app's run compares itself with it.
BENCHMARK(EngineScreenRelayCaptureToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(AppScreenShareAcceptToFirstWatcherFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace trivalo::calls::testing
