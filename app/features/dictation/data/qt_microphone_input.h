#pragma once

#include "features/dictation/data/speech_audio_input.h"

#include <QAudioSource>
#include <QObject>

#include <memory>

namespace trivalo::dictation {

// The default microphone through Qt Multimedia, asked for the rate the recogniser's model needs
// (the sound server converts).
class QtMicrophoneInput final : public QObject, public SpeechAudioInput {
    Q_OBJECT

public:
    QtMicrophoneInput();
    ~QtMicrophoneInput() override;

    bool available() const override;
    bool start(SpeechAudioSink& sink) override;
    void stop() override;

private:
    void read();

    std::unique_ptr<QAudioSource> _source;
    QIODevice* _device = nullptr;
    SpeechAudioSink* _sink = nullptr;
};

}  // namespace trivalo::dictation
