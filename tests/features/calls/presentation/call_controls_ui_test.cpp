/*
 * Builds small QML scenes from inline strings and checks the call controls in them: sizes,
 * colours, texts, clicks and wheel turns. A test calls show() first, then finds items by name with
 * item() and reads their QML properties through QObject::property. Later changes go through
 * properties of the scene's root, reach the controls by binding, and need a frame() before the
 * result is measured. Time comes from the fixture's fake clock, so no test waits for real seconds
 * to pass. One scene, the ringing pair, serves two tests that differ in its toolbar flag.
 */
#include "features/calls/presentation/controls/call_duration_presentation.h"
#include "features/calls/presentation/controls/call_glyph_kind.h"
#include "features/calls/presentation/controls/windows_call_toolbar.h"

#include "core/localization/ui_language.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using ::trivalo::testing::findVisible;

// The controls as the call screens place them, in a scene over the test's clock.
class CallControlsUiTest : public ::testing::Test {
protected:
    // Declared before stage, which is built from a reference to it. Members are destroyed in
    // reverse order, so the clock is still alive while the scene goes away.
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    // Owns the tree that show() creates. root points at the same object seen as an item, so it is
    // valid only until object is reset or replaced.
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    // The clock is installed before any scene exists, so controls made by show() find the fake
    // time from their first binding on. The look is fixed here too, because several tests compare
    // colours with the palette of this stage.
    void SetUp() override {
        setCallScreenClock(&clock);
        stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
    }

    // The order matters. The language is a process-wide setting and must not leak into the next
    // test. The QML tree goes before the stage whose engine and window it uses, and the clock
    // pointer is cleared last, just before the clock itself dies with the fixture.
    void TearDown() override {
        localization::UiLanguage::instance().setEnglish(false);
        clock.pump();
        object.reset();
        stage.end();
        setCallScreenClock(nullptr);
    }

    // Initial properties are set while the object is being created, so bindings see them before
    // the component completes; setting them afterwards would count as a change. A failed ASSERT
    // here leaves only this helper, and the calling test goes on to its next line.
    void show(const char* qml, QSize size, const QVariantMap& initial = {}) {
        QQmlComponent component(stage.engine.get());
        // The QML text comes from the string. The URL only gives the component a base for relative
        // paths and a name for its error messages.
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/CallControlsHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties(initial));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // This sets the visual parent only: object keeps the ownership. Without it the scene would
        // not be drawn, would get no mouse events and could not be found by item(), which searches
        // from the window's content item.
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(size);
        root->setSize(QSizeF(size));
        frame();
    }
    // Grabbing the window forces a layout and render pass. Work that this pass or an earlier
    // change left with the clock or the event loop then runs, and the second grab lays out its
    // results, so geometry read after frame() is settled.
    void frame() {
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    // A press and release at the middle of `target`, as a person clicks.
    void clickAt(QQuickItem* target) {
        // The events go to the window and not to the target, so Qt's own hit testing and enabled
        // checks decide who receives them. That is what lets a click on a disabled button count as
        // a real attempt.
        ASSERT_NE(target, nullptr);
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(stage.window.get(), &press);
        // The last button argument is the state after the event: the left button is held during
        // the press and nothing is held once it is released.
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(stage.window.get(), &release);
        frame();
    }
    // Gives null when no visible item carries the name. Tests rely on this both ways: as a guard
    // before they use an item, and as proof that a spinner, strip or scroll bar is not showing.
    QQuickItem* item(const char* name) const {
        return findVisible(stage.window->contentItem(), QString::fromUtf8(name));
    }
};

// Separates two kinds of change. A new look must leave the running ticker alone, while a new start
// time must restart it exactly once; starts() counts the difference.
TEST_F(CallControlsUiTest, TheDurationAdvancesOnTheClockAndKeepsItsTickerWhenOnlyItsLookChanges) {
    // The start lies 61 s before the fake time, so the first text is one minute and one second. It
    // is passed as an initial property so that the ticker never sees an unset start.
    show(R"(
import QtQuick
import Trivalo.Calls
Rectangle {
    id: host
    property bool dark: false
    property date start
    color: "grey"
    CallDurationPresentation {
        objectName: "direct-call-duration-call-1"
        callId: "call-1"
        startedAt: host.start
        overDarkSurface: host.dark
    }
})",
         QSize(200, 60), {{"start", clock.now().addSecs(-61)}});
    QQuickItem* text = item("direct-call-duration");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("01:01"));
    clock.advance(1s);
    frame();
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("01:02"));
    // The ticker is a child object of the presentation and has no name here, so it is looked up by
    // its type.
    auto* ticker = item("direct-call-duration-call-1")->findChild<CallDurationTicker*>();
    ASSERT_NE(ticker, nullptr);
    // Made with its call and start at once: started once, not once per property.
    EXPECT_EQ(ticker->starts(), 1);
    // Kept as a baseline, so the checks below speak of starts added by the later changes and not
    // of the total.
    const int starts = ticker->starts();
    root->setProperty("dark", true);
    frame();
    EXPECT_EQ(ticker->starts(), starts);
    EXPECT_EQ(text->property("color").value<QColor>(), QColor(Qt::white));
    // Exactly 3600 s back crosses into the format with hours. The hour is not padded, unlike the
    // minutes of 01:01.
    root->setProperty("start", clock.now().addSecs(-3600));
    frame();
    EXPECT_EQ(ticker->starts(), starts + 1);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("1:00:00"));
}


// The incoming call's pair as the page builds it, outside and inside the Windows toolbar.
const char* const ringingPair = R"(
import QtQuick
import Trivalo.Calls
Rectangle {
    id: host
    property bool toolbar: false
    property int declines: 0
    property int accepts: 0
    color: "white"
    Component {
        id: actions
        CallActionDock {
            ProductionCallAction {
                actionKey: "decline-call"
                label: "Recusar"
                glyph: CallGlyphKind.HangUp
                destructive: true
                prominent: true
                onTriggered: host.declines += 1
            }
            ProductionCallAction {
                actionKey: "accept-call"
                label: "Aceitar"
                glyph: CallGlyphKind.Handset
                onTriggered: host.accepts += 1
            }
        }
    }
    Loader { sourceComponent: host.toolbar ? null : actions }
    WindowsCallToolbar {
        width: host.width
        visible: host.toolbar
        Loader { sourceComponent: host.toolbar ? actions : null }
    }
})";

// With the toolbar flag left at false, the first Loader builds the pair in a plain dock. The
// toolbar stays in the scene but is not visible, which is why its strip cannot be found below.
TEST_F(CallControlsUiTest, OutsideTheToolbarTheRingingPairAreRoundButtonsOfTheirOwnSizes) {
    show(ringingPair, QSize(400, 200));
    QQuickItem* decline = item("decline-call");
    QQuickItem* accept = item("accept-call");
    ASSERT_NE(decline, nullptr);
    ASSERT_NE(accept, nullptr);
    EXPECT_FALSE(decline->property("tileForm").toBool());
    // The action is wider than the round button it contains, so both are measured. The prominent
    // decline has a 68 px button in a 92 px item, the ordinary accept a 56 px button in an 88 px
    // item.
    auto* declineButton = decline->property("button").value<QQuickItem*>();
    auto* acceptButton = accept->property("button").value<QQuickItem*>();
    ASSERT_NE(declineButton, nullptr);
    ASSERT_NE(acceptButton, nullptr);
    EXPECT_DOUBLE_EQ(declineButton->width(), 68);
    EXPECT_DOUBLE_EQ(decline->width(), 92);
    EXPECT_DOUBLE_EQ(acceptButton->width(), 56);
    EXPECT_DOUBLE_EQ(accept->width(), 88);
    // A plain wrap, 12 px apart.
    EXPECT_DOUBLE_EQ(accept->mapToScene({}).x() - decline->mapToScene({}).x(), 92 + 12);
    EXPECT_EQ(decline->property("foreground_").value<QColor>(), QColor(Qt::white));
    QQuickItem* dock = item("production-call-action-dock");
    ASSERT_NE(dock, nullptr);
    // The name belongs to an item inside the dock, while actionCount is a property of that item's
    // parent.
    EXPECT_EQ(dock->parentItem()->property("actionCount").toInt(), 2);
    EXPECT_EQ(item("windows-call-action-strip"), nullptr);

    // The accept counter is read as well, so a click that landed on the neighbour or triggered
    // both actions would show.
    clickAt(declineButton);
    EXPECT_EQ(root->property("declines").toInt(), 1);
    EXPECT_EQ(root->property("accepts").toInt(), 0);
}

// The same component as in the round test, now loaded inside the toolbar. Nothing in the actions'
// own QML asks for tiles; the form follows from where they are placed.
TEST_F(CallControlsUiTest, InsideTheToolbarTheSameActionsAreTilesOfOneStripThatStandCentred) {
    show(ringingPair, QSize(800, 200), {{"toolbar", true}});
    QQuickItem* decline = item("decline-call");
    QQuickItem* accept = item("accept-call");
    ASSERT_NE(decline, nullptr);
    ASSERT_NE(accept, nullptr);
    EXPECT_TRUE(decline->property("tileForm").toBool());
    EXPECT_TRUE(accept->property("tileForm").toBool());
    EXPECT_NEAR(decline->width(), 84, 1e-9);
    EXPECT_NEAR(decline->height(), 60.4, 1e-9);
    EXPECT_NEAR(accept->width(), 84, 1e-9);
    QQuickItem* strip = item("windows-call-action-strip");
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(item("windows-call-action-strip-scroll-bar"));
    // Two tiles, 5 px apart, centred in the 800 px strip; no room kept for a scroll bar.
    EXPECT_NEAR(decline->mapToScene({}).x(), (800 - 173) / 2.0, 1e-9);
    // From one tile's left edge to the next is its width plus the gap, 84 + 5 = 89. The pair
    // therefore spans 84 + 5 + 84 = 173 px, and its left edge stands at (800 - 173) / 2 = 313.5.
    EXPECT_NEAR(accept->mapToScene({}).x() - decline->mapToScene({}).x(), 89, 1e-9);
    // The strip is exactly as high as a tile. Once the tiles overflow it grows by 10 px to 70.4,
    // as the test with seven tiles shows.
    EXPECT_NEAR(strip->height(), 60.4, 1e-9);
    // The tile of an end-call action is red with white content, whatever it is toggled to.
    auto* tile = decline->property("button").value<QQuickItem*>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->property("fillColor").value<QColor>(), QColor(0xf4, 0x43, 0x36));
    EXPECT_EQ(tile->property("contentColor").value<QColor>(), QColor(Qt::white));
    clickAt(tile);
    EXPECT_EQ(root->property("declines").toInt(), 1);
}

TEST_F(CallControlsUiTest, ABusyOrUnavailableActionIgnoresClicksAndSaysItIsInProgress) {
    // Set before the scene is built, because the accessible value is compared with its English
    // text. TearDown switches the language back.
    localization::UiLanguage::instance().setEnglish(true);
    show(R"(
import QtQuick
import Trivalo.Calls
Rectangle {
    id: host
    property bool toolbar: false
    property bool busy: true
    property int runs: 0
    color: "white"
    WindowsCallToolbar {
        width: host.width
        CallActionDock {
            ProductionCallAction {
                actionKey: "end-call"
                label: "Encerrar"
                glyph: CallGlyphKind.HangUp
                destructive: true
                busy: host.busy
                onTriggered: host.runs += 1
            }
            ProductionCallAction {
                actionKey: "toggle-local-microphone"
                glyphKey: "local-microphone-active-icon"
                label: "Microfone ativo"
                glyph: CallGlyphKind.Microphone
                available: false
            }
        }
    }
    CallActionDock {
        y: 100
        ProductionCallAction {
            actionKey: "cancel-call"
            label: "Cancelar"
            glyph: CallGlyphKind.HangUp
            destructive: true
            busy: host.busy
            onTriggered: host.runs += 1
        }
    }
})",
         QSize(600, 300));
    // One busy action of each form: end-call is a tile in the toolbar, cancel-call a round button
    // in a free dock. Both add to the same runs counter, so a single check after the loop covers
    // both clicks.
    for (const char* key : {"end-call", "cancel-call"}) {
        QQuickItem* action = item(key);
        ASSERT_NE(action, nullptr) << key;
        auto* button = action->property("button").value<QQuickItem*>();
        ASSERT_NE(button, nullptr) << key;
        EXPECT_FALSE(button->isEnabled()) << key;
        EXPECT_EQ(action->property("accessibleValue").toString(), QStringLiteral("In progress")) << key;
        // It keeps its label while busy.
        EXPECT_FALSE(action->property("label").toString().isEmpty()) << key;
        clickAt(button);
    }
    // The round form shows its spinner in place of the glyph.
    QQuickItem* spinner = findVisible(item("cancel-call"), QStringLiteral("production-call-action-progress"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_DOUBLE_EQ(spinner->width(), 20);
    // Disabled: no elevation, the fill at 45 % and the ink at 68 %.
    QQuickItem* cancelButton = item("cancel-call")->property("button").value<QQuickItem*>();
    // The pointer is kept and read again after busy ends, so the test also relies on the button
    // staying the same item through that change.
    EXPECT_DOUBLE_EQ(cancelButton->property("elevation").toDouble(), 0);
    EXPECT_NEAR(cancelButton->property("fill").value<QColor>().alphaF(), 0.45, 0.01);
    EXPECT_NEAR(cancelButton->property("ink").value<QColor>().alphaF(), 0.68, 0.01);
    // Both clicks were sent through the window by now, and neither reached onTriggered.
    EXPECT_EQ(root->property("runs").toInt(), 0);

    QQuickItem* microphone = item("toggle-local-microphone");
    ASSERT_NE(microphone, nullptr);
    EXPECT_FALSE(microphone->property("button").value<QQuickItem*>()->isEnabled());
    // Unavailable and busy both disable the button, but only busy is announced; an action that is
    // merely unavailable has no accessible value.
    EXPECT_EQ(microphone->property("accessibleValue").toString(), QString());
    // The microphone's glyph carries its key and the highlighted look although nothing is active.
    EXPECT_NE(item("local-microphone-active-icon"), nullptr);
    EXPECT_TRUE(microphone->property("highlighted_").toBool());

    // Both actions bind to this one property, so they leave the busy state together.
    root->setProperty("busy", false);
    frame();
    EXPECT_TRUE(item("end-call")->property("button").value<QQuickItem*>()->isEnabled());
    EXPECT_EQ(item("end-call")->property("accessibleValue").toString(), QString());
    EXPECT_EQ(findVisible(item("cancel-call"), QStringLiteral("production-call-action-progress")), nullptr);
    EXPECT_DOUBLE_EQ(cancelButton->property("elevation").toDouble(), 2);  // destructive
    EXPECT_DOUBLE_EQ(cancelButton->property("fill").value<QColor>().alphaF(), 1);
    clickAt(item("cancel-call")->property("button").value<QQuickItem*>());
    clickAt(item("end-call")->property("button").value<QQuickItem*>());
    // One click on each form, so each must have run exactly once to reach 2.
    EXPECT_EQ(root->property("runs").toInt(), 2);
}

TEST_F(CallControlsUiTest, SevenTilesInANarrowStripKeepTheirSizeShowTheScrollBarAndScrollWithTheWheel) {
    show(R"(
import QtQuick
import Trivalo.Calls
Rectangle {
    id: host
    color: "white"
    Flickable {
        objectName: "footer-scroll"
        anchors.fill: parent
        contentWidth: host.width
        contentHeight: 1000
    WindowsCallToolbar {
        width: host.width
        CallActionDock {
            Repeater {
                model: 7
                ProductionCallAction {
                    required property int index
                    actionKey: "action-" + index
                    label: "Ação " + index
                    glyph: CallGlyphKind.More
                }
            }
        }
    }
    }
})",
         QSize(400, 200));
    // Seven tiles need 7 * 84 + 6 * 5 = 618 px in a strip 400 px wide, so it can scroll by at most
    // 618 - 400 = 218. The wheel checks below run against that limit.
    QQuickItem* strip = item("windows-call-action-strip");
    ASSERT_NE(strip, nullptr);
    EXPECT_NE(item("windows-call-action-strip-scroll-bar"), nullptr);
    EXPECT_NEAR(strip->property("contentWidth").toDouble(), 618, 1e-9);
    EXPECT_NEAR(strip->height(), 70.4, 1e-9);
    QQuickItem* first = item("action-0");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->property("tileForm").toBool());
    EXPECT_NEAR(first->width(), 84, 1e-9);
    // The last tile starts after six steps of 89 px, at 534. Tiles squeezed to fit the narrow
    // strip would stand closer together.
    EXPECT_NEAR(item("action-6")->x(), 6 * 89, 1e-9);

    // Sends a turn over a point inside the strip, with an angle and no pixel delta, as a notched
    // wheel does. A notch is 120 units, and the strip moves one pixel for each unit.
    auto wheel = [&](QPoint angle) {
        const QPointF at = strip->mapToScene(QPointF(50, 30));
        QWheelEvent event(at, at, QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(stage.window.get(), &event);
        frame();
    };
    wheel(QPoint(0, -120));  // one notch towards the user: the strip moves to its end
    EXPECT_NEAR(strip->property("contentX").toDouble(), 120, 1e-9);
    // From 120 a turn of 1200 would lead to 1320; the strip stops at its end, 218. The next turn
    // of 360 would lead to 218 - 360 = -142 and stops at 0.
    wheel(QPoint(0, -1200));
    EXPECT_NEAR(strip->property("contentX").toDouble(), 218, 1e-9);
    wheel(QPoint(0, 360));
    EXPECT_NEAR(strip->property("contentX").toDouble(), 0, 1e-9);
    wheel(QPoint(120, 0));  // a sideways turn towards the start: the strip is there already
    EXPECT_NEAR(strip->property("contentX").toDouble(), 0, 1e-9);
    // A sideways turn or swipe scrolls the strip as any sideways scroll view.
    wheel(QPoint(-120, 0));
    EXPECT_NEAR(strip->property("contentX").toDouble(), 120, 1e-9);
    // Less than half a notch, as finer devices send: 120 - 50 = 70, so small turns move the strip
    // in proportion and are not rounded to whole notches.
    wheel(QPoint(50, 0));
    EXPECT_NEAR(strip->property("contentX").toDouble(), 70, 1e-9);
    wheel(QPoint(360, 0));
    EXPECT_NEAR(strip->property("contentX").toDouble(), 0, 1e-9);
    // The strip claims the turns it uses: the scroll view around the footer stays where it was.
    EXPECT_NEAR(item("footer-scroll")->property("contentY").toDouble(), 0, 1e-9);
    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("call_controls"), QStringLiteral("strip_overflow"));
}

// Covers a dock on its own and one inside the toolbar, where the toolbar must give up its height
// as well. Both are found although they have no size, since the search goes by visibility.
TEST_F(CallControlsUiTest, ADockWithoutActionsTakesNoSpace) {
    show(R"(
import QtQuick
import Trivalo.Calls
Item {
    id: host
    CallActionDock { objectName: "empty-dock" }
    WindowsCallToolbar {
        objectName: "empty-toolbar"
        width: host.width
        CallActionDock {}
    }
})",
         QSize(300, 100));
    QQuickItem* dock = item("empty-dock");
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->property("actionCount").toInt(), 0);
    EXPECT_DOUBLE_EQ(dock->implicitWidth(), 0);
    EXPECT_DOUBLE_EQ(dock->implicitHeight(), 0);
    EXPECT_DOUBLE_EQ(item("empty-toolbar")->implicitHeight(), 0);
}

// Hidden actions still exist as children, so the count has to follow their visibility and not the
// number of children. Both forms are taken through shown, hidden and shown again.
TEST_F(CallControlsUiTest, ADockWhoseActionsAreAllHiddenTakesNoSpaceAndShowsThemAgainLater) {
    show(R"(
import QtQuick
import Trivalo.Calls
Item {
    id: host
    property bool shown: true
    CallActionDock {
        objectName: "round-dock"
        ProductionCallAction { actionKey: "round"; label: "Mais"; glyph: CallGlyphKind.More; visible: host.shown }
    }
    WindowsCallToolbar {
        y: 150
        width: host.width
        CallActionDock {
            objectName: "strip-dock"
            ProductionCallAction { actionKey: "tile"; label: "Mais"; glyph: CallGlyphKind.More; visible: host.shown }
        }
    }
})",
         QSize(400, 300));
    for (const char* dock : {"round-dock", "strip-dock"}) EXPECT_EQ(item(dock)->property("actionCount").toInt(), 1) << dock;
    root->setProperty("shown", false);
    frame();
    for (const char* dock : {"round-dock", "strip-dock"}) {
        EXPECT_EQ(item(dock)->property("actionCount").toInt(), 0) << dock;
        EXPECT_DOUBLE_EQ(item(dock)->implicitWidth(), 0) << dock;
        EXPECT_DOUBLE_EQ(item(dock)->implicitHeight(), 0) << dock;
    }
    // The way back matters as much: a dock that had shrunk to nothing must notice that its action
    // is visible again and regain the full 88 px or 84 px item.
    root->setProperty("shown", true);
    frame();
    for (const char* dock : {"round-dock", "strip-dock"}) EXPECT_EQ(item(dock)->property("actionCount").toInt(), 1) << dock;
    ASSERT_NE(item("round"), nullptr);
    EXPECT_DOUBLE_EQ(item("round")->width(), 88);
    ASSERT_NE(item("tile"), nullptr);
    EXPECT_NEAR(item("tile")->width(), 84, 1e-9);
}

TEST_F(CallControlsUiTest, EveryGlyphTakesItsSizeAndTheColourOfTheThemeWithoutOneOfItsOwn) {
    show(R"(
import QtQuick
import Trivalo.Core
import Trivalo.Calls
Rectangle {
    color: Theme.colors.surface
    Grid {
        x: 8
        y: 8
        columns: 11
        spacing: 12
        Repeater {
            model: 22
            CallControlGlyph {
                required property int index
                objectName: "glyph-" + index
                kind: index
                size: 40
            }
        }
    }
    Row {
        x: 8
        y: 120
        spacing: 8
        ProductionCallAction { label: "Microfone ativo"; glyph: CallGlyphKind.Microphone }
        ProductionCallAction { label: "Microfone desligado"; glyph: CallGlyphKind.MicrophoneMuted; active: true; hasActive: true }
        ProductionCallAction { label: "Mudar para vídeo"; glyph: CallGlyphKind.Video }
        ProductionCallAction { label: "Mais"; glyph: CallGlyphKind.More; overVideo: true }
        ProductionCallAction { label: "Encerrar"; glyph: CallGlyphKind.HangUp; destructive: true; prominent: true }
    }
})",
         QSize(640, 260));
    // The scene's Repeater has a fixed model of 22, while this loop follows callGlyphKindCount. If
    // the count grows past 22, the first missing name stops the test until the model is raised
    // too.
    for (int k = 0; k < callGlyphKindCount; ++k) {
        // The temporary string lives until the end of the whole statement, so the pointer from
        // c_str() stays valid during the call.
        QQuickItem* glyph = item(("glyph-" + std::to_string(k)).c_str());
        ASSERT_NE(glyph, nullptr) << k;
        EXPECT_DOUBLE_EQ(glyph->width(), 40) << k;
        EXPECT_EQ(glyph->property("resolvedColor").value<QColor>(), stage.bridge->colors().onSurface) << k;
    }
    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("call_controls"), QStringLiteral("glyphs"));
}

// Highlight and label are decided separately. The microphone over video takes the highlighted
// colours of the theme for its button and still has a white label; the video action without
// overVideo uses the theme's colours throughout.
TEST_F(CallControlsUiTest, AnActionOverVideoIsDarkWithAWhiteLabelUnlessItIsHighlighted) {
    show(R"(
import QtQuick
import Trivalo.Calls
Row {
    ProductionCallAction { actionKey: "call-more-actions"; label: "Mais"; glyph: CallGlyphKind.More; overVideo: true }
    ProductionCallAction { actionKey: "toggle-local-microphone"; label: "Microfone"; glyph: CallGlyphKind.Microphone; overVideo: true }
    ProductionCallAction { actionKey: "request-call-video"; label: "Vídeo"; glyph: CallGlyphKind.Video }
})",
         QSize(400, 200));
    const struct {
        const char* key;
        QColor background;
        QColor foreground;
        QColor label;
    } cases[] = {
        {"call-more-actions", QColor(0x2b, 0x2b, 0x2b), QColor(Qt::white), QColor(Qt::white)},
        {"toggle-local-microphone", stage.bridge->colors().primaryContainer, stage.bridge->colors().onPrimaryContainer,
         QColor(Qt::white)},
        {"request-call-video", stage.bridge->colors().surfaceContainerHighest, stage.bridge->colors().onSurface,
         stage.bridge->colors().onSurface},
    };
    for (const auto& c : cases) {
        QQuickItem* action = item(c.key);
        ASSERT_NE(action, nullptr) << c.key;
        EXPECT_EQ(action->property("background_").value<QColor>(), c.background) << c.key;
        EXPECT_EQ(action->property("foreground_").value<QColor>(), c.foreground) << c.key;
        EXPECT_EQ(action->property("labelColor").value<QColor>(), c.label) << c.key;
    }
}

// The form is not fixed at creation: the action must react when its chain of parents changes, even
// if its own parent stays the same.
TEST_F(CallControlsUiTest, AnActionMovedUnderOrOutOfTheToolbarRedrawsInTheOtherForm) {
    show(R"(
import QtQuick
import Trivalo.Calls
Item {
    id: host
    Item {
        objectName: "outside"
        ProductionCallAction { actionKey: "end-call"; label: "Encerrar"; glyph: CallGlyphKind.HangUp }
    }
    WindowsCallToolbar { objectName: "toolbar"; width: host.width; Item { objectName: "inside" } }
})",
         QSize(300, 200));
    QQuickItem* action = item("end-call");
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->property("tileForm").toBool());
    EXPECT_FALSE(WindowsCallToolbar::contains(action));
    // Moving an ancestor counts as much as moving the action itself.
    item("outside")->setParentItem(item("inside"));
    frame();
    EXPECT_TRUE(action->property("tileForm").toBool());
    EXPECT_TRUE(WindowsCallToolbar::contains(action));
    EXPECT_NEAR(action->width(), 84, 1e-9);
    // Now the action itself moves, straight to the root, while its former parent stays in the
    // toolbar. The width goes back from 84 to the 88 px of the round form.
    action->setParentItem(root);
    frame();
    EXPECT_FALSE(action->property("tileForm").toBool());
    EXPECT_DOUBLE_EQ(action->width(), 88);
}

}  // namespace
}  // namespace trivalo::calls
