#pragma once

#include "core/localization/assistant_language.h"

#include <QString>

namespace trivalo::localization {

// The texts of voice transcripts and of their setting, in Portuguese, English and Spanish. They
// follow the interface's language code directly rather than the interface text table, which
// knows only Portuguese and English.
enum class VoiceTranscriptText {
    label,               // "Transcrição"
    transcribing,        // "Transcrevendo…"
    unreadable,          // TRANSCRIPTION_UNREADABLE
    busy,                // TRANSCRIPTION_BUSY
    unavailable,         // any other failure
    transcribe,          // the button and the dialog's yes
    confirmTitle,
    cancel,
    privacy,
    settingTitle,
    unavailableOnServer,
    automatic,
    manual,
    never,
    automaticSubtitle,
    saveFailed,
};

QString voiceTranscriptText(VoiceTranscriptText text, AssistantLanguage language);

// "en" gives English, "es" Spanish, any other code Portuguese.
AssistantLanguage voiceTranscriptLanguage(const QString& languageCode);

// The language of the interface now.
AssistantLanguage currentVoiceTranscriptLanguage();

}  // namespace trivalo::localization
