/*
 * Tests when a CallPeerSessionRuntimeOwner builds, starts, retires and disposes its children,
 * using scripted doubles for the source, the children and the recovery. A test puts a snapshot
 * into the source, starts the owner and pushes later snapshots through change(), which calls the
 * listener the owner registered. The factory records the children it builds, so a test can end one
 * by completing its lifecycle. Futures are read through Outcome values, with the fake clock pumped
 * between an action and its checks so that continuations can run. Tests that loop over cases build
 * their own source and owner for each case.
 */
#include "features/calls/data/call_peer_session_runtime_owner.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

const QString callA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01");
const QString callB = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa02");

// Sets the id, two fixed user ids, the status and the revision, and leaves the rest of the session
// at its defaults. A later state of the same call is written with a higher revision, such as 4 for
// callA once it has ended.
DirectCallSession record(const QString& id, DirectCallStatus status, std::int64_t revision = 1) {
    DirectCallSession call;
    call.callId = id;
    call.callerUserId = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
    call.calleeUserId = QStringLiteral("cccccccccccccccccccccccc");
    call.status = status;
    call.revision = revision;
    return call;
}

// Sets both flags, so the owner may act on what the snapshot says. The call is the one to run now,
// while the last terminal call and the retired id are the two ways to tell the owner that an
// earlier call is over.
CallPeerSessionRuntimeSnapshot authoritative(std::optional<DirectCallSession> call,
                                             std::optional<DirectCallSession> lastTerminal = std::nullopt,
                                             std::optional<QString> retired = std::nullopt) {
    return {.sourceAvailable = true,
            .authoritative = true,
            .call = std::move(call),
            .lastTerminalCall = std::move(lastTerminal),
            .retiredCallId = std::move(retired)};
}

// The test writes the state here directly. change() stores the new snapshot before it notifies, so
// a listener that reads back sees the new state. Assigning snapshot by hand changes the state
// without a notification.
class ScriptedRuntimeSource final : public CallPeerSessionRuntimeSource {
public:
    CallPeerSessionRuntimeSnapshot snapshot;
    // Makes the read itself throw, which is a separate path from a snapshot that reports no
    // source.
    bool readThrows = false;
    std::function<void()> listener;
    int cancels = 0;

    CallPeerSessionRuntimeSnapshot currentSnapshot() const override {
        if (readThrows) throw std::runtime_error("controller state unreadable");
        return snapshot;
    }

    // Holds a single listener, so a second listen() would replace the first. The subscription
    // points back at this source with a raw pointer, so the source must outlive it.
    std::unique_ptr<CallPeerSessionRuntimeSubscription> listen(std::function<void()> onChange) override {
        listener = std::move(onChange);
        struct Subscription final : CallPeerSessionRuntimeSubscription {
            ScriptedRuntimeSource* source;
            explicit Subscription(ScriptedRuntimeSource* s) : source(s) {}
            async::Future<void> cancel() override {
                ++source->cancels;
                // From here on change() still stores the snapshot but reaches nobody.
                source->listener = nullptr;
                return async::Future<void>::ready();
            }
        };
        return std::make_unique<Subscription>(this);
    }

    void change(CallPeerSessionRuntimeSnapshot next) {
        snapshot = std::move(next);
        if (listener) listener();
    }
};

// One per-call child: its start stays pending until the test ends its lifecycle.
class ScriptedChild final : public CallPeerSessionRuntimeChild {
public:
    explicit ScriptedChild(QString id) : callId(std::move(id)) {}

    QString callId;
    int starts = 0;
    int disposals = 0;
    bool disposalFails = false;
    // Runs inside start() before the future is returned, so a hook that throws makes start()
    // itself throw instead of giving back a failed future.
    std::function<void()> onStart;
    async::Completer<void> lifecycle;

    async::Future<void> start() override {
        ++starts;
        if (onStart) onStart();
        return lifecycle.future();
    }
    // A retirement usually comes after end() has completed the lifecycle, hence the check before
    // completing it here. With disposalFails set, the count and the lifecycle are still updated
    // and the returned future alone carries the failure.
    async::Future<void> dispose() override {
        ++disposals;
        if (!lifecycle.isCompleted()) lifecycle.complete();
        if (disposalFails) return async::Future<void>::failed(std::make_exception_ptr(std::runtime_error("stuck")));
        return async::Future<void>::ready();
    }
    // Unlike dispose(), this does not check for an earlier completion, so tests end a child at
    // most once and before it is disposed.
    void end() { lifecycle.complete(); }
    void endWithFailure() { lifecycle.completeError(std::make_exception_ptr(std::runtime_error("lifecycle failed"))); }
};

class CountingRecovery final : public CallPeerSessionRuntimeRecovery {
public:
    int starts = 0;
    int disposals = 0;
    std::vector<QString>* log = nullptr;
    void start() override {
        ++starts;
        if (log) log->push_back(QStringLiteral("recovery start"));
    }
    async::Future<void> dispose() override {
        ++disposals;
        return async::Future<void>::ready();
    }
};

// Settled without an error is success. A pending future has no error either, so a check for
// success needs settled as well.
struct Outcome {
    bool settled = false;
    std::exception_ptr error;
};

// Both continuations hold the outcome by reference, so it must live until the future settles. The
// lifecycle outcome is a fixture member for this reason: the disposal in TearDown can still settle
// it after the test body has returned.
Outcome* watch(async::Future<void> future, Outcome& outcome) {
    future.then([&outcome] { outcome.settled = true; },
                [&outcome](std::exception_ptr error) {
                    outcome.settled = true;
                    outcome.error = error;
                });
    return &outcome;
}

// Gives nullopt for an error of another type, so one comparison checks both the type and the kind.
std::optional<CallPeerSessionRuntimeFailureKind> kindOf(const std::exception_ptr& error) {
    const CallPeerSessionRuntimeFailure* failure = CallPeerSessionRuntimeFailure::of(error);
    return failure ? std::optional(failure->kind()) : std::nullopt;
}

class RuntimeOwnerTest : public ::testing::Test {
protected:
    // Declaration order matters: create() takes source and recovery, so they must be initialised
    // before owner. The factory reaches children and onBuild through this, and both outlive the
    // fixture's hold on the owner because members are destroyed in reverse order.
    async::FakeClock clock;
    std::shared_ptr<ScriptedRuntimeSource> source = std::make_shared<ScriptedRuntimeSource>();
    std::shared_ptr<CountingRecovery> recovery = std::make_shared<CountingRecovery>();
    std::vector<std::shared_ptr<ScriptedChild>> children;
    // Called before the factory returns the child, so a test can alter it before the owner has it,
    // or act on the owner in the middle of a build.
    std::function<void(ScriptedChild&)> onBuild;
    std::shared_ptr<CallPeerSessionRuntimeOwner> owner = CallPeerSessionRuntimeOwner::create(
        source,
        [this](const DirectCallSession& call) {
            auto child = std::make_shared<ScriptedChild>(call.callId);
            children.push_back(child);
            if (onBuild) onBuild(*child);
            return child;
        },
        recovery);
    Outcome lifecycle;

    // Runs even when the test has already disposed the owner, which works because disposal may be
    // asked for again. The empty error handler takes the failure that a failed cleanup reports.
    void TearDown() override {
        owner->dispose().then([] {}, [](std::exception_ptr) {});
        clock.pump();
    }

    void start() {
        watch(owner->start(), lifecycle);
        clock.pump();
    }

    // Lists the children in the order they were built. A child appears here even if its start()
    // was never called or threw, so checks on starts need the counter.
    std::vector<QString> startedIds() const {
        std::vector<QString> ids;
        for (const auto& child : children) ids.push_back(child->callId);
        return ids;
    }
};

TEST_F(RuntimeOwnerTest, OneChildPerCallIdAndTheNextCallWaitsUntilThePreviousIsSeenEnded) {
    source->snapshot = authoritative(record(callA, DirectCallStatus::accepted));
    start();
    ASSERT_EQ(startedIds(), std::vector{callA});
    EXPECT_EQ(children[0]->starts, 1);
    EXPECT_EQ(recovery->starts, 1);

    // A second accepted call while A's child runs starts nothing, however often it is reported.
    source->change(authoritative(record(callB, DirectCallStatus::accepted)));
    source->change(authoritative(record(callB, DirectCallStatus::accepted, 2)));
    clock.pump();
    EXPECT_EQ(startedIds(), std::vector{callA});

    // A's child ends by itself and is retired; A has not been seen ended yet, so B still waits.
    children[0]->end();
    clock.pump();
    EXPECT_EQ(children[0]->disposals, 1) << "a child whose lifecycle ended is retired";
    EXPECT_EQ(owner->currentChild(), nullptr);
    EXPECT_EQ(startedIds(), std::vector{callA});

    // A accepted again under the same id never gets a second child.
    source->change(authoritative(record(callA, DirectCallStatus::accepted, 3)));
    clock.pump();
    EXPECT_EQ(startedIds(), std::vector{callA});

    // Once A is seen terminal, B's child starts.
    source->change(authoritative(record(callB, DirectCallStatus::accepted), record(callA, DirectCallStatus::ended, 4)));
    clock.pump();
    // The extra parentheses keep the comma between the two ids from splitting the macro's
    // arguments. A list of one id has no comma and needs none.
    EXPECT_EQ(startedIds(), (std::vector{callA, callB}));
    EXPECT_EQ(owner->lastCallId(), callB);
    EXPECT_FALSE(lifecycle.settled) << "children never end the owner";
}

// Each row gives the snapshot in force when A's child ends, and whether B may then start. The
// evidence has to name A: a terminal or retired B says nothing about A.
TEST_F(RuntimeOwnerTest, WhatCountsAsThePreviousCallHavingEnded) {
    struct Case {
        const char* name;
        CallPeerSessionRuntimeSnapshot afterRetirement;
        bool nextStarts;
    };
    // B is accepted in every row, so whether it starts depends on the other two fields alone.
    const std::vector<Case> cases = {
        {"A the last terminal call (declined)",
         authoritative(record(callB, DirectCallStatus::accepted), record(callA, DirectCallStatus::declined, 2)), true},
        {"A the last terminal call (missed)",
         authoritative(record(callB, DirectCallStatus::accepted), record(callA, DirectCallStatus::missed, 2)), true},
        {"A retired", authoritative(record(callB, DirectCallStatus::accepted), std::nullopt, callA), true},
        {"another call terminal",
         authoritative(record(callB, DirectCallStatus::accepted), record(callB, DirectCallStatus::ended, 0)), false},
        {"another call retired", authoritative(record(callB, DirectCallStatus::accepted), std::nullopt, callB), false},
        {"nothing said about A", authoritative(record(callB, DirectCallStatus::accepted)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An owner can be started once, so each row needs a new one. The fixture's own owner stays
        // unstarted in this test.
        auto caseSource = std::make_shared<ScriptedRuntimeSource>();
        // Declared before the owner because its factory captures both vectors by reference.
        std::vector<QString> built;
        std::vector<std::shared_ptr<ScriptedChild>> made;
        auto caseOwner = CallPeerSessionRuntimeOwner::create(
            caseSource,
            [&](const DirectCallSession& call) {
                built.push_back(call.callId);
                made.push_back(std::make_shared<ScriptedChild>(call.callId));
                return made.back();
            },
            nullptr);
        caseSource->snapshot = authoritative(record(callA, DirectCallStatus::accepted));
        caseOwner->start().then([] {}, [](std::exception_ptr) {});
        clock.pump();
        // The snapshot that the retirement evaluates is already the one under test.
        caseSource->snapshot = c.afterRetirement;
        // The snapshot was assigned without change(), so the end of the child is what must make
        // the owner read it.
        made[0]->end();
        clock.pump();
        EXPECT_EQ(built.size(), c.nextStarts ? 2u : 1u);
        caseOwner->dispose().then([] {}, [](std::exception_ptr) {});
        clock.pump();
    }
}

TEST_F(RuntimeOwnerTest, ARestoringControllerStartsNothingAndFailsNothing) {
    CallPeerSessionRuntimeSnapshot restoring = authoritative(record(callA, DirectCallStatus::accepted));
    restoring.authoritative = false;
    source->snapshot = restoring;
    start();
    // Sends the same state again as a notification, so both the read at start and the read on a
    // change are shown to hold back.
    source->change(restoring);
    clock.pump();
    EXPECT_TRUE(children.empty());
    EXPECT_TRUE(owner->isRunning());
    EXPECT_FALSE(lifecycle.settled);

    // The call is the same as before and the flag alone differs, so the flag is what lets the
    // child start.
    source->change(authoritative(record(callA, DirectCallStatus::accepted)));
    clock.pump();
    EXPECT_EQ(startedIds(), std::vector{callA});
}

// Either way of losing the source ends the owner with the kind source. By the time the error is
// seen, the subscription has been cancelled and the recovery and the running child have each been
// disposed once.
TEST_F(RuntimeOwnerTest, ALostOrUnreadableSourceFailsTheOwnerAfterItsCleanup) {
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "the read throws" : "the controller is gone");
        auto caseSource = std::make_shared<ScriptedRuntimeSource>();
        auto caseRecovery = std::make_shared<CountingRecovery>();
        std::shared_ptr<ScriptedChild> child;
        auto caseOwner = CallPeerSessionRuntimeOwner::create(
            caseSource,
            [&child](const DirectCallSession& call) { return child = std::make_shared<ScriptedChild>(call.callId); },
            caseRecovery);
        caseSource->snapshot = authoritative(record(callA, DirectCallStatus::accepted));
        Outcome outcome;
        watch(caseOwner->start(), outcome);
        clock.pump();
        ASSERT_TRUE(child);

        if (throws) {
            caseSource->readThrows = true;
            // The content stays the same; the notification makes the owner read again and meet the
            // exception.
            caseSource->change(caseSource->snapshot);
        } else {
            caseSource->change(CallPeerSessionRuntimeSnapshot{});
        }
        clock.pump();
        ASSERT_TRUE(outcome.settled);
        EXPECT_EQ(kindOf(outcome.error), CallPeerSessionRuntimeFailureKind::source);
        EXPECT_STREQ(CallPeerSessionRuntimeFailure::of(outcome.error)->message().toUtf8().constData(),
                     "Estado autoritativo da chamada indisponivel.");
        EXPECT_EQ(caseSource->cancels, 1);
        EXPECT_EQ(caseRecovery->disposals, 1);
        EXPECT_EQ(child->disposals, 1) << "the running child is torn down with the owner";
        EXPECT_TRUE(caseOwner->isTerminal());
    }
}

// A failed lifecycle is treated like a normal end: the child is disposed and the owner runs on. B
// then starts with the snapshot that names A as retired.
TEST_F(RuntimeOwnerTest, AFailedChildIsRetiredWithoutFailingTheOwner) {
    source->snapshot = authoritative(record(callA, DirectCallStatus::accepted));
    start();
    children[0]->endWithFailure();
    clock.pump();
    EXPECT_EQ(children[0]->disposals, 1);
    EXPECT_TRUE(owner->isRunning());
    EXPECT_FALSE(lifecycle.settled);

    source->change(authoritative(record(callB, DirectCallStatus::accepted), std::nullopt, callA));
    clock.pump();
    EXPECT_EQ(startedIds(), (std::vector{callA, callB}));
}

TEST_F(RuntimeOwnerTest, AChildThatCannotBeDisposedFailsTheOwnerWithCleanup) {
    // Set during the build, so the very first disposal of the child already fails.
    onBuild = [](ScriptedChild& child) { child.disposalFails = true; };
    source->snapshot = authoritative(record(callA, DirectCallStatus::accepted));
    start();
    children[0]->end();
    clock.pump();
    ASSERT_TRUE(lifecycle.settled);
    EXPECT_EQ(kindOf(lifecycle.error), CallPeerSessionRuntimeFailureKind::cleanup);
    EXPECT_EQ(children[0]->disposals, 1) << "the retirement's disposal is shared with the cleanup";

    // A disposal asked for after the failure reports the same kind again and does not turn into a
    // success.
    Outcome disposal;
    watch(owner->dispose(), disposal);
    clock.pump();
    EXPECT_EQ(kindOf(disposal.error), CallPeerSessionRuntimeFailureKind::cleanup);
}

TEST_F(RuntimeOwnerTest, StartTwiceOrAfterDisposalIsRefused) {
    source->snapshot = authoritative(std::nullopt);
    start();
    Outcome second;
    watch(owner->start(), second);
    clock.pump();
    ASSERT_EQ(kindOf(second.error), CallPeerSessionRuntimeFailureKind::alreadyStarted);
    // The two texts differ: exceptionText() names the type and the kind, while message() gives the
    // Portuguese sentence.
    EXPECT_STREQ(exceptionText(second.error).toUtf8().constData(),
                 "CallPeerSessionRuntimeFailure(CallPeerSessionRuntimeFailureKind.alreadyStarted)");
    EXPECT_EQ(CallPeerSessionRuntimeFailure::of(second.error)->message(),
              QStringLiteral("Runtime da peer session ja iniciado."));

    owner->dispose().then([] {}, [](std::exception_ptr) {});
    clock.pump();
    EXPECT_TRUE(lifecycle.settled);
    EXPECT_FALSE(lifecycle.error) << "a disposal ends the owner normally";

    // The factory may return nullptr because this owner is refused before it could build a child.
    auto fresh = CallPeerSessionRuntimeOwner::create(source, [](const DirectCallSession&) { return nullptr; }, nullptr);
    fresh->dispose().then([] {}, [](std::exception_ptr) {});
    Outcome afterDisposal;
    // There is no pump after dispose(), so the refusal holds from the moment disposal is asked
    // for, not just once it has finished.
    watch(fresh->start(), afterDisposal);
    clock.pump();
    ASSERT_EQ(kindOf(afterDisposal.error), CallPeerSessionRuntimeFailureKind::disposed);
    EXPECT_EQ(CallPeerSessionRuntimeFailure::of(afterDisposal.error)->message(),
              QStringLiteral("Runtime da peer session encerrado."));
}

TEST_F(RuntimeOwnerTest, DisposalIsOneSharedResult) {
    source->snapshot = authoritative(record(callA, DirectCallStatus::accepted));
    start();
    Outcome first;
    Outcome second;
    // Both calls come before the pump, so the second arrives while the first is still under way.
    // The counts of 1 below show that they share one teardown.
    watch(owner->dispose(), first);
    watch(owner->dispose(), second);
    clock.pump();
    EXPECT_TRUE(first.settled && second.settled);
    EXPECT_FALSE(first.error || second.error);
    EXPECT_EQ(children[0]->disposals, 1);
    EXPECT_EQ(recovery->disposals, 1);
    EXPECT_EQ(source->cancels, 1);
}

TEST_F(RuntimeOwnerTest, ADisposalAskedForDuringStartTearsDownOnlyAfterStartFinished) {
    // The child factory runs inside start(); a disposal it triggers must not pull the owner's parts
    // away under start(), and the child it built is never started but still disposed.
    onBuild = [this](ScriptedChild&) { owner->dispose().then([] {}, [](std::exception_ptr) {}); };
    source->snapshot = authoritative(record(callA, DirectCallStatus::accepted));
    // Calls start() directly because the fixture's helper pumps the clock, and the checks before
    // the pump are the point here.
    const async::Future<void> result = owner->start();
    watch(result, lifecycle);
    ASSERT_EQ(children.size(), 1u);
    // The factory ran inside start(), so the child exists, but the owner saw the disposal before
    // it came to starting the child.
    EXPECT_EQ(children[0]->starts, 0);
    EXPECT_EQ(children[0]->disposals, 0) << "nothing is torn down inside start()";
    EXPECT_EQ(source->cancels, 0);
    clock.pump();
    EXPECT_EQ(children[0]->disposals, 1);
    EXPECT_EQ(source->cancels, 1);
    EXPECT_EQ(recovery->disposals, 1);
    EXPECT_TRUE(lifecycle.settled);
    EXPECT_FALSE(lifecycle.error);
}

// A start() that throws is handled like a child that ended: it is disposed, the slot is cleared
// and the owner goes on running.
TEST_F(RuntimeOwnerTest, AChildWhoseStartThrowsIsRetiredAndTheNextCallMayRun) {
    onBuild = [](ScriptedChild& child) {
        // The hook is set for A alone, so B is built without it on the same owner.
        if (child.callId == callA) child.onStart = [] { throw std::runtime_error("no start"); };
    };
    source->snapshot = authoritative(record(callA, DirectCallStatus::accepted));
    start();
    EXPECT_EQ(children[0]->disposals, 1);
    EXPECT_EQ(owner->currentChild(), nullptr);
    EXPECT_TRUE(owner->isRunning());

    source->change(authoritative(record(callB, DirectCallStatus::accepted), record(callA, DirectCallStatus::ended, 2)));
    clock.pump();
    EXPECT_EQ(startedIds(), (std::vector{callA, callB}));
}

}  // namespace
}  // namespace trivalo::calls
