#pragma once

#include "core/session/auth_state.h"
#include "core/theme/trivalo_ui_palette.h"
#include "features/calls/application/call_media_controls.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_local_audio_mute_controller.h"
#include "features/calls/data/call_local_capture_failure.h"
#include "features/calls/data/call_local_speakerphone.h"
#include "features/calls/data/call_local_video_camera_controller.h"
#include "features/calls/data/call_local_video_presentation.h"
#include "features/calls/domain/direct_call_media_state.h"
#include "features/calls/domain/direct_call_state.h"
#include "features/calls/presentation/call_remote_video_presentation.h"

#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

// One picture of a one-to-one call, derived from everything the call page watches: who, which
// state, which texts, which layout pieces. The page and its controls draw only from it, so every
// rule here is reachable from a test without a window.
namespace trivalo::calls {

// True when `userId` placed or received `call`. A call record of anybody else can reach the
// controller (a stale read across a sign-in): the page and the call route show nothing for it.
bool directCallBelongsToUser(const DirectCallSession& call, const QString& userId);

// Where the desktop call pane starts: past the home's navigation rail and conversation list when
// the space is at least 840 x 440, else 0 (the pane covers everything).
double desktopCallPaneStart(double width, double height);

// The desktop call pane's card inside a space of `width` x `height`: the whole space when the
// pane start is 0; otherwise inset by the start at the start edge and 12 elsewhere, filling that
// while video shows, else at most 660 x 540 centred in it.
QRectF desktopCallPaneCard(double width, double height, bool showsVideo);

// What the media-establishment watchdog says of the watched call, as far as the page cares.
enum class DirectCallEstablishmentSignal { none, delayedPreparation, delayedInbound, receiving };

// Who the other participant is, as resolved for the page.
struct DirectCallPictureIdentity {
    QString userId;
    // Never empty: the trimmed name or the neutral fallback.
    QString displayName;
    bool hasName = false;
    std::optional<QString> avatarUrl;
    friend bool operator==(const DirectCallPictureIdentity&, const DirectCallPictureIdentity&) = default;
};

// The session's screen-share runtime as the page reads it: absent while it presents no sharing
// controller.
struct DirectCallScreenShareInputs {
    // The call id the sharing belongs to.
    QString callId;
    bool expanded = false;
    bool needsVisibleControls = false;
    bool canRespond = false;
    bool hasFrame = false;
    // The toolbar may hold its action (the panel's own rule).
    bool toolbarAction = false;
    // The shared screen's renderer while a frame is shown.
    quorvel::RTCVideoRenderer* renderer = nullptr;
    friend bool operator==(const DirectCallScreenShareInputs&, const DirectCallScreenShareInputs&) = default;
};

struct DirectCallPictureInputs {
    bool hasController = false;
    std::optional<DirectCallState> state;
    std::optional<DirectCallStartIntent> startIntent;
    // The signed-in user id and session identity (none when signed out).
    std::optional<QString> userId;
    std::optional<auth::AuthenticatedSessionIdentity> session;
    CallLocalAudioMuteState mute;
    CallLocalSpeakerphoneState speakerphone;
    CallLocalVideoPresentationState localVideo;
    CallLocalVideoCameraState camera;
    CallRemoteVideoPresentationState remoteVideo;
    // Read by the page only for an accepted call.
    std::optional<CallLocalCaptureFailure> captureFailure;
    // The watchdog's watched call (id, revision) and what it says of it.
    std::optional<QString> establishmentCallId;
    std::int64_t establishmentCallRevision = 0;
    DirectCallEstablishmentSignal establishment = DirectCallEstablishmentSignal::none;
    // The watchdog waits again for media that had arrived: the connection is being re-established.
    bool establishmentReestablishing = false;
    bool hasMediaControls = false;
    CallMediaControlState mediaControls;
    // Resolved by the page (its cache and lookups); ignored without a peer.
    DirectCallPictureIdentity identity;
    theme::TargetPlatform platform = theme::TargetPlatform::windows;
    // The app uses the server's services.
    bool remoteServices = true;
    std::optional<DirectCallScreenShareInputs> screenShare;
    bool english = false;
};

enum class DirectCallStatusIcon { clock, video, phone };
enum class DirectCallSecondaryAction { none, replyWithMessage, screenPanel };
enum class DirectCallFloatingCamera { none, switchToVideo, switchCamera, openVideoControls };
enum class DirectCallFloatingVideo { none, screen, remote };
// What a back request on the route does, given the picture and whether the page can minimize.
enum class DirectCallBackAction { ignore, minimize, confirmCancel, confirmDecline, confirmEnd, nothing };

class DirectCallPicture {
    Q_GADGET
    QML_VALUE_TYPE(directCallPicture)
    Q_PROPERTY(bool empty MEMBER empty CONSTANT)
    Q_PROPERTY(bool showsEnd MEMBER showsEnd CONSTANT)
    Q_PROPERTY(bool hasShownCall READ hasShownCall CONSTANT)
    Q_PROPERTY(QString callId READ callId CONSTANT)
    Q_PROPERTY(QString peerName MEMBER peerName CONSTANT)
    Q_PROPERTY(bool hasName MEMBER hasName CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrlText CONSTANT)
    Q_PROPERTY(bool hasAvatar READ hasAvatar CONSTANT)
    Q_PROPERTY(bool busy MEMBER busy CONSTANT)
    Q_PROPERTY(bool incomingRinging MEMBER incomingRinging CONSTANT)
    Q_PROPERTY(bool outgoingRinging MEMBER outgoingRinging CONSTANT)
    Q_PROPERTY(bool accepted MEMBER accepted CONSTANT)
    Q_PROPERTY(bool captureFailed READ captureFailed CONSTANT)
    Q_PROPERTY(bool active MEMBER active CONSTANT)
    Q_PROPERTY(bool mobile MEMBER mobile CONSTANT)
    Q_PROPERTY(bool windows MEMBER windows CONSTANT)
    Q_PROPERTY(bool videoActive MEMBER videoActive CONSTANT)
    Q_PROPERTY(bool windowsActive MEMBER windowsActive CONSTANT)
    Q_PROPERTY(bool showsVideo MEMBER showsVideo CONSTANT)
    Q_PROPERTY(bool screenActionInToolbar MEMBER screenActionInToolbar CONSTANT)
    Q_PROPERTY(bool screenExpanded MEMBER screenExpanded CONSTANT)
    Q_PROPERTY(bool screenToolbarAction MEMBER screenToolbarAction CONSTANT)
    Q_PROPERTY(int screenPanelSlot READ screenPanelSlot CONSTANT)
    Q_PROPERTY(bool screenPanelThumbnail READ screenPanelThumbnail CONSTANT)
    Q_PROPERTY(bool screenStageThumbnail READ screenStageThumbnail CONSTANT)
    Q_PROPERTY(trivalo::quorvel::RTCVideoRenderer* screenRenderer READ screenRenderer CONSTANT)
    Q_PROPERTY(QString statusText MEMBER statusText CONSTANT)
    Q_PROPERTY(int statusIcon READ statusIconValue CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString errorLine MEMBER errorLine CONSTANT)
    Q_PROPERTY(bool reestablishing MEMBER reestablishing CONSTANT)
    Q_PROPERTY(QString establishmentNotice MEMBER establishmentNotice CONSTANT)
    Q_PROPERTY(QString noticeText MEMBER noticeText CONSTANT)
    Q_PROPERTY(bool noticeIsError MEMBER noticeIsError CONSTANT)
    Q_PROPERTY(bool noticeOnVideo MEMBER noticeOnVideo CONSTANT)
    Q_PROPERTY(QString remoteStatus MEMBER remoteStatus CONSTANT)
    Q_PROPERTY(QString layoutKey MEMBER layoutKey CONSTANT)
    Q_PROPERTY(bool audioOutputPlaceholder MEMBER audioOutputPlaceholder CONSTANT)
    Q_PROPERTY(bool progress MEMBER progress CONSTANT)
    Q_PROPERTY(bool showsDuration MEMBER showsDuration CONSTANT)
    Q_PROPERTY(QString durationKey MEMBER durationKey CONSTANT)
    Q_PROPERTY(double acceptedAtMs READ acceptedAtMsValue CONSTANT)
    Q_PROPERTY(int secondaryAction READ secondaryActionValue CONSTANT)
    Q_PROPERTY(bool controlsRequired MEMBER controlsRequired CONSTANT)
    Q_PROPERTY(bool canMinimize MEMBER canMinimize CONSTANT)
    Q_PROPERTY(bool showsAppBar MEMBER showsAppBar CONSTANT)
    Q_PROPERTY(bool automaticBack MEMBER automaticBack CONSTANT)
    Q_PROPERTY(bool controlsInBottomBar MEMBER controlsInBottomBar CONSTANT)
    Q_PROPERTY(bool showsRemoteVideo MEMBER showsRemoteVideo CONSTANT)
    Q_PROPERTY(bool showsLocalVideo MEMBER showsLocalVideo CONSTANT)
    Q_PROPERTY(bool floatingShown MEMBER floatingShown CONSTANT)
    Q_PROPERTY(bool floatingShowsDuration MEMBER floatingShowsDuration CONSTANT)
    Q_PROPERTY(QString floatingNotice MEMBER floatingNotice CONSTANT)
    Q_PROPERTY(int floatingCamera READ floatingCameraValue CONSTANT)
    Q_PROPERTY(QString floatingCameraLabel MEMBER floatingCameraLabel CONSTANT)
    Q_PROPERTY(bool floatingCameraEnabled MEMBER floatingCameraEnabled CONSTANT)
    Q_PROPERTY(int floatingVideo READ floatingVideoValue CONSTANT)
    Q_PROPERTY(bool microphoneMuted READ microphoneMuted CONSTANT)
    Q_PROPERTY(bool microphoneToggleEnabled MEMBER microphoneToggleEnabled CONSTANT)
    Q_PROPERTY(bool endEnabled READ endEnabled CONSTANT)
    Q_PROPERTY(bool hasStartIntent READ hasStartIntent CONSTANT)
    Q_PROPERTY(bool showsStartFailureActions MEMBER showsStartFailureActions CONSTANT)
    Q_PROPERTY(bool offersRetry MEMBER offersRetry CONSTANT)
    Q_PROPERTY(QString remotePhase READ remotePhase CONSTANT)
    Q_PROPERTY(trivalo::quorvel::RTCVideoRenderer* remoteRenderer READ remoteRenderer CONSTANT)
    Q_PROPERTY(QString localPhase READ localPhase CONSTANT)
    Q_PROPERTY(trivalo::quorvel::RTCVideoRenderer* localRenderer READ localRenderer CONSTANT)
    Q_PROPERTY(QString localFacing READ localFacing CONSTANT)

public:
    // ---- what was derived (steps of the picture, in order) ------------------------------------
    // Without a controller, its state or a signed-in user, or for a call of somebody else.
    bool empty = true;
    std::optional<QString> userId;
    std::optional<auth::AuthenticatedSessionIdentity> session;
    std::optional<DirectCallSession> currentCall;
    std::optional<DirectCallSession> shownCall;
    std::optional<DirectCallStartIntent> startIntent;
    bool showsEnd = false;
    std::optional<QString> peerUserId;
    std::optional<QString> lookupCallId;
    QString peerName;
    bool hasName = false;
    std::optional<QString> avatarUrl;
    DirectCallKind kind = DirectCallKind::voice;
    std::optional<DirectCallException> lastError;
    bool busy = false;
    bool incomingRinging = false;
    bool outgoingRinging = false;
    bool accepted = false;
    std::optional<CallLocalCaptureFailure> captureFailure;
    bool active = false;
    DirectCallEstablishmentSignal establishment = DirectCallEstablishmentSignal::none;
    // The sound and picture that had come are gone while the connection is re-established.
    bool reestablishing = false;
    QString establishmentNotice;
    std::optional<DirectCallMediaState> media;
    DirectCallMediaMode mode = DirectCallMediaMode::audio;
    bool hasMediaControls = false;
    CallMediaControlState mediaControls;
    bool microphoneAvailable = false;
    bool speakerAvailable = false;
    bool mobile = false;
    bool windows = false;
    bool cameraSwitchAvailable = false;
    std::optional<CallLocalVideoCameraFacing> cameraFacing;
    bool videoActive = false;
    bool windowsActive = false;
    std::optional<DirectCallScreenShareInputs> screenShare;
    bool screenExpanded = false;
    bool showsVideo = false;
    bool screenActionInToolbar = false;
    // The toolbar holds the shared screen's action.
    bool screenToolbarAction = false;
    // The device states as watched, for the controls.
    CallLocalAudioMuteState mute;
    CallLocalSpeakerphoneState speakerphone;
    CallLocalVideoCameraState camera;
    CallLocalVideoPresentationState localVideo;
    CallRemoteVideoPresentationState remoteVideo;

    // ---- texts (in the UI language of the inputs) -----------------------------------------------
    QString statusText;
    DirectCallStatusIcon statusIcon = DirectCallStatusIcon::phone;
    QString title;
    // Empty: none. Keyed "direct-call-error".
    QString errorLine;
    // The notice slot: the error line, else the establishment notice, else empty.
    QString noticeText;
    bool noticeIsError = false;
    // The establishment notice is drawn white over the video.
    bool noticeOnVideo = false;
    // The video stage's caption; empty: none.
    QString remoteStatus;

    // ---- the production layout's fields ---------------------------------------------------------
    QString layoutKey;
    bool audioOutputPlaceholder = false;
    bool progress = false;
    bool showsDuration = false;
    QString durationKey;
    qint64 acceptedAtMs = 0;
    DirectCallSecondaryAction secondaryAction = DirectCallSecondaryAction::none;
    bool controlsRequired = false;
    // Accepted and not showing the end: the layout gets the page's minimize action.
    bool canMinimize = false;
    bool showsAppBar = false;
    // The toolkit's own back button may show.
    bool automaticBack = false;
    // A capture failure moves the controls into a bottom bar.
    bool controlsInBottomBar = false;
    // The stage shows these presentations (else the unavailable one).
    bool showsRemoteVideo = false;
    bool showsLocalVideo = false;
    // No current call but a start intent: the retry/leave actions replace the controls.
    bool showsStartFailureActions = false;
    bool offersRetry = false;

    // ---- the floating form ----------------------------------------------------------------------
    // An accepted shown call (the page also needs a restore action).
    bool floatingShown = false;
    // The compact duration: whenever the call has an accepted-at time (acceptedAtMs).
    bool floatingShowsDuration = false;
    QString floatingNotice;
    DirectCallFloatingCamera floatingCamera = DirectCallFloatingCamera::none;
    QString floatingCameraLabel;
    bool floatingCameraEnabled = false;
    DirectCallFloatingVideo floatingVideo = DirectCallFloatingVideo::none;
    bool microphoneToggleEnabled = false;

    bool hasShownCall() const { return shownCall.has_value(); }
    QString callId() const { return shownCall ? shownCall->callId : QString(); }
    QString avatarUrlText() const { return avatarUrl.value_or(QString()); }
    bool hasAvatar() const { return avatarUrl.has_value() && !avatarUrl->isEmpty(); }
    bool captureFailed() const { return captureFailure.has_value(); }
    int statusIconValue() const { return static_cast<int>(statusIcon); }
    int secondaryActionValue() const { return static_cast<int>(secondaryAction); }
    int floatingCameraValue() const { return static_cast<int>(floatingCamera); }
    int floatingVideoValue() const { return static_cast<int>(floatingVideo); }
    // The mute state counts only for the shown call.
    bool microphoneMuted() const { return mute.callId == callId() && mute.muted; }
    bool microphoneChanging() const { return mute.callId == callId() && mute.changing; }
    bool endEnabled() const { return !busy; }
    bool hasStartIntent() const { return startIntent.has_value(); }
    double acceptedAtMsValue() const { return static_cast<double>(acceptedAtMs); }
    // The video stage's presentations: this call's own, else the unavailable one.
    QString remotePhase() const;
    quorvel::RTCVideoRenderer* remoteRenderer() const;
    QString localPhase() const;
    quorvel::RTCVideoRenderer* localRenderer() const;
    // "front", "back" or "" (the local view's mirror follows it).
    QString localFacing() const;
    // A media change is still being applied on the devices.
    bool mediaChangeApplying() const { return media && media->appliedMediaRevision < media->mediaRevision; }
    // A transition is pending and aimed at the signed-in user.
    bool pendingTransitionForUser() const;
    // The screen-share panel's second place: the details slot beside a toolbar action, else the
    // full slot (a CallScreenPanelSlot value).
    int screenPanelSlot() const;
    // The panel draws its own thumbnail only where no video stage carries one.
    bool screenPanelThumbnail() const { return !showsVideo; }
    // The video stage's thumbnail: a frame is shown and the screen is not already large.
    bool screenStageThumbnail() const { return screenShare && screenShare->hasFrame && !screenExpanded; }
    quorvel::RTCVideoRenderer* screenRenderer() const { return screenShare ? screenShare->renderer : nullptr; }
};

DirectCallPicture deriveDirectCallPicture(const DirectCallPictureInputs& inputs);

// The text of an error kind, in the language asked for.
QString directCallErrorMessage(DirectCallErrorKind kind, bool english);

// What a back request does; `minimizeGiven` is whether the page holds a minimize action.
DirectCallBackAction directCallBackAction(const DirectCallPicture& picture, bool minimizeGiven);

}  // namespace trivalo::calls

Q_DECLARE_METATYPE(trivalo::calls::DirectCallPicture)
