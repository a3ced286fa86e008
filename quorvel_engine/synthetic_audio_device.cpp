/*
 * Simulates a sound card: one clock thread alternately hands the transport 10 ms of generated tone
 * and pulls 10 ms of playout from it, counting both. The engine goes through Init, then
 * InitPlayout or InitRecording, then the matching start; a start without its init returns -1.
 * Starts and stops only flip atomic flags and let updateClock create or join the thread. _mutex
 * covers the transport, the output list, the selection and the per-output counts, and the clock
 * holds it except while waiting for its next tick.
 */
#include "quorvel_engine/synthetic_audio_device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

namespace trivalo::quorvel_engine {

namespace {

constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 3000.0;  // about -21 dBFS: audible, far from clipping
constexpr auto kFrameDuration = std::chrono::milliseconds(10);

// strncpy leaves no terminator when the text fills the buffer, so the last byte is set by hand.
// The guid is optional and may be null; the name must not be.
void writeName(const char* text, char name[webrtc::kAdmMaxDeviceNameSize], char guid[webrtc::kAdmMaxGuidSize]) {
    std::strncpy(name, text, webrtc::kAdmMaxDeviceNameSize - 1);
    name[webrtc::kAdmMaxDeviceNameSize - 1] = '\0';
    if (guid != nullptr) {
        std::strncpy(guid, text, webrtc::kAdmMaxGuidSize - 1);
        guid[webrtc::kAdmMaxGuidSize - 1] = '\0';
    }
}

}  // namespace

SyntheticAudioDevice::SyntheticAudioDevice()
    : _outputs{{QStringLiteral("counting-sink"), QStringLiteral("Counting sink")},
               {QStringLiteral("second-counting-sink"), QStringLiteral("Second counting sink")}} {}

// The clock thread must be joined before the std::thread member is destroyed, otherwise the
// program terminates. Calling Terminate again after an earlier one is harmless, since no joinable
// thread is left.
SyntheticAudioDevice::~SyntheticAudioDevice() { Terminate(); }

int32_t SyntheticAudioDevice::ActiveAudioLayer(AudioLayer* audioLayer) const {
    if (audioLayer != nullptr) *audioLayer = kDummyAudio;
    return 0;
}

int32_t SyntheticAudioDevice::RegisterAudioCallback(webrtc::AudioTransport* audioCallback) {
    // The clock holds this non-recursive mutex while it calls the transport, so the transport must
    // not register or unregister from inside its own callback.
    std::lock_guard lock(_mutex);
    _transport = audioCallback;
    return 0;
}

int32_t SyntheticAudioDevice::Init() {
    _initialized = true;
    return 0;
}

int32_t SyntheticAudioDevice::Terminate() {
    _playing = false;
    _recording = false;
    // Both flags are cleared first, so this call finds no reason to keep the clock and joins it;
    // no frame is running when the remaining state is reset.
    updateClock();
    _playoutInitialized = false;
    _recordingInitialized = false;
    _initialized = false;
    return 0;
}

int64_t SyntheticAudioDevice::playedFramesOn(const QString& outputId) const {
    std::lock_guard lock(_mutex);
    const auto found = _playedFramesPerOutput.find(outputId);
    return found != _playedFramesPerOutput.end() ? found->second : 0;
}

QString SyntheticAudioDevice::playoutOutput() const {
    std::lock_guard lock(_mutex);
    return currentOutputLocked();
}

// Three cases: no selection follows the first output offered, a selection still in the list gives
// its id, and a selection that has vanished gives an empty string rather than falling back to
// another output.
QString SyntheticAudioDevice::currentOutputLocked() const {
    if (!_selectedOutput.isEmpty()) {
        for (const PlayoutOutput& output : _outputs)
            if (output.id == _selectedOutput) return output.id;
        return {};
    }
    return _outputs.empty() ? QString() : _outputs.front().id;
}

std::vector<PlayoutOutput> SyntheticAudioDevice::playoutOutputs() const {
    std::lock_guard lock(_mutex);
    return _outputs;
}

bool SyntheticAudioDevice::selectPlayoutOutput(const QString& id) {
    // Taken between two frames of the clock, which holds the lock while it plays one.
    std::lock_guard lock(_mutex);
    // An empty id is accepted even when the list is empty, as it means following the first output.
    // An unknown id leaves the earlier selection in place.
    if (!id.isEmpty() && std::none_of(_outputs.begin(), _outputs.end(),
                                      [&id](const PlayoutOutput& output) { return output.id == id; })) {
        return false;
    }
    _selectedOutput = id;
    return true;
}

QString SyntheticAudioDevice::selectedPlayoutOutput() const {
    std::lock_guard lock(_mutex);
    return _selectedOutput;
}

void SyntheticAudioDevice::setPlayoutOutputs(std::vector<PlayoutOutput> outputs) {
    {
        std::lock_guard lock(_mutex);
        _outputs = std::move(outputs);
    }
    // Called after the lock is released, because a listener that asks for the outputs or selects
    // one takes the same mutex and would deadlock.
    if (_outputsListener) _outputsListener();
}

void SyntheticAudioDevice::setPlayoutOutputsListener(std::function<void()> listener) {
    _outputsListener = std::move(listener);
}

bool SyntheticAudioDevice::Initialized() const { return _initialized.load(); }

// The module interface sees a single playout device with a fixed name; the outputs in _outputs are
// reached only through the PlayoutOutputSelection methods.
int32_t SyntheticAudioDevice::PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                                char guid[webrtc::kAdmMaxGuidSize]) {
    if (index != 0) return -1;
    writeName("Counting sink", name, guid);
    return 0;
}

int32_t SyntheticAudioDevice::RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                                  char guid[webrtc::kAdmMaxGuidSize]) {
    if (index != 0) return -1;
    writeName("Synthetic tone", name, guid);
    return 0;
}

int32_t SyntheticAudioDevice::PlayoutIsAvailable(bool* available) {
    if (available != nullptr) *available = true;
    return 0;
}

int32_t SyntheticAudioDevice::InitPlayout() {
    if (!_initialized) return -1;
    _playoutInitialized = true;
    return 0;
}

int32_t SyntheticAudioDevice::RecordingIsAvailable(bool* available) {
    if (available != nullptr) *available = true;
    return 0;
}

int32_t SyntheticAudioDevice::InitRecording() {
    if (!_initialized) return -1;
    _recordingInitialized = true;
    return 0;
}

int32_t SyntheticAudioDevice::StartPlayout() {
    if (!_playoutInitialized) return -1;
    // Set before updateClock, which reads it to decide whether a thread is needed. If recording
    // already runs the clock, that thread picks playout up on its next round.
    _playing = true;
    updateClock();
    return 0;
}

int32_t SyntheticAudioDevice::StopPlayout() {
    _playing = false;
    // A stop also undoes InitPlayout, so playout has to be initialised again before the next
    // start. Recording behaves the same way.
    _playoutInitialized = false;
    updateClock();
    return 0;
}

int32_t SyntheticAudioDevice::StartRecording() {
    if (!_recordingInitialized) return -1;
    _recording = true;
    updateClock();
    return 0;
}

int32_t SyntheticAudioDevice::StopRecording() {
    _recording = false;
    _recordingInitialized = false;
    updateClock();
    return 0;
}

int32_t SyntheticAudioDevice::PlayoutDelay(uint16_t* delayMS) const {
    if (delayMS != nullptr) *delayMS = 0;
    return 0;
}

void SyntheticAudioDevice::updateClock() {
    // Start and stop come from the engine's worker thread, Terminate also from the destructor;
    // never from the clock itself, so joining here cannot wait on ourselves.
    const bool wanted = _playing || _recording;
    // A joinable _clock is the sign that the thread exists, so a second start does not create
    // another, and stopping playout while recording goes on leaves it alone.
    if (wanted && !_clock.joinable()) {
        {
            std::lock_guard lock(_mutex);
            // Still true from the previous stop; without the reset a restarted clock would leave
            // its loop at once.
            _stopClock = false;
        }
        _clock = std::thread([this] { runClock(); });
    } else if (!wanted && _clock.joinable()) {
        {
            // Setting the flag under the lock means the clock cannot miss the wake-up between
            // checking it and going to sleep. The lock must be released before the join, because
            // the clock needs it to wake and finish.
            std::lock_guard lock(_mutex);
            _stopClock = true;
        }
        _wake.notify_all();
        _clock.join();
    }
}

void SyntheticAudioDevice::runClock() {
    int16_t captured[kFrameSamples];
    int16_t played[kFrameSamples];
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(_mutex);
    while (!_stopClock) {
        if (_recording) captureFrame(captured);
        if (_playing) playFrame(played);
        // A fixed cadence, not "10 ms after the work": the engine's jitter buffer expects real time.
        next += kFrameDuration;
        // Waiting releases the mutex, which is when other threads get their turn. If a round ends
        // 25 ms after its start, the deadlines at 10 and 20 ms have passed, so two rounds follow
        // without a pause and the clock then waits for 30 ms.
        if (_wake.wait_until(lock, next, [this] { return _stopClock; })) break;
    }
}

void SyntheticAudioDevice::captureFrame(int16_t* samples) {
    // The phase carries over between frames because 480 samples hold 4.4 periods of the tone;
    // restarting at zero would click at each frame. Wrapping at 48,000 samples is seamless, as one
    // second holds exactly 440 periods. The phase advances even without a transport, though such
    // frames are not counted.
    for (int i = 0; i < kFrameSamples; ++i, ++_tonePhase) {
        const double t = static_cast<double>(_tonePhase % kSampleRate) / kSampleRate;
        samples[i] = static_cast<int16_t>(kToneAmplitude * std::sin(2.0 * std::numbers::pi * kToneHz * t));
    }
    if (_transport == nullptr) return;
    uint32_t newMicLevel = 0;
    _transport->RecordedDataIsAvailable(samples, kFrameSamples, sizeof(int16_t), 1, kSampleRate, 0, 0, 0, false,
                                        newMicLevel);
    ++_capturedFrames;
}

void SyntheticAudioDevice::playFrame(int16_t* samples) {
    if (_transport == nullptr) return;
    size_t samplesOut = 0;
    int64_t elapsedMs = -1;
    int64_t ntpMs = -1;
    // Cleared first, so that a transport that writes nothing leaves silence instead of the
    // previous frame.
    std::memset(samples, 0, sizeof(int16_t) * kFrameSamples);
    _transport->NeedMorePlayData(kFrameSamples, sizeof(int16_t), 1, kSampleRate, samples, samplesOut, &elapsedMs,
                                 &ntpMs);
    ++_playedFrames;
    // With the selected output gone, the frame still counts in the total but for no output.
    if (const QString output = currentOutputLocked(); !output.isEmpty()) ++_playedFramesPerOutput[output];
    // Loss concealment keeps playing something when the other side's packets stop: a fading echo
    // of the last sound, then a faint noise. Only a frame as loud as the other side's tone counts.
    const size_t count = std::min<size_t>(samplesOut, kFrameSamples);
    double energy = 0;
    for (size_t i = 0; i < count; ++i) energy += static_cast<double>(samples[i]) * samples[i];
    // Compares summed squares with the squared level times the frame length, which avoids a root
    // and a division: the threshold is 1000 * 1000 * 480 = 480 million, and a full frame of the
    // tone reaches about 2.16 billion. A short frame is held to the same sum, as if its missing
    // samples were silent.
    if (energy >= static_cast<double>(kAudibleRmsLevel) * kAudibleRmsLevel * kFrameSamples) ++_audiblePlayedFrames;
}

}  // namespace trivalo::quorvel_engine
