/*
 * Turns a snapshot of a one-to-one call into an ordered row of button descriptions and a single
 * notice line, drawing nothing and sending no request. The caller fills the inputs, folding in the
 * media request state through applyMediaControlState, before asking for the row or the notice. Row
 * and notice read the same media fields in nearly the same order of precedence, so a change to one
 * ladder usually needs the matching change in the other. Texts come from the UI language at the
 * moment of the call, so a language switch needs a fresh row. The initials and person-icon helpers
 * depend on the name alone.
 */
#include "features/calls/presentation/page_controls/direct_call_controls.h"

#include "core/localization/ui_language.h"

#include <QRegularExpression>
#include <QStringList>

namespace trivalo::calls {

namespace {

using localization::ptEn;

// Gates the camera switch and the speakerphone in directCallControls; every platform other than
// Android and iOS counts as desktop.
bool mobile(theme::TargetPlatform platform) {
    return platform == theme::TargetPlatform::android || platform == theme::TargetPlatform::iOS;
}

// A plain action: its destructive flag also makes it prominent, and it has no glyph key and no
// toggled state.
DirectCallControl callAction(DirectCallControlKind kind, QString key, QString label, QString icon, bool busy,
                             bool destructive, bool onVideo, QString tooltip = {}) {
    // enabled and the toggle fields keep their defaults here; a caller that needs them sets them
    // on the returned control, as the more menu does.
    DirectCallControl control;
    control.kind = kind;
    control.key = std::move(key);
    control.label = std::move(label);
    control.tooltip = std::move(tooltip);
    control.icon = std::move(icon);
    control.busy = busy;
    control.destructive = destructive;
    control.prominent = destructive;
    control.onVideo = onVideo;
    return control;
}

// The label names the present state and the tooltip the action a press would take: muted reads
// "Microphone off" with "Unmute microphone". During a switch both show the same progress text,
// while icon, glyph key and active still follow microphoneMuted.
DirectCallControl muteAction(const DirectCallControlsInputs& in) {
    DirectCallControl control;
    control.kind = DirectCallControlKind::mute;
    control.key = QStringLiteral("toggle-local-microphone");
    if (in.microphoneSwitching) {
        control.label = ptEn("Alterando microfone", "Switching microphone");
        control.tooltip = control.label;
    } else if (in.microphoneMuted) {
        control.label = ptEn("Microfone desligado", "Microphone off");
        control.tooltip = ptEn("Ativar microfone", "Unmute microphone");
    } else {
        control.label = ptEn("Microfone ativo", "Microphone on");
        control.tooltip = ptEn("Silenciar microfone", "Mute microphone");
    }
    control.icon = in.microphoneMuted ? callControlIcons::micOffOutlined : callControlIcons::micOutlined;
    control.glyphKey = in.microphoneMuted ? QStringLiteral("local-microphone-muted-icon")
                                          : QStringLiteral("local-microphone-active-icon");
    control.busy = in.busy || in.microphoneSwitching;
    control.onVideo = in.videoActive;
    control.hasActive = true;
    // The toggled state means muted, not live: an open microphone is reported as inactive.
    control.active = in.microphoneMuted;
    return control;
}

// Unlike the mute button, a running switch changes only busy, so the texts keep showing the last
// known state. onVideo is a parameter because the row places this button differently for voice and
// video.
DirectCallControl speakerphoneAction(const DirectCallControlsInputs& in, bool onVideo) {
    DirectCallControl control;
    control.kind = DirectCallControlKind::speakerphone;
    control.key = QStringLiteral("toggle-local-speakerphone");
    if (in.speakerphoneOn) {
        control.label = ptEn("Alto-falante ligado", "Speaker on");
        control.tooltip = ptEn("Desligar alto-falante", "Turn speaker off");
        control.icon = callControlIcons::volumeUpOutlined;
        control.glyphKey = QStringLiteral("local-speakerphone-enabled-icon");
    } else {
        control.label = ptEn("Alto-falante desligado", "Speaker off");
        control.tooltip = ptEn("Ligar alto-falante", "Turn speaker on");
        control.icon = callControlIcons::volumeDownOutlined;
        control.glyphKey = QStringLiteral("local-speakerphone-disabled-icon");
    }
    control.busy = in.busy || in.speakerphoneSwitching;
    control.onVideo = onVideo;
    control.hasActive = true;
    control.active = in.speakerphoneOn;
    return control;
}

DirectCallControl cameraSwitchAction(const DirectCallControlsInputs& in) {
    DirectCallControl control;
    control.kind = DirectCallControlKind::cameraSwitch;
    control.key = QStringLiteral("switch-local-camera");
    const bool english = localization::UiLanguage::instance().english();
    // Kept apart from the label because the tooltip needs the word in lower case inside a
    // sentence. A facing that is absent, or neither front nor back, gives the label "Camera" and
    // the word "other".
    QString facingWord;
    if (in.cameraFacing == CallLocalVideoCameraFacing::back) {
        control.label = ptEn("Traseira", "Rear");
        facingWord = english ? QStringLiteral("rear") : QStringLiteral("traseira");
    } else if (in.cameraFacing == CallLocalVideoCameraFacing::front) {
        control.label = ptEn("Frontal", "Front");
        facingWord = english ? QStringLiteral("front") : QStringLiteral("frontal");
    } else {
        control.label = ptEn("Câmera", "Camera");
        facingWord = english ? QStringLiteral("other") : QStringLiteral("alternativa");
    }
    control.tooltip = english ? QStringLiteral("Switch to ") + facingWord + QStringLiteral(" camera")
                              : QStringLiteral("Trocar para câmera ") + facingWord;
    control.icon = callControlIcons::cameraswitchOutlined;
    control.glyphKey = QStringLiteral("switch-local-camera-icon");
    control.busy = in.busy || in.cameraSwitching;
    control.onVideo = true;
    return control;
}

// A true result also guarantees that the transition is present, which is what lets callers
// dereference it without a check of their own.
bool pendingTransition(const DirectCallMediaState& media) {
    return media.transition && media.transition->status == DirectCallMediaTransitionStatus::pending;
}

// Adds the media buttons for the first matching situation and stops there: unconfirmed request,
// pending transition, change being applied, voice mode, then the more menu. The order matters,
// since a later case would offer a new request while an earlier one is still open. Without media
// state or media controls it adds nothing.
void appendMediaAction(const DirectCallControlsInputs& in, std::vector<DirectCallControl>& controls) {
    if (!in.media || !in.hasMediaControls) return;
    const DirectCallMediaState& media = *in.media;
    const bool mediaBusy = in.busy || in.mediaOperationRunning;
    // Shared by the two exits that offer a sync, so both produce the same key and the button keeps
    // its identity if one situation turns into the other.
    const auto synchronize = [&] {
        return callAction(DirectCallControlKind::action, QStringLiteral("synchronize-call-media"),
                          ptEn("Sincronizar", "Sync"), callControlIcons::syncRounded, mediaBusy, false, in.videoActive,
                          ptEn("Sincronizar: verificar o estado sem repetir a solicitação.",
                               "Sync to check the status without repeating the request."));
    };
    // Tested first because the outcome of the earlier request is unknown: accepting, declining or
    // asking again could repeat or contradict it, so only a sync is offered.
    if (in.mediaUnconfirmedRequest) {
        controls.push_back(synchronize());
        return;
    }
    if (pendingTransition(media)) {
        // Only the participant the transition is aimed at can answer it. The other side gets no
        // media button, and directCallMediaNotice tells them to wait.
        if (media.transition->targetUserId != in.userId) return;
        controls.push_back(callAction(DirectCallControlKind::action, QStringLiteral("decline-media-transition"),
                                      ptEn("Recusar", "Decline"), callControlIcons::closeRounded, mediaBusy, false,
                                      in.videoActive));
        controls.push_back(callAction(DirectCallControlKind::action, QStringLiteral("accept-media-transition"),
                                      ptEn("Aceitar", "Accept"), callControlIcons::checkRounded, mediaBusy, false,
                                      in.videoActive));
        return;
    }
    // A change still being applied on the devices offers no switch: a new request now would race
    // it. Once it has stalled, the sync re-reads the state without asking for anything.
    if (media.appliedMediaRevision < media.mediaRevision) {
        if (in.mediaChangeStalled) controls.push_back(synchronize());
        return;
    }
    if (media.mediaMode == DirectCallMediaMode::audio) {
        controls.push_back(callAction(DirectCallControlKind::action, QStringLiteral("request-call-video"),
                                      ptEn("Mudar para vídeo", "Switch to video"), callControlIcons::videocamOutlined,
                                      mediaBusy, false, false));
        return;
    }
    DirectCallControl more = callAction(DirectCallControlKind::moreMenu, QStringLiteral("call-more-actions"),
                                        ptEn("Mais", "More"), callControlIcons::keyboardControlRounded, false, false,
                                        true);
    // The menu shows a running operation through enabled rather than busy, which was passed as
    // false above.
    more.enabled = !mediaBusy;
    // The only caller has already checked callId, so the empty fallback merely keeps this
    // expression valid on its own.
    more.menuKey = QStringLiteral("call-more-") + in.callId.value_or(QString());
    controls.push_back(std::move(more));
}

}  // namespace

// Overwrites all three fields, absent values included, so a failure or an unconfirmed request from
// an earlier state does not linger. Which operation is running is dropped; only the fact that one
// runs is kept.
void applyMediaControlState(DirectCallControlsInputs& inputs, const CallMediaControlState& state) {
    inputs.mediaOperationRunning = state.operation.has_value();
    inputs.mediaFailure = state.failure;
    inputs.mediaUnconfirmedRequest = state.pending;
}

QString toName(DirectCallControlKind kind) {
    // There is no default case, so a compiler with switch warnings can point out a kind added
    // without a name. A value outside the enum falls through to the empty string.
    switch (kind) {
    case DirectCallControlKind::action: return QStringLiteral("action");
    case DirectCallControlKind::mute: return QStringLiteral("mute");
    case DirectCallControlKind::speakerphone: return QStringLiteral("speakerphone");
    case DirectCallControlKind::cameraSwitch: return QStringLiteral("cameraSwitch");
    case DirectCallControlKind::audioOutput: return QStringLiteral("audioOutput");
    case DirectCallControlKind::screenAction: return QStringLiteral("screenAction");
    case DirectCallControlKind::moreMenu: return QStringLiteral("moreMenu");
    case DirectCallControlKind::startFailure: return QStringLiteral("startFailure");
    }
    return {};
}

// Picks one phase of the call and builds its row. The tests run from the end screen to a failed
// start, then outgoing ringing, incoming ringing and an accepted call; if none holds, the row has
// no controls but none stays false.
DirectCallControlsRow directCallControls(const DirectCallControlsInputs& in) {
    DirectCallControlsRow row;
    if (in.showingEnd) {
        row.none = true;
        return row;
    }
    // A current call takes precedence over a leftover start intent, so these buttons appear only
    // when there is no call to act on.
    if (!in.hasCurrentCall && in.hasStartIntent) {
        row.startFailure = true;
        // Retry needs a recorded error; without one, leaving is the only choice.
        if (in.lastError) {
            row.controls.push_back(callAction(DirectCallControlKind::startFailure, QStringLiteral("retry-start-call"),
                                              ptEn("Tentar novamente", "Try again"), callControlIcons::refresh,
                                              in.busy, false, false));
        }
        row.controls.push_back(callAction(DirectCallControlKind::startFailure, QStringLiteral("abandon-start-call"),
                                          ptEn("Abandonar", "Leave"), callControlIcons::close, in.busy, true, false));
        return row;
    }
    row.video = in.videoActive;
    // Set from the accepted state alone, even when callId is missing and the row stays empty. The
    // end button is pushed last, which keeps it apart from the others for a layout that splits it
    // off.
    row.separateEndRow = in.accepted && !in.videoActive;
    auto& controls = row.controls;
    if (in.ringingOut) {
        controls.push_back(callAction(DirectCallControlKind::action, QStringLiteral("cancel-call"),
                                      ptEn("Cancelar", "Cancel"), callControlIcons::callEnd, in.busy, true, false));
    } else if (in.ringingIn) {
        controls.push_back(callAction(DirectCallControlKind::action, QStringLiteral("decline-call"),
                                      ptEn("Recusar", "Decline"), callControlIcons::callEnd, in.busy, true, false));
        controls.push_back(callAction(DirectCallControlKind::action, QStringLiteral("accept-call"),
                                      ptEn("Aceitar", "Accept"), callControlIcons::call, in.busy, false, false));
    } else if (in.accepted && in.callId) {
        const QString& callId = *in.callId;
        // Only the mobile platforms can switch cameras or route to the speakerphone; the flags
        // are never set on the desktop, and the platform is checked again so no picture can
        // offer them there.
        const bool onMobile = mobile(in.platform);
        if (onMobile && in.cameraSwitchAvailable) controls.push_back(cameraSwitchAction(in));
        if (in.microphoneAvailable) controls.push_back(muteAction(in));
        if (onMobile && in.speakerphoneAvailable && in.videoActive) controls.push_back(speakerphoneAction(in, true));
        if (in.windowsActive) {
            // Only kind, key and onVideo are filled in, here and for the screen action below;
            // label and icon stay at their defaults, so whoever draws these kinds must supply the
            // content.
            DirectCallControl output;
            output.kind = DirectCallControlKind::audioOutput;
            output.key = QStringLiteral("windows-audio-output-") + callId;
            output.onVideo = in.videoActive;
            controls.push_back(std::move(output));
        }
        if (in.screenToolbarAction) {
            DirectCallControl screen;
            screen.kind = DirectCallControlKind::screenAction;
            screen.key = QStringLiteral("screen-action-") + callId;
            // Follows showsVideo, whereas the neighbouring controls follow videoActive; the two
            // are separate inputs and should not be swapped for one another.
            screen.onVideo = in.showsVideo;
            controls.push_back(std::move(screen));
        }
        appendMediaAction(in, controls);
        if (onMobile && in.speakerphoneAvailable && !in.videoActive) controls.push_back(speakerphoneAction(in, false));
        controls.push_back(callAction(DirectCallControlKind::action, QStringLiteral("end-call"),
                                      ptEn("Encerrar", "End"), callControlIcons::callEnd, in.busy, true,
                                      in.videoActive));
    }
    return row;
}

// Returns the first text that applies, so an open request hides an older failure or refusal. An
// inactive call gets an untouched notice; an active call with nothing to report gets empty text
// but still has overVideo set.
DirectCallMediaNotice directCallMediaNotice(const DirectCallControlsInputs& in, const QString& peerName) {
    DirectCallMediaNotice notice;
    if (!in.active) return notice;
    notice.overVideo = in.showsVideo;
    const std::optional<DirectCallMediaState>& media = in.media;
    if (in.mediaUnconfirmedRequest) {
        notice.text = ptEn("Solicitação ainda não confirmada.", "Request not yet confirmed.");
    } else if (media && pendingTransition(*media)) {
        const DirectCallMediaTransition& transition = *media->transition;
        // The question is shown to the targeted user only while no operation runs. Once their
        // answer is being sent, the text changes to the waiting line, which the requester sees
        // from the start.
        if (transition.targetUserId == in.userId && !in.mediaOperationRunning) {
            const bool video = transition.targetMode == DirectCallMediaMode::video;
            notice.text = localization::UiLanguage::instance().english()
                              ? peerName + QStringLiteral(" wants to switch the call to ") +
                                    (video ? QStringLiteral("video") : QStringLiteral("voice"))
                              : peerName + QStringLiteral(" deseja mudar a chamada para ") +
                                    (video ? QStringLiteral("vídeo") : QStringLiteral("voz"));
        } else {
            notice.text = ptEn("Solicitação em andamento. Aguarde.", "Request in progress. Please wait.");
        }
    } else if (media && media->appliedMediaRevision < media->mediaRevision) {
        notice.text = ptEn("Aplicando mudança nos dois aparelhos…", "Applying the change on both devices…");
    } else if (in.mediaOperationRunning) {
        notice.text = ptEn("Solicitação em andamento. Aguarde.", "Request in progress. Please wait.");
    } else if (in.mediaFailure) {
        // A rejection is a definite answer, so the text says the change could not be made. Other
        // failures leave the outcome unknown and ask the user to check the state first.
        notice.text = *in.mediaFailure == CallMediaControlFailure::rejected
                          ? ptEn("Não foi possível realizar esta mudança agora.", "Couldn't make this change right now.")
                          : ptEn("Resposta não confirmada. Verifique o estado antes de tentar novamente.",
                                 "Response not confirmed. Check the call status before trying again.");
    } else if (media && media->transition &&
               media->transition->status == DirectCallMediaTransitionStatus::declined) {
        notice.text = ptEn("Mudança recusada. A chamada continua.", "Change declined. The call is still active.");
    }
    return notice;
}

// Takes the first character of at most the first two words, upper-cased: "ana maria silva" gives
// "AM", and "ana" gives "A". A blank name gives "C".
QString directCallInitials(const QString& name) {
    // Every white space splits, as it trims: a no-break or wide space between two words too.
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Skipping empty parts matters for a blank name: splitting an empty string would otherwise
    // yield one empty word instead of an empty list.
    const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    QString initials;
    for (qsizetype at = 0; at < words.size() && at < 2; ++at) {
        const QString& word = words[at];
        // The whole first character: half of a surrogate pair would draw as a broken glyph.
        const qsizetype length = word.size() > 1 && word[0].isHighSurrogate() && word[1].isLowSurrogate() ? 2 : 1;
        initials += word.left(length).toUpper();
    }
    return initials.isEmpty() ? QStringLiteral("C") : initials;
}

// Compares the name exactly, without trimming or ignoring case, so a name of spaces alone returns
// false and directCallInitials would give "C" for it.
bool directCallAvatarShowsPersonIcon(const QString& name) {
    return name.isEmpty() || name == QStringLiteral("Contacto");
}

}  // namespace trivalo::calls
