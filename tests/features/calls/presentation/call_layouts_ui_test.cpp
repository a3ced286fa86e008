/*
 * Renders call layouts from inline QML hosts in a real window and checks which named items are
 * visible, where they sit and which one holds focus. The fixture loads a host, sizes it and draws
 * frames. The tests then change properties on the live objects or send keys, draw again and look
 * the items up afresh. Layout and focus settle while a frame is drawn, so a check made before
 * frame() or press() would see the previous state. The fake clock and the window are shared by
 * everything in a test, and the loaded object has to go before the scene ends.
 */
#include "core/localization/ui_language.h"
#include "quorvel/video_renderer.h"
#include "core/theme/trivalo_theme.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::calls {
namespace {

using ::trivalo::testing::findVisible;

class CallLayoutsUiTest : public ::testing::Test {
protected:
    // Declared before the scene because the scene is built from it. Members are destroyed in
    // reverse order, so the clock also outlives the scene.
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene scene{clock};
    // Owns the loaded host. The root pointer below is the same object seen as an item, so it
    // dangles once this is reset.
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    // The language is a process-wide singleton, so it is put back for the next test. The host is
    // destroyed before scene.end() because its item hangs under the scene's window and was made by
    // the scene's engine.
    void TearDown() override {
        localization::UiLanguage::instance().setEnglish(false);
        clock.pump();
        object.reset();
        scene.end();
    }

    // Loads the QML text, places its root in the window and leaves with one settled frame. The
    // theme is chosen before the component is created, so the first bindings already read its
    // colours. The function returns void because the ASSERT macros need that.
    void show(const QByteArray& qml, QSizeF size) {
        scene.look(theme::TrivaloUiLayout::graphiteCopper, false);
        QQmlComponent component(scene.engine.get());
        // The text comes from memory. The URL is the base for relative lookups and the name shown
        // in QML errors.
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/CallLayoutsHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.create());
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // The parent item decides where the root is drawn, not who deletes it; ownership stays
        // with the unique_ptr.
        root->setParentItem(scene.window->contentItem());
        scene.window->resize(size.toSize());
        root->setSize(size);
        scene.window->show();
        // Items in a Qt Quick window get active focus while the window is active, and the key
        // tests rely on that focus.
        scene.window->requestActivate();
        frame();
    }

    // Grabbing the window forces polish and rendering, which brings the layout up to date. The
    // clock and the event loop then run whatever that started, and the second grab lays out and
    // draws the results. With a single grab, changes made by timers or queued events would still
    // be missing from the geometry.
    void frame() {
        scene.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        scene.window->grabWindow();
    }

    // A null result is read by the tests as "not shown". The search starts from the window's
    // content item on each call, so items that were recreated after a property change are found
    // under the same name.
    QQuickItem* item(const char* name) const { return findVisible(scene.window->contentItem(), QString::fromUtf8(name)); }

    // Sends a press and a release straight to the window, which passes them to the item with
    // active focus, so the caller must place the focus first. Space carries its text as a real
    // keyboard would; the other keys are sent with none. The closing frame lets the reaction
    // become visible.
    void press(Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QCoreApplication::sendEvent(scene.window.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QCoreApplication::sendEvent(scene.window.get(), &up);
        frame();
    }

    // Gives an empty string both when nothing has focus and when the focused item has no object
    // name, so comparing with a name is meaningful but comparing with an empty string would not
    // be.
    QString focused() const {
        QQuickItem* active = scene.window->activeFocusItem();
        return active ? active->objectName() : QString();
    }
};

// The alias hands the inner layout to C++, so a test can change its properties after loading. The
// root has no size of its own; show() gives it one and the layout follows through its anchors. The
// fields showsVideo and mobilePlatform are left at their defaults, which is the starting state the
// first test expects.
const QByteArray productionHost = R"(
import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls
Rectangle {
    id: host
    color: Theme.colors.surface
    property alias layout: layout
    ProductionCallLayout {
        id: layout
        objectName: "call-layout-c1"
        anchors.fill: parent
        peerName: "Ana Souza"
        statusText: "A chamar…"
        statusGlyph: CallGlyphKind.Handset
        avatar: Component { Rectangle { objectName: "direct-call-avatar"; implicitWidth: 136; implicitHeight: 136; radius: 68; color: "#6a5acd" } }
        controls: Component { Button { objectName: "cancel-call"; text: "Cancelar" } }
        videoStage: Component { ProductionVideoStage { remotePhase: "waiting"; remoteStatus: "Aguardando mídia" } }
    }
})";

// Walks one live layout through desktop voice, narrow voice, phone voice and desktop video.
// Nothing is reloaded in between, so it also proves that the arrangement follows property changes
// and not just the initial values.
TEST_F(CallLayoutsUiTest, TheLayoutDrawsTheArrangementItsFieldsAskFor) {
    show(productionHost, QSizeF(640, 500));
    QObject* layout = root->property("layout").value<QObject*>();
    ASSERT_NE(layout, nullptr);

    // Windows before the call is accepted: the desktop voice arrangement, not compact.
    ASSERT_NE(item("production-audio-call-layout"), nullptr);
    // The arrangements exclude each other: the other one must be absent, not merely covered.
    EXPECT_EQ(item("production-video-call-layout"), nullptr);
    ASSERT_NE(item("direct-call-peer-name"), nullptr);
    EXPECT_EQ(item("direct-call-peer-name")->property("text").toString(), QStringLiteral("Ana Souza"));
    EXPECT_EQ(item("direct-call-status")->property("text").toString(), QStringLiteral("A chamar…"));
    ASSERT_NE(item("production-call-identity-halo"), nullptr);
    ASSERT_NE(item("cancel-call"), nullptr);
    QQuickItem* content = item("production-audio-call-content");
    ASSERT_NE(content, nullptr);
    EXPECT_DOUBLE_EQ(content->mapToItem(root, QPointF()).x(), 32);
    EXPECT_LE(content->width(), 680);
    // The content is centred in the height left by the margins.
    const double top = content->mapToItem(root, QPointF()).y();
    // Both sides are the free space around the content: 36 is the top margin and 24 the bottom
    // one. In a height of 500 that leaves 440, so content 300 high would start at 106 and end at
    // 406, with 70 free above and 70 below. The tolerance of one pixel allows for rounding.
    EXPECT_NEAR(top - 36, 500 - 24 - (top + content->height()), 1.0);
    ::trivalo::testing::saveScreenshot(*scene.window, QStringLiteral("call_layouts"), QStringLiteral("audio_ringing"));

    // Narrow: the compact measures.
    root->setSize(QSizeF(500, 500));
    // Just the root item shrank to 500 wide; the window keeps its 640. The smaller left margin
    // checked next, 20 in place of 32, therefore comes from the layout's own width.
    frame();
    EXPECT_DOUBLE_EQ(item("production-audio-call-content")->mapToItem(root, QPointF()).x(), 20);

    // The phone voice case is drawn with the desktop arrangement here.
    layout->setProperty("mobilePlatform", true);
    frame();
    EXPECT_NE(item("production-audio-call-layout"), nullptr);

    // Video on a desktop platform that floats no chrome: the stage with the identity card.
    layout->setProperty("mobilePlatform", false);
    // The platform is read from the scene's bridge, not from a property of the layout, so the
    // phone flag and the platform are set separately before video is turned on.
    scene.bridge->setPlatform(theme::TargetPlatform::linuxDesktop);
    layout->setProperty("showsVideo", true);
    root->setSize(QSizeF(960, 600));
    frame();
    EXPECT_EQ(item("production-audio-call-layout"), nullptr);
    ASSERT_NE(item("production-video-call-layout"), nullptr);
    ASSERT_NE(item("production-video-stage"), nullptr);
    ASSERT_NE(item("production-video-identity-overlay"), nullptr);
    ASSERT_NE(item("direct-call-remote-video-placeholder"), nullptr);
    EXPECT_EQ(item("direct-call-remote-video-placeholder")->property("text").toString(),
              QStringLiteral("Aguardando mídia"));
    ASSERT_NE(item("cancel-call"), nullptr) << "the controls ride in the stage's footer";
    EXPECT_EQ(item("production-video-header-scrim-slot"), nullptr) << "no scrims where the chrome sits on cards";
    ::trivalo::testing::saveScreenshot(*scene.window, QStringLiteral("call_layouts"), QStringLiteral("video_linux"));
}

// The inner layout is invisible and serves as the source of names, controls and stage for the
// Windows layout, which receives it through its call property. The notice component waits in a
// host property so that the test can attach it to the call later on.
const QByteArray windowsHost = R"(
import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls
Rectangle {
    id: host
    color: Theme.colors.surface
    property alias call: layout
    property alias windows: windows
    property Component noticePiece: Component {
        Text { objectName: "call-establishment-notice"; text: "A preparação da chamada está demorando." }
    }
    ProductionCallLayout {
        id: layout
        objectName: "call-layout-c1"
        visible: false
        showsVideo: true
        canMinimize: true
        peerName: "Ana Souza"
        statusText: "Chamada aceite"
        avatar: Component { Rectangle { implicitWidth: 136; implicitHeight: 136; radius: 68; color: "#6a5acd" } }
        controls: Component {
            Row {
                Button { objectName: "toggle-local-microphone"; text: "Microfone"; activeFocusOnTab: true }
                Button { objectName: "end-call"; text: "Encerrar"; activeFocusOnTab: true }
            }
        }
        videoStage: Component { ProductionVideoStage { remotePhase: "waiting" } }
    }
    WindowsActiveCallLayout {
        id: windows
        anchors.fill: parent
        call: layout
        title: "Chamada de vídeo"
    }
})";

// Follows the controls through hidden and shown: Space hides them, Return brings them back, a
// notice forces them to stay, and the switch to voice shows them again. Each step starts from the
// state the previous one left, so the order matters.
TEST_F(CallLayoutsUiTest, WindowsVideoControlsHideBySpaceAndTabPassesThemBy) {
    show(windowsHost, QSizeF(1024, 640));
    QObject* call = root->property("call").value<QObject*>();
    ASSERT_NE(call, nullptr);
    ASSERT_NE(item("windows-active-video"), nullptr);
    EXPECT_EQ(item("production-audio-call-layout"), nullptr) << "the given layout itself draws nothing";
    QQuickItem* stage = item("windows-call-stage");
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(item("windows-call-footer"), nullptr);
    ASSERT_NE(item("minimize-call"), nullptr);
    ASSERT_NE(item("production-video-stage"), nullptr);

    ::trivalo::testing::saveScreenshot(*scene.window, QStringLiteral("call_layouts"), QStringLiteral("windows_video"));
    // Keys go to the active focus item, so without this the Space below would not reach the stage.
    stage->forceActiveFocus();
    frame();
    ASSERT_TRUE(stage->hasActiveFocus());

    press(Qt::Key_Space);
    EXPECT_EQ(item("windows-call-footer"), nullptr);
    EXPECT_EQ(item("minimize-call"), nullptr) << "the overlay's button hides with the controls";
    EXPECT_NE(item("direct-call-peer-name"), nullptr) << "the name stays";

    // Hidden controls are not reached: Tab finds nothing past the stage but the stage itself.
    for (int i = 0; i < 3; ++i) {
        // Focus is checked after each press, because it could touch a hidden button and move on
        // before the loop ends.
        press(Qt::Key_Tab);
        EXPECT_NE(focused(), QStringLiteral("toggle-local-microphone"));
        EXPECT_NE(focused(), QStringLiteral("end-call"));
    }

    // The Tab presses may have moved the focus, and Return has to arrive at the stage to bring the
    // controls back.
    stage->forceActiveFocus();
    press(Qt::Key_Return);
    ASSERT_NE(item("windows-call-footer"), nullptr);
    bool reached = false;
    // Other items, such as the minimize button, may come first in the Tab order, so either footer
    // button counts and several presses are allowed. The bound turns a broken focus chain into a
    // failed check instead of an endless loop.
    for (int i = 0; i < 4 && !reached; ++i) {
        press(Qt::Key_Tab);
        reached = focused() == QStringLiteral("toggle-local-microphone") || focused() == QStringLiteral("end-call");
    }
    EXPECT_TRUE(reached) << "shown controls are in the Tab order";

    // A notice makes the controls required: the stage no longer hides them.
    stage->forceActiveFocus();
    // The controls are hidden first, so that their return can be put down to the notice.
    press(Qt::Key_Space);
    ASSERT_EQ(item("windows-call-footer"), nullptr);
    call->setProperty("notice", root->property("noticePiece"));
    frame();
    ASSERT_NE(item("windows-call-footer"), nullptr) << "a notice brings the hidden controls back";
    EXPECT_NE(item("call-establishment-notice"), nullptr);
    stage->forceActiveFocus();
    press(Qt::Key_Space);
    EXPECT_NE(item("windows-call-footer"), nullptr) << "required controls do not hide";
    // The null is typed as a component pointer to match what the property holds. The result is
    // asserted because setProperty reports false for a property the object does not declare, and
    // the next Space would then fail for an unrelated reason.
    ASSERT_TRUE(call->setProperty("notice", QVariant::fromValue<QQmlComponent*>(nullptr)));
    frame();
    // The stage still has the focus given to it before the previous Space, so it need not be
    // focused again.
    press(Qt::Key_Space);
    ASSERT_EQ(item("windows-call-footer"), nullptr);
    // Switched while the controls are hidden, since otherwise the check for the footer would prove
    // nothing.
    call->setProperty("showsVideo", false);
    frame();
    ASSERT_NE(item("windows-active-voice"), nullptr);
    EXPECT_NE(item("windows-call-footer"), nullptr) << "the switch to voice brings the controls back";
    EXPECT_NE(item("windows-call-header"), nullptr);
    ::trivalo::testing::saveScreenshot(*scene.window, QStringLiteral("call_layouts"), QStringLiteral("windows_voice"));
}

// One renderer feeds both the remote and the local view, and it starts as null so the test can
// hand it over after loading. The phases are host properties for the same reason.
const QByteArray stageHost = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Quorvel
import Trivalo.Calls
Item {
    id: host
    property RTCVideoRenderer renderer: null
    property string localPhase: "attached"
    property string remotePhase: "attached"
    ProductionVideoStage {
        anchors.fill: parent
        remotePhase: host.remotePhase
        remoteRenderer: host.renderer
        remoteViewBuilder: Component { CallRemoteVideoView {} }
        localPhase: host.localPhase
        localRenderer: host.renderer
        localViewBuilder: Component { CallLocalVideoView {} }
    }
})";

// The Windows accepted video call's stage: no chrome, the preview at the end edge.
TEST_F(CallLayoutsUiTest, TheStagePlacesThePreviewAndTheCameraNoticeByItsPlacement) {
    // Lives on the test's stack, while the QML host lives until TearDown. That is why the test
    // sets the property back to null before it returns.
    quorvel::RTCVideoRenderer renderer;
    show(stageHost, QSizeF(1280, 720));
    root->setProperty("renderer", QVariant::fromValue<QObject*>(&renderer));
    frame();

    ASSERT_NE(item("direct-call-remote-video-view"), nullptr);
    EXPECT_EQ(item("direct-call-remote-video-placeholder"), nullptr);
    QQuickItem* preview = item("direct-call-local-video-preview-position");
    ASSERT_NE(preview, nullptr);
    // The position is mapped into the root's coordinates, because the item's own x and y are
    // relative to its parent.
    const QRectF at(preview->mapToItem(root, QPointF()), preview->size());
    // The right edge lies at 1090 + 176 = 1266, which leaves 14 of the 1280 free. The height is
    // the width times 4/3: 176 * 4 / 3 = 234.67, an upright 3:4 tile.
    EXPECT_NEAR(at.x(), 1090, 0.01);
    EXPECT_NEAR(at.y(), 88, 0.01);
    EXPECT_NEAR(at.width(), 176, 0.01);
    EXPECT_NEAR(at.height(), 234.67, 0.01);
    ASSERT_NE(item("direct-call-local-video-view"), nullptr);
    EXPECT_EQ(item("production-video-camera-notice"), nullptr);
    EXPECT_EQ(item("production-video-header-scrim-slot"), nullptr) << "no chrome, no scrim";

    // No camera: the chip in the preview's place, at the top of the tile column.
    root->setProperty("localPhase", QStringLiteral("cameraUnavailable"));
    root->setProperty("remotePhase", QStringLiteral("failed"));
    frame();
    EXPECT_EQ(item("direct-call-local-video-preview-position"), nullptr);
    QQuickItem* notice = item("production-video-camera-notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_NEAR(notice->mapToItem(root, QPointF()).y(), 14, 0.01);
    // Maps the chip's top right corner, since its width depends on the text. It must meet the same
    // edge as the preview did, 1280 - 14 = 1266.
    EXPECT_NEAR(notice->mapToItem(root, QPointF(notice->width(), 0)).x(), 1266, 0.01);
    ASSERT_NE(item("direct-call-remote-video-placeholder"), nullptr);
    // The host passes no status text, so this wording is the stage's own for the failed phase.
    EXPECT_EQ(item("direct-call-remote-video-placeholder")->property("text").toString(),
              QStringLiteral("Vídeo indisponível"));
    EXPECT_EQ(item("direct-call-remote-video-view"), nullptr);
    // Detaches the renderer from the views before it goes out of scope, and the frame lets the
    // bindings take the null.
    root->setProperty("renderer", QVariant::fromValue<QObject*>(nullptr));
    frame();
}

}  // namespace
}  // namespace trivalo::calls
