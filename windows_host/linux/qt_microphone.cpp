/*
 * Records mono 16-bit sound from the default input and passes it to a sink in whole samples. After
 * start, repeated pump calls hand over what has arrived, and stop drains the rest before closing.
 * Whether _source is set is the recording state that these calls check.
 */
#include "qt_microphone.h"

#include "voice/audio_format.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QIODevice>
#include <QMediaDevices>

namespace trivalo::host {
namespace {

QAudioFormat captureFormat() {
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(voice::kSampleRate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

}  // namespace

QtMicrophone::~QtMicrophone() { close(); }

void QtMicrophone::start() {
    if (_source) throw voice::Error("busy");
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    const QAudioFormat format = captureFormat();
    if (input.isNull() || !input.isFormatSupported(format)) throw voice::Error("audio_unavailable");
    _source = std::make_unique<QAudioSource>(input, format);
    _source->setBufferSize(kBufferBytes);
    _device = _source->start();
    if (_device == nullptr || _source->error() != QAudio::NoError) {
        // Clears _source, without which the next start would be refused as busy.
        close();
        throw voice::Error("audio_unavailable");
    }
    _pending.clear();
}

voice::Captured QtMicrophone::pump(voice::PcmSink& sink) {
    if (!_source) throw voice::Error("no_recording");
    if (_source->error() != QAudio::NoError) throw voice::Error("audio_unavailable");
    const std::size_t samples = drain(sink);
    return {samples, samples * voice::kBytesPerSample > std::size_t(kBehindBytes)};
}

void QtMicrophone::stop(voice::PcmSink& sink) {
    if (!_source) throw voice::Error("no_recording");
    try {
        drain(sink);
    } catch (...) {
        // The device is released even when the sink throws.
        close();
        throw;
    }
    close();
}

void QtMicrophone::close() {
    if (!_source) return;
    _source->stop();
    _source.reset();
    // The device belongs to the source just deleted, so the pointer must not be kept.
    _device = nullptr;
    _pending.clear();
}

std::size_t QtMicrophone::drain(voice::PcmSink& sink) {
    _pending += _device->readAll();
    // A read may end inside a sample: with 2 bytes per sample, 7 pending bytes give 6 to write and
    // 1 kept for the next call.
    const qsizetype whole = _pending.size() - _pending.size() % qsizetype(voice::kBytesPerSample);
    if (whole == 0) return 0;
    const std::size_t samples = static_cast<std::size_t>(whole) / voice::kBytesPerSample;
    sink.write(reinterpret_cast<const int16_t*>(_pending.constData()), samples);
    // Removed only after the write returns, so if the sink throws during pump, the next call
    // offers the same bytes again.
    _pending.remove(0, whole);
    return samples;
}

}  // namespace trivalo::host
