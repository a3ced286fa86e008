/*
 * Exercises the coordinator that decides when signaling for a call is ready and hands out a token
 * for that state. A ready ownership snapshot opens a generation and sends an announcement; its
 * acknowledgement and a pair-ready event, in either order, then complete the generation and its
 * waiters. Lost ownership withdraws readiness but keeps waiters pending, while a broken source or
 * disposal ends it for good. The tests play the lease owner through a fake source and the server
 * through a fake transport, pumping the clock so that answers arrive. The result of start() stays
 * pending as long as readiness is alive.
 */
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"

#include "fake_call_signaling_transport.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace trivalo::calls {
namespace {

using testing::callId;
using testing::errorAs;
using testing::FakeCallSignalingTransport;
using testing::observe;
using testing::otherCallId;
using testing::Outcome;
using FailureKind = CallSignalingSubscriberReadinessFailureKind;

// The endpoint lease controller as readiness sees it.
class FakeOwnershipSource final : public CallSignalingEndpointOwnershipSource {
public:
    CallSignalingEndpointOwnershipSnapshot currentSnapshot() const override {
        // Only the read fails; set() still notifies listeners, so a test can break the source
        // while the coordinator is already running.
        if (readThrows) throw std::runtime_error("lease gone");
        return snapshot;
    }
    // The returned function removes the listener by id, and calling it twice is harmless because
    // erasing an absent key does nothing. It holds `this`, so the source must outlive it.
    std::function<void()> listen(std::function<void()> onChange) override {
        const int id = nextId++;
        listeners.emplace(id, std::move(onChange));
        return [this, id] { listeners.erase(id); };
    }
    // The snapshot is stored before anyone is told, so a listener that reads it back sees the new
    // value. Looping over a copy lets a listener remove itself in the middle of the loop, and an
    // exception from a listener passes on to the caller of set().
    void set(bool ready, std::int64_t epoch) {
        snapshot = {ready, epoch};
        auto copy = listeners;
        for (auto& [id, listener] : copy) listener();
    }

    CallSignalingEndpointOwnershipSnapshot snapshot;
    bool readThrows = false;
    std::map<int, std::function<void()>> listeners;
    int nextId = 0;
};

// The members are public because the lambdas in the case tables reach them through a
// ReadinessTest&, which protected access from a derived test class would not allow.
class ReadinessTest : public ::testing::Test {
public:
    void pump() { clock.flushMicrotasks(); }

    // The announcements sent so far.
    int announcements() const {
        int count = 0;
        for (const auto& sent : transport->emits) count += sent->event == QStringLiteral("call:signal:subscriber-ready") ? 1 : 0;
        return count;
    }
    void acknowledge() {
        transport->answer(Json{{"ok", true}});
        pump();
    }
    void refuseWith(const char* code) {
        transport->answer(Json{{"ok", false}, {"code", code}, {"error", "Recusado."}});
        pump();
    }
    void pairReady(const QString& id = callId) {
        transport->rawPairReady.add(Json{{"callId", id.toStdString()}});
        pump();
    }
    // Writes the snapshot directly, without set(), so no listener runs and start() itself finds
    // ownership ready and announces. The returned outcome is expected to stay pending until
    // readiness ends.
    std::shared_ptr<Outcome<void>> startOwned(std::int64_t epoch = 1) {
        ownership->snapshot = {true, epoch};
        auto started = observe(coordinator->start(callId));
        pump();
        return started;
    }
    // A coordinator that is ready for `epoch`; answers its token.
    std::int64_t readyAt(std::int64_t epoch) {
        acknowledge();
        pairReady();
        EXPECT_TRUE(coordinator->currentReadyToken()) << epoch;
        return coordinator->currentReadyToken().value_or(-1);
    }
    // The assertion leaves only this helper, not the calling test. Kinds are compared by name so
    // that a mismatch prints readable text.
    static void expectReadinessFailure(std::exception_ptr error, FailureKind kind, const char* message) {
        const auto failure = errorAs<CallSignalingSubscriberReadinessFailure>(error);
        ASSERT_TRUE(failure);
        EXPECT_EQ(toName(failure->kind()), toName(kind));
        EXPECT_EQ(failure->message(), QString::fromUtf8(message));
    }

    async::FakeClock clock;
    std::shared_ptr<FakeCallSignalingTransport> transport = std::make_shared<FakeCallSignalingTransport>();
    std::shared_ptr<CallSignalingRealtimeClient> client = std::make_shared<CallSignalingRealtimeClient>(transport);
    std::shared_ptr<FakeOwnershipSource> ownership = std::make_shared<FakeOwnershipSource>();
    // Members are initialised in the order they are declared, so the coordinator comes last, after
    // the ownership source and client it is built from, and is destroyed first.
    std::unique_ptr<CallSignalingSubscriberReadinessCoordinator> coordinator =
        std::make_unique<CallSignalingSubscriberReadinessCoordinator>(ownership, client);
};

TEST_F(ReadinessTest, ReadyFollowsWhicheverOfAcknowledgementAndPairReadyComesLast) {
    for (const bool pairFirst : {true, false}) {
        SCOPED_TRACE(pairFirst ? "pair-ready first" : "acknowledgement first");
        transport = std::make_shared<FakeCallSignalingTransport>();
        client = std::make_shared<CallSignalingRealtimeClient>(transport);
        coordinator = std::make_unique<CallSignalingSubscriberReadinessCoordinator>(ownership, client);
        startOwned();
        ASSERT_EQ(announcements(), 1);
        EXPECT_EQ(transport->emits[0]->payload, (Json{{"callId", callId.toStdString()}}));
        // The wait begins before either input has arrived, so it has to survive the first and
        // finish with the second.
        auto waited = observe(coordinator->waitUntilCurrentGenerationReady());
        pump();
        if (pairFirst) {
            pairReady();
        } else {
            acknowledge();
        }
        // One of the two inputs is in, whichever it was, and that must not be enough.
        EXPECT_FALSE(coordinator->currentReadyToken());
        EXPECT_FALSE(waited->done);
        if (pairFirst) {
            acknowledge();
        } else {
            pairReady();
        }
        ASSERT_TRUE(coordinator->currentReadyToken());
        ASSERT_TRUE(waited->done && !waited->error);
        EXPECT_EQ(waited->value, coordinator->currentReadyToken());
        EXPECT_TRUE(coordinator->isReadyTokenCurrent(*coordinator->currentReadyToken()));
        // Once ready, a wait answers at once with the same token.
        auto again = observe(coordinator->waitUntilCurrentGenerationReady());
        pump();
        EXPECT_EQ(again->value, coordinator->currentReadyToken());
    }
}

TEST_F(ReadinessTest, APairReadyForAnotherCallIsIgnored) {
    startOwned();
    acknowledge();
    // The acknowledgement is already in, so only the call id keeps this event from completing the
    // generation; the same event with the right id does so below.
    pairReady(otherCallId);
    EXPECT_FALSE(coordinator->currentReadyToken());
    pairReady();
    EXPECT_TRUE(coordinator->currentReadyToken());
}

// The change count follows the state: 1 when epoch 2 takes readiness away, still 1 when the same
// epoch is repeated, and 2 when the new generation becomes ready.
TEST_F(ReadinessTest, ANewEpochWhileReadyStartsOverAndTheOldTokenStaysStale) {
    startOwned(1);
    const std::int64_t first = readyAt(1);
    int changes = 0;
    auto remove = coordinator->listen([&] { ++changes; });

    ownership->set(true, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(coordinator->currentReadyToken());
    EXPECT_FALSE(coordinator->isReadyTokenCurrent(first));
    EXPECT_EQ(announcements(), 2);
    // The same epoch again changes nothing.
    ownership->set(true, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(announcements(), 2);

    // The pair-ready of the old generation is not enough: this one needs its own.
    acknowledge();
    EXPECT_FALSE(coordinator->currentReadyToken());
    pairReady();
    ASSERT_TRUE(coordinator->currentReadyToken());
    // Tokens are ordered across generations, so the old one cannot equal a later one.
    EXPECT_GT(*coordinator->currentReadyToken(), first);
    EXPECT_FALSE(coordinator->isReadyTokenCurrent(first));
    EXPECT_EQ(changes, 2);
    // Once removed, the listener misses the loss of ownership on the next line, and the count
    // stays at 2.
    remove();
    ownership->set(false, 2);
    EXPECT_EQ(changes, 2);
}

TEST_F(ReadinessTest, AnAcknowledgementOfAnEarlierGenerationIsIgnored) {
    startOwned(1);
    ownership->set(true, 2);
    ASSERT_EQ(announcements(), 2);
    // This pair-ready belongs to the second generation, which now lacks only its acknowledgement.
    // The transport answers the older announcement first, so a coordinator that did not tie an
    // answer to its generation would wrongly become ready here.
    pairReady();
    acknowledge();  // the first announcement's
    EXPECT_FALSE(coordinator->currentReadyToken());
    acknowledge();  // this generation's
    EXPECT_TRUE(coordinator->currentReadyToken());
}

// Withdrawal is a pause, not an end: the start result and the waiter both stay pending, and the
// same waiter finishes with the token of the next generation.
TEST_F(ReadinessTest, LostOwnershipWithdrawsAndWaitersKeepWaiting) {
    struct Case {
        const char* name;
        std::function<void(ReadinessTest&)> withdraw;
    };
    // Each case uses up the answer to the first announcement, so that the acknowledgement sent
    // further down reaches the second one.
    const std::vector<Case> cases = {
        {"subscriber not owned", [](ReadinessTest& t) { t.refuseWith("CALL_SIGNAL_SUBSCRIBER_NOT_OWNED"); }},
        {"socket down", [](ReadinessTest& t) {
             t.transport->answer(std::make_exception_ptr(conversations::RealtimeDisconnectedException()));
             t.pump();
         }},
        // The announcement's late acknowledgement belongs to the withdrawn generation.
        {"snapshot not ready", [](ReadinessTest& t) {
             t.ownership->set(false, 1);
             t.acknowledge();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport = std::make_shared<FakeCallSignalingTransport>();
        client = std::make_shared<CallSignalingRealtimeClient>(transport);
        ownership = std::make_shared<FakeOwnershipSource>();
        coordinator = std::make_unique<CallSignalingSubscriberReadinessCoordinator>(ownership, client);
        auto started = startOwned(1);
        auto waited = observe(coordinator->waitUntilCurrentGenerationReady());
        pump();
        // With the pair-ready already in, a successful acknowledgement alone would have completed
        // this generation; each case has to prevent that.
        pairReady();
        c.withdraw(*this);
        EXPECT_FALSE(started->done);
        EXPECT_FALSE(waited->done);
        EXPECT_FALSE(coordinator->currentReadyToken());
        // A pair-ready while withdrawn is lost.
        pairReady();
        // The next ready snapshot begins a new generation, even for the same epoch.
        ownership->set(true, 1);
        // One announcement from start() and one from the new generation.
        EXPECT_EQ(announcements(), 2);
        acknowledge();
        // Two pair-ready events have gone by, one before and one during the withdrawal, and
        // neither counts for this generation.
        EXPECT_FALSE(waited->done);
        pairReady();
        ASSERT_TRUE(waited->done && !waited->error);
        EXPECT_EQ(waited->value, coordinator->currentReadyToken());
    }
}

// The counterpart of a withdrawal: an unavailable subscriber, an acknowledgement with an
// unexpected field and a timeout are final, whereas a subscriber that is not owned or a lost
// socket is not.
TEST_F(ReadinessTest, OtherAnnouncementFailuresEndReadiness) {
    const std::vector<std::pair<const char*, FakeCallSignalingTransport::Answer>> cases = {
        {"subscriber unavailable", Json{{"ok", false}, {"code", "CALL_SIGNAL_SUBSCRIBER_UNAVAILABLE"}, {"error", "x"}}},
        {"malformed", Json{{"ok", true}, {"extra", 1}}},
        {"timeout", std::make_exception_ptr(conversations::RealtimeAckTimeoutException())},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        transport = std::make_shared<FakeCallSignalingTransport>();
        client = std::make_shared<CallSignalingRealtimeClient>(transport);
        ownership = std::make_shared<FakeOwnershipSource>();
        coordinator = std::make_unique<CallSignalingSubscriberReadinessCoordinator>(ownership, client);
        int changes = 0;
        coordinator->listen([&] { ++changes; });
        auto started = startOwned(1);
        auto waited = observe(coordinator->waitUntilCurrentGenerationReady());
        pump();
        // Taken after start() and the wait, so that only the change caused by the failed answer is
        // counted, and it must be exactly one.
        const int before = changes;
        transport->answer(answer);
        pump();
        EXPECT_EQ(changes, before + 1);
        ASSERT_TRUE(started->done);
        expectReadinessFailure(started->error, FailureKind::source, "Readiness de signaling indisponivel.");
        ASSERT_TRUE(waited->done);
        expectReadinessFailure(waited->error, FailureKind::source, "Readiness de signaling indisponivel.");
        // Cleaned up: no ownership listener is left and nothing more is announced.
        EXPECT_TRUE(ownership->listeners.empty());
        // Ownership becoming ready again would open a new generation in a coordinator that was
        // merely withdrawn; here the count stays at 1.
        ownership->set(true, 2);
        EXPECT_EQ(announcements(), 1);
        // Disposal after a failure leaves the start result failed.
        auto disposed = observe(coordinator->dispose());
        pump();
        EXPECT_TRUE(disposed->done && !disposed->error);
    }
}

TEST_F(ReadinessTest, WaitsBeforeStartAndAfterDisposalAreRefused) {
    // A wait before start() is not kept for later but fails straight away.
    auto early = observe(coordinator->waitUntilCurrentGenerationReady());
    pump();
    ASSERT_TRUE(early->done);
    expectReadinessFailure(early->error, FailureKind::source, "Readiness de signaling indisponivel.");

    auto started = startOwned(1);
    auto pending = observe(coordinator->waitUntilCurrentGenerationReady());
    pump();
    // Disposal settles the two pending results differently: the waiter fails as disposed, while
    // the start result completes without an error.
    const auto disposal = coordinator->dispose();
    pump();
    ASSERT_TRUE(pending->done);
    expectReadinessFailure(pending->error, FailureKind::disposed, "Readiness de signaling encerrada.");
    ASSERT_TRUE(started->done);
    EXPECT_FALSE(started->error);

    // A wait begun after disposal reports an unavailable source, unlike one that disposal
    // interrupted; only a new start() still reports the disposal.
    auto late = observe(coordinator->waitUntilCurrentGenerationReady());
    pump();
    ASSERT_TRUE(late->done);
    expectReadinessFailure(late->error, FailureKind::source, "Readiness de signaling indisponivel.");
    auto restarted = observe(coordinator->start(callId));
    pump();
    expectReadinessFailure(restarted->error, FailureKind::disposed, "Readiness de signaling encerrada.");
    // The same result, and nothing registered after disposal.
    auto second = observe(coordinator->dispose());
    pump();
    EXPECT_TRUE(second->done && !second->error);
    int changes = 0;
    // Registering is still allowed after disposal and returns a function that can be called,
    // though the listener hears nothing.
    auto remove = coordinator->listen([&] { ++changes; });
    remove();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(ownership->listeners.empty());
    // The late acknowledgement of the announcement finds nothing to do.
    acknowledge();
    EXPECT_FALSE(coordinator->currentReadyToken());
}

TEST_F(ReadinessTest, StartIsRefusedASecondTimeAndForABrokenCallId) {
    auto first = startOwned(1);
    // The refusal concerns the second call alone: the first start stays pending and no further
    // announcement goes out.
    auto second = observe(coordinator->start(callId));
    pump();
    ASSERT_TRUE(second->done);
    expectReadinessFailure(second->error, FailureKind::alreadyStarted, "Readiness de signaling ja iniciada.");
    EXPECT_FALSE(first->done);
    EXPECT_EQ(announcements(), 1);

    CallSignalingSubscriberReadinessCoordinator broken(ownership, client);
    // The id is checked before anything is sent, so the count stays at the first coordinator's
    // single announcement.
    auto refused = observe(broken.start(QStringLiteral("call-1")));
    pump();
    ASSERT_TRUE(refused->done);
    expectReadinessFailure(refused->error, FailureKind::invalidCallId, "Identificador de chamada invalido.");
    EXPECT_EQ(announcements(), 1);
    // A refused start leaves this coordinator unable to serve waits, just as if it had not been
    // started.
    auto waited = observe(broken.waitUntilCurrentGenerationReady());
    pump();
    expectReadinessFailure(waited->error, FailureKind::source, "Readiness de signaling indisponivel.");
    const auto failure = CallSignalingSubscriberReadinessFailure(FailureKind::source);
    EXPECT_STREQ(failure.what(), "CallSignalingSubscriberReadinessFailure: Readiness de signaling indisponivel.");
}

TEST_F(ReadinessTest, WaitsForOwnershipBeforeAnnouncing) {
    // Start with no ownership subscribes to the source but announces nothing; the ready snapshot
    // for epoch 3 is what triggers the first announcement.
    ownership->snapshot = {false, 0};
    auto started = observe(coordinator->start(callId));
    pump();
    EXPECT_EQ(announcements(), 0);
    EXPECT_EQ(ownership->listeners.size(), 1u);
    ownership->set(true, 3);
    EXPECT_EQ(announcements(), 1);
    readyAt(3);
    EXPECT_FALSE(started->done);
}

// `before` breaks something ahead of start(), `after` breaks a coordinator that is already
// running, and both must end the same way. An empty function tests false and is skipped, since
// calling one would throw.
TEST_F(ReadinessTest, AnUnusableSourceEndsReadiness) {
    struct Case {
        const char* name;
        std::function<void(ReadinessTest&)> before;
        std::function<void(ReadinessTest&)> after;
    };
    const std::vector<Case> cases = {
        {"pair-ready source inactive at start", [](ReadinessTest& t) { t.transport->sourceActive = false; }, {}},
        {"snapshot unreadable at start", [](ReadinessTest& t) { t.ownership->readThrows = true; }, {}},
        {"snapshot unreadable later", {}, [](ReadinessTest& t) {
             // set() notifies the coordinator, whose read of the snapshot then throws. The
             // exception has to be turned into a failed start, not escape through set().
             t.ownership->readThrows = true;
             t.ownership->set(true, 2);
             t.pump();
         }},
        {"pair-ready stream failed", {}, [](ReadinessTest& t) {
             t.transport->rawPairReady.addError(std::make_exception_ptr(std::runtime_error("x")));
             t.pump();
         }},
        {"pair-ready stream ended", {}, [](ReadinessTest& t) {
             t.transport->rawPairReady.close();
             t.pump();
         }},
        {"client disposed", {}, [](ReadinessTest& t) {
             t.client->dispose();
             t.pump();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport = std::make_shared<FakeCallSignalingTransport>();
        client = std::make_shared<CallSignalingRealtimeClient>(transport);
        ownership = std::make_shared<FakeOwnershipSource>();
        coordinator = std::make_unique<CallSignalingSubscriberReadinessCoordinator>(ownership, client);
        if (c.before) c.before(*this);
        auto started = startOwned(1);
        if (c.after) c.after(*this);
        ASSERT_TRUE(started->done);
        expectReadinessFailure(started->error, FailureKind::source, "Readiness de signaling indisponivel.");
        EXPECT_FALSE(coordinator->currentReadyToken());
        // Whichever way readiness ended, the coordinator must have given back its ownership
        // listener, or never have kept one.
        EXPECT_TRUE(ownership->listeners.empty());
    }
}

// Every change raises the token, so a token once stale never comes back.
TEST_F(ReadinessTest, TheTokenOnlyGrows) {
    startOwned(1);
    const std::int64_t first = readyAt(1);
    // Ownership is lost and regained under the same epoch 1, so the larger token must come from
    // the new generation and not from the epoch number.
    ownership->set(false, 1);
    ownership->set(true, 1);
    const std::int64_t second = readyAt(1);
    EXPECT_GT(second, first);
    EXPECT_FALSE(coordinator->isReadyTokenCurrent(first));
    EXPECT_TRUE(coordinator->isReadyTokenCurrent(second));
    // Disposal makes even the newest token stale, so a holder that checks it again learns that
    // readiness is over.
    coordinator->dispose();
    pump();
    EXPECT_FALSE(coordinator->isReadyTokenCurrent(second));
    EXPECT_FALSE(coordinator->currentReadyToken());
}

// A listener that throws reaches the code that caused the change, but the generation still
// announces itself.
TEST_F(ReadinessTest, AThrowingListenerDoesNotStopTheAnnouncement) {
    auto started = startOwned(1);
    coordinator->listen([] { throw std::runtime_error("listener"); });
    EXPECT_THROW(ownership->set(true, 2), std::runtime_error);
    // One announcement from start() and one for epoch 2, although the listener threw while that
    // change was being reported.
    EXPECT_EQ(announcements(), 2);
    EXPECT_FALSE(started->done);
}

}  // namespace
}  // namespace trivalo::calls

namespace trivalo::calls {
namespace {

// A listener that throws while readiness ends still lets every waiter and the start result
// settle; the exception reaches the code that ended it.
TEST_F(ReadinessTest, AThrowingListenerDoesNotLeaveWaitersHanging) {
    auto started = startOwned(1);
    auto waited = observe(coordinator->waitUntilCurrentGenerationReady());
    pump();
    coordinator->listen([] { throw std::runtime_error("listener"); });
    // Closing and pumping stand together because the exception may surface from either one.
    EXPECT_THROW(
        {
            transport->rawPairReady.close();
            pump();
        },
        std::runtime_error);
    // The exception may have cut the previous pump short, so the remaining work is run before the
    // results are checked.
    pump();
    ASSERT_TRUE(started->done && waited->done);
    expectReadinessFailure(started->error, FailureKind::source, "Readiness de signaling indisponivel.");
    expectReadinessFailure(waited->error, FailureKind::source, "Readiness de signaling indisponivel.");

    // Its pair-ready stream has ended; the second coordinator needs a live client.
    transport = std::make_shared<FakeCallSignalingTransport>();
    client = std::make_shared<CallSignalingRealtimeClient>(transport);
    CallSignalingSubscriberReadinessCoordinator other(ownership, client);
    // Set directly and not ready, so the second coordinator starts without announcing and its wait
    // is still pending when it is disposed.
    ownership->snapshot = {false, 0};
    auto otherStarted = observe(other.start(callId));
    auto otherWaited = observe(other.waitUntilCurrentGenerationReady());
    pump();
    other.listen([] { throw std::runtime_error("listener"); });
    // The exception comes out of the call itself, not through the returned result, so it is caught
    // without awaiting anything.
    EXPECT_THROW(other.dispose(), std::runtime_error);
    pump();
    ASSERT_TRUE(otherStarted->done && otherWaited->done);
    // The results match a disposal without a throwing listener: start completes cleanly and the
    // waiter fails as disposed.
    EXPECT_FALSE(otherStarted->error);
    expectReadinessFailure(otherWaited->error, FailureKind::disposed, "Readiness de signaling encerrada.");
}

}  // namespace
}  // namespace trivalo::calls
