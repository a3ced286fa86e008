/*
 * Checks how a snapshot of a call becomes a row of controls and a media notice, and how the model
 * turns presses into actions and failures into snack bars. The first half calls plain functions on
 * input snapshots made by small builders, which start from a settled picture and change a few
 * fields. The second half drives the model with fake actions: a press is recorded, then the test
 * completes or fails the answer and settles the clock. The interface language is shared by the
 * whole process, so tests that turn English on hold a guard that turns it off again.
 */
#include "features/calls/presentation/page_controls/direct_call_controls.h"
#include "features/calls/presentation/page_controls/direct_call_controls_model.h"

#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_local_audio_mute_controller.h"
#include "features/calls/data/call_local_speakerphone.h"
#include "features/calls/data/call_local_video_camera_controller.h"
#include "features/calls/presentation/controls/call_glyph_kind.h"
#include "support/fake_clock.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::calls {
namespace {

// The ids must differ from one another: whether a media request is aimed at the user is decided by
// comparing its target with the user's id.
const QString me = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString peer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString callId = QStringLiteral("cccccccccccccccccccccccc");

using theme::TargetPlatform;

// Counts the emissions of one signal.
struct Emissions {
    int n = 0;
    template <typename Sender, typename Signal>
    Emissions(Sender* sender, Signal signal) {
        // The sender is also the context object, so the lambda runs as a direct call within its
        // thread and the count is up to date as soon as the setter under test returns.
        QObject::connect(sender, signal, sender, [this] { ++n; });
    }
    int count() const { return n; }
    void clear() { n = 0; }
};

// ---- pictures of the call ----------------------------------------------------------------------

DirectCallControlsInputs base(TargetPlatform platform = TargetPlatform::windows) {
    // The neutral picture: a platform and a user, but neither a call nor the intent to start one.
    // The other builders fill in just what their state needs, so untouched fields keep the
    // defaults of the struct.
    DirectCallControlsInputs in;
    in.platform = platform;
    in.userId = me;
    return in;
}

// An intent without a current call means the call is still being created; busy marks the request
// as running.
DirectCallControlsInputs startInFlight() {
    DirectCallControlsInputs in = base();
    in.hasStartIntent = true;
    in.busy = true;
    return in;
}

// Differs from the start in flight by having an error and no running operation. The two together
// turn the lone abandon control into retry and abandon.
DirectCallControlsInputs startFailed() {
    DirectCallControlsInputs in = base();
    in.hasStartIntent = true;
    in.lastError = DirectCallErrorKind::network;
    return in;
}

// One flag of the pair is set by direction: out gives the caller's view with a cancel control, in
// gives the callee's with decline and accept.
DirectCallControlsInputs ringing(bool out) {
    DirectCallControlsInputs in = base();
    in.callId = callId;
    in.hasCurrentCall = true;
    (out ? in.ringingOut : in.ringingIn) = true;
    return in;
}

// Equal revisions describe a settled medium. A revision ahead of the applied one, such as 2
// against 1, describes a change that is agreed or asked for but not yet applied.
DirectCallMediaState media(DirectCallMediaMode mode, std::int64_t revision = 1, std::int64_t applied = 1) {
    DirectCallMediaState state;
    state.callId = callId;
    state.mediaMode = mode;
    state.mediaRevision = revision;
    state.appliedMediaRevision = applied;
    return state;
}

// Adds a mode change to a copy of the state. The requester is derived as the other party, so a
// target of me means that the peer asked, and a target of peer means that the user did. The
// transition takes the state's own revision, which keeps the two consistent.
DirectCallMediaState withTransition(DirectCallMediaState state, const QString& target, DirectCallMediaMode mode,
                                    DirectCallMediaTransitionStatus status) {
    DirectCallMediaTransition transition;
    transition.revision = state.mediaRevision;
    transition.requesterUserId = target == me ? peer : me;
    transition.targetUserId = target;
    transition.targetMode = mode;
    transition.status = status;
    state.transition = transition;
    return state;
}

// An active accepted call on the Windows active layout with a microphone and media controls.
DirectCallControlsInputs active(DirectCallMediaMode mode = DirectCallMediaMode::audio,
                                TargetPlatform platform = TargetPlatform::windows) {
    DirectCallControlsInputs in = base(platform);
    in.callId = callId;
    in.hasCurrentCall = true;
    in.accepted = true;
    in.active = true;
    // Both video flags follow the mode, so a picture never shows video over an audio medium unless
    // a test changes it on purpose.
    in.videoActive = mode == DirectCallMediaMode::video;
    in.showsVideo = in.videoActive;
    in.media = media(mode);
    in.hasMediaControls = true;
    in.microphoneAvailable = true;
    // True on Windows alone, so the pictures for phones carry no Windows audio output control.
    in.windowsActive = platform == TargetPlatform::windows;
    return in;
}

// Takes the picture by value, so the change touches a copy and the builders can be reused freely
// inside tables. The callable receives a reference and its result is ignored.
template <typename F>
DirectCallControlsInputs with(DirectCallControlsInputs in, F change) {
    change(in);
    return in;
}

// Keeps the order of the row, so a comparison of the lists checks both which controls there are
// and how they are arranged.
QStringList keysOf(const DirectCallControlsRow& row) {
    QStringList keys;
    for (const DirectCallControl& control : row.controls) keys << control.key;
    return keys;
}

// Returns a reference into the row, so the row must outlive it. Callers that pass a temporary
// either read a field in the same expression or copy the control. A missing key throws, which
// GoogleTest reports as a failure of that test.
const DirectCallControl& control(const DirectCallControlsRow& row, const QString& key) {
    for (const DirectCallControl& c : row.controls)
        if (c.key == key) return c;
    throw std::logic_error("no control " + key.toStdString());
}

// The key carries the call id, so the control of one call is not taken for that of another.
const QString audioOutputKey = QStringLiteral("windows-audio-output-") + callId;

// A guard on the stack resets the language on any way out of a test, including the early return of
// a failed ASSERT.
struct LanguageReset {
    ~LanguageReset() { localization::UiLanguage::instance().setEnglish(false); }
};

// ---- which controls ----------------------------------------------------------------------------

struct RowCase {
    const char* name;
    DirectCallControlsInputs inputs;
    QStringList keys;
    // Both flags default to false, so the rows for starting, ringing and ended calls can leave
    // them out and still have them checked.
    bool video = false;
    bool separateEndRow = false;
};

// The accepted cases fix an order of precedence for the media action: an unconfirmed request gives
// synchronize; next, a pending request aimed at the user gives decline and accept; then a stalled
// change gives synchronize; an unapplied change gives nothing; and a settled medium offers the
// switch or the more menu.
TEST(DirectCallControlsTest, EachCallStateOffersItsControlsInOrder) {
    using M = DirectCallMediaMode;
    using S = DirectCallMediaTransitionStatus;
    const RowCase cases[] = {
        {"start in flight", startInFlight(), {"abandon-start-call"}},
        {"start failed", startFailed(), {"retry-start-call", "abandon-start-call"}},
        {"outgoing ringing", ringing(true), {"cancel-call"}},
        {"incoming ringing", ringing(false), {"decline-call", "accept-call"}},
        {"accepted voice", active(), {"toggle-local-microphone", audioOutputKey, "request-call-video", "end-call"},
         false, true},
        {"accepted video: only the more menu", active(M::video),
         {"toggle-local-microphone", audioOutputKey, "call-more-actions", "end-call"}, true, false},
        {"a change still applied: no media action",
         with(active(), [](auto& in) { in.media = media(M::audio, 2, 1); }),
         {"toggle-local-microphone", audioOutputKey, "end-call"}, false, true},
        {"a change stalled while applied: the sync in place of nothing",
         with(active(M::video), [](auto& in) {
             // Both conditions are needed for the sync control: the change is unapplied, with
             // revision 2 against 1, and it is marked as stalled. The case above lacks the mark
             // and gets no media action, and the one below has the mark on a settled medium and
             // gets the switch.
             in.media = media(M::video, 2, 1);
             in.mediaChangeStalled = true;
         }),
         {"toggle-local-microphone", audioOutputKey, "synchronize-call-media", "end-call"}, true, false},
        {"the stall ends with the change: the switch again",
         with(active(), [](auto& in) { in.mediaChangeStalled = true; }),
         {"toggle-local-microphone", audioOutputKey, "request-call-video", "end-call"}, false, true},
        {"the stall never overrides a request aimed at the user",
         with(active(), [](auto& in) {
             // Unapplied and stalled at once, which alone would give synchronize. The request to
             // the user ranks higher, because an answer from them is what the change waits for.
             in.media = withTransition(media(M::audio, 2, 1), me, M::video, S::pending);
             in.mediaChangeStalled = true;
         }),
         {"toggle-local-microphone", audioOutputKey, "decline-media-transition", "accept-media-transition", "end-call"},
         false, true},
        {"the peer's own request pending: no media action",
         with(active(M::video), [](auto& in) { in.media = withTransition(media(M::video, 2, 1), peer, M::audio, S::pending); }),
         {"toggle-local-microphone", audioOutputKey, "end-call"}, true, false},
        {"a request aimed at the user: decline and accept next to the end",
         with(active(), [](auto& in) { in.media = withTransition(media(M::audio, 2, 1), me, M::video, S::pending); }),
         {"toggle-local-microphone", audioOutputKey, "decline-media-transition", "accept-media-transition", "end-call"},
         false, true},
        {"unconfirmed request: synchronize wins over a pending request",
         with(active(), [](auto& in) {
             // The same pending request as in the case before, now with an unconfirmed request
             // beside it. Decline and accept disappear until the state has been checked.
             in.mediaUnconfirmedRequest = true;
             in.media = withTransition(media(M::audio, 2, 1), me, M::video, S::pending);
         }),
         {"toggle-local-microphone", audioOutputKey, "synchronize-call-media", "end-call"}, false, true},
        {"a declined change offers the switch again",
         with(active(), [](auto& in) { in.media = withTransition(media(M::audio, 2, 2), peer, M::video, S::declined); }),
         {"toggle-local-microphone", audioOutputKey, "request-call-video", "end-call"}, false, true},
        {"no media state: no media action", with(active(), [](auto& in) { in.media.reset(); }),
         {"toggle-local-microphone", audioOutputKey, "end-call"}, false, true},
        {"no media controls: no media action", with(active(), [](auto& in) { in.hasMediaControls = false; }),
         {"toggle-local-microphone", audioOutputKey, "end-call"}, false, true},
        {"capture failure: only the end",
         with(active(), [](auto& in) {
             // The call remains accepted while everything that depends on running media is taken
             // away, so ending it has to stay possible.
             in.active = false;
             in.microphoneAvailable = false;
             in.windowsActive = false;
             in.hasMediaControls = false;
         }),
         {"end-call"}, false, true},
        {"Windows ignores speakerphone and camera switch flags",
         with(active(M::video), [](auto& in) {
             // The flags are set on a Windows picture and the keys stay the same as for plain
             // accepted video, so the platform decides before the availability flags do.
             in.speakerphoneAvailable = true;
             in.cameraSwitchAvailable = true;
         }),
         {"toggle-local-microphone", audioOutputKey, "call-more-actions", "end-call"}, true, false},
        {"Android video: camera, microphone, speaker, media, end",
         with(active(M::video, TargetPlatform::android), [](auto& in) {
             // With both flags on, the camera comes first and the speaker stands before the more
             // menu. In the voice case below, the speaker follows the media action instead.
             in.speakerphoneAvailable = true;
             in.cameraSwitchAvailable = true;
         }),
         {"switch-local-camera", "toggle-local-microphone", "toggle-local-speakerphone", "call-more-actions", "end-call"},
         true, false},
        {"Android voice: the speaker comes after the media action",
         with(active(M::audio, TargetPlatform::android), [](auto& in) { in.speakerphoneAvailable = true; }),
         {"toggle-local-microphone", "request-call-video", "toggle-local-speakerphone", "end-call"}, false, true},
        {"the screen action sits before the media action",
         with(active(), [](auto& in) { in.screenToolbarAction = true; }),
         {"toggle-local-microphone", audioOutputKey, QStringLiteral("screen-action-") + callId, "request-call-video",
          "end-call"},
         false, true},
        {"showing the end: nothing", with(active(), [](auto& in) { in.showingEnd = true; }), {}},
        {"no call and no intent: an empty dock", base(), {}},
    };
    for (const RowCase& c : cases) {
        // The checks use EXPECT with the case name, so one wrong row does not hide the results of
        // the later ones.
        const DirectCallControlsRow row = directCallControls(c.inputs);
        EXPECT_EQ(keysOf(row), c.keys) << c.name;
        EXPECT_EQ(row.video, c.video) << c.name;
        EXPECT_EQ(row.separateEndRow, c.separateEndRow) << c.name;
    }
    // Two rows without controls are told apart here: an ended call has no dock at all, while
    // having no call leaves an empty one.
    EXPECT_TRUE(directCallControls(with(active(), [](auto& in) { in.showingEnd = true; })).none);
    EXPECT_FALSE(directCallControls(base()).none);
    EXPECT_TRUE(directCallControls(startFailed()).startFailure);
    // A start intent beside a live call is not a failed start.
    EXPECT_EQ(keysOf(directCallControls(with(ringing(true), [](auto& in) { in.hasStartIntent = true; }))),
              QStringList{"cancel-call"});
}

// Busy and enabled are separate answers. A control that is at work reports busy and stays enabled,
// whereas the more control reports disabled and not busy. A picture that expects both to be true
// is therefore no contradiction.
struct BusyCase {
    const char* name;
    DirectCallControlsInputs inputs;
    const char* key;
    bool busy;
    bool enabled;
};

// An operation on the media must not mark the microphone or the end as busy, because the user has
// to be able to mute and hang up while a change is being negotiated.
TEST(DirectCallControlsTest, BusyAndAvailabilityFollowTheirOwnOperations) {
    using M = DirectCallMediaMode;
    // Takes a whole picture, so the same running operation can be laid over voice and video; the
    // former shows a switch, the latter the more menu.
    auto mediaRunning = [](DirectCallControlsInputs in) {
        in.mediaOperationRunning = true;
        return in;
    };
    const BusyCase cases[] = {
        {"abandon while the start runs", startInFlight(), "abandon-start-call", true, true},
        {"retry after the failure", startFailed(), "retry-start-call", false, true},
        {"cancel while busy", with(ringing(true), [](auto& in) { in.busy = true; }), "cancel-call", true, true},
        {"microphone switching", with(active(), [](auto& in) { in.microphoneSwitching = true; }),
         "toggle-local-microphone", true, true},
        {"media operation: the switch is busy", mediaRunning(active()), "request-call-video", true, true},
        {"media operation: the microphone is not", mediaRunning(active()), "toggle-local-microphone", false, true},
        {"media operation: the end is not", mediaRunning(active()), "end-call", false, true},
        {"media operation: the more control is disabled, never busy", mediaRunning(active(M::video)),
         "call-more-actions", false, false},
        {"busy controller: the more control is disabled", with(active(M::video), [](auto& in) { in.busy = true; }),
         "call-more-actions", false, false},
        {"busy controller: sync is busy",
         with(active(), [](auto& in) {
             // Busy is set on the controller, not on the media operation, and the sync control has
             // to report it all the same.
             in.busy = true;
             in.mediaUnconfirmedRequest = true;
         }),
         "synchronize-call-media", true, true},
    };
    for (const BusyCase& c : cases) {
        const DirectCallControlsRow row = directCallControls(c.inputs);
        // The reference points into the row of this iteration, which is why the row is kept in a
        // local.
        const DirectCallControl& found = control(row, QString::fromLatin1(c.key));
        EXPECT_EQ(found.busy, c.busy) << c.name;
        EXPECT_EQ(found.enabled, c.enabled) << c.name;
    }
}

TEST(DirectCallControlsTest, ControlsCarryTheirLooks) {
    const DirectCallControlsRow incoming = directCallControls(ringing(false));
    const DirectCallControl& decline = control(incoming, QStringLiteral("decline-call"));
    EXPECT_EQ(decline.label, QStringLiteral("Recusar"));
    EXPECT_EQ(decline.icon, callControlIcons::callEnd);
    // Refusing and ending are drawn as destructive and prominent, while accepting is neither, so
    // the two ringing controls cannot be confused by their look.
    EXPECT_TRUE(decline.destructive && decline.prominent);
    const DirectCallControl& accept = control(incoming, QStringLiteral("accept-call"));
    EXPECT_EQ(accept.icon, callControlIcons::call);
    EXPECT_FALSE(accept.destructive || accept.prominent);
    // Having an active state is what sets toggles apart. A plain button has none, and no glyph key
    // either.
    EXPECT_FALSE(accept.hasActive);
    EXPECT_TRUE(accept.glyphKey.isEmpty());

    const DirectCallControlsRow video = directCallControls(active(DirectCallMediaMode::video));
    EXPECT_TRUE(control(video, QStringLiteral("end-call")).onVideo);
    EXPECT_TRUE(control(video, audioOutputKey).onVideo);
    const DirectCallControl& more = control(video, QStringLiteral("call-more-actions"));
    EXPECT_EQ(more.kind, DirectCallControlKind::moreMenu);
    // The menu has its own key built from the call id, distinct from the key of the control that
    // opens it.
    EXPECT_EQ(more.menuKey, QStringLiteral("call-more-") + callId);
    EXPECT_EQ(more.icon, callControlIcons::keyboardControlRounded);
    EXPECT_TRUE(more.onVideo);
    // The more control never shows as busy, since opening a menu is not an operation of its own.
    EXPECT_FALSE(more.destructive || more.prominent || more.busy);
    EXPECT_FALSE(control(directCallControls(active()), QStringLiteral("request-call-video")).onVideo);

    const DirectCallControlsRow sync =
        directCallControls(with(active(), [](auto& in) { in.mediaUnconfirmedRequest = true; }));
    // The tooltip says more than a label could: synchronizing reads the state and does not repeat
    // the request.
    EXPECT_EQ(control(sync, QStringLiteral("synchronize-call-media")).tooltip,
              QStringLiteral("Sincronizar: verificar o estado sem repetir a solicitação."));

    const DirectCallControlsRow failed = directCallControls(startFailed());
    const DirectCallControl& abandon = control(failed, QStringLiteral("abandon-start-call"));
    EXPECT_EQ(abandon.label, QStringLiteral("Abandonar"));
    EXPECT_TRUE(abandon.destructive && abandon.prominent);
    EXPECT_EQ(control(failed, QStringLiteral("retry-start-call")).label, QStringLiteral("Tentar novamente"));
}

struct ToggleCase {
    const char* name;
    DirectCallControlsInputs inputs;
    const char* key;
    const char* label;
    const char* tooltip;
    QString icon;
    const char* glyphKey;
    // Means that the toggle is highlighted, not that the device is on. The microphone is active
    // when muted, the speaker when switched on.
    bool active;
};

// The label tells the present state and the tooltip the effect of a press: a live microphone reads
// "Microfone ativo" and offers "Silenciar microfone".
TEST(DirectCallControlsTest, ToggleControlsShowTheirState) {
    // Muted and switching vary independently, so a change in progress can be laid over either
    // state.
    auto mic = [](bool muted, bool switching) {
        return with(active(), [=](auto& in) {
            in.microphoneMuted = muted;
            in.microphoneSwitching = switching;
        });
    };
    auto speaker = [](bool on) {
        return with(active(DirectCallMediaMode::audio, TargetPlatform::android), [=](auto& in) {
            in.speakerphoneAvailable = true;
            in.speakerphoneOn = on;
        });
    };
    // While the microphone switches, label and tooltip both give the progress text, but the icon,
    // its key and the highlight still come from the muted flag. The picture therefore does not
    // flicker before the change is known.
    const ToggleCase cases[] = {
        {"microphone on", mic(false, false), "toggle-local-microphone", "Microfone ativo", "Silenciar microfone",
         callControlIcons::micOutlined, "local-microphone-active-icon", false},
        {"microphone off", mic(true, false), "toggle-local-microphone", "Microfone desligado", "Ativar microfone",
         callControlIcons::micOffOutlined, "local-microphone-muted-icon", true},
        {"microphone switching keeps its icon", mic(true, true), "toggle-local-microphone", "Alterando microfone",
         "Alterando microfone", callControlIcons::micOffOutlined, "local-microphone-muted-icon", true},
        {"speaker on", speaker(true), "toggle-local-speakerphone", "Alto-falante ligado", "Desligar alto-falante",
         callControlIcons::volumeUpOutlined, "local-speakerphone-enabled-icon", true},
        {"speaker off", speaker(false), "toggle-local-speakerphone", "Alto-falante desligado", "Ligar alto-falante",
         callControlIcons::volumeDownOutlined, "local-speakerphone-disabled-icon", false},
    };
    for (const ToggleCase& c : cases) {
        // Copied, because the row it comes from is a temporary that ends with this statement.
        const DirectCallControl found = control(directCallControls(c.inputs), QString::fromLatin1(c.key));
        EXPECT_EQ(found.label, QString::fromUtf8(c.label)) << c.name;
        EXPECT_EQ(found.tooltip, QString::fromUtf8(c.tooltip)) << c.name;
        EXPECT_EQ(found.icon, c.icon) << c.name;
        EXPECT_EQ(found.glyphKey, QString::fromLatin1(c.glyphKey)) << c.name;
        EXPECT_TRUE(found.hasActive) << c.name;
        EXPECT_EQ(found.active, c.active) << c.name;
        EXPECT_FALSE(found.destructive || found.prominent) << c.name;
    }
}

// The facing in the inputs is the camera a press turns to, so back gives "Traseira" and a tooltip
// about switching to the rear camera. Without a known facing the texts fall back to a neutral
// wording.
TEST(DirectCallControlsTest, CameraSwitchNamesTheCameraItTurnsTo) {
    LanguageReset reset;
    struct Case {
        std::optional<CallLocalVideoCameraFacing> facing;
        const char* label;
        const char* tooltip;
        const char* englishLabel;
        const char* englishTooltip;
    };
    const Case cases[] = {
        {CallLocalVideoCameraFacing::back, "Traseira", "Trocar para câmera traseira", "Rear", "Switch to rear camera"},
        {CallLocalVideoCameraFacing::front, "Frontal", "Trocar para câmera frontal", "Front", "Switch to front camera"},
        {std::nullopt, "Câmera", "Trocar para câmera alternativa", "Camera", "Switch to other camera"},
    };
    for (const Case& c : cases) {
        const DirectCallControlsInputs in =
            with(active(DirectCallMediaMode::video, TargetPlatform::iOS), [&](auto& in) {
                in.cameraSwitchAvailable = true;
                in.cameraFacing = c.facing;
                // Switching makes the control busy but leaves its texts alone, unlike the
                // microphone, whose label changes to a progress text.
                in.cameraSwitching = true;
            });
        // Set explicitly in each round, because the round before left English on.
        localization::UiLanguage::instance().setEnglish(false);
        DirectCallControl found = control(directCallControls(in), QStringLiteral("switch-local-camera"));
        EXPECT_EQ(found.label, QString::fromUtf8(c.label));
        EXPECT_EQ(found.tooltip, QString::fromUtf8(c.tooltip));
        EXPECT_TRUE(found.busy);
        EXPECT_TRUE(found.onVideo);
        EXPECT_EQ(found.glyphKey, QStringLiteral("switch-local-camera-icon"));
        localization::UiLanguage::instance().setEnglish(true);
        // The row is built anew, since the texts are fixed at the moment directCallControls runs
        // and the earlier copy keeps its Portuguese ones.
        found = control(directCallControls(in), QStringLiteral("switch-local-camera"));
        EXPECT_EQ(found.label, QString::fromUtf8(c.englishLabel));
        EXPECT_EQ(found.tooltip, QString::fromUtf8(c.englishTooltip));
    }
}

// ---- the media-change notice -------------------------------------------------------------------

TEST(DirectCallMediaNoticeTest, TheFirstRuleThatAppliesSpeaks) {
    using M = DirectCallMediaMode;
    using S = DirectCallMediaTransitionStatus;
    // The cases run from the strongest rule to the weakest, and several pictures satisfy more than
    // one rule to prove the ranking.
    struct Case {
        const char* name;
        DirectCallControlsInputs inputs;
        const char* text;
    };
    const Case cases[] = {
        {"unconfirmed request wins",
         with(active(), [](auto& in) {
             // The peer's request is pending as well, and would ask a question if it stood alone,
             // as in the next case.
             in.mediaUnconfirmedRequest = true;
             in.media = withTransition(media(M::audio, 2, 1), me, M::video, S::pending);
         }),
         "Solicitação ainda não confirmada."},
        {"the peer asks for video",
         with(active(), [](auto& in) { in.media = withTransition(media(M::audio, 2, 1), me, M::video, S::pending); }),
         "Ana Souza deseja mudar a chamada para vídeo"},
        {"the peer asks for voice",
         with(active(M::video), [](auto& in) { in.media = withTransition(media(M::video, 2, 1), me, M::audio, S::pending); }),
         "Ana Souza deseja mudar a chamada para voz"},
        {"the answer is being sent",
         with(active(), [](auto& in) {
             // Once the user has answered, an operation is running and the question gives way to
             // the waiting text, although the transition is still pending.
             in.media = withTransition(media(M::audio, 2, 1), me, M::video, S::pending);
             in.mediaOperationRunning = true;
         }),
         "Solicitação em andamento. Aguarde."},
        {"the user's own request waits",
         with(active(), [](auto& in) { in.media = withTransition(media(M::audio, 2, 1), peer, M::video, S::pending); }),
         "Solicitação em andamento. Aguarde."},
        {"being applied", with(active(), [](auto& in) { in.media = media(M::video, 3, 2); }),
         "Aplicando mudança nos dois aparelhos…"},
        {"an operation runs", with(active(), [](auto& in) { in.mediaOperationRunning = true; }),
         "Solicitação em andamento. Aguarde."},
        {"rejected", with(active(), [](auto& in) { in.mediaFailure = CallMediaControlFailure::rejected; }),
         "Não foi possível realizar esta mudança agora."},
        {"not confirmed", with(active(), [](auto& in) { in.mediaFailure = CallMediaControlFailure::notConfirmed; }),
         "Resposta não confirmada. Verifique o estado antes de tentar novamente."},
        {"declined",
         with(active(), [](auto& in) { in.media = withTransition(media(M::audio, 2, 2), me, M::video, S::declined); }),
         "Mudança recusada. A chamada continua."},
        {"an accepted change says nothing",
         with(active(M::video), [](auto& in) { in.media = withTransition(media(M::video, 2, 2), me, M::video, S::accepted); }),
         ""},
        {"nothing going on", active(), ""},
        {"not active: never a notice",
         with(active(), [](auto& in) {
             // A rejected change would have its own message on an active call; on an inactive one
             // it is suppressed.
             in.active = false;
             in.mediaFailure = CallMediaControlFailure::rejected;
         }),
         ""},
    };
    for (const Case& c : cases) {
        // An empty expected string stands for no notice, so silence is checked the same way as a
        // message.
        EXPECT_EQ(directCallMediaNotice(c.inputs, QStringLiteral("Ana Souza")).text, QString::fromUtf8(c.text))
            << c.name;
    }
    // The flag follows the picture of the call, not the wording: the same running operation is
    // over video in one call and not in the other. The name is left empty because this text does
    // not use it.
    EXPECT_TRUE(directCallMediaNotice(with(active(M::video), [](auto& in) { in.mediaOperationRunning = true; }), {})
                    .overVideo);
    EXPECT_FALSE(directCallMediaNotice(with(active(), [](auto& in) { in.mediaOperationRunning = true; }), {}).overVideo);
}

TEST(DirectCallMediaNoticeTest, EnglishNamesThePeerAndTheMode) {
    LanguageReset reset;
    localization::UiLanguage::instance().setEnglish(true);
    // One picture is used for both checks below, so the question and the button that answers it
    // are shown to switch language together.
    const auto in = with(active(), [](auto& in) {
        in.media = withTransition(media(DirectCallMediaMode::audio, 2, 1), me, DirectCallMediaMode::video,
                                  DirectCallMediaTransitionStatus::pending);
    });
    EXPECT_EQ(directCallMediaNotice(in, QStringLiteral("Ana")).text, QStringLiteral("Ana wants to switch the call to video"));
    EXPECT_EQ(control(directCallControls(in), QStringLiteral("decline-media-transition")).label, QStringLiteral("Decline"));
}

// ---- the default avatar ------------------------------------------------------------------------

TEST(DirectCallAvatarTest, InitialsOfTheFirstTwoWords) {
    // The initials come from the first characters of at most two words, in upper case: "ana maria
    // souza" gives "AM" and "Ana" gives "A". A name without any word, empty or blank, falls back
    // to "C".
    struct Case {
        const char* name;
        const char* initials;
    };
    const Case cases[] = {
        {"ana maria souza", "AM"},
        {"  ana\t\n maria  ", "AM"},
        {"Ana", "A"},
        {"   ", "C"},
        {"", "C"},
        {"élio", "É"},
        {"\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x80S"},  // a character outside the basic plane stays whole
        // Names pasted from elsewhere may hold no-break or wide spaces between their words.
        {"ana\xC2\xA0maria", "AM"},
        {"ana\xE2\x80\x83maria\xE3\x80\x80souza", "AM"},
    };
    for (const Case& c : cases) EXPECT_EQ(directCallInitials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
    // The person icon replaces the initials for an empty name and for the placeholder name
    // "Contacto". A name of blanks does not count as empty here, so it shows the fallback initial
    // "C" instead of the icon.
    EXPECT_TRUE(directCallAvatarShowsPersonIcon(QString()));
    EXPECT_TRUE(directCallAvatarShowsPersonIcon(QStringLiteral("Contacto")));
    EXPECT_FALSE(directCallAvatarShowsPersonIcon(QStringLiteral("   ")));
    EXPECT_FALSE(directCallAvatarShowsPersonIcon(QStringLiteral("Ana")));
}

// ---- the model and its actions -----------------------------------------------------------------

// The session's objects as fakes: each call is counted, and each answer is a future the test
// completes or fails.
class DirectCallControlsModelTest : public ::testing::Test {
protected:
    // The messenger is built from the clock and the model is given the messenger, so the members
    // stand in that order and are destroyed in the reverse one.
    async::FakeClock clock;
    navigation::Messenger messenger{clock};
    DirectCallControlsModel model;
    QStringList calls;
    // Holds the answer to the latest action and is empty until one has been called. A new action
    // replaces it, so a test has to finish one answer before the next press if it cares about the
    // first.
    std::optional<async::Completer<void>> answer;
    // When set, it runs inside the action and throws there, which stands for a controller that
    // fails at once instead of through its future.
    std::function<void()> throwing;
    // The call id and whether that call is accepted, as the model sees them when it asks. Tests
    // change it between the press and the failure.
    std::optional<std::pair<QString, bool>> current{std::pair{callId, true}};

    void SetUp() override {
        model.setMessenger(&messenger);
        model.setActions(actions());
    }
    void TearDown() override {
        // A test may stop with its action unanswered. Completing it and settling here lets the
        // model's continuation run while the model, the messenger and the clock still exist.
        if (answer && !answer->isCompleted()) answer->complete();
        settle();
    }

    // Lets finished futures reach their continuations. Without it, a completed or failed answer
    // would not yet have shown its effect on the model or the messenger.
    void settle() {
        clock.flushMicrotasks();
        clock.flushTurns();
    }

    // Records the call first, so even an action that throws is counted. The throw comes before a
    // new completer is made, which leaves any older answer in place.
    async::Future<void> respond(QString what) {
        calls << what;
        if (throwing) throwing();
        answer.emplace();
        return answer->future();
    }

    DirectCallControlActions actions() {
        DirectCallControlActions a;
        a.cancel = [this] { return respond("cancel"); };
        a.decline = [this] { return respond("decline"); };
        a.accept = [this] { return respond("accept"); };
        a.end = [this] { return respond("end"); };
        a.retryStartCall = [this] { return respond("retry"); };
        // Differs from the others by throwing at once, as a controller that refuses to abandon
        // during an operation would; there is no answer to complete afterwards.
        a.abandonStartCall = [this] {
            calls << "abandon";
            throw DirectCallException(DirectCallErrorKind::invalidState, QStringLiteral("An operation runs."));
        };
        a.requestMedia = [this](DirectCallMediaMode mode) {
            return respond(mode == DirectCallMediaMode::video ? "request video" : "request audio");
        };
        a.acceptMedia = [this] { return respond("accept media"); };
        a.declineMedia = [this] { return respond("decline media"); };
        a.synchronizeMedia = [this] { return respond("synchronize"); };
        a.setMicrophoneMuted = [this](QString id, bool muted) {
            // The expected id is shortened to "call", so a wrong id would show up in the text. The
            // flag prints as a digit: muting the expected call gives "mute call 1".
            return respond(QStringLiteral("mute %1 %2").arg(id == callId ? "call" : id).arg(muted));
        };
        a.setSpeakerphoneOn = [this](QString, bool on) { return respond(QStringLiteral("speaker %1").arg(on)); };
        a.switchCamera = [this](QString) { return respond("switch camera"); };
        // Reads the member at the time of asking, not when the actions are made, so a later change
        // in the test is seen.
        a.currentCall = [this] { return current; };
        return a;
    }

    // Needs an action that has been called and is still open, since it fails the current answer.
    // Settling afterwards lets the model react before the test looks.
    void fail(std::exception_ptr error) {
        answer->completeError(error);
        settle();
    }
};


// The toggles ask for the opposite of the picture: an unmuted microphone sends "mute call 1" and a
// muted one "mute call 0".
TEST_F(DirectCallControlsModelTest, EachControlRunsItsOwnAction) {
    struct Case {
        DirectCallControlsInputs inputs;
        const char* key;
        const char* call;
    };
    const Case cases[] = {
        {ringing(true), "cancel-call", "cancel"},
        {ringing(false), "decline-call", "decline"},
        {ringing(false), "accept-call", "accept"},
        {active(), "end-call", "end"},
        {startFailed(), "retry-start-call", "retry"},
        {active(), "request-call-video", "request video"},
        {with(active(), [](auto& in) { in.mediaUnconfirmedRequest = true; }), "synchronize-call-media", "synchronize"},
        {with(active(), [](auto& in) {
             in.media = withTransition(media(DirectCallMediaMode::audio, 2, 1), me, DirectCallMediaMode::video,
                                       DirectCallMediaTransitionStatus::pending);
         }),
         "accept-media-transition", "accept media"},
        {with(active(), [](auto& in) {
             in.media = withTransition(media(DirectCallMediaMode::audio, 2, 1), me, DirectCallMediaMode::video,
                                       DirectCallMediaTransitionStatus::pending);
         }),
         "decline-media-transition", "decline media"},
        {active(), "toggle-local-microphone", "mute call 1"},
        {with(active(), [](auto& in) { in.microphoneMuted = true; }), "toggle-local-microphone", "mute call 0"},
    };
    for (const Case& c : cases) {
        calls.clear();
        // The picture decides which controls exist, so it has to be set before the press; the
        // model refuses keys that its row does not hold.
        model.setInputs(c.inputs, {});
        model.trigger(QString::fromLatin1(c.key));
        // Comparing the whole list also proves that no second action was started by the same
        // press.
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(c.call)}) << c.key;
        // Finishes the run before the next case, so that lastRun and the following press start
        // from a clean state.
        answer->complete();
        settle();
        EXPECT_TRUE(model.lastRun().isCompleted()) << c.key;
    }
}

TEST_F(DirectCallControlsModelTest, UnavailableControlsIgnorePresses) {
    // A busy controller blocks both the end and the microphone, even though a control may still be
    // drawn as enabled.
    model.setInputs(with(active(), [](auto& in) { in.busy = true; }), {});
    model.trigger(QStringLiteral("end-call"));
    model.trigger(QStringLiteral("toggle-local-microphone"));
    // A control the row does not hold (the speaker on Windows) does nothing either.
    model.trigger(QStringLiteral("toggle-local-speakerphone"));
    model.trigger(QStringLiteral("switch-local-camera"));
    // Here just the media operation runs, so the refusal comes from the busy switch control itself
    // and not from the controller.
    model.setInputs(with(active(), [](auto& in) { in.mediaOperationRunning = true; }), {});
    model.trigger(QStringLiteral("request-call-video"));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
}

TEST_F(DirectCallControlsModelTest, TheEndAsksTheSharedScreenToStopFirstAndNeverWaitsForIt) {
    // Starts from the usual fakes and adds the one action that they leave unset.
    auto a = actions();
    a.stopScreenSharing = [this] {
        calls << "stop sharing";
        // The failure must not get in the way of hanging up: the end has to be called although the
        // sharing has already broken.
        throw std::runtime_error("sharing is gone");
    };
    model.setActions(a);
    model.setInputs(active(), {});
    model.trigger(QStringLiteral("end-call"));
    // Checked without settling, so both calls are known to happen within the press itself and in
    // this order.
    EXPECT_EQ(calls, (QStringList{"stop sharing", "end"}));
}

TEST_F(DirectCallControlsModelTest, TheMicrophoneControllersOwnFailureReplacesTheSnackBar) {
    // A message is already on show, so the test can tell whether the new one replaces it or queues
    // behind it.
    messenger.showSnackBar(QStringLiteral("Mensagem anterior"));
    model.setInputs(active(), {});
    model.trigger(QStringLiteral("toggle-local-microphone"));
    fail(std::make_exception_ptr(CallLocalAudioMuteFailure(CallLocalAudioMuteFailureKind::operation)));
    EXPECT_EQ(messenger.text(), QStringLiteral("Não foi possível alterar o microfone."));
    // Nothing is queued, so the failure text took the place of the earlier message instead of
    // waiting for its turn.
    EXPECT_EQ(messenger.queuedCount(), 0u);
    EXPECT_TRUE(model.lastRun().isCompleted());
    // The failure was dealt with by showing the message. The run itself ends without an error, so
    // nobody waiting on it gets one.
    EXPECT_FALSE(model.lastRun().hasError());
}

TEST_F(DirectCallControlsModelTest, NoOtherFailureLeavesAControl) {
    struct Case {
        const char* name;
        DirectCallControlsInputs inputs;
        const char* key;
        // Chooses between the two ways of failing: a throw out of the action itself, or a future
        // that fails after the press has returned.
        bool thrownAtOnce;
    };
    const Case cases[] = {
        {"microphone, later", active(), "toggle-local-microphone", false},
        {"microphone, at once", active(), "toggle-local-microphone", true},
        {"end, later", active(), "end-call", false},
        {"accept, at once", ringing(false), "accept-call", true},
        {"media request, later", active(), "request-call-video", false},
    };
    for (const Case& c : cases) {
        calls.clear();
        // The hook stays empty for the later failures, so those actions return a future that the
        // loop fails itself.
        throwing = c.thrownAtOnce ? std::function<void()>([] { throw std::runtime_error("engine gone"); })
                                  : std::function<void()>();
        model.setInputs(c.inputs, {});
        EXPECT_NO_THROW(model.trigger(QString::fromLatin1(c.key))) << c.name;
        if (!c.thrownAtOnce) fail(std::make_exception_ptr(std::runtime_error("engine gone")));
        EXPECT_NO_THROW(settle()) << c.name;
        EXPECT_TRUE(model.lastRun().isCompleted()) << c.name;
        EXPECT_FALSE(model.lastRun().hasError()) << c.name;
        // A general error is not one of the controllers' own failure types, so it is swallowed
        // without a message, even for the microphone.
        EXPECT_FALSE(messenger.visible()) << c.name;
        // A throw at once never reaches the new completer, so the member would still hold the
        // finished answer of an earlier case.
        if (c.thrownAtOnce) answer.reset();
    }
    throwing = {};
    // The controller's refusal to abandon while it works is its own error line's business.
    model.setInputs(startFailed(), {});
    EXPECT_NO_THROW(model.trigger(QStringLiteral("abandon-start-call")));
    // The call was made and its refusal did not come out of the press, so the exception was caught
    // in the model.
    EXPECT_EQ(calls.last(), QStringLiteral("abandon"));
    settle();
}

TEST_F(DirectCallControlsModelTest, TheCameraSnackBarOnlyForAnOperationFailureOfTheStillAcceptedCall) {
    using K = CallLocalVideoCameraControlFailureKind;
    struct Case {
        const char* name;
        K kind;
        // The call as it stands when the failure arrives, which can differ from the one at the
        // press.
        std::optional<std::pair<QString, bool>> currentAfter;
        bool shown;
    };
    const Case cases[] = {
        {"operation failure, same accepted call", K::operation, std::pair{callId, true}, true},
        {"unavailable is silent", K::unavailable, std::pair{callId, true}, false},
        {"another call by now", K::operation, std::pair{QStringLiteral("dddddddddddddddddddddddd"), true}, false},
        {"no call by now", K::operation, std::nullopt, false},
    };
    const auto in = with(active(DirectCallMediaMode::video, TargetPlatform::android), [](auto& in) {
        in.cameraSwitchAvailable = true;
    });
    for (const Case& c : cases) {
        // Clears what the previous case may have shown, since otherwise the silent cases would
        // find its message.
        messenger.clearAll();
        model.setInputs(in, {});
        model.trigger(QStringLiteral("switch-local-camera"));
        // Changed after the press and before the failure. The model has to ask again at that
        // point: the id must still match and the call must still be accepted for the message to
        // concern the user.
        current = c.currentAfter;
        fail(std::make_exception_ptr(CallLocalVideoCameraControlFailure(c.kind)));
        EXPECT_EQ(messenger.visible(), c.shown) << c.name;
        if (c.shown) EXPECT_EQ(messenger.text(), QStringLiteral("Não foi possível trocar a câmera.")) << c.name;
    }
}

TEST_F(DirectCallControlsModelTest, TheSpeakerControllersFailureShowsItsSnackBar) {
    model.setInputs(with(active(DirectCallMediaMode::audio, TargetPlatform::android),
                         [](auto& in) { in.speakerphoneAvailable = true; }),
                    {});
    model.trigger(QStringLiteral("toggle-local-speakerphone"));
    // The picture has the speaker off, so the press asks to switch it on.
    EXPECT_EQ(calls, QStringList{"speaker 1"});
    // The kind is unavailable, which stays silent for the camera but is reported for the speaker.
    fail(std::make_exception_ptr(
        CallLocalSpeakerphoneControlFailure(CallLocalSpeakerphoneControlFailureKind::unavailable)));
    EXPECT_EQ(messenger.text(), QStringLiteral("Não foi possível alterar o alto-falante."));
}

TEST_F(DirectCallControlsModelTest, AFailureAfterThePageWentAwayShowsNothing) {
    // A model of its own, so that it can be destroyed while the fixture's messenger and open
    // answer live on.
    auto page = std::make_unique<DirectCallControlsModel>();
    page->setMessenger(&messenger);
    page->setActions(actions());
    page->setInputs(active(), {});
    page->trigger(QStringLiteral("toggle-local-microphone"));
    // The action is still open at this point. Its continuation runs after the model has gone and
    // must neither touch it nor show a message.
    page.reset();
    fail(std::make_exception_ptr(CallLocalAudioMuteFailure(CallLocalAudioMuteFailureKind::operation)));
    EXPECT_FALSE(messenger.visible());
}

// Before the microphone is attached the real controller keeps the change for it; a controller
// that is gone fails into the snack bar.
TEST_F(DirectCallControlsModelTest, TheRealUnboundMuteControllerKeepsTheChangeAndADisposedOneFails) {
    CallLocalAudioMuteController mute;
    // Just the mute controller is real. The other objects are null, which the last step of the
    // test uses.
    model.setActions(directCallControlActions(nullptr, nullptr, &mute, nullptr, nullptr));
    model.setInputs(active(), {});
    model.trigger(QStringLiteral("toggle-local-microphone"));
    settle();
    EXPECT_FALSE(messenger.visible());
    // The change is stored under the id of the call in the picture, and nothing is reported as
    // failed.
    EXPECT_EQ(mute.state(), (CallLocalAudioMuteState{active().callId, false, true, false}));
    mute.dispose();
    // The picture has not been updated, so this press makes the same request as the first; the
    // difference lies in the disposed controller alone.
    model.trigger(QStringLiteral("toggle-local-microphone"));
    settle();
    EXPECT_EQ(messenger.text(), QStringLiteral("Não foi possível alterar o microfone."));
    // Actions without their object do nothing.
    model.setInputs(ringing(false), {});
    // Accepting belongs to an object that was given as null, so the press must do nothing and not
    // throw.
    EXPECT_NO_THROW(model.trigger(QStringLiteral("accept-call")));
    settle();
}

TEST_F(DirectCallControlsModelTest, TheMoreMenuOpensClosesAndAsksForVoice) {
    Emissions opened(&model, &DirectCallControlsModel::moreMenuOpenChanged);
    model.setInputs(active(DirectCallMediaMode::video), {});
    EXPECT_EQ(model.moreMenuKey(), QStringLiteral("call-more-") + callId);
    EXPECT_EQ(model.moreMenuEntryLabel(), QStringLiteral("Mudar para voz"));
    // The same key opens and closes the menu, so the second press below undoes the first, and the
    // two changes give two emissions.
    model.trigger(QStringLiteral("call-more-actions"));
    EXPECT_TRUE(model.moreMenuOpen());
    model.trigger(QStringLiteral("call-more-actions"));
    EXPECT_FALSE(model.moreMenuOpen());
    EXPECT_EQ(opened.count(), 2);

    model.trigger(QStringLiteral("call-more-actions"));
    // Choosing the entry closes the menu and runs its action in the same step, with no need to
    // press the control again.
    model.triggerMenuEntry(requestCallAudioKey);
    EXPECT_FALSE(model.moreMenuOpen());
    EXPECT_EQ(calls, QStringList{"request audio"});
    // Ends the request, so that a refusal later in the test can be put down to the picture and not
    // to a run still in progress.
    answer->complete();
    settle();

    // A media operation disables the control and closes its menu; the entry is refused.
    model.trigger(QStringLiteral("call-more-actions"));
    // The menu is open when the operation begins, so this checks that the new picture itself
    // closes it.
    model.setInputs(with(active(DirectCallMediaMode::video), [](auto& in) { in.mediaOperationRunning = true; }), {});
    EXPECT_FALSE(model.moreMenuOpen());
    EXPECT_FALSE(model.moreMenuEntryEnabled());
    model.trigger(QStringLiteral("call-more-actions"));
    EXPECT_FALSE(model.moreMenuOpen());
    model.triggerMenuEntry(requestCallAudioKey);
    // The count is still the one request from before: neither the disabled control nor its entry
    // got through.
    EXPECT_EQ(calls.size(), 1);

    // The control leaving the row (back to voice) closes the menu too.
    model.setInputs(active(DirectCallMediaMode::video), {});
    model.trigger(QStringLiteral("call-more-actions"));
    // Voice has a direct switch in place of the more control, so the menu would otherwise be left
    // open with nothing to belong to.
    model.setInputs(active(DirectCallMediaMode::audio), {});
    EXPECT_FALSE(model.moreMenuOpen());
}

TEST_F(DirectCallControlsModelTest, RowsKeepTheirIdsAcrossPictures) {
    models::IdListModel* rows = model.controls();
    model.setInputs(active(), {});
    // The four rows are the microphone, the audio output, the video request and the end, which
    // fixes the indices used below.
    ASSERT_EQ(rows->count(), 4);
    // The counters are attached after the first picture, so filling the model is not counted.
    // Resets, removals and insertions would make a view rebuild its buttons, losing focus or
    // running animations.
    Emissions reset(rows, &QAbstractItemModel::modelReset);
    Emissions removed(rows, &QAbstractItemModel::rowsRemoved);
    Emissions inserted(rows, &QAbstractItemModel::rowsInserted);
    Emissions changed(rows, &QAbstractItemModel::dataChanged);
    // Muting changes the microphone's row in place.
    model.setInputs(with(active(), [](auto& in) { in.microphoneMuted = true; }), {});
    EXPECT_EQ(removed.count() + inserted.count() + reset.count(), 0);
    // One change, because just the microphone's row differs between the two pictures.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rows->indexOf(QStringLiteral("toggle-local-microphone")), 0);
    // A media operation running leaves the rows where they are.
    changed.clear();
    model.setInputs(with(active(), [](auto& in) {
        in.microphoneMuted = true;
        in.mediaOperationRunning = true;
    }),
                    {});
    EXPECT_EQ(removed.count() + inserted.count() + reset.count(), 0);
    // The end stays last at index 3, so its button does not move under the pointer while the
    // operation runs.
    EXPECT_EQ(rows->indexOf(QStringLiteral("end-call")), 3);
    // Roles are looked up by the names QML uses, so the numbers behind them may change without
    // breaking the test.
    const int keyRole = rows->roleNames().key("key");
    EXPECT_EQ(rows->data(rows->index(3), keyRole).toString(), QStringLiteral("end-call"));
}

TEST_F(DirectCallControlsModelTest, TheModelFollowsTheLanguage) {
    LanguageReset reset;
    model.setInputs(with(active(), [](auto& in) { in.mediaOperationRunning = true; }), QStringLiteral("Ana"));
    // Attached after the picture has been set, so the single emission expected below belongs to
    // the language change.
    Emissions notice(&model, &DirectCallControlsModel::mediaNoticeTextChanged);
    localization::UiLanguage::instance().setEnglish(true);
    EXPECT_EQ(model.mediaNoticeText(), QStringLiteral("Request in progress. Please wait."));
    EXPECT_EQ(notice.count(), 1);
    const int labelRole = model.controls()->roleNames().key("label");
    // Row 3 is the end control. Its label changed without a new call to setInputs, so the model
    // rebuilds its texts from the inputs it has kept.
    EXPECT_EQ(model.controls()->data(model.controls()->index(3), labelRole).toString(), QStringLiteral("End"));
}

TEST_F(DirectCallControlsModelTest, EachControlsIconReachesItsGlyph) {
    using G = CallGlyphKind;
    struct Case {
        DirectCallControlsInputs inputs;
        const char* key;
        G::Kind glyph;
    };
    // Turns on both phone controls for either mode, so one picture serves the speaker and the
    // camera cases.
    const auto android = [](DirectCallMediaMode mode, bool on) {
        return with(active(mode, TargetPlatform::android), [=](auto& in) {
            in.speakerphoneAvailable = true;
            in.speakerphoneOn = on;
            in.cameraSwitchAvailable = true;
        });
    };
    const Case cases[] = {
        {ringing(false), "decline-call", G::HangUp},
        {ringing(false), "accept-call", G::Handset},
        {startFailed(), "retry-start-call", G::Refresh},
        {startFailed(), "abandon-start-call", G::Close},
        {active(), "toggle-local-microphone", G::Microphone},
        {with(active(), [](auto& in) { in.microphoneMuted = true; }), "toggle-local-microphone", G::MicrophoneMuted},
        {active(), "request-call-video", G::Video},
        {active(DirectCallMediaMode::video), "call-more-actions", G::More},
        {with(active(), [](auto& in) { in.mediaUnconfirmedRequest = true; }), "synchronize-call-media", G::Refresh},
        {with(active(), [](auto& in) {
             in.media = withTransition(media(DirectCallMediaMode::audio, 2, 1), me, DirectCallMediaMode::video,
                                       DirectCallMediaTransitionStatus::pending);
         }),
         "accept-media-transition", G::Check},
        {with(active(), [](auto& in) {
             in.media = withTransition(media(DirectCallMediaMode::audio, 2, 1), me, DirectCallMediaMode::video,
                                       DirectCallMediaTransitionStatus::pending);
         }),
         "decline-media-transition", G::Close},
        {android(DirectCallMediaMode::video, true), "toggle-local-speakerphone", G::Speaker},
        {android(DirectCallMediaMode::audio, false), "toggle-local-speakerphone", G::Earpiece},
        {android(DirectCallMediaMode::video, false), "switch-local-camera", G::SwitchCamera},
        {active(), "end-call", G::HangUp},
    };
    models::IdListModel* rows = model.controls();
    // The glyph and the icon kind are two roles for one picture on the button, and the test reads
    // both.
    const int glyphRole = rows->roleNames().key("glyph");
    const int iconRole = rows->roleNames().key("iconKind");
    for (const Case& c : cases) {
        model.setInputs(c.inputs, {});
        const int row = rows->indexOf(QString::fromLatin1(c.key));
        // A missing key gives a negative row, and the reads below would then return empty data
        // that converts to 0.
        ASSERT_GE(row, 0) << c.key;
        EXPECT_EQ(rows->data(rows->index(row), glyphRole).toInt(), int(c.glyph)) << c.key;
        // Each of these controls has a glyph, so the icon kind has to stay at -1, meaning none.
        EXPECT_EQ(rows->data(rows->index(row), iconRole).toInt(), -1) << c.key;
    }
}

TEST(DirectCallAvatarFallbackModelTest, FollowsTheNameAndTheLanguage) {
    LanguageReset reset;
    DirectCallAvatarFallbackModel avatar;
    Emissions initials(&avatar, &DirectCallAvatarFallbackModel::initialsChanged);
    Emissions icon(&avatar, &DirectCallAvatarFallbackModel::showsPersonIconChanged);
    // A new model has an empty name, which counts as nameless and shows the person icon.
    EXPECT_TRUE(avatar.showsPersonIcon());
    // One change of name alters both derived values, and each signal is expected exactly once.
    avatar.setName(QStringLiteral("ana souza"));
    EXPECT_EQ(avatar.initials(), QStringLiteral("AS"));
    EXPECT_FALSE(avatar.showsPersonIcon());
    EXPECT_EQ(initials.count(), 1);
    EXPECT_EQ(icon.count(), 1);
    // The accessible name describes the default avatar and does not contain the contact's name, so
    // it changes with the language alone.
    EXPECT_EQ(avatar.accessibleName(), QStringLiteral("Avatar padrão do contacto"));
    localization::UiLanguage::instance().setEnglish(true);
    EXPECT_EQ(avatar.accessibleName(), QStringLiteral("Default contact avatar"));
}

}  // namespace
}  // namespace trivalo::calls
