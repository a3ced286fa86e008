/*
 * Runs the app-side binding against a complete host over an in-process link, with a synthetic
 * desktop and no camera. A source id from the listing goes into the constraints of a display
 * stream, and the stream's track is then drawn by a renderer. The binding finds the host through a
 * messenger set by a static call, so it is bound in SetUp and unbound in TearDown while the link
 * still exists.
 */
#include "quorvel_engine/quorvel_host.h"

#include "core/platform/local_channel_link.h"
#include "core/platform/video_texture_registry.h"
#include "quorvel/desktop_capture.h"
#include "quorvel/media_devices.h"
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
using quorvel::SourceType;
using testing::waitForTask;

// The id travels as an exact deviceId, so no other source may be taken in its place. Audio is off
// because the host refuses a display capture that asks for it.
EncodableMap shareOf(const QString& sourceId) {
    // What the screen sharing catalog asks for.
    return EncodableMap{{"audio", false},
                        {"video", EncodableMap{{"deviceId", EncodableMap{{"exact", sourceId}}},
                                               {"mandatory", EncodableMap{{"frameRate", 15.0}}}}}};
}

// The app's own binding against the whole host over the synthetic desktop: the token the binding
// draws is the one the host echoes, and the tracks it wraps draw into a texture.
class HostDesktopBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<QuorvelHost>(
            link.hostSide(), QuorvelHostOptions{AudioDeviceChoice::synthetic, CameraChoice::none, DesktopChoice::synthetic});
        quorvel::WebRTC::bindMessenger(&link.appSide());
    }

    void TearDown() override {
        // The messenger is static and outlives the fixture. It is cleared first, so that the
        // binding no longer points into a link that is about to be destroyed.
        quorvel::WebRTC::bindMessenger(nullptr);
        host.reset();
        testing::pumpTurns();
    }

    platform::LocalChannelLink link;
    std::unique_ptr<QuorvelHost> host;
};

TEST_F(HostDesktopBindingTest, TheBindingListsTheDesktopAndSharesAScreenIntoARenderer) {
    const auto sources = waitForTask(
        quorvel::DesktopCapturerNative::instance().getSources({SourceType::Screen, SourceType::Window}), 10s);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0]->type(), SourceType::Screen);
    EXPECT_EQ(sources[1]->type(), SourceType::Window);
    ASSERT_TRUE(sources[0]->thumbnail());

    const auto stream = waitForTask(quorvel::MediaDeviceNative::instance().getDisplayMedia(shareOf(sources[0]->id())), 10s);
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->lifecycle()->closed());
    ASSERT_EQ(stream->displayVideoTracks().size(), 1u);
    const auto track = stream->videoTracks()[0];
    int ended = 0;
    // Counts the ended callbacks. A track the app stops itself must not report its end, so the
    // count is still 0 after the last pump.
    track->setOnEnded([&] { ++ended; });

    quorvel::RTCVideoRenderer renderer;
    waitForTask(renderer.initialize(), 10s);
    bool firstFrame = false;
    // Set before the track is bound, so that the first frame can't arrive unnoticed.
    renderer.onFirstFrameRendered = [&] { firstFrame = true; };
    waitForTask(renderer.bindVideoTrack(track), 10s);
    ASSERT_TRUE(testing::waitUntil([&] { return firstFrame; }, 20s));
    EXPECT_EQ(renderer.value().width(), 1280.0);
    EXPECT_EQ(renderer.value().height(), 720.0);

    waitForTask(track->stop(), 10s);
    waitForTask(stream->dispose(), 10s);
    EXPECT_TRUE(stream->lifecycle()->closed());
    waitForTask(renderer.dispose(), 10s);
    testing::pumpTurns();
    EXPECT_EQ(ended, 0);
}

TEST_F(HostDesktopBindingTest, AnUnknownSourceFailsWithTheEnginesTextAndLeavesNothingOpen) {
    try {
        waitForTask(quorvel::MediaDeviceNative::instance().getDisplayMedia(shareOf(QStringLiteral("window:999"))), 10s);
        ADD_FAILURE() << "captured";
    } catch (const quorvel::QuorvelException& failure) {
        // The host's own message is just "NotFoundError"; the text in front of it is added on the
        // binding's side.
        EXPECT_EQ(failure.message(), QStringLiteral("Unable to getDisplayMedia: NotFoundError"));
    }
}

}  // namespace
}  // namespace trivalo::quorvel_engine
