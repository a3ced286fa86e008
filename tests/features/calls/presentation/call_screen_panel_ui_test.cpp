/*
 * Puts the QML call screen panel in a real window over a fake runtime, then checks the notice,
 * buttons, thumbnail and requests that come out. A test edits a set of facts, show() hands them to
 * the runtime and renders, and the result is looked up by item name. Clicks travel as mouse events
 * through the window, so layout and stacking take part in the outcome. The clock and the UI
 * language are set process-wide, so the fixture installs the clock before the panel exists and
 * puts both back afterwards.
 */
#include "core/localization/ui_language.h"
#include "core/theme/trivalo_ui_layout.h"
#include "features/calls/presentation/controls/call_duration_presentation.h"
#include "features/calls/presentation/screen_share/call_screen_panel_model.h"
#include "call_screen_panel_fakes.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace trivalo::calls {
namespace {

using ::trivalo::testing::findVisible;
using Status = CallScreenPanelStatus;
using Kind = CallScreenSourceKind;
using Edit = std::function<void(CallScreenPanelFacts&)>;

// The panel in the three places the call page gives it, over one runtime.
constexpr const char* kHost = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Calls
Rectangle {
    id: host
    required property CallScreenPanelRuntime runtime
    color: Theme.colors.surface
    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 24
        CallScreenPanel {
            objectName: "screen-action-call-1"
            runtime: host.runtime
            slot: CallScreenPanelSlot.Toolbar
        }
        CallScreenPanel {
            objectName: "screen-panel-call-1"
            width: parent.width
            runtime: host.runtime
            slot: CallScreenPanelSlot.Full
            showThumbnail: true
        }
    }
}
)";

// Source inspection is switched on before the caller's edit runs, so an edit can still switch it
// off. The test for an empty edit is needed because calling an empty std::function throws.
CallScreenPanelFacts active(const Edit& edit = {}) {
    return activeScreenFacts([&](CallScreenPanelFacts& facts) {
        facts.canInspectSources = true;
        if (edit) edit(facts);
    });
}

// Member order matters here. The stage is built from the clock, and destruction runs in reverse,
// so the QML object goes before the runtime it points to and the clock goes last.
class CallScreenPanelUiTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    FakeCallScreenRuntime runtime;
    // The tests only lend its address to runtime.frame; nothing here feeds it an image.
    quorvel::RTCVideoRenderer picture;
    std::unique_ptr<QObject> object;

    // A failed ASSERT in here makes gtest skip the test body but still run TearDown, which
    // therefore has to cope with an object that was never created.
    void SetUp() override {
        setCallScreenClock(&clock);
        stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
        // The ids come back in item names, so "window:7" is picked by clicking
        // "screen-source-window:7". The second title is much longer than "Monitor 1", which shows
        // in the dialog screenshots how long labels are laid out.
        runtime.sources = std::vector<CallScreenCaptureSelection>{
            {"screen:0", "Monitor 1", Kind::display, false},
            {"window:7", "Editor de texto — relatório anual de atividades do ano passado e do ano anterior", Kind::window,
             false},
        };
        QQmlComponent component(stage.engine.get());
        // The source is inline, so the URL is only the base for relative lookups and the name used
        // in error messages; no such file has to exist.
        component.setData(kHost, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/CallScreenPanelHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // runtime is a required property in the host, so creation fails unless it is supplied
        // here; setting it afterwards would be too late.
        object.reset(component.createWithInitialProperties({{"runtime", QVariant::fromValue(&runtime)}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // This only places the root in the scene so that it is drawn. Ownership stays with the
        // unique_ptr.
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(560, 520);
        // The root has no size of its own and does not follow the window. At 560 wide, the column
        // and the full panel get 560 - 32 = 528.
        root->setSize(QSizeF(560, 520));
        frame();
    }

    // Work that is due runs while the panel still exists, then the panel goes before the window
    // that displays it, and the clock is withdrawn last. Without the language reset, a test that
    // ended in English would change the texts of the next one.
    void TearDown() override {
        localization::UiLanguage::instance().setEnglish(false);
        clock.pump();
        object.reset();
        stage.end();
        setCallScreenClock(nullptr);
    }

    // The first grab lays out and draws the new facts. Pumping the clock and the event loop may
    // change items again, and the second grab draws that result.
    void frame() {
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    // Each call starts from a fresh set of facts, so flags set by one case don't leak into the
    // next.
    void show(const Edit& edit) {
        runtime.set(active(edit));
        frame();
    }
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    // Aims at the middle of the item in scene coordinates, so an item lying on top would get the
    // click instead. A missing item ends only this helper, not the calling test, though the
    // failure is recorded.
    void click(const QString& name) {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(stage.window.get(), &press);
        // The buttons argument is the state after the event: left is held after the press, and
        // none after the release.
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(stage.window.get(), &release);
        frame();
    }
    // A hidden notice and an empty one both give "", so a case that expects "" accepts either.
    QString notice() const {
        QQuickItem* shown = item("call-screen-notice");
        return shown ? shown->property("text").toString() : QString();
    }
    void save(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("calls/screen-share"), name);
    }
};

TEST_F(CallScreenPanelUiTest, EachStateShowsItsNoticeAndButtonsInBothLanguagesAndLooks) {
    // These four are the bases that most cases build on; target marks the side that was invited
    // and watches. For example, "overdue-watcher" is watching plus firstFrameOverdue.
    const auto pending = [](CallScreenPanelFacts& f) { f.status = Status::Pending; f.canStop = true; };
    const auto invited = [](CallScreenPanelFacts& f) { f.status = Status::Pending; f.target = true; f.canRespond = true; };
    const auto sharing = [](CallScreenPanelFacts& f) { f.status = Status::Accepted; f.canStop = true; };
    const auto watching = [](CallScreenPanelFacts& f) { f.status = Status::Accepted; f.target = true; f.canStop = true; };
    // Some rows fix which fact wins. "expired" keeps canRespond from invited, yet expects only the
    // refresh button and neither answer button.
    const struct {
        const char* name;
        Edit edit;
        QString notice;
        QStringList buttons;
    } cases[] = {
        {"action", [](auto& f) { f.canRequest = true; }, "", {"request-screen-share"}},
        {"stop-unconfirmed", [&](auto& f) { sharing(f); f.stopNeedsRetry = true; },
         "A chamada ainda não confirmou o encerramento do compartilhamento. Você pode tentar parar novamente.",
         {"stop-screen-share"}},
        {"frame-failed", [&](auto& f) { watching(f); f.frameFailed = true; }, "Não foi possível exibir a tela compartilhada.",
         {"stop-screen-share"}},
        {"unavailable", [](auto& f) { f.failureCode = "CONTROL_UNAVAILABLE"; f.needsReconciliation = true; },
         "Compartilhamento indisponível. Verifique o estado antes de tentar novamente.", {"refresh-screen-share"}},
        {"invited", [&](auto& f) { invited(f); f.systemAudio = true; },
         "A outra pessoa quer compartilhar a tela e o áudio do sistema.", {"decline-screen-share", "accept-screen-share"}},
        {"invited-picker", [&](auto& f) { invited(f); f.sourceKind = Kind::systemPicker; },
         "A outra pessoa quer compartilhar o conteúdo escolhido no seletor do aparelho.",
         {"decline-screen-share", "accept-screen-share"}},
        {"waiting", pending, "Aguardando aceite para compartilhar. Nenhuma imagem foi transmitida.", {"stop-screen-share"}},
        {"interrupted-watcher", [&](auto& f) { watching(f); f.needsNewInvitation = true; },
         "O compartilhamento foi interrompido. Peça à outra pessoa um novo convite.",
         {"stop-screen-share", "refresh-screen-share"}},
        {"interrupted-sharer", [&](auto& f) { sharing(f); f.needsNewInvitation = true; },
         "A captura foi interrompida. Encerre o compartilhamento anterior para enviar um novo convite.",
         {"stop-screen-share", "refresh-screen-share"}},
        {"overdue-watcher", [&](auto& f) { watching(f); f.firstFrameOverdue = true; },
         "A imagem ainda não chegou. Se continuar assim, peça à outra pessoa para parar e compartilhar de novo.",
         {"stop-screen-share", "refresh-screen-share"}},
        {"overdue-sharer", [&](auto& f) { sharing(f); f.firstFrameOverdue = true; },
         "A prévia ainda não apareceu. Se continuar assim, pare e compartilhe de novo.",
         {"stop-screen-share", "refresh-screen-share"}},
        {"thumbnail", [&](auto& f) { watching(f); f.frameVisible = true; f.systemAudio = true; },
         "Tela compartilhada com áudio do sistema.", {"stop-screen-share"}},
        {"expanded", [&](auto& f) { watching(f); f.frameVisible = true; f.expanded = true; }, "Tela compartilhada.",
         {"stop-screen-share", "collapse-screen-share"}},
        {"accepted", sharing, "Compartilhamento aceito. Aguardando imagem.", {"stop-screen-share"}},
        {"declined", [](auto& f) { f.status = Status::Declined; f.canRequest = true; }, "O compartilhamento foi recusado.",
         {"request-screen-share"}},
        {"stopped", [](auto& f) { f.status = Status::Stopped; f.canRequest = true; },
         "Compartilhamento encerrado. A chamada continua.", {"request-screen-share"}},
        {"expired", [&](auto& f) { invited(f); f.inviteExpired = true; }, "O convite de compartilhamento expirou.",
         {"refresh-screen-share"}},
        {"invalidated", [](auto& f) { f.status = Status::Invalidated; }, "O compartilhamento foi interrompido.", {}},
    };
    // Found buttons are collected in this order and compared as lists, so each row must name its
    // buttons in the same order, whatever their place on screen.
    const QStringList allButtons{"request-screen-share", "decline-screen-share", "accept-screen-share",
                                 "stop-screen-share",    "collapse-screen-share", "refresh-screen-share"};
    // The renderer is there for every case, so a thumbnail has to depend on the facts: "accepted"
    // has a renderer too and must show none.
    runtime.frame = &picture;
    for (const bool dark : {false, true}) {
        stage.look(theme::TrivaloUiLayout::graphiteCopper, dark);
        for (const bool english : {false, true}) {
            localization::UiLanguage::instance().setEnglish(english);
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (english ? " en" : " pt") + (dark ? " dark" : " light"));
                show(c.edit);
                // In English every notice is its own text, never the Portuguese one.
                if (english) {
                    EXPECT_EQ(notice().isEmpty(), c.notice.isEmpty());
                    if (!c.notice.isEmpty()) EXPECT_NE(notice(), c.notice);
                } else {
                    EXPECT_EQ(notice(), c.notice);
                }
                QStringList shown;
                for (const QString& key : allButtons) {
                    // The search is limited to the full panel because the toolbar panel reads the
                    // same runtime and could match a button of the same name.
                    QQuickItem* button = findVisible(item("screen-panel-call-1"), key);
                    if (button) shown << key;
                }
                EXPECT_EQ(shown, c.buttons);
                // "expanded" also has a visible frame but must not show the thumbnail, so exactly
                // one row expects it.
                const bool thumbnail = QString::fromUtf8(c.name) == QLatin1String("thumbnail");
                EXPECT_EQ(item("call-screen-thumbnail") != nullptr, thumbnail);
                save(QStringLiteral("%1-%2-%3").arg(QString::fromUtf8(c.name), english ? "en" : "pt", dark ? "dark" : "light"));
            }
        }
    }
}

TEST_F(CallScreenPanelUiTest, TheSourceDialogRequestsTheChosenWindowWithAudio) {
    for (const bool dark : {false, true}) {
        for (const bool english : {false, true}) {
            stage.look(theme::TrivaloUiLayout::graphiteCopper, dark);
            localization::UiLanguage::instance().setEnglish(english);
            // Cleared in each round so that the count of one below covers this round's click
            // alone.
            runtime.requested.clear();
            show([](auto& f) { f.canRequest = true; });
            const QString look = QStringLiteral("%1-%2").arg(english ? "en" : "pt", dark ? "dark" : "light");
            SCOPED_TRACE(look.toStdString());
            save("action-" + look);
            click("request-screen-share");
            QQuickItem* confirm = item("confirm-screen-source");
            ASSERT_NE(confirm, nullptr);
            // Nothing is chosen yet, so confirming must be impossible; the same item has to become
            // enabled after the choice.
            EXPECT_FALSE(confirm->isEnabled());
            click("screen-source-window:7");
            click("screen-source-audio");
            EXPECT_TRUE(confirm->isEnabled());
            save("source-dialog-" + look);
            click("confirm-screen-source");
            // Looked up afresh, since the earlier pointer says nothing about whether the dialog
            // has closed.
            EXPECT_EQ(item("confirm-screen-source"), nullptr);
            // Has to be an ASSERT, because front() on an empty list is undefined.
            ASSERT_EQ(runtime.requested.size(), 1);
            EXPECT_EQ(runtime.requested.front().id, "window:7");
            EXPECT_TRUE(runtime.requested.front().includeSystemAudio);
        }
    }
}

TEST_F(CallScreenPanelUiTest, TheThumbnailEnlargesTheSharedScreen) {
    runtime.frame = &picture;
    show([](auto& f) { f.status = Status::Accepted; f.target = true; f.frameVisible = true; });
    QQuickItem* thumbnail = item("call-screen-thumbnail");
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->size(), QSizeF(132, 100));
    // With the size checked above, the click lands at (66, 50) inside the thumbnail. The exact
    // count of one rules out both a lost click and a doubled one.
    click("call-screen-thumbnail");
    EXPECT_EQ(runtime.showScreens, 1);
}

}  // namespace
}  // namespace trivalo::calls
