#pragma once

#include <QByteArray>

namespace trivalo::dictation {

class SpeechAudioSink {
public:
    // Signed 16-bit mono samples at 16 kHz, in the machine's byte order.
    virtual void onSamples(const QByteArray& samples) = 0;
    // The input stopped on its own (the device went away or refused to deliver).
    virtual void onInputFailed() = 0;

protected:
    ~SpeechAudioSink() = default;
};

// Where the recogniser hears from: the microphone in the program, a recording in tests.
class SpeechAudioInput {
public:
    static constexpr int sampleRate = 16000;

    virtual ~SpeechAudioInput() = default;
    // A device to listen on exists.
    virtual bool available() const = 0;
    // Starts delivering to `sink` on the event loop; false when the input cannot start.
    virtual bool start(SpeechAudioSink& sink) = 0;
    virtual void stop() = 0;
};

}  // namespace trivalo::dictation
