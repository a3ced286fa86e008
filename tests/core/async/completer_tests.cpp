/*
 * Checks that a Completer settles once and that its future hands the value or error to several
 * awaiters and to then() callbacks. Small coroutines await a future and record what they saw in an
 * Outcome; the test settles the completer, then flushes the FakeClock's microtasks, and only then
 * may waiting code have run. The clock is therefore built before anything is awaited. The last
 * test feeds coroutine tasks through toFuture() and moves time instead of settling by hand.
 */
#include "core/async/completer.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace trivalo::async {
namespace {

// The resumed flag tells a coroutine that is still waiting from one that has finished, since value
// and error are both empty until then.
struct Outcome {
    std::optional<int> value;
    std::string error;
    bool resumed = false;
};

// Takes the future by value so the coroutine frame keeps its own handle when the argument was a
// temporary. The Outcome must stay alive until the coroutine ends.
QCoro::Task<void> awaitInto(Future<int> future, Outcome* out) {
    try {
        out->value = co_await future;
    } catch (const std::exception& error) {
        out->error = error.what();
    }
    out->resumed = true;
}

QCoro::Task<void> awaitVoid(Future<void> future, Outcome* out) {
    co_await future;
    out->resumed = true;
}

struct AwaitCase {
    std::string label;
    std::function<void(Completer<int>&)> settle;
    std::optional<int> expectedValue;
    std::string expectedError;
};

class CompleterAwait : public ::testing::TestWithParam<AwaitCase> {};

TEST_P(CompleterAwait, ResumesTheAwaiterInAMicrotaskWithTheValueOrTheError) {
    FakeClock clock;
    Completer<int> completer;
    Outcome first, second;
    awaitInto(completer.future(), &first);
    awaitInto(completer.future(), &second);

    GetParam().settle(completer);
    EXPECT_FALSE(first.resumed) << "complete() must not resume awaiters re-entrantly";
    EXPECT_TRUE(completer.isCompleted());

    clock.flushMicrotasks();
    for (const auto* out : {&first, &second}) {
        EXPECT_TRUE(out->resumed);
        EXPECT_EQ(out->value, GetParam().expectedValue);
        EXPECT_EQ(out->error, GetParam().expectedError);
    }

    Outcome late;  // awaiting a completed future does not suspend
    awaitInto(completer.future(), &late);
    // No flush comes before this check, so the coroutine must have run to its end inside the call.
    EXPECT_TRUE(late.resumed);
    EXPECT_EQ(late.value, GetParam().expectedValue);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompleterAwait,
    ::testing::Values(
        AwaitCase{"value", [](Completer<int>& c) { c.complete(7); }, 7, ""},
        AwaitCase{"error",
                  [](Completer<int>& c) {
                      c.completeError(std::make_exception_ptr(std::runtime_error("lost")));
                  },
                  std::nullopt, "lost"}),
    [](const auto& info) { return info.param.label; });

TEST(CompleterTest, CompletingTwiceIsAStateError) {
    const auto error = std::make_exception_ptr(std::runtime_error("x"));
    const std::vector<std::pair<std::function<void(Completer<int>&)>,
                                std::function<void(Completer<int>&)>>>
        cases = {
            {[](auto& c) { c.complete(1); }, [](auto& c) { c.complete(2); }},
            {[](auto& c) { c.complete(1); }, [&](auto& c) { c.completeError(error); }},
            {[&](auto& c) { c.completeError(error); }, [](auto& c) { c.complete(2); }},
        };
    FakeClock clock;
    for (const auto& [once, again] : cases) {
        Completer<int> completer;
        once(completer);
        EXPECT_THROW(again(completer), StateError);
    }
    Completer<void> done;
    done.complete();
    EXPECT_THROW(done.complete(), StateError);
}

TEST(CompleterTest, ThenRunsAsAMicrotaskEvenOnACompletedFuture) {
    FakeClock clock;
    std::vector<std::string> log;
    auto future = Future<int>::ready(3);
    // Unlike co_await, which goes straight on with a completed future, then() waits for the flush.
    future.then([&](const int& value) { log.push_back("value " + std::to_string(value)); });
    // The temporary future is gone after this statement, yet its callback still runs at the flush,
    // second because its then() was called second.
    Future<int>::failed(std::make_exception_ptr(std::runtime_error("bad")))
        .then([&](const int&) { log.push_back("unexpected"); },
              [&](std::exception_ptr) { log.push_back("error"); });
    EXPECT_TRUE(log.empty());
    clock.flushMicrotasks();
    EXPECT_EQ(log, (std::vector<std::string>{"value 3", "error"}));
}

TEST(CompleterTest, ThenCallbacksDieWithAFutureNobodyCanCompleteAndRunOnceOneIsCompleted) {
    FakeClock clock;
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = captured;
    {
        Completer<int> abandoned;
        abandoned.future().then([captured](const int&) {});
    }
    // Drops the test's own reference. Only the callback's copy could now keep the int alive, so
    // expiry proves the callback was destroyed.
    captured.reset();
    EXPECT_TRUE(watch.expired());

    // Completed after every handle but the completer's went: the callback still runs.
    std::optional<int> seen;
    {
        Completer<int> completer;
        completer.future().then([&](const int& value) { seen = value; });
        completer.complete(7);
    }
    // The completer is already destroyed here, so the queued work alone keeps the callback and the
    // 7 alive.
    clock.flushMicrotasks();
    EXPECT_EQ(seen, 7);
}

TEST(CompleterTest, VoidCompleterResumesItsAwaiter) {
    FakeClock clock;
    Completer<void> completer;
    Outcome out;
    awaitVoid(completer.future(), &out);
    completer.complete();
    clock.flushMicrotasks();
    EXPECT_TRUE(out.resumed);
}

QCoro::Task<int> slowAnswer(Clock& clock, int* runs) {
    // Counted before the first suspension, so a second run of the body would show even if it never
    // finished.
    ++*runs;
    co_await delay(clock, std::chrono::milliseconds(10));
    co_return 42;
}

QCoro::Task<int> slowFailure(Clock& clock) {
    co_await delay(clock, std::chrono::milliseconds(10));
    // Thrown after a suspension, so the failure arrives while the awaiter is already waiting.
    throw std::runtime_error("task failed");
}

TEST(ToFutureTest, SharesOneTaskResultBetweenAwaiters) {
    FakeClock clock;
    int runs = 0;
    auto shared = toFuture(slowAnswer(clock, &runs));
    Outcome a, b;
    awaitInto(shared, &a);
    awaitInto(shared, &b);
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(a.value, 42);
    EXPECT_EQ(b.value, 42);

    Outcome failed;
    awaitInto(toFuture(slowFailure(clock)), &failed);
    // The failing task starts with the clock at 10 ms and is due at 20. Advancing also drains
    // microtasks, so no separate flush is needed.
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_EQ(failed.error, "task failed");
}

}  // namespace
}  // namespace trivalo::async
