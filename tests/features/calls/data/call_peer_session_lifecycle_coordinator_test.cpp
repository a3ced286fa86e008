/*
 * Drives CallPeerSessionLifecycleCoordinator with a fake source, fake peer sessions and a fake
 * clock, and checks when it builds, keeps, retries or disposes a peer session and how its
 * lifecycle future ends. A Harness wires these parts together; a test publishes a snapshot or ends
 * a fake session, pumps or advances the clock so that pending continuations run, and then reads an
 * Outcome and the counters of the fakes. Flags that make a fake fail must be set before the call
 * that reads them. Pumping leaves the time where it is, so the retry tests advance the clock to
 * reach the end of a wait.
 */
#include "features/calls/data/call_peer_session_lifecycle_coordinator.h"

#include "features/calls/data/call_peer_audio_coordinator.h"
#include "features/calls/data/call_peer_session_coordinator.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using Kind = CallPeerSessionLifecycleFailureKind;
using Snapshot = CallPeerSessionLifecycleSnapshot;
using Coordinator = CallPeerSessionLifecycleCoordinator;

// The user and call ids have 24 hex digits, the form the initial identity check accepts; the tests
// for invalid input use ids that differ from it.
const QString kMe = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString kPeer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString kOther = QStringLiteral("cccccccccccccccccccccccc");
const QString kCall = QStringLiteral("0000000000000000000000a1");
const QString kNextCall = QStringLiteral("0000000000000000000000b2");
// The evaluation table writes a new session generation as the literal 8 and a new revision as 9,
// so both must stay different from these two constants.
constexpr std::int64_t kGeneration = 7;
// Tests also use kRevision - 1 as a valid but older revision, so this has to stay above zero; with
// 4, older is 3 and later is 5.
constexpr std::int64_t kRevision = 4;

// The defaults give the same record that the Harness hands to the coordinator and that current()
// puts in the snapshot, so an untouched test starts with both sides in agreement.
DirectCallSession record(DirectCallStatus status = DirectCallStatus::accepted, std::int64_t revision = kRevision,
                         QString callId = kCall) {
    DirectCallSession call;
    call.callId = std::move(callId);
    call.callerUserId = kMe;
    call.calleeUserId = kPeer;
    call.kind = DirectCallKind::voice;
    call.status = status;
    call.revision = revision;
    return call;
}

// Takes the record by value and returns the changed copy, so it can wrap record() inline. Passing
// kMe makes the caller and the callee the same user, which is how the invalid identity is built.
DirectCallSession withCallee(DirectCallSession call, QString callee) {
    call.calleeUserId = std::move(callee);
    return call;
}

// The controller as the lifecycle sees it: accepted at the revision the owner saw, connected.
Snapshot current(bool connected = true) {
    // Fields not set here, such as lastTerminalCall and retiredCallId, keep their defaults, so a
    // test states just the difference it is about.
    Snapshot snapshot;
    snapshot.sourceAvailable = true;
    snapshot.authoritative = true;
    snapshot.realtimeConnected = connected;
    snapshot.sessionGeneration = kGeneration;
    snapshot.call = record();
    return snapshot;
}

// Result of a future as plain data. done is set on success and on failure alike, so a pending
// future is told apart from a successful one by done and a failed one by error.
struct Outcome {
    bool done = false;
    std::exception_ptr error;

    // The stored exception has to be rethrown to reach its type. Pending, successful and
    // foreign-exception outcomes all give nullopt, so comparing with a Kind also proves that the
    // future failed with the expected type.
    std::optional<Kind> kind() const {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const CallPeerSessionLifecycleFailure& failure) {
            return failure.kind();
        } catch (...) {
        }
        return std::nullopt;
    }
    // A null result can mean no error, another exception type or a failure without a cause. Tests
    // that expect null therefore check kind() first.
    std::exception_ptr cause() const {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const CallPeerSessionLifecycleFailure& failure) {
            return failure.cause();
        } catch (...) {
        }
        return nullptr;
    }
    bool succeeded() const { return done && !error; }
};

// The callbacks share ownership of the outcome, so it stays valid if the future completes after
// the caller has dropped its own pointer. The clock is pumped before the result is read.
std::shared_ptr<Outcome> observe(const async::Future<void>& future) {
    auto outcome = std::make_shared<Outcome>();
    future.then([outcome] { outcome->done = true; },
                [outcome](std::exception_ptr error) {
                    outcome->done = true;
                    outcome->error = error;
                });
    return outcome;
}

// Source whose answers and failures the test sets directly. Assigning snapshot changes the next
// read without telling anyone, while change() also calls the listeners; several retry tests depend
// on that difference.
class FakeSource final : public CallPeerSessionLifecycleSource {
public:
    class Subscription final : public CallPeerSessionLifecycleSubscription {
    public:
        // Keeps a plain reference to the source, so the source has to outlive its subscriptions.
        // The Harness holds a share of it until after its own share of the coordinator is gone.
        Subscription(FakeSource& source, int id) : _source(source), _id(id) {}
        async::Future<void> cancel() override {
            // The first call does the work and stores its future; later calls return that same
            // result, including a failed one. cancels therefore counts subscriptions cancelled,
            // not calls made.
            if (!_cancellation) {
                ++_source.cancels;
                // The listener is removed before success or failure is decided, so even a failing
                // cancellation stops further changes from arriving.
                _source.listeners.erase(_id);
                _cancellation = _source.cancelFails
                                    ? async::Future<void>::failed(std::make_exception_ptr(std::runtime_error("cancel")))
                                    : async::Future<void>::ready();
            }
            return *_cancellation;
        }

    private:
        FakeSource& _source;
        int _id;
        std::optional<async::Future<void>> _cancellation;
    };

    Snapshot currentSnapshot() const override {
        // Counted before the possible throw, so a failed read shows up too. The counter is mutable
        // because reading is a const operation in the interface.
        ++reads;
        if (readFails) throw std::runtime_error("read");
        return snapshot;
    }

    std::unique_ptr<CallPeerSessionLifecycleSubscription> listen(std::function<void()> onChange) override {
        // Attempts are counted, including failing ones. A count of zero thus means that the
        // coordinator did not even try to subscribe.
        ++listens;
        if (listenFails) throw std::runtime_error("listen");
        const int id = nextId++;
        // The callback is copied into the map rather than moved, because it may still be called
        // directly before this method returns.
        listeners.emplace(id, onChange);
        // The real source may answer a change while the registration is still being made.
        if (callsBackWhileListening) onChange();
        return std::make_unique<Subscription>(*this, id);
    }

    void change(Snapshot next) {
        // The new snapshot is in place before any listener runs, so a listener that reads the
        // source from inside its callback sees the new state.
        snapshot = std::move(next);
        // Iterates over a copy because a listener may cancel its subscription, which erases its
        // entry from the map and would invalidate the loop's iterator.
        const auto waiting = listeners;
        for (const auto& [id, listener] : waiting) listener();
    }

    // Starts as a connected, accepted call that matches the Harness defaults, so a plain start()
    // builds a peer session at once.
    Snapshot snapshot = current();
    std::map<int, std::function<void()>> listeners;
    int nextId = 0;
    int listens = 0;
    int cancels = 0;
    mutable int reads = 0;
    bool listenFails = false;
    bool readFails = false;
    bool cancelFails = false;
    bool callsBackWhileListening = false;
};

// A peer session whose end the test decides. Disposal ends a running start normally, as the real
// session's does.
class FakePeerSession final : public CallPeerSessionResourceLifecycle {
public:
    // The returned future stays open until the test ends or fails the session or the session is
    // disposed, which is what makes it count as running.
    async::Future<void> start() override {
        ++starts;
        return _ended.future();
    }
    async::Future<void> dispose() override {
        // Counts calls, not completed disposals, unlike cancels in the source. An expected value
        // of 1 therefore proves that the coordinator did not ask twice.
        ++disposals;
        if (!_disposal) {
            // A session that has already ended or failed must not be completed again, and disposal
            // after a failure is the normal path in the retry tests.
            if (!_ended.isCompleted()) _ended.complete();
            // Holding takes precedence over disposeFails: the future stays pending until
            // releaseDisposal() completes it successfully.
            if (holdDisposal) {
                _heldDisposal.emplace();
                _disposal = _heldDisposal->future();
            } else {
                _disposal = disposeFails
                                ? async::Future<void>::failed(std::make_exception_ptr(std::runtime_error("dispose")))
                                : async::Future<void>::ready();
            }
        }
        return *_disposal;
    }

    // end() and fail() complete the same future that disposal would complete, so a test calls one
    // of them, once, and before the session is disposed.
    void end() { _ended.complete(); }
    // Valid only after dispose() has run with holdDisposal set, since the completer does not exist
    // before that.
    void releaseDisposal() { _heldDisposal->complete(); }
    void fail(std::exception_ptr error) { _ended.completeError(error); }

    int starts = 0;
    int disposals = 0;
    bool disposeFails = false;
    bool holdDisposal = false;

private:
    async::Completer<void> _ended;
    std::optional<async::Completer<void>> _heldDisposal;
    // Kept so that repeated disposals share one result, whether pending, successful or failed.
    std::optional<async::Future<void>> _disposal;
};

// What the tests retry on: a failure marked as a set-up failure before negotiation.
struct SetUpFailure : std::runtime_error {
    SetUpFailure() : std::runtime_error("set-up") {}
};
// Stands for a failure that the fake predicate refuses to retry. It shares just the base class
// with SetUpFailure, so the catch by type cannot mix them up.
struct CaptureFailure : std::runtime_error {
    CaptureFailure() : std::runtime_error("capture") {}
};

// Needs a non-null exception pointer, because it rethrows to inspect the type. Anything but
// SetUpFailure, including a plain runtime_error, ends the lifecycle without a retry.
bool retryableFake(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SetUpFailure&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Owns everything a test touches. The factory lambda captures this, so a Harness must stay where
// it was constructed.
struct Harness {
    explicit Harness(DirectCallSession call = record(), std::int64_t generation = kGeneration,
                     CallPeerSessionSetUpRetryPredicate retryable = retryableFake) {
        // Created in the constructor body, when the clock, the source and the session list already
        // exist.
        coordinator = Coordinator::create(
            generation, std::move(call), source,
            [this]() -> std::shared_ptr<CallPeerSessionResourceLifecycle> {
                // Read when a session is requested rather than at construction, so a test can set
                // it any time before start().
                if (factoryThrows) throw std::runtime_error("factory");
                // The list keeps its own share of each session, so counters can still be read
                // after the coordinator has let go. Its size is the number of attempts built so
                // far.
                sessions.push_back(std::make_shared<FakePeerSession>());
                return sessions.back();
            },
            clock, std::move(retryable));
    }

    ~Harness() {
        // Nothing stays suspended after a test.
        coordinator->dispose();
        // Lets the cleanup run while the clock, source and sessions still exist. Tests that
        // disposed already rely on a repeated dispose() being harmless.
        clock.pump();
    }

    // Pumps before returning, so the first snapshot has been evaluated when the caller gets the
    // outcome. Anything meant to affect that evaluation has to be set beforehand.
    std::shared_ptr<Outcome> start() {
        auto outcome = observe(coordinator->start());
        clock.pump();
        return outcome;
    }

    // at() throws for a session that was not built, so a wrong expectation fails the test instead
    // of reading outside the list.
    FakePeerSession& session(std::size_t index = 0) { return *sessions.at(index); }

    async::FakeClock clock;
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::vector<std::shared_ptr<FakePeerSession>> sessions;
    bool factoryThrows = false;
    // Declared last and so destroyed first: the members its factory refers to are still alive when
    // this share is released.
    std::shared_ptr<Coordinator> coordinator;
};

// ---- Failure texts -----------------------------------------------------------------------------

TEST(CallPeerSessionLifecycleFailureTest, EveryKindHasItsMessageAndTextForm) {
    // The name column is the enumerator as it appears in the text form, and the message column is
    // the exact text. A new kind needs a row here to be covered.
    const struct {
        Kind kind;
        const char* name;
        const char* message;
    } cases[] = {
        {Kind::disposed, "disposed", "Lifecycle da peer session encerrado."},
        {Kind::alreadyStarted, "alreadyStarted", "Lifecycle da peer session ja iniciado."},
        {Kind::invalidInput, "invalidInput", "Identidade inicial da chamada invalida."},
        {Kind::sourceUnavailable, "sourceUnavailable", "Lifecycle autoritativo indisponivel."},
        {Kind::sourceProtocol, "sourceProtocol", "Lifecycle autoritativo inconsistente."},
        {Kind::sessionGenerationMismatch, "sessionGenerationMismatch", "Sessao autenticada substituida."},
        {Kind::callGenerationMismatch, "callGenerationMismatch", "Generation da chamada substituida."},
        {Kind::participantMismatch, "participantMismatch", "Participantes da chamada divergentes."},
        {Kind::peerSession, "peerSession", "Peer session terminou inesperadamente."},
        {Kind::cleanup, "cleanup", "Falha ao encerrar lifecycle da peer session."},
    };
    for (const auto& c : cases) {
        const CallPeerSessionLifecycleFailure failure(c.kind);
        EXPECT_EQ(failure.message(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(failure.toString(),
                  QStringLiteral("CallPeerSessionLifecycleFailure(CallPeerSessionLifecycleFailureKind.%1)")
                      .arg(QString::fromUtf8(c.name)));
        // what() carries the text form, for example the one ending in FailureKind.disposed), and
        // not the message.
        EXPECT_EQ(QString::fromUtf8(failure.what()), failure.toString());
    }
}

// ---- Start and dispose ---------------------------------------------------------------------------

TEST(CallPeerSessionLifecycleCoordinatorTest, InvalidInitialIdentityFailsWithoutSubscribing) {
    auto video = record();
    video.kind = DirectCallKind::video;  // a valid call of the other kind, as a control
    // The lower bounds are inclusive: revision 0 and session generation 0 are accepted, while -1
    // is refused for either.
    const struct {
        const char* label;
        DirectCallSession call;
        std::int64_t generation;
        bool valid;
    } cases[] = {
        {"valid", record(), kGeneration, true},
        {"valid video at revision 0", [] { auto c = record(DirectCallStatus::accepted, 0); c.kind = DirectCallKind::video; return c; }(), 0, true},
        {"caller is callee", withCallee(record(), kMe), kGeneration, false},
        {"id not a backend id", record(DirectCallStatus::accepted, kRevision, QStringLiteral("call-1")), kGeneration, false},
        {"23 hex digits", record(DirectCallStatus::accepted, kRevision, QStringLiteral("0000000000000000000000A")), kGeneration, false},
        {"negative revision", record(DirectCallStatus::accepted, -1), kGeneration, false},
        {"ringing", record(DirectCallStatus::ringing), kGeneration, false},
        {"ended", record(DirectCallStatus::ended), kGeneration, false},
        {"negative session generation", record(), -1, false},
    };
    for (const auto& c : cases) {
        Harness h(c.call, c.generation);
        // The source is made to agree with the input under test, so a refusal can come only from
        // the initial check and not from a mismatch with the snapshot.
        h.source->snapshot.sessionGeneration = c.generation;
        h.source->snapshot.call = c.call;
        auto outcome = h.start();
        if (c.valid) {
            EXPECT_FALSE(outcome->done) << c.label;
            EXPECT_EQ(h.source->listens, 1) << c.label;
            continue;
        }
        EXPECT_EQ(outcome->kind(), Kind::invalidInput) << c.label;
        // Together with the empty session list this shows that the identity is checked before
        // anything is acquired, so there is nothing to clean up.
        EXPECT_EQ(h.source->listens, 0) << c.label;
        EXPECT_TRUE(h.sessions.empty()) << c.label;
        EXPECT_TRUE(h.coordinator->isTerminal()) << c.label;
    }
}

TEST(CallPeerSessionLifecycleCoordinatorTest, RefusesASecondStartAndAStartAfterDisposal) {
    {
        Harness h;
        auto first = h.start();
        // The second call gets its own failed future; the first lifecycle stays pending and keeps
        // its single session.
        auto second = h.start();
        EXPECT_EQ(second->kind(), Kind::alreadyStarted);
        EXPECT_FALSE(first->done);
        EXPECT_EQ(h.sessions.size(), 1u);
    }
    {
        Harness h(withCallee(record(), kMe));
        EXPECT_EQ(h.start()->kind(), Kind::invalidInput);
        // A start refused for invalid input still uses up the one allowed start, so the next call
        // reports alreadyStarted and not the input again.
        EXPECT_EQ(h.start()->kind(), Kind::alreadyStarted);
        auto disposal = observe(h.coordinator->dispose());
        h.clock.pump();
        EXPECT_TRUE(disposal->succeeded());
    }
    {
        Harness h;
        auto disposal = observe(h.coordinator->dispose());
        h.clock.pump();
        EXPECT_TRUE(disposal->succeeded());
        // Disposal before any start is enough to close the coordinator, and disposed is reported
        // without subscribing.
        EXPECT_EQ(h.start()->kind(), Kind::disposed);
        EXPECT_EQ(h.source->listens, 0);
    }
}

TEST(CallPeerSessionLifecycleCoordinatorTest, DisposeRunsTheCleanupOnceAndEndsTheLifecycleNormally) {
    Harness h;
    auto lifecycle = h.start();
    ASSERT_EQ(h.sessions.size(), 1u);

    auto first = observe(h.coordinator->dispose());
    // Called before the clock is pumped, so both requests are made before the first one has been
    // seen to settle. Both must succeed on a single cancellation and a single disposal.
    auto second = observe(h.coordinator->dispose());
    h.clock.pump();

    EXPECT_TRUE(first->succeeded());
    EXPECT_TRUE(second->succeeded());
    // Disposal is a requested end, so the lifecycle future completes without an error even though
    // the call itself is still active.
    EXPECT_TRUE(lifecycle->succeeded());
    EXPECT_EQ(h.source->cancels, 1);
    EXPECT_EQ(h.session().disposals, 1);
    EXPECT_TRUE(h.source->listeners.empty());
    EXPECT_EQ(h.coordinator->peerSession(), nullptr);

    // A change that still arrives after disposal builds nothing.
    h.source->change(current());
    h.clock.pump();
    EXPECT_EQ(h.sessions.size(), 1u);
}

TEST(CallPeerSessionLifecycleCoordinatorTest, DisposalDuringAFailureCleanupSharesItAndKeepsTheFailure) {
    Harness h;
    auto lifecycle = h.start();
    auto moved = current();
    moved.call = record(DirectCallStatus::accepted, kRevision + 1);
    h.source->change(moved);
    // Requested before the pump, right after the change to revision 5 has doomed the lifecycle. It
    // must join that cleanup and must not turn the failure into a normal end.
    auto disposal = observe(h.coordinator->dispose());
    h.clock.pump();

    EXPECT_EQ(lifecycle->kind(), Kind::callGenerationMismatch);
    // The two futures answer different questions: the lifecycle reports why it ended, disposal
    // reports whether the cleanup worked.
    EXPECT_TRUE(disposal->succeeded());
    EXPECT_EQ(h.source->cancels, 1);
    EXPECT_EQ(h.session().disposals, 1);
}

TEST(CallPeerSessionLifecycleCoordinatorTest, CleanupRunsEveryStepAndReportsTheFirstFailure) {
    // A normal end whose cleanup fails becomes the cleanup failure; a failure stays itself.
    {
        Harness h;
        auto lifecycle = h.start();
        // Set after the start, so following the call works and just the cleanup steps fail.
        h.source->cancelFails = true;
        h.session().disposeFails = true;
        auto ended = current();
        ended.call.reset();
        ended.lastTerminalCall = record(DirectCallStatus::ended, kRevision + 1);
        h.source->change(ended);
        h.clock.pump();
        ASSERT_EQ(lifecycle->kind(), Kind::cleanup);
        EXPECT_EQ(h.session().disposals, 1);  // still disposed after the failed cancellation
        // Both steps fail, and the cause is the cancellation because it runs first; the disposal
        // error does not replace it.
        EXPECT_EQ(exceptionText(lifecycle->cause()), QStringLiteral("cancel"));
        auto disposal = observe(h.coordinator->dispose());
        h.clock.pump();
        // A later dispose() repeats the result of the cleanup that has already run, so its caller
        // still learns that it failed.
        EXPECT_EQ(disposal->kind(), Kind::cleanup);
    }
    {
        Harness h;
        auto lifecycle = h.start();
        // The disposal fails here as well, but the lifecycle already has a failure of its own, so
        // the generation mismatch is what the caller sees.
        h.session().disposeFails = true;
        auto renewed = current();
        renewed.sessionGeneration = kGeneration + 1;
        h.source->change(renewed);
        h.clock.pump();
        EXPECT_EQ(lifecycle->kind(), Kind::sessionGenerationMismatch);
    }
}

TEST(CallPeerSessionLifecycleCoordinatorTest, SourceFailuresWhileStartingOrFollowingEndAsUnavailable) {
    {
        Harness h;
        // Subscribing throws, so there is neither a subscription to cancel nor a session to
        // dispose.
        h.source->listenFails = true;
        EXPECT_EQ(h.start()->kind(), Kind::sourceUnavailable);
        EXPECT_TRUE(h.sessions.empty());
    }
    {
        Harness h;
        h.source->readFails = true;
        EXPECT_EQ(h.start()->kind(), Kind::sourceUnavailable);
        // Subscribing worked and the first read failed, so the subscription that already exists
        // has to be given back.
        EXPECT_EQ(h.source->cancels, 1);
    }
    {
        Harness h;
        auto lifecycle = h.start();
        h.source->readFails = true;
        // The read now throws while handling a change. The error has to end the lifecycle and
        // dispose the running session instead of escaping to the source.
        h.source->change(current());
        h.clock.pump();
        EXPECT_EQ(lifecycle->kind(), Kind::sourceUnavailable);
        EXPECT_EQ(h.session().disposals, 1);
    }
}

TEST(CallPeerSessionLifecycleCoordinatorTest, AChangeAnsweredWhileSubscribingIsLeftToTheFirstEvaluation) {
    Harness h;
    h.source->callsBackWhileListening = true;
    auto lifecycle = h.start();
    EXPECT_FALSE(lifecycle->done);
    // The callback made during listen() must not read the source; the first evaluation afterwards
    // does. Evaluating twice would give two reads here.
    EXPECT_EQ(h.source->reads, 1);
    ASSERT_EQ(h.sessions.size(), 1u);
    EXPECT_EQ(h.session().starts, 1);
}

// ---- The evaluation table ------------------------------------------------------------------------

enum class Expect { started, waiting, finished, failed };

// Rows that break two rules at once fix the order: availability comes before consistency,
// consistency before session generation, and participants before revision. A row without a kind
// expects no failure.
TEST(CallPeerSessionLifecycleCoordinatorTest, EvaluatesEachSnapshotByTheFirstRuleThatApplies) {
    // Applies one edit to a fresh matching snapshot, so each row differs from the accepted
    // baseline only in what its edit changes.
    const auto with = [](std::function<void(Snapshot&)> edit) {
        auto snapshot = current();
        edit(snapshot);
        return snapshot;
    };
    auto otherKind = record();
    otherKind.kind = DirectCallKind::video;
    const struct {
        const char* label;
        Snapshot snapshot;
        Expect expect;
        std::optional<Kind> kind;
    } cases[] = {
        {"accepted, same revision, connected", current(), Expect::started, {}},
        {"accepted, same revision, disconnected", current(false), Expect::waiting, {}},
        {"source gone outranks inconsistency",
         with([](Snapshot& s) { s.sourceAvailable = false; s.protocolInconsistent = true; }), Expect::failed,
         Kind::sourceUnavailable},
        {"not authoritative", with([](Snapshot& s) { s.authoritative = false; }), Expect::failed, Kind::sourceUnavailable},
        {"inconsistency outranks a new generation",
         with([](Snapshot& s) { s.protocolInconsistent = true; s.sessionGeneration = 8; }), Expect::failed,
         Kind::sourceProtocol},
        {"new session generation", with([](Snapshot& s) { s.sessionGeneration = 8; }), Expect::failed,
         Kind::sessionGenerationMismatch},
        {"current and terminal both this call",
         with([](Snapshot& s) { s.lastTerminalCall = record(DirectCallStatus::ended, kRevision + 1); }), Expect::failed,
         Kind::callGenerationMismatch},
        {"current with another callee", with([](Snapshot& s) { s.call = withCallee(record(), kOther); }), Expect::failed,
         Kind::participantMismatch},
        {"participants outrank a new revision",
         with([](Snapshot& s) { s.call = withCallee(record(DirectCallStatus::accepted, 9), kOther); }), Expect::failed,
         Kind::participantMismatch},
        {"current of another kind", with([&](Snapshot& s) { s.call = otherKind; }), Expect::failed,
         Kind::participantMismatch},
        {"accepted at a new revision", with([](Snapshot& s) { s.call = record(DirectCallStatus::accepted, kRevision + 1); }),
         Expect::failed, Kind::callGenerationMismatch},
        {"current but ended", with([](Snapshot& s) { s.call = record(DirectCallStatus::ended, kRevision + 1); }),
         Expect::failed, Kind::callGenerationMismatch},
        {"terminal with another callee",
         with([](Snapshot& s) {
             // The current slot is emptied first, because an earlier row shows that naming this
             // call in both slots is already a conflict of its own.
             s.call.reset();
             s.lastTerminalCall = withCallee(record(DirectCallStatus::ended, kRevision + 1), kOther);
         }),
         Expect::failed, Kind::participantMismatch},
        {"ended at a later revision",
         with([](Snapshot& s) { s.call.reset(); s.lastTerminalCall = record(DirectCallStatus::ended, kRevision + 1); }),
         Expect::finished, {}},
        {"missed at a later revision while another call rings",
         with([](Snapshot& s) {
             // A terminal record at revision 6, later than 4, settles this call normally even with
             // another call current. The retired id alone does not: its row fails when another
             // call is current.
             s.call = record(DirectCallStatus::ringing, 1, kNextCall);
             s.lastTerminalCall = record(DirectCallStatus::missed, kRevision + 2);
         }),
         Expect::finished, {}},
        {"ended at the same revision",
         with([](Snapshot& s) { s.call.reset(); s.lastTerminalCall = record(DirectCallStatus::ended, kRevision); }),
         Expect::failed, Kind::callGenerationMismatch},
        {"declined at a lower revision",
         with([](Snapshot& s) { s.call.reset(); s.lastTerminalCall = record(DirectCallStatus::declined, kRevision - 1); }),
         Expect::failed, Kind::callGenerationMismatch},
        {"terminal slot holding a non-terminal record",
         with([](Snapshot& s) { s.call.reset(); s.lastTerminalCall = record(DirectCallStatus::accepted, kRevision + 1); }),
         Expect::failed, Kind::callGenerationMismatch},
        {"retired with no current call",
         with([](Snapshot& s) { s.call.reset(); s.retiredCallId = kCall; }), Expect::finished, {}},
        {"retired but another call is current",
         with([](Snapshot& s) { s.call = record(DirectCallStatus::ringing, 1, kNextCall); s.retiredCallId = kCall; }),
         Expect::failed, Kind::callGenerationMismatch},
        {"another call current", with([](Snapshot& s) { s.call = record(DirectCallStatus::accepted, kRevision, kNextCall); }),
         Expect::failed, Kind::callGenerationMismatch},
        {"nothing at all", with([](Snapshot& s) { s.call.reset(); }), Expect::failed, Kind::callGenerationMismatch},
    };
    // Each snapshot is judged both as the first one and as a change seen while a peer session runs.
    for (const bool whileRunning : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (whileRunning ? " (while running)" : " (at start)"));
            Harness h;
            // Judged at the start, the snapshot is in place before the first read. Judged while
            // running, the default snapshot first builds a session and the row then arrives as a
            // change.
            if (!whileRunning) h.source->snapshot = c.snapshot;
            auto lifecycle = h.start();
            if (whileRunning) {
                ASSERT_EQ(h.sessions.size(), 1u);
                h.source->change(c.snapshot);
                h.clock.pump();
            }
            // Rows that end the lifecycle at the start build no session, and session() would throw
            // there, so disposal is checked only when one exists.
            const bool hadSession = !h.sessions.empty();
            switch (c.expect) {
            case Expect::started:
                EXPECT_FALSE(lifecycle->done);
                ASSERT_EQ(h.sessions.size(), 1u);
                // Also holds while running, where the same accepted snapshot arrives a second time
                // and must not start the session again.
                EXPECT_EQ(h.session().starts, 1);
                EXPECT_EQ(h.session().disposals, 0);
                break;
            case Expect::waiting:
                EXPECT_FALSE(lifecycle->done);
                // Without a connection no session is built at the start, but one that already runs
                // is kept.
                EXPECT_EQ(h.sessions.size(), whileRunning ? 1u : 0u);
                if (whileRunning) EXPECT_EQ(h.session().disposals, 0);
                break;
            case Expect::finished:
                EXPECT_TRUE(lifecycle->succeeded());
                EXPECT_EQ(h.source->cancels, 1);
                if (hadSession) EXPECT_EQ(h.session().disposals, 1);
                break;
            case Expect::failed:
                EXPECT_EQ(lifecycle->kind(), c.kind);
                EXPECT_EQ(h.source->cancels, 1);
                // A failing first snapshot must not build a session at all, not even one that
                // would be disposed right away; while running, the earlier session is the single
                // one.
                EXPECT_EQ(h.sessions.size(), whileRunning ? 1u : 0u);
                if (hadSession) EXPECT_EQ(h.session().disposals, 1);
                break;
            }
        }
    }
}

TEST(CallPeerSessionLifecycleCoordinatorTest, StartsOnlyAtTheOwnersRevisionOnceTheConnectionIsUp) {
    Harness h;
    // The call is already accepted at the right revision, so the missing connection is the one
    // thing that holds the start back.
    h.source->snapshot = current(false);
    auto lifecycle = h.start();
    h.source->change(current(false));
    h.clock.pump();
    EXPECT_TRUE(h.sessions.empty());

    h.source->change(current(true));
    h.clock.pump();
    ASSERT_EQ(h.sessions.size(), 1u);

    // Later changes at the same revision build nothing more.
    h.source->change(current(true));
    h.source->change(current(true));
    h.clock.pump();
    EXPECT_EQ(h.sessions.size(), 1u);
    EXPECT_FALSE(lifecycle->done);
}

TEST(CallPeerSessionLifecycleCoordinatorTest, ARealtimeDropKeepsTheRunningPeerSession) {
    Harness h;
    auto lifecycle = h.start();
    ASSERT_EQ(h.sessions.size(), 1u);

    h.source->change(current(false));
    // Time passes while disconnected to show that no timeout disposes the session.
    h.clock.advance(30s);
    h.source->change(current(true));
    h.clock.pump();

    EXPECT_FALSE(lifecycle->done);
    EXPECT_EQ(h.sessions.size(), 1u);
    EXPECT_EQ(h.session().disposals, 0);
    // Compares the object itself, so a session replaced by an equal one would not pass.
    EXPECT_EQ(h.coordinator->peerSession(), h.sessions.front());

    // The call ends later: a normal end that disposes the session.
    auto ended = current();
    ended.call.reset();
    ended.lastTerminalCall = record(DirectCallStatus::ended, kRevision + 1);
    h.source->change(ended);
    h.clock.pump();
    EXPECT_TRUE(lifecycle->succeeded());
    EXPECT_EQ(h.session().disposals, 1);
}

TEST(CallPeerSessionLifecycleCoordinatorTest, APeerSessionThatEndsByItselfFailsTheLifecycle) {
    {
        Harness h;
        auto lifecycle = h.start();
        // A normal end counts as a failure here, because neither a change of the call nor a
        // disposal asked for it. There is no error to pass on, so the cause is null.
        h.session().end();
        h.clock.pump();
        EXPECT_EQ(lifecycle->kind(), Kind::peerSession);
        EXPECT_EQ(lifecycle->cause(), nullptr);
        EXPECT_EQ(h.session().disposals, 1);
    }
    {
        Harness h;
        auto lifecycle = h.start();
        const auto error = std::make_exception_ptr(std::runtime_error("negotiation"));
        h.session().fail(error);
        h.clock.pump();
        EXPECT_EQ(lifecycle->kind(), Kind::peerSession);
        // Compares exception pointers, so the session's own exception has to be passed on
        // unchanged and not rebuilt from its text.
        EXPECT_EQ(lifecycle->cause(), error);
    }
    {
        Harness h;
        // No session exists yet when the factory throws, but the failure is reported like one from
        // a running session. The fake predicate does not accept this error, so no retry follows.
        h.factoryThrows = true;
        auto lifecycle = h.start();
        EXPECT_EQ(lifecycle->kind(), Kind::peerSession);
        EXPECT_EQ(exceptionText(lifecycle->cause()), QStringLiteral("factory"));
    }
}

TEST(CallPeerSessionLifecycleCoordinatorTest, APeerSessionEndingAfterTheLifecycleFinishedChangesNothing) {
    Harness h;
    auto lifecycle = h.start();
    auto retired = current();
    retired.call.reset();
    // No terminal record is given: the retired id with an empty current slot is enough for a
    // normal end.
    retired.retiredCallId = kCall;
    h.source->change(retired);
    h.clock.pump();
    ASSERT_TRUE(lifecycle->succeeded());
    EXPECT_EQ(h.session().disposals, 1);  // its start ended normally on disposal; no failure follows
    EXPECT_FALSE(h.coordinator->isRunning());
}

// ---- Retrying a failed set-up --------------------------------------------------------------------

TEST(CallPeerSessionLifecycleCoordinatorTest, RetriesAFailedSetUpAfterOneTwoAndFourSecondsThenFails) {
    Harness h;
    auto lifecycle = h.start();
    // The wait doubles with each retry. Three waits allow four sessions in total, the first one
    // and three retries.
    const std::chrono::milliseconds waits[] = {1000ms, 2000ms, 4000ms};
    for (std::size_t attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_EQ(h.sessions.size(), attempt + 1);
        // Each round fails the session built by the round before, so attempt 0 fails the original
        // one and the 1000 ms wait leads to the session at index 1.
        h.session(attempt).fail(std::make_exception_ptr(SetUpFailure()));
        h.clock.pump();
        // The failed attempt lets go of everything before the next one is built.
        EXPECT_EQ(h.session(attempt).disposals, 1);
        EXPECT_EQ(h.coordinator->peerSession(), nullptr);
        EXPECT_TRUE(h.coordinator->setUpRetryPending());

        // Changes during the wait do not start the next attempt early.
        h.source->change(current());
        // Stops one millisecond short and then goes the rest of the way, so the wait is pinned
        // from both sides: nothing at 999 ms, the second session at 1000 ms.
        h.clock.advance(waits[attempt] - 1ms);
        EXPECT_EQ(h.sessions.size(), attempt + 1);
        h.clock.advance(1ms);
        ASSERT_EQ(h.sessions.size(), attempt + 2);
        EXPECT_EQ(h.session(attempt + 1).starts, 1);
        EXPECT_FALSE(lifecycle->done);
    }
    const auto last = std::make_exception_ptr(SetUpFailure());
    // The fourth session fails with the same retryable type, but the three retries are used up, so
    // this last error becomes the cause.
    h.session(3).fail(last);
    h.clock.pump();
    EXPECT_EQ(lifecycle->kind(), Kind::peerSession);
    EXPECT_EQ(lifecycle->cause(), last);
    EXPECT_EQ(h.session(3).disposals, 1);
    h.clock.advance(60s);
    EXPECT_EQ(h.sessions.size(), 4u);
    // Shows that no retry timer is left armed, which the unchanged session count alone would not
    // prove.
    EXPECT_EQ(h.clock.pendingTimerCount(), 0u);
}

TEST(CallPeerSessionLifecycleCoordinatorTest, DoesNotRetryWhatASecondAttemptWouldMeetAgain) {
    // Invoked on the spot, so notHere is a Snapshot and not a function. Dereferencing call is
    // valid because current() fills it.
    const auto notHere = [] {
        auto snapshot = current();
        snapshot.call->mediaOnThisDevice = false;
        return snapshot;
    }();
    const struct {
        const char* label;
        std::exception_ptr error;
        std::optional<Snapshot> atFailure;  // what the source answers when the session fails
    } cases[] = {
        {"capture or post-negotiation failure", std::make_exception_ptr(CaptureFailure()), std::nullopt},
        {"media moved to another device", std::make_exception_ptr(SetUpFailure()), notHere},
        {"call at a new revision, not yet told",
         std::make_exception_ptr(SetUpFailure()),
         [] {
             auto s = current();
             s.call = record(DirectCallStatus::accepted, kRevision + 1);
             return s;
         }()},
        {"call ended, not yet told",
         std::make_exception_ptr(SetUpFailure()),
         [] {
             auto s = current();
             s.call.reset();
             s.lastTerminalCall = record(DirectCallStatus::ended, kRevision + 1);
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Harness h;
        auto lifecycle = h.start();
        // Assigned directly so that no listener runs. The coordinator can learn of the new state
        // only by reading the source again when the session fails.
        if (c.atFailure) h.source->snapshot = *c.atFailure;  // no change callback yet
        h.session().fail(c.error);
        h.clock.pump();
        // The session's failure is what gets reported, even for the rows where the source already
        // shows the call ended or moved on.
        EXPECT_EQ(lifecycle->kind(), Kind::peerSession);
        EXPECT_EQ(lifecycle->cause(), c.error);
        // Well past the first wait of one second, so a retry that had been scheduled would have
        // shown up as a second session.
        h.clock.advance(10s);
        EXPECT_EQ(h.sessions.size(), 1u);
    }
}

TEST(CallPeerSessionLifecycleCoordinatorTest, WithThePeerSessionsOwnJudgementRetriesOnlyEarlySetUpFailures) {
    using SessionKind = CallPeerSessionFailureKind;
    using Phase = CallPeerSessionPhase;
    // Builds the failure with the phase reached and whether negotiation had begun. Those two
    // values vary by row together with the kind and the cause.
    const auto failure = [](SessionKind kind, Phase phase, bool afterNegotiation, std::exception_ptr cause = nullptr) {
        return std::make_exception_ptr(CallPeerSessionFailure(kind, cause).withProgress(phase, afterNegotiation));
    };
    // Failing before negotiation is not enough for a retry: the microphone row also passes false
    // for it and still ends the lifecycle, while the credentials and engine rows are retried.
    const struct {
        const char* label;
        std::exception_ptr error;
        bool retried;
    } cases[] = {
        {"TURN credentials refused", failure(SessionKind::turnCredentials, Phase::turnCredentials, false), true},
        {"engine not created", failure(SessionKind::engineCreation, Phase::engineCreation, false), true},
        {"microphone capture failed",
         failure(SessionKind::localAudio, Phase::localAudio, false,
                 std::make_exception_ptr(CallPeerAudioFailure(CallPeerAudioFailureKind::capture))),
         false},
        {"negotiation failed", failure(SessionKind::negotiation, Phase::negotiation, true), false},
        {"lease lost after negotiation began", failure(SessionKind::endpointLease, Phase::negotiation, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces the fake predicate with the one for real peer session failures, which the other
        // tests leave out.
        Harness h(record(), kGeneration, isRetryableCallPeerSessionSetUpFailure);
        auto lifecycle = h.start();
        h.session().fail(c.error);
        // Exactly the first retry wait, so a retried row has its second session by now and is
        // still pending, while the others are done.
        h.clock.advance(1s);
        EXPECT_EQ(h.sessions.size(), c.retried ? 2u : 1u);
        EXPECT_EQ(lifecycle->done, !c.retried);
        if (!c.retried) EXPECT_EQ(lifecycle->kind(), Kind::peerSession);
    }
}

TEST(CallPeerSessionLifecycleCoordinatorTest, ACallThatMovesOnDuringTheWaitEndsTheLifecycleAsUsual) {
    {
        Harness h;
        auto lifecycle = h.start();
        h.session().fail(std::make_exception_ptr(SetUpFailure()));
        // Lets the failed attempt be disposed and the wait begin, so the following change arrives
        // between two sessions.
        h.clock.pump();
        auto moved = current();
        moved.call = record(DirectCallStatus::accepted, kRevision + 1);
        h.source->change(moved);
        h.clock.pump();
        // The change is judged by the usual rules during the wait, so the lifecycle reports the
        // moved call and not the set-up failure that started the wait.
        EXPECT_EQ(lifecycle->kind(), Kind::callGenerationMismatch);
        h.clock.advance(10s);
        EXPECT_EQ(h.sessions.size(), 1u);
    }
    {
        // Ended while waiting: a normal end, nothing rebuilt.
        Harness h;
        auto lifecycle = h.start();
        h.session().fail(std::make_exception_ptr(SetUpFailure()));
        // Half of the one-second wait, so the call ends while the retry is still to come.
        h.clock.advance(500ms);
        auto ended = current();
        ended.call.reset();
        ended.lastTerminalCall = record(DirectCallStatus::ended, kRevision + 1);
        h.source->change(ended);
        h.clock.advance(10s);
        EXPECT_TRUE(lifecycle->succeeded());
        EXPECT_EQ(h.sessions.size(), 1u);
    }
    {
        // Media handed to another device while waiting: the retry is dropped.
        Harness h;
        auto lifecycle = h.start();
        const auto error = std::make_exception_ptr(SetUpFailure());
        h.session().fail(error);
        h.clock.pump();
        // Changed without a callback, so it has to be noticed by a read when the wait is over. The
        // original set-up error is then reported, since no new attempt was made.
        h.source->snapshot.call->mediaOnThisDevice = false;
        h.clock.advance(1s);
        EXPECT_EQ(lifecycle->kind(), Kind::peerSession);
        EXPECT_EQ(lifecycle->cause(), error);
        EXPECT_EQ(h.sessions.size(), 1u);
    }
}

TEST(CallPeerSessionLifecycleCoordinatorTest, ARetryWaitsForTheConnectionAndThenKeepsRunning) {
    Harness h;
    auto lifecycle = h.start();
    h.session().fail(std::make_exception_ptr(SetUpFailure()));
    h.clock.pump();
    h.source->change(current(false));
    h.clock.advance(5s);
    EXPECT_EQ(h.sessions.size(), 1u);
    // The one-second wait is over within these five seconds, so no retry is pending any more; the
    // next attempt is held back by the connection alone.
    EXPECT_FALSE(h.coordinator->setUpRetryPending());

    // The session is built as soon as the connection returns. The wait already served is not
    // repeated, and it counts as the first retry.
    h.source->change(current(true));
    h.clock.pump();
    ASSERT_EQ(h.sessions.size(), 2u);
    EXPECT_EQ(h.coordinator->setUpRetries(), 1);
    // Longer than any retry wait, to show that a healthy second attempt is left alone.
    h.clock.advance(60s);
    EXPECT_FALSE(lifecycle->done);
    EXPECT_EQ(h.session(1).disposals, 0);

    auto disposal = observe(h.coordinator->dispose());
    h.clock.pump();
    EXPECT_TRUE(disposal->succeeded());
    EXPECT_TRUE(lifecycle->succeeded());
    EXPECT_EQ(h.session(1).disposals, 1);
}

TEST(CallPeerSessionLifecycleCoordinatorTest, TheNextAttemptWaitsUntilTheFailedOneIsDisposed) {
    // Both attempts claim the same endpoint: the second must not exist while the first lets go.
    Harness h;
    auto lifecycle = h.start();
    // Has to be set before the failure, because the coordinator disposes the failed session in
    // response to it and the flag is read at that moment.
    h.session().holdDisposal = true;
    h.session().fail(std::make_exception_ptr(SetUpFailure()));
    // Long enough for every retry wait, yet nothing is built, so the open disposal holds back the
    // next attempt and not the clock.
    h.clock.advance(10s);
    EXPECT_EQ(h.sessions.size(), 1u);
    EXPECT_EQ(h.session().disposals, 1);

    h.session().releaseDisposal();
    // The one-second wait is measured from the end of the disposal: the ten seconds already passed
    // do not count, and the session appears at 1000 ms after the release.
    h.clock.advance(999ms);
    EXPECT_EQ(h.sessions.size(), 1u);
    h.clock.advance(1ms);
    EXPECT_EQ(h.sessions.size(), 2u);
    EXPECT_FALSE(lifecycle->done);
}

TEST(CallPeerSessionLifecycleCoordinatorTest, AnEndWhileTheFailedAttemptIsDisposedSharesThatDisposal) {
    Harness h;
    auto lifecycle = h.start();
    h.session().holdDisposal = true;
    h.session().fail(std::make_exception_ptr(SetUpFailure()));
    h.clock.pump();
    auto disposal = observe(h.coordinator->dispose());
    h.clock.pump();
    EXPECT_FALSE(disposal->done);  // the cleanup waits for the same disposal

    h.session().releaseDisposal();
    // Also covers the retry wait, so the session count below shows that the finished disposal no
    // longer leads to a new attempt.
    h.clock.advance(10s);
    EXPECT_TRUE(disposal->succeeded());
    EXPECT_TRUE(lifecycle->succeeded());
    EXPECT_EQ(h.sessions.size(), 1u);
}

TEST(CallPeerSessionLifecycleCoordinatorTest, DisposalDuringTheWaitCancelsTheRetry) {
    Harness h;
    auto lifecycle = h.start();
    h.session().fail(std::make_exception_ptr(SetUpFailure()));
    h.clock.pump();
    auto disposal = observe(h.coordinator->dispose());
    h.clock.pump();
    EXPECT_TRUE(disposal->succeeded());
    // The set-up failure had been set aside for the retry, so disposal during the wait ends the
    // lifecycle normally and not with that error.
    EXPECT_TRUE(lifecycle->succeeded());
    // The timer itself has to be gone, not merely ignored when it fires.
    EXPECT_EQ(h.clock.pendingTimerCount(), 0u);
    h.clock.advance(10s);
    EXPECT_EQ(h.sessions.size(), 1u);
}

TEST(CallPeerSessionLifecycleCoordinatorTest, AFailedAttemptThatCannotBeDisposedStopsTheRetries) {
    Harness h;
    auto lifecycle = h.start();
    // The failed attempt cannot let go, so the retry is given up even though the error is one the
    // predicate accepts and retries are left.
    h.session().disposeFails = true;
    const auto error = std::make_exception_ptr(SetUpFailure());
    h.session().fail(error);
    h.clock.pump();
    // The cleanup meets the same broken disposal, but a failed lifecycle keeps its own failure.
    EXPECT_EQ(lifecycle->kind(), Kind::peerSession);
    EXPECT_EQ(lifecycle->cause(), error);
    auto disposal = observe(h.coordinator->dispose());
    h.clock.pump();
    // The broken disposal shows up here, while the lifecycle future above keeps the set-up error
    // as its cause.
    EXPECT_EQ(disposal->kind(), Kind::cleanup);
    h.clock.advance(10s);
    EXPECT_EQ(h.sessions.size(), 1u);
}

}  // namespace
}  // namespace trivalo::calls
