#pragma once

#include "features/dictation/application/speech_recognizer.h"
#include "features/dictation/application/voice_dictation.h"

#include "core/async/clock.h"
#include "core/async/completer.h"

#include <memory>

namespace trivalo::dictation {

// Dictation over the system's recogniser, one utterance per process: a second transcribe while
// one runs fails with `busy` at once. Every recogniser callback acts only on the current
// utterance and only while it has no result, so late results, statuses and errors are harmless.
class SystemVoiceDictation final : public VoiceDictation, private SpeechListener {
public:
    static constexpr std::chrono::seconds utteranceLimit{120};
    static constexpr std::chrono::seconds finishGrace{2};

    // Both must outlive every task this starts.
    SystemVoiceDictation(SpeechRecognizer& recognizer, async::Clock& clock);
    ~SystemVoiceDictation() override;

    QCoro::Task<std::optional<QString>> transcribe(QString localeId) override;
    QCoro::Task<void> finish() override;
    void cancel() override;

    bool hasUtterance() const { return _current != nullptr; }

private:
    struct Utterance;

    QCoro::Task<void> start(std::shared_ptr<Utterance> utterance, QString localeId);
    // Ends the utterance with the text heard so far (none when nothing was heard).
    static void complete(Utterance& utterance);
    static void fail(Utterance& utterance, std::exception_ptr error);
    // The utterance that callbacks may still act on.
    Utterance* open() const;

    void onSpeechError(const QString& message) override;
    void onSpeechStatus(const QString& status) override;
    void onSpeechResult(const QString& words, bool final) override;

    SpeechRecognizer& _recognizer;
    async::Clock& _clock;
    std::shared_ptr<Utterance> _current;
};

}  // namespace trivalo::dictation
