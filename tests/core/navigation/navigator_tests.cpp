/*
 * Drives a Navigator through pushes, pops, replacements and removals, and checks the stack, the
 * future that each push returns, the log of its observers and the lifetime of page models. Most
 * tests start with one home route at the bottom. Futures deliver as microtasks, so a test acts,
 * flushes the fake clock and only then reads the outcome. Page models go through Qt's deferred
 * deletion, so their tests send the DeferredDelete events by hand. Guards and failure handlers are
 * tied to a route on the stack, and their tests check when they are called and what the route does
 * afterwards.
 */
#include "core/async/async_errors.h"
#include "core/navigation/navigator.h"
#include "core/navigation/route_observer.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QPointer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace trivalo::navigation {
namespace {

using ::testing::ElementsAre;

// Two calls with the same name give two different routes, because a route is compared by identity.
// A test that wants to find, remove or replace a route later must keep the object it pushed.
// route("a") has the name a and the component qrc:/a.qml.
Route route(const char* name) {
    return Route(QString::fromUtf8(name), QUrl(QStringLiteral("qrc:/%1.qml").arg(QString::fromUtf8(name))));
}

// What a future has delivered so far: nothing, a value, or an error.
struct Outcome {
    // watch sets this for a value and for an error alike, so a test that cares which one came has
    // to look at error as well.
    bool completed = false;
    // Still invalid after completion when the route left without a result; that is how the tests
    // tell an empty completion from a real one.
    QVariant value;
    std::exception_ptr error;
};

// Both callbacks share ownership of the outcome with the caller, so a future that completes after
// the test has let go of its pointer still writes into live memory. The fields change only when
// the microtasks run, so flush before reading them.
std::shared_ptr<Outcome> watch(const async::Future<QVariant>& future) {
    auto outcome = std::make_shared<Outcome>();
    future.then([outcome](const QVariant& value) {
        outcome->completed = true;
        outcome->value = value;
    }, [outcome](std::exception_ptr error) {
        outcome->completed = true;
        outcome->error = error;
    });
    return outcome;
}

// The parameters are taken by value because the coroutine frame must own them: a reference to the
// caller's temporary would dangle after the first suspension. If the awaited future fails, the
// exception leaves before completed is set, so unlike watch this helper marks success only.
QCoro::Task<void> awaitInto(async::Future<QVariant> future, std::shared_ptr<Outcome> outcome) {
    outcome->value = co_await future;
    outcome->completed = true;
}

class NavigatorTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    // Declared after the clock and so destroyed before it: destroying a navigator completes the
    // routes still waiting, and the clock is then still there.
    Navigator navigator;
    // Kept as a member because the tests compare against this very object; a second route("home")
    // would not be equal to it.
    Route home = route("home");

    void SetUp() override { navigator.push(home); }

    // Lists the stack from bottom to top, so home comes first and the current route last.
    QStringList names() const {
        QStringList result;
        for (const Route& r : navigator.routes()) result << r.name();
        return result;
    }
};

TEST_F(NavigatorTest, AwaitedPushResumesWithThePoppedResult) {
    auto outcome = std::make_shared<Outcome>();
    // A QCoro task starts running at once, so by the end of this line the coroutine is suspended
    // in its co_await and is already waiting when the pop comes.
    QCoro::Task<void> waiting = awaitInto(navigator.push(route("picker")), outcome);

    EXPECT_TRUE(navigator.pop(QStringLiteral("chosen")));
    EXPECT_FALSE(outcome->completed) << "results arrive as microtasks, never inside pop";
    clock.flushMicrotasks();

    EXPECT_TRUE(outcome->completed);
    EXPECT_EQ(outcome->value, QVariant(QStringLiteral("chosen")));
    EXPECT_EQ(names(), QStringList{"home"});
}

// With home, a and b on the stack, pop(2) removes b, so the second future gets 2 while the first
// goes on waiting; only pop(1), which removes a, gives the first its 1.
TEST_F(NavigatorTest, EachPopCompletesOnlyTheRouteItRemoves) {
    auto first = watch(navigator.push(route("a")));
    auto second = watch(navigator.push(route("b")));

    navigator.pop(2);
    clock.flushMicrotasks();
    EXPECT_TRUE(second->completed);
    EXPECT_EQ(second->value, QVariant(2));
    EXPECT_FALSE(first->completed);

    navigator.pop(1);
    clock.flushMicrotasks();
    EXPECT_EQ(first->value, QVariant(1));
}

TEST_F(NavigatorTest, RoutesLeavingWithoutPopCompleteEmpty) {
    struct Case {
        const char* how;
        std::function<void(Navigator&, const Route& leaving)> act;
    };
    // Each act starts with leaving directly above home. The cases named "below the top" push
    // another route first, so the navigator has to find the entry inside the stack and complete
    // that one's future, not the future of the top route.
    const Case cases[] = {
        {"replace", [](Navigator& n, const Route&) { n.replace(route("other")); }},
        {"replace below the top", [](Navigator& n, const Route& leaving) { n.push(route("top")); n.replace(leaving, route("other")); }},
        {"removeRoute", [](Navigator& n, const Route& leaving) { n.removeRoute(leaving); }},
        {"removeRoute below the top", [](Navigator& n, const Route& leaving) { n.push(route("top")); n.removeRoute(leaving); }},
        {"popUntil", [](Navigator& n, const Route&) { n.push(route("top")); n.popUntil([](const Route& r) { return r.name() == "home"; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const Route leaving = route("leaving");
        auto outcome = watch(navigator.push(leaving));
        c.act(navigator, leaving);
        clock.flushMicrotasks();
        EXPECT_TRUE(outcome->completed);
        EXPECT_FALSE(outcome->value.isValid());
        EXPECT_FALSE(navigator.contains(leaving));
        // The cases share one navigator, and some leave other or top behind, so the stack is taken
        // back to home before the next one. The futures of those routes are flushed here too, so
        // that nothing pending runs into the next case.
        navigator.popUntil([this](const Route& r) { return r == home; });
        clock.flushMicrotasks();
    }
}

// The result argument and the returned future belong to different routes: "signed in" completes
// sign-in, which leaves, while the future returned by the call belongs to chats and stays open
// until chats leaves in its turn.
TEST_F(NavigatorTest, PushReplacementHandsTheResultToTheReplacedRoute) {
    auto replaced = watch(navigator.push(route("sign-in")));
    auto replacement = watch(navigator.pushReplacement(route("chats"), QStringLiteral("signed in")));
    clock.flushMicrotasks();

    EXPECT_EQ(replaced->value, QVariant(QStringLiteral("signed in")));
    EXPECT_FALSE(replacement->completed);
    EXPECT_EQ(names(), (QStringList{"home", "chats"}));
}

TEST_F(NavigatorTest, DestroyingTheNavigatorCompletesEveryWaitingRouteEmpty) {
    auto owned = std::make_unique<Navigator>();
    auto bottom = watch(owned->push(route("a")));
    auto top = watch(owned->push(route("b")));
    // The futures outlive the navigator. Its destruction must complete both of them, or a
    // coroutine awaiting a push would never resume.
    owned.reset();
    clock.flushMicrotasks();
    EXPECT_TRUE(bottom->completed && top->completed);
    EXPECT_FALSE(bottom->value.isValid() || top->value.isValid());
}

// With a single route left, pop, maybePop and removeRoute refuse by returning false, and popUntil
// stops at the bottom although its predicate accepts nothing. Without that floor a predicate that
// never matches would empty the stack.
TEST_F(NavigatorTest, TheBottomRouteStays) {
    EXPECT_FALSE(navigator.canPop());
    EXPECT_FALSE(navigator.pop(1));
    EXPECT_FALSE(navigator.maybePop());
    EXPECT_FALSE(navigator.removeRoute(home));
    navigator.popUntil([](const Route&) { return false; });
    EXPECT_EQ(names(), QStringList{"home"});
    EXPECT_TRUE(navigator.isCurrent(home));
}

TEST_F(NavigatorTest, MaybePopAsksTheGuardOfTheCurrentRoute) {
    const Route editor = route("editor");
    auto outcome = watch(navigator.push(editor));
    bool allow = false;
    int asked = 0;
    // The guard captures allow by reference, so changing the variable changes the answer without
    // setting a new guard. The first maybePop asks once and is refused, the second asks again and
    // passes its result on, which makes two questions in all.
    navigator.setPopGuard(editor, [&] { ++asked; return allow; });

    EXPECT_FALSE(navigator.maybePop());
    EXPECT_TRUE(navigator.isCurrent(editor));
    allow = true;
    EXPECT_TRUE(navigator.maybePop(QStringLiteral("saved")));
    EXPECT_EQ(asked, 2);
    clock.flushMicrotasks();
    EXPECT_EQ(outcome->value, QVariant(QStringLiteral("saved")));
}

TEST_F(NavigatorTest, AThrowingGuardKeepsTheRoute) {
    const Route editor = route("editor");
    navigator.push(editor);
    // The return type is written out because a lambda that only throws would otherwise be deduced
    // to return void. maybePop must catch the exception and treat it as a refusal, so the route
    // stays.
    navigator.setPopGuard(editor, []() -> bool { throw std::runtime_error("broken"); });
    EXPECT_FALSE(navigator.maybePop());
    EXPECT_TRUE(navigator.isCurrent(editor));
    EXPECT_TRUE(navigator.pop());  // pop itself does not ask
}

TEST_F(NavigatorTest, ReportsWhichRouteIsCurrent) {
    const Route a = route("a");
    const Route b = route("b");
    navigator.push(a);
    navigator.push(b);
    EXPECT_TRUE(navigator.isCurrent(b));
    EXPECT_FALSE(navigator.isCurrent(a));
    EXPECT_FALSE(navigator.isCurrent(route("b"))) << "identity, not name";
    // A default-constructed route is not current, even though it can be passed in without first
    // checking that it is valid.
    EXPECT_FALSE(navigator.isCurrent(Route()));
    EXPECT_EQ(navigator.current(), b);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("b"));
    // Home from SetUp counts too, so two pushes give a depth of 3.
    EXPECT_EQ(navigator.depth(), 3);
    navigator.removeRoute(b);
    EXPECT_TRUE(navigator.isCurrent(a));
}

// A refusal arrives through the returned future as a StateError, not as an exception from the
// call. Three ways are tried: a route already on the stack, an invalid route, and replacing home
// with a route that is on the stack. The stack must stay as it was, and the future of the first
// push must go on waiting, since that route has not left.
TEST_F(NavigatorTest, RefusesToPushARouteTwice) {
    const Route a = route("a");
    auto first = watch(navigator.push(a));
    auto again = watch(navigator.push(a));
    auto invalid = watch(navigator.push(Route()));
    auto replaced = watch(navigator.replace(home, a));
    clock.flushMicrotasks();

    for (const auto& refused : {again, invalid, replaced}) {
        // Rethrowing a null exception_ptr is undefined behaviour, so a missing error has to end
        // the test here and not reach the next line.
        ASSERT_TRUE(refused->error);
        EXPECT_THROW(std::rethrow_exception(refused->error), async::StateError);
    }
    EXPECT_FALSE(first->completed);
    EXPECT_EQ(names(), (QStringList{"home", "a"}));
}

// Writes each event as one line made of tag, event, route and other route, so observer 1 seeing a
// pushed over home logs "1 push a home". Several observers share one log, which makes the order
// between them visible along with the order of events.
class RecordingObserver : public RouteObserver {
public:
    // The log is held by reference, so it must be declared before the observer and outlive it.
    RecordingObserver(QString tag, QStringList& log) : _tag(std::move(tag)), _log(log) {}

    void didPush(const Route& route, const Route* previous) override { record("push", route, previous); }
    void didPop(const Route& route, const Route* previous) override { record("pop", route, previous); }
    void didReplace(const Route& newRoute, const Route& oldRoute) override { record("replace", newRoute, &oldRoute); }
    void didRemove(const Route& route, const Route* previous) override { record("remove", route, previous); }

    // Runs after the line has been logged, so whatever a test navigates from here can only appear
    // later in the log.
    std::function<void(const QString& event, const Route& route)> onEvent;

private:
    void record(const char* event, const Route& route, const Route* other) {
        // The multi-argument form of arg fills all four places in one pass, so a percent sign
        // inside a tag or name is not taken for another placeholder. A missing other route is
        // logged as "-".
        _log << QStringLiteral("%1 %2 %3 %4").arg(_tag, QString::fromUtf8(event), route.name(), other ? other->name() : QStringLiteral("-"));
        if (onEvent) onEvent(QString::fromUtf8(event), route);
    }

    QString _tag;
    QStringList& _log;
};

TEST_F(NavigatorTest, ObserversSeeEveryChangeInOrder) {
    QStringList log;
    RecordingObserver first(QStringLiteral("1"), log);
    RecordingObserver second(QStringLiteral("2"), log);
    navigator.addObserver(&first);
    navigator.addObserver(&second);

    const Route a = route("a");
    navigator.push(a);
    navigator.push(route("b"));
    navigator.pop();
    navigator.replace(route("c"));
    navigator.push(route("d"));
    // The stack is home, c, d at this point, so index 1 is c, below the top. The event names home,
    // the route beneath the removed one, as its neighbour.
    navigator.removeRoute(navigator.routes().at(1));
    // From here on only the first observer logs, so the last pop gives one line, not two. That pop
    // names home as previous, because c has gone from between them.
    navigator.removeObserver(&second);
    navigator.pop();

    EXPECT_THAT(log, ElementsAre("1 push a home", "2 push a home",
                                 "1 push b a", "2 push b a",
                                 "1 pop b a", "2 pop b a",
                                 "1 replace c a", "2 replace c a",
                                 "1 push d c", "2 push d c",
                                 "1 remove c home", "2 remove c home",
                                 "1 pop d home"));
}

TEST_F(NavigatorTest, NavigationInsideAnObserverIsReportedAfterTheCurrentEvent) {
    QStringList log;
    RecordingObserver first(QStringLiteral("1"), log);
    RecordingObserver second(QStringLiteral("2"), log);
    navigator.addObserver(&first);
    navigator.addObserver(&second);
    // This runs while the push of splash is still being reported, before the second observer has
    // heard of it. The replacement has to wait its turn; reported at once, it would show the
    // second observer main replacing a splash it had never seen pushed.
    first.onEvent = [this](const QString& event, const Route& r) {
        if (event == "push" && r.name() == "splash") navigator.pushReplacement(route("main"));
    };

    navigator.push(route("splash"));

    EXPECT_THAT(log, ElementsAre("1 push splash home", "2 push splash home",
                                 "1 replace main splash", "2 replace main splash"));
    EXPECT_EQ(names(), (QStringList{"home", "main"}));
}

// Without a host nothing else holds the model: it goes with the route, however the route leaves,
// and only after the event that made it leave (its page, if any, may still be tearing down).
TEST(NavigatorPageModelTest, APageModelLivesWhileItsRouteIsOnTheStack) {
    struct Case {
        const char* how;
        // Takes the owning pointer by reference so that one of the cases can destroy the navigator
        // itself.
        std::function<void(std::unique_ptr<Navigator>&, const Route& leaving)> act;
    };
    const Case cases[] = {
        {"pop", [](auto& n, const Route&) { n->pop(); }},
        {"replace", [](auto& n, const Route&) { n->replace(route("other")); }},
        {"pushReplacement", [](auto& n, const Route&) { n->pushReplacement(route("other")); }},
        {"removeRoute below the top", [](auto& n, const Route& leaving) { n->push(route("top")); n->removeRoute(leaving); }},
        {"popUntil", [](auto& n, const Route&) { n->push(route("top")); n->popUntil([](const Route& r) { return r.name() == "home"; }); }},
        {"navigator destroyed", [](auto& n, const Route&) { n.reset(); }},
    };
    // deleteLater only posts an event, and no event loop runs here to deliver it. The null
    // receiver means posted deletions of all objects are sent.
    const auto flushDeletes = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        auto navigator = std::make_unique<Navigator>();
        navigator->push(route("home"));
        const Route leaving = route("leaving");
        std::shared_ptr<QObject> model = sharePageModel(std::make_unique<QObject>());
        // A QPointer turns null when its object is deleted without keeping it alive. It is taken
        // before the next step, which moves the only shared pointer into the navigator.
        const QPointer<QObject> watched = model.get();
        navigator->push(leaving, std::move(model));
        // Covering the route and uncovering it again must not release its model, because the entry
        // itself has not left the stack.
        navigator->push(route("above"));
        navigator->pop();
        flushDeletes();
        ASSERT_FALSE(watched.isNull()) << "a route above came and went";
        c.act(navigator, leaving);
        flushDeletes();
        EXPECT_TRUE(watched.isNull());
    }

    // Still on the stack, with the caller's share gone: the entry keeps it.
    Navigator navigator;
    // Home goes in first because the bottom route cannot be popped, and the page above it has to
    // leave later.
    navigator.push(route("home"));
    // Declared outside the block so that it can still be asked once the caller's shared pointer
    // has gone out of scope.
    QPointer<QObject> kept;
    {
        std::shared_ptr<QObject> model = sharePageModel(std::make_unique<QObject>());
        kept = model.get();
        navigator.push(route("page"), std::move(model));
    }
    flushDeletes();
    EXPECT_FALSE(kept.isNull());
    navigator.pop();
    EXPECT_FALSE(kept.isNull()) << "let go with deleteLater, not inside the pop";
    flushDeletes();
    EXPECT_TRUE(kept.isNull());
}

TEST(NavigatorPageModelTest, ARefusedRouteLetsItsModelGo) {
    async::FakeClock clock;
    Navigator navigator;
    const Route home = route("home");
    navigator.push(home);
    QPointer<QObject> refused;
    {
        std::shared_ptr<QObject> model = sharePageModel(std::make_unique<QObject>());
        refused = model.get();
        // The route is refused because home is already on the stack, yet the model has been moved
        // into the call. Neither the navigator nor the failed future may hold on to it, or it
        // would live on without any page.
        auto outcome = watch(navigator.push(home, std::move(model)));
        clock.flushMicrotasks();
        EXPECT_TRUE(outcome->error);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(refused.isNull());
}

// A key names one stay on the stack, not the route: pushing the same route again after a pop gives
// a new key, and the old one stays unknown. A host can therefore tell a page being torn down from
// a fresh one for the same route.
TEST_F(NavigatorTest, GivesTheHostOneKeyPerStay) {
    const Route a = route("a");
    navigator.push(a);
    const qint64 firstStay = navigator.entries().back().key;
    navigator.pop();
    EXPECT_FALSE(navigator.containsKey(firstStay));
    navigator.push(a);
    const Navigator::StackEntry entry = navigator.entries().back();
    EXPECT_NE(entry.key, firstStay);
    EXPECT_TRUE(navigator.containsKey(entry.key));
    EXPECT_EQ(entry.route, a);
    EXPECT_EQ(entry.route.name(), "a");
    EXPECT_EQ(entry.route.component(), QUrl("qrc:/a.qml"));
}

// A page that cannot be made leaves no blank screen behind, and its owner hears why, after the
// route has gone; a report for an entry already gone, or for another stay, does nothing.
TEST_F(NavigatorTest, APageThatFailsToLoadTakesItsRouteAwayAndTellsItsOwner) {
    QStringList log;
    RecordingObserver observer(QStringLiteral("o"), log);
    navigator.addObserver(&observer);
    const Route call = route("call");
    auto leaving = watch(navigator.push(call));
    QStringList heard;
    navigator.setPageFailureHandler(call, [&](const QString& reason) {
        // Asks contains at the moment of the call, so the text recorded shows whether the route
        // had already left when its owner was told.
        heard << reason + (navigator.contains(call) ? " while on the stack" : " after leaving");
    });
    // Read before the next push, while call is still the last entry.
    const qint64 key = navigator.entries().back().key;
    // Buries call, so the failure has to remove an entry below the top and leave the current route
    // alone.
    navigator.push(route("above"));

    navigator.reportPageFailure(key, QStringLiteral("module missing"));
    clock.pump();
    EXPECT_EQ(names(), QStringList({"home", "above"}));
    EXPECT_TRUE(leaving->completed);
    EXPECT_FALSE(leaving->value.isValid());
    EXPECT_EQ(heard, QStringList{"module missing after leaving"});
    EXPECT_THAT(log, ElementsAre("o push call home", "o push above call", "o remove call home"));

    navigator.reportPageFailure(key, QStringLiteral("again"));
    navigator.push(call);
    // The same route is back on the stack but under a new key, so a late report about the earlier
    // stay must not take it away.
    navigator.reportPageFailure(key, QStringLiteral("an earlier stay"));
    EXPECT_EQ(heard.size(), 1);
    EXPECT_TRUE(navigator.contains(call)) << "a new stay has a handler and a key of its own";

    // The bottom route has nothing beneath it to show instead: it stays, and its owner is told.
    Navigator alone;
    const Route only = route("only");
    alone.push(only);
    alone.setPageFailureHandler(only, [&](const QString& reason) { heard << reason; });
    alone.reportPageFailure(alone.entries().back().key, QStringLiteral("bottom"));
    EXPECT_EQ(alone.depth(), 1);
    EXPECT_EQ(heard.last(), "bottom");
    navigator.removeObserver(&observer);
}

}  // namespace
}  // namespace trivalo::navigation
