/*
 * Runs the synthetic audio device against a fake transport and checks the format, level and number
 * of the frames exchanged in both directions. The device calls the transport from its own clock
 * while the test waits on the transport's counters. Counts are compared exactly only once the
 * device has been stopped or terminated, when they no longer move. The last test pins the call
 * order the others follow: Init, then InitRecording or InitPlayout, then the matching Start.
 */
#include "quorvel_engine/synthetic_audio_device.h"

#include "api/make_ref_counted.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace trivalo::quorvel_engine {
namespace {

using namespace std::chrono_literals;

// Stands in for the engine's side of the device: records the format of what it is handed and
// answers playout requests with a 440 Hz tone of the given amplitude (0: silence).
class RecordingTransport : public webrtc::AudioTransport {
public:
    // The amplitude matters only to playout; tests that just record leave it at 0.
    explicit RecordingTransport(int playoutAmplitude = 0) : _playoutAmplitude(playoutAmplitude) {}

    int32_t RecordedDataIsAvailable(const void* audioSamples, size_t nSamples, size_t nBytesPerSample,
                                    size_t nChannels, uint32_t samplesPerSec, uint32_t, int32_t, uint32_t, bool,
                                    uint32_t&) override {
        const auto* samples = static_cast<const int16_t*>(audioSamples);
        int peak = 0;
        // Widened to int so that the lowest sample, -32768, has a positive counterpart.
        for (size_t i = 0; i < nSamples; ++i) peak = std::max(peak, std::abs(int(samples[i])));
        // 480 samples at 48000 per second are 10 ms, as 16-bit mono. The flag is never reset, so
        // one wrong frame among many still fails the test.
        if (nSamples != 480 || nBytesPerSample != 2 || nChannels != 1 || samplesPerSec != 48000) badFormat = true;
        peakSample = std::max(peakSample.load(), peak);
        // Counted last: a test that sees the count rise also sees the peak and format result of
        // that frame.
        ++recorded;
        return 0;
    }
    int32_t NeedMorePlayData(size_t nSamples, size_t nBytesPerSample, size_t nChannels, uint32_t samplesPerSec,
                             void* audioSamples, size_t& nSamplesOut, int64_t*, int64_t*) override {
        if (nSamples != 480 || nBytesPerSample != 2 || nChannels != 1 || samplesPerSec != 48000) badFormat = true;
        auto* samples = static_cast<int16_t*>(audioSamples);
        // The phase runs on across calls. A frame holds 440 * 480 / 48000 = 4.4 cycles, so
        // restarting at zero each time would put a jump into the tone at every frame boundary.
        for (size_t i = 0; i < nSamples; ++i, ++_phase) {
            samples[i] = static_cast<int16_t>(_playoutAmplitude * std::sin(2.0 * std::numbers::pi * 440.0 * _phase / 48000.0));
        }
        nSamplesOut = nSamples;
        ++requested;
        return 0;
    }
    // Does nothing and counts nothing: a device that fetched playout this way would leave
    // requested at 0 and fail the wait for it.
    void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}

    // Atomic because the device's clock writes them while the test thread polls.
    std::atomic<int> recorded{0};
    std::atomic<int> requested{0};
    std::atomic<int> peakSample{0};
    std::atomic<bool> badFormat{false};

private:
    int _playoutAmplitude;
    int64_t _phase = 0;
};

TEST(SyntheticAudioDevice, RecordingDeliversTenMillisecondFramesOfTheTone) {
    auto device = rtc::make_ref_counted<SyntheticAudioDevice>();
    RecordingTransport transport;
    ASSERT_EQ(device->Init(), 0);
    device->RegisterAudioCallback(&transport);
    ASSERT_EQ(device->InitRecording(), 0);
    ASSERT_EQ(device->StartRecording(), 0);
    EXPECT_TRUE(device->Recording());
    ASSERT_TRUE(testing::waitUntil([&] { return transport.recorded >= 5; }, 10s));
    ASSERT_EQ(device->StopRecording(), 0);
    // Stop joins the clock: nothing is delivered after it returns.
    const int delivered = transport.recorded;
    device->RegisterAudioCallback(nullptr);
    EXPECT_EQ(transport.recorded, delivered);
    // Every frame the device says it captured reached the transport, none lost or counted twice.
    EXPECT_EQ(device->capturedFrames(), delivered);
    EXPECT_FALSE(transport.badFormat);
    // A quiet tone, not silence and not clipping.
    EXPECT_GT(transport.peakSample, 2500);
    EXPECT_LE(transport.peakSample, 3000);
    EXPECT_EQ(transport.requested, 0) << "playout was never started";
    device->Terminate();
}

// Concealment plays on after the other side's packets stop, fading from an echo of the last sound
// to a faint noise: none of that may pass for the tone.
TEST(SyntheticAudioDevice, PlayoutCountsFramesAndCountsOnlyTheTonesLevelAsAudible) {
    struct Case {
        int amplitude;
        bool audible;
    };
    // The dividing level lies above 1000 and no higher than 2000. Each case gets a new device, so
    // its counts start from zero.
    for (const Case& played : {Case{0, false}, Case{3, false}, Case{200, false}, Case{1000, false},
                               Case{3000, true}, Case{2000, true}}) {
        SCOPED_TRACE(played.amplitude);
        auto device = rtc::make_ref_counted<SyntheticAudioDevice>();
        RecordingTransport transport(played.amplitude);
        ASSERT_EQ(device->Init(), 0);
        device->RegisterAudioCallback(&transport);
        ASSERT_EQ(device->InitPlayout(), 0);
        ASSERT_EQ(device->StartPlayout(), 0);
        ASSERT_TRUE(testing::waitUntil([&] { return transport.requested >= 5; }, 10s));
        // Terminates without StopPlayout(), so this also shows that Terminate() ends playout by
        // itself. The equality below needs requests to have ceased by now.
        device->Terminate();
        EXPECT_FALSE(device->Playing());
        EXPECT_EQ(device->playedFrames(), transport.requested);
        // All or nothing: with an audible tone even the first frame must count, and below the
        // level not a single one may.
        EXPECT_EQ(device->audiblePlayedFrames(), played.audible ? device->playedFrames() : 0);
        EXPECT_EQ(transport.recorded, 0);
        EXPECT_FALSE(transport.badFormat);
    }
}

TEST(SyntheticAudioDevice, StartingWithoutInitialisingIsRefused) {
    auto device = rtc::make_ref_counted<SyntheticAudioDevice>();
    EXPECT_EQ(device->InitRecording(), -1) << "before Init";
    ASSERT_EQ(device->Init(), 0);
    // Init() alone is not enough: each direction also needs its own InitRecording() or
    // InitPlayout() before it starts.
    EXPECT_EQ(device->StartRecording(), -1);
    EXPECT_EQ(device->StartPlayout(), -1);
    EXPECT_FALSE(device->Recording());
    EXPECT_FALSE(device->Playing());
}

}  // namespace
}  // namespace trivalo::quorvel_engine
