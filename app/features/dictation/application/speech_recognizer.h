#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>

namespace trivalo::dictation {

// What the recogniser tells while it listens, always on the app's event loop.
class SpeechListener {
public:
    // An error message such as "error_no_match" or "error_language_not_supported".
    virtual void onSpeechError(const QString& message) = 0;
    // "listening", "notListening" or "done".
    virtual void onSpeechStatus(const QString& status) = 0;
    // The words heard so far; `final` once listening has ended.
    virtual void onSpeechResult(const QString& words, bool final) = 0;

protected:
    ~SpeechListener() = default;
};

struct ListenOptions {
    QString localeId;
    bool partialResults = true;
    bool onDeviceOnly = false;
    bool autoPunctuation = true;
    // 0: the input's own rate.
    int sampleRate = 0;
    std::chrono::milliseconds pauseFor{4000};
    std::chrono::milliseconds listenFor{60000};
};

// The system's speech recognition: one listening session at a time, for the whole process.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    // True when recognition can be used; the listener receives everything from then on.
    virtual QCoro::Task<bool> initialize(SpeechListener& listener) = 0;
    virtual QCoro::Task<void> listen(ListenOptions options) = 0;
    // Ends listening; the final result follows.
    virtual QCoro::Task<void> stop() = 0;
    // Ends listening without a result.
    virtual QCoro::Task<void> cancel() = 0;
};

}  // namespace trivalo::dictation
