#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "modules/audio_device/include/audio_device.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace trivalo::quorvel_engine {

// An audio device of our own: the package's built-in one is a dummy that never asks for or
// delivers audio, so nothing would flow. This one runs a 10 ms clock on its own thread while
// recording or playout runs: it captures a quiet 440 Hz tone (48 kHz, mono, 16 bit) and plays
// into a sink that counts frames. A device over Qt Multimedia replaces the tone and the sink for
// the program; tests keep this one.
class SyntheticAudioDevice : public webrtc::AudioDeviceModule {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kFrameSamples = kSampleRate / 100;

    SyntheticAudioDevice();
    ~SyntheticAudioDevice() override;

    int64_t capturedFrames() const { return _capturedFrames.load(); }
    int64_t playedFrames() const { return _playedFrames.load(); }
    int64_t audiblePlayedFrames() const { return _audiblePlayedFrames.load(); }

    int32_t ActiveAudioLayer(AudioLayer* audioLayer) const override;
    int32_t RegisterAudioCallback(webrtc::AudioTransport* audioCallback) override;

    int32_t Init() override;
    int32_t Terminate() override;
    bool Initialized() const override;

    int16_t PlayoutDevices() override { return 1; }
    int16_t RecordingDevices() override { return 1; }
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override;
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override;

    int32_t SetPlayoutDevice(uint16_t index) override { return index == 0 ? 0 : -1; }
    int32_t SetPlayoutDevice(WindowsDeviceType) override { return 0; }
    int32_t SetRecordingDevice(uint16_t index) override { return index == 0 ? 0 : -1; }
    int32_t SetRecordingDevice(WindowsDeviceType) override { return 0; }

    int32_t PlayoutIsAvailable(bool* available) override;
    int32_t InitPlayout() override;
    bool PlayoutIsInitialized() const override { return _playoutInitialized.load(); }
    int32_t RecordingIsAvailable(bool* available) override;
    int32_t InitRecording() override;
    bool RecordingIsInitialized() const override { return _recordingInitialized.load(); }

    int32_t StartPlayout() override;
    int32_t StopPlayout() override;
    bool Playing() const override { return _playing.load(); }
    int32_t StartRecording() override;
    int32_t StopRecording() override;
    bool Recording() const override { return _recording.load(); }

    int32_t InitSpeaker() override { return 0; }
    bool SpeakerIsInitialized() const override { return true; }
    int32_t InitMicrophone() override { return 0; }
    bool MicrophoneIsInitialized() const override { return true; }

    // No volume, mute or stereo controls: the engine then leaves them alone.
    int32_t SpeakerVolumeIsAvailable(bool* available) override { return unavailable(available); }
    int32_t SetSpeakerVolume(uint32_t) override { return -1; }
    int32_t SpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MaxSpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MinSpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MicrophoneVolumeIsAvailable(bool* available) override { return unavailable(available); }
    int32_t SetMicrophoneVolume(uint32_t) override { return -1; }
    int32_t MicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t MaxMicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t MinMicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t SpeakerMuteIsAvailable(bool* available) override { return unavailable(available); }
    int32_t SetSpeakerMute(bool) override { return -1; }
    int32_t SpeakerMute(bool*) const override { return -1; }
    int32_t MicrophoneMuteIsAvailable(bool* available) override { return unavailable(available); }
    int32_t SetMicrophoneMute(bool) override { return -1; }
    int32_t MicrophoneMute(bool*) const override { return -1; }
    int32_t StereoPlayoutIsAvailable(bool* available) const override { return unavailable(available); }
    int32_t SetStereoPlayout(bool enable) override { return enable ? -1 : 0; }
    int32_t StereoPlayout(bool* enabled) const override { return unavailable(enabled); }
    int32_t StereoRecordingIsAvailable(bool* available) const override { return unavailable(available); }
    int32_t SetStereoRecording(bool enable) override { return enable ? -1 : 0; }
    int32_t StereoRecording(bool* enabled) const override { return unavailable(enabled); }

    int32_t PlayoutDelay(uint16_t* delayMS) const override;

    bool BuiltInAECIsAvailable() const override { return false; }
    bool BuiltInAGCIsAvailable() const override { return false; }
    bool BuiltInNSIsAvailable() const override { return false; }
    int32_t EnableBuiltInAEC(bool) override { return -1; }
    int32_t EnableBuiltInAGC(bool) override { return -1; }
    int32_t EnableBuiltInNS(bool) override { return -1; }

private:
    static int32_t unavailable(bool* flag) {
        if (flag != nullptr) *flag = false;
        return 0;
    }
    // Starts the clock when recording or playout runs, stops (and joins) it when neither does.
    void updateClock();
    void runClock();
    void captureFrame(int16_t* samples);
    void playFrame(int16_t* samples);

    std::atomic<bool> _initialized{false};
    std::atomic<bool> _playoutInitialized{false};
    std::atomic<bool> _recordingInitialized{false};
    std::atomic<bool> _playing{false};
    std::atomic<bool> _recording{false};

    // Guards the transport and the clock's stop request; the clock calls the transport under it,
    // so RegisterAudioCallback(nullptr) returns only once no call is running.
    std::mutex _mutex;
    std::condition_variable _wake;
    webrtc::AudioTransport* _transport = nullptr;
    bool _stopClock = false;
    std::thread _clock;
    // Only the clock thread touches the phase.
    uint64_t _tonePhase = 0;

    std::atomic<int64_t> _capturedFrames{0};
    std::atomic<int64_t> _playedFrames{0};
    std::atomic<int64_t> _audiblePlayedFrames{0};
};

}  // namespace trivalo::quorvel_engine
