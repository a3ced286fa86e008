/*
 * Draws the direct call's controls row, media notice and fallback avatar from inline QML and
 * checks what becomes visible. Two fixtures each keep a fake clock, a themed window and a
 * DirectCallControlsModel. A test hands the model new inputs, calls frame() so the change reaches
 * the window, then looks items up by name and checks their order, texts or absence. Presses travel
 * the other way: click() triggers a button and the model runs the action the test installed. No
 * call controller takes part, so the model's inputs change only through setInputs(). The second
 * fixture puts the row in the Windows toolbar with an audio-output control.
 */
#include "features/calls/presentation/page_controls/direct_call_controls_model.h"

#include "features/calls/presentation/audio_output_menu/windows_audio_output_control_model.h"
#include "features/calls/presentation/call_audio_output_controller.h"

#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "quorvel/audio_output.h"
#include "core/theme/trivalo_theme.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace trivalo::calls {
namespace {

using ::trivalo::testing::findVisible;

// Shared by the call inputs and their media state; the toolbar test also appends it to the name
// under which it looks up the audio-output control.
const QString callId = QStringLiteral("cccccccccccccccccccccccc");

// Baseline for most tests: an accepted, active voice call with a microphone and media controls.
// Tests copy it and change one or two fields, so a new default here shifts what they all start
// from.
DirectCallControlsInputs acceptedVoice() {
    DirectCallControlsInputs in;
    in.userId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
    in.callId = callId;
    in.hasCurrentCall = true;
    in.accepted = true;
    in.active = true;
    in.microphoneAvailable = true;
    DirectCallMediaState media;
    media.callId = callId;
    // Both revisions are 1, so no media change is waiting to be applied. The notice test relies on
    // this when it expects no notice at first.
    media.mediaRevision = 1;
    media.appliedMediaRevision = 1;
    in.media = media;
    in.hasMediaControls = true;
    return in;
}

// The controls row, the media notice and the default avatar drawn from a model the test drives.
class CallPageControlsUiTest : public ::testing::Test {
protected:
    // Declared before the stage, which is built from it, and therefore destroyed after it.
    async::FakeClock clock;
    DirectCallControlsModel model;
    ::trivalo::testing::ThemedScene stage{clock};
    // Owns the QML root. It is declared after the model and the stage, so even without TearDown()
    // it would be destroyed before both.
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override {
        stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
        model.setInputs(acceptedVoice(), QStringLiteral("Ana Souza"));
        QQmlComponent component(stage.engine.get());
        component.setData(R"(
import QtQuick
import Trivalo.Core
import Trivalo.Calls
Rectangle {
    id: host
    required property DirectCallControlsModel controlsModel
    property string peerName: "Ana Souza"
    color: Theme.colors.surface
    Column {
        spacing: 16
        DirectCallAvatarFallback { name: host.peerName }
        DirectCallMediaNotice { controlsModel: host.controlsModel }
        DirectCallControls { controlsModel: host.controlsModel }
    }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/CallPageControlsHost.qml")));
        // A QML mistake stops the test here with the component's own message instead of a null
        // root further down.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // controlsModel is a required property, so it has to be given at creation; setting it
        // afterwards would be too late and the creation would fail.
        object.reset(component.createWithInitialProperties({{"controlsModel", QVariant::fromValue<QObject*>(&model)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Sets the visual parent only, which puts the item in the window's scene. The unique_ptr
        // still owns it.
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(720, 480);
        root->setSize(QSizeF(720, 480));
        frame();
    }

    // Presses a control by emitting its clicked signal, without any pointer event, so neither
    // position nor hit testing matters. It then pumps the clock and redraws, so the caller sees
    // the result at once. The ASSERT leaves click() alone: the calling test runs on after a
    // missing item.
    void click(const QString& name) {
        QQuickItem* found = item(name);
        ASSERT_NE(found, nullptr) << name.toStdString();
        // A call action presses its shown button; a menu entry is the button itself.
        QObject* button = found->property("button").value<QObject*>();
        // An item without a "button" property yields a null pointer here, which is how a menu
        // entry ends up receiving the signal itself.
        QMetaObject::invokeMethod(button ? button : found, "clicked");
        clock.pump();
        frame();
    }

    void TearDown() override {
        // The language lives in one shared instance, so it is put back to the value the Portuguese
        // texts checked here depend on.
        localization::UiLanguage::instance().setEnglish(false);
        clock.pump();
        // The QML tree goes before stage.end(), because it was created by the stage's engine and
        // sits in its window.
        object.reset();
        stage.end();
    }

    // Grabbing the window forces a layout and render pass. That pass can schedule work, which the
    // clock and the event loop then run, and the second grab lays out and draws the outcome. With
    // a single grab, a check could read positions from before the update.
    void frame() {
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    // The visible controls with these keys, left to right and top to bottom.
    void expectInOrder(const QStringList& keys) {
        // Starts outside the window so the first control passes even at the origin: at (0, 0), y
        // differs by 1, which counts as the same row, and x 0 is greater than -1.
        QPointF previous(-1, -1);
        for (const QString& key : keys) {
            QQuickItem* found = item(key);
            ASSERT_NE(found, nullptr) << key.toStdString();
            const QPointF at = found->mapToScene(QPointF());
            // A control must be on a lower row, or on the same row and further right. One pixel of
            // vertical difference still counts as the same row: after (100, 40), a control at
            // (160, 41) passes by its x, while (60, 41) fails.
            EXPECT_TRUE(at.y() > previous.y() + 1 || (qAbs(at.y() - previous.y()) <= 1 && at.x() > previous.x()))
                << key.toStdString();
            previous = at;
        }
    }
};

TEST_F(CallPageControlsUiTest, TheRowShowsEachStatesControlsInOrder) {
    expectInOrder({"toggle-local-microphone", "request-call-video", "end-call"});
    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("call_page_controls"),
                                       QStringLiteral("accepted-voice"));

    // Built from empty inputs, not from acceptedVoice(), so no accepted or active flag competes
    // with the ringing one.
    DirectCallControlsInputs ringing;
    ringing.callId = callId;
    ringing.hasCurrentCall = true;
    ringing.ringingIn = true;
    model.setInputs(ringing, QStringLiteral("Ana Souza"));
    frame();
    expectInOrder({"decline-call", "accept-call"});
    EXPECT_EQ(item(QStringLiteral("end-call")), nullptr);

    DirectCallControlsInputs ended = acceptedVoice();
    // The call is still marked accepted and active here, so this shows that showingEnd wins and
    // hides the whole row.
    ended.showingEnd = true;
    model.setInputs(ended, QStringLiteral("Ana Souza"));
    frame();
    EXPECT_EQ(item(QStringLiteral("direct-call-controls")), nullptr);
}

TEST_F(CallPageControlsUiTest, TheNoticeAndTheAvatarShowTheirTexts) {
    EXPECT_EQ(item(QStringLiteral("call-media-transition-status")), nullptr);
    DirectCallControlsInputs running = acceptedVoice();
    running.mediaOperationRunning = true;
    model.setInputs(running, QStringLiteral("Ana Souza"));
    frame();
    QQuickItem* notice = item(QStringLiteral("call-media-transition-status"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(::trivalo::testing::visibleTexts(notice).contains(QStringLiteral("Solicitação em andamento. Aguarde.")));

    QQuickItem* avatar = item(QStringLiteral("direct-call-avatar-fallback"));
    ASSERT_NE(avatar, nullptr);
    EXPECT_DOUBLE_EQ(avatar->width(), 136);
    // The initials come from the first letters of "Ana Souza".
    EXPECT_TRUE(::trivalo::testing::visibleTexts(avatar).contains(QStringLiteral("AS")));
    EXPECT_EQ(item(QStringLiteral("direct-call-avatar-person")), nullptr);
    // "Contacto" is the name shown for a peer who is not known, so the avatar draws a person in
    // place of initials.
    root->setProperty("peerName", QStringLiteral("Contacto"));
    frame();
    EXPECT_NE(item(QStringLiteral("direct-call-avatar-person")), nullptr);
    EXPECT_EQ(item(QStringLiteral("direct-call-avatar-initials")), nullptr);
}

TEST_F(CallPageControlsUiTest, PressingAControlRunsItsActionAndTheMoreMenuAsksForVoice) {
    QStringList calls;
    DirectCallControlActions actions;
    // The actions record their name and return a finished future, so no operation stays pending
    // between two presses. They hold `calls` by reference and must not run once the test body has
    // ended.
    actions.end = [&calls] {
        calls << "end";
        return async::Future<void>::ready();
    };
    actions.requestMedia = [&calls](DirectCallMediaMode mode) {
        calls << (mode == DirectCallMediaMode::audio ? "audio" : "video");
        return async::Future<void>::ready();
    };
    model.setActions(actions);
    click(QStringLiteral("end-call"));
    // The recorded end changed no inputs, so the row still shows the accepted call and its video
    // switch.
    click(QStringLiteral("request-call-video"));
    EXPECT_EQ(calls, (QStringList{"end", "video"}));

    DirectCallControlsInputs video = acceptedVoice();
    video.videoActive = true;
    video.showsVideo = true;
    video.media->mediaMode = DirectCallMediaMode::video;
    model.setInputs(video, QStringLiteral("Ana Souza"));
    frame();
    // In a video call the switch to voice is not on the row; it appears once the more menu is
    // open.
    EXPECT_EQ(item(QStringLiteral("request-call-audio")), nullptr);
    click(QStringLiteral("call-more-actions"));
    ASSERT_TRUE(model.moreMenuOpen());
    QQuickItem* entry = item(QStringLiteral("request-call-audio"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(::trivalo::testing::visibleTexts(entry).contains(QStringLiteral("Mudar para voz")));
    click(QStringLiteral("request-call-audio"));
    EXPECT_EQ(calls.last(), QStringLiteral("audio"));
    // Choosing the entry also closes the menu, so the entry is gone again.
    EXPECT_FALSE(model.moreMenuOpen());
    EXPECT_EQ(item(QStringLiteral("request-call-audio")), nullptr);
}

// The Windows active layout's footer: the same row in the toolbar, as tiles, with the
// audio-output control in its slot over an engine that never answers until the end.
class CallPageControlsToolbarUiTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    // One completer for each state query the control makes. They stay open until settleEngine(),
    // so the test sees the control while it still waits.
    std::vector<async::Completer<quorvel::WindowsAudioOutputState>> queries;
    std::vector<async::Completer<std::vector<quorvel::MediaDeviceInfo>>> listings;
    async::StreamController<quorvel::WindowsAudioOutputInvalidation> invalidations{
        async::StreamController<quorvel::WindowsAudioOutputInvalidation>::Delivery::Synchronous};
    // The factory's lambda calls options() on this fixture, which uses the lists and the stream
    // above. Those are declared first so that they outlive the factory.
    std::unique_ptr<WindowsAudioOutputControllerFactory> factory = std::make_unique<WindowsAudioOutputControllerFactory>(
        [this] { return std::make_unique<WindowsAudioOutputController>(options()); });
    DirectCallControlsModel model;
    std::unique_ptr<QObject> object;

    // Turns a future into the QCoro task the options ask for. The future is taken by value so that
    // it lives in the coroutine's frame while the wait lasts.
    static QCoro::Task<quorvel::WindowsAudioOutputState> state(async::Future<quorvel::WindowsAudioOutputState> f) {
        co_return co_await f;
    }
    static QCoro::Task<std::vector<quorvel::MediaDeviceInfo>> list(
        async::Future<std::vector<quorvel::MediaDeviceInfo>> f) {
        co_return co_await f;
    }
    static QCoro::Task<void> nothing() { co_return; }

    WindowsAudioOutputControllerOptions options() {
        WindowsAudioOutputControllerOptions o;
        o.queryState = [this] {
            queries.emplace_back();
            return state(queries.back().future());
        };
        o.enumerateOutputs = [this] {
            listings.emplace_back();
            return list(listings.back().future());
        };
        o.stateInvalidations = invalidations.stream();
        // The three selections finish at once and change nothing; this fixture only needs them to
        // be callable.
        o.selectExplicitOutput = [](QString) { return nothing(); };
        o.selectDefaultOutput = [] { return nothing(); };
        o.selectCommunicationsDefaultOutput = [] { return nothing(); };
        return o;
    }
    // Answers whatever is still open with an unknown state and an empty device list. The
    // isCompleted() checks let it run repeatedly, since a completer can be completed only once.
    void settleEngine() {
        for (auto& q : queries)
            if (!q.isCompleted()) q.complete(quorvel::WindowsAudioOutputState::unknown());
        for (auto& l : listings)
            if (!l.isCompleted()) l.complete({});
        clock.pump();
    }

    void SetUp() override {
        stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
        DirectCallControlsInputs in = acceptedVoice();
        // Selects the Windows active layout, which the toolbar form of the row belongs to.
        in.windowsActive = true;
        model.setInputs(in, QStringLiteral("Ana Souza"));
        QQmlComponent component(stage.engine.get());
        component.setData(R"(
import QtQuick
import Trivalo.Calls
Rectangle {
    id: host
    required property DirectCallControlsModel controlsModel
    required property WindowsAudioOutputControllerFactory factory
    color: "#f4f4f4"
    WindowsCallToolbar {
        id: toolbar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        DirectCallControls {
            controlsModel: host.controlsModel
            callControlsItem: toolbar
            audioOutputControllerFactory: host.factory
        }
    }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/CallPageToolbarHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"controlsModel", QVariant::fromValue<QObject*>(&model)},
                                                            {"factory", QVariant::fromValue<QObject*>(factory.get())}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(720, 200);
        root->setSize(QSizeF(720, 200));
        frame();
    }
    void TearDown() override {
        // Open queries are answered while the controls still exist, then once more after the QML
        // tree is gone, for requests made in between. Only then are the frame callbacks flushed
        // and the stage ended.
        settleEngine();
        object.reset();
        settleEngine();
        async::flushFrameCallbacks();
        stage.end();
    }
    void frame() {
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
};

TEST_F(CallPageControlsToolbarUiTest, TheAudioOutputControlSitsBetweenTheMicrophoneAndTheMediaAction) {
    const QStringList keys{"toggle-local-microphone", QStringLiteral("windows-audio-output-") + callId,
                           "request-call-video", "end-call"};
    // Only x is compared, so this expects a single row; -1 lets a first control at x 0 pass.
    double previous = -1;
    for (const QString& key : keys) {
        QQuickItem* found = item(key);
        ASSERT_NE(found, nullptr) << key.toStdString();
        const double x = found->mapToScene(QPointF()).x();
        EXPECT_GT(x, previous) << key.toStdString();
        previous = x;
    }
    QQuickItem* microphone = item(QStringLiteral("toggle-local-microphone"));
    EXPECT_TRUE(microphone->property("tileForm").toBool());
    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("call_page_controls"),
                                       QStringLiteral("windows-toolbar"));
}

}  // namespace
}  // namespace trivalo::calls
