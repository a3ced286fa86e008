/*
 * Supplies the words of the audio-output control in Portuguese or English: a set of fixed texts,
 * the labels of listed outputs and a description of the current output. Every function takes the
 * language as an argument and keeps nothing, so a caller must ask again when the language changes.
 * The description of an explicitly selected output goes through the same labelling as the list,
 * which keeps the two in agreement.
 */
#include "features/calls/presentation/audio_output_menu/audio_output_menu_texts.h"

namespace trivalo::calls {
namespace {

// The literals hold accented letters and are decoded as UTF-8, so the compiler must store them in
// that encoding.
QString ptEn(bool english, const char* portuguese, const char* english_) {
    return english ? QString::fromUtf8(english_) : QString::fromUtf8(portuguese);
}

}  // namespace

// Fills the whole set from one flag, so the languages never mix within a set. A text added to the
// class must be assigned here too, or it stays empty.
WindowsAudioOutputMenuTexts windowsAudioOutputMenuTexts(bool english) {
    WindowsAudioOutputMenuTexts t;
    t.outputCaption = ptEn(english, "Saída de áudio", "Audio output");
    t.enlargeHint = ptEn(english, "Aumente a janela para escolher a saída de áudio.",
                         "Enlarge the window to choose an audio output.");
    t.openPicker = ptEn(english, "Abrir seleção de saída de áudio", "Choose audio output");
    t.closePicker = ptEn(english, "Fechar seleção de saída de áudio", "Close audio output picker");
    t.panelTitle = ptEn(english, "Escolher saída de áudio", "Choose audio output");
    t.dragTooltip = ptEn(english, "Escolher saída de áudio — arraste para mover o painel",
                         "Choose audio output — drag to move the panel");
    t.moveHandleLabel = ptEn(english, "Mover painel de saída de áudio", "Move audio output panel");
    t.moveHandleHint = ptEn(english, "Arraste pelo título ou use as teclas de direção",
                            "Drag the title or use the arrow keys");
    t.moveLeft = ptEn(english, "Mover para a esquerda", "Move left");
    t.moveRight = ptEn(english, "Mover para a direita", "Move right");
    t.moveUp = ptEn(english, "Mover para cima", "Move up");
    t.moveDown = ptEn(english, "Mover para baixo", "Move down");
    t.loading = ptEn(english, "A carregar saídas de áudio…", "Loading audio outputs…");
    t.queryFailure = ptEn(english, "Não foi possível consultar a saída de áudio.", "Could not check the audio output.");
    t.enumerationFailure = ptEn(english, "Não foi possível atualizar as saídas disponíveis.",
                                "Could not refresh the available outputs.");
    t.mutationFailure = ptEn(english, "Não foi possível alterar a saída de áudio.", "Could not change the audio output.");
    t.refresh = ptEn(english, "Atualizar saídas", "Refresh outputs");
    return t;
}

namespace detail {

QString systemDefaultOutputText(bool english) { return ptEn(english, "Default do sistema", "System default"); }

QString communicationsDefaultOutputText(bool english) {
    return ptEn(english, "Default de comunicações", "Communications default");
}

// `position` counts from 0 and the shown number from 1: a blank label at position 0 reads "Audio
// output 1". The literals end in a space that separates the number.
QString outputLabel(const quorvel::MediaDeviceInfo& output, int position, bool english) {
    const QString label = output.label.trimmed();
    if (!label.isEmpty()) return label;
    return ptEn(english, "Saída de áudio ", "Audio output ") + QString::number(position + 1);
}

// The index of the match is passed on, so an unnamed output gets the number it has in the list:
// the third one reads "Audio output 3" here as well.
QString explicitDescription(const QString& deviceId, const std::vector<quorvel::MediaDeviceInfo>& outputs,
                            bool english) {
    for (std::size_t at = 0; at < outputs.size(); ++at) {
        if (outputs[at].deviceId == deviceId) return outputLabel(outputs[at], int(at), english);
    }
    return ptEn(english, "Saída selecionada (não enumerada)", "Selected output (not listed)");
}

QString authoritativeDescription(const WindowsAudioOutputControllerState& state, bool english) {
    using Kind = quorvel::WindowsAudioOutputStateKind;
    // A query failure is worded here only while there is no confirmed state. Once there is one, it
    // is described even if a later query failed.
    if (!state.authoritativeState) {
        return state.queryFailure ? ptEn(english, "Saída atual indisponível", "Current output unavailable")
                                  : ptEn(english, "A carregar estado atual…", "Checking current output…");
    }
    switch (state.authoritativeState->kind()) {
        case Kind::defaultDevice: return systemDefaultOutputText(english);
        case Kind::communicationsDefault: return communicationsDefaultOutputText(english);
        case Kind::explicitDevice:
            // A state without a device id is looked up with an empty string instead of reading an
            // absent optional.
            return explicitDescription(state.authoritativeState->deviceId().value_or(QString()), state.enumeratedOutputs,
                                       english);
        case Kind::unknown: return ptEn(english, "Saída atual desconhecida", "Current output unknown");
        case Kind::failure:
            return ptEn(english, "Falha nativa ao consultar a saída", "Couldn't check the audio output on this device");
    }
    // Reached only by a kind that has no case above; the description is then empty.
    return {};
}

}  // namespace detail
}  // namespace trivalo::calls
