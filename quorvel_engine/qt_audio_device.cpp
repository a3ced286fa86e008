/*
 * Control calls store the wanted state in atomics, then run the pump's apply on the device thread
 * through a blocking queued call, so the change has been applied when they return. After that the
 * pump's timer drives the audio: a tick cuts microphone bytes into frames for the transport and
 * pulls frames from it for the speaker, and a side without a working device is paced by elapsed
 * time instead. _controlMutex orders the control calls, while _transportMutex covers the callback
 * pointer and the calls made through it. A start needs Init first, then the matching InitPlayout
 * or InitRecording.
 */
#include "quorvel_engine/qt_audio_device.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QByteArray>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace trivalo::quorvel_engine {

namespace {

// 480 samples of 2 bytes give 960 bytes per frame; with a single channel no further factor is
// needed.
constexpr int kFrameBytes = QtAudioDevice::kFrameSamples * int(sizeof(int16_t));
constexpr auto kFrameDuration = std::chrono::milliseconds(10);
// Frames handed over in one tick at most: after a stall the device catches up a little instead
// of flooding the engine with a burst.
constexpr int64_t kMaxFramesPerTick = 10;

// Must agree with kFrameBytes and with the rate, channel count and sample size passed to the
// transport, because samples move between Qt and the engine unconverted.
QAudioFormat pcmFormat() {
    QAudioFormat format;
    format.setSampleRate(QtAudioDevice::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// strncpy writes no terminator when the text fills the buffer, so the last byte is set by hand.
// `guid` may be null, `name` may not.
void writeName(const QByteArray& text, char name[webrtc::kAdmMaxDeviceNameSize], char guid[webrtc::kAdmMaxGuidSize]) {
    std::strncpy(name, text.constData(), webrtc::kAdmMaxDeviceNameSize - 1);
    name[webrtc::kAdmMaxDeviceNameSize - 1] = '\0';
    if (guid != nullptr) {
        std::strncpy(guid, text.constData(), webrtc::kAdmMaxGuidSize - 1);
        guid[webrtc::kAdmMaxGuidSize - 1] = '\0';
    }
}

}  // namespace

namespace detail {

// Lives on the device's thread: owns the Qt audio objects and the 10 ms clock.
class AudioPump : public QObject {
public:
    // The timer is the pump's child, so moveToThread takes it along and its timeouts arrive on the
    // device's thread.
    explicit AudioPump(QtAudioDevice& device) : _device(device) {
        _clock.setTimerType(Qt::PreciseTimer);
        _clock.setInterval(std::chrono::milliseconds(kFrameDuration));
        QObject::connect(&_clock, &QTimer::timeout, this, [this] { tick(); });
    }

    ~AudioPump() override {
        stopRecording();
        stopPlayout();
    }

    // Reopens a running playout on the new output: the engine keeps asking for frames meanwhile.
    void setOutput(const QByteArray& outputId) {
        // Kept even when nothing plays, because the next startPlayout reads it.
        _outputId = outputId;
        if (!_playingOn) return;
        stopPlayout();
        startPlayout();
    }

    // Acts only on a difference between the wanted and the actual state, so repeating a start
    // neither reopens the device nor restarts the counters. The clock is shared: stopping
    // recording during playout leaves it running, and it stops once both sides are off.
    void apply(bool recording, bool playing) {
        if (recording && !_recordingOn) startRecording();
        if (!recording && _recordingOn) stopRecording();
        if (playing && !_playingOn) startPlayout();
        if (!playing && _playingOn) stopPlayout();
        if ((_recordingOn || _playingOn) && !_clock.isActive()) _clock.start();
        if (!_recordingOn && !_playingOn) _clock.stop();
    }

private:
    using Clock = std::chrono::steady_clock;

    // Frames a silent side owes the engine since it started, at 100 per second of real time.
    static int64_t framesDue(Clock::time_point since, int64_t done) {
        // Counting from the start time rather than per tick keeps late ticks from adding up to
        // drift. At 253 ms with 22 frames done, 25 - 22 = 3 are due; with 5 done, 20 are owed, 10
        // are returned and the rest stays owed to later ticks.
        const int64_t elapsed = (Clock::now() - since) / kFrameDuration;
        return std::clamp<int64_t>(elapsed - done, 0, kMaxFramesPerTick);
    }

    void startRecording() {
        _recordingOn = true;
        // A partial frame left from an earlier recording must not be joined to the new input.
        _pendingInput.clear();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (!device.isNull() && device.isFormatSupported(pcmFormat())) {
            _source = std::make_unique<QAudioSource>(device, pcmFormat());
            _source->setBufferSize(kFrameBytes * 10);
            _input = _source->start();
            // A failed open leaves `_input` null, which is what sends recordTick down the silent
            // path.
            if (_input == nullptr || _source->error() != QAudio::NoError) dropSource();
        }
        startSilentRecording();
    }

    // Also runs after a successful open: it restarts the silence count and publishes whether a
    // real device is in use.
    void startSilentRecording() {
        _silentRecordingSince = Clock::now();
        _silentRecorded = 0;
        _device._recordingFromDevice = _input != nullptr;
    }

    // `_input` belongs to the source, so the pointer is cleared before the source goes away.
    void dropSource() {
        _input = nullptr;
        if (_source) _source->stop();
        _source.reset();
    }

    void stopRecording() {
        _recordingOn = false;
        dropSource();
        _device._recordingFromDevice = false;
    }

    void startPlayout() {
        _playingOn = true;
        const QAudioDevice device = outputDevice();
        if (!device.isNull() && device.isFormatSupported(pcmFormat())) {
            _sink = std::make_unique<QAudioSink>(device, pcmFormat());
            // Four frames of buffer: enough to ride out a late tick, little enough for a conversation.
            _sink->setBufferSize(kFrameBytes * 4);
            _output = _sink->start();
            if (_output == nullptr || _sink->error() != QAudio::NoError) dropSink();
        }
        startSilentPlayout();
    }

    // The chosen output while Qt still offers it, else the default (an unplugged choice plays on).
    QAudioDevice outputDevice() const {
        // Looked up anew at each playout start, so a choice that was unplugged is used again at
        // the first start after it returns.
        if (!_outputId.isEmpty()) {
            for (const QAudioDevice& device : QMediaDevices::audioOutputs())
                if (device.id() == _outputId) return device;
        }
        return QMediaDevices::defaultAudioOutput();
    }

    void startSilentPlayout() {
        _silentPlayoutSince = Clock::now();
        _silentPlayed = 0;
        _device._playingToDevice = _output != nullptr;
    }

    void dropSink() {
        _output = nullptr;
        if (_sink) _sink->stop();
        _sink.reset();
    }

    void stopPlayout() {
        _playingOn = false;
        dropSink();
        _device._playingToDevice = false;
    }

    void tick() {
        if (_recordingOn) recordTick();
        if (_playingOn) playTick();
    }

    void recordTick() {
        // A device that fails later (unplugged, the server went away) leaves the call on silence.
        if (_source && _source->error() != QAudio::NoError) {
            dropSource();
            startSilentRecording();
        }
        if (_input != nullptr) {
            // Reads need not end on a frame boundary. With 2500 bytes pending, two frames (1920
            // bytes) are delivered and 580 wait for the next tick.
            _pendingInput.append(_input->readAll());
            qsizetype offset = 0;
            for (; _pendingInput.size() - offset >= kFrameBytes; offset += kFrameBytes) {
                std::memcpy(_frame.data(), _pendingInput.constData() + offset, kFrameBytes);
                _device.deliverRecorded(_frame.data());
            }
            // Removed once after the loop, so the remaining bytes are not shifted for every frame.
            _pendingInput.remove(0, offset);
            return;
        }
        // `_frame` is shared with playTick and may still hold the other side's voice, which would
        // otherwise be sent back as recorded sound.
        _frame.fill(0);
        for (int64_t due = framesDue(_silentRecordingSince, _silentRecorded); due > 0; --due, ++_silentRecorded)
            _device.deliverRecorded(_frame.data());
    }

    void playTick() {
        // An underrun only means the buffer ran dry, and the next writes refill it; other errors
        // move playout to the silent path.
        if (_sink && _sink->error() != QAudio::NoError && _sink->error() != QAudio::UnderrunError) {
            dropSink();
            startSilentPlayout();
        }
        if (_output != nullptr) {
            // The sink's free space sets the pace here, not the timer: a frame is requested only
            // when it fits whole, so none is pulled from the engine and then cut short.
            for (int64_t count = 0; count < kMaxFramesPerTick && _sink->bytesFree() >= kFrameBytes; ++count) {
                _device.requestPlayout(_frame.data());
                _output->write(reinterpret_cast<const char*>(_frame.data()), kFrameBytes);
            }
            return;
        }
        // The frames are requested and discarded, which keeps the engine's playout side moving at
        // real-time speed.
        for (int64_t due = framesDue(_silentPlayoutSince, _silentPlayed); due > 0; --due, ++_silentPlayed)
            _device.requestPlayout(_frame.data());
    }

    QtAudioDevice& _device;
    QTimer _clock{this};
    std::array<int16_t, QtAudioDevice::kFrameSamples> _frame{};

    bool _recordingOn = false;
    std::unique_ptr<QAudioSource> _source;
    QIODevice* _input = nullptr;
    QByteArray _pendingInput;
    Clock::time_point _silentRecordingSince;
    int64_t _silentRecorded = 0;

    bool _playingOn = false;
    QByteArray _outputId;
    std::unique_ptr<QAudioSink> _sink;
    QIODevice* _output = nullptr;
    Clock::time_point _silentPlayoutSince;
    int64_t _silentPlayed = 0;
};

}  // namespace detail

QtAudioDevice::QtAudioDevice() : _thread(std::make_unique<QThread>()) {
    _thread->setObjectName(QStringLiteral("quorvel-audio"));
    // Created without a parent, since Qt refuses to move an object that has one to another thread.
    _pump = new detail::AudioPump(*this);
    _pump->moveToThread(_thread.get());
    _thread->start();
}

QtAudioDevice::~QtAudioDevice() {
    // Must come before the lock: Terminate takes `_controlMutex` itself, and that mutex is not
    // recursive.
    Terminate();
    std::lock_guard lock(_controlMutex);
    // The pump's Qt audio objects belong to its thread: they are destroyed there.
    detail::AudioPump* pump = std::exchange(_pump, nullptr);
    // Needs the thread's event loop still running, so it comes before quit; it also ends the ticks
    // before the members they use are destroyed.
    QMetaObject::invokeMethod(pump, [pump] { delete pump; }, Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
}

int32_t QtAudioDevice::ActiveAudioLayer(AudioLayer* audioLayer) const {
    if (audioLayer != nullptr) *audioLayer = kPlatformDefaultAudio;
    return 0;
}

int32_t QtAudioDevice::RegisterAudioCallback(webrtc::AudioTransport* audioCallback) {
    std::lock_guard lock(_transportMutex);
    _transport = audioCallback;
    return 0;
}

int32_t QtAudioDevice::Init() {
    _initialized = true;
    return 0;
}

int32_t QtAudioDevice::Terminate() {
    // Both wishes are cleared before one apply, so the two sides stop in a single step on the
    // device's thread.
    _playing = false;
    _recording = false;
    applyOnDeviceThread();
    _playoutInitialized = false;
    _recordingInitialized = false;
    _initialized = false;
    return 0;
}

int32_t QtAudioDevice::PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                         char guid[webrtc::kAdmMaxGuidSize]) {
    if (index != 0) return -1;
    writeName("Default speaker", name, guid);
    return 0;
}

int32_t QtAudioDevice::RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                           char guid[webrtc::kAdmMaxGuidSize]) {
    if (index != 0) return -1;
    writeName("Default microphone", name, guid);
    return 0;
}

int32_t QtAudioDevice::InitPlayout() {
    if (!_initialized) return -1;
    _playoutInitialized = true;
    return 0;
}

int32_t QtAudioDevice::InitRecording() {
    if (!_initialized) return -1;
    _recordingInitialized = true;
    return 0;
}

int32_t QtAudioDevice::StartPlayout() {
    // Stopping clears the initialized flag, so every new start needs another InitPlayout.
    if (!_playoutInitialized) return -1;
    _playing = true;
    applyOnDeviceThread();
    return 0;
}

int32_t QtAudioDevice::StopPlayout() {
    _playing = false;
    _playoutInitialized = false;
    applyOnDeviceThread();
    return 0;
}

int32_t QtAudioDevice::StartRecording() {
    if (!_recordingInitialized) return -1;
    _recording = true;
    applyOnDeviceThread();
    return 0;
}

int32_t QtAudioDevice::StopRecording() {
    _recording = false;
    _recordingInitialized = false;
    applyOnDeviceThread();
    return 0;
}

int32_t QtAudioDevice::PlayoutDelay(uint16_t* delayMS) const {
    // The sink's buffer is four frames.
    if (delayMS != nullptr) *delayMS = _playingToDevice ? 40 : 0;
    return 0;
}

std::vector<PlayoutOutput> QtAudioDevice::playoutOutputs() const {
    std::vector<PlayoutOutput> outputs;
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        outputs.push_back({QString::fromUtf8(device.id()), device.description()});
    return outputs;
}

bool QtAudioDevice::selectPlayoutOutput(const QString& id) {
    // An empty id means the default output and skips the check. An unknown id is refused before
    // any state changes.
    if (!id.isEmpty()) {
        const auto outputs = playoutOutputs();
        if (std::none_of(outputs.begin(), outputs.end(), [&id](const PlayoutOutput& output) { return output.id == id; }))
            return false;
    }
    std::lock_guard lock(_controlMutex);
    _selectedOutput = id;
    if (_pump == nullptr) return true;
    detail::AudioPump* pump = _pump;
    // Back to bytes, the form in which outputDevice compares ids.
    const QByteArray outputId = id.toUtf8();
    // Waits for the device's own thread only, as start and stop do.
    QMetaObject::invokeMethod(pump, [pump, outputId] { pump->setOutput(outputId); }, Qt::BlockingQueuedConnection);
    return true;
}

QString QtAudioDevice::selectedPlayoutOutput() const {
    std::lock_guard lock(_controlMutex);
    return _selectedOutput;
}

// Must not be called from the device's thread, for example from inside a transport callback: a
// blocking queued call to one's own thread deadlocks.
void QtAudioDevice::applyOnDeviceThread() {
    std::lock_guard lock(_controlMutex);
    if (_pump == nullptr) return;
    // Read under the lock, so when two control calls overlap, the later one applies the newest
    // flags.
    const bool recording = _recording;
    const bool playing = _playing;
    detail::AudioPump* pump = _pump;
    // Waits for the device's own thread only (never the UI thread), which never waits for us.
    QMetaObject::invokeMethod(pump, [pump, recording, playing] { pump->apply(recording, playing); },
                              Qt::BlockingQueuedConnection);
}

// Takes exactly one frame. Without a transport the frame is dropped and not counted; delay, drift
// and microphone level are passed as 0, and the level handed back is ignored.
void QtAudioDevice::deliverRecorded(const int16_t* samples) {
    std::lock_guard lock(_transportMutex);
    if (_transport == nullptr) return;
    uint32_t newMicLevel = 0;
    _transport->RecordedDataIsAvailable(samples, kFrameSamples, sizeof(int16_t), 1, kSampleRate, 0, 0, 0, false,
                                        newMicLevel);
    ++_capturedFrames;
}

bool QtAudioDevice::requestPlayout(int16_t* samples) {
    // Cleared first, so the caller gets silence rather than the previous frame when no transport
    // is registered.
    std::memset(samples, 0, kFrameBytes);
    std::lock_guard lock(_transportMutex);
    if (_transport == nullptr) return false;
    size_t samplesOut = 0;
    int64_t elapsedMs = -1;
    int64_t ntpMs = -1;
    _transport->NeedMorePlayData(kFrameSamples, sizeof(int16_t), 1, kSampleRate, samples, samplesOut, &elapsedMs,
                                 &ntpMs);
    ++_playedFrames;
    return true;
}

}  // namespace trivalo::quorvel_engine
