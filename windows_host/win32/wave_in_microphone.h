#pragma once

#include "pcm_sink.h"

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <cstdint>

namespace trivalo::host::win32 {

// The default capture device through wave-in, 44.1 kHz mono 16-bit, polled: eight buffers of
// 4,096 bytes (about 371 ms together) are collected in order by the window's 20 ms pump, so no
// device callback ever runs on another thread.
class WaveInMicrophone {
public:
    WaveInMicrophone() = default;
    ~WaveInMicrophone();

    WaveInMicrophone(const WaveInMicrophone&) = delete;
    WaveInMicrophone& operator=(const WaveInMicrophone&) = delete;

    // Throws "busy" when already open, "permission_denied" when the system refuses the device,
    // "audio_unavailable" for any other failure.
    void start();
    // Moves every filled buffer to `sink` and hands it back to the device. Throws
    // "audio_unavailable" when every buffer was full (the pump fell behind and audio was lost)
    // or when no buffer has carried data for more than 2,000 ms (the device went away).
    void pump(PcmSink& sink);
    // Stops the device, moves what it captured to `sink` and closes. Throws "no_recording" when
    // closed.
    void stop(PcmSink& sink);
    // Safe when closed.
    void close();

    bool isOpen() const { return _device != nullptr; }

private:
    struct Buffer {
        WAVEHDR header{};
        std::array<char, 4096> data{};
        bool prepared = false;
    };

    void collect(PcmSink& sink, bool requeue);

    HWAVEIN _device = nullptr;
    std::array<Buffer, 8> _buffers;
    std::size_t _next = 0;
    ULONGLONG _lastDataTick = 0;
};

}  // namespace trivalo::host::win32
