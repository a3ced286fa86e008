// How long a relay call of this engine takes from nothing to the first remote frame on screen: two
// relay-only connections are created through the binding (the host answers over a local channel
// link, as in the program), each sends the synthetic microphone and camera, they are negotiated
// with each other (each description is handed over once its side has gathered its relay
// candidates from coturn), and the callee's renderer draws the caller's video. The local capture
// and the server are made once, outside the measured time; closing the connections is not measured.
//
// Counters: remote_track_ms is the time until the callee has the remote video track (its renderer
// is bound then, as the call screen does), connected_ms until both connections report "connected";
// the measured time runs until the renderer reports the first frame.
#include "relay_call_support.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <string>

namespace trivalo::testing {
namespace {

void RelayCallCreateToFirstRemoteFrame(benchmark::State& state) {
    const PrivateNetwork& network = PrivateNetwork::enter();
    if (!network.available()) {
        state.SkipWithError((std::string("skipped: ") + privateNetworkSkipMarker + ": " +
                             network.unavailableReason().toStdString())
                                .c_str());
        for (auto _ : state) {
        }
        return;
    }
    TurnServerFixture::Options options;
    options.listeningIp = network.serverAddress();
    TurnServerFixture turn(options);
    // The engine alone, in this process: the measure the app through its helper is held to.
    EngineUnderTest engine(EngineUnderTest::Where::inProcess);
    const quorvel::MediaStreamPtr media = captureLocalMedia(true);

    double connectedMs = 0;
    double remoteTrackMs = 0;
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
        remoteTrackMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        auto watch = RemoteVideoWatch::bind(callee->remoteTrack(QStringLiteral("video")));
        if (!waitUntil(
                [&] {
                    return caller->state == quorvel::RTCPeerConnectionState::Connected &&
                           callee->state == quorvel::RTCPeerConnectionState::Connected;
                },
                networkEventBound)) {
            state.SkipWithError("the connections never connected through the relay");
            break;
        }
        connectedMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (!waitUntil([&] { return watch->firstFramesRendered() > 0; }, networkEventBound)) {
            state.SkipWithError("the callee's renderer never drew a frame");
            break;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        watch.reset();
        caller.reset();
        callee.reset();
    }
    state.counters["connected_ms"] = benchmark::Counter(connectedMs, benchmark::Counter::kAvgIterations);
    state.counters["remote_track_ms"] = benchmark::Counter(remoteTrackMs, benchmark::Counter::kAvgIterations);
    releaseLocalMedia(media);
}

BENCHMARK(RelayCallCreateToFirstRemoteFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace trivalo::testing
