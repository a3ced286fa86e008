#include "wave_in_microphone.h"

#include "voice/audio_format.h"

#include <algorithm>

namespace trivalo::host::win32 {
namespace {

// The result with which the system refuses an application the microphone.
constexpr MMRESULT kRefused = 3;

void checkWaveIn(MMRESULT result) {
    if (result == MMSYSERR_NOERROR) return;
    throw voice::Error(result == kRefused ? "permission_denied" : "audio_unavailable",
                       static_cast<int32_t>(HRESULT_FROM_WIN32(result)));
}

WAVEFORMATEX captureFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = voice::kSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = voice::kBytesPerSample;
    format.nAvgBytesPerSec = voice::kSampleRate * voice::kBytesPerSample;
    return format;
}

bool isDone(const WAVEHDR& header) { return (header.dwFlags & WHDR_DONE) != 0; }

}  // namespace

WaveInMicrophone::~WaveInMicrophone() { close(); }

void WaveInMicrophone::start() {
    if (_device != nullptr) throw voice::Error("busy");
    WAVEFORMATEX format = captureFormat();
    HWAVEIN device = nullptr;
    checkWaveIn(waveInOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
    _device = device;
    _next = 0;
    try {
        for (Buffer& buffer : _buffers) {
            buffer.header = WAVEHDR{};
            buffer.header.lpData = buffer.data.data();
            buffer.header.dwBufferLength = static_cast<DWORD>(buffer.data.size());
            checkWaveIn(waveInPrepareHeader(_device, &buffer.header, sizeof(WAVEHDR)));
            buffer.prepared = true;
            checkWaveIn(waveInAddBuffer(_device, &buffer.header, sizeof(WAVEHDR)));
        }
        checkWaveIn(waveInStart(_device));
    } catch (...) {
        close();
        throw;
    }
}

voice::Captured WaveInMicrophone::pump(voice::PcmSink& sink) {
    if (_device == nullptr) throw voice::Error("no_recording");
    const bool overrun =
        std::all_of(_buffers.begin(), _buffers.end(), [](const Buffer& buffer) { return isDone(buffer.header); });
    if (overrun) return {0, true};
    return {collect(sink, true), false};
}

void WaveInMicrophone::stop(voice::PcmSink& sink) {
    if (_device == nullptr) throw voice::Error("no_recording");
    try {
        // Marks every queued buffer done, so what they hold is collected below.
        checkWaveIn(waveInReset(_device));
        collect(sink, false);
    } catch (...) {
        close();
        throw;
    }
    close();
}

void WaveInMicrophone::close() {
    if (_device == nullptr) return;
    waveInReset(_device);
    for (Buffer& buffer : _buffers) {
        if (buffer.prepared) waveInUnprepareHeader(_device, &buffer.header, sizeof(WAVEHDR));
        buffer.prepared = false;
    }
    waveInClose(_device);
    _device = nullptr;
}

// In capture order, from the oldest buffer on, until one is still being filled.
std::size_t WaveInMicrophone::collect(voice::PcmSink& sink, bool requeue) {
    std::size_t samples = 0;
    for (std::size_t visited = 0; visited < _buffers.size(); ++visited) {
        Buffer& buffer = _buffers[_next];
        if (!isDone(buffer.header)) break;
        const DWORD recorded = buffer.header.dwBytesRecorded;
        if (recorded > buffer.header.dwBufferLength || recorded % voice::kBytesPerSample != 0) {
            throw voice::Error("recording_failed");
        }
        const std::size_t count = recorded / voice::kBytesPerSample;
        sink.write(reinterpret_cast<const int16_t*>(buffer.header.lpData), count);
        samples += count;
        if (requeue) {
            buffer.header.dwBytesRecorded = 0;
            checkWaveIn(waveInAddBuffer(_device, &buffer.header, sizeof(WAVEHDR)));
        }
        _next = (_next + 1) % _buffers.size();
    }
    return samples;
}

}  // namespace trivalo::host::win32
