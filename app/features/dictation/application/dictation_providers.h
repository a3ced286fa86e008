#pragma once

#include "features/dictation/application/speech_recognizer.h"
#include "features/dictation/application/voice_dictation.h"

#include "core/state/provider.h"

#include <memory>

namespace trivalo::dictation {

// The process's speech recogniser (there is one microphone and one decoder).
extern const state::Provider<std::shared_ptr<SpeechRecognizer>> speechRecognizerProvider;

// The one dictation service of the process; disposing it cancels the utterance it runs.
extern const state::Provider<std::shared_ptr<VoiceDictation>> voiceDictationProvider;

}  // namespace trivalo::dictation
