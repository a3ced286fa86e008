#pragma once

#include "voice/media.h"

#include <QAudioSource>
#include <QByteArray>

#include <memory>

class QIODevice;

namespace trivalo::host {

// The default audio input through Qt Multimedia, 44.1 kHz mono 16-bit, read by the window's pump:
// Qt fills its buffer on its own thread and the pump only takes what has accumulated.
class QtMicrophone final : public voice::Microphone {
public:
    // About 46 ms of audio: the sound server hands audio over in pieces of this size.
    static constexpr qsizetype kBufferBytes = 4096;
    // The sound server keeps what the pump has not read yet, for seconds, so nothing is lost
    // when the window's thread stalls; more than about 371 ms at one pump is still counted as
    // an overrun, the budget a capture device with eight such buffers has before it drops audio,
    // so a note is interrupted alike on every platform.
    static constexpr qsizetype kBehindBytes = 8 * kBufferBytes;

    QtMicrophone() = default;
    ~QtMicrophone() override;

    void start() override;
    voice::Captured pump(voice::PcmSink& sink) override;
    void stop(voice::PcmSink& sink) override;
    void close() override;

private:
    // Hands every whole sample read to `sink`; an odd byte waits for the next read.
    std::size_t drain(voice::PcmSink& sink);

    std::unique_ptr<QAudioSource> _source;
    QIODevice* _device = nullptr;
    QByteArray _pending;
};

}  // namespace trivalo::host
