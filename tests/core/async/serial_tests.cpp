/*
 * Checks two ways of running coroutine work under a FakeClock: sharing one run among callers who
 * arrive while it is in flight, and queueing tasks so that one starts only after the previous has
 * ended. work() logs its start and end around a delay, and collect() awaits the resulting future
 * and stores a value or an error text. Time moves only when a test advances the clock, so the log
 * shows exactly what ran by a given millisecond.
 */
#include "core/async/serial_queue.h"
#include "core/async/single_flight.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::async {
namespace {

using std::chrono::milliseconds;
using Log = std::vector<std::string>;

struct Job {
    std::string name;
    int durationMs;
    bool fails = false;
};

// The job is taken by value so that it lives in the coroutine frame across the delay. The clock
// and the log are only referred to and must outlive the run.
QCoro::Task<int> work(Clock& clock, Log* log, Job job) {
    log->push_back(job.name + "+");
    co_await delay(clock, milliseconds(job.durationMs));
    log->push_back(job.name + "-");
    if (job.fails) {
        throw std::runtime_error(job.name + " failed");
    }
    co_return job.durationMs;
}

struct Result {
    std::optional<int> value;
    std::string error;
};

// Callers drop the returned task. The coroutine runs on regardless and writes through out when the
// future settles, so out must stay valid until then.
QCoro::Task<void> collect(Future<int> future, Result* out) {
    try {
        out->value = co_await future;
    } catch (const std::exception& e) {
        out->error = e.what();
    }
}

TEST(SingleFlightTest, JoinsTheRunInFlightAndStartsAnewAfterIt) {
    FakeClock clock;
    Log log;
    SingleFlight<int> flight;
    auto factory = [&] { return work(clock, &log, {"w", 10}); };

    Result a, b, c;
    collect(flight.run(factory), &a);
    // Halfway through the 10 ms run, so the second caller finds it in flight and gets its result
    // at 10 ms, after waiting only 5.
    clock.advance(milliseconds(5));
    collect(flight.run(factory), &b);
    EXPECT_TRUE(flight.isRunning());
    clock.advance(milliseconds(5));
    EXPECT_EQ(log, (Log{"w+", "w-"})) << "the second caller joined, it did not start work";
    EXPECT_EQ(a.value, 10);
    EXPECT_EQ(b.value, 10);

    EXPECT_FALSE(flight.isRunning());
    collect(flight.run(factory), &c);
    clock.advance(milliseconds(10));
    EXPECT_EQ(log, (Log{"w+", "w-", "w+", "w-"}));
    EXPECT_EQ(c.value, 10);
}

TEST(SingleFlightTest, AFailureReachesEveryJoinerAndDoesNotStick) {
    FakeClock clock;
    Log log;
    SingleFlight<int> flight;
    Result a, b, c;
    collect(flight.run([&] { return work(clock, &log, {"f", 10, true}); }), &a);
    // This factory must not be called: had it run, b would hold the value 1 instead of the first
    // run's error.
    collect(flight.run([&] { return work(clock, &log, {"unused", 1}); }), &b);
    clock.advance(milliseconds(10));
    EXPECT_EQ(a.error, "f failed");
    EXPECT_EQ(b.error, "f failed");

    // The failed run is forgotten once it settles, so this call starts fresh work.
    collect(flight.run([&] { return work(clock, &log, {"ok", 1}); }), &c);
    clock.advance(milliseconds(1));
    EXPECT_EQ(c.value, 1);
}

TEST(SerialQueueTest, RunsTasksOneAtATimeInOrderAndIsolatesFailures) {
    FakeClock clock;
    Log log;
    SerialQueue queue;
    const std::vector<Job> jobs = {{"a", 30}, {"b", 10, true}, {"c", 20}, {"d", 0}};
    // Sized up front, because the coroutines keep pointers to the elements and growing the vector
    // would invalidate them.
    std::vector<Result> results(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // Each task is called after its loop iteration is over, so the job is copied into the
        // lambda; the rest is captured by reference.
        collect(queue.enqueue([&, job = jobs[i]] { return work(clock, &log, job); }),
                &results[i]);
    }
    EXPECT_TRUE(log.empty()) << "nothing starts inside enqueue";
    EXPECT_EQ(queue.pendingCount(), 4u);

    // 30 + 10 + 20 + 0 = 60 ms, so one advance carries the whole chain to its end, including d,
    // which starts and finishes at 60.
    clock.advance(milliseconds(60));
    EXPECT_EQ(log, (Log{"a+", "a-", "b+", "b-", "c+", "c-", "d+", "d-"}));
    EXPECT_EQ(results[0].value, 30);
    EXPECT_EQ(results[1].error, "b failed");
    EXPECT_EQ(results[2].value, 20);
    EXPECT_EQ(results[3].value, 0);
    EXPECT_TRUE(queue.isIdle());
}

TEST(SerialQueueTest, AcceptsWorkAgainAfterDrainingAndWaitsForTheRunningTask) {
    FakeClock clock;
    Log log;
    SerialQueue queue;
    Result first, second;
    collect(queue.enqueue([&] { return work(clock, &log, {"a", 10}); }), &first);
    clock.advance(milliseconds(10));
    EXPECT_TRUE(queue.isIdle());

    collect(queue.enqueue([&] { return work(clock, &log, {"b", 10}); }), &second);
    clock.advance(milliseconds(5));
    // Queued at 15 ms while b runs from 10 to 20. At 19 ms c has not started; by 21 ms b has ended
    // and c has run its 1 ms.
    queue.enqueue([&] { return work(clock, &log, {"c", 1}); });
    clock.advance(milliseconds(4));
    EXPECT_EQ(log, (Log{"a+", "a-", "b+"}));
    clock.advance(milliseconds(2));
    EXPECT_EQ(log, (Log{"a+", "a-", "b+", "b-", "c+", "c-"}));
    EXPECT_EQ(second.value, 10);
}

TEST(SerialQueueTest, DestroyingTheQueueLetsTheRunningTaskFinishAndCancelsTheRest) {
    FakeClock clock;
    Log log;
    Result running, waiting;
    {
        SerialQueue queue;
        collect(queue.enqueue([&] { return work(clock, &log, {"a", 10}); }), &running);
        collect(queue.enqueue([&] { return work(clock, &log, {"b", 10}); }), &waiting);
        // Lets a start and leaves b waiting, so the two fates differ when the queue is destroyed
        // at the end of this scope.
        clock.advance(milliseconds(1));
    }
    // The clock outlives the queue, so a's delay can still expire at 10 ms. b never starts, and
    // its future fails with the disposal message.
    clock.advance(milliseconds(20));
    EXPECT_EQ(log, (Log{"a+", "a-"}));
    EXPECT_EQ(running.value, 10);
    EXPECT_EQ(waiting.error, "Serial queue disposed");
}

}  // namespace
}  // namespace trivalo::async
