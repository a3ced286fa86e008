/*
 * Runs the minimized call over an app screen in a real window, with mouse events sent through it.
 * The host in QML counts what the card asks for, and the tests set the host's properties, run
 * frame() and then compare those counters, the keyboard focus and the places of items in the
 * scene. Setting minimized makes a Loader create the floating window, and clearing it destroys the
 * window again. The tests cover focus, dragging, what the tile shows, the minimize button and
 * screenshots in both looks.
 */
#include "core/localization/ui_language.h"
#include "features/calls/presentation/controls/call_glyph_kind.h"
#include "core/theme/trivalo_theme.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::calls {
namespace {

using ::trivalo::testing::findVisible;

// An app screen with a text field, and the minimized call over it as the coordinator lays it:
// the floating window over the whole area, holding the compact tile.
constexpr const char* kHost = R"(
import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls
Rectangle {
    id: host
    color: Theme.colors.surface
    property bool minimized: false
    property string callId: "call-1"
    property string notice: ""
    property string cameraLabel: "Mudar para vídeo"
    property bool canEnd: true
    property bool muted: false
    property bool withVideo: false
    property int restores: 0
    property int microphoneToggles: 0
    property int cameraRequests: 0
    property int ends: 0
    property int minimizes: 0

    TextField {
        objectName: "draft"
        x: 20
        y: 300
        width: 300
        placeholderText: "Mensagem"
    }
    MinimizeCallButton {
        x: 20
        y: 400
        onClicked: host.minimizes++
    }
    Component {
        id: peerVideo
        Rectangle { objectName: "peer-video"; color: "#3050a0" }
    }
    Loader {
        anchors.fill: parent
        active: host.minimized
        sourceComponent: FloatingCallWindow {
            id: floating
            callId: host.callId
            onRestoreRequested: host.restores++
            content: Component {
                CompactCallContent {
                    peerName: "Ana Maria Souza"
                    avatar: Component {
                        Rectangle { implicitWidth: 136; implicitHeight: 136; radius: 68; color: "#808080" }
                    }
                    duration: Component { Text { text: "01:02"; color: "white" } }
                    cameraLabel: host.cameraLabel
                    notice: host.notice
                    microphoneMuted: host.muted
                    video: host.withVideo ? peerVideo : null
                    canToggleMicrophone: true
                    canUseCamera: true
                    canEnd: host.canEnd
                    onRestoreRequested: floating.restoreRequested()
                    onMicrophoneToggleRequested: host.microphoneToggles++
                    onCameraRequested: host.cameraRequests++
                    onEndRequested: host.ends++
                }
            }
        }
    }
})";

// The clock comes first because the stage is built on it, and the scene object last so that it is
// destroyed before the engine that made it.
class CallCompactUiTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    std::unique_ptr<QObject> object;
    // The host item, owned by object; tests set its properties and read its counters.
    QQuickItem* root = nullptr;

    // Each test starts with the call not minimized and an 800 × 600 window. The expected positions
    // are worked out from that size.
    void SetUp() override {
        stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
        QQmlComponent component(stage.engine.get());
        component.setData(kHost, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/CompactCallHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.create());
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(800, 600);
        // The host does not follow the window by itself, so each resize has to set both.
        root->setSize(QSizeF(800, 600));
        stage.window->show();
        stage.window->requestActivate();
        frame();
    }

    void TearDown() override {
        // The language is one setting shared by the whole process. A test that stopped while in
        // English would otherwise pass it on to the next one.
        localization::UiLanguage::instance().setEnglish(false);
        clock.pump();
        // The scene has to go before the stage is ended, as the stage holds the QML engine it was
        // created with.
        object.reset();
        stage.end();
    }

    // Renders, lets the fake clock and the event loop deliver what is pending, then renders again
    // so that positions read afterwards are the new ones.
    void frame() {
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    QQuickItem* item(const char* name) const {
        return findVisible(stage.window->contentItem(), QString::fromUtf8(name));
    }
    // An item's rectangle in scene coordinates, so places can be compared across parents. It is
    // empty when the item is not shown, which click() turns into a failure.
    QRectF sceneRect(const char* name) const {
        QQuickItem* found = item(name);
        if (!found) return {};
        return found->mapRectToScene(QRectF(0, 0, found->width(), found->height()));
    }
    // Reads one of the host's counters by name. A misspelt name also reads as 0, so check the
    // spelling where 0 is expected.
    int count(const char* name) const { return root->property(name).toInt(); }
    // The click goes to whatever lies at that point in the window, just as a real one would, so it
    // also tests which item is on top.
    void clickAt(QPointF point) {
        QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, point.toPoint());
        clock.pump();
        frame();
    }
    void click(const char* name) {
        const QRectF rect = sceneRect(name);
        ASSERT_FALSE(rect.isEmpty()) << name;
        clickAt(rect.center());
    }
    // Gives the text field the keyboard and confirms it, since the tests are about who holds the
    // focus afterwards.
    void focusDraft() {
        QQuickItem* draft = item("draft");
        ASSERT_NE(draft, nullptr);
        draft->forceActiveFocus();
        frame();
        ASSERT_EQ(stage.window->activeFocusItem(), draft);
    }
};

TEST_F(CallCompactUiTest, TheFloatingWindowNeverTakesTheKeyboardFromTheScreenBeneath) {
    focusDraft();
    // The field belongs to the host and not to the Loader, so this pointer stays valid while the
    // card comes and goes.
    QQuickItem* draft = item("draft");
    root->setProperty("minimized", true);
    frame();
    ASSERT_NE(item("floating-call-window"), nullptr);
    EXPECT_EQ(stage.window->activeFocusItem(), draft) << "showing the window";

    // Every button of the card works and leaves the keyboard where it was.
    click("restore-call");
    click("compact-mic");
    click("compact-camera");
    click("compact-end-call");
    // A tap on the picture restores the call just as the restore button does, which makes the
    // second of the two restores counted below.
    clickAt(sceneRect("compact-call-picture").center());
    EXPECT_EQ(count("restores"), 2);
    EXPECT_EQ(count("microphoneToggles"), 1);
    EXPECT_EQ(count("cameraRequests"), 1);
    EXPECT_EQ(count("ends"), 1);
    EXPECT_EQ(stage.window->activeFocusItem(), draft) << "clicking the card";

    // Outside the card the app beneath still gets the clicks.
    root->setProperty("minimized", false);
    frame();
    // The focus is dropped first, so that only a click reaching the field can bring it back.
    item("draft")->setFocus(false);
    root->setProperty("minimized", true);
    frame();
    // The field starts at (20, 300) and the card covers 548 to 788 across and 12 to 166 down, so
    // the click falls on the layer of the floating window but outside its card.
    clickAt(sceneRect("draft").center());
    EXPECT_EQ(stage.window->activeFocusItem(), item("draft"));
}

TEST_F(CallCompactUiTest, TheCardStartsTopRightAndFollowsTheDragWithinTheMargins) {
    root->setProperty("minimized", true);
    frame();
    // 800 - 12 - 240 = 548.
    EXPECT_EQ(sceneRect("floating-call-card"), QRectF(548, 12, 240, 154));

    // Grabbed in its picture, the card follows the pointer and stops at the margins.
    QPoint pointer(600, 60);
    QTest::mousePress(stage.window.get(), Qt::LeftButton, {}, pointer);
    // Twenty small moves instead of one jump, adding up to 580 left and 400 down.
    for (int step = 0; step < 20; ++step) {
        pointer += QPoint(-29, 20);
        QTest::mouseMove(stage.window.get(), pointer);
    }
    QTest::mouseRelease(stage.window.get(), Qt::LeftButton, {}, pointer);
    frame();
    // 580 pixels left of the grab: past the left edge, so at the margin; 400 down.
    EXPECT_EQ(sceneRect("floating-call-card"), QRectF(12, 12 + 400, 240, 154));
    EXPECT_EQ(count("restores"), 0) << "a drag is not a tap";

    // A resize keeps the card's place relative to the free range: still at the left edge, at the
    // same fraction of the height.
    const double fraction = 400.0 / (600 - 154 - 24);
    stage.window->resize(1000, 800);
    root->setSize(QSizeF(1000, 800));
    frame();
    const QRectF card = sceneRect("floating-call-card");
    EXPECT_EQ(card.x(), 12);
    // In 800 the free height is 622, so the card should be near 12 + 0.948 × 622, about 601.6. The
    // tolerance covers floating-point rounding.
    EXPECT_NEAR(card.y(), 12 + fraction * (800 - 154 - 24), 0.01);

    // A new call starts again in the corner.
    root->setProperty("callId", "call-2");
    frame();
    EXPECT_EQ(sceneRect("floating-call-card"), QRectF(748, 12, 240, 154));
}

TEST_F(CallCompactUiTest, TheTileShowsItsPartsByWhatThePageGives) {
    root->setProperty("minimized", true);
    frame();
    for (const char* name : {"restore-call", "compact-mic", "compact-camera", "compact-end-call",
                             "compact-call-name", "compact-call-duration", "compact-call-backdrop"}) {
        EXPECT_NE(item(name), nullptr) << name;
    }
    EXPECT_EQ(item("compact-call-notice"), nullptr);
    EXPECT_EQ(item("restore-call")->property("tip").toString(), QStringLiteral("Ampliar chamada com Ana Maria Souza"));
    EXPECT_EQ(item("compact-mic")->property("tip").toString(), QStringLiteral("Silenciar microfone"));
    // The card's tile is 240 × 154: buttons of 48 on a bar of 50.
    EXPECT_EQ(sceneRect("compact-call-bar"), QRectF(548, 12 + 104, 240, 50));
    EXPECT_EQ(item("compact-mic")->width(), 48);
    // A glyph that is not shown reads as -1 instead of being dereferenced as null.
    auto glyph = [this](const char* name) { return item(name) ? item(name)->property("kind").toInt() : -1; };
    EXPECT_EQ(glyph("restore-call-glyph"), CallGlyphKind::Expand);
    EXPECT_EQ(glyph("compact-mic-glyph"), CallGlyphKind::Microphone);
    EXPECT_EQ(glyph("compact-camera-glyph"), CallGlyphKind::Video);
    EXPECT_EQ(glyph("compact-end-call-glyph"), CallGlyphKind::HangUp);
    EXPECT_EQ(item("compact-end-call-glyph")->property("color").value<QColor>(), QColor(Qt::white));
    root->setProperty("muted", true);
    frame();
    EXPECT_EQ(glyph("compact-mic-glyph"), CallGlyphKind::MicrophoneMuted);
    EXPECT_EQ(item("compact-mic")->property("tip").toString(), QStringLiteral("Ativar microfone"));

    // A notice takes the name label's place and leads back to the full page.
    root->setProperty("notice", QStringLiteral("Ver solicitação"));
    // Without a camera label only two buttons, spaced evenly; without an end action the end button
    // is there but does nothing.
    root->setProperty("cameraLabel", QString());
    root->setProperty("canEnd", false);
    frame();
    EXPECT_EQ(item("compact-call-name"), nullptr);
    EXPECT_EQ(item("compact-camera"), nullptr);
    ASSERT_NE(item("compact-call-notice"), nullptr);
    // The notice sits at the foot of the picture, its lower edge on the upper edge of the bar.
    EXPECT_EQ(sceneRect("compact-call-notice").bottom(), 12 + 104);
    // Two buttons of 48 leave 144 of the 240, shared by three gaps of 48.
    EXPECT_NEAR(sceneRect("compact-mic").x() - 548, (240 - 96) / 3.0, 0.5);
    click("compact-call-notice");
    // The button is still found and clicked, but the count of ends must stay at 0.
    click("compact-end-call");
    EXPECT_EQ(count("restores"), 1);
    EXPECT_EQ(count("ends"), 0);
    EXPECT_NEAR(item("compact-end-call-glyph")->property("color").value<QColor>().alphaF(), 0.38, 0.005) << "dimmed";
    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls/compact"), QStringLiteral("notice"));

    // The video replaces the avatar's picture and takes no clicks itself: tapping it restores.
    root->setProperty("notice", QString());
    // Hands the tile a component to show as video; with the property false the tile gets null.
    root->setProperty("withVideo", true);
    frame();
    EXPECT_EQ(item("compact-call-name"), nullptr);
    EXPECT_EQ(item("compact-call-backdrop"), nullptr);
    ASSERT_NE(item("peer-video"), nullptr);
    // The video fills the whole picture area above the bar.
    EXPECT_EQ(sceneRect("peer-video"), QRectF(548, 12, 240, 104));
    clickAt(sceneRect("peer-video").center());
    // One from the notice and one from this tap.
    EXPECT_EQ(count("restores"), 2);

    {
        ::trivalo::testing::InterfaceLanguage english;
        // Texts follow the language while the card is open, with no need to build it again.
        frame();
        EXPECT_EQ(item("restore-call")->property("tip").toString(), QStringLiteral("Expand call with Ana Maria Souza"));
        EXPECT_EQ(item("compact-end-call")->property("tip").toString(), QStringLiteral("End call"));
    }
}

TEST_F(CallCompactUiTest, TheMinimizeButtonIsKeyedAndNamedInTheInterfaceLanguage) {
    // The host sets no object name on this button, so the name looked up here is the component's
    // own.
    QQuickItem* button = item("minimize-call");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("tip").toString(), QStringLiteral("Recolher chamada"));
    {
        ::trivalo::testing::InterfaceLanguage english;
        frame();
        EXPECT_EQ(button->property("tip").toString(), QStringLiteral("Minimize call"));
    }
    // The block has ended and Portuguese is back; the click must work all the same.
    click("minimize-call");
    EXPECT_EQ(count("minimizes"), 1);
}

// Has no expectations of its own; it saves the card in the light and the dark look for comparison
// by eye.
TEST_F(CallCompactUiTest, Screenshots) {
    root->setProperty("minimized", true);
    frame();
    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls/compact"), QStringLiteral("floating-light"));
    // Switches the look under the open card, so the frame after it is needed before the second
    // picture is taken.
    stage.look(theme::TrivaloUiLayout::graphiteCopper, true);
    frame();
    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls/compact"), QStringLiteral("floating-dark"));
}

}  // namespace
}  // namespace trivalo::calls
