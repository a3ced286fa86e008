#include "quorvel_engine/synthetic_audio_device.h"

#include "api/make_ref_counted.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace trivalo::quorvel_engine {
namespace {

using namespace std::chrono_literals;

// Stands in for the engine's side of the device: records the format of what it is handed and
// answers playout requests with a fixed sample value.
class RecordingTransport : public webrtc::AudioTransport {
public:
    explicit RecordingTransport(int16_t playoutValue = 0) : _playoutValue(playoutValue) {}

    int32_t RecordedDataIsAvailable(const void* audioSamples, size_t nSamples, size_t nBytesPerSample,
                                    size_t nChannels, uint32_t samplesPerSec, uint32_t, int32_t, uint32_t, bool,
                                    uint32_t&) override {
        const auto* samples = static_cast<const int16_t*>(audioSamples);
        int peak = 0;
        for (size_t i = 0; i < nSamples; ++i) peak = std::max(peak, std::abs(int(samples[i])));
        if (nSamples != 480 || nBytesPerSample != 2 || nChannels != 1 || samplesPerSec != 48000) badFormat = true;
        peakSample = std::max(peakSample.load(), peak);
        ++recorded;
        return 0;
    }
    int32_t NeedMorePlayData(size_t nSamples, size_t nBytesPerSample, size_t nChannels, uint32_t samplesPerSec,
                             void* audioSamples, size_t& nSamplesOut, int64_t*, int64_t*) override {
        if (nSamples != 480 || nBytesPerSample != 2 || nChannels != 1 || samplesPerSec != 48000) badFormat = true;
        auto* samples = static_cast<int16_t*>(audioSamples);
        for (size_t i = 0; i < nSamples; ++i) samples[i] = _playoutValue;
        nSamplesOut = nSamples;
        ++requested;
        return 0;
    }
    void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}

    std::atomic<int> recorded{0};
    std::atomic<int> requested{0};
    std::atomic<int> peakSample{0};
    std::atomic<bool> badFormat{false};

private:
    int16_t _playoutValue;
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
    EXPECT_EQ(device->capturedFrames(), delivered);
    EXPECT_FALSE(transport.badFormat);
    // A quiet tone, not silence and not clipping.
    EXPECT_GT(transport.peakSample, 2500);
    EXPECT_LE(transport.peakSample, 3000);
    EXPECT_EQ(transport.requested, 0) << "playout was never started";
    device->Terminate();
}

TEST(SyntheticAudioDevice, PlayoutCountsFramesAndTellsSilenceFromSound) {
    for (const int16_t value : {int16_t(0), int16_t(100)}) {
        SCOPED_TRACE(value);
        auto device = rtc::make_ref_counted<SyntheticAudioDevice>();
        RecordingTransport transport(value);
        ASSERT_EQ(device->Init(), 0);
        device->RegisterAudioCallback(&transport);
        ASSERT_EQ(device->InitPlayout(), 0);
        ASSERT_EQ(device->StartPlayout(), 0);
        ASSERT_TRUE(testing::waitUntil([&] { return transport.requested >= 5; }, 10s));
        device->Terminate();
        EXPECT_FALSE(device->Playing());
        EXPECT_EQ(device->playedFrames(), transport.requested);
        EXPECT_EQ(device->audiblePlayedFrames(), value == 0 ? 0 : device->playedFrames());
        EXPECT_EQ(transport.recorded, 0);
        EXPECT_FALSE(transport.badFormat);
    }
}

TEST(SyntheticAudioDevice, StartingWithoutInitialisingIsRefused) {
    auto device = rtc::make_ref_counted<SyntheticAudioDevice>();
    EXPECT_EQ(device->InitRecording(), -1) << "before Init";
    ASSERT_EQ(device->Init(), 0);
    EXPECT_EQ(device->StartRecording(), -1);
    EXPECT_EQ(device->StartPlayout(), -1);
    EXPECT_FALSE(device->Recording());
    EXPECT_FALSE(device->Playing());
}

}  // namespace
}  // namespace trivalo::quorvel_engine
