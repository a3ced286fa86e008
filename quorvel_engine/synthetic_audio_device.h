#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "quorvel_engine/playout_output_selection.h"
#include "quorvel_engine/single_device_audio_module.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace trivalo::quorvel_engine {

// An audio device of our own: the package's built-in one is a dummy that never asks for or
// delivers audio, so nothing would flow. This one runs a 10 ms clock on its own thread while
// recording or playout runs: it captures a quiet 440 Hz tone (48 kHz, mono, 16 bit) and plays
// into a sink that counts frames. A device over Qt Multimedia replaces the tone and the sink for
// the program; tests keep this one. It offers two counting sinks as outputs (a test may replace
// them, as a device being plugged or unplugged would) and counts what it plays per output.
class SyntheticAudioDevice : public SingleDeviceAudioModule, public PlayoutOutputSelection {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kFrameSamples = kSampleRate / 100;
    // The level (root mean square over a frame) from which a played frame counts as audible: the
    // tone, at amplitude 3,000, has about 2,100; what concealment plays once the packets have
    // stopped for a moment stays far below.
    static constexpr int kAudibleRmsLevel = 1000;

    SyntheticAudioDevice();
    ~SyntheticAudioDevice() override;

    int64_t capturedFrames() const { return _capturedFrames.load(); }
    int64_t playedFrames() const { return _playedFrames.load(); }
    // Played frames at or above kAudibleRmsLevel: the other side's tone, not silence or concealment.
    int64_t audiblePlayedFrames() const { return _audiblePlayedFrames.load(); }
    // Frames played into one output so far.
    int64_t playedFramesOn(const QString& outputId) const;
    // The output it plays to: the chosen one, or the first while following the default.
    QString playoutOutput() const;

    std::vector<PlayoutOutput> playoutOutputs() const override;
    bool selectPlayoutOutput(const QString& id) override;
    QString selectedPlayoutOutput() const override;
    // Replaces the outputs it offers and then calls the listener, on the caller's thread. A chosen
    // output that is gone stays chosen (the listener decides), and playout goes nowhere meanwhile.
    void setPlayoutOutputs(std::vector<PlayoutOutput> outputs);
    void setPlayoutOutputsListener(std::function<void()> listener);

    int32_t ActiveAudioLayer(AudioLayer* audioLayer) const override;
    int32_t RegisterAudioCallback(webrtc::AudioTransport* audioCallback) override;

    int32_t Init() override;
    int32_t Terminate() override;
    bool Initialized() const override;

    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override;
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override;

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

    int32_t PlayoutDelay(uint16_t* delayMS) const override;

private:
    // Starts the clock when recording or playout runs, stops (and joins) it when neither does.
    void updateClock();
    void runClock();
    void captureFrame(int16_t* samples);
    void playFrame(int16_t* samples);
    // Under _mutex.
    QString currentOutputLocked() const;

    std::atomic<bool> _initialized{false};
    std::atomic<bool> _playoutInitialized{false};
    std::atomic<bool> _recordingInitialized{false};
    std::atomic<bool> _playing{false};
    std::atomic<bool> _recording{false};

    // Guards the transport and the clock's stop request; the clock calls the transport under it,
    // so RegisterAudioCallback(nullptr) returns only once no call is running.
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    webrtc::AudioTransport* _transport = nullptr;
    bool _stopClock = false;
    std::thread _clock;
    std::vector<PlayoutOutput> _outputs;
    QString _selectedOutput;
    std::map<QString, int64_t> _playedFramesPerOutput;
    // Only the UI thread sets and calls it.
    std::function<void()> _outputsListener;
    // Only the clock thread touches the phase.
    uint64_t _tonePhase = 0;

    std::atomic<int64_t> _capturedFrames{0};
    std::atomic<int64_t> _playedFrames{0};
    std::atomic<int64_t> _audiblePlayedFrames{0};
};

}  // namespace trivalo::quorvel_engine
