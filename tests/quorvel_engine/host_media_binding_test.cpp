/*
 * Runs the app's binding and a QuorvelHost against each other over one link, and checks what the
 * app sees of capture, microphone control and rendering. A test calls start() with its choice of
 * camera, obtains a stream through capture(), and waits for each step to be acknowledged before it
 * reads the state.
 */
#include "quorvel_engine/quorvel_host.h"

#include "core/platform/local_channel_link.h"
#include "core/platform/video_texture_registry.h"
#include "quorvel/media_devices.h"
#include "quorvel/media_stream.h"
#include "quorvel/quorvel_errors.h"
#include "quorvel/video_renderer.h"
#include "quorvel/webrtc.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace trivalo::quorvel_engine {
namespace {

using namespace std::chrono_literals;
using platform::EncodableMap;
using testing::waitForTask;

const EncodableMap kMicrophone{{"audio", true}, {"video", false}};
const EncodableMap kCamera{{"audio", false}, {"video", EncodableMap{{"facingMode", "user"}}}};

// The app's own binding against the whole host, in one process: what the media half answers is
// exactly what the binding reads.
class HostMediaBindingTest : public ::testing::Test {
protected:
    // The host is on the link before the binding gets its messenger, so the binding cannot send a
    // call that nobody is there to answer.
    void start(CameraChoice camera) {
        host = std::make_unique<QuorvelHost>(link.hostSide(), QuorvelHostOptions{AudioDeviceChoice::synthetic, camera});
        quorvel::WebRTC::bindMessenger(&link.appSide());
    }

    // The binding's messenger is static and link belongs to the fixture, so it is unbound first;
    // left in place, it would point at a destroyed link in the next test. The turns then let work
    // posted by the host's end run while link still exists.
    void TearDown() override {
        quorvel::WebRTC::bindMessenger(nullptr);
        host.reset();
        testing::pumpTurns();
    }

    static quorvel::MediaStreamPtr capture(const EncodableMap& constraints) {
        return waitForTask(quorvel::MediaDeviceNative::instance().getUserMedia(constraints), 10s);
    }

    platform::LocalChannelLink link;
    std::unique_ptr<QuorvelHost> host;
};

TEST_F(HostMediaBindingTest, TheMicrophoneIsMutedOnlyThroughItsAcknowledgedControl) {
    start(CameraChoice::none);
    const auto stream = capture(kMicrophone);
    ASSERT_EQ(stream->audioTracks().size(), 1u);
    const auto microphone = stream->audioTracks()[0];
    ASSERT_TRUE(microphone->localAudioControlAvailable());
    EXPECT_FALSE(microphone->muted());
    // The engine confirms each change with its exact echo, one after another.
    waitForTask(microphone->setLocalAudioEnabled(false), 10s);
    EXPECT_TRUE(microphone->muted());
    waitForTask(microphone->setLocalAudioEnabled(true), 10s);
    EXPECT_FALSE(microphone->muted());
    EXPECT_TRUE(microphone->localAudioControlAvailable());

    waitForTask(microphone->stop(), 10s);
    // Stopping the track withdraws its control, although the last change had left the microphone
    // enabled.
    EXPECT_FALSE(microphone->localAudioControlAvailable());
    waitForTask(stream->dispose(), 10s);
}

TEST_F(HostMediaBindingTest, WithoutACameraTheAppReadsNotFound) {
    start(CameraChoice::none);
    try {
        capture(kCamera);
        ADD_FAILURE() << "a camera was captured";
    } catch (const quorvel::QuorvelException& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("Unable to getUserMedia: NotFoundError"));
    }
    const auto devices = waitForTask(quorvel::MediaDeviceNative::instance().enumerateDevices(), 10s);
    // An empty list passes too; only an entry of kind "videoinput" fails.
    for (const auto& device : devices) EXPECT_NE(device.kind, std::optional<QString>(QStringLiteral("videoinput")));
}

TEST_F(HostMediaBindingTest, ARendererShowsTheSyntheticCameraAndGivesItsTextureBack) {
    start(CameraChoice::synthetic);
    const auto stream = capture(kCamera);
    ASSERT_EQ(stream->videoTracks().size(), 1u);
    const auto camera = stream->videoTracks()[0];

    quorvel::RTCVideoRenderer renderer;
    int firstFrames = 0;
    // A counter rather than a flag, because the second binding below must raise the callback
    // again: 1 after the stream is set, 2 after the track is bound.
    renderer.onFirstFrameRendered = [&] { ++firstFrames; };
    waitForTask(renderer.initialize(), 10s);
    ASSERT_TRUE(renderer.textureId());
    // Copied out, since the id is needed after dispose() to ask the registry whether the texture
    // is gone.
    const int64_t textureId = *renderer.textureId();
    EXPECT_EQ(host->textureCount(), 1u);

    waitForTask(renderer.setSrcObject(stream, camera->id()), 10s);
    ASSERT_TRUE(testing::waitUntil([&] { return firstFrames == 1; }, 20s));
    EXPECT_EQ(renderer.value().width(), 640.0);
    EXPECT_EQ(renderer.value().height(), 480.0);
    EXPECT_EQ(renderer.value().rotation(), 0);
    // The size the binding reports came by events; this one is read from the picture itself, and
    // the two must agree.
    EXPECT_EQ(platform::VideoTextureRegistry::instance().frames(textureId)->latestFrame().size(), QSize(640, 480));

    // The same track by its exact identity: a new source, drawn afresh.
    waitForTask(renderer.bindVideoTrack(camera), 10s);
    ASSERT_TRUE(testing::waitUntil([&] { return firstFrames == 2; }, 20s));

    // The renderer goes while the camera still runs, so the host has to detach the texture from a
    // live source.
    waitForTask(renderer.dispose(), 10s);
    EXPECT_EQ(host->textureCount(), 0u);
    EXPECT_FALSE(platform::VideoTextureRegistry::instance().frames(textureId));
    waitForTask(camera->stop(), 10s);
    waitForTask(stream->dispose(), 10s);
}

}  // namespace
}  // namespace trivalo::quorvel_engine
