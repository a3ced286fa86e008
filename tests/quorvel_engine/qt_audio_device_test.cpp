#include "quorvel_engine/engine_core.h"
#include "quorvel_engine/host_media.h"
#include "quorvel_engine/qt_audio_device.h"

#include "api/make_ref_counted.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace trivalo::quorvel_engine {
namespace {

using namespace std::chrono_literals;

// Stands in for the engine's side of the device: checks the format of every frame and keeps the
// loudest sample it was handed.
class CheckingTransport : public webrtc::AudioTransport {
public:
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
        for (size_t i = 0; i < nSamples; ++i) samples[i] = 100;
        nSamplesOut = nSamples;
        ++requested;
        return 0;
    }
    void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}

    std::atomic<int> recorded{0};
    std::atomic<int> requested{0};
    std::atomic<int> peakSample{0};
    std::atomic<bool> badFormat{false};
};

// The device the program uses, on whatever this machine has: with no microphone, speaker or audio
// server (as on a build machine) it must still start both ways and keep the engine's clock going.
TEST(QtAudioDevice, StartsBothWaysEvenWithoutAnAudioDeviceAndStopsForGood) {
    auto device = rtc::make_ref_counted<QtAudioDevice>();
    CheckingTransport transport;
    ASSERT_EQ(device->Init(), 0);
    device->RegisterAudioCallback(&transport);
    ASSERT_EQ(device->InitRecording(), 0);
    ASSERT_EQ(device->StartRecording(), 0);
    ASSERT_EQ(device->InitPlayout(), 0);
    ASSERT_EQ(device->StartPlayout(), 0);
    EXPECT_TRUE(device->Recording());
    EXPECT_TRUE(device->Playing());
    const bool silentMicrophone = !device->recordingFromDevice();
    const bool silentSpeaker = !device->playingToDevice();
    // Without a device each side runs on its own 10 ms clock; with one, at the device's pace.
    if (silentMicrophone) ASSERT_TRUE(testing::waitUntil([&] { return transport.recorded >= 5; }, 20s));
    if (silentSpeaker) ASSERT_TRUE(testing::waitUntil([&] { return transport.requested >= 5; }, 20s));

    ASSERT_EQ(device->StopRecording(), 0);
    ASSERT_EQ(device->StopPlayout(), 0);
    EXPECT_FALSE(device->Recording());
    EXPECT_FALSE(device->Playing());
    const int recorded = transport.recorded;
    const int requested = transport.requested;
    device->RegisterAudioCallback(nullptr);
    testing::waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(transport.recorded, recorded);
    EXPECT_EQ(transport.requested, requested);
    EXPECT_EQ(device->capturedFrames(), recorded);
    EXPECT_EQ(device->playedFrames(), requested);
    EXPECT_FALSE(transport.badFormat);
    if (silentMicrophone) EXPECT_EQ(transport.peakSample, 0) << "no microphone: silence, not noise";
    // Starting needs initialising again, as the engine does.
    EXPECT_EQ(device->StartRecording(), -1);
    EXPECT_EQ(device->Terminate(), 0);
}

TEST(QtAudioDevice, TheChoiceNamesTheDevice) {
    // The synthetic device counts what it plays; the program's device is the one over Qt Multimedia.
    auto synthetic = createAudioDevice(AudioDeviceChoice::synthetic, nullptr);
    auto system = createAudioDevice(AudioDeviceChoice::system, nullptr);
    EXPECT_NE(dynamic_cast<SyntheticAudioDevice*>(synthetic.get()), nullptr);
    EXPECT_NE(dynamic_cast<QtAudioDevice*>(system.get()), nullptr);
}

TEST(QtAudioDevice, TheEngineStartsAndStopsOverIt) {
    // The factory initialises the device on its worker thread and terminates it at the end; both
    // wait only for the device's own thread.
    auto core = std::make_unique<EngineCore>(createAudioDevice(AudioDeviceChoice::system, nullptr));
    ASSERT_TRUE(core->factory);
    auto source = core->factory->CreateAudioSource(cricket::AudioOptions());
    auto track = core->factory->CreateAudioTrack("microphone", source.get());
    EXPECT_TRUE(track);
    track = nullptr;
    source = nullptr;
    core.reset();
}

}  // namespace
}  // namespace trivalo::quorvel_engine
