/*
 * Drives the direct-call page through scripted pictures and checks which named items become
 * visible, at what size and with what text. Each test builds the page over a real model, hands a
 * set of inputs to the scripted sources, renders with frame() and then looks items up by object
 * name. The sources belong to the model, while the fixture keeps a plain pointer to feed them. A
 * fake clock stands in for real time, so waits are run by moving it. The screenshot fixture at the
 * end reuses the same case tables to save pictures in both languages, several looks and several
 * sizes.
 */
#include "features/calls/presentation/page/direct_call_page_model.h"

#include "features/calls/presentation/audio_output_menu/windows_audio_output_control_model.h"
#include "features/calls/presentation/call_audio_output_controller.h"

#include "features/calls/presentation/controls/call_duration_presentation.h"

#include "call_screen_panel_fakes.h"

#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/theme/trivalo_theme.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QAccessible>
#include <QColor>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace trivalo::calls {
namespace {

using ::trivalo::testing::findVisible;

const QString kMe = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString kPeer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString kCall = QStringLiteral("0000000000000000000000a1");

// Sources the test sets directly: no controller behind them, only the pictures they give.
class ScriptedSources final : public DirectCallPageSources {
public:
    // Returns a copy, so a picture already read does not change when the test sets the next one.
    DirectCallPictureInputs inputs() const override { return current; }
    QPointer<DirectCallController> controller() const override { return nullptr; }
    QPointer<CallMediaControls> mediaControls() const override { return nullptr; }
    // Answers with the same named peer whatever user is asked for, so the pages in these tests
    // have a name to show but no avatar address.
    DirectCallIdentityLookup lookupIdentity(const auth::AuthenticatedSessionIdentity&, const QString&,
                                            const std::optional<QString>&) override {
        DirectCallIdentityLookup lookup;
        lookup.found = DirectCallPictureIdentity{
            .userId = kPeer, .displayName = QStringLiteral("Ana Lima"), .hasName = true, .avatarUrl = {}};
        return lookup;
    }
    std::shared_ptr<DirectCallReplySender> replySender() const override { return nullptr; }
    // Gives the runtime only for the id used by these tests' calls. Another id, or a test that
    // left screen unset, gets null and so has no screen sharing.
    CallScreenPanelRuntime* screenRuntime(const QString& callId) override {
        return callId == kCall ? screen : nullptr;
    }
    // Stores the new picture before it emits changed(), because a slot that calls inputs() during
    // the signal would otherwise read the previous one. SetUp writes current directly instead, as
    // no model is listening yet at that point.
    void set(DirectCallPictureInputs inputs) {
        current = std::move(inputs);
        emit changed();
    }
    DirectCallPictureInputs current;
    // The screen-share runtime of the call, when the test gives one.
    FakeCallScreenRuntime* screen = nullptr;
};

// Builds a call between the two test users; iAmCaller only swaps which of them is the caller. The
// revision is fixed at 2, and the pictures that carry an establishment state must name that same
// revision for it to belong to this call.
DirectCallSession call(DirectCallStatus status, bool iAmCaller, DirectCallKind kind = DirectCallKind::voice) {
    DirectCallSession c;
    c.callId = kCall;
    c.callerUserId = iAmCaller ? kMe : kPeer;
    c.calleeUserId = iAmCaller ? kPeer : kMe;
    c.kind = kind;
    c.status = status;
    c.revision = 2;
    // Only accepted and ended calls have an accepted time; a ringing one keeps it unset. It lies
    // 65,000 ms before the fake clock's start, so an accepted call is already 1 minute 5 seconds
    // old when the clock has not moved.
    if (status == DirectCallStatus::accepted || status == DirectCallStatus::ended)
        c.acceptedAt = formatting::Instant::fromMillisecondsSinceEpoch(
            async::FakeClock::defaultStart().toMSecsSinceEpoch() - 65'000);
    return c;
}

// The base of the other pictures: a signed-in user with an empty call state. hasController is true
// although the sources return a null controller, because the picture is drawn from these inputs
// alone. The state is given a value here since the callers write through in.state-> without
// testing it.
DirectCallPictureInputs signedIn() {
    DirectCallPictureInputs in;
    in.hasController = true;
    in.state = DirectCallState{};
    in.userId = kMe;
    in.session = auth::AuthenticatedSessionIdentity{kMe, 1};
    return in;
}

// An accepted call whose media had come and is awaited again while its connection is re-established.
DirectCallPictureInputs reconnecting(DirectCallKind kind) {
    auto in = signedIn();
    in.state->call = call(DirectCallStatus::accepted, true, kind);
    in.mute = {.callId = kCall, .available = true, .muted = false, .changing = false};
    // The call id and revision tie the re-establishment to this very call: both equal what call()
    // gives, kCall and 2. Changing the revision in one place only would make the two describe
    // different calls.
    in.establishmentCallId = kCall;
    in.establishmentCallRevision = 2;
    in.establishmentReestablishing = true;
    return in;
}

// One picture and the object name that must be visible once it is drawn. The inputs are a
// function, so each use builds a fresh picture, and the name serves both as the trace label and as
// the last part of a screenshot's file name.
struct CallCase {
    const char* name;
    std::function<DirectCallPictureInputs()> inputs;
    const char* expectedKey;
};

// Other tests pick entries by position: 2 is the outgoing call, 3 the incoming one, 4 the accepted
// voice call, 6 the accepted video call and 9 the ended one. New entries therefore go at the end;
// one put in the middle would silently give those tests another state.
std::vector<CallCase> callCases() {
    return {
        {"start-in-flight",
         [] {
             auto in = signedIn();
             // While a start is running there is no call yet. The page has only the intent, with
             // the peer and the kind, and the running operation to draw from.
             in.startIntent = DirectCallStartIntent{kPeer, DirectCallKind::voice};
             in.state->operation = DirectCallOperation::starting;
             return in;
         },
         "direct-call-progress"},
        {"start-failed",
         [] {
             auto in = signedIn();
             in.startIntent = DirectCallStartIntent{kPeer, DirectCallKind::video};
             // The intent stays beside the error while no operation is running, which is what
             // separates a failed start from one in flight.
             in.state->error = DirectCallException(DirectCallErrorKind::busy, QStringLiteral("busy"));
             return in;
         },
         "direct-call-error"},
        {"outgoing",
         [] {
             auto in = signedIn();
             in.state->call = call(DirectCallStatus::ringing, true);
             return in;
         },
         "call-layout-0000000000000000000000a1"},
        {"incoming",
         [] {
             auto in = signedIn();
             in.state->call = call(DirectCallStatus::ringing, false, DirectCallKind::video);
             return in;
         },
         "reply-with-message"},
        {"accepted-voice",
         [] {
             auto in = signedIn();
             in.state->call = call(DirectCallStatus::accepted, true);
             in.mute = {.callId = kCall, .available = true, .muted = false, .changing = false};
             return in;
         },
         "windows-active-voice"},
        {"accepted-delayed",
         [] {
             auto in = signedIn();
             in.state->call = call(DirectCallStatus::accepted, true);
             in.establishmentCallId = kCall;
             // Same revision as call() sets, so the delay signal applies to the accepted call in
             // this picture.
             in.establishmentCallRevision = 2;
             in.establishment = DirectCallEstablishmentSignal::delayedInbound;
             return in;
         },
         "call-establishment-notice"},
        {"accepted-video",
         [] {
             auto in = signedIn();
             in.state->call = call(DirectCallStatus::accepted, false, DirectCallKind::video);
             return in;
         },
         "windows-active-video"},
        {"end-unconfirmed",
         [] {
             auto in = signedIn();
             in.state->call = call(DirectCallStatus::accepted, true);
             // The call itself is still accepted here; the error comes only from this id, which
             // names the current call as one whose end was not confirmed.
             in.state->unconfirmedEndCallId = kCall;
             return in;
         },
         "direct-call-error"},
        {"capture-failure",
         [] {
             auto in = signedIn();
             in.state->call = call(DirectCallStatus::accepted, true);
             in.captureFailure = CallLocalCaptureFailure::microphone;
             return in;
         },
         "direct-call-bottom-bar"},
        {"ended",
         [] {
             auto in = signedIn();
             // An ended call sits in lastTerminalCall and state->call stays empty, so the page has
             // to take its content from the last call instead of a current one.
             in.state->lastTerminalCall = call(DirectCallStatus::ended, true);
             return in;
         },
         "direct-call-page"},
        {"accepted-reconnecting", [] { return reconnecting(DirectCallKind::voice); }, "call-establishment-notice"},
        {"video-reconnecting", [] { return reconnecting(DirectCallKind::video); }, "call-establishment-notice"},
    };
}

// This and the next two coroutines reach co_return without suspending, so their results are there
// as soon as they are called and the audio menu needs no device and no waiting.
QCoro::Task<quorvel::WindowsAudioOutputState> speakersChosen() {
    co_return quorvel::WindowsAudioOutputState::explicitDevice(QStringLiteral("speakers"));
}
// The first id equals the one speakersChosen() reports, so the confirmed output is one of the
// listed devices.
QCoro::Task<std::vector<quorvel::MediaDeviceInfo>> twoOutputs() {
    co_return std::vector<quorvel::MediaDeviceInfo>{
        {.deviceId = QStringLiteral("speakers"), .kind = QStringLiteral("audiooutput"), .label = QStringLiteral("Alto-falantes")},
        {.deviceId = QStringLiteral("headset"), .kind = QStringLiteral("audiooutput"), .label = QStringLiteral("Headset USB")}};
}
QCoro::Task<void> selected() { co_return; }

// An engine with two outputs, the speakers confirmed.
WindowsAudioOutputControllerOptions twoOutputEngine() {
    WindowsAudioOutputControllerOptions o;
    o.queryState = [] { return speakersChosen(); };
    o.enumerateOutputs = [] { return twoOutputs(); };
    o.selectExplicitOutput = [](QString) { return selected(); };
    o.selectDefaultOutput = [] { return selected(); };
    o.selectCommunicationsDefaultOutput = [] { return selected(); };
    return o;
}

class DirectCallPageUiTest : public ::testing::Test {
protected:
    // Declared first because the stage and the messenger are built on it. Members are destroyed in
    // reverse order, so the clock outlives everything that holds its address.
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    // The model receives this as a plain pointer, so the messenger must be declared before the
    // model and thereby outlive it.
    std::unique_ptr<navigation::Messenger> messenger = std::make_unique<navigation::Messenger>(clock);
    // Not owned: it points into the object that SetUp moves into the model, and is valid only
    // until TearDown resets the model.
    ScriptedSources* sources = nullptr;
    std::unique_ptr<DirectCallPageModel> model;
    std::unique_ptr<WindowsAudioOutputControllerFactory> audioEngine{
        WindowsAudioOutputControllerFactory::withOptions(twoOutputEngine())};
    // The page made by make(). It holds plain pointers to the model and to the audio engine, so it
    // has to go before both.
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    // Puts the fake clock and a fixed light look in place before the model exists, so that nothing
    // reads real time or a theme left by another test. The page is not made here, since the tests
    // differ in its form and size; each calls make() itself.
    void SetUp() override {
        setCallScreenClock(&clock);
        stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
        auto owned = std::make_unique<ScriptedSources>();
        // The pointer is taken before the unique_ptr is moved into the model, as owned is empty
        // afterwards.
        sources = owned.get();
        owned->current = signedIn();
        model = std::make_unique<DirectCallPageModel>(
            DirectCallPageModel::Dependencies{.sources = std::move(owned), .messenger = messenger.get(), .newClientId = {}});
    }

    // Makes the page from a small inline QML document and gives it its first size. The three
    // arguments choose the form: (true, false) is the desktop pane and (false, true) the floating
    // window. A failed ASSERT leaves only this function and not the calling test, which then goes
    // on without a root item.
    void make(bool desktopPane, bool floating, QSize size) {
        QQmlComponent component(stage.engine.get());
        component.setData(R"(
import QtQuick
import Trivalo.Calls
DirectCallPage {}
)",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/DirectCallPageHost.qml")));
        // A component with a QML error would yield a null object; stopping here prints the error
        // text of the document instead.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Made inside the window from the start, as the route host does: the popups find the
        // window's overlay as they are made.
        object.reset(component.createWithInitialProperties(
            {{"model", QVariant::fromValue<QObject*>(model.get())},
             {"desktopPane", desktopPane},
             {"floating", floating},
             {"audioOutputControllerFactory", QVariant::fromValue<QObject*>(audioEngine.get())},
             {"parent", QVariant::fromValue<QObject*>(stage.window->contentItem())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // The visual parent is set again through the typed item, which is what decides where the
        // page is drawn; the QObject owner remains the unique_ptr.
        root->setParentItem(stage.window->contentItem());
        resize(size);
    }

    // Sets the window, its content item and the page to the same size. Without a layout between
    // them the page does not follow the window on its own. It ends with frame(), so callers can
    // look items up at once.
    void resize(QSize size) {
        stage.window->resize(size);
        stage.window->contentItem()->setSize(QSizeF(size));
        root->setSize(QSizeF(size));
        frame();
    }

    // The order matters: the page goes first because its bindings point at the model, then the
    // stage with its window, then the model. The pump before lets pending work finish while the
    // page still exists, and the one after runs what the model's end queued. The screen clock is
    // cleared last, before the clock member itself is destroyed.
    void TearDown() override {
        // The language is shared by the whole process, so a test that stopped in English would
        // otherwise pass it on to the next one.
        localization::UiLanguage::instance().setEnglish(false);
        clock.pump();
        object.reset();
        stage.end();
        model.reset();
        clock.pump();
        setCallScreenClock(nullptr);
    }

    // Brings the page up to date with the last change. The first grab makes the scene lay itself
    // out and draw, the pump and the event loop then run the work that this or the change queued,
    // and the second grab draws the result. Looking an item up before this call may find the old
    // picture.
    void frame() {
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    // Searches the whole window and not only the page, so popups placed in the window's overlay
    // are found too. The result is null when nothing visible has the name, which the tests use to
    // prove absence. Look the item up again after a new picture, since the old pointer may be
    // gone.
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
};

// One page goes through all the states in turn, so the test also covers the change from each state
// to the next, for example from a failed start to an outgoing call.
TEST_F(DirectCallPageUiTest, EveryCallStateShowsItsPieces) {
    make(true, false, QSize(1280, 800));
    for (const CallCase& c : callCases()) {
        SCOPED_TRACE(c.name);
        sources->set(c.inputs());
        frame();
        EXPECT_NE(item(QStringLiteral("direct-call-page")), nullptr);
        EXPECT_NE(item(QString::fromUtf8(c.expectedKey)), nullptr);
        EXPECT_NE(item(QStringLiteral("desktop-call-pane")), nullptr);
    }
}

TEST_F(DirectCallPageUiTest, TheDesktopPaneIsACardBesideTheListOnlyInAWideWindow) {
    make(true, false, QSize(1280, 800));
    sources->set(callCases().at(2).inputs());
    frame();
    QQuickItem* card = item(QStringLiteral("desktop-call-pane"));
    ASSERT_NE(card, nullptr);
    // The expected rectangle comes from the product's own geometry function, so the test checks
    // that the QML follows it and holds no copy of its numbers.
    const QRectF expected = desktopCallPaneCard(1280, 800, false);
    EXPECT_EQ(QRectF(card->x(), card->y(), card->width(), card->height()), expected);

    resize(QSize(800, 600));
    // The two arrangements have different object names, so the absence of the card and the
    // presence of the fill together prove the switch at 800 by 600.
    EXPECT_EQ(item(QStringLiteral("desktop-call-pane")), nullptr);
    QQuickItem* filled = item(QStringLiteral("desktop-call-pane-fill"));
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->width(), 800);
    EXPECT_EQ(filled->height(), 600);
}

// The app bar's back button runs the page's back handling (here: asks before cancelling), and
// is not offered over the end.
TEST_F(DirectCallPageUiTest, TheAppBarsBackButtonRunsTheBackHandling) {
    make(true, false, QSize(1280, 800));
    sources->set(callCases().at(2).inputs());
    frame();
    QQuickItem* back = item(QStringLiteral("direct-call-back"));
    ASSERT_NE(back, nullptr);
    // Emits the button's signal by name instead of sending a mouse event, so the result does not
    // depend on where the button lies.
    QMetaObject::invokeMethod(back, "clicked");
    frame();
    EXPECT_TRUE(model->backConfirmation().open);
    EXPECT_NE(item(QStringLiteral("direct-call-back-confirm")), nullptr);
    // Answers the question before the next picture is set, so the ended call is examined without a
    // confirmation left from the outgoing one.
    model->confirmBack(false);
    frame();

    sources->set(callCases().at(9).inputs());
    frame();
    // The bar is checked first, so that the missing button below means the button was left out and
    // not the whole bar.
    EXPECT_NE(item(QStringLiteral("direct-call-app-bar")), nullptr);
    EXPECT_EQ(item(QStringLiteral("direct-call-back")), nullptr);
}

TEST_F(DirectCallPageUiTest, NothingIsDrawnForAnEmptyPicture) {
    make(true, false, QSize(1280, 800));
    DirectCallPictureInputs in = signedIn();
    // The rest of the signed-in picture is kept, so the missing controller alone is what leaves
    // the page empty.
    in.hasController = false;
    sources->set(in);
    frame();
    EXPECT_EQ(item(QStringLiteral("direct-call-page")), nullptr);
}

TEST_F(DirectCallPageUiTest, TheFloatingFormNeedsAnAcceptedCallAndARestoreAction) {
    make(false, true, QSize(360, 240));
    // An accepted voice call meets one of the two conditions, so the page missing below is due to
    // the absent restore action.
    sources->set(callCases().at(4).inputs());
    frame();
    EXPECT_EQ(item(QStringLiteral("direct-call-page")), nullptr);
    int restored = 0;
    // Setting the action does not run it; the count rises only through restore(). The lambda
    // refers to a local while the model lives until TearDown, so nothing may run the action after
    // the test body.
    model->setRestoreAction([&restored] { ++restored; });
    frame();
    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls/page"), QStringLiteral("floating-pt-light"));
    sources->set(callCases().at(2).inputs());
    frame();
    model->restore();
    EXPECT_EQ(restored, 1);
}

// The accepted voice call with a media state and the media controls taking part.
DirectCallPictureInputs withMedia(std::int64_t revision, std::int64_t applied,
                                  std::optional<DirectCallMediaTransition> transition,
                                  CallMediaControlState controls = {}) {
    // Callers vary only the two revisions, the transition and the control state. A change still
    // under way is (1, 0), revision 1 known and 0 applied; a settled one is (1, 1); with no change
    // at all both are 0.
    auto in = signedIn();
    in.state->call = call(DirectCallStatus::accepted, true);
    in.mute = {.callId = kCall, .available = true, .muted = false, .changing = false};
    DirectCallMediaState media;
    media.callId = kCall;
    media.mediaMode = DirectCallMediaMode::audio;
    media.mediaRevision = revision;
    media.appliedMediaRevision = applied;
    media.transition = std::move(transition);
    in.state->media = media;
    in.hasMediaControls = true;
    // Overwrites the id in the copy, so a caller can write just the field it is about, such as
    // {.pending = true}, and the controls still belong to this call.
    controls.callId = kCall;
    in.mediaControls = controls;
    return in;
}

// A change to video asked by one user of the other. The requester is derived from the target:
// toVideo(kMe, ...) is a request from the peer, toVideo(kPeer, ...) one of mine. Its revision is
// fixed at 1, so it goes with withMedia(1, ...).
DirectCallMediaTransition toVideo(const QString& target, DirectCallMediaTransitionStatus status) {
    DirectCallMediaTransition t;
    t.revision = 1;
    t.requesterUserId = target == kMe ? kPeer : kMe;
    t.targetUserId = target;
    t.targetMode = DirectCallMediaMode::video;
    t.status = status;
    return t;
}

// Every media-change notice the page can show.
std::vector<CallCase> mediaNoticeCases() {
    using S = DirectCallMediaTransitionStatus;
    // The cases share one expected name, so the table proves that a notice appears for each and
    // leaves its wording to the screenshots. The ones with a transition use revision 1, the ones
    // driven only by the controls use 0.
    return {
        {"media-unconfirmed", [] { return withMedia(0, 0, std::nullopt, {.pending = true}); },
         "call-media-transition-status"},
        {"media-asked-of-me", [] { return withMedia(1, 0, toVideo(kMe, S::pending)); }, "call-media-transition-status"},
        {"media-asked-by-me", [] { return withMedia(1, 0, toVideo(kPeer, S::pending)); }, "call-media-transition-status"},
        {"media-applying", [] { return withMedia(1, 0, toVideo(kPeer, S::accepted)); }, "call-media-transition-status"},
        {"media-request-running",
         [] { return withMedia(0, 0, std::nullopt, {.operation = CallMediaControlOperation::requestVideo}); },
         "call-media-transition-status"},
        {"media-rejected", [] { return withMedia(0, 0, std::nullopt, {.failure = CallMediaControlFailure::rejected}); },
         "call-media-transition-status"},
        {"media-not-confirmed",
         [] { return withMedia(0, 0, std::nullopt, {.failure = CallMediaControlFailure::notConfirmed}); },
         "call-media-transition-status"},
        {"media-declined", [] { return withMedia(1, 1, toVideo(kPeer, S::declined)); }, "call-media-transition-status"},
    };
}

// A change accepted but never converging: after twenty seconds in front the sync shows beside
// the notice, so End is no longer the only way out.
TEST_F(DirectCallPageUiTest, AChangeStuckBeingAppliedOffersTheSync) {
    make(true, false, QSize(1280, 800));
    sources->set(withMedia(1, 0, toVideo(kPeer, DirectCallMediaTransitionStatus::accepted)));
    frame();
    EXPECT_NE(item(QStringLiteral("call-media-transition-status")), nullptr);
    // Checked before the clock moves, so the sync found later can only come from the wait.
    EXPECT_EQ(item(QStringLiteral("synchronize-call-media")), nullptr);
    // Moves fake time only; the picture stays the same, so the page must react to the passing of
    // time without a new signal from the sources.
    clock.advance(std::chrono::seconds(20));
    frame();
    EXPECT_NE(item(QStringLiteral("synchronize-call-media")), nullptr);
    EXPECT_NE(item(QStringLiteral("call-media-transition-status")), nullptr);
    for (const bool english : {false, true}) {
        // The language changes under a live page, so the texts must follow without the page being
        // made again.
        localization::UiLanguage::instance().setEnglish(english);
        frame();
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls"),
                                           QStringLiteral("%1-media-applying-stuck").arg(english ? "en" : "pt"));
    }
}

// The sound and picture are gone: the notice says so in the Windows footer, in either arrangement,
// as an alert a screen reader announces, and the controls stay in sight.
TEST_F(DirectCallPageUiTest, ALostConnectionIsAnnouncedAboveTheControlsUntilMediaIsBack) {
    make(true, false, QSize(1280, 800));
    for (const DirectCallKind kind : {DirectCallKind::voice, DirectCallKind::video}) {
        const bool video = kind == DirectCallKind::video;
        SCOPED_TRACE(video ? "video" : "voice");
        for (const bool english : {false, true}) {
            localization::UiLanguage::instance().setEnglish(english);
            sources->set(reconnecting(kind));
            frame();
            QQuickItem* footer = item(QStringLiteral("windows-call-footer"));
            ASSERT_NE(footer, nullptr);
            // Searched inside the footer and not in the whole window, which proves the place of
            // the notice and not just its presence.
            QQuickItem* notice = findVisible(footer, QStringLiteral("call-establishment-notice"));
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->property("text").toString(),
                      english ? QStringLiteral("Reconnecting…") : QStringLiteral("Reconectando…"));
            // The interface belongs to Qt's accessibility cache and must not be deleted here.
            QAccessibleInterface* announced = QAccessible::queryAccessibleInterface(notice);
            ASSERT_NE(announced, nullptr);
            EXPECT_EQ(announced->role(), QAccessible::AlertMessage);
            // The announced name has to equal the drawn text in both languages, so the test
            // compares the two instead of repeating the words.
            EXPECT_EQ(announced->text(QAccessible::Name), notice->property("text").toString());
            EXPECT_NE(findVisible(footer, QStringLiteral("toggle-local-microphone")), nullptr);
            if (video) {
                // Light text on the dark footer the video arrangement draws in the light theme.
                ASSERT_FALSE(notice->childItems().isEmpty());
                // The lightness runs from 0 for black to 1 for white. The first child is the item
                // that carries the text colour, so putting another child before it in the QML
                // would break this check.
                EXPECT_GT(notice->childItems().first()->property("color").value<QColor>().lightnessF(), 0.7);
                // The footer cannot be hidden while the notice is there.
                QQuickItem* layout = item(QStringLiteral("windows-active-video"));
                ASSERT_NE(layout, nullptr);
                // The layout's own model is reached through its QML property and called by name.
                // The toggle would normally change whether the controls show, so the footer still
                // being there afterwards is the point of this step.
                QMetaObject::invokeMethod(layout->property("model").value<QObject*>(), "toggleControls");
                frame();
                EXPECT_NE(item(QStringLiteral("windows-call-footer")), nullptr);
            }
            ::trivalo::testing::saveScreenshot(
                *stage.window, QStringLiteral("calls"),
                QStringLiteral("%1-reconnecting-%2").arg(english ? "en" : "pt", video ? "video" : "voice"));
        }
        localization::UiLanguage::instance().setEnglish(false);
        // Starts from the same picture and changes only the two establishment fields, so the
        // notice can vanish for no other reason.
        DirectCallPictureInputs back = reconnecting(kind);
        back.establishmentReestablishing = false;
        back.establishment = DirectCallEstablishmentSignal::receiving;
        sources->set(back);
        frame();
        EXPECT_EQ(item(QStringLiteral("call-establishment-notice")), nullptr) << "media came back";
    }
}

// The shared screen on the page: the toolbar action "Tela" beside the other controls, the panel
// in the details slot with its notice and answer, and the thumbnail on the voice page or on the
// video stage (saved under calls/screen-share).
TEST_F(DirectCallPageUiTest, TheSharedScreenHasItsActionPanelAndThumbnail) {
    FakeCallScreenRuntime runtime;
    quorvel::RTCVideoRenderer renderer;
    // Both locals must stay reachable only while this body runs, so the end of the test takes the
    // pointer out again before they are destroyed.
    sources->screen = &runtime;
    make(true, false, QSize(1280, 800));
    // Both names carry the call id, so an item made for another call would not be found.
    const QString action = QStringLiteral("screen-action-") + kCall;
    const QString panel = QStringLiteral("screen-panel-") + kCall;
    const auto accepted = [](DirectCallKind kind) {
        auto in = signedIn();
        in.state->call = call(DirectCallStatus::accepted, true, kind);
        in.mute = {.callId = kCall, .available = true, .muted = false, .changing = false};
        return in;
    };
    struct Case {
        const char* name;
        DirectCallKind kind;
        // Writes the facts of the case into the structure it is given. The fixed parameter type is
        // what lets the table use generic lambdas.
        std::function<void(CallScreenPanelFacts&)> facts;
        // Whether the runtime has a picture to give; it goes together with frameVisible in the
        // facts of the same case.
        bool frame;
        const char* inToolbar;  // the key drawn in the toolbar's action, "" for none
        const char* inPanel;    // a key drawn in the panel, "" for none
        // Where the thumbnail must be: "" for nowhere, "screen-panel" for the details panel, whose
        // real name also carries the call id, and otherwise the name of the item that holds it. So
        // "sharing" looks in the panel and "watching-video" in the slot on the video stage.
        const char* thumbnailIn;
    };
    const std::vector<Case> cases = {
        {"offer", DirectCallKind::voice, [](auto& f) { f.canRequest = true; f.canInspectSources = true; }, false,
         "request-screen-share", "", ""},
        {"invited", DirectCallKind::voice,
         [](auto& f) { f.status = CallScreenPanelStatus::Pending; f.target = true; f.canRespond = true; }, false, "",
         "accept-screen-share", ""},
        {"sharing", DirectCallKind::voice,
         [](auto& f) { f.status = CallScreenPanelStatus::Accepted; f.canStop = true; f.frameVisible = true; }, true,
         "stop-screen-share", "call-screen-thumbnail", "screen-panel"},
        {"watching-video", DirectCallKind::video,
         [](auto& f) { f.status = CallScreenPanelStatus::Accepted; f.target = true; f.frameVisible = true; }, true,
         "", "call-screen-notice", "production-video-screen-slot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture is in place before the facts that call it visible, so the page never sees a
        // visible frame without a renderer.
        runtime.frame = c.frame ? &renderer : nullptr;
        runtime.set(activeScreenFacts(c.facts));
        sources->set(accepted(c.kind));
        for (const bool english : {false, true}) {
            localization::UiLanguage::instance().setEnglish(english);
            frame();
            QQuickItem* toolbar = item(action);
            // Tests the first character, which is zero for "". Without an expected key the action
            // must be missing altogether, and not just be empty.
            if (*c.inToolbar) {
                ASSERT_NE(toolbar, nullptr);
                EXPECT_NE(findVisible(toolbar, QString::fromUtf8(c.inToolbar)), nullptr);
                EXPECT_NE(findVisible(item(QStringLiteral("direct-call-controls")), action), nullptr);
            } else {
                EXPECT_EQ(toolbar, nullptr);
            }
            QQuickItem* details = item(panel);
            ASSERT_NE(details, nullptr);
            // The same panel can be drawn in other slots, so its slot is compared as a number, as
            // QML hands enum values over.
            EXPECT_EQ(details->property("slot").toInt(), int(CallScreenPanelSlot::Details));
            if (*c.inPanel) EXPECT_NE(findVisible(details, QString::fromUtf8(c.inPanel)), nullptr);
            const QString thumbnailIn = QString::fromUtf8(c.thumbnailIn);
            if (thumbnailIn == QLatin1String("screen-panel"))
                EXPECT_NE(findVisible(details, QStringLiteral("call-screen-thumbnail")), nullptr);
            else if (!thumbnailIn.isEmpty())
                EXPECT_NE(findVisible(item(thumbnailIn), QStringLiteral("call-screen-thumbnail")), nullptr);
            else
                EXPECT_EQ(item(QStringLiteral("call-screen-thumbnail")), nullptr);
            ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls/screen-share"),
                                               QStringLiteral("page-%1-%2").arg(english ? "en" : "pt", c.name));
        }
    }

    // Pressed, the stage's thumbnail enlarges the screen, which then fills the stage.
    QMetaObject::invokeMethod(findVisible(item(QStringLiteral("production-video-screen-slot")),
                                          QStringLiteral("call-screen-thumbnail")),
                              "clicked");
    // This relies on the loop having ended with the video case, the one that has a thumbnail on
    // the stage. The press is only a request to the runtime; the expanded facts are then given by
    // the test itself.
    EXPECT_EQ(runtime.showScreens, 1);
    runtime.set(activeScreenFacts([](auto& f) {
        f.status = CallScreenPanelStatus::Accepted;
        f.target = true;
        f.frameVisible = true;
        f.expanded = true;
    }));
    frame();
    EXPECT_NE(item(QStringLiteral("call-screen-view")), nullptr);
    EXPECT_NE(findVisible(item(panel), QStringLiteral("collapse-screen-share")), nullptr);
    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls/screen-share"),
                                       QStringLiteral("page-en-expanded"));
    localization::UiLanguage::instance().setEnglish(false);
    // Takes the picture, the facts and at last the runtime away while both locals still exist. The
    // page lives on until TearDown and would otherwise keep hold of objects that end with this
    // body.
    runtime.frame = nullptr;
    runtime.set({});
    frame();
    sources->screen = nullptr;
}

class DirectCallPageScreenshots : public DirectCallPageUiTest {
protected:
    // Portuguese or English, light and dark, a classic and a panorama layout, the desktop card
    // and a small window: every call state, every media-change notice, the floating window, the
    // confirmation and the reply sheet.
    void shoot(bool english) {
        // One call saves 186 pictures: 12 call states and 8 notices plus the reply sheet and the
        // confirmation make 22 for each of 8 combinations of layout, brightness and size, then
        // come 2 of the audio menu and 8 of the floating window.
        localization::UiLanguage::instance().setEnglish(english);
        std::vector<CallCase> cases = callCases();
        // The range-for keeps the temporary vector alive for the whole loop, so its entries can be
        // moved out of it.
        for (CallCase& c : mediaNoticeCases()) cases.push_back(std::move(c));
        make(true, false, QSize(1280, 800));
        for (const theme::TrivaloUiLayout layout :
             {theme::TrivaloUiLayout::graphiteCopper, theme::TrivaloUiLayout::panoramaDark}) {
            for (const bool dark : {false, true}) {
                stage.look(layout, dark);
                // The language, layout and brightness start the file name and the size follows, so
                // no two combinations write to the same file.
                const QString look = QStringLiteral("%1-%2-%3")
                                         .arg(english ? "en" : "pt", theme::toWire(layout), dark ? "dark" : "light");
                for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
                    resize(size);
                    const QString prefix = look + QStringLiteral("-%1x%2-").arg(size.width()).arg(size.height());
                    for (const CallCase& c : cases) {
                        SCOPED_TRACE(c.name);
                        sources->set(c.inputs());
                        frame();
                        EXPECT_NE(item(QString::fromUtf8(c.expectedKey)), nullptr);
                        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls"),
                                                           prefix + QString::fromUtf8(c.name));
                    }
                    // The incoming call is used because it is the one that offers a reply by
                    // message; the same picture then also serves for the back confirmation.
                    sources->set(callCases().at(3).inputs());
                    frame();
                    model->replyWithMessage();
                    frame();
                    EXPECT_NE(item(QStringLiteral("direct-call-reply-0")), nullptr);
                    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls"), prefix + "reply-sheet");
                    // The sheet is closed before the back request, so that the next picture shows
                    // the confirmation alone.
                    model->dismissReplySheet();
                    model->requestBack();
                    frame();
                    EXPECT_NE(item(QStringLiteral("direct-call-back-confirm")), nullptr);
                    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls"),
                                                       prefix + "back-confirmation");
                    model->confirmBack(false);
                    frame();
                }
            }
        }
        // The audio-output menu open over the Windows voice call.
        resize(QSize(1280, 800));
        // The menu is opened and closed by the same toggle, so each pass has to end with the
        // second call; without it the dark pass would close the menu instead of opening it.
        for (const bool dark : {false, true}) {
            stage.look(theme::TrivaloUiLayout::graphiteCopper, dark);
            sources->set(callCases().at(4).inputs());
            frame();
            QQuickItem* control = item(QStringLiteral("windows-audio-output-") + kCall);
            ASSERT_NE(control, nullptr);
            QMetaObject::invokeMethod(control, "toggleMenu");
            frame();
            ::trivalo::testing::saveScreenshot(
                *stage.window, QStringLiteral("calls"),
                QStringLiteral("%1-audio-output-menu-%2").arg(english ? "en" : "pt", dark ? "dark" : "light"));
            QMetaObject::invokeMethod(control, "toggleMenu");
            frame();
        }
        // The floating window's content, in each look.
        object.reset();
        // The floating form is drawn only when a restore action is set, and an empty one is
        // enough. The model is kept and only the page is made anew, because the form is given when
        // the page is created.
        model->setRestoreAction([] {});
        make(false, true, QSize(360, 240));
        for (const theme::TrivaloUiLayout layout :
             {theme::TrivaloUiLayout::graphiteCopper, theme::TrivaloUiLayout::panoramaDark}) {
            for (const bool dark : {false, true}) {
                stage.look(layout, dark);
                // The accepted voice call and the accepted video call; the floating form needs an
                // accepted call.
                for (const int which : {4, 6}) {
                    sources->set(callCases().at(which).inputs());
                    frame();
                    ::trivalo::testing::saveScreenshot(
                        *stage.window, QStringLiteral("calls"),
                        QStringLiteral("%1-%2-%3-floating-%4")
                            .arg(english ? "en" : "pt", theme::toWire(layout), dark ? "dark" : "light",
                                 QString::fromUtf8(callCases().at(which).name)));
                }
            }
        }
    }
};

// Each language is a test of its own, with a fresh fixture, so a failed ASSERT in one does not
// cost the pictures of the other.
TEST_F(DirectCallPageScreenshots, Portuguese) { shoot(false); }

TEST_F(DirectCallPageScreenshots, English) { shoot(true); }

}  // namespace
}  // namespace trivalo::calls
