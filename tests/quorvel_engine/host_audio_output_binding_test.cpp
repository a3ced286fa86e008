/*
 * Drives the audio output controller through the app's binding to a whole host over an in-process
 * link, and checks that its state follows what the host accepts or refuses. Requests leave on the
 * link's app side and are answered on its host side, so the test thread has to wait for each
 * operation with waitForTask().
 */
#include "quorvel_engine/quorvel_host.h"

#include "core/platform/local_channel_link.h"
#include "features/calls/presentation/call_audio_output_controller.h"
#include "quorvel/audio_output.h"
#include "quorvel/webrtc.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace trivalo::quorvel_engine {
namespace {

using namespace std::chrono_literals;
using calls::WindowsAudioOutputController;
using quorvel::WindowsAudioOutputState;

// Turns the controller's future into a task that waitForTask() accepts. The future is taken by
// value so that it lives in the coroutine until done, and its exception passes through co_await to
// the caller.
QCoro::Task<void> settled(async::Future<void> future) { co_await future; }

// The menu's controller with its default operations, over the app's binding and the whole host
// with the synthetic outputs, in one process.
class HostAudioOutputBindingTest : public ::testing::Test {
protected:
    HostAudioOutputBindingTest() { quorvel::WebRTC::bindMessenger(&link.appSide()); }
    ~HostAudioOutputBindingTest() override {
        // The users of the link go before the link itself, which as a member is destroyed only
        // after this body; the final pumpTurns() therefore still runs with it alive.
        controller.reset();
        quorvel::WebRTC::bindMessenger(nullptr);
        host.reset();
        testing::pumpTurns();
    }

    // Declared first because the host's initialiser below uses it; members are built in
    // declaration order, before the constructor body binds the messenger.
    platform::LocalChannelLink link;
    std::unique_ptr<QuorvelHost> host =
        std::make_unique<QuorvelHost>(link.hostSide(), QuorvelHostOptions{AudioDeviceChoice::synthetic, CameraChoice::none});
    std::unique_ptr<WindowsAudioOutputController> controller = std::make_unique<WindowsAudioOutputController>();
};

TEST_F(HostAudioOutputBindingTest, TheMenuShowsTheOutputTheHostConfirms) {
    testing::waitForTask(settled(controller->initialize()), 10s);
    const auto& state = controller->state();
    EXPECT_FALSE(state.initialLoading);
    ASSERT_EQ(state.enumeratedOutputs.size(), 2u);
    EXPECT_EQ(state.enumeratedOutputs[1].deviceId, "second-counting-sink");
    EXPECT_EQ(state.authoritativeState, WindowsAudioOutputState::defaultDevice());

    testing::waitForTask(settled(controller->selectExplicit(QStringLiteral("second-counting-sink"))), 10s);
    EXPECT_EQ(controller->state().authoritativeState,
              WindowsAudioOutputState::explicitDevice(QStringLiteral("second-counting-sink")));
    EXPECT_FALSE(controller->state().mutationInFlight);

    // An output the host does not have is its refusal, and the confirmed output stays.
    EXPECT_ANY_THROW(testing::waitForTask(settled(controller->selectExplicit(QStringLiteral("hdmi-9"))), 10s));
    EXPECT_TRUE(controller->state().mutationFailure);
    EXPECT_EQ(controller->state().authoritativeState,
              WindowsAudioOutputState::explicitDevice(QStringLiteral("second-counting-sink")));
}

}  // namespace
}  // namespace trivalo::quorvel_engine
