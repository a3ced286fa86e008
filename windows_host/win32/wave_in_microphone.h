#pragma once

#include "voice/media.h"

#include <windows.h>
#include <mmsystem.h>

#include <array>

namespace trivalo::host::win32 {

// The default capture device through wave-in, polled: eight buffers of 4,096 bytes (about
// 371 ms together) are collected in order by the window's 20 ms pump, so no device callback
// ever runs on another thread. Wave-in result 3 (the system refuses the application the device)
// is "permission_denied", any other failure "audio_unavailable".
class WaveInMicrophone final : public voice::Microphone {
public:
    WaveInMicrophone() = default;
    ~WaveInMicrophone() override;

    WaveInMicrophone(const WaveInMicrophone&) = delete;
    WaveInMicrophone& operator=(const WaveInMicrophone&) = delete;

    void start() override;
    // An overrun is every buffer found full: the device had nowhere left to put audio.
    voice::Captured pump(voice::PcmSink& sink) override;
    void stop(voice::PcmSink& sink) override;
    void close() override;

private:
    struct Buffer {
        WAVEHDR header{};
        std::array<char, 4096> data{};
        bool prepared = false;
    };

    std::size_t collect(voice::PcmSink& sink, bool requeue);

    HWAVEIN _device = nullptr;
    std::array<Buffer, 8> _buffers;
    std::size_t _next = 0;
};

}  // namespace trivalo::host::win32
