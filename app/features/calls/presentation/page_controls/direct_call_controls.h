#pragma once

#include "core/theme/trivalo_ui_palette.h"
#include "features/calls/application/call_media_controls.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "features/calls/domain/direct_call_media_state.h"
#include "features/calls/domain/direct_call_records.h"

#include <QString>

#include <optional>
#include <vector>

// Which controls the call page offers in each state of the call, in which order and how each one
// looks, and the one notice that explains a running voice/video change. Everything here is a value
// computed from the page's picture of the call, so the rules are tested without a window.
namespace trivalo::calls {

// What the page knows when it builds its controls. The page fills it from its picture of the call.
struct DirectCallControlsInputs {
    theme::TargetPlatform platform = theme::TargetPlatform::windows;

    // The shown call (the current one, or the one whose end is shown).
    std::optional<QString> callId;
    // The controller's state has a live call (not only a start intent or an ended call).
    bool hasCurrentCall = false;
    bool accepted = false;
    bool showingEnd = false;
    bool ringingOut = false;
    bool ringingIn = false;
    // Accepted, not showing the end and no local capture failure.
    bool active = false;
    // The controller runs an operation.
    bool busy = false;
    bool videoActive = false;
    // Video active or an expanded shared screen.
    bool showsVideo = false;
    QString userId;

    // The media state of the shown call, and whether the session's media controls take part (only
    // while active with a media state; otherwise the neutral control state below).
    std::optional<DirectCallMediaState> media;
    bool hasMediaControls = false;
    bool mediaOperationRunning = false;
    std::optional<CallMediaControlFailure> mediaFailure;
    // The last request is still waiting for the server's state to confirm it.
    bool mediaUnconfirmedRequest = false;
    // The change being applied has stayed so long without converging that the page offers the
    // sync in place of nothing (the page keeps the time).
    bool mediaChangeStalled = false;

    bool microphoneAvailable = false;
    bool microphoneMuted = false;
    bool microphoneSwitching = false;

    bool speakerphoneAvailable = false;
    bool speakerphoneOn = false;
    bool speakerphoneSwitching = false;

    bool cameraSwitchAvailable = false;
    std::optional<CallLocalVideoCameraFacing> cameraFacing;
    bool cameraSwitching = false;

    // The page is in the Windows active layout: the audio-output control sits in the row.
    bool windowsActive = false;
    // The shared screen's action goes in the toolbar (the page's picture decides).
    bool screenToolbarAction = false;

    // A call being started without a server call, and the controller's last error.
    bool hasStartIntent = false;
    std::optional<DirectCallErrorKind> lastError;

    friend bool operator==(const DirectCallControlsInputs&, const DirectCallControlsInputs&) = default;
};

// Fills the media-control fields from the controls' own state.
void applyMediaControlState(DirectCallControlsInputs& inputs, const CallMediaControlState& state);

enum class DirectCallControlKind {
    action,          // a plain round action
    mute,            // the microphone
    speakerphone,    // mobile only
    cameraSwitch,    // mobile only
    audioOutput,     // the Windows audio-output control
    screenAction,    // the shared screen's toolbar action
    moreMenu,        // the "Mais" control and its menu
    startFailure,    // one of the two actions after a failed start
};
QString toName(DirectCallControlKind kind);

// The standard icon names the controls describe themselves with; the glyph set maps each to its
// glyph.
namespace callControlIcons {
inline const QString call = QStringLiteral("call");
inline const QString callEnd = QStringLiteral("callEnd");
inline const QString syncRounded = QStringLiteral("syncRounded");
inline const QString closeRounded = QStringLiteral("closeRounded");
inline const QString checkRounded = QStringLiteral("checkRounded");
inline const QString videocamOutlined = QStringLiteral("videocamOutlined");
inline const QString keyboardControlRounded = QStringLiteral("keyboardControlRounded");
inline const QString micOutlined = QStringLiteral("micOutlined");
inline const QString micOffOutlined = QStringLiteral("micOffOutlined");
inline const QString volumeUpOutlined = QStringLiteral("volumeUpOutlined");
inline const QString volumeDownOutlined = QStringLiteral("volumeDownOutlined");
inline const QString cameraswitchOutlined = QStringLiteral("cameraswitchOutlined");
inline const QString refresh = QStringLiteral("refresh");
inline const QString close = QStringLiteral("close");
}  // namespace callControlIcons

// One control of the row, as the dock's action draws it.
struct DirectCallControl {
    DirectCallControlKind kind = DirectCallControlKind::action;
    // The action key (also the row's id): "end-call", "toggle-local-microphone",
    // "windows-audio-output-<call id>", "screen-action-<call id>", "call-more-actions"…
    QString key;
    QString label;
    // Tooltip and accessibility label; empty means the label.
    QString tooltip;
    QString icon;
    // Empty when the control has no glyph key.
    QString glyphKey;
    bool busy = false;
    bool destructive = false;
    bool prominent = false;
    bool onVideo = false;
    // Toggle controls only (mute, speakerphone).
    bool hasActive = false;
    bool active = false;
    // The control has an action now (busy controls stay enabled but ignore presses).
    bool enabled = true;
    // The more control's menu ("call-more-<call id>"); empty for every other control.
    QString menuKey;

    friend bool operator==(const DirectCallControl&, const DirectCallControl&) = default;
};

// The more menu's one entry.
inline const QString requestCallAudioKey = QStringLiteral("request-call-audio");

struct DirectCallControlsRow {
    // Showing the end: no controls at all, not even a dock.
    bool none = false;
    // The start failure actions are shown in place of the call controls.
    bool startFailure = false;
    bool video = false;
    bool separateEndRow = false;
    std::vector<DirectCallControl> controls;

    friend bool operator==(const DirectCallControlsRow&, const DirectCallControlsRow&) = default;
};

// The controls in their order (the first rule that applies wins). Texts are in the interface
// language at the time of the call.
DirectCallControlsRow directCallControls(const DirectCallControlsInputs& inputs);

// The media-change notice; empty text when there is none.
struct DirectCallMediaNotice {
    QString text;
    // Drawn over the video: a dark translucent box with white text.
    bool overVideo = false;
    bool shown() const { return !text.isEmpty(); }
    friend bool operator==(const DirectCallMediaNotice&, const DirectCallMediaNotice&) = default;
};
DirectCallMediaNotice directCallMediaNotice(const DirectCallControlsInputs& inputs, const QString& peerName);

// The default avatar's initials: the first characters of the first two words, upper-cased; "C"
// when the name has no word.
QString directCallInitials(const QString& name);
// The default avatar shows the person icon instead of initials.
bool directCallAvatarShowsPersonIcon(const QString& name);

}  // namespace trivalo::calls
