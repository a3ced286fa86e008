/*
 * Wires dictation together: one provider builds the pocketsphinx recogniser on a Qt microphone
 * input, the other builds the service on that recogniser and the platform's clock. The service
 * reaches its recogniser by reference, so a small wrapper holds the recogniser's shared pointer
 * beside it and forwards the calls.
 */
#include "features/dictation/application/dictation_providers.h"

#include "features/dictation/application/system_voice_dictation.h"
#include "features/dictation/data/pocketsphinx_recognizer.h"
#include "features/dictation/data/qt_microphone_input.h"

#include "core/platform/platform_providers.h"

namespace trivalo::dictation {

using state::Ref;

const state::Provider<std::shared_ptr<SpeechRecognizer>> speechRecognizerProvider{
    [](Ref&) -> std::shared_ptr<SpeechRecognizer> {
        return std::make_shared<PocketsphinxRecognizer>(std::make_unique<QtMicrophoneInput>());
    },
    {.name = QStringLiteral("speechRecognizer")}};

namespace {

// Keeps the recogniser alive for as long as the service that drives it.
class OwningDictation final : public VoiceDictation {
public:
    OwningDictation(std::shared_ptr<SpeechRecognizer> recognizer, async::Clock& clock)
        : _recognizer(std::move(recognizer)), _dictation(*_recognizer, clock) {}

    QCoro::Task<std::optional<QString>> transcribe(QString localeId) override {
        return _dictation.transcribe(std::move(localeId));
    }
    QCoro::Task<void> finish() override { return _dictation.finish(); }
    void cancel() override { _dictation.cancel(); }

private:
    // Must stay declared before the service: members are built in this order and destroyed in
    // reverse, so the reference the service holds is valid for its whole life.
    std::shared_ptr<SpeechRecognizer> _recognizer;
    SystemVoiceDictation _dictation;
};

}  // namespace

const state::Provider<std::shared_ptr<VoiceDictation>> voiceDictationProvider{
    [](Ref& ref) -> std::shared_ptr<VoiceDictation> {
        auto dictation = std::make_shared<OwningDictation>(ref.watch(speechRecognizerProvider),
                                                           *ref.watch(platform::clockProvider));
        // Weak, so the dispose callback does not itself keep the service alive.
        ref.onDispose([weak = std::weak_ptr<VoiceDictation>(dictation)] {
            if (const auto alive = weak.lock()) alive->cancel();
        });
        return dictation;
    },
    {.name = QStringLiteral("voiceDictation")}};

}  // namespace trivalo::dictation
