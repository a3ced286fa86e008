/*
 * Chooses the wording of the screen-share panel and its source dialog from the facts and status
 * passed in, and keeps no state of its own. Most texts carry their Portuguese and English wording
 * side by side through ptEn, while translate is handed the Portuguese wording alone. The core is
 * notice(), a chain in which the first matching condition wins, so the order of its checks is the
 * priority of the messages.
 */
#include "features/calls/presentation/screen_share/call_screen_panel_texts.h"

#include "core/localization/ui_language.h"

namespace trivalo::calls::call_screen_texts {

using localization::ptEn;
using localization::translate;
using Kind = CallScreenSourceKind;
using Status = CallScreenPanelStatus;

// Used both as the snack bar of the toolbar slot and as the panel's own notice, so it names no
// particular operation.
QString failed() {
    return ptEn("Não foi possível concluir o compartilhamento.", "Couldn't complete screen sharing.");
}

QString toolbarLabel() { return ptEn("Tela", "Screen"); }
QString toolbarTooltip() { return ptEn("Compartilhar tela", "Share screen"); }
QString stopToolbarLabel() { return translate("Parar tela"); }

QString stopLabel(bool needsRetry, bool pending) {
    // Retry outranks pending: with both set the label is "Try stopping again", not "Cancel
    // invitation".
    if (needsRetry) return ptEn("Tentar parar novamente", "Try stopping again");
    if (pending) return ptEn("Cancelar convite", "Cancel invitation");
    return ptEn("Parar de compartilhar", "Stop sharing");
}

namespace {

// Two facts give four sentences. Only the system picker is told apart from the other kinds: a
// window or application source gets the same "their screen" wording as a whole display.
QString invitation(const CallScreenPanelFacts& facts) {
    const bool picker = facts.sourceKind == Kind::systemPicker;
    if (picker && facts.systemAudio)
        return ptEn("A outra pessoa quer compartilhar o conteúdo escolhido no seletor do aparelho e o áudio do sistema.",
                    "The other person wants to share the content selected on their device and system audio.");
    if (picker)
        return ptEn("A outra pessoa quer compartilhar o conteúdo escolhido no seletor do aparelho.",
                    "The other person wants to share the content selected on their device.");
    if (facts.systemAudio)
        return ptEn("A outra pessoa quer compartilhar a tela e o áudio do sistema.",
                    "The other person wants to share their screen and system audio.");
    return ptEn("A outra pessoa quer compartilhar a tela.", "The other person wants to share their screen.");
}

}  // namespace

// Takes the status apart from the facts because the caller has already replaced it with Expired
// when the invitation ran out. Reading facts.status here instead would show an expired invitation
// as still waiting.
QString notice(const CallScreenPanelFacts& facts, Status status, const QString& own) {
    const bool accepted = status == Status::Accepted;
    // Comes before the panel's own failure text: if a stop fails and stopNeedsRetry is set, the
    // user reads that stopping can be tried again rather than the general failure message.
    if (facts.stopNeedsRetry)
        return ptEn("A chamada ainda não confirmou o encerramento do compartilhamento. Você pode tentar parar novamente.",
                    "Screen sharing hasn't stopped yet. You can try stopping it again.");
    if (!own.isEmpty()) return own;
    if (facts.frameFailed)
        return ptEn("Não foi possível exibir a tela compartilhada.", "Couldn't display the shared screen.");
    // Only the presence of a code matters; the code itself is not shown.
    if (facts.failureCode)
        return ptEn("Compartilhamento indisponível. Verifique o estado antes de tentar novamente.",
                    "Screen sharing is unavailable. Check its status before trying again.");
    // The invited device reads who wants to share what; the inviting device falls through to the
    // waiting text below.
    if (status == Status::Pending && facts.target) return invitation(facts);
    if (status == Status::Pending)
        return ptEn("Aguardando aceite para compartilhar. Nenhuma imagem foi transmitida.",
                    "Waiting for them to accept. Nothing has been shared yet.");
    // Checked before the frame conditions: an accepted share with both needsNewInvitation and
    // frameVisible set is reported as interrupted, not as being shared. The target is told to ask
    // for an invitation, the sharing side to end the old session first.
    if (accepted && facts.needsNewInvitation)
        return facts.target
                   ? ptEn("O compartilhamento foi interrompido. Peça à outra pessoa um novo convite.",
                          "Screen sharing was interrupted. Ask the other person for a new invitation.")
                   : ptEn("A captura foi interrompida. Encerre o compartilhamento anterior para enviar um novo convite.",
                          "Capture was interrupted. End the previous session before sending a new invitation.");
    if (accepted && facts.firstFrameOverdue)
        return facts.target
                   ? ptEn("A imagem ainda não chegou. Se continuar assim, peça à outra pessoa para parar e compartilhar de novo.",
                          "The shared screen hasn't appeared yet. If this continues, ask the other person to stop sharing and try again.")
                   : ptEn("A prévia ainda não apareceu. Se continuar assim, pare e compartilhe de novo.",
                          "The preview hasn't appeared yet. If this continues, stop sharing and try again.");
    // Reached only when the first frame is not marked overdue, so a share with both flags set
    // keeps the overdue text.
    if (accepted && facts.frameVisible)
        return facts.systemAudio ? ptEn("Tela compartilhada com áudio do sistema.", "Sharing the screen with system audio.")
                                 : ptEn("Tela compartilhada.", "Sharing the screen.");
    // What remains depends on the status alone. Accepted arriving here means that no frame is
    // visible yet and none is overdue.
    switch (status) {
    case Status::Accepted:
        return ptEn("Compartilhamento aceito. Aguardando imagem.", "Screen sharing accepted. Waiting for the picture.");
    case Status::Declined:
        return ptEn("O compartilhamento foi recusado.", "Screen sharing was declined.");
    case Status::Stopped:
        return ptEn("Compartilhamento encerrado. A chamada continua.", "Screen sharing ended. The call is still active.");
    case Status::Expired:
        return ptEn("O convite de compartilhamento expirou.", "The screen sharing invitation expired.");
    case Status::Invalidated:
        return ptEn("O compartilhamento foi interrompido.", "Screen sharing was interrupted.");
    // Pending has already returned above. It is listed with Idle and None so that the switch names
    // every status without a default, which lets compilers warn when a status is added.
    case Status::Pending:
    case Status::Idle:
    case Status::None:
        break;
    }
    // Idle and None have nothing to tell, so the notice is empty.
    return {};
}

QString sourceSubtitle(Kind kind) {
    switch (kind) {
    case Kind::display:
        return ptEn("Monitor inteiro", "Entire monitor");
    case Kind::application:
        return translate("Somente este aplicativo");
    case Kind::window:
        return translate("Somente esta janela");
    case Kind::systemPicker:
        return translate("Seleção e permissão pelo sistema");
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {};
}

QString audioNote(std::optional<Kind> selected) {
    // An empty optional equals neither kind, so with nothing selected the note about system output
    // below is used, as it is for a display or the system picker.
    if (selected == Kind::window || selected == Kind::application)
        return translate("O áudio pode incluir outras janelas do aplicativo selecionado e de seus processos. "
                         "Desmarque para compartilhar somente a imagem.");
    return translate("O áudio inclui a saída do sistema. Conteúdo protegido pode ficar silencioso.");
}


}  // namespace trivalo::calls::call_screen_texts
