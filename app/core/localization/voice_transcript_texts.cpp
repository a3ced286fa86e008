/*
 * Looks up the voice transcript texts in a constant table with one row per VoiceTranscriptText and
 * one column per language. The caller passes the language, obtained from a language code or from
 * the interface's current state through currentVoiceTranscriptLanguage. Texts are returned as
 * plain strings, so one already shown has to be requested again after a language change.
 */
#include "core/localization/voice_transcript_texts.h"

#include "core/localization/ui_language.h"

#include <array>
#include <cstddef>

namespace trivalo::localization {

namespace {

// One text in three languages, as UTF-8 literals that voiceTranscriptText decodes.
struct Row {
    const char* pt;
    const char* en;
    const char* es;
};

// In the order of VoiceTranscriptText.
constexpr std::array<Row, 16> rows{{
    {"Transcrição", "Transcript", "Transcripción"},
    {"Transcrevendo…", "Transcribing…", "Transcribiendo…"},
    {"Não foi possível reconhecer a fala.", "Could not recognize speech.", "No se pudo reconocer el habla."},
    {"Servidor ocupado. Tente em instantes.", "Server busy. Try again shortly.",
     "Servidor ocupado. Inténtalo en un momento."},
    {"Transcrição indisponível.", "Transcript unavailable.", "Transcripción no disponible."},
    {"Transcrever", "Transcribe", "Transcribir"},
    {"Transcrever este áudio?", "Transcribe this voice message?", "¿Transcribir este audio?"},
    {"Cancelar", "Cancel", "Cancelar"},
    {"O áudio é processado no servidor deste aplicativo. Só você vê a transcrição. O idioma é detectado "
     "automaticamente.",
     "Audio is processed on this app’s server. Only you see the transcript. The spoken language is detected "
     "automatically.",
     "El audio se procesa en el servidor de esta aplicación. Solo tú ves la transcripción. El idioma se detecta "
     "automáticamente."},
    {"Transcrever mensagens de voz", "Transcribe voice messages", "Transcribir mensajes de voz"},
    {"Indisponível neste servidor", "Unavailable on this server", "No disponible en este servidor"},
    {"Automaticamente", "Automatically", "Automáticamente"},
    {"Quando eu tocar", "When I tap", "Al tocar"},
    {"Nunca", "Never", "Nunca"},
    {"Processar os áudios recebidos ao abrir a conversa.", "Process received voice notes when you open the chat.",
     "Procesar los audios recibidos al abrir el chat."},
    {"Não foi possível salvar a preferência.", "Could not save preference.", "No se pudo guardar la preferencia."},
}};

}  // namespace

QString voiceTranscriptText(VoiceTranscriptText text, AssistantLanguage language) {
    // The enumerator's value is the row index, with no range check: busy is 3 and picks the fourth
    // row, "Server busy. Try again shortly." in English. A new text needs its enumerator and its
    // row at the same position, and a larger array size.
    const Row& row = rows[std::size_t(text)];
    switch (language) {
    case AssistantLanguage::en:
        return QString::fromUtf8(row.en);
    case AssistantLanguage::es:
        return QString::fromUtf8(row.es);
    // Portuguese leaves the switch to share the final return, which also covers a value outside
    // the enumerators.
    case AssistantLanguage::pt:
        break;
    }
    return QString::fromUtf8(row.pt);
}

AssistantLanguage voiceTranscriptLanguage(const QString& languageCode) {
    // The comparison is exact and case-sensitive: "en" matches, while "en_US" or "EN" falls
    // through to Portuguese, so callers pass the bare lowercase code.
    if (languageCode == QLatin1String("en")) return AssistantLanguage::en;
    if (languageCode == QLatin1String("es")) return AssistantLanguage::es;
    return AssistantLanguage::pt;
}

AssistantLanguage currentVoiceTranscriptLanguage() {
    // UiLanguage only tells English from not English, so this yields en or pt and never es;
    // Spanish is reached by passing "es" to voiceTranscriptLanguage or the language itself to
    // voiceTranscriptText.
    return voiceTranscriptLanguage(UiLanguage::instance().english() ? QStringLiteral("en") : QStringLiteral("pt"));
}

}  // namespace trivalo::localization
