#include "wave_in_microphone.h"

#include "media_failure.h"

#include <algorithm>

namespace trivalo::host::win32 {
namespace {

constexpr ULONGLONG kStallMs = 2000;
// The result with which the system refuses an application the microphone.
constexpr MMRESULT kRefused = 3;

void checkWaveIn(MMRESULT result) {
    if (result == MMSYSERR_NOERROR) return;
    throw MediaFailure(result == kRefused ? "permission_denied" : "audio_unavailable", HRESULT_FROM_WIN32(result));
}

WAVEFORMATEX captureFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 88200;
    return format;
}

bool isDone(const WAVEHDR& header) { return (header.dwFlags & WHDR_DONE) != 0; }

}  // namespace

WaveInMicrophone::~WaveInMicrophone() { close(); }

void WaveInMicrophone::start() {
    if (_device != nullptr) throw MediaFailure("busy", E_FAIL);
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
    _lastDataTick = GetTickCount64();
}

void WaveInMicrophone::pump(PcmSink& sink) {
    if (_device == nullptr) throw MediaFailure("no_recording", E_FAIL);
    // With no empty buffer left the device has been dropping audio: the note would have a gap.
    if (std::all_of(_buffers.begin(), _buffers.end(), [](const Buffer& b) { return isDone(b.header); })) {
        throw MediaFailure("audio_unavailable", E_FAIL);
    }
    collect(sink, true);
    if (GetTickCount64() - _lastDataTick > kStallMs) throw MediaFailure("audio_unavailable", E_FAIL);
}

void WaveInMicrophone::stop(PcmSink& sink) {
    if (_device == nullptr) throw MediaFailure("no_recording", E_FAIL);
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

void WaveInMicrophone::collect(PcmSink& sink, bool requeue) {
    for (std::size_t visited = 0; visited < _buffers.size(); ++visited) {
        Buffer& buffer = _buffers[_next];
        if (!isDone(buffer.header)) return;
        const DWORD recorded = buffer.header.dwBytesRecorded;
        if (recorded > buffer.header.dwBufferLength || recorded % 2 != 0) {
            throw MediaFailure("recording_failed", E_UNEXPECTED);
        }
        sink.write(reinterpret_cast<const int16_t*>(buffer.header.lpData), recorded / 2);
        if (recorded > 0) _lastDataTick = GetTickCount64();
        if (requeue) {
            buffer.header.dwBytesRecorded = 0;
            checkWaveIn(waveInAddBuffer(_device, &buffer.header, sizeof(WAVEHDR)));
        }
        _next = (_next + 1) % _buffers.size();
    }
}

}  // namespace trivalo::host::win32
