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
    // About 371 ms of audio, as the pump's budget before capture counts as overrun.
    static constexpr qsizetype kBufferBytes = 8 * 4096;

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
