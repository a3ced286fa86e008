/*
 * Checks that the QML view of pages follows the Navigator's stack of routes. A navigation call
 * changes the navigator, NavigatorStackHost turns the new stack into page items and steps for the
 * view, and the tests look at the resulting items, focus and lifetimes. Deleted pages go through
 * Qt's deferred deletes, so tests flush these before they check that an item is gone. Other tests
 * cover the barrier arithmetic, the choice of stack step and the snack bar in isolation.
 */
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/navigation/navigator_stack_host.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace trivalo::navigation {
namespace {

// TRIVALO_SOURCE_DIR has to be a string literal, as it is joined to the path at compile time. The
// pages are read from the source tree, not from resources.
const QUrl testPage = QUrl::fromLocalFile(QStringLiteral(TRIVALO_SOURCE_DIR "/tests/core/navigation/qml/TestPage.qml"));
const QUrl modelPage = QUrl::fromLocalFile(QStringLiteral(TRIVALO_SOURCE_DIR "/tests/core/navigation/qml/ModelPage.qml"));

// The name serves twice: as the route name, seen in item names such as "route-page:details", and
// as the title the page receives. A test that later names a route to the navigator keeps the Route
// it pushed.
Route page(const char* name) {
    return Route(QString::fromUtf8(name), testPage, {{QStringLiteral("title"), QString::fromUtf8(name)}});
}

// Holds a real host in a 400 by 300 window. Members are destroyed in reverse order, so the host
// goes before the window, the engine and the navigator it refers to.
class NavigatorHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::prepareQmlEngine(engine);
        window.resize(400, 300);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Core/NavigatorHost.qml")));
        ASSERT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        // Immediate transitions: the view reaches its final state inside each navigation call.
        host.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("navigator"), QVariant::fromValue<QObject*>(&navigator)},
             {QStringLiteral("animated"), false}})));
        // The cast gives null both when creation fails and when the root is not a QQuickItem, so
        // this stops the test before the host is used.
        ASSERT_NE(host, nullptr);
        // This sets only the visual parent; the unique_ptr remains the owner of the host.
        host->setParentItem(window.contentItem());
        host->setSize(window.size());
        stack = host->property("stackView").value<QQuickItem*>();
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->objectName(), QStringLiteral("navigator-stack"));
    }

    int depth() const { return stack->property("depth").toInt(); }
    QQuickItem* currentPage() const { return stack->property("currentItem").value<QQuickItem*>(); }
    // Needs a current page, since currentPage() is used unchecked. A page without content gives an
    // empty title.
    QString currentTitle() const {
        QQuickItem* content = currentPage()->property("content").value<QQuickItem*>();
        return content ? content->property("title").toString() : QString();
    }
    // Delivers pending deleteLater() calls for all objects. A plain processEvents() outside a
    // running event loop does not deliver them, so a page would seem to live on.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Runs the event loop in slices of up to 10 ms until the condition holds or 10 seconds pass.
    // The condition is evaluated once more at the end, so the result describes the state on
    // return.
    static bool waitUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    // Declared first and so destroyed last, which keeps it in place while the host and engine are
    // torn down.
    testing::QmlWarningGuard qmlWarnings;
    Navigator navigator;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> host;
    // Borrowed from the host's item tree and valid only as long as the host.
    QQuickItem* stack = nullptr;
};

TEST_F(NavigatorHostTest, FollowsPushAndPop) {
    navigator.push(page("home"));
    navigator.push(page("details"));
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(currentPage()->objectName(), QStringLiteral("route-page:details"));
    EXPECT_EQ(currentPage()->property("content").value<QQuickItem*>()->objectName(), QStringLiteral("page-details"));
    // A QPointer turns null when its item is deleted, which lets the test see the page go without
    // touching freed memory.
    QPointer<QQuickItem> details = currentPage();

    navigator.pop();
    flushDeletes();
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(currentTitle(), QStringLiteral("home"));
    EXPECT_TRUE(details.isNull()) << "a page goes with its route";
}

TEST_F(NavigatorHostTest, APopOverSeveralPagesTakesOnlyTheTopOne) {
    navigator.push(page("home"));
    navigator.push(page("details"));
    navigator.push(page("more"));
    ASSERT_EQ(depth(), 3);

    navigator.pop();
    flushDeletes();
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(currentTitle(), QStringLiteral("details"));
    // The view's depth and the navigator's are separate counts, so both are checked after the pop
    // from 3 to 2.
    EXPECT_EQ(navigator.depth(), 2);
}

TEST_F(NavigatorHostTest, FollowsReplaceAndRemovalBelowTheTop) {
    const Route middle = page("middle");
    navigator.push(page("home"));
    navigator.push(middle);
    navigator.push(page("top"));
    // The item itself is remembered, not its title: a page rebuilt under the same name would lose
    // its state and still pass a comparison of titles.
    QPointer<QQuickItem> top = currentPage();

    navigator.removeRoute(middle);
    flushDeletes();
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(currentPage(), top.data()) << "the pages above a removed route keep their state";

    // Replacing touches only the top: [home, top] becomes [home, other], and the depth stays 2.
    navigator.replace(page("other"));
    flushDeletes();
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(currentTitle(), QStringLiteral("other"));
    EXPECT_TRUE(top.isNull());
}

// The page of a route whose file imports a module the program lacks: the route leaves on the
// next turn and its owner is told, instead of a blank page that nothing can close. Outside the
// fixture: the load error is the QML warning this test is about.
TEST(NavigatorHostFailureTest, ARoutePageThatCannotLoadLeavesAndItsOwnerIsTold) {
    Navigator navigator;
    QQmlEngine engine;
    testing::prepareQmlEngine(engine);
    QQuickWindow window;
    window.resize(400, 300);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Core/NavigatorHost.qml")));
    std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("navigator"), QVariant::fromValue<QObject*>(&navigator)}, {QStringLiteral("animated"), false}})));
    ASSERT_NE(host, nullptr);
    host->setParentItem(window.contentItem());

    const QUrl broken = QUrl::fromLocalFile(QStringLiteral(TRIVALO_SOURCE_DIR "/tests/core/navigation/qml/UnshippedModulePage.qml"));
    // Opaque and non-opaque routes are shown in different ways, one as a page of the stack view
    // and the other over it, so a failed load is tried on both.
    for (const bool opaque : {true, false}) {
        navigator.push(page("home"));
        RoutePresentation presentation;
        presentation.opaque = opaque;
        const Route call(QStringLiteral("call"), broken, {}, presentation);
        QStringList reasons;
        navigator.push(call);
        // The handler can be set after the push because the failure is reported on a later turn of
        // the event loop, not inside push().
        navigator.setPageFailureHandler(call, [&](const QString& reason) { reasons << reason; });
        QDeadlineTimer deadline(10000);
        while (reasons.isEmpty() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(reasons, QStringList{broken.toString()}) << (opaque ? "opaque" : "over the page below");
        EXPECT_FALSE(navigator.contains(call));
        EXPECT_EQ(navigator.currentName(), QStringLiteral("home"));
        // The predicate accepts no route, so the stack is unwound as far as popUntil() goes before
        // the next round pushes its own home.
        navigator.popUntil([](const Route&) { return false; });
    }
}

TEST_F(NavigatorHostTest, EscapeAsksTheNavigatorToPop) {
    window.show();
    // Escape reaches the page through the window's focus item, so the window is shown and
    // activated before any page is pushed.
    window.requestActivate();
    QCoreApplication::processEvents();
    const Route editor = page("editor");
    navigator.push(page("home"));
    navigator.push(editor);
    bool allow = false;
    // The guard reads `allow` by reference at each attempt: the first Escape is refused and leaves
    // depth 2, the second is accepted and leaves 1.
    navigator.setPopGuard(editor, [&] { return allow; });
    // The event is sent, not posted, so its effect can be checked as soon as the call returns.
    const auto pressEscape = [this] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
    };

    pressEscape();
    EXPECT_EQ(depth(), 2);
    allow = true;
    pressEscape();
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(navigator.depth(), 1);
    pressEscape();  // the bottom route stays
    EXPECT_EQ(depth(), 1);
}

TEST_F(NavigatorHostTest, APageThatNavigatesWhileItIsMadeLeavesTheViewInLineWithTheNavigator) {
    navigator.push(page("home"));
    const Route leaving(QStringLiteral("leaving"), testPage,
                        {{QStringLiteral("title"), QStringLiteral("leaving")},
                         {QStringLiteral("navigator"), QVariant::fromValue<QObject*>(&navigator)}});
    // The page gets the navigator as an argument and navigates during its own creation, so the
    // stack changes while the host is still handling this push. Both sides must end at home alone,
    // with depth 1.
    navigator.push(leaving);
    flushDeletes();
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(currentTitle(), QStringLiteral("home"));
    auto* pages = host->findChild<NavigatorStackHost*>();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->pageCount(), 1) << "the page that left is gone";
}

// A non-opaque route, as the call pane on a wide window: the home keeps being drawn beneath, a
// barrier dims and blocks it except for its start inset, and the route's page has the keys.
Route paneRoute(const char* name, bool dismissible, double inset = 100) {
    RoutePresentation presentation;
    presentation.opaque = false;
    presentation.barrierColor = QColor::fromRgbF(0, 0, 0, 0.26f);
    presentation.barrierDismissible = dismissible;
    // The inset depends on the width: the 400 wide window gives 100, while a width of 200 is below
    // 300 and gives 0.
    presentation.barrierStartInset = [inset](double width, double) { return width >= 300 ? inset : 0; };
    return Route(QString::fromUtf8(name), testPage, {{QStringLiteral("title"), QString::fromUtf8(name)}},
                 std::move(presentation));
}

// Searches depth first through visual children, because an item can be drawn inside another
// without being its QObject child, which findChild() would miss. The root itself is not compared,
// and a null root gives null.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root == nullptr) return nullptr;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

TEST_F(NavigatorHostTest, ANonOpaqueRouteIsDrawnOverThePageBelowBehindItsBarrier) {
    window.show();
    window.requestActivate();
    QCoreApplication::processEvents();
    auto* pages = host->findChild<NavigatorStackHost*>();
    ASSERT_NE(pages, nullptr);
    navigator.push(page("home"));
    // Kept to show that the same home item survives the pane being opened and closed.
    QPointer<QQuickItem> home = currentPage();
    const Route pane = paneRoute("pane", false);
    navigator.push(pane);

    EXPECT_EQ(depth(), 1) << "the view keeps showing the home";
    EXPECT_EQ(currentPage(), home.data());
    EXPECT_TRUE(home->isVisible());
    QPointer<QQuickItem> panePage = findItem(host.get(), QStringLiteral("route-page:pane"));
    ASSERT_TRUE(panePage);
    EXPECT_TRUE(panePage->isVisible());
    // The pane is drawn outside the view's stack, so it needs a higher z to cover the home.
    EXPECT_GT(panePage->z(), 0);
    EXPECT_EQ(panePage->size(), QSizeF(400, 300));
    EXPECT_TRUE(pages->modalOnTop());
    // Focus may rest on the page itself or on an item within its focus scope; either way the keys
    // belong to the pane.
    EXPECT_TRUE(panePage->hasActiveFocus() || panePage->scopedFocusItem() != nullptr);
    QQuickItem* barrier = findItem(panePage, QStringLiteral("route-barrier:pane"));
    ASSERT_NE(barrier, nullptr);
    // The window is 400 wide and the inset 100, so the barrier covers x from 100 to 400.
    EXPECT_DOUBLE_EQ(barrier->x(), 100) << "the start inset stays undimmed";
    EXPECT_DOUBLE_EQ(barrier->width(), 300);
    EXPECT_DOUBLE_EQ(pages->barrierStart(panePage->property("entryKey").toLongLong(), 200, 300), 0);

    // A click on a barrier that is not dismissible leaves the route.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(300, 150));
    // The click at x 300 lands on the barrier, yet home and pane both remain.
    EXPECT_EQ(navigator.depth(), 2);

    // An opaque route above hides the pane; the pane comes back, with its state, when it leaves.
    const Route details = page("details");
    navigator.push(details);
    // The view counts home and details only; the navigator also holds the pane between them.
    EXPECT_EQ(depth(), 2);
    EXPECT_FALSE(panePage->isVisible());
    EXPECT_FALSE(pages->modalOnTop());
    navigator.pop();
    flushDeletes();
    ASSERT_TRUE(panePage);
    EXPECT_TRUE(panePage->isVisible());
    EXPECT_TRUE(pages->modalOnTop());

    // It leaves at once, without a transition, and the home has the keys again.
    navigator.removeRoute(pane);
    // The item may already be deleted or merely hidden at this point, and both count as gone from
    // the screen.
    EXPECT_FALSE(panePage && panePage->isVisible());
    flushDeletes();
    EXPECT_TRUE(panePage.isNull());
    EXPECT_FALSE(pages->modalOnTop());
    EXPECT_EQ(pages->pageCount(), 1);
    EXPECT_EQ(currentPage(), home.data());

    // A dismissible barrier pops its route on a click; the start inset is left to the page below.
    navigator.push(paneRoute("sheet", true));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(50, 150));
    EXPECT_EQ(navigator.depth(), 2) << "the inset is not the barrier";
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(300, 150));
    EXPECT_EQ(navigator.depth(), 1);
    flushDeletes();
    EXPECT_EQ(pages->pageCount(), 1);
}

// The inset comes from a caller's function, so its result is limited to the range from 0 to the
// width: with a width of 500, 900 becomes 500 and -5 becomes 0. A missing function, NaN or an
// exception gives 0, and a width of 0 leaves no room for an inset of 120.
TEST(RoutePresentationTest, TheBarrierStartStaysWithinTheRoute) {
    struct Case {
        const char* what;
        std::function<double(double, double)> inset;
        double width;
        double expected;
    };
    const Case cases[] = {
        {"none", {}, 500, 0},
        {"inside", [](double, double) { return 120.0; }, 500, 120},
        {"past the end", [](double, double) { return 900.0; }, 500, 500},
        {"negative", [](double, double) { return -5.0; }, 500, 0},
        {"not a number", [](double, double) { return std::nan(""); }, 500, 0},
        {"failing", [](double, double) -> double { throw std::runtime_error("no size"); }, 500, 0},
        {"no width", [](double, double) { return 120.0; }, 0, 0},
    };
    for (const Case& c : cases) {
        RoutePresentation presentation;
        presentation.opaque = false;
        presentation.barrierStartInset = c.inset;
        const Route route(QStringLiteral("r"), testPage, {}, presentation);
        EXPECT_DOUBLE_EQ(route.barrierStart(c.width, 300), c.expected) << c.what;
    }
    // Without a presentation a route is opaque, and its barrier can't be dismissed and starts at
    // 0.
    const Route plain(QStringLiteral("plain"), testPage);
    EXPECT_TRUE(plain.isOpaque());
    EXPECT_FALSE(plain.presentation().barrierDismissible);
    EXPECT_EQ(plain.barrierStart(500, 300), 0);
}

// A route whose page binds to `model`, which only the navigator and its host hold.
Route modelRoute(const char* name, QPointer<QObject>& watched, std::shared_ptr<QObject>& model) {
    auto made = std::make_unique<QObject>();
    made->setObjectName(QString::fromUtf8(name));
    model = sharePageModel(std::move(made));
    watched = model.get();
    return Route(QString::fromUtf8(name), modelPage, {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
}

// The view lets go of a page only when its exit transition is over; until the page item is
// deleted its bindings read the model, which must still be there (a deleted one shows up as a
// QML TypeError, which fails the test).
TEST_F(NavigatorHostTest, APageModelOutlivesThePagesExitTransition) {
    window.show();
    // SetUp turned transitions off; here the time during the transition is what matters.
    host->setProperty("animated", true);
    navigator.push(page("home"));
    struct Case {
        const char* how;
        std::function<void(Navigator&)> leave;
    };
    const Case cases[] = {
        {"pop", [](Navigator& n) { n.pop(); }},
        {"replace", [](Navigator& n) { n.replace(page("next")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QPointer<QObject> model;
        {
            std::shared_ptr<QObject> share;
            const Route route = modelRoute("chat", model, share);
            // The test's own share is moved into the navigator and the block ends right after, so
            // nothing in the test keeps the model alive.
            navigator.push(route, std::move(share));
        }
        // The entry transition has to end first, or the busy check after leaving could be answered
        // by the wrong transition.
        ASSERT_TRUE(waitUntil([this] { return !stack->property("busy").toBool(); }));
        const QPointer<QQuickItem> leaving = currentPage();
        ASSERT_TRUE(leaving);
        EXPECT_EQ(leaving->property("content").value<QQuickItem*>()->objectName(), QStringLiteral("model-page-chat"));

        c.leave(navigator);
        EXPECT_TRUE(stack->property("busy").toBool()) << "the exit transition runs";
        // Delivering deletes in the middle of the transition would expose a page or model that had
        // been released too early.
        flushDeletes();
        EXPECT_TRUE(leaving && model) << "both stay while the page slides out";
        bool modelWentFirst = false;
        ASSERT_TRUE(waitUntil([&] {
            // Checked on each poll and remembered, since a model that went before its page could
            // not be told apart once both are gone.
            modelWentFirst = modelWentFirst || (leaving && !model);
            return leaving.isNull();
        }));
        EXPECT_FALSE(modelWentFirst);
        flushDeletes();
        EXPECT_TRUE(model.isNull()) << "the model goes after its page";
        // After "pop" only home is left and nothing happens. After "replace" the stack is [home,
        // next], so "next" is popped to give the next case the same start.
        if (navigator.depth() > 1) navigator.pop();
        ASSERT_TRUE(waitUntil([this] { return !stack->property("busy").toBool(); }));
    }
}

// Driven without a view: the host keeps a page (and its model) for as long as the view says it
// holds the page, however long that is, and both go once the view lets the page go or the host
// itself goes.
TEST(NavigatorStackHostTest, APageAndItsModelStayUntilTheViewLetsThePageGo) {
    testing::QmlWarningGuard qmlWarnings;
    QQmlEngine engine;
    // A minimal page that declares what the host supplies as required properties, so creation
    // fails if one is not set. Its objectName is the route name, by which the test recognises it.
    QQmlComponent pageComponent(&engine);
    pageComponent.setData("import QtQuick\nItem { required property int entryKey; required property var routeArguments;"
                          " required property string routeName; required property url routeComponent;"
                          " required property QtObject stackHost; objectName: routeName }",
                          QUrl());
    ASSERT_TRUE(pageComponent.isReady()) << pageComponent.errorString().toStdString();
    const auto flushDeletes = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };

    // letGo takes the unique_ptr by reference so that a case can destroy the host itself.
    const struct {
        const char* how;
        std::function<void(std::unique_ptr<NavigatorStackHost>&, QQuickItem* page)> letGo;
    } cases[] = {
        {"the view reports the page removed", [](auto& pages, QQuickItem* page) { pages->pageRemoved(page); }},
        {"the host is destroyed", [](auto& pages, QQuickItem*) { pages.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Navigator navigator;
        auto pages = std::make_unique<NavigatorStackHost>();
        // Stands in for the view's stack. The handlers only update this list and do not report a
        // page as removed, so after a pop the host must assume that the view still holds it.
        std::vector<QQuickItem*> shown;
        QObject::connect(pages.get(), &NavigatorStackHost::pushRequested, [&](QQuickItem* item, bool) { shown.push_back(item); });
        QObject::connect(pages.get(), &NavigatorStackHost::popRequested, [&](bool) { shown.pop_back(); });
        QObject::connect(pages.get(), &NavigatorStackHost::clearRequested, [&] { shown.clear(); });
        pages->setPageComponent(&pageComponent);
        pages->setNavigator(&navigator);
        // The QML engine makes this call for objects it creates. This host is made in C++, so the
        // call is made by hand once its properties are set.
        pages->componentComplete();

        navigator.push(page("home"));
        QPointer<QObject> model;
        {
            std::shared_ptr<QObject> share;
            const Route route = modelRoute("chat", model, share);
            navigator.push(route, std::move(share));
        }
        ASSERT_EQ(shown.size(), 2u);
        const QPointer<QQuickItem> chat = shown.back();
        EXPECT_EQ(chat->objectName(), QStringLiteral("chat"));

        navigator.pop();
        // Several turns with deletes delivered show that the page is held on purpose and not
        // merely waiting for its deletion.
        for (int turn = 0; turn < 3; ++turn) {
            flushDeletes();
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(chat && model) << "the view still holds the page";
        // The navigator is back to one route, but the popped page still counts until the view
        // gives it up.
        EXPECT_EQ(pages->pageCount(), 2);

        c.letGo(pages, chat);
        // Deletion is deferred in both cases, so code still running in the view can finish with
        // the page.
        EXPECT_TRUE(chat && model) << "neither inside the call";
        flushDeletes();
        EXPECT_TRUE(chat.isNull());
        // The model may go one flush later than its page, so deletes are delivered again before it
        // is checked.
        flushDeletes();
        EXPECT_TRUE(model.isNull());
        // In the second case letGo has destroyed the host, so there is no count to read.
        if (pages) {
            EXPECT_EQ(pages->pageCount(), 1);
        }
    }
}

// Compares the keys on show with the wanted ones. One key more or less on top is a push or a pop,
// and a different top over equal keys is a replace. Larger differences are a reset: {1, 2, 3} to
// {1} would take two pops, and {2, 1} to {1, 2} differs below the top as well. Going to or from an
// empty stack is also a reset.
TEST(StackStepTest, TheViewTakesTheSmallestStepToTheNavigatorsStack) {
    using Keys = std::vector<qint64>;
    const struct {
        Keys shown;
        Keys wanted;
        StackStep step;
    } cases[] = {
        {{}, {}, StackStep::none},
        {{1, 2}, {1, 2}, StackStep::none},
        {{1}, {1, 2}, StackStep::push},
        {{}, {1}, StackStep::reset},  // the first page lands at once
        {{1, 2}, {1}, StackStep::pop},
        {{1}, {}, StackStep::reset},
        {{1, 2}, {1, 3}, StackStep::replace},
        {{1}, {2}, StackStep::replace},
        {{1, 2, 3}, {1, 3}, StackStep::reset},  // a removal below the top
        {{1, 2}, {1, 3, 4}, StackStep::reset},
        {{1, 2, 3}, {1}, StackStep::reset},
        {{2, 1}, {1, 2}, StackStep::reset},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(planStackStep(c.shown, c.wanted), c.step)
            << ::testing::PrintToString(c.shown) << " -> " << ::testing::PrintToString(c.wanted);
    }
}

// Runs the snack bar's QML against a real Messenger, with the fake clock deciding when a message
// times out.
TEST(SnackBarHostTest, ShowsTheMessengersMessageAndRunsItsAction) {
    testing::QmlWarningGuard qmlWarnings;
    async::FakeClock clock;
    Messenger messenger(clock);
    QQmlEngine engine;
    testing::prepareQmlEngine(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Core/SnackBarHost.qml")));
    std::unique_ptr<QObject> host(component.createWithInitialProperties(
        {{QStringLiteral("messenger"), QVariant::fromValue<QObject*>(&messenger)}}));
    ASSERT_NE(host, nullptr) << component.errorString().toStdString();
    auto* bar = host->findChild<QQuickItem*>(QStringLiteral("snack-bar"));
    auto* text = host->findChild<QQuickItem*>(QStringLiteral("snack-bar-text"));
    auto* action = host->findChild<QQuickItem*>(QStringLiteral("snack-bar-action"));
    // The items are looked up by object name, and a missing one stops the test here before its
    // pointer is used.
    ASSERT_TRUE(bar && text && action);
    EXPECT_FALSE(bar->isVisible());

    int undone = 0;
    messenger.showSnackBar(QStringLiteral("Message deleted"), Messenger::Action{QStringLiteral("Undo"), [&] { ++undone; }});
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(text->property("text"), QVariant(QStringLiteral("Message deleted")));
    EXPECT_EQ(action->property("text"), QVariant(QStringLiteral("Undo")));
    EXPECT_TRUE(action->isVisible());

    // The button's type is not known to C++, so its clicked signal is raised by name. Its handlers
    // run within the call, which is why the results can be checked at once.
    QMetaObject::invokeMethod(action, "clicked");
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(bar->isVisible());

    // The bar and button are reused between messages, so the "Undo" button of the earlier message
    // must not remain.
    messenger.showSnackBar(QStringLiteral("Saved"));
    EXPECT_FALSE(action->isVisible()) << "no action, no button";
    clock.advance(Messenger::defaultDuration);
    EXPECT_FALSE(bar->isVisible());
}

}  // namespace
}  // namespace trivalo::navigation
