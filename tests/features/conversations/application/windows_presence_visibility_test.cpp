/*
 * Checks how reports from the host become a visible, hidden or unknown value, with a fake clock
 * and a host played by the test. Values come in two ways, as pushed events and as answers to
 * snapshot requests, and both carry a sequence number that decides which one counts. The first
 * test runs a table of steps and compares the log of emitted changes and the number of snapshots
 * asked. The second looks at sharing a running request and at disposal.
 */
#include "features/conversations/application/windows_presence_visibility.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using platform::EncodableMap;
using platform::EncodableValue;
using namespace std::chrono_literals;

// Takes untyped values so that a case can put a wrong type in one field, such as the text "1" or
// the double 2.0 as the sequence.
EncodableValue report(EncodableValue version, EncodableValue sequence, EncodableValue visible) {
    return EncodableMap{{"protocolVersion", version}, {"sequence", sequence}, {"visible", visible}};
}
// The well-formed report: protocol version 1, an integer sequence and a real bool.
EncodableValue report(std::int64_t sequence, bool visible) { return report(1, sequence, visible); }

// Turns the completer's future into the task type the snapshot channel returns. The future is
// taken by value, so it lives in the coroutine while that waits.
QCoro::Task<EncodableValue> answerOf(async::Future<EncodableValue> answer) { co_return co_await answer; }

// The host's two channels as the test plays them: every snapshot waits until the test answers it.
struct ScriptedHost {
    // Kept in the order asked, with answered ones left in place: index 1 is the second request,
    // and the size is the number of requests so far.
    std::deque<async::Completer<EncodableValue>> snapshots;
    std::function<void(const EncodableValue&)> onEvent;
    std::function<void()> onFailure;
    int cancels = 0;

    // The callbacks capture this host by pointer, so it must stay where it is and outlive the
    // object that receives them.
    ChannelPresenceVisibility::HostChannels channels() {
        ChannelPresenceVisibility::HostChannels c;
        c.snapshot = [this] {
            snapshots.emplace_back();
            return answerOf(snapshots.back().future());
        };
        c.listen = [this](std::function<void(const EncodableValue&)> event, std::function<void()> failure) {
            onEvent = std::move(event);
            onFailure = std::move(failure);
            // The returned function is how the listener stops the event stream; counting its calls
            // shows whether that happens once.
            return std::function<void()>([this] { ++cancels; });
        };
        return c;
    }
    // Leaves no request waiting once a test is over.
    void finish() {
        for (auto& snapshot : snapshots) {
            if (!snapshot.isCompleted()) snapshot.completeError(std::make_exception_ptr(async::StateError("over")));
        }
    }
};

// The clock and the host are declared before `visibility`, which uses both, so they are destroyed
// after it.
struct Fixture {
    async::FakeClock clock;
    ScriptedHost host;
    std::unique_ptr<ChannelPresenceVisibility> visibility;
    std::string log;

    Fixture() {
        // Construction already asks the first snapshot and starts listening: the cases answer
        // request 0 or send an event as their first step.
        visibility = std::make_unique<ChannelPresenceVisibility>(clock, host.channels());
        QObject::connect(visibility.get(), &WindowsPresenceVisibility::changed, [this](std::optional<bool> value) {
            log += log.empty() ? "" : " ";
            // An empty optional gives u, true gives v and false gives h, so a log of "v u v" means
            // visible, unknown, visible again.
            log += !value ? "u" : *value ? "v" : "h";
        });
    }
    // Ends the open requests and lets their waiters run while `visibility` and the host still
    // exist; the members are destroyed after this body.
    ~Fixture() {
        host.finish();
        clock.pump();
    }
};

// One action of a case. The fields are filled by position, so the helpers below pass an empty
// payload or index 0 to reach a later field.
struct Step {
    enum Kind { event, reply, fail, streamEnds, wait, dispose } kind;
    EncodableValue payload = {};
    std::size_t snapshot = 0;  // which snapshot request a reply or failure answers
    std::chrono::milliseconds time{0};
};
Step event(EncodableValue payload) { return {Step::event, std::move(payload)}; }
Step reply(std::size_t index, EncodableValue payload) { return {Step::reply, std::move(payload), index}; }
Step fail(std::size_t index) { return {Step::fail, {}, index}; }
Step wait(std::chrono::milliseconds time) { return {Step::wait, {}, 0, time}; }

// Two times shape the cases: a new snapshot is asked after 30000 ms, and a request without an
// answer gives up after 2000 ms. In the time-out case request 0 is answered, the 30000 ms wait
// asks request 1, 1999 ms more change nothing and the last 1 ms makes the value unknown: "v u"
// with 2 requests. A snapshot asked before the stream ended is dropped even though its sequence 2
// is higher than the 1 already seen.
TEST(WindowsPresenceVisibilityTest, ReportsAreAcceptedInSequenceAndFailuresMakeTheValueUnknown) {
    const struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* emitted;  // v visible, h hidden, u unknown
        std::size_t snapshotsAsked;
    } cases[] = {
        {"malformed reports change nothing",
         {event(report(0, true)), event(report(2, 1, true)), event(report(1, 1, 1)), event(report(1, "1", true)),
          event(EncodableMap{{"sequence", 1}, {"visible", true}}), event("visible"), reply(0, report(1, 2.0, false))},
         "", 1},
        {"a report with a lower sequence is dropped", {event(report(5, true)), event(report(4, false))}, "v", 1},
        {"the same value with rising sequences is emitted once", {event(report(1, true)), event(report(2, true))}, "v", 1},
        {"a snapshot older than an event is dropped", {event(report(4, true)), reply(0, report(3, false))}, "v", 1},
        {"the first snapshot, then a change by event",
         {reply(0, report(1, false)), event(report(2, true)), event(report(3, false))}, "h v h", 1},
        {"a time-out after a newer event keeps the value", {event(report(3, true)), wait(2000ms)}, "v", 1},
        {"a time-out with nothing newer makes it unknown",
         {reply(0, report(1, true)), wait(30000ms), wait(1999ms), wait(1ms)}, "v u", 2},
        {"a failed snapshot makes it unknown; the next resample restores it",
         {reply(0, report(1, true)), wait(30000ms), fail(1), wait(30000ms), reply(2, report(2, true))}, "v u v", 3},
        {"the event stream ending makes it unknown once",
         {reply(0, report(1, true)), {Step::streamEnds}, {Step::streamEnds}, wait(30000ms), reply(1, report(2, true))},
         "v u v", 2},
        {"a snapshot asked before an invalidation does not count",
         {event(report(1, true)), {Step::streamEnds}, reply(0, report(2, true))}, "v u", 1},
        {"nothing after dispose",
         {reply(0, report(1, true)), {Step::dispose}, event(report(2, false)), {Step::streamEnds}, wait(60000ms)}, "v", 1},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case, so sequences, request indexes and the clock start over.
        Fixture f;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::event: f.host.onEvent(step.payload); break;
            // `at` throws if a case answers a request that was never asked, so a wrong table row
            // shows up as a failure.
            case Step::reply: f.host.snapshots.at(step.snapshot).complete(step.payload); break;
            case Step::fail:
                f.host.snapshots.at(step.snapshot).completeError(std::make_exception_ptr(async::StateError("no")));
                break;
            case Step::streamEnds: f.host.onFailure(); break;
            case Step::wait: f.clock.advance(step.time); break;
            case Step::dispose: f.visibility->dispose(); break;
            }
            // Each step is fully handled before the next, which keeps the order of events and
            // replies as the table gives it.
            f.clock.pump();
        }
        EXPECT_EQ(f.log, c.emitted) << c.name;
        EXPECT_EQ(f.host.snapshots.size(), c.snapshotsAsked) << c.name;
    }
}

TEST(WindowsPresenceVisibilityTest, ResamplesShareTheRequestInFlightAndDisposeStopsListeningOnce) {
    Fixture f;
    // The request made at construction is still open, so both calls join it and finish with its
    // one answer.
    async::Future<void> first = f.visibility->resample();
    async::Future<void> second = f.visibility->resample();
    f.clock.pump();
    EXPECT_EQ(f.host.snapshots.size(), 1u) << "the snapshot asked at start is still running";
    EXPECT_FALSE(first.isCompleted());
    f.host.snapshots.at(0).complete(report(1, true));
    f.clock.pump();
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(second.isCompleted());
    EXPECT_EQ(f.visibility->last(), true);

    // With the earlier request finished, there is nothing to join and a second one goes out.
    async::Future<void> third = f.visibility->resample();
    f.clock.pump();
    EXPECT_EQ(f.host.snapshots.size(), 2u);
    f.visibility->dispose();
    f.visibility->dispose();
    EXPECT_EQ(f.host.cancels, 1);
    // Sequence 2 is newer and says hidden, yet the value stays true after disposal; the answer
    // merely lets the waiting caller finish.
    f.host.snapshots.at(1).complete(report(2, false));
    f.clock.pump();
    EXPECT_TRUE(third.isCompleted()) << "a request that ends after dispose still finishes";
    EXPECT_EQ(f.visibility->last(), true);
    // No pump is needed here: after disposal `resample()` asks nothing and returns a future that
    // is already complete.
    EXPECT_TRUE(f.visibility->resample().isCompleted());
}

}  // namespace
}  // namespace trivalo::conversations
