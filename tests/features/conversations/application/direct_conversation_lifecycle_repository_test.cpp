/*
 * Drives a DirectConversationLifecycleRepository through fake collaborators and checks its
 * published state, the outcome the caller gets and the calls that reached the server or the list
 * loader. Gates hold a server call or a list read open, so a test can change the session or
 * deliver an event in the middle of it. Events arrive synchronously through the stream
 * controllers, while coroutines and timers move when the fake clock is pumped or advanced. The
 * usual order is to fill the loader's lists, build the repository, sign in, launch an operation,
 * pump, and then look at state. Held calls must be released before the fixture goes away.
 */
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"

#include "core/async/async_errors.h"
#include "core/async/stream.h"
#include "features/auth/auth_test_support.h"
#include "features/conversations/data/local_history/local_history_session.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using auth::testing::launch;
using auth::testing::Outcome;
using Availability = DirectConnectionAvailability;
using Action = DirectConversationUserStateAction;
using Scope = ConversationListScope;
using Repository = DirectConversationLifecycleRepository;

const QString user = QStringLiteral("ana");
// Must equal the message of a DirectConversationException of kind network, because it is compared
// with the caller's failure and with the error kept in the mutation state.
const QString networkText = QStringLiteral("Não foi possível conectar ao servidor.");

// Counts from the fake clock's present moment, so the result depends on when it is called. 60
// gives an instant 3,600,000 ms ahead, and -1 gives one that passed a minute ago.
formatting::Instant at(const async::FakeClock& clock, std::int64_t minutesFromNow) {
    return formatting::Instant::fromDateTime(clock.now()).addMilliseconds(minutesFromNow * 60'000);
}

// Leaves the type at its default, which the repository treats as a direct conversation. The title
// repeats the id because the tests look conversations up by id.
ConversationSummary direct(const QString& id, bool archived = false, bool pinned = false, bool muted = false,
                           std::optional<formatting::Instant> muteExpiresAt = std::nullopt) {
    ConversationSummary::Fields fields;
    fields.id = id;
    fields.title = id;
    fields.isArchived = archived;
    fields.isPinned = pinned;
    fields.isMuted = muted;
    fields.muteExpiresAt = muteExpiresAt;
    return ConversationSummary(fields);
}

// Differs from a direct conversation in its type alone, so a row using it shows what the
// repository withholds from groups.
ConversationSummary group(const QString& id, bool muted = false,
                          std::optional<formatting::Instant> muteExpiresAt = std::nullopt) {
    ConversationSummary::Fields fields;
    fields.id = id;
    fields.title = id;
    fields.type = ConversationType::group;
    fields.isMuted = muted;
    fields.muteExpiresAt = muteExpiresAt;
    return ConversationSummary(fields);
}

// The preferences are given in the order archived, pinned, muted: {true, false, true} means
// archived, not pinned and muted.
DirectConversationUserStateEvent stateEvent(const QString& eventId, const QString& conversationId,
                                            std::int64_t revision, Action action,
                                            DirectConversationPreferences preferences) {
    return {eventId, conversationId, revision, action, preferences};
}

// Its preferences agree with the action. An event whose preferences contradict its action is
// dropped, so this pairing is needed for the event to take effect.
DirectConversationUserStateEvent mutedEvent(const QString& eventId, const QString& conversationId,
                                            std::int64_t revision) {
    return stateEvent(eventId, conversationId, revision, Action::muted, {false, false, true});
}

// How a task ended: "pending", "ok", or the failure's text.
template <class T>
std::string endingOf(const Outcome<T>& outcome) {
    // The done check comes first, since a task that is still waiting has no error either and would
    // otherwise read as "ok".
    if (!outcome.done) return "pending";
    if (!outcome.error) return "ok";
    return outcome.errorMessage().toStdString();
}

// Flattens a mutation state into one string, so a table row can compare status, phase, commit flag
// and message together. A refused call gives "failure http: ..." and a failed re-read after
// acceptance gives "failure refresh committed: ...".
std::string describe(const std::optional<DirectConversationMutationState>& mutation) {
    if (!mutation) return "none";
    switch (mutation->status) {
    case DirectConversationMutationStatus::running: return "running";
    case DirectConversationMutationStatus::refreshing: return "refreshing";
    case DirectConversationMutationStatus::success: return "success";
    // Failure leaves the switch to be spelled out below, where the error is dereferenced. A
    // failure state must therefore carry an error.
    case DirectConversationMutationStatus::failure: break;
    }
    std::string text = mutation->failurePhase == DirectConversationMutationFailurePhase::refresh ? "failure refresh"
                                                                                                   : "failure http";
    // Tells a change that the server has accepted from one it refused, which decides whether a
    // retry may skip the server.
    if (mutation->remoteCommitted) text += " committed";
    return text + ": " + mutation->error->message().toStdString();
}

// Answers each call at once, or holds it until the test lets it go.
class Gate {
public:
    // Read once, when a call enters. Clearing it lets later calls through but leaves those already
    // waiting in the queue, so tests clear it and then release.
    bool hold = false;

    // The queue receives a copy of the completer while this coroutine waits on the future of its
    // own copy. Completing the queued copy is what ends the wait.
    QCoro::Task<void> pass() {
        if (!hold) co_return;
        async::Completer<void> release;
        _held.push_back(release);
        const async::Future<void> released = release.future();
        co_await released;
    }
    std::size_t heldCount() const { return _held.size(); }
    // Lets the oldest waiting call go first. The queue must not be empty, because front() on an
    // empty deque is undefined.
    void releaseOne() {
        _held.front().complete();
        _held.pop_front();
    }
    void releaseAll() {
        while (!_held.empty()) releaseOne();
    }

private:
    std::deque<async::Completer<void>> _held;
};

// Stands in for the server. Every operation runs through answer(), so the log, the gate and the
// failure switch work alike for all of them.
class FakeLifecycleSource final : public DirectConversationLifecycleDataSource {
public:
    std::vector<std::string> calls;
    Gate gate;
    bool fail = false;
    bool blockedByMe = false;

    QCoro::Task<void> archive(QString id) override { return answer("archive " + id); }
    QCoro::Task<void> unarchive(QString id) override { return answer("unarchive " + id); }
    QCoro::Task<void> mute(QString id, DirectConversationMuteDuration duration) override {
        // The wire form of the duration becomes part of the log entry, so muting c1 for one hour
        // is recorded as "mute c1 1_hour".
        return answer("mute " + id + " " + toWire(duration));
    }
    QCoro::Task<void> unmute(QString id) override { return answer("unmute " + id); }
    QCoro::Task<void> pin(QString id) override { return answer("pin " + id); }
    QCoro::Task<void> unpin(QString id) override { return answer("unpin " + id); }
    QCoro::Task<void> removeFromList(QString id) override { return answer("remove " + id); }
    QCoro::Task<void> clearHistory(QString id) override { return answer("clear " + id); }
    QCoro::Task<void> blockUser(QString id) override { return answer("block " + id); }
    QCoro::Task<void> unblockUser(QString id) override { return answer("unblock " + id); }
    QCoro::Task<DirectBlockStatus> getBlockStatus(QString id) override {
        QCoro::Task<void> answered = answer("status " + id);
        co_await std::move(answered);
        // blockedByMe is read after the gate has opened, so the reply reflects the flag at release
        // and not at the time of the request.
        co_return DirectBlockStatus{blockedByMe ? Availability::pausedByCurrentUser : Availability::available};
    }

private:
    // Takes the text by value, so the coroutine frame owns it for as long as the call is held.
    QCoro::Task<void> answer(QString call) {
        // Logged before waiting, so held and failing calls count as well. An empty log therefore
        // proves that the repository never asked.
        calls.push_back(call.toStdString());
        QCoro::Task<void> passed = gate.pass();
        co_await std::move(passed);
        // Checked after the gate, so a test may still decide the outcome while the call is held.
        if (fail) throw DirectConversationException(DirectConversationErrorKind::network);
    }
};

// Stands in for the source of the conversation lists. Loads are counted on entry, but the list is
// picked after the gate opens, so a held read answers with what the list contains at release. A
// scope without a list answers with an empty one.
class FakeLoader {
public:
    std::map<Scope, QList<ConversationSummary>> lists;
    // Indexing with [] adds a zero entry for a missing scope. Tests that compare the whole map
    // must not index it first, or the extra key would break the equality.
    std::map<Scope, int> loads;
    Gate gate;
    bool fail = false;

    Repository::ScopeLoader loader() {
        // Captures this object, which must therefore outlive the repository that holds the loader.
        return [this](Scope scope) { return load(scope); };
    }

private:
    QCoro::Task<QList<ConversationSummary>> load(Scope scope) {
        ++loads[scope];
        QCoro::Task<void> passed = gate.pass();
        co_await std::move(passed);
        if (fail) throw LocalHistorySessionException(QStringLiteral("history_lookup_changed"));
        QList<ConversationSummary> copy = lists[scope];  // `co_return lists[scope]` would move it away
        co_return copy;
    }
};

// Starts real timers on the fake clock and records their delays. With `ignoreCancel` a cancelled
// timer still fires, so only the repository's own check can stop what it would do.
class RecordingTimers {
public:
    explicit RecordingTimers(async::FakeClock& clock) : _clock(clock) {}

    // The requested delays in milliseconds, in the order the timers were created, including those
    // cancelled later.
    std::vector<std::int64_t> delays;
    bool ignoreCancel = false;

    Repository::TimerFactory factory() {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            delays.push_back(delay.count());
            std::unique_ptr<async::Timer> timer = _clock.createTimer(delay, std::move(callback));
            if (!ignoreCancel) return timer;
            // The real timer stays here while the caller gets an inert one. Cancelling or
            // destroying what the caller holds then leaves the real timer running, and its
            // callback still fires.
            _kept.push_back(std::move(timer));
            return std::unique_ptr<async::Timer>(std::make_unique<Inert>());
        };
    }

private:
    struct Inert final : async::Timer {
        void cancel() override {}
        bool isActive() const override { return false; }
    };
    async::FakeClock& _clock;
    std::vector<std::unique_ptr<async::Timer>> _kept;
};

// Owns the fakes, the event streams and the repository under test. Members are built in
// declaration order and destroyed in reverse, so the repository must stay last: its initializer
// uses the members above it, and it goes before they do.
class LifecycleRepositoryTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<FakeLifecycleSource> source = std::make_shared<FakeLifecycleSource>();
    FakeLoader loader;
    RecordingTimers timers{clock};
    // Synchronous delivery means that add() returns after the listeners have run, which is why
    // tests can check the patched state without pumping the clock.
    async::StreamController<DirectConversationUserStateEvent> userStateEvents{async::StreamController<DirectConversationUserStateEvent>::Delivery::Synchronous};
    async::StreamController<DirectUserBlockEvent> blockEvents{async::StreamController<DirectUserBlockEvent>::Delivery::Synchronous};
    async::StreamController<std::monostate> connections{async::StreamController<std::monostate>::Delivery::Synchronous};
    std::unique_ptr<Repository> repository = make();

    // Hands over the current value of source. A test that replaces source must do so before
    // calling this, or the repository keeps talking to the old one. A new repository also starts
    // without remembered event ids and revisions.
    std::unique_ptr<Repository> make() {
        return std::make_unique<Repository>(Repository::Collaborators{
            source, loader.loader(), {}, {}, &clock, timers.factory(), userStateEvents.stream(),
            blockEvents.stream(), connections.stream()});
    }

    // A call left held would keep its waiting coroutines, and what they hold, for good.
    void TearDown() override {
        // Both gates are opened before anything is released, so a resumed coroutine that makes
        // another call passes straight through instead of waiting again.
        loader.gate.hold = false;
        source->gate.hold = false;
        loader.gate.releaseAll();
        source->gate.releaseAll();
        clock.pump();
    }

    const DirectConversationLifecycleState& state() const { return repository->state(); }

    void signIn() {
        repository->startSession(user);
        clock.pump();
    }
    // Signs the same user in again, so the repository has to tell the two sessions apart by more
    // than the user id. It does not pump, so work from the old session is still pending when it
    // returns.
    void changeSession() {
        repository->clearSession();
        repository->startSession(user);
    }
    // Reads both lists as the loader now has them.
    void readLists() {
        launch(repository->fetchActive());
        launch(repository->fetchArchived());
        clock.pump();
    }
};

// Every way a change can end, and what the state, the kept plan and the caller show for it.
TEST_F(LifecycleRepositoryTest, ChangeOutcomes) {
    enum class SessionChange { none, duringServerCall, duringReRead };
    // A failed re-read reaches the caller as the loader's own exception, whereas the mutation
    // state records the general text below.
    const std::string lookupChanged = "LocalHistorySessionException(history_lookup_changed)";
    const std::string recordedUnavailable = "Não foi possível atualizar as conversas.";
    // One scenario and its expected results: the mutation state, the caller's ending, whether a
    // retry is possible, and how often each of the two lists was read.
    struct Row {
        const char* name;
        bool serverFails;
        bool reReadFails;
        SessionChange change;
        std::string mutation;
        std::string caller;
        bool planKept;
        int loadsPerScope;
    };
    // A refused change reads no list. An accepted one reads both lists once, unless the session
    // changed during the server call. In the third row the server accepted but the reads failed,
    // so the failure is marked committed and its plan is kept for a retry.
    const Row rows[] = {
        {"accepted and re-read", false, false, SessionChange::none, "success", "ok", false, 1},
        {"refused", true, false, SessionChange::none, "failure http: " + networkText.toStdString(),
         networkText.toStdString(), false, 0},
        {"accepted, re-read failed", false, true, SessionChange::none, "failure refresh committed: " + recordedUnavailable,
         lookupChanged, true, 1},
        {"accepted after the session changed", false, false, SessionChange::duringServerCall, "none", "ok", false, 0},
        {"refused after the session changed", true, false, SessionChange::duringServerCall, "none",
         networkText.toStdString(), false, 0},
        {"re-read after the session changed", false, false, SessionChange::duringReRead, "none", "ok", false, 1},
        {"re-read failed after the session changed", false, true, SessionChange::duringReRead, "none", lookupChanged,
         false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new log for each row lets the check after the retry expect exactly one server call.
        source = std::make_shared<FakeLifecycleSource>();
        loader.loads.clear();
        loader.fail = row.reReadFails;
        // The loader already has c1 as archived before the change, so c1 can show up in the state
        // only if that list was really read and accepted.
        loader.lists[Scope::archived] = {direct(QStringLiteral("c1"), true)};
        repository = make();
        signIn();
        source->fail = row.serverFails;
        // The gate held is the one for the stage during which the session is to change, so the
        // launched change stops exactly there.
        source->gate.hold = row.change == SessionChange::duringServerCall;
        loader.gate.hold = row.change == SessionChange::duringReRead;

        const auto result = launch(repository->archive(QStringLiteral("c1")));
        clock.pump();
        if (row.change != SessionChange::none) {
            changeSession();
            source->gate.releaseAll();
            loader.gate.releaseAll();
            clock.pump();
        }

        EXPECT_EQ(endingOf(*result), row.caller);
        EXPECT_EQ(describe(repository->mutationState(QStringLiteral("c1"), DirectConversationOperation::archive)),
                  row.mutation);
        // However the change ended, no operation may stay marked as running.
        EXPECT_TRUE(state().mutating.empty());
        EXPECT_EQ(loader.loads[Scope::active], row.loadsPerScope);
        EXPECT_EQ(loader.loads[Scope::archived], row.loadsPerScope);
        const bool archivedShown = state().archived.find(QStringLiteral("c1")) != nullptr;
        EXPECT_EQ(archivedShown, row.change == SessionChange::none && !row.serverFails && !row.reReadFails)
            << "nothing is shown before the server accepted and the lists were re-read";

        // A retry re-reads without asking the server again, and only when a plan was kept.
        loader.fail = false;
        loader.gate.hold = false;
        const auto retry =
            launch(repository->retryMutationReconciliation(QStringLiteral("c1"), DirectConversationOperation::archive));
        clock.pump();
        EXPECT_EQ(endingOf(*retry), row.planKept ? "ok" : "No reconciliation is pending.");
        // The count is still one after the retry: it went to the loader alone. With no plan kept
        // it ended without any server call.
        EXPECT_EQ(source->calls.size(), 1u);
        if (row.planKept) {
            EXPECT_EQ(describe(repository->mutationState(QStringLiteral("c1"), DirectConversationOperation::archive)),
                      "success");
            EXPECT_NE(state().archived.find(QStringLiteral("c1")), nullptr);
        }
    }
}

// A list read while realtime events arrive may predate them: it is read again, three reads at most.
TEST_F(LifecycleRepositoryTest, ReReadInterruptedByEvents) {
    struct Row {
        int events;
        std::string caller;
        int loads;
        bool shown;
    };
    // With one event the first read is discarded and the second is taken, so two loads. With three
    // events every permitted read is overtaken, so the caller gets an error after the third and
    // the list stays unshown.
    const Row rows[] = {{1, "ok", 2, true}, {2, "ok", 3, true}, {3, "A conversa está a mudar rapidamente. Tente novamente.", 3, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.events);
        loader.loads.clear();
        loader.lists[Scope::active] = {direct(QStringLiteral("c1"))};
        repository = make();
        signIn();
        // Held after sign-in, so the first read to wait is the one launched here.
        loader.gate.hold = true;
        const auto result = launch(repository->fetchActive());
        clock.pump();
        for (int event = 1; event <= row.events; ++event) {
            // Each event has a fresh id and a higher revision, so none is dropped as a duplicate.
            // It concerns c9, which is not in the list: an event about another conversation also
            // makes the read outdated.
            userStateEvents.add(mutedEvent(QString::number(event), QStringLiteral("c9"), event));
            loader.gate.releaseOne();
            clock.pump();
        }
        loader.gate.hold = false;
        // Releases the read that no event overtook. After three events nothing is waiting any more
        // and this does nothing.
        loader.gate.releaseAll();
        clock.pump();

        EXPECT_EQ(endingOf(*result), row.caller);
        EXPECT_EQ(loader.loads[Scope::active], row.loads);
        EXPECT_EQ(state().active.find(QStringLiteral("c1")) != nullptr, row.shown);
        // A read that gave up leaves the list stale with an error recorded, but no longer loading.
        EXPECT_EQ(state().active.isStale, !row.shown);
        EXPECT_FALSE(state().active.isLoading);
        EXPECT_EQ(state().active.error.has_value(), !row.shown);
    }
}

// One timer for the earliest future expiry of a direct conversation, in either list.
TEST_F(LifecycleRepositoryTest, MuteExpiries) {
    struct Muted {
        const char* id;
        bool archived = false;
        bool isGroup = false;
        std::optional<int> minutes = std::nullopt;  // none: muted without expiry
    };
    // The expected delays start with the timer left by the last read, followed by those requested
    // while time advances. The ticks are the expected mute epoch.
    struct Row {
        const char* name;
        std::vector<Muted> muted;
        std::vector<std::int64_t> delays;
        int ticks;
    };
    // In the last row c2 expires after 30 minutes, 1,800,000 ms. When that timer fires, c1 with
    // its 120 minutes has 90 left, so the next delay is 5,400,000 ms. Two expiries at one instant
    // share a timer and give one tick.
    const Row rows[] = {
        {"expired already", {{"c1", false, false, -1}}, {}, 0},
        {"muted without expiry", {{"c1"}}, {}, 0},
        {"a group's expiry", {{"g1", false, true, 30}}, {}, 0},
        {"two at one instant", {{"c1", false, false, 60}, {"c2", false, false, 60}}, {3'600'000}, 1},
        {"earliest in the archived list", {{"c1", false, false, 120}, {"c2", true, false, 30}}, {1'800'000, 5'400'000}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loader.lists.clear();
        for (const Muted& m : row.muted) {
            std::optional<formatting::Instant> expiry;
            // Worked out per row from the current time, since every earlier row has moved the
            // clock on by three hours.
            if (m.minutes) expiry = at(clock, *m.minutes);
            loader.lists[m.archived ? Scope::archived : Scope::active].append(
                m.isGroup ? group(m.id, true, expiry) : direct(m.id, m.archived, false, true, expiry));
        }
        repository = make();
        signIn();
        readLists();
        // Each read schedules afresh (the earlier timer is cancelled): the last one counts.
        std::vector<std::int64_t> delays;
        if (!timers.delays.empty()) delays.push_back(timers.delays.back());
        // Emptied so that what is recorded from here on comes from timers set while the clock
        // advances.
        timers.delays.clear();
        const QString first = QString::fromLatin1(row.muted.front().id);
        const bool mutedBefore = repository->isEffectivelyMuted(first);

        // Goes beyond the longest expiry in the table, 120 minutes, so every timer in a row has
        // fired.
        clock.advance(std::chrono::hours(3));

        delays.insert(delays.end(), timers.delays.begin(), timers.delays.end());
        timers.delays.clear();
        EXPECT_EQ(delays, row.delays);
        EXPECT_EQ(state().muteEpoch, row.ticks);
        const bool unlimited = !row.muted.front().isGroup && !row.muted.front().minutes;
        EXPECT_EQ(repository->isEffectivelyMuted(first), unlimited);
        // An expired mute and a group's mute already count as not muted before time advances, even
        // though the group's expiry still lies 30 minutes ahead.
        EXPECT_EQ(mutedBefore, row.ticks > 0 || unlimited);
    }
}

TEST_F(LifecycleRepositoryTest, AMuteTimerFiringInALaterSessionPublishesNothing) {
    // Must be set before the list is read, because the choice between a real and an inert timer is
    // made when the timer is created.
    timers.ignoreCancel = true;
    repository = make();
    loader.lists[Scope::active] = {direct("c1", false, false, true, at(clock, 60))};
    signIn();
    launch(repository->fetchActive());
    clock.pump();
    ASSERT_EQ(timers.delays.size(), 1u);

    changeSession();
    int published = 0;
    QObject watching;  // goes before `published`: the repository outlives this test body
    QObject::connect(repository.get(), &state::ControllerBase::stateChanged, &watching, [&] { ++published; });
    // Passes the 60 minute expiry, so the old session's callback really runs. Had it been taken,
    // the epoch would have risen and a change would have been published.
    clock.advance(std::chrono::hours(2));
    EXPECT_EQ(published, 0);
    EXPECT_EQ(state().muteEpoch, 0);
}

// The server says only whether this user blocked the peer; the peer's block is known from events.
TEST_F(LifecycleRepositoryTest, BlockStatusMerging) {
    struct Row {
        const char* name;
        std::optional<Availability> known;
        bool blockedByMe;
        Availability expected;
    };
    // A server answer of blocked wins over whatever is known. An answer of not blocked clears the
    // user's own block but keeps the peer's, because the server's answer does not speak about the
    // peer.
    const Row rows[] = {
        {"nothing known, blocked", std::nullopt, true, Availability::pausedByCurrentUser},
        {"nothing known, not blocked", std::nullopt, false, Availability::available},
        {"peer blocked, not blocked by me", Availability::unavailable, false, Availability::unavailable},
        {"peer blocked, blocked by me", Availability::unavailable, true, Availability::pausedByCurrentUser},
        {"blocked by me, lifted", Availability::pausedByCurrentUser, false, Availability::available},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new repository per row has not seen the event id b0 or a revision for rui, so the same
        // event is applied each time.
        repository = make();
        signIn();
        if (row.known) {
            // Revision 0 is applied for a user never seen.
            blockEvents.add({QStringLiteral("b0"), QStringLiteral("rui"), *row.known, 0});
            ASSERT_EQ(state().blockStatuses.at(QStringLiteral("rui")), *row.known);
        }
        source->blockedByMe = row.blockedByMe;
        const auto read = launch(repository->fetchBlockStatus(QStringLiteral("rui")));
        clock.pump();
        ASSERT_EQ(endingOf(*read), "ok");
        // The merged value is both returned to the caller and published, and the two must agree.
        EXPECT_EQ(*read->value, row.expected);
        EXPECT_EQ(state().blockStatuses.at(QStringLiteral("rui")), row.expected);
    }
}

TEST_F(LifecycleRepositoryTest, ConnectionAvailabilityAndBlockEventOrder) {
    signIn();
    const QString rui = QStringLiteral("rui");
    blockEvents.add({QStringLiteral("b1"), rui, Availability::pausedByCurrentUser, 4});
    repository->applyConnectionAvailability(rui, Availability::unavailable);
    EXPECT_EQ(state().blockStatuses.at(rui), Availability::pausedByCurrentUser) << "the user's own block stays shown";

    struct Row {
        const char* name;
        DirectUserBlockEvent event;
        Availability expected;
    };
    // The rows build on each other in one repository, so their order matters. After b4 raised the
    // revision to 5, the last row brings revision 6, which is new enough, and is dropped for its
    // repeated id alone.
    const Row rows[] = {
        {"same revision", {QStringLiteral("b2"), rui, Availability::available, 4}, Availability::pausedByCurrentUser},
        {"older revision", {QStringLiteral("b3"), rui, Availability::available, 3}, Availability::pausedByCurrentUser},
        {"newer revision", {QStringLiteral("b4"), rui, Availability::unavailable, 5}, Availability::unavailable},
        {"seen event id", {QStringLiteral("b4"), rui, Availability::available, 6}, Availability::unavailable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        blockEvents.add(row.event);
        EXPECT_EQ(state().blockStatuses.at(rui), row.expected);
    }

    // A block event while the status is read makes the read start again: its answer may predate it.
    source->gate.hold = true;
    source->blockedByMe = false;
    const auto read = launch(repository->fetchBlockStatus(rui));
    clock.pump();
    // Revision 7 is above the last applied 5 and the id is new, so the event is applied while the
    // first read is still held.
    blockEvents.add({QStringLiteral("b5"), rui, Availability::available, 7});
    source->gate.hold = false;
    // The first read is released and its answer discarded. The gate no longer holds, so the second
    // read goes straight through.
    source->gate.releaseAll();
    clock.pump();
    EXPECT_EQ(endingOf(*read), "ok");
    EXPECT_EQ(source->calls, (std::vector<std::string>{"status rui", "status rui"}));
}

TEST_F(LifecycleRepositoryTest, StateEventRules) {
    struct Row {
        const char* name;
        std::optional<DirectConversationUserStateEvent> first;
        DirectConversationUserStateEvent next;
        bool mutedAfter;
    };
    const DirectConversationPreferences unmuted(false, false, false);
    const auto unmute = [&](const char* id, std::int64_t revision) {
        return stateEvent(QString::fromLatin1(id), "c1", revision, Action::unmuted, unmuted);
    };
    // Where a first event exists it mutes c1 at revision 2, and mutedAfter tells whether the next
    // one got through. In the last row the action says unmuted but the preferences say muted, and
    // c1 stays muted: the action is not followed by itself.
    const Row rows[] = {
        {"revision 0 is never applied", std::nullopt, mutedEvent("e1", "c1", 0), false},
        {"newer revision", mutedEvent("e1", "c1", 2), unmute("e2", 3), false},
        {"same revision", mutedEvent("e1", "c1", 2), unmute("e2", 2), true},
        {"seen event id", mutedEvent("e1", "c1", 2), unmute("e1", 3), true},
        {"preferences that contradict the action",
         mutedEvent("e1", "c1", 2),
         stateEvent("e2", "c1", 3, Action::unmuted, {false, false, true}),
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loader.lists[Scope::active] = {direct("c1")};
        repository = make();
        signIn();
        launch(repository->fetchActive());
        clock.pump();
        loader.gate.hold = true;  // the lists show the events' patches, not a re-read
        if (row.first) userStateEvents.add(*row.first);
        userStateEvents.add(row.next);
        // Checked without pumping, since the patch is applied while the event is being delivered.
        EXPECT_EQ(state().active.find("c1")->isMuted(), row.mutedAfter);
        loader.gate.hold = false;
        loader.gate.releaseAll();
        clock.pump();
    }
}

TEST_F(LifecycleRepositoryTest, ArchiveEventMovesTheConversationAndReReadsBothLists) {
    loader.lists[Scope::active] = {direct("c0"), direct("c1", false, true, true)};
    loader.lists[Scope::archived] = {direct("c2", true)};
    signIn();
    readLists();
    // With the reads held, the checks below see the event's own patch. A finished read would
    // replace it with the loader's lists, where c1 is still active.
    loader.gate.hold = true;
    loader.loads.clear();

    userStateEvents.add(stateEvent("e1", "c1", 1, Action::archived, {true, false, true}));

    // The moved conversation goes to the front, ahead of c2, and takes its flags from the event:
    // it was pinned before and no longer is.
    ASSERT_EQ(state().archived.items.size(), 2);
    const ConversationSummary& moved = state().archived.items.front();
    EXPECT_EQ(moved.id(), "c1");
    EXPECT_TRUE(moved.isArchived());
    EXPECT_FALSE(moved.isPinned());
    EXPECT_TRUE(moved.isMuted());
    EXPECT_EQ(state().active.find("c1"), nullptr);
    EXPECT_TRUE(state().active.isStale && state().archived.isStale);
    // Loads are counted on entry, so both reads were started by the event itself even though
    // neither has been answered.
    EXPECT_EQ(loader.loads[Scope::active], 1);
    EXPECT_EQ(loader.loads[Scope::archived], 1);
}

TEST_F(LifecycleRepositoryTest, OneChangeAtATimePerConversation) {
    signIn();
    source->gate.hold = true;
    const auto first = launch(repository->mute("c1", DirectConversationMuteDuration::oneHour));
    const auto second = launch(repository->unpin("c1"));
    const auto beside = launch(repository->pin("c2"));
    clock.pump();
    // The unpin of c1 waits for the mute of the same conversation, while the pin of c2 goes out
    // beside it.
    EXPECT_EQ(source->calls, (std::vector<std::string>{"mute c1 1_hour", "pin c2"}));
    // A change that is still waiting its turn is not listed as running.
    EXPECT_EQ(state().mutating.at("c1"), std::set{DirectConversationOperation::mute});

    source->gate.hold = false;
    // Lets the oldest call go, the mute of c1. The gate is open by now, so the waiting unpin is
    // sent and answered within the next pump, while the pin of c2 stays held.
    source->gate.releaseOne();
    clock.pump();
    EXPECT_EQ(endingOf(*first), "ok");
    EXPECT_EQ(source->calls, (std::vector<std::string>{"mute c1 1_hour", "pin c2", "unpin c1"}));
    source->gate.releaseAll();
    clock.pump();
    EXPECT_EQ(endingOf(*second), "ok");
    EXPECT_EQ(endingOf(*beside), "ok");
    EXPECT_TRUE(state().mutating.empty());
}

TEST_F(LifecycleRepositoryTest, ChangesRefusedBeforeTheServer) {
    loader.lists[Scope::active] = {group("g1")};
    loader.lists[Scope::archived] = {direct("c1", true)};
    signIn();
    readLists();
    struct Row {
        const char* name;
        // Kept as a function because a task made while the table is built would start before its
        // row's log was cleared.
        std::function<QCoro::Task<void>()> change;
        std::string caller;
        std::vector<std::string> calls;
    };
    // A refused change leaves the log empty. A conversation found in neither list is not refused:
    // its type is unknown here, so the server is asked.
    const Row rows[] = {
        {"pin of an archived conversation", [&] { return repository->pin("c1"); },
         "Desarquive a conversa antes de a fixar.", {}},
        {"archive of a group", [&] { return repository->archive("g1"); },
         "Esta operação está disponível apenas em conversas individuais.", {}},
        {"archive of an unknown conversation", [&] { return repository->archive("c9"); }, "ok", {"archive c9"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        source->calls.clear();
        const auto result = launch(row.change());
        clock.pump();
        EXPECT_EQ(endingOf(*result), row.caller);
        EXPECT_EQ(source->calls, row.calls);
    }
    const auto pinned = launch(repository->pin("c1"));
    clock.pump();
    // Must hold before the rethrow, which needs a stored exception. An exception of another type
    // would pass the catch below and fail the test.
    ASSERT_TRUE(pinned->failed());
    try {
        std::rethrow_exception(pinned->error);
    } catch (const DirectConversationException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("CONVERSATION_ARCHIVED"));
        EXPECT_EQ(error.statusCode(), 409);
    }
}

// Event ids are remembered first in, first out: after 256 newer ones the oldest is forgotten.
TEST_F(LifecycleRepositoryTest, RemembersTheLast256EventIds) {
    // These ids differ from the numeric ones used below, so x and y have no revision yet and their
    // events can be rejected for the event id alone.
    loader.lists[Scope::active] = {direct("x"), direct("y")};
    signIn();
    launch(repository->fetchActive());
    clock.pump();
    loader.gate.hold = true;
    // 257 events, one more than is remembered, so id 0 drops out and 1 to 256 stay. Each one names
    // its own conversation, which keeps revisions out of the matter.
    for (int id = 0; id <= 256; ++id) userStateEvents.add(mutedEvent(QString::number(id), QString::number(id), 1));

    userStateEvents.add(mutedEvent("0", "x", 1));    // forgotten: applied
    userStateEvents.add(mutedEvent("256", "y", 1));  // remembered: ignored
    EXPECT_TRUE(state().active.find("x")->isMuted());
    EXPECT_FALSE(state().active.find("y")->isMuted());
}

TEST_F(LifecycleRepositoryTest, SessionBinding) {
    loader.lists[Scope::active] = {direct("c1")};
    signIn();
    launch(repository->fetchActive());
    clock.pump();
    int published = 0;
    QObject watching;  // goes before `published`: the repository outlives this test body
    QObject::connect(repository.get(), &state::ControllerBase::stateChanged, &watching, [&] { ++published; });

    // Starting the session already running, or one with a blank user, is ignored: nothing is
    // published and the list stays.
    repository->startSession(user);
    repository->startSession(QStringLiteral("   "));
    EXPECT_EQ(published, 0);
    EXPECT_EQ(state().active.items.size(), 1);

    // A re-read answered after the session changed changes nothing.
    loader.gate.hold = true;
    const auto late = launch(repository->fetchActive());
    clock.pump();
    repository->startSession(QStringLiteral("rui"));
    // Changed while the old read is held, so that read answers with c2. Had the new session
    // accepted it, c2 would appear in the list checked below.
    loader.lists[Scope::active] = {direct("c2")};
    loader.gate.releaseAll();
    clock.pump();
    EXPECT_EQ(endingOf(*late), "ok");
    EXPECT_TRUE(state().active.items.isEmpty());
    EXPECT_TRUE(state().active.isStale);

    // Once disposed, events and reconnections do nothing and a second dispose is harmless.
    repository->dispose();
    repository->dispose();
    loader.gate.hold = false;
    loader.loads.clear();
    published = 0;
    connections.add({});
    userStateEvents.add(mutedEvent("e1", "c2", 1));
    clock.pump();
    EXPECT_EQ(published, 0);
    EXPECT_TRUE(loader.loads.empty());
}

TEST_F(LifecycleRepositoryTest, ReconnectionReReadsTheArchivedListOnlyOnceAskedFor) {
    signIn();
    connections.add({});
    clock.pump();
    // Signing in reads nothing by itself, so the single load comes from the reconnection. The map
    // must have no entry at all for the archived list.
    EXPECT_EQ(loader.loads, (std::map<Scope, int>{{Scope::active, 1}}));
    launch(repository->fetchArchived());
    clock.pump();
    connections.add({});
    clock.pump();
    // The archived list was read once on request and once more on the second reconnection, which
    // also brings the active list to two.
    EXPECT_EQ(loader.loads, (std::map<Scope, int>{{Scope::active, 2}, {Scope::archived, 2}}));
}

}  // namespace
}  // namespace trivalo::conversations
