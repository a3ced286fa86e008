/*
 * Pins down how the call media watchdog moves between its phases, using a clock moved by hand and
 * a probe whose answers are scripted. `observe` names the call and starts its window, `bind`
 * supplies the probe to sample, and `setForeground` stops or restarts the waiting; a true answer
 * ends it. Watchdog and probe share one fake clock, so a window or sampling interval runs out when
 * a test advances it. Several cases hold an answer back, change the call, the probe or the
 * foreground state, and then deliver it to show that it no longer counts.
 */
#include "features/calls/data/call_media_establishment.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using Phase = CallMediaEstablishmentPhase;
using Answer = async::Completer<std::optional<bool>>;

// Revision 2 leaves room for `callRevision + 1`, which tests use as a different key with the same
// id.
const CallMediaEstablishmentKey callA{QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01"), 2};
const CallMediaEstablishmentKey callB{QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa02"), 0};

// A probe whose answers the test gives, or that answers at once with a fixed value.
class ScriptedProbe {
public:
    // Answers each call at once with `answer`; without it every call waits for the test.
    std::optional<std::optional<bool>> immediate;
    // Calls still waiting for an answer, oldest first, so a test can let an earlier call finish
    // after a later one was asked.
    std::deque<Answer> pending;
    // Milliseconds since the fake clock's default start, one entry per call, whether or not it was
    // ever answered.
    std::vector<std::int64_t> calledAtMs;

    explicit ScriptedProbe(async::FakeClock& clock) : _clock(clock) {}

    // The returned probe captures `this`, so this object must outlive any call made through it.
    CallMediaEstablishmentProbe probe() {
        return [this] {
            calledAtMs.push_back(_clock.now().toMSecsSinceEpoch() - async::FakeClock::defaultStart().toMSecsSinceEpoch());
            // Read when the call is made, not when the probe is bound, so a test can change the
            // answer between two samples. The outer optional says whether to answer now; an inner
            // nullopt is itself an answer, meaning "cannot tell".
            if (immediate) return async::Future<std::optional<bool>>::ready(*immediate);
            pending.emplace_back();
            return pending.back().future();
        };
    }
    std::size_t calls() const { return calledAtMs.size(); }
    void answerOldest(std::optional<bool> answer) {
        ASSERT_FALSE(pending.empty());
        Answer next = pending.front();
        // Removed before completing, so the queue is already up to date if the answer leads to
        // another probe call.
        pending.pop_front();
        next.complete(answer);
    }
    // Leaves no probe call waiting past the test.
    void settleAll() {
        while (!pending.empty()) answerOldest(std::nullopt);
    }

private:
    async::FakeClock& _clock;
};

class CallMediaEstablishmentTest : public ::testing::Test {
protected:
    // Declared first because the watchdog and the probe are built from it; members are destroyed
    // in reverse order, so it also outlives them.
    async::FakeClock clock;
    CallMediaEstablishment watchdog{clock};
    ScriptedProbe probe{clock};
    // Counts state change signals, which shows that a repeated input was silent and did not merely
    // end in an equal state.
    int announcements = 0;

    void SetUp() override {
        QObject::connect(&watchdog, &state::ControllerBase::stateChanged, [this] { ++announcements; });
    }
    void TearDown() override {
        // Open calls are answered while the watchdog is still alive; the final pump then runs what
        // settling and disposing left queued, before the members are destroyed.
        probe.settleAll();
        watchdog.dispose();
        clock.pump();
    }
    Phase phase() const { return watchdog.state().phase; }
};

TEST_F(CallMediaEstablishmentTest, TheWindowRunsOutWithoutAProbeAndABindThenTurnsItIntoAnInboundDelayProbedEveryFiveSeconds) {
    watchdog.observe(callA, 0);
    EXPECT_EQ(watchdog.state(), (CallMediaEstablishmentState{callA, Phase::preparing}));
    // One millisecond short of the window, then exactly on it: the delay begins at the boundary
    // itself, not after it.
    clock.advance(CallMediaEstablishment::foregroundWindow - 1ms);
    EXPECT_EQ(phase(), Phase::preparing);
    clock.advance(1ms);
    EXPECT_EQ(phase(), Phase::delayedPreparation);

    probe.immediate = std::optional<bool>(false);
    watchdog.bind(callA, probe.probe());
    EXPECT_EQ(phase(), Phase::delayedInbound) << "the window is not restarted by the first probe";
    EXPECT_EQ(probe.calls(), 1u) << "asked at once";
    clock.advance(5s - 1ms);
    EXPECT_EQ(probe.calls(), 1u);
    clock.advance(1ms);
    EXPECT_EQ(probe.calls(), 2u);
    // Calls came at 0 and 5 s after the bind; ten more seconds add those at 10 and 15 s, making
    // four.
    clock.advance(10s);
    EXPECT_EQ(probe.calls(), 4u);
    EXPECT_EQ(phase(), Phase::delayedInbound);
}

TEST_F(CallMediaEstablishmentTest, AProbeIsAskedEveryTwoSecondsInsideTheWindowAndEveryFiveAfterIt) {
    watchdog.observe(callA, 0);
    probe.immediate = std::optional<bool>(false);
    watchdog.bind(callA, probe.probe());
    EXPECT_EQ(phase(), Phase::awaitingInbound);
    clock.advance(45s);
    // Sixteen calls from 0 to 30 s in two-second steps, then three at five-second steps. The call
    // at 30 s still comes from the short interval; the gap after it is the first long one.
    const std::vector<std::int64_t> expected{0,      2'000,  4'000,  6'000,  8'000,  10'000, 12'000, 14'000, 16'000,
                                             18'000, 20'000, 22'000, 24'000, 26'000, 28'000, 30'000, 35'000, 40'000,
                                             45'000};
    EXPECT_EQ(probe.calledAtMs, expected);
    EXPECT_EQ(phase(), Phase::delayedInbound);
}

TEST_F(CallMediaEstablishmentTest, ATrueAnswerIsFinalForTheCallAndStopsBothTimers) {
    watchdog.observe(callA, 0);
    watchdog.bind(callA, probe.probe());
    probe.answerOldest(false);
    clock.advance(2s);
    ASSERT_EQ(probe.calls(), 2u);
    probe.answerOldest(true);
    // Lets the watchdog's handling of the answer run before the state is read.
    clock.pump();
    EXPECT_EQ(watchdog.state(), (CallMediaEstablishmentState{callA, Phase::receiving}));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    // Far past both the 30 s window and the next sample, so a surviving timer of either kind would
    // show.
    clock.advance(2min);
    EXPECT_EQ(probe.calls(), 2u) << "no later answer is requested";
    EXPECT_EQ(phase(), Phase::receiving) << "the window that was running does not call it delayed";

    // Coming back from the background restarts the window without clearing what was seen.
    watchdog.setForeground(false);
    watchdog.setForeground(true);
    EXPECT_EQ(phase(), Phase::receiving);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(CallMediaEstablishmentTest, ANewCallStartsOverInPreparingWithAFreshWindowEvenAfterReceiving) {
    probe.immediate = std::optional<bool>(true);
    watchdog.observe(callA, 0);
    watchdog.bind(callA, probe.probe());
    clock.pump();
    ASSERT_EQ(phase(), Phase::receiving);
    // With ten seconds used up, a window carried over from callA would end 20 s after the switch.
    // Still preparing one millisecond before a full window therefore proves a new one was started.
    clock.advance(10s);

    watchdog.observe(callB, 0);
    EXPECT_EQ(watchdog.state(), (CallMediaEstablishmentState{callB, Phase::preparing}));
    clock.advance(CallMediaEstablishment::foregroundWindow - 1ms);
    EXPECT_EQ(phase(), Phase::preparing) << "the window counts from the new call";
    clock.advance(1ms);
    EXPECT_EQ(phase(), Phase::delayedPreparation);

    // The call stops being accepted here: idle, with nothing left running.
    watchdog.observe(std::nullopt, 0);
    EXPECT_EQ(watchdog.state(), CallMediaEstablishmentState{});
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(CallMediaEstablishmentTest, TheSameCallAtANewRevisionIsANewCallAndItsOldProbeIsDropped) {
    watchdog.observe(callA, 0);
    watchdog.bind(callA, probe.probe());
    // Same id, revision 3 instead of 2: the key is compared as a whole, so the bound probe does
    // not carry over.
    const CallMediaEstablishmentKey revised{callA.callId, callA.callRevision + 1};
    watchdog.observe(revised, 0);
    EXPECT_EQ(watchdog.state(), (CallMediaEstablishmentState{revised, Phase::preparing}));
    probe.answerOldest(true);
    // Long enough for samples at 2 and 4 s, had the old probe's schedule survived.
    clock.advance(5s);
    EXPECT_EQ(phase(), Phase::preparing) << "the old revision's answer says nothing about this one";
    EXPECT_EQ(probe.calls(), 1u) << "the dropped probe is not asked again";
}

TEST_F(CallMediaEstablishmentTest, ABindForAnotherCallOrTheSameProbeAgainChangesNothing) {
    watchdog.observe(callA, 0);
    const int before = announcements;
    // Three binds that must be ignored: another id, another revision of the same id, and an empty
    // probe for the right call. The first two carry a working probe, so accepting either would
    // raise the call count.
    watchdog.bind(callB, probe.probe());
    watchdog.bind(CallMediaEstablishmentKey{callA.callId, callA.callRevision + 1}, probe.probe());
    watchdog.bind(callA, CallMediaEstablishmentProbe{});
    clock.advance(5s);
    EXPECT_EQ(announcements, before);
    EXPECT_EQ(phase(), Phase::preparing);
    EXPECT_EQ(probe.calls(), 0u);

    // Kept in a variable so that the very same probe can be bound twice; a different one would
    // start the wait again.
    const CallMediaEstablishmentProbe bound = probe.probe();
    watchdog.bind(callA, bound);
    ASSERT_EQ(probe.calls(), 1u);
    probe.answerOldest(true);
    clock.pump();
    ASSERT_EQ(phase(), Phase::receiving);
    watchdog.bind(callA, bound);
    EXPECT_EQ(phase(), Phase::receiving) << "binding the bound probe again starts nothing over";
    EXPECT_EQ(probe.calls(), 1u);
}

TEST_F(CallMediaEstablishmentTest, AReplacementProbeStartsTheWaitAgainAndTheOldProbesLateAnswerIsDropped) {
    watchdog.observe(callA, 0);
    watchdog.bind(callA, probe.probe());
    // One second past the window. The next sample is scheduled only once the previous call has
    // completed, so an unanswered call holds back all later ones while the window still runs out.
    clock.advance(31s);
    ASSERT_EQ(phase(), Phase::delayedInbound);
    ASSERT_EQ(probe.calls(), 1u) << "the first call never answered, so nothing else was asked";

    ScriptedProbe replacement{clock};
    watchdog.bind(callA, replacement.probe());
    EXPECT_EQ(phase(), Phase::awaitingInbound) << "a fresh window for the new peer session";
    EXPECT_EQ(replacement.calls(), 1u);
    // A true answer, so the phase would turn to receiving if the replaced probe still counted.
    probe.answerOldest(true);
    clock.pump();
    EXPECT_EQ(phase(), Phase::awaitingInbound);
    replacement.answerOldest(false);
    clock.advance(2s);
    EXPECT_EQ(replacement.calls(), 2u) << "the replacement keeps its two-second schedule";
    EXPECT_EQ(probe.calls(), 1u);
    // TearDown settles the fixture's probe but not this local one, whose second call is still
    // open.
    replacement.settleAll();
}

// The peer session binds a probe when its transport is lost and another when it is back: media that
// had arrived and is awaited again reads as re-established, through the delay, until it arrives.
TEST_F(CallMediaEstablishmentTest, ALostConnectionAfterMediaReadsAsReestablishingUntilMediaArrivesAgain) {
    using State = CallMediaEstablishmentState;
    // The last value in `State` marks media that had arrived and is awaited again. It is set by a
    // new probe after receiving and cleared when media arrives or another call is observed.
    watchdog.observe(callA, 0);
    probe.immediate = true;
    watchdog.bind(callA, probe.probe());
    clock.pump();
    ASSERT_EQ(watchdog.state(), (State{callA, Phase::receiving, false}));

    ScriptedProbe lost{clock};
    lost.immediate = false;
    watchdog.bind(callA, lost.probe());
    clock.pump();
    EXPECT_EQ(watchdog.state(), (State{callA, Phase::awaitingInbound, true}));
    clock.advance(CallMediaEstablishment::foregroundWindow);
    EXPECT_EQ(watchdog.state(), (State{callA, Phase::delayedInbound, true})) << "the delay shows as for a new call";

    ScriptedProbe back{clock};
    back.immediate = false;
    // Another new probe brings a fresh window, so the delay is gone, but the mark stays because no
    // media has arrived since the loss.
    watchdog.bind(callA, back.probe());
    clock.pump();
    EXPECT_EQ(watchdog.state(), (State{callA, Phase::awaitingInbound, true})) << "a probe that finds nothing yet";
    back.immediate = true;
    clock.advance(CallMediaEstablishment::sampleIntervalInWindow);
    EXPECT_EQ(watchdog.state(), (State{callA, Phase::receiving, false}));

    // A connection lost before any media came is still being set up; a new call starts clean.
    watchdog.observe(callB, 0);
    EXPECT_EQ(watchdog.state(), (State{callB, Phase::preparing, false}));
    ScriptedProbe first{clock};
    first.immediate = false;
    // Two binds in a row as in a reconnect, but callB never reached receiving, so the mark must
    // stay false.
    watchdog.bind(callB, first.probe());
    ScriptedProbe again{clock};
    again.immediate = false;
    watchdog.bind(callB, again.probe());
    EXPECT_EQ(watchdog.state(), (State{callB, Phase::awaitingInbound, false}));
    watchdog.observe(callA, 0);
    EXPECT_EQ(watchdog.state(), (State{callA, Phase::preparing, false})) << "the old call's loss is forgotten";
}

TEST_F(CallMediaEstablishmentTest, AMediaRevisionChangeDropsTheAnswerInFlightButKeepsTheWindowAndTheSchedule) {
    watchdog.observe(callA, 0);
    watchdog.bind(callA, probe.probe());
    // The first probe call is left open for 20 s, so it is in flight when the media revision
    // changes.
    clock.advance(20s);
    watchdog.observe(callA, 1);
    probe.answerOldest(true);
    clock.pump();
    EXPECT_EQ(phase(), Phase::awaitingInbound) << "the answer belonged to the media before the change";
    clock.advance(2s);
    ASSERT_EQ(probe.calls(), 2u) << "sampling goes on two seconds after the dropped answer";
    // 20 + 2 + 8 = 30 s since the call was first observed, exactly the window's end; a window
    // restarted at the media change would have 20 s left.
    clock.advance(8s);
    EXPECT_EQ(phase(), Phase::delayedInbound) << "the window still counts from the call's start";
    // This call was asked after the media change, so its answer counts.
    probe.answerOldest(true);
    clock.pump();
    EXPECT_EQ(phase(), Phase::receiving);
}

TEST_F(CallMediaEstablishmentTest, FeedingTheSameCallAndMediaRevisionAgainResetsAndAnnouncesNothing) {
    watchdog.observe(callA, 3);
    clock.advance(20s);
    const int before = announcements;
    watchdog.observe(callA, 3);
    // Already in the foreground, so this is no return from the background and must not restart the
    // window.
    watchdog.setForeground(true);
    EXPECT_EQ(announcements, before);
    // 20 + 10 = 30 s: the original window ends here, while one restarted by the repeated input
    // would still have 20 s to run.
    clock.advance(10s);
    EXPECT_EQ(phase(), Phase::delayedPreparation) << "the window was not restarted";
}

TEST_F(CallMediaEstablishmentTest, NothingIsProbedInTheBackgroundAndComingBackStartsAFreshWindow) {
    watchdog.setForeground(false);
    watchdog.observe(callA, 0);
    probe.immediate = std::optional<bool>(false);
    watchdog.bind(callA, probe.probe());
    // Four windows' worth of time, yet the phase stays out of the delay: in the background neither
    // the window nor the sampling runs.
    clock.advance(2min);
    EXPECT_EQ(watchdog.state(), (CallMediaEstablishmentState{callA, Phase::awaitingInbound}));
    EXPECT_EQ(probe.calls(), 0u);

    watchdog.setForeground(true);
    EXPECT_EQ(probe.calls(), 1u) << "probed at once";
    clock.advance(30s);
    EXPECT_EQ(phase(), Phase::delayedInbound);

    // Going to the background falls back from the delayed phase and stops the probing.
    watchdog.setForeground(false);
    EXPECT_EQ(phase(), Phase::awaitingInbound);
    const std::size_t before = probe.calls();
    clock.advance(2min);
    EXPECT_EQ(probe.calls(), before);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(CallMediaEstablishmentTest, AnAnswerFromBeforeABackgroundTripIsDropped) {
    watchdog.observe(callA, 0);
    watchdog.bind(callA, probe.probe());
    watchdog.setForeground(false);
    watchdog.setForeground(true);
    EXPECT_EQ(probe.calls(), 1u) << "one call at a time: the one in flight is not doubled";
    // Asked before the trip, so its true answer is discarded, but its completion still frees the
    // slot and the next sample follows two seconds later.
    probe.answerOldest(true);
    clock.pump();
    EXPECT_EQ(phase(), Phase::awaitingInbound);
    clock.advance(2s);
    EXPECT_EQ(probe.calls(), 2u);
}

TEST_F(CallMediaEstablishmentTest, OnlyOneProbeCallIsInFlightEvenWhenAnOlderCallComesBackLate) {
    watchdog.observe(callA, 0);
    const CallMediaEstablishmentProbe bound = probe.probe();
    watchdog.bind(callA, bound);
    // The call goes away and comes back with the same probe while the first probe call still runs.
    watchdog.observe(callB, 0);
    watchdog.observe(callA, 0);
    watchdog.bind(callA, bound);
    // The second call is asked at once although the first is unanswered, because the first belongs
    // to a binding that ended when callB was observed.
    ASSERT_EQ(probe.calls(), 2u);

    // Completes the first, outdated call. Were it taken for the current one, a third call would
    // come two seconds later; ten seconds pass without it.
    probe.answerOldest(false);
    clock.advance(10s);
    EXPECT_EQ(probe.calls(), 2u) << "the late completion neither frees nor reschedules the newer call";
    // Now the current call completes, which does schedule the next sample.
    probe.answerOldest(false);
    clock.advance(2s);
    EXPECT_EQ(probe.calls(), 3u);
}

// Whatever goes wrong with a probe call, it counts as "not yet" and the next one is asked on time.
TEST(CallMediaEstablishmentProbeFailures, CountAsNoAnswerAndKeepTheSchedule) {
    struct Case {
        const char* name;
        CallMediaEstablishmentProbe::Function probe;
    };
    // Covers a throw inside the probe itself, a future that fails, an answer of nullopt and a
    // plain false. The expected result is the same for them: one call at 0 and one at 2 s.
    const std::vector<Case> cases{
        {"throws at once", []() -> async::Future<std::optional<bool>> { throw std::runtime_error("stats"); }},
        {"fails later",
         [] { return async::Future<std::optional<bool>>::failed(std::make_exception_ptr(std::runtime_error("stats"))); }},
        {"cannot tell", [] { return async::Future<std::optional<bool>>::ready(std::nullopt); }},
        {"not yet", [] { return async::Future<std::optional<bool>>::ready(std::optional<bool>(false)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock and watchdog per case, so calls and phase start from zero.
        async::FakeClock clock;
        CallMediaEstablishment watchdog(clock);
        int calls = 0;
        watchdog.observe(callA, 0);
        watchdog.bind(callA, [&calls, &c] {
            ++calls;
            return c.probe();
        });
        clock.advance(2s);
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(watchdog.state().phase, Phase::awaitingInbound);
        // `calls` is destroyed before the watchdog, whose probe refers to it, so the watchdog is
        // stopped first.
        watchdog.dispose();
        clock.pump();
    }
}

TEST_F(CallMediaEstablishmentTest, AfterDisposeNothingIsFollowedAndALateAnswerIsIgnored) {
    watchdog.observe(callA, 0);
    watchdog.bind(callA, probe.probe());
    // Taken while awaiting media with the window running; the true answer, the new call or two
    // minutes of waiting would each alter it on a live watchdog.
    const CallMediaEstablishmentState before = watchdog.state();
    watchdog.dispose();
    EXPECT_TRUE(watchdog.isDisposed());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);

    probe.answerOldest(true);
    watchdog.observe(callB, 0);
    watchdog.bind(callA, ScriptedProbe(clock).probe());
    watchdog.setForeground(false);
    clock.advance(2min);
    EXPECT_EQ(watchdog.state(), before);
    EXPECT_EQ(probe.calls(), 1u);
}

}  // namespace
}  // namespace trivalo::calls
