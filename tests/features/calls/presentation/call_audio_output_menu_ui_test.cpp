/*
 * Drives the audio-output control in a real QML scene while the test plays the engine. The control
 * gets its controller from a factory, the controller's requests land in the Engine struct as open
 * completers, and a test completes them when it wants the answer to arrive. After an answer, a
 * click or a resize, frame() must run before the scene is checked, because the results arrive
 * through the fake clock, frame callbacks and the event loop. The tests cover the toolbar tile
 * with its movable panel, a window too short for the panel, and the round button used outside the
 * toolbar.
 */
#include "features/calls/presentation/audio_output_menu/windows_audio_output_control_model.h"
#include "features/calls/presentation/call_audio_output_controller.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/async/stream.h"
#include "core/localization/ui_language.h"
#include "quorvel/audio_output.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace trivalo::calls {
namespace {

using quorvel::MediaDeviceInfo;
using quorvel::WindowsAudioOutputState;
using ::trivalo::testing::findVisible;

// The engine's audio-output operations, answered by the test.
struct Engine {
    // One completer is added per request, so back() is the latest one and the size tells how many
    // requests were made.
    std::vector<async::Completer<WindowsAudioOutputState>> queries;
    std::vector<async::Completer<std::vector<MediaDeviceInfo>>> listings;
    std::vector<async::Completer<void>> selections;
    // What was asked for, in order: the id of an explicit output, or the words "default" and
    // "communications".
    QStringList selected;
    async::StreamController<quorvel::WindowsAudioOutputInvalidation> invalidations{
        async::StreamController<quorvel::WindowsAudioOutputInvalidation>::Delivery::Synchronous};

    // Static, with the future taken by value: the coroutine keeps its own copy in its frame and
    // needs neither this struct nor the vector element, which may move when a later request makes
    // the vector grow.
    static QCoro::Task<WindowsAudioOutputState> state(async::Future<WindowsAudioOutputState> f) { co_return co_await f; }
    static QCoro::Task<std::vector<MediaDeviceInfo>> list(async::Future<std::vector<MediaDeviceInfo>> f) {
        co_return co_await f;
    }
    static QCoro::Task<void> done(async::Future<void> f) { co_await f; }
    // Notes the request at once but leaves it pending until the test completes the last entry of
    // selections. That gap lets a test look at the menu while a choice is under way.
    QCoro::Task<void> select(QString what) {
        selected << what;
        selections.emplace_back();
        return done(selections.back().future());
    }

    // The callbacks capture this struct by pointer, so it must outlive the controllers built from
    // these options and must not be moved.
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
        o.selectExplicitOutput = [this](QString id) { return select(id); };
        o.selectDefaultOutput = [this] { return select(QStringLiteral("default")); };
        o.selectCommunicationsDefaultOutput = [this] { return select(QStringLiteral("communications")); };
        return o;
    }
    // Answers whatever is still open, so that no coroutine stays suspended at the end of a test.
    // Requests the test has completed itself are skipped.
    void settleAll() {
        for (auto& q : queries)
            if (!q.isCompleted()) q.complete(WindowsAudioOutputState::unknown());
        for (auto& l : listings)
            if (!l.isCompleted()) l.complete({});
        for (auto& s : selections)
            if (!s.isCompleted()) s.complete();
    }
};

// The Windows footer: the call controls in the toolbar along the window's bottom, the
// audio-output tile between the microphone and the end of the call.
const char* const kFooter = R"(
import QtQuick
import Trivalo.Calls
Rectangle {
    id: host
    required property WindowsAudioOutputControllerFactory factory
    property bool video: false
    color: host.video ? "#101010" : "#f4f4f4"
    WindowsCallToolbar {
        id: toolbar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        CallActionDock {
            video: host.video
            ProductionCallAction {
                actionKey: "toggle-local-microphone"
                label: "Microfone ativo"
                glyph: CallGlyphKind.Microphone
            }
            WindowsAudioOutputControl {
                callId: "call-1"
                videoStyle: host.video
                callControlsItem: toolbar
                controllerFactory: host.factory
            }
            ProductionCallAction {
                actionKey: "end-call"
                label: "Encerrar"
                glyph: CallGlyphKind.HangUp
                destructive: true
            }
        }
    }
}
)";

// Outside the toolbar (a call page that is not the Windows footer): the round button with its
// caption, the current output and, when there is no room, the hint under it.
const char* const kRound = R"(
import QtQuick
import Trivalo.Calls
Rectangle {
    id: host
    required property WindowsAudioOutputControllerFactory factory
    color: "#f4f4f4"
    Row {
        id: controls
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        WindowsAudioOutputControl {
            callId: "call-2"
            callControlsItem: controls
            controllerFactory: host.factory
        }
    }
}
)";

// Members are destroyed in reverse order, which the declarations depend on: the scene object goes
// before the factory it points to, and the factory before the engine its lambda reads.
class AudioOutputMenuUiTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    Engine engine;
    // Each controller made here gets its own options but shares the one engine, so its requests
    // show up in the same vectors.
    std::unique_ptr<WindowsAudioOutputControllerFactory> factory = std::make_unique<WindowsAudioOutputControllerFactory>(
        [this] { return std::make_unique<WindowsAudioOutputController>(engine.options()); });
    std::unique_ptr<QObject> object;
    // Points into the object above and owns nothing; null until show() has run.
    QQuickItem* root = nullptr;

    void SetUp() override { stage.look(theme::TrivaloUiLayout::graphiteCopper, false); }
    // Open requests are settled while the scene still exists, then once more after it is gone,
    // since a completed answer or the teardown itself may start or leave another. Pumping after
    // each pass lets the waiting coroutines finish before the stage ends.
    void TearDown() override {
        engine.settleAll();
        clock.pump();
        object.reset();
        engine.settleAll();
        clock.pump();
        async::flushFrameCallbacks();
        stage.end();
    }

    // Builds the scene from QML text and brings it to its first frame. By the time it returns, the
    // control has already sent its first query and listing, and tests answer these through back().
    void show(QSize size, const char* qml = kFooter) {
        QQmlComponent component(stage.engine.get());
        // The URL serves as the document's base address and its name in error messages; the QML
        // itself comes from the string.
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/AudioOutputFooter.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The factory is a required property, so it has to be there at creation; setting it
        // afterwards would be too late.
        object.reset(component.createWithInitialProperties({{"factory", QVariant::fromValue(factory.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Puts the item into the window's scene so that it is drawn and gets input. The unique_ptr
        // above still owns it.
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(size);
        // The root is not anchored to the window, so its size is set by hand. Tests that resize
        // the window have to do both as well.
        root->setSize(QSizeF(size));
        stage.window->show();
        frame();
    }
    // Brings the scene up to date. The first grab renders it, the pump and the two calls after it
    // run pending timers, callbacks and events, and the second grab lays out what those changed.
    // The grabbed images are dropped.
    void frame() {
        stage.window->grabWindow();
        clock.pump();
        async::flushFrameCallbacks();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    // Clicks the middle of an item with a press and a release sent straight to the window, which
    // passes them on by position. Anything lying over the item would therefore get the click
    // instead. Null is reported as a failure, so lookups can be passed in unchecked.
    void clickAt(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(stage.window.get(), &press);
        // On release no button is held any longer, hence NoButton for the pressed state.
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(stage.window.get(), &release);
        frame();
    }
    // With repeat set, only a press marked as auto-repeat is sent, as from a key still held down;
    // without it, a press and its release.
    void key(int k, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(stage.window.get(), &press);
        if (!repeat) {
            QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
            QCoreApplication::sendEvent(stage.window.get(), &release);
        }
        frame();
    }
    // Searches afresh on each call. The tests read null as "not shown", which is how they check
    // that the panel is closed.
    QQuickItem* item(const char* name) const { return findVisible(stage.window->contentItem(), QString::fromUtf8(name)); }
    // Gives (-1, -1) when the panel is closed, a place no test expects, so a missing panel shows
    // up as a plain mismatch.
    QPointF panelAt() const {
        QQuickItem* panel = item("windows-audio-output-panel");
        return panel ? panel->mapToScene(QPointF(0, 0)) : QPointF(-1, -1);
    }
};

TEST_F(AudioOutputMenuUiTest, TheTileOpensThePanelAboveTheControlsAndArrowKeysMoveIt) {
    show(QSize(1000, 700));
    QQuickItem* tile = item("windows-audio-output-expand");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->property("label").toString(), QString::fromUtf8("Saída de áudio"));
    // The query goes out when the control appears, before anyone opens the menu, which is why the
    // tile can already name the output.
    ASSERT_EQ(engine.queries.size(), 1u);
    engine.queries.back().complete(WindowsAudioOutputState::explicitDevice(QStringLiteral("usb")));
    engine.listings.back().complete({MediaDeviceInfo{QStringLiteral("hdmi"), QStringLiteral("audiooutput"),
                                                     QStringLiteral("Monitor HDMI")},
                                     MediaDeviceInfo{QStringLiteral("usb"), QStringLiteral("audiooutput"),
                                                     QStringLiteral("Headset USB")}});
    frame();
    // The engine gave only the id "usb"; the name is found in the listing.
    EXPECT_EQ(tile->property("tooltip").toString(), "Headset USB");

    clickAt(tile);
    ASSERT_NE(item("windows-audio-output-panel"), nullptr);
    // The expected x follows from a panel 320 wide: 1000 - 16 - 320 = 664.
    EXPECT_TRUE(tile->property("expanded").toBool());
    // The controls span the bottom: the panel opens at the top-right corner, 16 px inside.
    EXPECT_EQ(panelAt(), QPointF(664, 16));
    // Explicit rows are numbered in listing order: 0 is the HDMI monitor, 1 the USB headset.
    for (const char* key : {"windows-audio-output-drag-handle", "windows-audio-output-close",
                            "windows-audio-output-choices-scroll", "windows-audio-output-select-default",
                            "windows-audio-output-select-communications-default", "windows-audio-output-select-explicit-0",
                            "windows-audio-output-select-explicit-1", "windows-audio-output-refresh"}) {
        EXPECT_NE(item(key), nullptr) << key;
    }
    EXPECT_EQ(item("windows-audio-output-initial-loading"), nullptr);
    EXPECT_TRUE(item("windows-audio-output-select-explicit-1")->property("selected").toBool());

    // The title bar holds focus: a press and two repeats move it 16 px each.
    ASSERT_TRUE(item("windows-audio-output-drag-handle")->hasActiveFocus());
    key(Qt::Key_Left);
    EXPECT_EQ(panelAt(), QPointF(648, 16));
    // Two repeats with no release between them add 2 × 16 to y, from 16 to 48, while x stays at
    // 648.
    key(Qt::Key_Down, true);
    key(Qt::Key_Down, true);
    EXPECT_EQ(panelAt(), QPointF(648, 48));
    // With the close button focused, arrow keys leave the panel where it is.
    item("windows-audio-output-close")->forceActiveFocus();
    key(Qt::Key_Left);
    EXPECT_EQ(panelAt(), QPointF(648, 48));

    // A choice runs its selection, disables the rows until it is confirmed, and keeps the panel open.
    clickAt(item("windows-audio-output-select-explicit-0"));
    // The row hands over the output's id, not its label or its number.
    EXPECT_EQ(engine.selected, QStringList{"hdmi"});
    EXPECT_FALSE(item("windows-audio-output-select-default")->isEnabled());
    EXPECT_FALSE(item("windows-audio-output-refresh")->isEnabled());
    ASSERT_NE(item("windows-audio-output-panel"), nullptr);
    engine.selections.back().complete();
    frame();
    // The end of the selection does not say which output is now in use. The answer to the query
    // that follows does, and the mark moves to the HDMI row with it.
    engine.queries.back().complete(WindowsAudioOutputState::explicitDevice(QStringLiteral("hdmi")));
    frame();
    EXPECT_TRUE(item("windows-audio-output-select-explicit-0")->property("selected").toBool());
    EXPECT_TRUE(item("windows-audio-output-select-default")->isEnabled());
    ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls"), QStringLiteral("windows-audio-output-menu"));

    clickAt(item("windows-audio-output-close"));
    EXPECT_EQ(item("windows-audio-output-panel"), nullptr);
    EXPECT_FALSE(tile->property("expanded").toBool());

    // The panel's own dismissals close the menu too, and it opens again afterwards.
    clickAt(tile);
    ASSERT_NE(item("windows-audio-output-panel"), nullptr);
    key(Qt::Key_Escape);
    EXPECT_EQ(item("windows-audio-output-panel"), nullptr);
    EXPECT_FALSE(tile->property("expanded").toBool());
    clickAt(tile);
    ASSERT_NE(item("windows-audio-output-panel"), nullptr);
    // A click on another control, outside the panel, closes it.
    clickAt(item("toggle-local-microphone"));
    EXPECT_EQ(item("windows-audio-output-panel"), nullptr);
    clickAt(tile);
    EXPECT_NE(item("windows-audio-output-panel"), nullptr);
}

TEST_F(AudioOutputMenuUiTest, AWindowTooShortForThePanelKeepsItClosedAndSaysSo) {
    // At 200 high, the space left above the toolbar cannot hold the panel.
    show(QSize(700, 200));
    engine.queries.back().complete(WindowsAudioOutputState::defaultDevice());
    engine.listings.back().complete({});
    frame();
    clickAt(item("windows-audio-output-expand"));
    EXPECT_EQ(item("windows-audio-output-panel"), nullptr);
    // The hint takes the place of the output's name in the tooltip.
    EXPECT_EQ(item("windows-audio-output-expand")->property("tooltip").toString(),
              QString::fromUtf8("Aumente a janela para escolher a saída de áudio."));

    // Taller, it opens; shrinking the window again closes it once the frame is through.
    stage.window->resize(700, 500);
    root->setSize(QSizeF(700, 500));
    frame();
    // One click is enough, so the refused attempt did not leave the menu counted as open.
    clickAt(item("windows-audio-output-expand"));
    ASSERT_NE(item("windows-audio-output-panel"), nullptr);
    stage.window->resize(700, 200);
    root->setSize(QSizeF(700, 200));
    // The panel closes only after the frame that notices the lack of room, so a second frame is
    // needed before the check.
    frame();
    frame();
    EXPECT_EQ(item("windows-audio-output-panel"), nullptr);
}

TEST_F(AudioOutputMenuUiTest, OutsideTheToolbarARoundButtonShowsTheCurrentOutputAndTheHint) {
    show(QSize(600, 200), kRound);
    // The control's own name ends in its call id.
    ASSERT_NE(item("windows-audio-output-call-2"), nullptr);
    QQuickItem* button = item("windows-audio-output-expand");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width(), 56);
    EXPECT_EQ(button->height(), 56);
    // Neither request has been answered yet, so the caption shows the loading text.
    EXPECT_EQ(item("windows-audio-output-current")->property("text").toString(),
              QString::fromUtf8("A carregar estado atual…"));
    engine.queries.back().complete(WindowsAudioOutputState::communicationsDefault());
    engine.listings.back().complete({});
    frame();
    EXPECT_EQ(item("windows-audio-output-current")->property("text").toString(),
              QString::fromUtf8("Default de comunicações"));
    // Lack of room is not announced in advance: the hint appears once a click has asked for the
    // panel.
    EXPECT_EQ(item("windows-audio-output-space-notice"), nullptr);

    // The controls reach the top of this short window: no band is 120 high.
    clickAt(button);
    EXPECT_EQ(item("windows-audio-output-panel"), nullptr);
    ASSERT_NE(item("windows-audio-output-space-notice"), nullptr);
    EXPECT_EQ(item("windows-audio-output-space-notice")->property("text").toString(),
              QString::fromUtf8("Aumente a janela para escolher a saída de áudio."));
}

}  // namespace
}  // namespace trivalo::calls
