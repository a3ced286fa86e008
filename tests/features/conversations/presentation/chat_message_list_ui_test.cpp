#include "features/conversations/presentation/chat/scroll/chat_message_list_viewport.h"
#include "features/conversations/presentation/chat/scroll/chat_message_scroller.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/models/id_list_model.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations {
namespace {

using namespace std::chrono_literals;

struct TestRow {
    QString id;
    int height;
};

// Rows of 40 to 130 px in a repeating mix, so that an estimate by index never lands exactly.
std::vector<TestRow> rowsNamed(const char* prefix, int count) {
    std::vector<TestRow> rows;
    for (int i = 0; i < count; ++i) rows.push_back({QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i), 40 + (i * 37) % 91});
    return rows;
}

// The list as the page uses it, with a plain delegate of the row's height that shows whether it
// is the highlighted one.
const char* kSceneQml = R"(
import QtQuick
import Trivalo.Conversations

ChatMessageList {
    id: list
    delegate: Rectangle {
        required property string searchIdentity
        required property int rowHeight
        objectName: "row-" + searchIdentity
        width: ListView.view.width
        height: rowHeight
        color: list.scroller && list.scroller.highlightedKey === searchIdentity ? "#f5c542" : "#ffffff"
        border.color: "#999999"
    }
}
)";

QCoro::Task<void> waitFor(async::Future<void> future) { co_await future; }

class ChatMessageListUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::trivalo::testing::prepareQmlEngine(*engine);
        ChatMessageScroller::Sources s;
        s.clock = &clock;
        s.searchActive = [] { return false; };
        s.conversationId = [] { return QStringLiteral("c1"); };
        s.mounted = [] { return true; };
        s.loadOlder = [this] {
            ++olderCalls;
            loadingOlder = true;
            pendingOlder = async::Completer<void>();
            return waitFor(pendingOlder.future());
        };
        s.isLoadingOlder = [this] { return loadingOlder; };
        s.hasMoreOlder = [] { return true; };
        s.unseenCount = [] { return 0; };
        s.clearUnseen = [] {};
        s.searchIdentityFor = [](const QString& id) -> std::optional<QString> { return QStringLiteral("server:") + id; };
        scroller = std::make_unique<ChatMessageScroller>(std::move(s));
        model.setItems(rowsNamed("m", 200));

        QQmlComponent component(engine.get());
        component.setData(kSceneQml, QUrl(QStringLiteral("qrc:/chat-message-list-scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties(
            {{"scroller", QVariant::fromValue(scroller.get())}, {"model", QVariant::fromValue<QObject*>(&model)}}));
        ASSERT_TRUE(list()) << component.errorString().toStdString();
        list()->setParentItem(window->contentItem());
        window->resize(400, 600);
        list()->setSize(QSizeF(400, 600));
        window->show();
        frame();
    }
    void TearDown() override {
        object.reset();
        scroller.reset();
        // An older page still being read ends here, so its reader finishes instead of staying
        // suspended past the test.
        if (loadingOlder) {
            loadingOlder = false;
            pendingOlder.complete();
            clock.pump();
        }
    }

    // One frame drawn, then what waited for it.
    void frame() {
        window->grabWindow();
        async::flushFrameCallbacks();
        clock.pump();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }

    QQuickItem* list() const { return qobject_cast<QQuickItem*>(object.get()); }
    double number(const char* name) const { return list()->property(name).toDouble(); }
    QQuickItem* row(const QString& searchIdentity) const {
        return ::trivalo::testing::findVisible(list(), QStringLiteral("row-") + searchIdentity);
    }
    // Where a built row's top is, measured from the list's top edge.
    double screenTop(QQuickItem* item) const { return item->mapToItem(list(), QPointF(0, 0)).y(); }
    // The row the user sees first: the built one with the smallest bottom below the top edge.
    QString firstVisible() const {
        QString best;
        double bestTop = 0;
        for (int i = 0; i < int(model.items().size()); ++i) {
            const QString id = QStringLiteral("server:") + model.items()[std::size_t(i)].id;
            QQuickItem* item = row(id);
            if (!item) continue;
            const double top = screenTop(item);
            if (top + item->height() <= 0 || top >= list()->height()) continue;
            if (best.isEmpty() || top < bestTop) {
                best = id;
                bestTop = top;
            }
        }
        return best;
    }
    void anOlderPageArrivesAt(double fromTop);
    void landAtTheEnd() {
        scroller->scheduleScrollToLatest(false);
        frames(3);
    }

    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    async::FakeClock clock;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    models::IdListModelOf<TestRow> model{
        [](const TestRow& r) { return r.id; },
        {{"searchIdentity", [](const TestRow& r) { return QVariant(QStringLiteral("server:") + r.id); }},
         {"rowHeight", [](const TestRow& r) { return QVariant(r.height); }}}};
    std::unique_ptr<ChatMessageScroller> scroller;
    std::unique_ptr<QObject> object;
    int olderCalls = 0;
    bool loadingOlder = false;
    async::Completer<void> pendingOlder;
};

TEST_F(ChatMessageListUiTest, FollowingTheLatestMessageLandsWithTheNewestRowOnTheBottomEdge) {
    ASSERT_FALSE(row(QStringLiteral("server:m199"))) << "the newest row starts out unbuilt";
    landAtTheEnd();
    QQuickItem* newest = row(QStringLiteral("server:m199"));
    ASSERT_TRUE(newest);
    EXPECT_NEAR(screenTop(newest) + newest->height(), list()->height(), 0.5);
    EXPECT_TRUE(scroller->isNearLatestMessage());

    // A new message while at the end: the animated pass runs on the clock and lands on it.
    auto rows = rowsNamed("m", 200);
    rows.push_back({QStringLiteral("n0"), 120});
    model.setItems(rows);
    scroller->scheduleScrollToLatest(true);
    frame();
    EXPECT_TRUE(scroller->animatingLatest());
    clock.advance(ChatMessageScroller::kFollowLatestDuration);
    EXPECT_FALSE(scroller->animatingLatest());
    frames(2);
    QQuickItem* arrived = row(QStringLiteral("server:n0"));
    ASSERT_TRUE(arrived);
    EXPECT_NEAR(screenTop(arrived) + arrived->height(), list()->height(), 0.5);
}

TEST_F(ChatMessageListUiTest, AnOlderPageInsertedAboveKeepsTheFirstVisibleRowWithinHalfAPixel) {
    // Near the top, and right at it: there the list itself would show the new rows.
    for (const double fromTop : {150.0, 0.0}) {
        SCOPED_TRACE(fromTop);
        TearDown();
        engine = std::make_unique<QQmlEngine>();
        olderCalls = 0;
        SetUp();
        anOlderPageArrivesAt(fromTop);
    }
}

void ChatMessageListUiTest::anOlderPageArrivesAt(double fromTop) {
    landAtTheEnd();
    // The user scrolls up; the list reports it and the check runs after the frame.
    list()->setProperty("contentY", number("originY") + fromTop + 1);
    list()->setProperty("contentY", number("originY") + fromTop);
    frame();
    ASSERT_EQ(olderCalls, 1);
    const QString anchor = firstVisible();
    ASSERT_FALSE(anchor.isEmpty());
    const double before = screenTop(row(anchor));

    auto rows = rowsNamed("o", 60);
    for (const TestRow& r : rowsNamed("m", 200)) rows.push_back(r);
    model.setItems(rows);
    loadingOlder = false;
    pendingOlder.complete();
    clock.pump();
    frames(4);

    QQuickItem* kept = row(anchor);
    ASSERT_TRUE(kept) << "the row the user was reading left the screen";
    EXPECT_NEAR(screenTop(kept), before, 0.5);
}

TEST_F(ChatMessageListUiTest, AHiddenListAsksForNoOlderPageAndStaysWhereItIs) {
    landAtTheEnd();
    // The chat shows its empty state while the history reads the window again: the list is
    // hidden, loses its rows and its offset falls to the top.
    list()->setVisible(false);
    model.setItems({});
    frames(2);
    EXPECT_EQ(olderCalls, 0) << "an empty window has nothing older to page into";
    model.setItems(rowsNamed("m", 200));
    scroller->requestScrollToMessage(QStringLiteral("m30"), false, true);
    for (int i = 0; i < 40; ++i) {
        frame();
        clock.advance(20ms);
    }
    EXPECT_EQ(olderCalls, 0);
    EXPECT_TRUE(scroller->highlightedKey().isEmpty()) << "no jump runs in a list nobody sees";

    list()->setVisible(true);
    frames(2);
    list()->setProperty("contentY", number("originY") + 10);
    frame();
    EXPECT_EQ(olderCalls, 1) << "shown again, the list pages as before";
}

TEST_F(ChatMessageListUiTest, AJumpToAnUnbuiltRowBringsItToTheTopHighlightedForTwoSeconds) {
    landAtTheEnd();
    const QString target = QStringLiteral("server:m30");
    ASSERT_FALSE(row(target));

    scroller->requestScrollToMessage(QStringLiteral("m30"), false, true);
    for (int i = 0; i < 40 && scroller->highlightedKey().isEmpty(); ++i) {
        frame();
        clock.advance(20ms);
    }
    ASSERT_EQ(scroller->highlightedKey(), target);
    QQuickItem* reached = row(target);
    ASSERT_TRUE(reached);
    EXPECT_NEAR(screenTop(reached), 0, 0.5);
    ::trivalo::testing::saveScreenshot(*window, QStringLiteral("chat/scroll"), QStringLiteral("jump-highlighted"));

    // The highlight started within the last step.
    clock.advance(1900ms);
    EXPECT_EQ(scroller->highlightedKey(), target);
    clock.advance(200ms);
    EXPECT_TRUE(scroller->highlightedKey().isEmpty());
}

TEST_F(ChatMessageListUiTest, AMoveUnderWayOutlivesItsScrollerAndAScrollerItsList) {
    scroller->scheduleScrollToLatest(true);
    frame();
    ASSERT_TRUE(scroller->animatingLatest());
    const double start = number("contentY");
    // The move carries on by itself, on the clock it started with.
    scroller.reset();
    clock.advance(ChatMessageScroller::kFollowLatestDuration * 2);
    frames(2);
    EXPECT_GT(number("contentY"), start);

    // And the other way round: the scroller outlives the list it drove.
    TearDown();
    engine = std::make_unique<QQmlEngine>();
    SetUp();
    scroller->scheduleScrollToLatest(true);
    frame();
    ASSERT_TRUE(scroller->animatingLatest());
    object.reset();
    EXPECT_FALSE(scroller->animatingLatest());
    EXPECT_FALSE(scroller->viewport());
    clock.advance(ChatMessageScroller::kFollowLatestDuration * 2);
    frames(2);
}

}  // namespace
}  // namespace trivalo::conversations
