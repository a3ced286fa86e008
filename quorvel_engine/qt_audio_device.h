#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "modules/audio_device/include/audio_device.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QThread;

namespace trivalo::quorvel_engine {

namespace detail {
class AudioPump;
}

// The program's audio device: the microphone through QAudioSource, the speaker through QAudioSink
// (48 kHz, mono, 16 bit), in 10 ms frames to and from the engine's AudioTransport. Everything Qt
// Multimedia needs runs on the device's own thread, with its own event loop and a 10 ms clock; the
// engine's worker thread only waits for that thread, never for the UI thread. A machine without a
// microphone or speaker (or without an audio server) still records and plays: recording then
// delivers silence and playout drains the engine's frames into nothing, so a call never fails for
// want of an audio device and the other side still hears the stream start.
class QtAudioDevice : public webrtc::AudioDeviceModule {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kFrameSamples = kSampleRate / 100;

    QtAudioDevice();
    ~QtAudioDevice() override;

    int64_t capturedFrames() const { return _capturedFrames.load(); }
    int64_t playedFrames() const { return _playedFrames.load(); }
    // Whether recording / playout reach a real device right now (false while they run on silence).
    bool recordingFromDevice() const { return _recordingFromDevice.load(); }
    bool playingToDevice() const { return _playingToDevice.load(); }

    int32_t ActiveAudioLayer(AudioLayer* audioLayer) const override;
    int32_t RegisterAudioCallback(webrtc::AudioTransport* audioCallback) override;

    int32_t Init() override;
    int32_t Terminate() override;
    bool Initialized() const override { return _initialized.load(); }

    int16_t PlayoutDevices() override { return 1; }
    int16_t RecordingDevices() override { return 1; }
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override;
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override;

    // One device each way: the system's default, followed when it changes at the next start.
    int32_t SetPlayoutDevice(uint16_t index) override { return index == 0 ? 0 : -1; }
    int32_t SetPlayoutDevice(WindowsDeviceType) override { return 0; }
    int32_t SetRecordingDevice(uint16_t index) override { return index == 0 ? 0 : -1; }
    int32_t SetRecordingDevice(WindowsDeviceType) override { return 0; }

    int32_t PlayoutIsAvailable(bool* available) override { return availableFlag(available); }
    int32_t InitPlayout() override;
    bool PlayoutIsInitialized() const override { return _playoutInitialized.load(); }
    int32_t RecordingIsAvailable(bool* available) override { return availableFlag(available); }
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
    friend class detail::AudioPump;

    static int32_t unavailable(bool* flag) {
        if (flag != nullptr) *flag = false;
        return 0;
    }
    static int32_t availableFlag(bool* flag) {
        if (flag != nullptr) *flag = true;
        return 0;
    }
    // Applies `_recording` / `_playing` on the device's thread and waits until it has.
    void applyOnDeviceThread();

    // Called by the pump on the device's thread.
    void deliverRecorded(const int16_t* samples);
    // False when no transport is registered (the frame is then silence).
    bool requestPlayout(int16_t* samples);

    std::atomic<bool> _initialized{false};
    std::atomic<bool> _playoutInitialized{false};
    std::atomic<bool> _recordingInitialized{false};
    std::atomic<bool> _playing{false};
    std::atomic<bool> _recording{false};
    std::atomic<bool> _recordingFromDevice{false};
    std::atomic<bool> _playingToDevice{false};

    // Start, stop and terminate come from the engine's worker thread and the destructor; one at a time.
    std::mutex _controlMutex;
    std::unique_ptr<QThread> _thread;
    detail::AudioPump* _pump = nullptr;  // lives on _thread, deleted there when it finishes

    // Guards the transport; the pump calls it under the lock, so RegisterAudioCallback(nullptr)
    // returns only once no call is running.
    std::mutex _transportMutex;
    webrtc::AudioTransport* _transport = nullptr;

    std::atomic<int64_t> _capturedFrames{0};
    std::atomic<int64_t> _playedFrames{0};
};

}  // namespace trivalo::quorvel_engine
