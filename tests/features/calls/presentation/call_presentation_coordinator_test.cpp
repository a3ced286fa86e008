/*
 * Drives a call through its situations and checks after which step the coordinator shows a route,
 * a floating window or nothing. Most checks hang on timing: a change queues one sync, the sync
 * runs in flushFrame(), and a terminal close waits on the fake clock. An expectation placed before
 * flushFrame() therefore tests what happens at once, and one after it tests the result of the
 * sync. The parameterized suite at the end covers a page that fails to load, where the coordinator
 * must also end the call on the server.
 */
#include "call_presentation_coordinator_fixture.h"

#include "core/navigation/messenger.h"

#include "core/theme/desktop_panes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace trivalo::calls {
namespace {

using namespace testing;

using CallPresentationCoordinatorTest = CallPresentationCoordinatorFixture;
const QUrl testPage = fixturePage;

// The situations of a call from its start to its end, as the route and the floating window show them.
TEST_F(CallPresentationCoordinatorTest, TheRouteFollowsTheCallFromItsStartToItsEnd) {
    signIn();
    makeCoordinator();
    flushFrame();
    EXPECT_EQ(callRoutes(), 0) << "no call, no start";

    (void)controller->startVoiceCall(kPeer);
    // The pump lets the start take effect but runs no frame, so the intent is set while the route
    // is still absent.
    clock.pump();
    ASSERT_TRUE(controller->startIntent());
    EXPECT_EQ(callRoutes(), 0) << "never navigates inside the change itself";
    flushFrame();
    ASSERT_EQ(callRoutes(), 1) << "a start without a server call";
    // Later comparisons with this copy prove that the same push is still on the navigator. A page
    // pushed anew compares unequal, as the restore test shows.
    const Route route = *callRoute();
    EXPECT_TRUE(navigator.isCurrent(route));

    answerPost(outgoing());
    flushFrame();
    EXPECT_EQ(callRoute(), route) << "outgoing ringing keeps the same route";
    update(outgoing(DirectCallStatus::accepted, 2));
    flushFrame();
    EXPECT_EQ(callRoute(), route) << "accepted";
    EXPECT_FALSE(coordinator->pendingTerminalClose());

    update(outgoing(DirectCallStatus::ended, 3));
    flushFrame();
    EXPECT_EQ(callRoute(), route) << "the page shows how the call ended";
    // The key joins call id and revision, so revision 3 of kCallA gives kCallA + ":3". A newer
    // revision of the same ended call thus counts as a different terminal call.
    EXPECT_EQ(coordinator->pendingTerminalClose(), kCallA + ":3");
    clock.advance(Coordinator::terminalCloseDelay);
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_FALSE(coordinator->ownedRoute());

    // Signed out while a call rings: the route goes without waiting.
    ring(makeCall({.callId = kCallB, .caller = kPeer, .callee = kMe}));
    flushFrame();
    ASSERT_EQ(callRoutes(), 1);
    // With no controller and no forced state the state provider yields nullopt. There is then no
    // terminal call to show, hence no delay before the route goes.
    follow(nullptr);
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);
    EXPECT_FALSE(coordinator->pendingTerminalClose());
}

TEST_F(CallPresentationCoordinatorTest, ADeclinedCallClosesAfterEightHundredMillisecondsUnlessANewCallArrives) {
    signIn();
    makeCoordinator();
    ring(incoming());
    flushFrame();
    const Route route = *callRoute();

    (void)controller->decline();
    clock.pump();
    answerPost(incoming(DirectCallStatus::declined, 2));
    flushFrame();
    EXPECT_EQ(coordinator->pendingTerminalClose(), kCallA + ":2");
    // Stops one millisecond short: 800 - 1 = 799 leaves the route up, and the next single
    // millisecond reaches the limit.
    clock.advance(Coordinator::terminalCloseDelay - std::chrono::milliseconds(1));
    flushFrame();
    EXPECT_EQ(callRoute(), route) << "still showing the end at 799 ms";
    clock.advance(std::chrono::milliseconds(1));
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);

    // Declined again, and a second call rings within the 800 ms: the route stays and shows it.
    ring(makeCall({.callId = kCallB, .caller = kPeer, .callee = kMe}));
    flushFrame();
    const Route second = *callRoute();
    (void)controller->decline();
    clock.pump();
    answerPost(makeCall({.callId = kCallB, .caller = kPeer, .callee = kMe, .status = DirectCallStatus::declined, .revision = 2}));
    flushFrame();
    ASSERT_TRUE(coordinator->pendingTerminalClose());
    // Half of the delay is used up, so the close for the second call is still 400 ms away when the
    // third call rings.
    clock.advance(std::chrono::milliseconds(400));
    ring(makeCall({.callId = QStringLiteral("0000000000000000000000c3"), .caller = kPeer, .callee = kMe, .ringingAt = 1}));
    flushFrame();
    EXPECT_FALSE(coordinator->pendingTerminalClose()) << "the new call cancels the close";
    // Passes 1600 ms, well beyond the moment when the cancelled close would have fired. The route
    // must also be the one from the second call, reused and not replaced.
    clock.advance(Coordinator::terminalCloseDelay * 2);
    flushFrame();
    EXPECT_EQ(callRoute(), second);
    EXPECT_EQ(callRoutes(), 1);
}

TEST_F(CallPresentationCoordinatorTest, TheSameTerminalCallSeenTwiceDoesNotRestartTheClose) {
    signIn();
    makeCoordinator();
    ring(incoming());
    flushFrame();
    (void)controller->decline();
    clock.pump();
    answerPost(incoming(DirectCallStatus::declined, 2));
    flushFrame();
    // 500 ms here and 300 ms below make the 800 ms of the first close. Had the second sync
    // restarted the timer, the close would come at 1300 ms and the last check would fail.
    clock.advance(std::chrono::milliseconds(500));

    // Another sync over the same terminal call (same id, same revision).
    emit controller->startIntentChanged();
    // The signal queues a sync although neither the call nor its revision has changed.
    flushFrame();
    EXPECT_EQ(coordinator->pendingTerminalClose(), kCallA + ":2");
    clock.advance(std::chrono::milliseconds(300));
    flushFrame();
    EXPECT_EQ(callRoutes(), 0) << "closed 800 ms after the first sight, not after the second";
}

// The close re-reads the call when it fires: a close planned for a call that the state no
// longer names as its last terminal one closes nothing.
TEST_F(CallPresentationCoordinatorTest, TheTerminalCloseRereadsTheCallWhenItFires) {
    signIn();
    makeCoordinator();
    ring(incoming());
    flushFrame();
    (void)controller->decline();
    clock.pump();
    answerPost(incoming(DirectCallStatus::declined, 2));
    flushFrame();
    ASSERT_TRUE(coordinator->pendingTerminalClose());

    // The state changes under the timer, which fires before the frame's sync has run.
    DirectCallState later = controller->state();
    // Only the revision moves, from 2 to 3, which is enough to make the pending key kCallA + ":2"
    // stale.
    later.lastTerminalCall = incoming(DirectCallStatus::declined, 3);
    // Written by hand instead of through force(), so that nothing is pumped between the change and
    // the timer.
    forcedState = later;
    scope->invalidate(currentDirectCallStateProvider);
    ASSERT_TRUE(coordinator->syncScheduled());
    // Advancing the clock fires the close while the sync is still queued, the order this test is
    // about.
    clock.advance(Coordinator::terminalCloseDelay);
    EXPECT_EQ(callRoutes(), 1) << "the remembered key no longer matches";
    flushFrame();
    EXPECT_EQ(coordinator->pendingTerminalClose(), kCallA + ":3") << "the new terminal call gets its own close";
    // No frame is flushed afterwards: the timer takes the route off by itself, without waiting for
    // a sync.
    clock.advance(Coordinator::terminalCloseDelay);
    EXPECT_EQ(callRoutes(), 0);
}

TEST_F(CallPresentationCoordinatorTest, MinimizingIsRefusedUnlessTheAcceptedCallsRouteIsOnTopOfTheAppsNavigator) {
    signIn();
    makeCoordinator();
    ring(incoming());
    flushFrame();
    coordinator->minimize();
    EXPECT_TRUE(callRoute()) << "a ringing call is not minimized";
    EXPECT_FALSE(coordinator->minimizedCall());

    update(incoming(DirectCallStatus::accepted, 2));
    flushFrame();
    const Route above(QStringLiteral("dialog"), QUrl(QStringLiteral("qrc:/test/Dialog.qml")));
    // The call is accepted by now, so the dialog on top is the one remaining reason for the
    // refusal. Once it is removed, the same minimize() succeeds.
    navigator.push(above);
    coordinator->minimize();
    EXPECT_TRUE(callRoute()) << "another route lies above the call's";
    EXPECT_FALSE(coordinator->minimizedCall());
    navigator.removeRoute(above);
    flushFrame();

    coordinator->minimize();
    // Checked before any frame: minimizing removes the route and shows the floating window at
    // once.
    EXPECT_FALSE(callRoute());
    ASSERT_TRUE(coordinator->minimizedCall());
    EXPECT_EQ(coordinator->minimizedCall()->callId, kCallA);
    EXPECT_TRUE(coordinator->floatingShown());
    // The sync sees an accepted call without a route, the same picture as after a foreign pop,
    // where the page is pushed again. The minimized call has to hold that back.
    flushFrame();
    EXPECT_FALSE(callRoute()) << "the route's removal leaves the call minimized";
    EXPECT_TRUE(coordinator->floatingShown());
    ASSERT_FALSE(requests.empty());
    // The newest request is the one for the floating window, whose page gets the restore action.
    EXPECT_TRUE(requests.back().floating);
    EXPECT_TRUE(requests.back().actions->canRestore());
    EXPECT_EQ(coordinator->floatingPageArguments().value(QStringLiteral("floating")), QVariant(true));
}

TEST_F(CallPresentationCoordinatorTest, ACoordinatorWithoutTheAppsNavigatorPresentsOnTheNearestOneButCannotMinimize) {
    signIn(incoming(DirectCallStatus::accepted, 2));
    Navigator nearest;
    nearest.push(Route(QStringLiteral("inner"), QUrl(QStringLiteral("qrc:/test/Inner.qml"))));
    Coordinator::Options inner;
    inner.nearestNavigator = [&nearest] { return &nearest; };
    // Passing false keeps the fixture from filling in its own navigator, so the options name just
    // the nearest one.
    makeCoordinator(std::move(inner), false);
    flushFrame();
    EXPECT_FALSE(coordinator->canMinimize());
    ASSERT_EQ(nearest.depth(), 2);
    EXPECT_EQ(nearest.currentName(), Coordinator::routeName);
    ASSERT_FALSE(requests.empty());
    EXPECT_FALSE(requests.back().actions->canMinimize());
    coordinator->minimize();
    // Both ways in are tried, the coordinator's method and the action the page holds, and neither
    // may take the route away.
    requests.back().actions->minimize();
    EXPECT_EQ(nearest.currentName(), Coordinator::routeName);
    EXPECT_FALSE(coordinator->minimizedCall());
    EXPECT_EQ(callRoutes(), 0) << "nothing on the app's navigator";
    // `nearest` is a local, while the coordinator is a fixture member that would outlive it. It is
    // released here, with a frame for the route's removal, while its navigator still exists.
    coordinator.reset();
    flushFrame();
    EXPECT_EQ(nearest.depth(), 1) << "its route leaves with it";
}

TEST_F(CallPresentationCoordinatorTest, ANewControllerOrAnotherCallClearsTheMinimizedCall) {
    signIn(incoming(DirectCallStatus::accepted, 2));
    makeCoordinator();
    flushFrame();
    coordinator->minimize();
    flushFrame();
    ASSERT_TRUE(coordinator->floatingShown());
    const QString firstKey = coordinator->floatingKey();

    // A new sign-in: another controller holding the same accepted call.
    auto repository2 = std::make_shared<FakeDirectCallRepository>();
    async::StreamController<Json> invited2;
    async::StreamController<Json> updated2;
    // This controller will hold the same call id and revision as the first one. What differs is
    // the controller itself, so a comparison of calls alone could not tell the two apart.
    other = std::make_unique<DirectCallController>(DirectCallController::Dependencies{
        .currentUserId = kMe,
        .sessionGeneration = 4,
        .repository = repository2,
        .callInvitedEvents = invited2.stream(),
        .callUpdatedEvents = updated2.stream(),
        .mediaClient = {},
        .clientCallIdGenerator = [] { return QStringLiteral("call-%1").arg(7, 32, 10, QLatin1Char('0')); },
        .sessionIsCurrent = [] { return true; },
        .backgroundRingingPoll = true,
        .clock = &clock,
    });
    other->initialize();
    clock.pump();
    repository2->takeRead()->answer.complete(incoming(DirectCallStatus::accepted, 2));
    clock.pump();
    follow(other.get());
    // The window disappears with the change itself, but the minimized call is cleared by the sync,
    // which is why minimizedCall() is checked after the frame.
    EXPECT_FALSE(coordinator->floatingShown()) << "the window is only for the controller it was minimized from";
    flushFrame();
    EXPECT_FALSE(coordinator->minimizedCall());
    EXPECT_TRUE(callRoute()) << "the new controller's call is shown as a page";

    // Minimized again, then the current call changes id.
    coordinator->minimize();
    flushFrame();
    ASSERT_TRUE(coordinator->floatingShown());
    EXPECT_NE(coordinator->floatingKey(), firstKey) << "a new window";
    // Copies the live state and swaps the call for one with another id, so the controller stays
    // the same and the call id alone triggers the clearing.
    DirectCallState moved = other->state();
    moved.call = makeCall({.callId = kCallB, .caller = kPeer, .callee = kMe, .status = DirectCallStatus::accepted, .revision = 1});
    force(moved);
    EXPECT_FALSE(coordinator->floatingShown());
    flushFrame();
    EXPECT_FALSE(coordinator->minimizedCall());
    EXPECT_TRUE(callRoute());

    // Ended while minimized: the window goes and no route comes back for the end.
    force(std::nullopt);
    // Lifting the forced state brings back the controller's own accepted kCallA, which gives a
    // route to minimize once more.
    flushFrame();
    coordinator->minimize();
    flushFrame();
    ASSERT_TRUE(coordinator->floatingShown());
    DirectCallState ended = other->state();
    // An ended call is no longer in `call`; it is found in `lastTerminalCall`, here at revision 3.
    ended.call.reset();
    ended.lastTerminalCall = incoming(DirectCallStatus::ended, 3);
    force(ended);
    flushFrame();
    EXPECT_FALSE(coordinator->minimizedCall());
    EXPECT_FALSE(callRoute());
    // The close delay passes as well, to show that no late step brings a route back.
    clock.advance(Coordinator::terminalCloseDelay);
    EXPECT_FALSE(callRoute());

    // `other` lives on until TearDown, but the streams it listens to are locals of this test, so
    // it is disposed before they go.
    other->dispose();
    repository2->answerEverything();
    clock.pump();
}

TEST_F(CallPresentationCoordinatorTest, RestoringPushesThePageAgainInTheSameFrame) {
    signIn(incoming(DirectCallStatus::accepted, 2));
    makeCoordinator();
    flushFrame();
    const Route first = *callRoute();
    coordinator->minimize();
    flushFrame();
    ASSERT_TRUE(coordinator->floatingShown());

    coordinator->restore();
    // There is no flushFrame() between restore() and these checks, so the window must go and the
    // page must come in the call itself.
    EXPECT_FALSE(coordinator->floatingShown());
    EXPECT_TRUE(coordinator->floatingKey().isEmpty());
    ASSERT_TRUE(callRoute()) << "pushed without waiting for a frame";
    EXPECT_NE(*callRoute(), first);
    EXPECT_TRUE(navigator.isCurrent(*callRoute()));
    // The sync that follows must find the restored route and not push a second one.
    flushFrame();
    EXPECT_EQ(callRoutes(), 1);
}

TEST_F(CallPresentationCoordinatorTest, ARoutePoppedByAnotherIsPushedAgainWhileTheCallGoesOn) {
    signIn();
    makeCoordinator();
    ring(incoming());
    flushFrame();
    const Route first = *callRoute();
    // pop() takes the route away without asking, whereas maybePop() is refused by the call's
    // route.
    navigator.pop();
    // The pump alone does not bring the page back; the new push waits for the frame's sync.
    clock.pump();
    EXPECT_FALSE(callRoute());
    flushFrame();
    ASSERT_TRUE(callRoute());
    EXPECT_NE(*callRoute(), first);

    // A route pushed above and then popped with the call's one does not leave two behind.
    navigator.popUntil([](const Route& route) { return route.name() == QStringLiteral("home"); });
    // The first frame puts the page back and the second gives a surplus push the chance to show up
    // in the count.
    flushFrame();
    flushFrame();
    EXPECT_EQ(callRoutes(), 1);
}

// A call the user takes no part in would give an empty page that cannot be dismissed.
TEST_F(CallPresentationCoordinatorTest, ACallOfOtherPeopleIsNeverPutOnScreen) {
    signIn();
    makeCoordinator();
    DirectCallState foreign;
    // Neither side is kMe, which is what makes the call foreign to the signed-in user.
    foreign.call = makeCall({.caller = kPeer, .callee = kOtherPeer});
    force(foreign);
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);

    // Nor kept: a route owned for the user's own call goes when the state turns to someone else's.
    force(std::nullopt);
    ring(incoming());
    flushFrame();
    ASSERT_EQ(callRoutes(), 1);
    // The forced state hides the controller's own ringing call, so the owned route now stands for
    // a call of two other people.
    force(foreign);
    flushFrame();
    // A second frame shows that the removal is not answered by pushing the page again.
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);

    DirectCallState foreignEnd;
    foreignEnd.lastTerminalCall = makeCall({.caller = kPeer, .callee = kOtherPeer, .status = DirectCallStatus::ended});
    // A foreign call that has ended gets no page and no close timer either.
    force(foreignEnd);
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);
    EXPECT_FALSE(coordinator->pendingTerminalClose());
}

// A start of the user's own does not put someone else's call on screen either: the page would
// draw that call, as an empty page under a barrier that cannot be dismissed.
TEST_F(CallPresentationCoordinatorTest, AStartIntentBesideACallOfOtherPeopleIsNotPutOnScreen) {
    signIn();
    makeCoordinator();
    (void)controller->startVoiceCall(kPeer);
    // The request is left unanswered, so the start intent remains set for the whole test.
    clock.pump();
    ASSERT_TRUE(controller->startIntent());
    DirectCallState foreign;
    foreign.call = makeCall({.caller = kPeer, .callee = kOtherPeer});
    // force() covers the state provider alone. The controller still reports its start intent, so
    // the coordinator sees the intent and the foreign call together.
    force(foreign);
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);

    force(std::nullopt);
    flushFrame();
    ASSERT_EQ(callRoutes(), 1) << "the start alone is shown";
    force(foreign);
    flushFrame();
    flushFrame();
    EXPECT_EQ(callRoutes(), 0) << "nor kept";
}

TEST_F(CallPresentationCoordinatorTest, ChangesWithinOneFrameGiveOneSync) {
    signIn();
    makeCoordinator();
    flushFrame();
    // The baseline has to be zero, or the count of one below would prove nothing.
    EXPECT_EQ(async::pendingFrameCallbackCount(), 0u);
    ring(incoming());
    emit controller->startIntentChanged();
    // The third change in the same frame, after an invitation and a start-intent signal. Each
    // could queue a sync of its own, yet one callback must cover them.
    update(incoming(DirectCallStatus::ringing, 2));
    EXPECT_TRUE(coordinator->syncScheduled());
    EXPECT_EQ(async::pendingFrameCallbackCount(), 1u);
    flushFrame();
    EXPECT_EQ(callRoutes(), 1);
    EXPECT_FALSE(coordinator->syncScheduled());
}

TEST_F(CallPresentationCoordinatorTest, DisablingDismissesTheRouteAndTheMinimizedCallAndEnablingShowsTheCallAgain) {
    signIn(incoming(DirectCallStatus::accepted, 2));
    makeCoordinator();
    flushFrame();
    coordinator->minimize();
    flushFrame();
    ASSERT_TRUE(coordinator->floatingShown());
    coordinator->setEnabled(false);
    // Disabling drops the minimized call and its window at once, while a route stays until the
    // next frame, as the second half shows.
    EXPECT_FALSE(coordinator->minimizedCall());
    EXPECT_FALSE(coordinator->floatingShown());
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);

    coordinator->setEnabled(true);
    // Enabling does not bring the minimized window back; the running call returns as an ordinary
    // page.
    flushFrame();
    ASSERT_EQ(callRoutes(), 1);

    // A terminal close pending when disabled is cancelled with the route.
    update(incoming(DirectCallStatus::ended, 3));
    flushFrame();
    ASSERT_TRUE(coordinator->pendingTerminalClose());
    coordinator->setEnabled(false);
    EXPECT_FALSE(coordinator->pendingTerminalClose());
    EXPECT_EQ(callRoutes(), 1) << "removed after the frame, not inside the change";
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);

    // Disposing takes the route too.
    coordinator->setEnabled(true);
    ring(makeCall({.callId = kCallB, .caller = kPeer, .callee = kMe}));
    flushFrame();
    ASSERT_EQ(callRoutes(), 1);
    coordinator.reset();
    // The frame runs after the coordinator is destroyed, so whatever it left queued must work
    // without it.
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);
}

TEST_F(CallPresentationCoordinatorTest, ACoordinatorBelowAnotherOrDisabledPresentsNothing) {
    signIn(incoming());
    Coordinator::Options below;
    below.belowAnotherCoordinator = true;
    makeCoordinator(std::move(below));
    flushFrame();
    // The coordinator is enabled here, so its place below another one is enough to keep it from
    // acting.
    EXPECT_FALSE(coordinator->isActing());
    EXPECT_EQ(callRoutes(), 0);
    Coordinator::Options disabled;
    disabled.enabled = false;
    makeCoordinator(std::move(disabled));
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);
    // Minimizing and restoring are harmless no-ops when nothing is presented.
    coordinator->minimize();
    coordinator->restore();
    EXPECT_EQ(callRoutes(), 0);
}

// On Windows the call route lets the home show through, dimmed except for its conversation pane.
TEST_F(CallPresentationCoordinatorTest, TheWindowsRouteIsAPaneOverTheHomeAndOtherPlatformsGetAnOrdinaryRoute) {
    signIn(incoming());
    makeCoordinator();
    flushFrame();
    ASSERT_TRUE(callRoute());
    const Route windows = *callRoute();
    EXPECT_FALSE(windows.isOpaque());
    EXPECT_FALSE(windows.presentation().barrierDismissible);
    // Black at 26 % opacity, which dims the home without hiding it.
    EXPECT_EQ(windows.presentation().barrierColor, QColor::fromRgbF(0, 0, 0, 0.26f));
    EXPECT_EQ(windows.component(), testPage);
    EXPECT_EQ(windows.arguments().value(QStringLiteral("desktopPane")), QVariant(true));
    EXPECT_EQ(windows.arguments().value(QStringLiteral("floating")), QVariant(false));
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().actions->canMinimize());
    EXPECT_FALSE(requests.back().actions->canRestore());

    // Back (Escape, the back button) goes to the page; the route itself refuses to leave.
    EXPECT_FALSE(navigator.maybePop());
    // maybePop() reports a refusal and calls the page's back handler, which in this fixture just
    // counts.
    EXPECT_EQ(backRequests, 1);
    EXPECT_EQ(callRoute(), windows);

    struct Case {
        double width, height, start;
    };
    // For a width of 1280 the pane is computed from 1280 - 65 = 1215, and the barrier starts 65 +
    // 1 beyond that pane width.
    const double wide = theme::conversationPaneWidth(1280 - 65) + 65 + 1;
    // 840 x 440 is the smallest size here that still has a pane: 840 - 65 = 775 goes into the pane
    // width, and 66 is 65 + 1. One less in width (839) or in height (439) gives a start of 0, as
    // does a window without a size.
    for (const Case& c : {Case{1280, 800, wide}, Case{840, 440, theme::conversationPaneWidth(775) + 66},
                          Case{839, 800, 0}, Case{1280, 439, 0}, Case{0, 0, 0}}) {
        EXPECT_DOUBLE_EQ(windows.barrierStart(c.width, c.height), c.start) << c.width << " x " << c.height;
    }

    // The old route has to be gone before the platform changes, or callRoute() could find the
    // Windows route again.
    coordinator.reset();
    flushFrame();
    platform = theme::TargetPlatform::android;
    makeCoordinator();
    flushFrame();
    ASSERT_TRUE(callRoute());
    EXPECT_TRUE(callRoute()->isOpaque());
    EXPECT_EQ(callRoute()->arguments().value(QStringLiteral("desktopPane")), QVariant(false));
    // The same 1280 x 800 that left the pane undimmed on Windows gives 0 here.
    EXPECT_DOUBLE_EQ(callRoute()->barrierStart(1280, 800), 0);
}

}  // namespace
}  // namespace trivalo::calls

namespace trivalo::calls {
namespace {

using namespace testing;

// A call page that cannot be loaded (a module the program lacks) must not leave a call that
// nobody can see or end: the call is cancelled, declined or ended, the person is told, and no
// page comes back for that call, while the next call gets its page again.
enum class Situation { outgoingRinging, incomingRinging, accepted, startBeingSent };
// One row per situation: `request` is the method expected on the repository, and `answer` is the
// final status the reply carries to end the call.
struct PageFailureCase {
    const char* name;
    Situation situation;
    const char* request;  // what the coordinator asks the server for
    DirectCallStatus answer;
};

class CallPageFailureTest : public CallPresentationCoordinatorFixture,
                            public ::testing::WithParamInterface<PageFailureCase> {
protected:
    // Brings the call into the wanted situation but flushes no frame; the test does that, so the
    // page appears at a known point.
    void arrange(Situation situation) {
        switch (situation) {
        case Situation::outgoingRinging:
            (void)controller->startVoiceCall(kPeer);
            clock.pump();
            answerPost(outgoing());
            return;
        case Situation::incomingRinging:
            ring(incoming());
            return;
        case Situation::accepted:
            ring(incoming());
            // An accepted call is reached by ringing first and then updating it to revision 2.
            update(incoming(DirectCallStatus::accepted, 2));
            return;
        case Situation::startBeingSent:
            (void)controller->startVoiceCall(kPeer);
            // The create request stays unanswered, so there is an intent but no call yet.
            clock.pump();
            return;
        }
    }

    // The coordinator gets a plain pointer to this member. TearDown() destroys the coordinator
    // before the member goes.
    navigation::Messenger messenger{clock};
};

TEST_P(CallPageFailureTest, TheCallEndsAndThePersonIsTold) {
    const PageFailureCase& c = GetParam();
    signIn();
    Coordinator::Options options;
    options.messenger = &messenger;
    makeCoordinator(std::move(options));
    arrange(c.situation);
    flushFrame();
    ASSERT_EQ(callRoutes(), 1);
    // The call's route was pushed last, so the top entry is the one whose page is reported as
    // failed.
    const qint64 key = navigator.entries().back().key;

    navigator.reportPageFailure(key, QStringLiteral("module \"Trivalo.Quorvel\" is not installed"));
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);
    EXPECT_TRUE(coordinator->pageFailed());
    EXPECT_EQ(messenger.text(), QStringLiteral("Não foi possível abrir a tela da chamada. A chamada foi encerrada."));
    if (c.situation == Situation::startBeingSent) {
        // It could not be abandoned while being sent: the call it makes is cancelled once it exists.
        ASSERT_EQ(repository->posts.size(), 1u);
        EXPECT_EQ(repository->posts.front()->method, QStringLiteral("create"));
        // Now the call exists, and the coordinator can send the cancel that had to wait.
        answerPost(outgoing());
        flushFrame();
        EXPECT_EQ(callRoutes(), 0) << "no page for the call the start made";
    }
    // In the start case the answered create has left the queue and the cancel has taken its place,
    // so every row has exactly one request pending here.
    ASSERT_EQ(repository->posts.size(), 1u);
    EXPECT_EQ(repository->posts.front()->method, QString::fromUtf8(c.request));
    // The parties are copied from the live call because caller and callee trade places between the
    // outgoing and incoming rows. Revision 9 lies above the 2 of the accepted row, so the reply
    // counts as newer.
    const DirectCallSession call = *controller->state().call;
    answerPost(makeCall({.caller = call.callerUserId, .callee = call.calleeUserId, .status = c.answer, .revision = 9}));
    flushFrame();
    // Lets a full close delay pass, to show that the end of the call brings no page either.
    clock.advance(Coordinator::terminalCloseDelay);
    flushFrame();
    EXPECT_EQ(callRoutes(), 0);
    EXPECT_FALSE(coordinator->pageFailed()) << "the call is over";

    // A different call id must not inherit the failure of the earlier call.
    ring(makeCall({.callId = kCallB, .caller = kPeer, .callee = kMe}));
    flushFrame();
    EXPECT_EQ(callRoutes(), 1) << "the next call is shown again";
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// or underscores. StartBeingSent expects "cancel" although its first request is "create", which
// the test handles apart.
INSTANTIATE_TEST_SUITE_P(
    Situations, CallPageFailureTest,
    ::testing::Values(PageFailureCase{"OutgoingRinging", Situation::outgoingRinging, "cancel", DirectCallStatus::cancelled},
                      PageFailureCase{"IncomingRinging", Situation::incomingRinging, "decline", DirectCallStatus::declined},
                      PageFailureCase{"Accepted", Situation::accepted, "end", DirectCallStatus::ended},
                      PageFailureCase{"StartBeingSent", Situation::startBeingSent, "cancel", DirectCallStatus::cancelled}),
    [](const ::testing::TestParamInfo<PageFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trivalo::calls
