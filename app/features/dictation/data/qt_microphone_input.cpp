/*
 * Records from the default microphone and hands the samples to a sink. A successful start opens
 * the audio source, each readyRead then makes read drain the device into the sink, and a source
 * that stops with an error is reported through onInputFailed. _source, _device and _sink are
 * cleared together by stop, which does nothing when no source exists. The sink is borrowed and
 * must outlive the recording.
 */
#include "features/dictation/data/qt_microphone_input.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace trivalo::dictation {

QtMicrophoneInput::QtMicrophoneInput() = default;

QtMicrophoneInput::~QtMicrophoneInput() { stop(); }

bool QtMicrophoneInput::available() const { return !QMediaDevices::defaultAudioInput().isNull(); }

bool QtMicrophoneInput::start(SpeechAudioSink& sink) {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    _source = std::make_unique<QAudioSource>(device, format);
    _sink = &sink;
    _device = _source->start();
    if (_device == nullptr || _source->error() != QAudio::NoError) {
        stop();
        return false;
    }
    connect(_device, &QIODevice::readyRead, this, &QtMicrophoneInput::read);
    connect(_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && _source != nullptr && _source->error() != QAudio::NoError) {
            // stop clears _sink, so the pointer is kept for the report.
            SpeechAudioSink* sink = _sink;
            stop();
            if (sink != nullptr) sink->onInputFailed();
        }
    });
    return true;
}

void QtMicrophoneInput::stop() {
    if (_source == nullptr) return;
    // Disconnected first, because stopping changes the source's state and would run the handler
    // from start again.
    _source->disconnect(this);
    if (_device != nullptr) _device->disconnect(this);
    _source->stop();
    _source.reset();
    _device = nullptr;
    _sink = nullptr;
}

void QtMicrophoneInput::read() {
    if (_device == nullptr || _sink == nullptr) return;
    const QByteArray samples = _device->readAll();
    if (!samples.isEmpty()) _sink->onSamples(samples);
}

}  // namespace trivalo::dictation
