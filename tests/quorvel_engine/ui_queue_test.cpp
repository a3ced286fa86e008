/*
 * Pins down how UiQueue brings tasks to the thread of its context object: queued instead of
 * inline, in each poster's own order, and not at all when posted after shut() or when the context
 * is deleted first. The tests post small lambdas, pump the event loop and look at what ran.
 */
#include "quorvel_engine/ui_queue.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

namespace trivalo::quorvel_engine {
namespace {

// Two engine threads posting at once: each thread's tasks run on the context's thread in the
// order that thread posted them, none inline.
TEST(UiQueue, TasksFromEachThreadRunOnTheContextThreadInPostingOrder) {
    QObject context;
    UiQueue queue(&context);
    constexpr int kPerThread = 500;
    std::vector<int> ran;
    bool offThread = false;
    // The bases keep the ranges apart, 0 to 499 and 10000 to 10499, so a value alone tells which
    // thread posted it.
    auto poster = [&](int base) {
        for (int i = 0; i < kPerThread; ++i) {
            queue.post([&, value = base + i] {
                if (QThread::currentThread() != context.thread()) offThread = true;
                ran.push_back(value);
            });
        }
    };
    std::thread a(poster, 0);
    std::thread b(poster, 10000);
    a.join();
    b.join();
    // The event loop has not turned yet, so anything in ran would have run inline on a posting
    // thread.
    ASSERT_TRUE(ran.empty());
    ASSERT_TRUE(testing::pumpUntil([&] { return ran.size() == 2 * kPerThread; }));
    EXPECT_FALSE(offThread);
    int lastA = -1;
    int lastB = 9999;
    for (int value : ran) {
        // Values of one thread must rise by one: 10003 has to follow 10002. How the two threads
        // interleave is left open.
        int& last = value < 10000 ? lastA : lastB;
        EXPECT_EQ(value, last + 1);
        last = value;
    }
}

TEST(UiQueue, PostedFromTheContextThreadRunsAfterTheCurrentWork) {
    QObject context;
    UiQueue queue(&context);
    bool ran = false;
    queue.post([&] { ran = true; });
    EXPECT_FALSE(ran);
    testing::pumpTurns();
    EXPECT_TRUE(ran);
}

TEST(UiQueue, ATaskPostedAfterShutNeverRuns) {
    QObject context;
    UiQueue queue(&context);
    QStringList ran;
    queue.post([&] { ran << QStringLiteral("before"); });
    // A copy shares the gate, as the engine's observers hold copies.
    const UiQueue copy = queue;
    copy.shut();
    queue.post([&] { ran << QStringLiteral("after"); });
    testing::pumpTurns();
    // Shutting refuses later posts but does not drop a task already queued.
    EXPECT_EQ(ran, QStringList{QStringLiteral("before")});
}

TEST(UiQueue, ATaskQueuedForADeletedContextNeverRuns) {
    auto context = std::make_unique<QObject>();
    UiQueue queue(context.get());
    bool ran = false;
    queue.post([&] { ran = true; });
    queue.shut();
    // The task was queued before shut(), so it is the deletion that has to discard it.
    context.reset();
    testing::pumpTurns();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace trivalo::quorvel_engine
