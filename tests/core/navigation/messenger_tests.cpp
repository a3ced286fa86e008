/*
 * Drives Messenger with a fake clock, so timeouts are tested to the millisecond without waiting.
 * Tests show messages, then advance the clock, hide, clear or trigger the action, and compare the
 * text on screen with the recorded closings. The messenger shows one message and queues the rest,
 * so much of what is checked is which message a call acts on once the current one has gone.
 */
#include "core/navigation/messenger.h"
#include "support/fake_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::navigation {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Reason = Messenger::ClosedReason;

class MessengerTest : public ::testing::Test {
protected:
    // Records closings in the order they are reported, so a test can check both the reason and the
    // sequence.
    MessengerTest() {
        QObject::connect(&messenger, &Messenger::closed, [this](quint64 id, Reason reason) {
            closings.push_back({id, reason});
        });
    }

    // The text on screen, or "" when nothing shows.
    QString shown() const { return messenger.visible() ? messenger.text() : QString(); }

    // Declared before the messenger, which is built on it, and so destroyed after it.
    async::FakeClock clock;
    Messenger messenger{clock};
    std::vector<std::pair<quint64, Reason>> closings;
};

TEST_F(MessengerTest, ShowsOneMessageAtATimeInArrivalOrder) {
    const auto first = messenger.showSnackBar("first");
    const auto second = messenger.showSnackBar("second", std::nullopt, 1s);
    EXPECT_EQ(shown(), "first");
    // The message on screen is not counted as queued.
    EXPECT_EQ(messenger.queuedCount(), 1u);

    // One millisecond before the limit the message still shows; the next millisecond brings it to
    // exactly the default duration and closes it.
    clock.advance(Messenger::defaultDuration - 1ms);
    EXPECT_EQ(shown(), "first");
    clock.advance(1ms);
    EXPECT_EQ(shown(), "second");
    clock.advance(1s);
    EXPECT_EQ(shown(), "");
    EXPECT_THAT(closings, ElementsAre(std::pair{first, Reason::Timeout}, std::pair{second, Reason::Timeout}));
}

TEST_F(MessengerTest, TheNextMessageGetsItsWholeTimeFromWhenItShows) {
    messenger.showSnackBar("first");
    messenger.showSnackBar("second", std::nullopt, 2s);
    // "second" has waited 3s, longer than its own 2s. Its time starts at hideCurrent(), so it
    // leaves 5s after the test began, not at once.
    clock.advance(3s);
    messenger.hideCurrent();
    EXPECT_EQ(shown(), "second");
    clock.advance(2s - 1ms);
    EXPECT_EQ(shown(), "second");
    clock.advance(1ms);
    EXPECT_EQ(shown(), "");
}

TEST_F(MessengerTest, TheActionRunsOnceAndHidesItsMessage) {
    int runs = 0;
    const auto id = messenger.showSnackBar("deleted", Messenger::Action{"Undo", [&] { ++runs; }});
    messenger.showSnackBar("next");
    EXPECT_EQ(messenger.actionLabel(), "Undo");

    messenger.triggerAction();
    messenger.triggerAction();  // now aimed at "next", which has no action

    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shown(), "next");
    EXPECT_EQ(messenger.actionLabel(), "");
    EXPECT_THAT(closings, ElementsAre(std::pair{id, Reason::Action}));
}

TEST_F(MessengerTest, AFailingActionStillHidesItsMessage) {
    // The exception must end inside triggerAction(), and the message closes as it would after an
    // action that succeeds.
    messenger.showSnackBar("deleted", Messenger::Action{"Undo", [] { throw std::runtime_error("gone"); }});
    EXPECT_NO_THROW(messenger.triggerAction());
    EXPECT_EQ(shown(), "");
}

TEST_F(MessengerTest, AnActionThatShowsAMessageQueuesItBehindTheWaitingOnes) {
    // "restored" is shown while "deleted" is being handled and "waiting" is already queued, so it
    // comes third.
    messenger.showSnackBar("deleted", Messenger::Action{"Undo", [this] { messenger.showSnackBar("restored"); }});
    messenger.showSnackBar("waiting");
    messenger.triggerAction();
    EXPECT_EQ(shown(), "waiting");
    messenger.hideCurrent();
    EXPECT_EQ(shown(), "restored");
}

TEST_F(MessengerTest, AnActionThatHidesItsOwnMessageDoesNotHideTheNextOne) {
    // The action hides "deleted" itself. If triggerAction() then hid whatever was current, "next"
    // would vanish unseen.
    messenger.showSnackBar("deleted", Messenger::Action{"Undo", [this] { messenger.hideCurrent(); }});
    messenger.showSnackBar("next");
    messenger.triggerAction();
    EXPECT_EQ(shown(), "next");
}

TEST_F(MessengerTest, ClearAllDropsTheQueueAndItsTimers) {
    const auto a = messenger.showSnackBar("a");
    const auto b = messenger.showSnackBar("b");
    messenger.clearAll();
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(messenger.queuedCount(), 0u);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    // The queued message is reported as well, after the shown one, though it never reached the
    // screen.
    EXPECT_THAT(closings, ElementsAre(std::pair{a, Reason::Cleared}, std::pair{b, Reason::Cleared}));

    // Clearing does not shut the messenger down: with the queue empty, a new message shows at
    // once.
    messenger.showSnackBar("after");
    EXPECT_EQ(shown(), "after");
}

TEST_F(MessengerTest, TellsTheSnackBarWhenWhatItShowsChanges) {
    int changes = 0;
    QObject::connect(&messenger, &Messenger::currentChanged, [&] { ++changes; });
    messenger.showSnackBar("a");
    messenger.showSnackBar("b");  // queued: nothing on screen changes
    EXPECT_EQ(changes, 1);
    messenger.hideCurrent();      // "b" replaces "a" in one step
    EXPECT_EQ(changes, 2);
    messenger.hideCurrent();
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(messenger.visible());
    messenger.hideCurrent();      // nothing to hide
    EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace trivalo::navigation
