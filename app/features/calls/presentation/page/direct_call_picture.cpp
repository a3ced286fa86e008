/*
 * Turns one snapshot of call, device and session state into everything the full page and the
 * floating call show. deriveDirectCallPicture() works from top to bottom: it picks the call and
 * the peer, then flags such as active and mode, and only then texts, icons and actions, so a step
 * may rely on the fields set above it. The other functions place the desktop card, word errors, or
 * answer questions about a finished picture. Device states carry the id of their call and are
 * matched against the shown one before use. Nothing here keeps state between calls.
 */
#include "features/calls/presentation/page/direct_call_picture.h"

#include "core/theme/desktop_panes.h"
#include "features/calls/presentation/screen_share/call_screen_panel_runtime.h"

#include <algorithm>
#include <cmath>

namespace trivalo::calls {

namespace {

// Portuguese comes before English in the arguments, and both are read as UTF-8, which the accented
// letters need. Swapping the two texts would compile without complaint.
QString pick(bool english, const char* portuguese, const char* englishText) {
    return english ? QString::fromUtf8(englishText) : QString::fromUtf8(portuguese);
}

// What the page says while a call's lost connection is being re-established.
QString reconnectingText(bool english) { return pick(english, "Reconectando…", "Reconnecting…"); }

// The margin is kept above, below and to the right of the card; the two maxima limit only the card
// without video.
constexpr double paneMargin = 12;
constexpr double paneMaxWidth = 660;
constexpr double paneMaxHeight = 540;

// Only a missed call reads differently for the two sides: the caller sees an unanswered call, the
// callee a missed one. Ringing and accepted are not endings and give an empty text.
QString endedStatus(const DirectCallSession& call, const QString& userId, bool en) {
    switch (call.status) {
    case DirectCallStatus::ended:
        return pick(en, "Chamada encerrada", "Call ended");
    case DirectCallStatus::cancelled:
        return pick(en, "Chamada cancelada", "Call canceled");
    case DirectCallStatus::declined:
        return pick(en, "Chamada recusada", "Call declined");
    case DirectCallStatus::missed:
        return call.isCaller(userId) ? pick(en, "Chamada não atendida", "Unanswered call")
                                     : pick(en, "Chamada perdida", "Missed call");
    case DirectCallStatus::ringing:
    case DirectCallStatus::accepted:
        break;
    }
    return {};
}

}  // namespace

bool directCallBelongsToUser(const DirectCallSession& call, const QString& userId) {
    // An empty id is rejected before the participant check, so a call with a blank participant
    // field cannot match a user who is not signed in.
    return !userId.isEmpty() && call.isParticipant(userId);
}

// Gives the x position where the call pane begins, or 0 when the window is too small for a pane of
// its own. Callers use 0 as that sign, so a real start must never be 0.
double desktopCallPaneStart(double width, double height) {
    // Written as negated comparisons so that a NaN size, for which every comparison is false, also
    // ends up at 0. A height of 439 gives 0 however wide the window is.
    if (!(width >= theme::wideHomeWidth) || !(height >= 440)) return 0;
    return theme::conversationPaneWidth(width - theme::navigationRailWidth) + theme::navigationRailWidth + 1;
}

QRectF desktopCallPaneCard(double width, double height, bool showsVideo) {
    const double start = desktopCallPaneStart(width, height);
    // Without a pane the call takes the whole window, with no margin; negative sizes are raised to
    // 0.
    if (start == 0) return QRectF(0, 0, std::max(0.0, width), std::max(0.0, height));
    const double left = start;
    const double top = paneMargin;
    const double availableWidth = std::max(0.0, width - paneMargin - left);
    const double availableHeight = std::max(0.0, height - 2 * paneMargin);
    if (showsVideo) return QRectF(left, top, availableWidth, availableHeight);
    // Centres a limited card in the free area. With 1000 free and a window height of 800, the free
    // height is 776, so the card is 660 by 540, starts 170 to the right of the pane start and has
    // its top at 12 + 118 = 130.
    const double cardWidth = std::min(paneMaxWidth, availableWidth);
    const double cardHeight = std::min(paneMaxHeight, availableHeight);
    return QRectF(left + (availableWidth - cardWidth) / 2, top + (availableHeight - cardHeight) / 2, cardWidth,
                  cardHeight);
}

QString directCallErrorMessage(DirectCallErrorKind kind, bool en) {
    switch (kind) {
    case DirectCallErrorKind::busy:
        return pick(en, "Esta pessoa está noutra chamada.", "This person is on another call.");
    case DirectCallErrorKind::pausedByCurrentUser:
        return pick(en, "A conexão está pausada. Retome-a antes de ligar.",
                    "The connection is paused. Resume it before calling.");
    case DirectCallErrorKind::unavailable:
        return pick(en, "Não foi possível iniciar a chamada.", "Couldn't start the call.");
    case DirectCallErrorKind::network:
        return pick(en, "Sem ligação. Tente novamente.", "No connection. Try again.");
    case DirectCallErrorKind::authentication:
        return pick(en, "A sessão terminou. Entre novamente.", "Your session ended. Sign in again.");
    case DirectCallErrorKind::forbidden:
        return pick(en, "Esta chamada não está disponível.", "This call is unavailable.");
    case DirectCallErrorKind::invalidState:
    case DirectCallErrorKind::revisionConflict:
        return pick(en, "O estado da chamada mudou. Tente novamente.", "The call status changed. Try again.");
    case DirectCallErrorKind::idempotencyConflict:
        return pick(en, "Não foi possível retomar esta tentativa.", "Couldn't resume this call attempt.");
    // These kinds give the person nothing specific to act on, so they share the general sentence
    // after the switch. A value outside the list ends there as well.
    case DirectCallErrorKind::notFound:
    case DirectCallErrorKind::selfNotAllowed:
    case DirectCallErrorKind::invalidKind:
    case DirectCallErrorKind::invalidResponse:
    case DirectCallErrorKind::unknown:
        break;
    }
    return pick(en, "Não foi possível concluir a operação.", "Couldn't complete the action.");
}

QString DirectCallPicture::remotePhase() const {
    return showsRemoteVideo ? toName(remoteVideo.phaseValue()) : QStringLiteral("unavailable");
}

// The renderer is given out only once the video is attached; before that the caller gets null and
// has to draw something else. The pointer is borrowed.
quorvel::RTCVideoRenderer* DirectCallPicture::remoteRenderer() const {
    return showsRemoteVideo && remoteVideo.phaseValue() == CallRemoteVideoPresentationPhase::attached
               ? remoteVideo.renderer()
               : nullptr;
}

QString DirectCallPicture::localPhase() const {
    return showsLocalVideo ? toName(localVideo.phase) : QStringLiteral("unavailable");
}

quorvel::RTCVideoRenderer* DirectCallPicture::localRenderer() const {
    // A borrowed pointer into the picture's localVideo. Keep the picture, or another owner of the
    // renderer, for as long as the pointer is in use.
    return showsLocalVideo && localVideo.showsPreview() ? localVideo.renderer.get() : nullptr;
}

QString DirectCallPicture::localFacing() const {
    // Empty means that the direction is unknown, which differs from the back camera. The value is
    // set only when the preview shows the camera's own renderer.
    if (!cameraFacing) return {};
    return *cameraFacing == CallLocalVideoCameraFacing::front ? QStringLiteral("front") : QStringLiteral("back");
}

// With the screen action already in the toolbar the panel only has to show the details; otherwise
// it has to carry the action as well.
int DirectCallPicture::screenPanelSlot() const {
    return screenActionInToolbar ? CallScreenPanelSlot::Details : CallScreenPanelSlot::Full;
}

// True only for the person the change is addressed to. The one who asked for it also has a pending
// transition but has nothing to answer.
bool DirectCallPicture::pendingTransitionForUser() const {
    return media && media->transition && media->transition->status == DirectCallMediaTransitionStatus::pending &&
           userId && media->transition->targetUserId == *userId;
}

// A pure function of its input: the same snapshot gives the same picture. On an early return some
// fields may already be filled, so readers have to check empty before using the rest.
DirectCallPicture deriveDirectCallPicture(const DirectCallPictureInputs& in) {
    DirectCallPicture p;
    const bool en = in.english;
    // 1. Nothing to show without a controller, its state or a signed-in user.
    if (!in.hasController || !in.state || !in.userId || in.userId->isEmpty()) return p;
    const DirectCallState& state = *in.state;
    const QString& userId = *in.userId;

    // 2. The shown call: the current one, else a terminal one nobody replaced.
    p.userId = in.userId;
    p.session = in.session;
    p.currentCall = state.call;
    p.startIntent = in.startIntent;
    std::optional<DirectCallSession> terminal;
    // A new start intent outranks the last ended call. If call A has ended and the person is
    // already dialling again, the page shows the new attempt and not the end of A.
    if (!state.call && !in.startIntent && state.lastTerminalCall && state.lastTerminalCall->isTerminal())
        terminal = state.lastTerminalCall;
    p.shownCall = state.call ? state.call : terminal;
    p.showsEnd = terminal.has_value();

    // 3. The peer; a call of somebody else shows nothing at all.
    if (p.shownCall) {
        if (!directCallBelongsToUser(*p.shownCall, userId)) return p;
        // The peer is the other side: for the caller it is the callee, and for anyone else who
        // passed the check above it is the caller.
        p.peerUserId = p.shownCall->isCaller(userId) ? p.shownCall->calleeUserId : p.shownCall->callerUserId;
    } else if (in.startIntent) {
        p.peerUserId = in.startIntent->peerUserId;
    }
    // Past this point the page has something to show, even if it is only a start attempt without a
    // call or a known peer.
    p.empty = false;

    // 4-5. Lookup and identity.
    if (p.shownCall && p.shownCall->isCallee(userId) && in.remoteServices) p.lookupCallId = p.shownCall->callId;
    // The identity must be that of the present peer. One left over from the previous call has
    // another user id, so the neutral name is shown instead of the wrong person's.
    const bool named = p.peerUserId && in.identity.hasName && in.identity.userId == *p.peerUserId;
    p.hasName = named;
    p.peerName = named ? in.identity.displayName : pick(en, "Contacto", "Contact");
    // The avatar needs the matching user id but no known name, so a picture can appear beside the
    // neutral name.
    if (named || (p.peerUserId && in.identity.userId == *p.peerUserId)) p.avatarUrl = in.identity.avatarUrl;

    // 6-8.
    p.kind = p.shownCall ? p.shownCall->kind : in.startIntent ? in.startIntent->kind : DirectCallKind::voice;
    p.lastError = state.error;
    p.busy = state.operation.has_value();
    const bool ringing = p.shownCall && p.shownCall->status == DirectCallStatus::ringing;
    // The ringing flag already implies a shown call, which is why the pointer can be used without
    // another check in these two lines.
    p.incomingRinging = ringing && p.shownCall->isCallee(userId);
    p.outgoingRinging = ringing && p.shownCall->isCaller(userId);
    p.accepted = p.shownCall && p.shownCall->status == DirectCallStatus::accepted;

    // 9-10.
    if (p.accepted && in.session) p.captureFailure = in.captureFailure;
    // Stricter than accepted: a capture failure keeps the call accepted but not active. This turns
    // off the media controls, device buttons, video and duration below in one place.
    p.active = p.accepted && !p.showsEnd && !p.captureFailure;

    // 11. The watchdog counts only for the very call and revision shown.
    if (p.active && in.establishmentCallId && *in.establishmentCallId == p.shownCall->callId &&
        in.establishmentCallRevision == p.shownCall->revision) {
        // If the watchdog reported revision 3 while the shown call is at revision 4, both fields
        // keep their defaults and no delay notice appears.
        p.establishment = in.establishment;
        p.reestablishing = in.establishmentReestablishing;
    }
    // The delay notices come first because they tell the person what they can do; the plain
    // reconnecting text fills in only while neither delay applies.
    if (p.establishment == DirectCallEstablishmentSignal::delayedPreparation)
        p.establishmentNotice = pick(en, "A preparação da chamada está demorando. Você pode aguardar ou encerrar.",
                                     "This call is taking a while to connect. You can wait or end the call.");
    else if (p.establishment == DirectCallEstablishmentSignal::delayedInbound)
        p.establishmentNotice =
            pick(en, "Ainda não foi possível confirmar o recebimento de áudio ou vídeo. Você pode aguardar ou encerrar.",
                 "We haven't received audio or video yet. You can wait or end the call.");
    else if (p.reestablishing)
        // Until the wait counts as delayed, the lost connection itself is the news.
        p.establishmentNotice = reconnectingText(en);

    // 12-13.
    if (state.media && p.shownCall && state.media->callId == p.shownCall->callId) p.media = state.media;
    p.mode = p.media ? p.media->mediaMode
                     : (p.kind == DirectCallKind::video ? DirectCallMediaMode::video : DirectCallMediaMode::audio);
    p.hasMediaControls = p.active && p.media && in.hasMediaControls;
    // Otherwise mediaControls keeps its default value, so the later tests of its operation,
    // pending and failure fields need no separate check of hasMediaControls.
    if (p.hasMediaControls) p.mediaControls = in.mediaControls;

    // 14.
    const QString shownId = p.callId();
    // Device states are copied as they are, whichever call they belong to. The availability and
    // visibility flags below compare the ids.
    p.mute = in.mute;
    p.speakerphone = in.speakerphone;
    p.camera = in.camera;
    p.localVideo = in.localVideo;
    p.remoteVideo = in.remoteVideo;
    // Offered on every active call: before the microphone is attached a change waits in the mute
    // controller for it, so the person can close the microphone while the other side connects.
    p.microphoneAvailable = p.active && p.shownCall;
    // The speakerphone state must name the shown call and be both available and supported, so a
    // state left from an earlier call does not offer the button.
    p.speakerAvailable = p.active && p.shownCall && in.speakerphone.callId == shownId &&
                         in.speakerphone.available && in.speakerphone.supported;

    // 15-16.
    p.mobile = in.platform == theme::TargetPlatform::android || in.platform == theme::TargetPlatform::iOS;
    p.windows = in.platform == theme::TargetPlatform::windows;
    const bool localAttached = p.shownCall && in.localVideo.callId == shownId &&
                               in.localVideo.phase == CallLocalVideoPresentationPhase::attached &&
                               in.localVideo.renderer;
    // Switching waits until no media change is running or pending, because the change may replace
    // the very camera track being switched. It also needs an attached local preview and a camera
    // state of the same call.
    p.cameraSwitchAvailable = p.mobile && p.active && p.mode == DirectCallMediaMode::video &&
                              !p.mediaChangeApplying() && !p.mediaControls.operation && !p.mediaControls.pending &&
                              localAttached && in.camera.callId == shownId && in.camera.available;
    // The direction is taken over only if the preview and the camera state refer to the same
    // renderer object. Otherwise front or back would describe a different image from the one on
    // screen.
    if (localAttached && in.localVideo.renderer.get() == in.camera.viewRenderer.data()) p.cameraFacing = in.camera.facing;

    // 17-18.
    p.videoActive = p.active && p.mode == DirectCallMediaMode::video;
    p.windowsActive = p.windows && p.active;
    // Screen sharing counts only for an active call with the same id. Everything derived from it
    // below, such as the expanded view and the panel action, disappears when the call ends.
    if (p.active && in.screenShare && in.screenShare->callId == shownId) p.screenShare = in.screenShare;
    p.screenExpanded = p.screenShare && p.screenShare->expanded;
    // An expanded shared screen counts as video for the layout, so even a voice call then gets the
    // large area.
    p.showsVideo = p.videoActive || p.screenExpanded;
    // On Windows any active call has the toolbar action, on mobile only a video call. A voice call
    // on a phone shows it through the panel instead.
    p.screenActionInToolbar = p.windowsActive || (p.mobile && p.videoActive);
    p.screenToolbarAction = p.screenActionInToolbar && p.screenShare && p.screenShare->toolbarAction;

    // Layout fields (the duration first: the status icon depends on it).
    p.layoutKey = p.shownCall ? QStringLiteral("call-layout-") + shownId : QStringLiteral("call-layout-pending");
    if (p.shownCall && p.shownCall->acceptedAt) p.acceptedAtMs = p.shownCall->acceptedAt->millisecondsSinceEpoch();
    // active implies a shown call, so acceptedAt can be read directly. Accepted calls without an
    // acceptance time show no duration.
    p.showsDuration = (p.mobile || p.windows) && p.active && p.shownCall->acceptedAt.has_value();
    if (p.showsDuration) p.durationKey = QStringLiteral("direct-call-duration-") + shownId;
    p.audioOutputPlaceholder = p.accepted && !p.showsEnd && p.shownCall && in.session;
    p.progress = p.busy && !p.showsEnd;
    // The two actions cannot compete: a reply needs a ringing call, while screenShare is set only
    // for an active and therefore accepted one.
    if (p.incomingRinging && in.session)
        p.secondaryAction = DirectCallSecondaryAction::replyWithMessage;
    else if (p.screenShare)
        p.secondaryAction = DirectCallSecondaryAction::screenPanel;
    p.controlsRequired = p.screenShare && p.screenShare->needsVisibleControls;
    p.canMinimize = p.accepted && !p.showsEnd;
    // The bar gives way where the call view has its own toolbar: any active call on Windows, and
    // video calls on mobile.
    p.showsAppBar = !p.windowsActive && !(p.mobile && p.videoActive);
    p.automaticBack = !p.showsEnd;
    p.controlsInBottomBar = p.captureFailure.has_value();
    p.showsRemoteVideo = p.videoActive && in.remoteVideo.callId() == shownId;
    p.showsLocalVideo = p.videoActive && in.localVideo.callId == shownId;
    // Covers an attempt that has an intent but no call yet. Retry additionally needs an error, so
    // an attempt still in progress offers no retry.
    p.showsStartFailureActions = !p.showsEnd && !state.call && in.startIntent.has_value();
    p.offersRetry = p.showsStartFailureActions && p.lastError.has_value();

    // Status.
    if (p.showsEnd)
        p.statusText = endedStatus(*p.shownCall, userId, en);
    else if (p.outgoingRinging)
        p.statusText = pick(en, "A chamar…", "Ringing…");
    else if (p.incomingRinging)
        p.statusText = p.kind == DirectCallKind::video ? pick(en, "Chamada de vídeo recebida", "Incoming video call")
                                                       : pick(en, "Chamada de voz recebida", "Incoming voice call");
    else if (p.captureFailure)
        p.statusText = pick(en, "Falha ao iniciar a chamada", "Couldn't start the call");
    else if (p.accepted)
        p.statusText = pick(en, "Chamada aceite", "Call accepted");
    else
        p.statusText = pick(en, "A iniciar chamada…", "Starting call…");
    p.statusIcon = p.showsDuration                     ? DirectCallStatusIcon::clock
                   : p.kind == DirectCallKind::video ? DirectCallStatusIcon::video
                                                     : DirectCallStatusIcon::phone;

    // Before acceptance the title follows the kind of call, afterwards the current mode. A voice
    // call that has switched to video is therefore titled as a video call although its kind is
    // still voice.
    const bool videoTitle = (p.accepted && p.mode != DirectCallMediaMode::audio) ||
                            (!p.accepted && p.kind == DirectCallKind::video);
    p.title = videoTitle ? pick(en, "Chamada de vídeo", "Video call") : pick(en, "Chamada de voz", "Voice call");

    // Error line, never over the end.
    if (!p.showsEnd) {
        // An unconfirmed end replaces the general network message, since it says what is still
        // open. An error of another kind is more specific and keeps its own text.
        if (p.accepted && state.hasUnconfirmedEnd() &&
            (!p.lastError || p.lastError->kind() == DirectCallErrorKind::network))
            p.errorLine = pick(en, "Não foi possível confirmar o encerramento. Tente novamente.",
                               "Couldn't confirm that the call ended. Try again.");
        else if (p.lastError)
            p.errorLine = directCallErrorMessage(p.lastError->kind(), en);
        else if (p.captureFailure == CallLocalCaptureFailure::microphone)
            p.errorLine = pick(en,
                               "Não foi possível iniciar o microfone. Confira a entrada de áudio e a permissão do "
                               "Trivalo. Depois, encerre e tente novamente.",
                               "Couldn't start the microphone. Check the audio input and the app's microphone "
                               "permission, then end the call and try again.");
        else if (p.captureFailure == CallLocalCaptureFailure::camera)
            p.errorLine = pick(en,
                               "Não foi possível iniciar a câmera. Confira se ela está disponível e se Trivalo tem "
                               "permissão para usá-la. Depois, encerre e tente novamente.",
                               "Couldn't start the camera. Check that the camera is available and that the app has "
                               "permission to use it, then end the call and try again.");
    }
    // One notice is shown at a time, and an error displaces the message about a slow or lost
    // connection.
    if (!p.errorLine.isEmpty()) {
        p.noticeText = p.errorLine;
        p.noticeIsError = true;
    } else if (!p.establishmentNotice.isEmpty()) {
        p.noticeText = p.establishmentNotice;
        p.noticeOnVideo = p.showsVideo && !p.mobile && !p.windowsActive;
    }
    // Any open establishment notice means that media is still awaited. Only when media is being
    // received does the text speak of a missing image.
    if (!p.establishmentNotice.isEmpty() || p.reestablishing)
        p.remoteStatus = pick(en, "Aguardando mídia", "Waiting for media");
    else if (p.establishment == DirectCallEstablishmentSignal::receiving)
        p.remoteStatus = pick(en, "Sem imagem da outra pessoa", "No video from the other person");

    // Floating form.
    p.floatingShown = p.accepted && !p.showsEnd;
    // Unlike the full page's, the compact duration asks for no active call and no platform.
    p.floatingShowsDuration = p.floatingShown && p.shownCall->acceptedAt.has_value();
    const bool screenCanRespond = p.screenShare && p.screenShare->canRespond;
    // Requests that the person must answer come first, then problems to look at on the full page,
    // and reconnecting last. A mere delay gives the compact form no notice.
    if (p.pendingTransitionForUser() || screenCanRespond)
        p.floatingNotice = pick(en, "Ver solicitação", "View request");
    else if (!p.errorLine.isEmpty() || p.mediaControls.pending || p.mediaControls.failure || p.controlsRequired)
        p.floatingNotice = pick(en, "Revisar chamada", "Review call");
    else if (p.reestablishing)
        p.floatingNotice = reconnectingText(en);
    // Unlike pendingTransitionForUser(), this counts a pending change from either side, so the
    // person who asked for video is not offered the same switch again.
    const bool transitionPending =
        p.media && p.media->transition && p.media->transition->status == DirectCallMediaTransitionStatus::pending;
    const bool offersVideo = p.active && p.hasMediaControls && p.mode == DirectCallMediaMode::audio &&
                             !transitionPending && !p.mediaChangeApplying() && !p.mediaControls.pending;
    // The branches go from the most direct action to the most general. On a phone in a video call
    // with its own preview attached the button switches cameras; on Windows the same call opens
    // the video controls, since camera switching needs a mobile platform.
    if (offersVideo) {
        p.floatingCamera = DirectCallFloatingCamera::switchToVideo;
        p.floatingCameraLabel = pick(en, "Mudar para vídeo", "Switch to video");
        // A running operation disables the button but leaves its label in place, so the control
        // does not jump while the request is under way.
        p.floatingCameraEnabled = !p.busy && !p.mediaControls.operation;
    } else if (p.cameraSwitchAvailable) {
        p.floatingCamera = DirectCallFloatingCamera::switchCamera;
        p.floatingCameraLabel = pick(en, "Alternar câmera", "Switch camera");
        p.floatingCameraEnabled = !p.busy && !in.camera.switching;
    } else if (p.videoActive) {
        p.floatingCamera = DirectCallFloatingCamera::openVideoControls;
        p.floatingCameraLabel = pick(en, "Abrir controles de vídeo", "Open video controls");
        p.floatingCameraEnabled = true;
    }
    // A shared screen that has been expanded wins over the other person's camera image. If neither
    // is there, floatingVideo keeps its default.
    if (p.screenExpanded)
        p.floatingVideo = DirectCallFloatingVideo::screen;
    else if (p.videoActive && in.remoteVideo.phaseValue() == CallRemoteVideoPresentationPhase::attached &&
             in.remoteVideo.renderer() && in.remoteVideo.callId() == shownId)
        p.floatingVideo = DirectCallFloatingVideo::remote;
    // Availability and enablement are separate: the microphone button stays visible during an
    // operation or a change of its own state, but takes no press.
    p.microphoneToggleEnabled = p.microphoneAvailable && !p.busy && !p.microphoneChanging();
    return p;
}

// Decides what the back gesture means. Minimising comes before any question, so an accepted call
// continues in the background if the caller supplied a way to minimise; otherwise the same call
// leads to the question whether to end it.
DirectCallBackAction directCallBackAction(const DirectCallPicture& picture, bool minimizeGiven) {
    // Nothing on the page, an ended call or a bare start attempt needs no decision here. The
    // answer differs from nothing, which is given for a shown call that offers none of the three
    // steps.
    if (picture.empty || picture.showsEnd || !picture.shownCall || !picture.userId) return DirectCallBackAction::ignore;
    if (minimizeGiven && picture.canMinimize) return DirectCallBackAction::minimize;
    const DirectCallSession& call = *picture.shownCall;
    if (call.canCancel(*picture.userId)) return DirectCallBackAction::confirmCancel;
    // Whoever could still accept the call is asked whether to decline it, so going back never
    // rejects an incoming call without a question.
    if (call.canAccept(*picture.userId)) return DirectCallBackAction::confirmDecline;
    if (call.canEnd(*picture.userId)) return DirectCallBackAction::confirmEnd;
    return DirectCallBackAction::nothing;
}

}  // namespace trivalo::calls
