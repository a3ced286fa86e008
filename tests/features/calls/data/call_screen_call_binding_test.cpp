/*
 * Drives a CallScreenCallBinding through fakes and a hand-moved clock, and checks when it makes,
 * presents, retires and replaces a call's controllers. A test changes the scope, the lease or the
 * call flag and then notifies the listeners; the binding answers through the host, and the host
 * and its controllers write to one shared log that the test reads in order. Changing a fake's
 * field announces nothing by itself. A retirement stays open until the test ends that controller's
 * close.
 */
#include "features/calls/data/call_screen_call_binding.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_signaling_endpoint_ownership.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

namespace trivalo::calls {
namespace {

const QString callId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01");
const QString me = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString rui = QStringLiteral("cccccccccccccccccccccccc");

class Listeners {
public:
    // Returns the remover for this entry. It finds the entry by id, so a second call removes
    // nothing, and it captures `this`, so the registry must outlive it and stay in place.
    std::function<void()> add(std::function<void()> listener) {
        const int id = ++_next;
        _entries.emplace_back(id, std::move(listener));
        return [this, id] { std::erase_if(_entries, [id](const auto& entry) { return entry.first == id; }); };
    }
    // Walks a copy, because a listener may add or remove entries while it runs. An entry removed
    // during the walk is still called from the copy.
    void notify() const {
        const auto copy = _entries;
        for (const auto& entry : copy) entry.second();
    }
    std::size_t size() const { return _entries.size(); }

private:
    int _next = 0;
    std::vector<std::pair<int, std::function<void()>>> _entries;
};

class FakeScope final : public CallScreenScopeSource {
public:
    // Tests swap in a new token object to stand for a new scope, or null for no scope, without
    // touching the generation.
    std::shared_ptr<CallPeerHandleLifetimeToken> token = std::make_shared<CallPeerHandleLifetimeToken>();
    std::int64_t generation = 1;
    Listeners listeners;

    std::shared_ptr<CallPeerHandleLifetimeToken> screenScopeToken() const override { return token; }
    std::int64_t currentPeerGeneration() const override { return generation; }
    std::function<void()> listenScreenScope(std::function<void()> listener) override {
        return listeners.add(std::move(listener));
    }
};

class FakeLease final : public CallSignalingEndpointOwnershipSource {
public:
    // Holds the ready flag first, then the ownership epoch.
    CallSignalingEndpointOwnershipSnapshot snapshot{true, 1};
    Listeners listeners;

    CallSignalingEndpointOwnershipSnapshot currentSnapshot() const override { return snapshot; }
    std::function<void()> listen(std::function<void()> onChange) override { return listeners.add(std::move(onChange)); }
};

// One context's controllers as the binding sees them: every call is written to the shared log
// with the context's peer generation, and the test decides how close ends.
class FakeControllers final : public CallScreenBoundControllers {
public:
    FakeControllers(CallScreenContext context, std::function<bool()> isCurrent, QStringList& log)
        : context(std::move(context)), isCurrent(std::move(isCurrent)), _log(log) {}

    CallScreenSharingController* sharing() const override { return nullptr; }
    void synchronize() override { record("synchronize"); }
    void refresh() override { record("refresh"); }
    void invalidate() override { record("invalidate"); }
    // The call is logged at once, but the future stays open until the test completes `closed`,
    // which lets a test look at the state in between.
    async::Future<void> close() override {
        record("close");
        return closed.future();
    }
    bool mediaCleanupFailed() const override { return mediaCleanupFailedFlag; }
    void dispose() override { record("dispose"); }

    CallScreenContext context;
    std::function<bool()> isCurrent;
    async::Completer<void> closed;
    bool mediaCleanupFailedFlag = false;

private:
    void record(const char* what) {
        _log << QStringLiteral("%1 %2").arg(QString::fromLatin1(what)).arg(context.peerGeneration());
    }
    // Refers to the host's own log, so a controller must not write after its host is gone.
    QStringList& _log;
};

class FakeHost final : public CallScreenSharingHost {
public:
    QStringList log;
    std::vector<std::shared_ptr<FakeControllers>> made;
    // Runs once inside the next create(), before the binding has received the new controller.
    std::function<void()> duringCreate;

    std::shared_ptr<CallScreenBoundControllers> create(const CallScreenContext& context,
                                                       std::function<bool()> isCurrent) override {
        log << QStringLiteral("create %1").arg(context.peerGeneration());
        made.push_back(std::make_shared<FakeControllers>(context, std::move(isCurrent), log));
        // The hook is emptied before it runs, so a create() reached from inside it, or a later
        // one, does not run it again.
        if (duringCreate) std::exchange(duringCreate, {})();
        return made.back();
    }
    void present(CallScreenBoundControllers* controllers) override {
        // The cast holds because the controllers come from create() above; a null pointer stays
        // null and is logged as "present none".
        const auto* fake = static_cast<FakeControllers*>(controllers);
        log << (fake ? QStringLiteral("present %1").arg(fake->context.peerGeneration()) : QStringLiteral("present none"));
    }
};

// A plain struct instead of a gtest fixture, so that a test can build a fresh one for each case in
// a loop.
struct BindingTest {
    async::FakeClock clock;
    std::shared_ptr<FakeScope> scope = std::make_shared<FakeScope>();
    std::shared_ptr<FakeLease> lease = std::make_shared<FakeLease>();
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    bool callIsCurrent = true;
    // Declared last because its initializer uses the members above, and so that it is destroyed
    // before them. The check captures `this`, so the struct must not be copied or moved.
    std::shared_ptr<CallScreenCallBinding> binding = CallScreenCallBinding::create({
        .callId = callId,
        .callRevision = 4,
        .localUserId = me,
        .peerUserId = rui,
        .scope = scope,
        .lease = lease,
        .isStillCurrent = [this] { return callIsCurrent; },
        .host = host,
        .clock = &clock,
    });

    ~BindingTest() {
        // Nothing may stay waiting on a close the test never ended.
        for (const auto& controllers : host->made) {
            if (!controllers->closed.future().isCompleted()) controllers->closed.complete();
        }
        // Invalidated after the closes are completed; the pump then runs what is still queued
        // while the fakes and the clock exist.
        binding->invalidate();
        clock.pump();
    }

    // Needs at least one controller made. The reference stays good when `made` grows, since the
    // vector holds shared pointers.
    FakeControllers& last() { return *host->made.back(); }
    // Empties the log as it reads it, so each expectation covers just what happened since the
    // previous read.
    QStringList takeLog() { return std::exchange(host->log, {}); }
    void finishClose(FakeControllers& controllers) {
        controllers.closed.complete();
        clock.pump();
    }
};

TEST(CallScreenCallBinding, MakesPresentsAndReconcilesOneControllerForTheCallsContext) {
    BindingTest t;
    t.binding->start();
    EXPECT_EQ(t.takeLog(), (QStringList{"create 1", "present 1", "refresh 1"}));
    const CallScreenContext& context = t.last().context;
    EXPECT_EQ(context, CallScreenContext(callId, me, rui, 4, 1));
    EXPECT_TRUE(t.last().isCurrent());

    // A repeated start and unchanged notifications must log nothing, not even another refresh.
    t.binding->start();
    t.scope->listeners.notify();
    t.lease->listeners.notify();
    EXPECT_EQ(t.takeLog(), QStringList{}) << "the same t.scope, generation and epoch keep the controller";
    EXPECT_EQ(t.host->made.size(), 1u);
}

TEST(CallScreenCallBinding, AnyChangeOfScopeGenerationOrLeaseEpochRetiresAndRecreatesOnlyAfterTheClose) {
    // `nextGeneration` is the number expected in the replacement's log entries. It stays 1 where
    // the token or epoch changes, so "create 1" then appears for a second, different controller.
    struct Case {
        const char* name;
        std::function<void(BindingTest&)> change;
        std::int64_t nextGeneration;
    };
    const std::vector<Case> cases{
        {"a new peer generation", [](BindingTest& t) { t.scope->generation = 2; }, 2},
        {"a new token, nothing else new",
         [](BindingTest& t) { t.scope->token = std::make_shared<CallPeerHandleLifetimeToken>(); }, 1},
        {"a new ownership epoch", [](BindingTest& t) { t.lease->snapshot.ownershipEpoch = 2; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BindingTest t;
        t.binding->start();
        FakeControllers& first = t.last();
        t.takeLog();

        c.change(t);
        // No listener has been notified yet, so the check must read the sources live instead of
        // waiting for the binding to hear of the change.
        EXPECT_FALSE(first.isCurrent()) << "the old controller's check fails at once";
        t.scope->listeners.notify();
        t.lease->listeners.notify();
        // Two notifications arrived, yet the retirement is logged once.
        EXPECT_EQ(t.takeLog(), (QStringList{"invalidate 1", "present none", "close 1"}));
        EXPECT_TRUE(t.binding->retiring());

        t.scope->listeners.notify();
        t.clock.pump();
        EXPECT_EQ(t.host->made.size(), 1u) << "no second controller while the first still closes";

        // Ending the close lets the binding dispose the old controller first and then make the
        // next one for the current context.
        t.finishClose(first);
        const QString next = QString::number(c.nextGeneration);
        EXPECT_EQ(t.takeLog(), (QStringList{"dispose 1", "create " + next, "present " + next, "refresh " + next}));
        EXPECT_TRUE(t.last().isCurrent());
    }
}

TEST(CallScreenCallBinding, FollowsOwnershipAndTheCallAndMakesNothingWhileNotEligible) {
    BindingTest t;
    // Three obstacles are tried in turn: a lease that is not ready, then a missing token, then a
    // call that is no longer current. Each step clears the previous obstacle, so the new one alone
    // must hold creation back.
    t.lease->snapshot.ready = false;
    t.binding->start();
    t.scope->token = nullptr;
    t.lease->snapshot.ready = true;
    t.lease->listeners.notify();
    t.callIsCurrent = false;
    t.scope->token = std::make_shared<CallPeerHandleLifetimeToken>();
    t.scope->listeners.notify();
    EXPECT_EQ(t.takeLog(), QStringList{}) << "no t.scope, no ownership or another call: no controller";

    t.callIsCurrent = true;
    t.scope->listeners.notify();
    EXPECT_EQ(t.takeLog(), (QStringList{"create 1", "present 1", "refresh 1"}));

    // Losing ownership (a lost connection) retires; regaining it makes a new, unreconciled one.
    t.lease->snapshot = {false, 1};
    t.lease->listeners.notify();
    // With the lease not ready, the finished close ends in a dispose and no new controller.
    t.finishClose(t.last());
    EXPECT_EQ(t.takeLog(), (QStringList{"invalidate 1", "present none", "close 1", "dispose 1"}));
    t.lease->snapshot = {true, 2};
    t.lease->listeners.notify();
    // The epoch went from 1 to 2, but the log shows the peer generation, which is still 1.
    EXPECT_EQ(t.takeLog(), (QStringList{"create 1", "present 1", "refresh 1"}));
    EXPECT_EQ(t.host->made.size(), 2u);
}

TEST(CallScreenCallBinding, SynchronizesEveryTwentySecondsOnlyWhileTheControllerMatches) {
    BindingTest t;
    t.binding->start();
    t.takeLog();
    // One millisecond short of the interval gives no tick. The next millisecond gives the first
    // and a further full interval the second, hence two entries below.
    t.clock.advance(CallScreenCallBinding::refreshInterval - std::chrono::milliseconds(1));
    EXPECT_EQ(t.takeLog(), QStringList{});
    t.clock.advance(std::chrono::milliseconds(1));
    t.clock.advance(CallScreenCallBinding::refreshInterval);
    EXPECT_EQ(t.takeLog(), (QStringList{"synchronize 1", "synchronize 1"}));

    // The tick re-checks the t.binding itself: a change not yet heard already stops it.
    t.scope->generation = 2;
    t.clock.advance(CallScreenCallBinding::refreshInterval);
    // The empty log also shows that the tick does not retire the stale controller; that waits for
    // the notification below.
    EXPECT_EQ(t.takeLog(), QStringList{});
    t.scope->listeners.notify();
    // Drops the retirement entries, so the next check sees just what the three further intervals
    // bring while the close is still open.
    t.takeLog();
    t.clock.advance(CallScreenCallBinding::refreshInterval * 3);
    EXPECT_EQ(t.takeLog(), QStringList{}) << "a retired controller is never synchronised";
}

TEST(CallScreenCallBinding, AChangeWhileTheRuntimeBuildsRetiresTheNewControllerAtOnce) {
    BindingTest t;
    // The generation moves from 1 to 2 while create() for 1 is still running, so the controller it
    // returns is already out of date.
    t.host->duringCreate = [&t] {
        t.scope->generation = 2;
        t.scope->listeners.notify();
    };
    t.binding->start();
    EXPECT_EQ(t.takeLog(), (QStringList{"create 1", "invalidate 1", "present none", "close 1"}))
        << "never shown, never reconciled, and no second controller made inside the first";
    t.finishClose(t.last());
    EXPECT_EQ(t.takeLog(), (QStringList{"dispose 1", "create 2", "present 2", "refresh 2"}));
}

TEST(CallScreenCallBinding, AFailedCleanupDisablesScreenSharingForTheCallAndFailsTheClose) {
    struct Case {
        const char* name;
        // Ends the retired controller's close in the way the case needs.
        std::function<void(FakeControllers&)> end;
    };
    const std::vector<Case> cases{
        {"the close fails",
         [](FakeControllers& c) {
             c.closed.completeError(std::make_exception_ptr(async::StateError(QStringLiteral("stuck"))));
         }},
        {"the media session could not clean up",
         [](FakeControllers& c) {
             // Set before the close completes, so the flag is already up when the binding handles
             // the end of the close.
             c.mediaCleanupFailedFlag = true;
             c.closed.complete();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BindingTest t;
        t.binding->start();
        t.scope->generation = 2;
        t.scope->listeners.notify();
        c.end(t.last());
        t.clock.pump();
        EXPECT_TRUE(t.binding->cleanupFailed());
        // Compares the last log entry alone.
        EXPECT_TRUE(t.takeLog().endsWith(QStringLiteral("dispose 1"))) << "disposed all the same";

        // A new generation and then a new epoch would each normally bring a replacement; after a
        // failed cleanup the count must stay at one.
        t.scope->generation = 3;
        t.scope->listeners.notify();
        t.lease->snapshot.ownershipEpoch = 5;
        t.lease->listeners.notify();
        EXPECT_EQ(t.host->made.size(), 1u);

        std::optional<QString> failure;
        t.binding->close().then([] {}, [&failure](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const async::StateError& e) {
                failure = e.message();
            }
        });
        t.clock.pump();
        // An empty optional never equals a string, so this also fails if the close succeeds or has
        // not ended.
        EXPECT_EQ(failure, QStringLiteral("Screen cleanup failed"));
    }
}

TEST(CallScreenCallBinding, CloseRetiresWaitsForTheRetirementAndGivesOneResult) {
    BindingTest t;
    t.binding->start();
    t.takeLog();
    bool closed = false;
    const async::Future<void> first = t.binding->close();
    first.then([&closed] { closed = true; });
    EXPECT_EQ(t.takeLog(), (QStringList{"invalidate 1", "present none", "close 1"}));
    // Checked before the clock is pumped: both removers must run during close() itself, not after
    // the retirement ends.
    EXPECT_EQ(t.scope->listeners.size() + t.lease->listeners.size(), 0u) << "it follows the call no more";
    t.clock.pump();
    EXPECT_FALSE(closed) << "waits for the controller's close";

    t.finishClose(t.last());
    EXPECT_TRUE(closed);
    EXPECT_EQ(t.takeLog(), QStringList{"dispose 1"}) << "nothing new after the close";
    bool again = false;
    // Closing again after the end must also complete, without a second retirement.
    t.binding->close().then([&again] { again = true; });
    t.clock.pump();
    EXPECT_TRUE(again);

    const auto late = CallScreenCallBinding::create({.callId = callId,
                                                     .callRevision = 4,
                                                     .localUserId = me,
                                                     .peerUserId = rui,
                                                     .scope = t.scope,
                                                     .lease = t.lease,
                                                     .isStillCurrent = {},
                                                     .host = t.host,
                                                     .clock = &t.clock});
    // Invalidated before its first start, so the start that follows must have no effect.
    late->invalidate();
    late->start();
    EXPECT_FALSE(late->isStarted()) << "an invalidated t.binding follows nothing any more";
}

}  // namespace
}  // namespace trivalo::calls
