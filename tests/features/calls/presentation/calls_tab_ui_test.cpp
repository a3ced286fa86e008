/*
 * Shows the calls page in a themed QML scene over a real CallsPageModel and checks both what is
 * visible and what reaches the model's sources. A test builds a CallsPageInputs, make() puts a
 * fresh page and model over it, click() presses an item found by name, and the counters of the
 * fake sources tell which requests came through. Later changes go in through sources->set() or the
 * model and need a frame() before the scene is read again. The screenshot fixture at the end
 * reuses the same steps to save a picture of each state in both languages.
 */
#include "calls_tab_fakes.h"

#include "core/localization/ui_language.h"
#include "core/theme/trivalo_ui_layout.h"
#include "features/calls/presentation/controls/call_duration_presentation.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace trivalo::calls {
namespace {

using ::trivalo::testing::findVisible;
using testing::FakeCallsPageSources;
using testing::historyId;
using testing::historyItem;
using testing::loadedHistory;
using Direction = CallHistoryDirection;
using Status = CallHistoryTerminalStatus;

// A page of every kind of row, with a contact for the first peer.
CallsPageInputs rowsInputs() {
    // Row n has historyId(n) and its peer is historyId(1000 + n): calling back row 1 must start a
    // call with historyId(1001). Rows 1 and 5 are both missed and differ in direction, which is
    // what the filter test depends on.
    CallsPageInputs in = loadedHistory(
        {historyItem(1, Direction::incoming, Status::missed, DirectCallKind::video),
         historyItem(2, Direction::outgoing, Status::ended, DirectCallKind::voice),
         historyItem(3, Direction::incoming, Status::declined, DirectCallKind::voice),
         historyItem(4, Direction::outgoing, Status::cancelled, DirectCallKind::video),
         historyItem(5, Direction::outgoing, Status::missed, DirectCallKind::voice),
         historyItem(6, Direction::incoming, Status::ended, DirectCallKind::video)},
        QStringLiteral("c2"));
    conversations::Conversation chat;
    // The only other member is the peer of row 1, so the other five rows have no contact to take a
    // name from.
    chat.members = {conversations::Contact{.id = historyId(7), .name = QStringLiteral("Eu")},
                    conversations::Contact{.id = historyId(1001), .name = QStringLiteral("Ana Maria Souza")}};
    in.conversations = {chat};
    // This is the peer of row 3, whose call back must therefore start nothing.
    in.blockStatuses[historyId(1003)] = conversations::DirectConnectionAvailability::unavailable;
    return in;
}

class CallsTabUiTest : public ::testing::Test {
protected:
    // Declared before the stage, which is constructed with it; members are built in the order of
    // declaration.
    async::FakeClock clock{QDateTime(QDate(2024, 1, 1), QTime(18, 0), Qt::UTC)};
    ::trivalo::testing::ThemedScene stage{clock};
    // Borrowed: the model owns the sources. The pointer is good while the current model lives, and
    // each make() moves it on to the new fake, whose counters start afresh.
    FakeCallsPageSources* sources = nullptr;
    std::unique_ptr<CallsPageModel> model;
    // Owns the page; root below is the same object seen as an item, and must be cleared with it.
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override {
        // The call screen clock is a pointer shared outside the fixture, so TearDown has to clear
        // it before this clock dies.
        setCallScreenClock(&clock);
        stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
    }

    // May be called several times in one test, each call replacing page, model and sources. The
    // look of the stage is left alone, so a test chooses the layout separately with stage.look().
    void make(CallsPageInputs in, QSize size = QSize(420, 760)) {
        // The page goes before the model it shows.
        object.reset();
        root = nullptr;
        auto owned = std::make_unique<FakeCallsPageSources>();
        owned->in = std::move(in);
        // The raw pointer has to be taken before the move below, which leaves owned empty.
        sources = owned.get();
        model = std::make_unique<CallsPageModel>(std::move(owned), clock);
        QQmlComponent component(stage.engine.get());
        // The page is written inline. The URL is just the name the engine gives this text in its
        // errors and the base for relative imports.
        component.setData(R"(
import QtQuick
import Trivalo.Calls
CallsPage {}
)",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/CallsPageHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Initial properties are set before the page's bindings first run, so the page is never
        // evaluated without its model.
        object.reset(component.createWithInitialProperties(
            {{"model", QVariant::fromValue<QObject*>(model.get())},
             {"parent", QVariant::fromValue<QObject*>(stage.window->contentItem())}}));
        // Null when creation failed and also when the created object is not an item; the assertion
        // below stops make() in both cases.
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(stage.window->contentItem());
        resize(size);
    }

    // Needs a root, so it comes after make() has created the page. Window, content item and page
    // are all sized by hand, then a frame lays out the result.
    void resize(QSize size) {
        stage.window->resize(size);
        stage.window->contentItem()->setSize(QSizeF(size));
        root->setSize(QSizeF(size));
        frame();
    }

    // Grabbing the window forces a layout and a render at once. The zero advance gives the fake
    // clock a turn without moving the time, and the events then deliver what was queued. The
    // second grab lays out whatever those two changed, so that positions read afterwards are
    // current.
    void frame() {
        stage.window->grabWindow();
        clock.advance(std::chrono::milliseconds(0));
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }

    // The order matters: the page goes before the model it reads, and the shared clock pointer is
    // cleared last, when nothing on the page can ask for it. The language is shared by the whole
    // process, so it returns to Portuguese here or the English screenshots would change the tests
    // after them.
    void TearDown() override {
        localization::UiLanguage::instance().setEnglish(false);
        clock.pump();
        object.reset();
        stage.end();
        model.reset();
        clock.pump();
        setCallScreenClock(nullptr);
    }

    // Null means the item is missing or not visible, so tests use it both to require a view and to
    // rule one out.
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }

    // Sends a real mouse press at the item's centre, so the item must lie inside the window and
    // accept input: a disabled button is hit but does not act. For an item of 40 by 20 the point
    // is (20, 10) in its own coordinates, then mapped to the scene.
    void click(const QString& name) {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, centre.toPoint());
        frame();
    }
};

// Each state of the history shows its own view and only that one.
TEST_F(CallsTabUiTest, EachStateShowsItsView) {
    const QStringList views = {"calls-tab-signed-out", "call-history-loading", "call-history-initial-error",
                               "call-history-empty", "call-history-scroll"};
    struct Case {
        const char* name;
        bool signedIn;
        CallHistoryLoadPhase phase;
        QStringList shown;
    };
    // Signed out and idle share a phase and differ in signedIn alone, which shows that the session
    // is considered before the phase. The loaded empty case expects two names together, the list
    // and its empty notice.
    const Case cases[] = {
        {"signed out", false, CallHistoryLoadPhase::idle, {"calls-tab-signed-out"}},
        {"idle", true, CallHistoryLoadPhase::idle, {"call-history-loading"}},
        {"loading", true, CallHistoryLoadPhase::loading, {"call-history-loading"}},
        {"failed", true, CallHistoryLoadPhase::failed, {"call-history-initial-error"}},
        {"loaded empty", true, CallHistoryLoadPhase::loaded, {"call-history-scroll", "call-history-empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallsPageInputs in = loadedHistory({});
        in.signedIn = c.signedIn;
        in.history.phase = c.phase;
        make(in);
        // Compares presence with expectation for all five names, so an extra view fails as surely
        // as a missing one. For "failed" the initial error must be found and the other four must
        // be null.
        for (const QString& view : views) EXPECT_EQ(item(view) != nullptr, c.shown.contains(view)) << view.toStdString();
    }
}

TEST_F(CallsTabUiTest, RetriesAndTheFilterReachTheModel) {
    CallsPageInputs failed = loadedHistory({});
    failed.history.phase = CallHistoryLoadPhase::failed;
    make(failed);
    click("call-history-initial-retry");
    EXPECT_EQ(sources->loadInitials, 1);

    // The filter clicked further down exists in the panorama layouts, so the look changes before
    // the second page is made.
    stage.look(theme::TrivaloUiLayout::panoramaDark, false);
    CallsPageInputs in = rowsInputs();
    in.history.refreshError = std::make_exception_ptr(std::runtime_error("offline"));
    in.history.loadMoreError = std::make_exception_ptr(std::runtime_error("offline"));
    // A single row keeps the page short, leaving room in the window for both error notices that
    // click() has to hit.
    in.history.items.resize(1);
    // This page has new sources, so the refresh and load-more counts below start from zero and owe
    // nothing to the first retry.
    make(in);
    ASSERT_NE(item("call-history-refresh-error"), nullptr);
    click("call-history-refresh-error-retry");
    EXPECT_EQ(sources->refreshes, 1);
    ASSERT_NE(item("call-history-load-more-error"), nullptr);
    click("call-history-load-more-error-retry");
    EXPECT_EQ(sources->loadMores, 1);

    // Only an incoming missed call is under the filter: the outgoing one is not.
    sources->set(rowsInputs());
    // The new inputs reach the live page without another make(), so the filter is tried on the
    // same model.
    frame();
    click("call-history-filter-missed");
    EXPECT_TRUE(model->missedOnly());
    EXPECT_NE(item("call-history-row-" + historyId(1)), nullptr);
    EXPECT_EQ(item("call-history-row-" + historyId(5)), nullptr);
    click("call-history-filter-all");
    EXPECT_FALSE(model->missedOnly());
    // Row 5 coming back proves that the filter had hidden it, and that it was not simply out of
    // reach.
    EXPECT_NE(item("call-history-row-" + historyId(5)), nullptr);
}

// A pull past the top of a short list, and the app bar's reload, both reload; with no missed call
// loaded the button reads the next page.
TEST_F(CallsTabUiTest, PullAndTheBarReloadAndTheMissedEmptyButtonReadsOn) {
    stage.look(theme::TrivaloUiLayout::panoramaDark, false);
    // The only call is missed but outgoing, so it shows in the full list and is left out by the
    // missed filter.
    make(loadedHistory({historyItem(2, Direction::outgoing, Status::missed)}, QStringLiteral("c2")));
    click("call-history-refresh-action");
    EXPECT_EQ(sources->refreshes, 1);

    QQuickItem* list = item("call-history-scroll");
    ASSERT_NE(list, nullptr);
    // The press begins 40 pixels below the top of the list, half way across, and the drag goes
    // straight down from there.
    const QPoint start = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
    QTest::mousePress(stage.window.get(), Qt::LeftButton, {}, start);
    // Twenty moves of 12 pixels, 16 ms apart, let the list recognise a drag where a single jump
    // might not. The last one ends at 240, where the button is then released.
    for (int step = 1; step <= 20; ++step) {
        QTest::mouseMove(stage.window.get(), start + QPoint(0, step * 12), 16);
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(stage.window.get(), Qt::LeftButton, {}, start + QPoint(0, 240), 16);
    frame();
    // The list springs back on the animation's own time.
    QElapsedTimer waited;
    // Real time is needed because the fake clock does not drive this animation. The five second
    // limit turns a list that never settles into a failed assertion instead of a hang.
    waited.start();
    while (list->property("moving").toBool() && waited.elapsed() < 5000) QTest::qWait(10);
    ASSERT_FALSE(list->property("moving").toBool());
    // One reload came from the bar and one from the pull.
    EXPECT_EQ(sources->refreshes, 2);
    // Pulling a list too short to scroll is how its next page is asked for.
    EXPECT_EQ(sources->loadMores, 1);

    // Keeps everything the page now shows and marks the read begun by the pull as finished, so
    // that another can be asked for.
    CallsPageInputs idle = sources->in;
    idle.history.isLoadingMore = false;
    sources->set(idle);
    // The filter leaves no row here, which is the state that offers the load-more button; its
    // click adds the second read to the one from the pull.
    model->chooseFilter(true);
    frame();
    click("call-history-load-more");
    EXPECT_EQ(sources->loadMores, 2);
}

TEST_F(CallsTabUiTest, CallBackStartsTheRowsKindWithItsPeerOnlyWhenEnabled) {
    stage.look(theme::TrivaloUiLayout::panoramaDark, false);
    make(rowsInputs(), QSize(520, 900));
    // The unavailable peer is pressed between the two others, so a start it let through would
    // appear in the middle of the list. Its button must still be visible, since click() fails on a
    // missing item.
    click("call-history-recall-" + historyId(1));
    click("call-history-recall-" + historyId(3));  // the peer is unavailable
    click("call-history-recall-" + historyId(2));
    // The kind is taken from the row: video for row 1, voice for row 2. Comparing whole vectors
    // also checks the order and that nothing else was started.
    const std::vector<std::pair<QString, DirectCallKind>> expected = {{historyId(1001), DirectCallKind::video},
                                                                      {historyId(1002), DirectCallKind::voice}};
    EXPECT_EQ(sources->starts, expected);
    // Outside the panorama layouts the rows have no call back and no filter.
    stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
    // The layout changes under the live page with the same model, so the rows stay while their
    // extra controls go.
    frame();
    EXPECT_NE(item("call-history-row-" + historyId(1)), nullptr);
    EXPECT_EQ(item("call-history-recall-" + historyId(1)), nullptr);
    EXPECT_EQ(item("call-history-filter-all"), nullptr);
    EXPECT_NE(item("call-history-avatar-placeholder"), nullptr);
}

class CallsTabScreenshots : public CallsTabUiTest {
protected:
    // One picture: key names an item that must be visible in it, and inputs is a function so that
    // each page gets inputs of its own.
    struct Shot {
        const char* name;
        const char* key;
        std::function<CallsPageInputs()> inputs;
        bool missedOnly = false;
    };

    // To add a state, add an entry here; both languages, layouts and brightnesses pick it up. The
    // signed-out entry relies on default CallsPageInputs meaning nobody is signed in.
    static std::vector<Shot> shots() {
        return {
            {"loading", "call-history-loading",
             [] {
                 CallsPageInputs in = loadedHistory({});
                 in.history.phase = CallHistoryLoadPhase::loading;
                 return in;
             }},
            {"initial-error", "call-history-initial-error",
             [] {
                 CallsPageInputs in = loadedHistory({});
                 in.history.phase = CallHistoryLoadPhase::failed;
                 return in;
             }},
            {"empty", "call-history-empty", [] { return loadedHistory({}); }},
            {"rows", "call-history-scroll", [] { return rowsInputs(); }},
            {"no-missed", "call-history-load-more",
             [] {
                 return loadedHistory({historyItem(2, Direction::outgoing, Status::missed)}, QStringLiteral("c2"));
             },
             true},
            {"refresh-error", "call-history-refresh-error",
             [] {
                 CallsPageInputs in = rowsInputs();
                 in.history.refreshError = std::make_exception_ptr(std::runtime_error("offline"));
                 return in;
             }},
            {"load-more-error", "call-history-load-more-error",
             [] {
                 CallsPageInputs in = rowsInputs();
                 in.history.items.resize(2);
                 in.history.loadMoreError = std::make_exception_ptr(std::runtime_error("offline"));
                 return in;
             }},
            {"signed-out", "calls-tab-signed-out", [] { return CallsPageInputs{}; }},
        };
    }

    // Portuguese or English, light and dark, a panorama layout and another.
    void shoot(bool english) {
        localization::UiLanguage::instance().setEnglish(english);
        for (const theme::TrivaloUiLayout layout :
             {theme::TrivaloUiLayout::graphiteCopper, theme::TrivaloUiLayout::panoramaDark}) {
            for (const bool dark : {false, true}) {
                stage.look(layout, dark);
                for (const Shot& shot : shots()) {
                    SCOPED_TRACE(shot.name);
                    make(shot.inputs(), QSize(480, 820));
                    // Chosen on the model because graphiteCopper has no filter button to press,
                    // yet the no-missed state is pictured there too.
                    model->chooseFilter(shot.missedOnly);
                    frame();
                    // Not fatal, so the picture is still saved and can show what appeared instead.
                    EXPECT_NE(item(QString::fromUtf8(shot.key)), nullptr);
                    ::trivalo::testing::saveScreenshot(
                        *stage.window, QStringLiteral("calls"),
                        QStringLiteral("calls-tab-%1-%2-%3-%4")
                            .arg(english ? "en" : "pt", theme::toWire(layout), dark ? "dark" : "light",
                                 QString::fromUtf8(shot.name)));
                }
            }
        }
    }
};

TEST_F(CallsTabScreenshots, Portuguese) { shoot(false); }

TEST_F(CallsTabScreenshots, English) { shoot(true); }

}  // namespace
}  // namespace trivalo::calls
