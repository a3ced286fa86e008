/*
 * Checks the order in which the session lock runs its mutations, by having each step write its
 * start and end to one shared log. Steps wait on completers held by the test, so the test decides
 * when the lock can move on, and pumping the fake clock lets the coroutines advance. The cases
 * cover plain queueing, a nested call that shows the token of the running mutation, and a token
 * used after its mutation has ended.
 */
#include "core/session/session_mutation_lock.h"

#include "auth_test_support.h"
#include "base/exception.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace trivalo::auth {
namespace {

using testing::launch;

// A step that logs its start, then waits until the test lets it finish (or fail).
struct Step {
    QStringList* log;
    QString name;
    async::Future<void> release;
    bool fail = false;

    // Hands copies of the fields to a static coroutine. A member coroutine would keep only a
    // pointer to this object and would break if the object were gone when it resumed.
    QCoro::Task<int> operator()(SessionMutation) const { return run(log, name, release, fail); }

    static QCoro::Task<int> run(QStringList* log, QString name, async::Future<void> release, bool fail) {
        log->append(name + QStringLiteral(" start"));
        co_await release;
        log->append(name + QStringLiteral(" end"));
        // The end is logged before the throw, so a failing step still leaves both entries.
        if (fail) {
            throw Exception(name + QStringLiteral(" failed"));
        }
        co_return 1;
    }
};

class SessionMutationLockTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    SessionMutationLock lock;
    QStringList log;
};

TEST_F(SessionMutationLockTest, MutationsRunOneAtATimeInArrivalOrderEvenAfterAFailure) {
    async::Completer<void> firstDone, secondDone, thirdDone;
    auto first = launch(lock.run(Step{&log, "first", firstDone.future(), /*fail=*/true}));
    auto second = launch(lock.run(Step{&log, "second", secondDone.future()}));
    auto third = launch(lock.run(Step{&log, "third", thirdDone.future()}));
    clock.pump();
    EXPECT_EQ(log, QStringList({"first start"}));
    // The first step holds the lock while it waits for its release, so only the second and third
    // count as waiters.
    EXPECT_EQ(lock.waiterCount(), 2u);

    firstDone.complete();
    clock.pump();
    // The lock passes straight to the waiter: a caller arriving now queues behind the others.
    async::Completer<void> lateDone;
    auto late = launch(lock.run(Step{&log, "late", lateDone.future()}));
    clock.pump();
    ASSERT_TRUE(first->failed());
    EXPECT_EQ(first->errorMessage(), "first failed");
    EXPECT_EQ(log.last(), "second start");

    // All three are released at once, so nothing but the lock keeps their log entries from mixing.
    secondDone.complete();
    thirdDone.complete();
    lateDone.complete();
    clock.pump();
    EXPECT_EQ(log, QStringList({"first start", "first end", "second start", "second end", "third start",
                                "third end", "late start", "late end"}));
    EXPECT_TRUE(second->succeeded() && third->succeeded() && late->succeeded());
    EXPECT_FALSE(lock.isLocked());
}

struct Nested {
    SessionMutationLock* lock;
    QStringList* log;
    bool passToken;
    async::Future<void> release;

    QCoro::Task<int> operator()(SessionMutation mutation) const { return run(lock, log, passToken, release, mutation); }

    static QCoro::Task<int> run(SessionMutationLock* lock, QStringList* log, bool passToken,
                                async::Future<void> release, SessionMutation mutation) {
        log->append("outer start");
        std::optional<SessionMutation> within;
        if (passToken) {
            // Showing the running mutation's token lets the inner call join it. The outer step
            // awaits the inner one while holding the lock, so an inner call that had to queue
            // would never get its turn.
            within = mutation;
        }
        Step inner{log, "inner", release};  // named: g++ 12 mishandles temporaries in co_await
        auto running = lock->run(std::move(inner), within);
        const int innerResult = co_await std::move(running);
        log->append("outer end");
        co_return innerResult + 1;
    }
};

TEST_F(SessionMutationLockTest, ANestedCallCarryingTheRunningMutationRunsAtOnce) {
    async::Completer<void> innerDone, waitingDone;
    // Completed in advance, so the inner step can finish without further help from the test.
    innerDone.complete();
    auto outer = launch(lock.run(Nested{&lock, &log, /*passToken=*/true, innerDone.future()}));
    auto waiting = launch(lock.run(Step{&log, "waiting", waitingDone.future()}));
    waitingDone.complete();
    clock.pump();
    ASSERT_TRUE(outer->succeeded());
    // The inner step returns 1 and the outer adds 1.
    EXPECT_EQ(*outer->value, 2);
    EXPECT_EQ(log, QStringList({"outer start", "inner start", "inner end", "outer end", "waiting start",
                                "waiting end"}));
}

TEST_F(SessionMutationLockTest, ATokenKeptAfterItsMutationEndedWaitsItsTurn) {
    std::optional<SessionMutation> leaked;
    // Copies the token out of its mutation and returns, so the copy outlives the turn it stood
    // for.
    struct Keep {
        std::optional<SessionMutation>* into;
        QCoro::Task<int> operator()(SessionMutation mutation) const { return keep(into, mutation); }
        static QCoro::Task<int> keep(std::optional<SessionMutation>* into, SessionMutation mutation) {
            *into = mutation;
            co_return 0;
        }
    };
    launch(lock.run(Keep{&leaked}));
    clock.pump();
    ASSERT_TRUE(leaked.has_value());

    async::Completer<void> holderDone, staleDone;
    auto holder = launch(lock.run(Step{&log, "holder", holderDone.future()}));
    auto stale = launch(lock.run(Step{&log, "stale", staleDone.future()}, leaked));
    clock.pump();
    // The old token is present but gives no entry: had it counted as current, "stale start" would
    // already be in the log.
    EXPECT_EQ(log, QStringList({"holder start"}));
    holderDone.complete();
    staleDone.complete();
    clock.pump();
    EXPECT_EQ(log, QStringList({"holder start", "holder end", "stale start", "stale end"}));
}

}  // namespace
}  // namespace trivalo::auth
