/*
 * Gives the fixed answers of WebRTC's audio device interface that do not depend on how audio
 * moves; a derived device such as SyntheticAudioDevice supplies the rest. Nothing here reads or
 * stores state, so these answers hold in any call order and on any thread. Asking whether an
 * optional feature exists succeeds with false, while trying to read or change a volume or mute
 * fails with -1. A device that gains such a feature has to override its query, getter and setter
 * together, or the answers contradict each other.
 */
#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "modules/audio_device/include/audio_device.h"

#include <cstdint>

namespace trivalo::quorvel_engine {

// What every audio device of ours answers alike: one playout and one recording device, and no
// volume, mute, stereo or built-in processing controls (the engine then leaves them alone). The
// devices add how they move audio: initialisation, the callback, playout and recording.
class SingleDeviceAudioModule : public webrtc::AudioDeviceModule {
public:
    int16_t PlayoutDevices() override { return 1; }
    int16_t RecordingDevices() override { return 1; }
    // Matches the count of one above: index 0 is accepted, 1 and up give -1. Nothing is stored, as
    // there is no choice to remember.
    int32_t SetPlayoutDevice(uint16_t index) override { return index == 0 ? 0 : -1; }
    int32_t SetPlayoutDevice(WindowsDeviceType) override { return 0; }
    int32_t SetRecordingDevice(uint16_t index) override { return index == 0 ? 0 : -1; }
    int32_t SetRecordingDevice(WindowsDeviceType) override { return 0; }

    // Speaker and microphone need no setup step of their own, so they report ready from the start,
    // even before Init.
    int32_t InitSpeaker() override { return 0; }
    bool SpeakerIsInitialized() const override { return true; }
    int32_t InitMicrophone() override { return 0; }
    bool MicrophoneIsInitialized() const override { return true; }

    int32_t SpeakerVolumeIsAvailable(bool* available) override { return unavailable(available); }
    int32_t SetSpeakerVolume(uint32_t) override { return -1; }
    // The volume and mute getters fail without writing through their pointer, so a caller must
    // check the result before using the value.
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
    // Asking for mono succeeds because the device is mono already; only asking for stereo fails.
    int32_t SetStereoPlayout(bool enable) override { return enable ? -1 : 0; }
    int32_t StereoPlayout(bool* enabled) const override { return unavailable(enabled); }
    int32_t StereoRecordingIsAvailable(bool* available) const override { return unavailable(available); }
    int32_t SetStereoRecording(bool enable) override { return enable ? -1 : 0; }
    int32_t StereoRecording(bool* enabled) const override { return unavailable(enabled); }

    bool BuiltInAECIsAvailable() const override { return false; }
    bool BuiltInAGCIsAvailable() const override { return false; }
    bool BuiltInNSIsAvailable() const override { return false; }
    int32_t EnableBuiltInAEC(bool) override { return -1; }
    int32_t EnableBuiltInAGC(bool) override { return -1; }
    int32_t EnableBuiltInNS(bool) override { return -1; }

protected:
    // Shared by the availability queries and the stereo state getters: the return value 0 says the
    // question was answered, the flag carries the answer "no". A null flag is tolerated and still
    // gives 0.
    static int32_t unavailable(bool* flag) {
        if (flag != nullptr) *flag = false;
        return 0;
    }
};

}  // namespace trivalo::quorvel_engine
