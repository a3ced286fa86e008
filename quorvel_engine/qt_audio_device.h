#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "quorvel_engine/playout_output_selection.h"
#include "quorvel_engine/single_device_audio_module.h"

#include <QString>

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
// want of an audio device and the other side still hears the stream start. The speaker is the
// system's default output unless one of Qt Multimedia's outputs is chosen.
class QtAudioDevice : public SingleDeviceAudioModule, public PlayoutOutputSelection {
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

    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override;
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override;

    // One device each way (see the base): the chosen output or the system's default, followed
    // when it changes at the next start.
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

    int32_t PlayoutDelay(uint16_t* delayMS) const override;

    // QMediaDevices::audioOutputs, by their ids.
    std::vector<PlayoutOutput> playoutOutputs() const override;
    // A running playout reopens its sink on the new output before this returns.
    bool selectPlayoutOutput(const QString& id) override;
    QString selectedPlayoutOutput() const override;

private:
    friend class detail::AudioPump;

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
    mutable std::mutex _controlMutex;
    QString _selectedOutput;  // under _controlMutex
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
