/*
 * Checks how deriveDirectCallPicture turns one DirectCallPictureInputs value into the texts,
 * icons, buttons and layout flags of a direct call page and its floating window. Small builders
 * make a call, media state or transition, and base(), withCall() and withTerminal() wrap them into
 * inputs that a test then changes one field at a time. Most tests run a table of named cases
 * through the derivation and compare the resulting fields. The helpers beside it, for call
 * membership, error messages and the back action, are checked directly. A last group checks the
 * geometry of the desktop call pane with worked sizes.
 */
#include "features/calls/presentation/page/direct_call_picture.h"
#include "features/calls/presentation/screen_share/call_screen_panel_runtime.h"

#include <gtest/gtest.h>

#include <QRectF>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

// The signed-in user, the other party and an outsider need three different ids, because roles and
// ownership are decided by comparing ids. The builders below all use kCall, so a call, its media
// state and its device states match unless a test overwrites an id on purpose.
const QString kMe = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString kPeer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString kStranger = QStringLiteral("cccccccccccccccccccccccc");
const QString kCall = QStringLiteral("0000000000000000000000a1");

// Builds a call between kMe and kPeer; iAmCaller decides which of them is the caller, and so
// whether a ringing call is outgoing or incoming. The default revision of 3 matters to the
// establishment test, whose signals count at revision 3 and are ignored at 2.
DirectCallSession call(DirectCallStatus status, bool iAmCaller, DirectCallKind kind = DirectCallKind::voice,
                       std::int64_t revision = 3) {
    DirectCallSession c;
    c.callId = kCall;
    c.callerUserId = iAmCaller ? kMe : kPeer;
    c.calleeUserId = iAmCaller ? kPeer : kMe;
    c.kind = kind;
    c.status = status;
    c.revision = revision;
    // Ringing, declined, cancelled and missed calls keep an empty acceptedAt here, as nobody
    // picked up. The instant is a fixed value so that tests can compare acceptedAtMs with exactly
    // 1'700'000'000'000.
    if (status == DirectCallStatus::accepted || status == DirectCallStatus::ended)
        c.acceptedAt = formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000);
    return c;
}

// When revision and applied are equal, as with the defaults 0 and 0, no media change is
// outstanding. A test passes an applied value behind the revision, such as 2 and 1, to describe a
// mode change that has not taken effect yet.
DirectCallMediaState media(DirectCallMediaMode mode, std::int64_t revision = 0, std::int64_t applied = 0) {
    DirectCallMediaState m;
    m.callId = kCall;
    m.mediaMode = mode;
    m.mediaRevision = revision;
    m.appliedMediaRevision = applied;
    return m;
}

// The requester is derived as the party who is not the target, so a transition aimed at kMe counts
// as asked by kPeer and the other way round. That keeps the two ids from ever being equal.
DirectCallMediaTransition transition(const QString& target, DirectCallMediaMode mode,
                                     DirectCallMediaTransitionStatus status = DirectCallMediaTransitionStatus::pending) {
    DirectCallMediaTransition t;
    t.revision = 1;
    t.requesterUserId = target == kMe ? kPeer : kMe;
    t.targetUserId = target;
    t.targetMode = mode;
    t.status = status;
    return t;
}

// A signed-in session with a controller and no call.
DirectCallPictureInputs base() {
    // The state is present but holds no call, which is different from having no state at all.
    // withCall(), withTerminal() and failing() write through in.state without checking it, so it
    // has to stay set here. userId and session are filled separately because tests remove each of
    // them on its own. The platform keeps its default, which the cases below treat as Windows.
    DirectCallPictureInputs in;
    in.hasController = true;
    in.state = DirectCallState{};
    in.userId = kMe;
    in.session = auth::AuthenticatedSessionIdentity{kMe, 4};
    in.identity = {.userId = kPeer, .displayName = QStringLiteral("Ana Lima"), .hasName = true, .avatarUrl = {}};
    return in;
}

// Puts the call in the live slot and leaves lastTerminalCall empty, so the derivation has a single
// call to choose from.
DirectCallPictureInputs withCall(const DirectCallSession& c) {
    DirectCallPictureInputs in = base();
    in.state->call = c;
    return in;
}

// Leaves the live slot empty and fills lastTerminalCall instead, which is what makes the page show
// an end. Passing a status such as ended through withCall() would describe a different state.
DirectCallPictureInputs withTerminal(const DirectCallSession& c) {
    DirectCallPictureInputs in = base();
    in.state->lastTerminalCall = c;
    return in;
}

// Takes the inputs by value, so the caller's variable stays in Portuguese and the same setup can
// appear in both languages within one table.
DirectCallPictureInputs english(DirectCallPictureInputs in) {
    in.english = true;
    return in;
}

// Works on a copy, so one setup can be listed with and without an error. The message given to the
// exception is text that must not reach the screen: the error tests compare whole lines, so a
// picture that showed it would fail them. Requires in.state to be set, which is why it cannot
// follow a state.reset().
DirectCallPictureInputs failing(DirectCallPictureInputs in, DirectCallErrorKind kind) {
    in.state->error = DirectCallException(kind, QStringLiteral("developer text"));
    return in;
}

// Each input lacks exactly one precondition while the rest would be enough to show a call, so an
// empty picture can be traced to that one condition.
TEST(DirectCallPictureTest, NothingShowsWithoutControllerStateUserOrForAStrangersCall) {
    DirectCallPictureInputs noController = withCall(call(DirectCallStatus::ringing, true));
    noController.hasController = false;
    DirectCallPictureInputs noState = base();
    noState.state.reset();
    DirectCallPictureInputs signedOut = withCall(call(DirectCallStatus::ringing, true));
    signedOut.userId.reset();
    // call() makes kMe the caller and kPeer the callee. Replacing the caller with kStranger leaves
    // kMe in neither role, which is what makes it somebody else's call.
    DirectCallSession strangers = call(DirectCallStatus::accepted, true);
    strangers.callerUserId = kStranger;
    // The copy keeps the two foreign ids, so the ownership rule is also checked for a call that
    // arrives through lastTerminalCall.
    DirectCallSession strangersEnded = strangers;
    strangersEnded.status = DirectCallStatus::ended;
    for (const auto& in : {noController, noState, signedOut, withCall(strangers), withTerminal(strangersEnded)}) {
        const DirectCallPicture p = deriveDirectCallPicture(in);
        EXPECT_TRUE(p.empty);
        EXPECT_TRUE(p.statusText.isEmpty());
    }
    EXPECT_FALSE(directCallBelongsToUser(strangers, kMe));
    // An empty user id must match nobody. The next line covers the callee side, since a check of
    // the caller alone would reject every incoming call.
    EXPECT_FALSE(directCallBelongsToUser(call(DirectCallStatus::ringing, true), QString()));
    EXPECT_TRUE(directCallBelongsToUser(call(DirectCallStatus::ringing, false), kMe));
}

// One row of the status table. The expected texts are UTF-8 literals with accents and an ellipsis,
// so they are converted with QString::fromUtf8 before the comparison.
struct StatusCase {
    const char* name;
    DirectCallPictureInputs inputs;
    const char* status;
    const char* title;
    DirectCallStatusIcon icon;
    bool showsEnd;
};

TEST(DirectCallPictureTest, StatusTitleAndIconFollowStateRoleAndKind) {
    // A start intent stands in for a call that does not exist yet: there is no live call here, so
    // title and icon have to come from the kind in the intent.
    DirectCallPictureInputs intent = base();
    intent.startIntent = DirectCallStartIntent{kPeer, DirectCallKind::video};
    // Holds both a declined call and a new intent. The intent has to win, otherwise the page would
    // show the previous call's end while the next one is starting.
    DirectCallPictureInputs terminalHiddenByIntent = withTerminal(call(DirectCallStatus::declined, true));
    terminalHiddenByIntent.startIntent = DirectCallStartIntent{kPeer, DirectCallKind::voice};
    DirectCallPictureInputs captureFailure = withCall(call(DirectCallStatus::accepted, true));
    captureFailure.captureFailure = CallLocalCaptureFailure::camera;
    // The call was placed as voice but its applied media mode is video, so the title reads as a
    // video call. The pair below is the reverse: a video call at audio mode is titled as voice.
    // Together they show that the title follows the current mode once media state exists, and the
    // kind when it does not.
    DirectCallPictureInputs acceptedVideoMode = withCall(call(DirectCallStatus::accepted, true));
    acceptedVideoMode.state->media = media(DirectCallMediaMode::video, 1, 1);
    DirectCallPictureInputs acceptedVideoKindAudioMode = withCall(call(DirectCallStatus::accepted, true, DirectCallKind::video));
    acceptedVideoKindAudioMode.state->media = media(DirectCallMediaMode::audio, 2, 2);
    // Differs from the plain accepted case in the platform alone. The status text stays the same,
    // but the icon falls back from the clock to the phone because this platform has no duration on
    // the full page.
    DirectCallPictureInputs acceptedLinux = withCall(call(DirectCallStatus::accepted, true));
    acceptedLinux.platform = theme::TargetPlatform::linuxDesktop;

    // Most rows differ from a neighbour in one respect, so a failure points to one rule. For
    // example, a missed call reads "Chamada não atendida" for the caller and "Chamada perdida" for
    // the callee, although the status is the same. The clock icon appears just in the accepted
    // rows that show a duration, whatever the media mode. showsEnd is true for the terminal rows
    // that no intent hides.
    const std::vector<StatusCase> cases{
        {"ended", withTerminal(call(DirectCallStatus::ended, true)), "Chamada encerrada", "Chamada de voz",
         DirectCallStatusIcon::phone, true},
        {"cancelled", withTerminal(call(DirectCallStatus::cancelled, false)), "Chamada cancelada", "Chamada de voz",
         DirectCallStatusIcon::phone, true},
        {"declined video", withTerminal(call(DirectCallStatus::declined, true, DirectCallKind::video)),
         "Chamada recusada", "Chamada de vídeo", DirectCallStatusIcon::video, true},
        {"missed caller", withTerminal(call(DirectCallStatus::missed, true)), "Chamada não atendida",
         "Chamada de voz", DirectCallStatusIcon::phone, true},
        {"missed callee", withTerminal(call(DirectCallStatus::missed, false)), "Chamada perdida", "Chamada de voz",
         DirectCallStatusIcon::phone, true},
        {"missed callee en", english(withTerminal(call(DirectCallStatus::missed, false))), "Missed call",
         "Voice call", DirectCallStatusIcon::phone, true},
        {"outgoing", withCall(call(DirectCallStatus::ringing, true)), "A chamar…", "Chamada de voz",
         DirectCallStatusIcon::phone, false},
        {"outgoing en", english(withCall(call(DirectCallStatus::ringing, true))), "Ringing…", "Voice call",
         DirectCallStatusIcon::phone, false},
        {"incoming video", withCall(call(DirectCallStatus::ringing, false, DirectCallKind::video)),
         "Chamada de vídeo recebida", "Chamada de vídeo", DirectCallStatusIcon::video, false},
        {"incoming voice", withCall(call(DirectCallStatus::ringing, false)), "Chamada de voz recebida",
         "Chamada de voz", DirectCallStatusIcon::phone, false},
        {"capture failure", captureFailure, "Falha ao iniciar a chamada", "Chamada de voz",
         DirectCallStatusIcon::phone, false},
        {"accepted windows shows the duration", withCall(call(DirectCallStatus::accepted, true)), "Chamada aceite",
         "Chamada de voz", DirectCallStatusIcon::clock, false},
        {"accepted elsewhere has no duration", acceptedLinux, "Chamada aceite", "Chamada de voz",
         DirectCallStatusIcon::phone, false},
        {"accepted in video mode", acceptedVideoMode, "Chamada aceite", "Chamada de vídeo",
         DirectCallStatusIcon::clock, false},
        {"video call switched to audio", acceptedVideoKindAudioMode, "Chamada aceite", "Chamada de voz",
         DirectCallStatusIcon::clock, false},
        {"start intent", intent, "A iniciar chamada…", "Chamada de vídeo", DirectCallStatusIcon::video, false},
        {"start intent en", english(intent), "Starting call…", "Video call", DirectCallStatusIcon::video, false},
        {"a start hides the last terminal call", terminalHiddenByIntent, "A iniciar chamada…", "Chamada de voz",
         DirectCallStatusIcon::phone, false},
    };
    for (const StatusCase& c : cases) {
        // Adds the row's name to any failure below, as the failing line number is the same for
        // every row.
        SCOPED_TRACE(c.name);
        const DirectCallPicture p = deriveDirectCallPicture(c.inputs);
        EXPECT_FALSE(p.empty);
        EXPECT_EQ(p.statusText, QString::fromUtf8(c.status));
        EXPECT_EQ(p.title, QString::fromUtf8(c.title));
        EXPECT_EQ(p.statusIcon, c.icon);
        EXPECT_EQ(p.showsEnd, c.showsEnd);
    }
}

// One row of the error table; an empty line means that no error may be shown.
struct ErrorCase {
    const char* name;
    DirectCallPictureInputs inputs;
    const char* line;
};

TEST(DirectCallPictureTest, ErrorLineTakesTheFirstRuleThatApplies) {
    // The unconfirmed end is tied to a call id, and here it names the call on the page. The later
    // variants copy this one, so they carry the marker as well.
    DirectCallPictureInputs unconfirmed = withCall(call(DirectCallStatus::accepted, true));
    unconfirmed.state->unconfirmedEndCallId = kCall;
    DirectCallPictureInputs unconfirmedMic = unconfirmed;
    unconfirmedMic.captureFailure = CallLocalCaptureFailure::microphone;
    DirectCallPictureInputs mic = withCall(call(DirectCallStatus::accepted, true));
    mic.captureFailure = CallLocalCaptureFailure::microphone;
    DirectCallPictureInputs camera = withCall(call(DirectCallStatus::accepted, true));
    camera.captureFailure = CallLocalCaptureFailure::camera;
    // Removes the session but keeps userId, so the call still belongs to the user and is shown;
    // just the capture failure line depends on the session.
    DirectCallPictureInputs cameraWithoutSession = camera;
    cameraWithoutSession.session.reset();
    // An ended call combined with a network error: the error must stay hidden, so the closing
    // status is not mixed with a text asking the user to try again.
    DirectCallPictureInputs errorOverEnd = failing(withTerminal(call(DirectCallStatus::ended, true)),
                                                   DirectCallErrorKind::network);

    // The rows fix an order of precedence. A specific error such as revisionConflict comes first,
    // then the unconfirmed end, which also replaces the vaguer network text, and then a capture
    // failure. So an unconfirmed end with a network error reads "Não foi possível confirmar o
    // encerramento", while the same end with a revisionConflict reads "O estado da chamada mudou".
    // Reordering the checks in the derivation breaks at least one of these rows.
    const std::vector<ErrorCase> cases{
        {"unconfirmed end without error", unconfirmed, "Não foi possível confirmar o encerramento. Tente novamente."},
        {"unconfirmed end beats the network text", failing(unconfirmed, DirectCallErrorKind::network),
         "Não foi possível confirmar o encerramento. Tente novamente."},
        {"unconfirmed end en", english(failing(unconfirmed, DirectCallErrorKind::network)),
         "Couldn't confirm that the call ended. Try again."},
        {"unconfirmed end beats a capture failure", unconfirmedMic,
         "Não foi possível confirmar o encerramento. Tente novamente."},
        {"another error beats the unconfirmed end", failing(unconfirmed, DirectCallErrorKind::revisionConflict),
         "O estado da chamada mudou. Tente novamente."},
        {"network while ringing", failing(withCall(call(DirectCallStatus::ringing, true)), DirectCallErrorKind::network),
         "Sem ligação. Tente novamente."},
        {"error beats the capture failure", failing(mic, DirectCallErrorKind::forbidden),
         "Esta chamada não está disponível."},
        {"microphone", mic,
         "Não foi possível iniciar o microfone. Confira a entrada de áudio e a permissão do Trivalo. Depois, "
         "encerre e tente novamente."},
        {"camera", camera,
         "Não foi possível iniciar a câmera. Confira se ela está disponível e se Trivalo tem permissão para "
         "usá-la. Depois, encerre e tente novamente."},
        {"a capture failure needs a session", cameraWithoutSession, ""},
        {"never over the end", errorOverEnd, ""},
        {"nothing", withCall(call(DirectCallStatus::accepted, true)), ""},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DirectCallPicture p = deriveDirectCallPicture(c.inputs);
        EXPECT_EQ(p.errorLine, QString::fromUtf8(c.line));
        // None of these inputs carries an establishment signal, so the notice slot has nothing but
        // the error line to show and both fields must be equal. The establishment test covers the
        // case where the two compete.
        EXPECT_EQ(p.noticeText, QString::fromUtf8(c.line));
        EXPECT_EQ(p.noticeIsError, !p.errorLine.isEmpty());
    }
}

// Several kinds share a text on purpose: invalidState and revisionConflict both say that the call
// status changed, and the last five rows fall back to the general message. A new kind needs its
// own row here, because the table does not go through the enum by itself.
TEST(DirectCallPictureTest, ErrorMessagesByKind) {
    const std::vector<std::tuple<DirectCallErrorKind, const char*, const char*>> cases{
        {DirectCallErrorKind::busy, "Esta pessoa está noutra chamada.", "This person is on another call."},
        {DirectCallErrorKind::pausedByCurrentUser, "A conexão está pausada. Retome-a antes de ligar.",
         "The connection is paused. Resume it before calling."},
        {DirectCallErrorKind::unavailable, "Não foi possível iniciar a chamada.", "Couldn't start the call."},
        {DirectCallErrorKind::network, "Sem ligação. Tente novamente.", "No connection. Try again."},
        {DirectCallErrorKind::authentication, "A sessão terminou. Entre novamente.", "Your session ended. Sign in again."},
        {DirectCallErrorKind::forbidden, "Esta chamada não está disponível.", "This call is unavailable."},
        {DirectCallErrorKind::invalidState, "O estado da chamada mudou. Tente novamente.", "The call status changed. Try again."},
        {DirectCallErrorKind::revisionConflict, "O estado da chamada mudou. Tente novamente.",
         "The call status changed. Try again."},
        {DirectCallErrorKind::idempotencyConflict, "Não foi possível retomar esta tentativa.",
         "Couldn't resume this call attempt."},
        {DirectCallErrorKind::notFound, "Não foi possível concluir a operação.", "Couldn't complete the action."},
        {DirectCallErrorKind::selfNotAllowed, "Não foi possível concluir a operação.", "Couldn't complete the action."},
        {DirectCallErrorKind::invalidKind, "Não foi possível concluir a operação.", "Couldn't complete the action."},
        {DirectCallErrorKind::invalidResponse, "Não foi possível concluir a operação.", "Couldn't complete the action."},
        {DirectCallErrorKind::unknown, "Não foi possível concluir a operação.", "Couldn't complete the action."},
    };
    for (const auto& [kind, pt, en] : cases) {
        // The kind's name tells apart the rows that expect identical texts.
        SCOPED_TRACE(toName(kind).toStdString());
        EXPECT_EQ(directCallErrorMessage(kind, false), QString::fromUtf8(pt));
        EXPECT_EQ(directCallErrorMessage(kind, true), QString::fromUtf8(en));
    }
}

// An establishment signal carries the id and revision of the call it was measured on. The picture
// may use it when both match the shown active call; a stale signal must leave neither a notice nor
// a caption.
TEST(DirectCallPictureTest, EstablishmentNoticeCountsOnlyForTheShownActiveCallAndRevision) {
    // The notice column has two readings: with error set it is compared with the notice slot as a
    // whole, otherwise with the establishment notice alone.
    struct Case {
        const char* name;
        DirectCallEstablishmentSignal signal;
        std::int64_t revision;
        bool captureFailure;
        bool error;
        const char* notice;
        const char* caption;
    };
    // Notice and caption are separate results. Receiving gives a caption but no notice, and a
    // network error takes over the notice slot while the caption stays "Aguardando mídia". A
    // capture failure clears both, since the call then no longer counts as active.
    const std::vector<Case> cases{
        {"delayed preparation", DirectCallEstablishmentSignal::delayedPreparation, 3, false, false,
         "A preparação da chamada está demorando. Você pode aguardar ou encerrar.", "Aguardando mídia"},
        {"delayed inbound", DirectCallEstablishmentSignal::delayedInbound, 3, false, false,
         "Ainda não foi possível confirmar o recebimento de áudio ou vídeo. Você pode aguardar ou encerrar.",
         "Aguardando mídia"},
        {"receiving", DirectCallEstablishmentSignal::receiving, 3, false, false, "", "Sem imagem da outra pessoa"},
        {"an older revision", DirectCallEstablishmentSignal::delayedInbound, 2, false, false, "", ""},
        {"capture failure hides it", DirectCallEstablishmentSignal::delayedInbound, 3, true, false, "", ""},
        {"the error line wins the slot", DirectCallEstablishmentSignal::delayedInbound, 3, false, true,
         "Sem ligação. Tente novamente.", "Aguardando mídia"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // call() gives this call revision 3, so the row with revision 2 stands for a signal left
        // over from an earlier state of the same call.
        DirectCallPictureInputs in = withCall(call(DirectCallStatus::accepted, true));
        in.establishmentCallId = kCall;
        in.establishmentCallRevision = c.revision;
        in.establishment = c.signal;
        if (c.captureFailure) in.captureFailure = CallLocalCaptureFailure::microphone;
        // failing() returns a changed copy, so the result has to be assigned back for the error to
        // take effect.
        if (c.error) in = failing(in, DirectCallErrorKind::network);
        const DirectCallPicture p = deriveDirectCallPicture(in);
        if (c.error)
            EXPECT_EQ(p.noticeText, QString::fromUtf8(c.notice));
        else
            EXPECT_EQ(p.establishmentNotice, QString::fromUtf8(c.notice));
        // A capture failure also counts as an error here, although its row expects an empty
        // establishment notice: the slot is then filled by the microphone line.
        EXPECT_EQ(p.noticeIsError, c.error || c.captureFailure);
        EXPECT_EQ(p.remoteStatus, QString::fromUtf8(c.caption));
    }
}

TEST(DirectCallPictureTest, LayoutFieldsByState) {
    // An incoming call that is being accepted is still ringing, so it keeps its reply action and
    // cannot be minimised, but it already shows progress.
    DirectCallPictureInputs incomingBusy = withCall(call(DirectCallStatus::ringing, false));
    incomingBusy.state->operation = DirectCallOperation::accepting;
    DirectCallPicture p = deriveDirectCallPicture(incomingBusy);
    EXPECT_EQ(p.layoutKey, QStringLiteral("call-layout-") + kCall);
    EXPECT_EQ(p.secondaryAction, DirectCallSecondaryAction::replyWithMessage);
    EXPECT_TRUE(p.progress);
    EXPECT_FALSE(p.audioOutputPlaceholder);
    EXPECT_FALSE(p.canMinimize);
    EXPECT_EQ(p.lookupCallId, kCall);

    // lookupCallId needs both an incoming ringing call and remote services. Each of the two
    // assertions removes one of these conditions from the case above.
    DirectCallPictureInputs noRemote = withCall(call(DirectCallStatus::ringing, false));
    noRemote.remoteServices = false;
    EXPECT_FALSE(deriveDirectCallPicture(noRemote).lookupCallId.has_value());
    EXPECT_FALSE(deriveDirectCallPicture(withCall(call(DirectCallStatus::ringing, true))).lookupCallId.has_value());

    // Before the call exists there is no id to build the layout key from, so a fixed "pending" key
    // is used, and the peer comes from the intent.
    DirectCallPictureInputs start = base();
    start.startIntent = DirectCallStartIntent{kPeer, DirectCallKind::voice};
    start.state->operation = DirectCallOperation::starting;
    p = deriveDirectCallPicture(start);
    EXPECT_EQ(p.layoutKey, QStringLiteral("call-layout-pending"));
    EXPECT_EQ(p.peerUserId, kPeer);
    // The start failure layout is already chosen while the start is running; the retry offer waits
    // for an error, as the busy case below shows.
    EXPECT_TRUE(p.showsStartFailureActions);
    EXPECT_FALSE(p.offersRetry);
    EXPECT_TRUE(p.progress);
    EXPECT_TRUE(deriveDirectCallPicture(failing(start, DirectCallErrorKind::busy)).offersRetry);

    // A plain accepted call on the default platform: it takes the Windows layout, which has no app
    // bar, and it has no secondary action because no screen share inputs are given.
    p = deriveDirectCallPicture(withCall(call(DirectCallStatus::accepted, true)));
    EXPECT_TRUE(p.audioOutputPlaceholder);
    EXPECT_TRUE(p.canMinimize);
    EXPECT_TRUE(p.showsDuration);
    EXPECT_EQ(p.durationKey, QStringLiteral("direct-call-duration-") + kCall);
    EXPECT_EQ(p.acceptedAtMs, 1'700'000'000'000);
    EXPECT_TRUE(p.windowsActive);
    EXPECT_FALSE(p.showsAppBar);
    EXPECT_EQ(p.secondaryAction, DirectCallSecondaryAction::none);

    // The call is still accepted but capture failed, so it is no longer active: the duration and
    // the Windows layout go away, and the app bar and bottom controls come back. Minimising
    // depends on the accepted status and therefore stays possible.
    DirectCallPictureInputs failed = withCall(call(DirectCallStatus::accepted, true));
    failed.captureFailure = CallLocalCaptureFailure::microphone;
    p = deriveDirectCallPicture(failed);
    EXPECT_TRUE(p.controlsInBottomBar);
    EXPECT_FALSE(p.showsDuration);
    EXPECT_FALSE(p.windowsActive);
    EXPECT_TRUE(p.showsAppBar);
    EXPECT_TRUE(p.canMinimize);

    // An operation left in the state after the end must not show progress, because the finished
    // call has nothing more to wait for.
    DirectCallPictureInputs endedBusy = withTerminal(call(DirectCallStatus::ended, true));
    endedBusy.state->operation = DirectCallOperation::ending;
    p = deriveDirectCallPicture(endedBusy);
    EXPECT_FALSE(p.progress);
    EXPECT_FALSE(p.automaticBack);
    EXPECT_FALSE(p.canMinimize);
    EXPECT_FALSE(p.audioOutputPlaceholder);
    EXPECT_FALSE(p.floatingShown);
}

// Where the screen-share pieces go: the toolbar action and the panel's slot by layout, the
// thumbnail on the panel or on the stage, and nothing for another call or a call not active.
TEST(DirectCallPictureTest, TheScreenSharePiecesFollowTheShownActiveCallAndTheLayout) {
    // The inputs keep a plain pointer to this renderer, so it is declared before the table and
    // outlives every row that refers to it.
    quorvel::RTCVideoRenderer renderer;
    // Starts from a share that belongs to kCall and allows the toolbar action, then lets the row
    // change it. The edit runs last, so it can override the share as well as other inputs such as
    // the platform.
    const auto shared = [&](DirectCallSession c, std::function<void(DirectCallPictureInputs&)> edit) {
        DirectCallPictureInputs in = withCall(c);
        in.screenShare = DirectCallScreenShareInputs{.callId = kCall, .toolbarAction = true};
        edit(in);
        return in;
    };
    // A frame and a renderer are set together, since the screen can be drawn as video only with
    // something to draw into.
    const auto framed = [&](DirectCallPictureInputs& in) {
        in.screenShare->hasFrame = true;
        in.screenShare->renderer = &renderer;
    };
    const DirectCallSession voice = call(DirectCallStatus::accepted, true);
    const DirectCallSession video = call(DirectCallStatus::accepted, true, DirectCallKind::video);
    // The panel column is used for three expectations below: the share being present, the
    // secondary action and, together with the expanded flag, the floating video. The slot is an
    // int because it is compared with the CallScreenPanelSlot values.
    struct Case {
        const char* name;
        DirectCallPictureInputs inputs;
        bool panel;
        bool toolbarAction;
        int slot;
        bool panelThumbnail;
        bool stageThumbnail;
        bool showsVideo;
    };
    // The thumbnail has one place at a time. A voice call has no stage, so the panel carries it; a
    // video call moves it to the stage; and once the screen is enlarged neither shows it, because
    // the page's video is already the screen. The slot follows the layout and not the share:
    // another call's share still gives Details on an active Windows call, while Linux and a
    // ringing call give Full.
    const std::vector<Case> cases = {
        {"windows voice call", shared(voice, [](auto&) {}), true, true, CallScreenPanelSlot::Details, true, false, false},
        {"no action the toolbar could hold", shared(voice, [](auto& in) { in.screenShare->toolbarAction = false; }),
         true, false, CallScreenPanelSlot::Details, true, false, false},
        {"a desktop without the windows toolbar",
         shared(voice, [](auto& in) { in.platform = theme::TargetPlatform::linuxDesktop; }), true, false,
         CallScreenPanelSlot::Full, true, false, false},
        {"a video call carries the thumbnail on its stage", shared(video, framed), true, true,
         CallScreenPanelSlot::Details, false, true, true},
        {"the enlarged screen is the page's video",
         shared(voice,
                [&](auto& in) {
                    // The frame is set before the enlargement, so this row has a picture to
                    // enlarge; that is why a voice call reports showsVideo here.
                    framed(in);
                    in.screenShare->expanded = true;
                }),
         true, true, CallScreenPanelSlot::Details, false, false, true},
        {"another call's share", shared(voice, [](auto& in) { in.screenShare->callId = QStringLiteral("0000000000000000000000b2"); }),
         false, false, CallScreenPanelSlot::Details, true, false, false},
        {"a call still ringing", shared(call(DirectCallStatus::ringing, true), [](auto&) {}), false, false,
         CallScreenPanelSlot::Full, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DirectCallPicture p = deriveDirectCallPicture(c.inputs);
        EXPECT_EQ(p.screenShare.has_value(), c.panel);
        EXPECT_EQ(p.secondaryAction == DirectCallSecondaryAction::screenPanel, c.panel);
        EXPECT_EQ(p.screenToolbarAction, c.toolbarAction);
        EXPECT_EQ(p.screenPanelSlot(), c.slot);
        EXPECT_EQ(p.screenPanelThumbnail(), c.panelThumbnail);
        EXPECT_EQ(p.screenStageThumbnail(), c.stageThumbnail);
        EXPECT_EQ(p.showsVideo, c.showsVideo);
        // The floating window shows the screen when the share belongs to the shown call and is
        // enlarged. A share that is merely present must not replace its usual content.
        EXPECT_EQ(p.floatingVideo == DirectCallFloatingVideo::screen, c.panel && p.screenExpanded);
    }
}

TEST(DirectCallPictureTest, DeviceAvailabilityNeedsTheSameCall) {
    // The same inputs are changed step by step from here on, so each assertion depends on the
    // edits above it and the order matters.
    DirectCallPictureInputs in = withCall(call(DirectCallStatus::accepted, true));
    in.mute = {.callId = kCall, .available = true, .muted = true, .changing = false};
    in.speakerphone = {.callId = kCall, .available = true, .supported = false, .enabled = false, .changing = false};
    DirectCallPicture p = deriveDirectCallPicture(in);
    EXPECT_TRUE(p.microphoneAvailable);
    EXPECT_TRUE(p.microphoneToggleEnabled);
    EXPECT_TRUE(p.microphoneMuted());
    EXPECT_FALSE(p.speakerAvailable);  // both availability flags are needed

    // With available already true, adding supported is the one change that makes the speaker
    // usable.
    in.speakerphone.supported = true;
    EXPECT_TRUE(deriveDirectCallPicture(in).speakerAvailable);

    // The microphone is offered before it is attached; another call's state does not count.
    in.mute.callId = QStringLiteral("0000000000000000000000ff");
    // The stored state still says muted, but it now names a different call. The microphone has to
    // read as available and not muted, or the page would show one call's mute on another.
    p = deriveDirectCallPicture(in);
    EXPECT_TRUE(p.microphoneAvailable);
    EXPECT_TRUE(p.microphoneToggleEnabled);
    EXPECT_FALSE(p.microphoneMuted());
    in.mute = {};
    EXPECT_TRUE(deriveDirectCallPicture(in).microphoneAvailable);
    in.captureFailure = CallLocalCaptureFailure::microphone;
    EXPECT_FALSE(deriveDirectCallPicture(in).microphoneAvailable) << "only on an active call";
    // Clears the failure again, because it alone makes the microphone unavailable and would hide
    // what the next step checks.
    in.captureFailure.reset();

    // The id has to match again, otherwise the changing flag would be ignored as another call's
    // state. While a change is running the toggle is locked, so a second press cannot overlap the
    // first.
    in.mute.callId = kCall;
    in.mute.changing = true;
    EXPECT_FALSE(deriveDirectCallPicture(in).microphoneToggleEnabled);
}

// The floating window has room for one short notice and one camera button. The cases check that
// the notice points back to the page when something needs an answer, and that the button changes
// with mode, platform and pending work.
TEST(DirectCallPictureTest, FloatingFormNoticeAndCameraButton) {
    struct Case {
        const char* name;
        DirectCallPictureInputs inputs;
        const char* notice;
        DirectCallFloatingCamera camera;
        bool cameraEnabled;
    };
    // The common starting point: an active call in audio mode with media controls. The variants
    // below copy it at this moment, so later edits to one do not reach the others.
    DirectCallPictureInputs audio = withCall(call(DirectCallStatus::accepted, true));
    audio.state->media = media(DirectCallMediaMode::audio);
    audio.hasMediaControls = true;
    DirectCallPictureInputs audioMediaBusy = audio;
    audioMediaBusy.mediaControls.operation = CallMediaControlOperation::requestVideo;
    // Revision 1 with 0 applied and a pending transition aimed at kMe describes a request the user
    // still has to answer. The camera button disappears meanwhile, so the answer is given on the
    // page.
    DirectCallPictureInputs askedOfMe = audio;
    askedOfMe.state->media = media(DirectCallMediaMode::audio, 1, 0);
    askedOfMe.state->media->transition = transition(kMe, DirectCallMediaMode::video);
    DirectCallPictureInputs unconfirmed = audio;
    unconfirmed.mediaControls.pending = true;
    DirectCallPictureInputs rejected = audio;
    rejected.mediaControls.failure = CallMediaControlFailure::rejected;
    DirectCallPictureInputs video = audio;
    video.state->media = media(DirectCallMediaMode::video, 1, 1);
    // Here the transition is already accepted but revision 2 is ahead of the applied 1. There is
    // nothing to ask the user, so no notice appears, yet the camera button is withheld until the
    // change is applied.
    DirectCallPictureInputs applying = audio;
    applying.state->media = media(DirectCallMediaMode::audio, 2, 1);
    applying.state->media->transition =
        transition(kPeer, DirectCallMediaMode::audio, DirectCallMediaTransitionStatus::accepted);
    DirectCallPictureInputs mobileVideo = video;
    mobileVideo.platform = theme::TargetPlatform::android;
    // The local video shares ownership of the renderer, while camera.viewRenderer holds a plain
    // pointer to the same object. The camera state thereby refers to the very view that is
    // attached for this call.
    auto renderer = std::make_shared<quorvel::RTCVideoRenderer>();
    mobileVideo.localVideo = {.callId = kCall, .phase = CallLocalVideoPresentationPhase::attached, .renderer = renderer};
    mobileVideo.camera.callId = kCall;
    mobileVideo.camera.available = true;
    mobileVideo.camera.facing = CallLocalVideoCameraFacing::front;
    mobileVideo.camera.viewRenderer = renderer.get();
    // Copied after the phone setup is complete, so the running camera switch is the single
    // difference between the last two rows.
    DirectCallPictureInputs mobileVideoSwitching = mobileVideo;
    mobileVideoSwitching.camera.switching = true;
    DirectCallPictureInputs errorLine = failing(audio, DirectCallErrorKind::network);

    // A rejected request and an error line leave the button usable, since the user may try again,
    // whereas an unconfirmed request removes it. In video mode the same button opens the controls
    // on Windows and switches the camera on a phone.
    const std::vector<Case> cases{
        {"audio offers video", audio, "", DirectCallFloatingCamera::switchToVideo, true},
        {"a running media operation disables it", audioMediaBusy, "", DirectCallFloatingCamera::switchToVideo, false},
        {"a request aimed at me", askedOfMe, "Ver solicitação", DirectCallFloatingCamera::none, false},
        {"an unconfirmed request", unconfirmed, "Revisar chamada", DirectCallFloatingCamera::none, false},
        {"a rejected request", rejected, "Revisar chamada", DirectCallFloatingCamera::switchToVideo, true},
        {"an error line", errorLine, "Revisar chamada", DirectCallFloatingCamera::switchToVideo, true},
        {"a change being applied", applying, "", DirectCallFloatingCamera::none, false},
        {"video on windows opens the controls", video, "", DirectCallFloatingCamera::openVideoControls, true},
        {"video on a phone switches the camera", mobileVideo, "", DirectCallFloatingCamera::switchCamera, true},
        {"not while the camera switches", mobileVideoSwitching, "", DirectCallFloatingCamera::switchCamera, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DirectCallPicture p = deriveDirectCallPicture(c.inputs);
        EXPECT_TRUE(p.floatingShown);
        EXPECT_EQ(p.floatingNotice, QString::fromUtf8(c.notice));
        EXPECT_EQ(p.floatingCamera, c.camera);
        // Without a button its enabled flag has no meaning, so the false in the rows with none is
        // a filler and is not compared.
        if (c.camera != DirectCallFloatingCamera::none) EXPECT_EQ(p.floatingCameraEnabled, c.cameraEnabled);
    }
    const DirectCallPicture phone = deriveDirectCallPicture(mobileVideo);
    EXPECT_EQ(phone.cameraFacing, CallLocalVideoCameraFacing::front);
    EXPECT_FALSE(phone.showsAppBar);  // mobile video draws its own heading
    EXPECT_FALSE(phone.windowsActive);
    EXPECT_EQ(deriveDirectCallPicture(english(audio)).floatingCameraLabel, QStringLiteral("Switch to video"));
}

// The floating window's duration needs only an accepted-at time: not the active call nor the
// platform that the full page's duration needs.
TEST(DirectCallPictureTest, TheFloatingDurationNeedsOnlyTheAcceptedAtTime) {
    DirectCallPictureInputs captureFailure = withCall(call(DirectCallStatus::accepted, true));
    captureFailure.captureFailure = CallLocalCaptureFailure::camera;
    DirectCallPictureInputs linux = withCall(call(DirectCallStatus::accepted, true));
    linux.platform = theme::TargetPlatform::linuxDesktop;
    // Accepted but without a time: neither place has a starting point to count from, so both
    // durations must be hidden.
    DirectCallSession notYet = call(DirectCallStatus::accepted, true);
    notYet.acceptedAt.reset();
    const std::vector<std::tuple<const char*, DirectCallPictureInputs, bool, bool>> cases{
        {"active on windows", withCall(call(DirectCallStatus::accepted, true)), true, true},
        {"a capture failure", captureFailure, false, true},
        {"another desktop", linux, false, true},
        {"no accepted-at time", withCall(notYet), false, false},
    };
    // Reads each row as the full page's expectation followed by the floating window's. The two
    // differ for the capture failure and for Linux, where just the floating window counts on.
    for (const auto& [name, in, full, floating] : cases) {
        SCOPED_TRACE(name);
        const DirectCallPicture p = deriveDirectCallPicture(in);
        EXPECT_TRUE(p.floatingShown);
        EXPECT_EQ(p.showsDuration, full);
        EXPECT_EQ(p.floatingShowsDuration, floating);
        // The time is compared only where it is used; the row without a time expects no particular
        // value.
        if (floating) EXPECT_EQ(p.acceptedAtMs, 1'700'000'000'000);
    }
}

TEST(DirectCallPictureTest, NameShownFallsBackToContacto) {
    DirectCallPictureInputs in = withCall(call(DirectCallStatus::ringing, false));
    EXPECT_EQ(deriveDirectCallPicture(in).peerName, QStringLiteral("Ana Lima"));
    // hasName is false, so the display name is a placeholder and not a real name. The English
    // assertion below proves it is not simply copied: "Contacto" in the identity becomes
    // "Contact".
    in.identity = {.userId = kPeer, .displayName = QStringLiteral("Contacto"), .hasName = false, .avatarUrl = {}};
    EXPECT_EQ(deriveDirectCallPicture(in).peerName, QStringLiteral("Contacto"));
    EXPECT_FALSE(deriveDirectCallPicture(in).hasName);
    EXPECT_EQ(deriveDirectCallPicture(english(in)).peerName, QStringLiteral("Contact"));
    // An identity of somebody else never names this peer.
    in.identity = {.userId = kStranger, .displayName = QStringLiteral("Rui"), .hasName = true,
                   .avatarUrl = QStringLiteral("https://example.test/a.png")};
    // The identity has a name and an avatar, but its userId is not the peer's. Both are dropped
    // and the fallback is used, so a late or mismatched lookup cannot label the call with the
    // wrong person.
    EXPECT_EQ(deriveDirectCallPicture(in).peerName, QStringLiteral("Contacto"));
    EXPECT_FALSE(deriveDirectCallPicture(in).hasAvatar());
}

// The back action combines the picture with whether the surroundings can minimise. Minimising is
// passed as true for the start, the end and both ringing rows too, which shows that it has no
// effect before a call is accepted.
TEST(DirectCallPictureTest, BackActionByState) {
    DirectCallPictureInputs start = base();
    start.startIntent = DirectCallStartIntent{kPeer, DirectCallKind::voice};
    const std::vector<std::tuple<const char*, DirectCallPictureInputs, bool, DirectCallBackAction>> cases{
        {"a start", start, true, DirectCallBackAction::ignore},
        {"the end", withTerminal(call(DirectCallStatus::ended, true)), true, DirectCallBackAction::ignore},
        {"outgoing", withCall(call(DirectCallStatus::ringing, true)), true, DirectCallBackAction::confirmCancel},
        {"incoming", withCall(call(DirectCallStatus::ringing, false)), true, DirectCallBackAction::confirmDecline},
        {"accepted with minimize", withCall(call(DirectCallStatus::accepted, true)), true, DirectCallBackAction::minimize},
        {"accepted without minimize", withCall(call(DirectCallStatus::accepted, false)), false,
         DirectCallBackAction::confirmEnd},
    };
    // Leaving an accepted call is the one case where the flag decides: with it the call goes on in
    // the small window, without it the user is asked to confirm the end.
    for (const auto& [name, in, minimize, action] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(directCallBackAction(deriveDirectCallPicture(in), minimize), action);
    }
}

TEST(DesktopCallPaneTest, StartAndCardGeometry) {
    // The card is left as a null rectangle in the row where it is checked separately after the
    // loop.
    struct Case {
        double width, height;
        bool video;
        double start;
        QRectF card;
    };
    // 840 x 440: conversationPaneWidth(775) = 270 (clamped), + 65 + 1 = 336.
    // 1400 x 900: 0.34 * 1335 = 453.9 -> 420, + 66 = 486.
    const std::vector<Case> cases{
        {839, 900, false, 0, QRectF(0, 0, 839, 900)},
        {1200, 439, false, 0, QRectF(0, 0, 1200, 439)},
        {840, 440, false, 336, QRectF(336, 12, 840 - 12 - 336, 440 - 24)},
        {1000, 700, false, 0.34 * 935 + 66, QRectF()},
        {1400, 900, false, 486, QRectF(486 + (1400 - 12 - 486 - 660) / 2.0, 12 + (900 - 24 - 540) / 2.0, 660, 540)},
        {1400, 900, true, 486, QRectF(486, 12, 1400 - 12 - 486, 900 - 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The start can come from a product such as 0.34 * 935 + 66 = 383.9, so it is compared
        // with a tolerance for rounding.
        EXPECT_DOUBLE_EQ(desktopCallPaneStart(c.width, c.height), c.start);
        if (!c.card.isNull()) EXPECT_EQ(desktopCallPaneCard(c.width, c.height, c.video), c.card);
    }
    // Comparisons with NaN are false, so an unusable width could slip past a simple limit check
    // and spread into the layout; the expected result is the same 0 as for a window that is too
    // small.
    EXPECT_EQ(desktopCallPaneStart(std::nan(""), 900), 0);
    // 1000 x 700: the card is narrower than 660 beside the pane and keeps the 12 margin.
    const QRectF narrow = desktopCallPaneCard(1000, 700, false);
    EXPECT_DOUBLE_EQ(narrow.left(), desktopCallPaneStart(1000, 700));
    EXPECT_DOUBLE_EQ(narrow.right(), 1000 - 12);
    EXPECT_DOUBLE_EQ(narrow.height(), 540);
}

}  // namespace
}  // namespace trivalo::calls
