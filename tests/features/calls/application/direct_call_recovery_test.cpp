// The call controller's authoritative reads, recovery requests (scopes, coalescing, idle retries),
// the ringing poll, the recovery conditions and the check after a lost endpoint lease.

#include "direct_call_controller_fixture.h"

#include <gtest/gtest.h>

namespace trivalo::calls::testing {
namespace {

using Kind = DirectCallErrorKind;
using Result = DirectCallRevalidationResult;
using Status = DirectCallStatus;
using Trigger = DirectCallRecoveryTrigger;

// Drives a controller through a fake clock and a fake repository. A test starts a coroutine and
// keeps its outcome through `watch`, pumps the clock so that queued work runs, then answers or
// fails the read waiting in `repository->reads` and checks the published state. `buildReady`
// already costs one read, so `readsSent` starts at 1 after it. Table tests call `TearDown` and
// build again for each row, so a retired call id or a spent poll budget does not leak into the
// next one.
class DirectCallRecoveryTest : public DirectCallControllerTest {
public:
    // Reads sent while `time` passes on the clock, each answered with `answer`.
    int readsAnsweredDuring(std::chrono::milliseconds time, const std::optional<DirectCallSession>& answer) {
        // Moves in steps of 100 ms, so poll times are seen to that precision and a time that is no
        // multiple is rounded up: 250 ms would run three steps. A read already waiting when the
        // method is called is counted in the first step.
        int count = 0;
        for (auto left = time; left > 0ms; left -= 100ms) {
            clock.advance(100ms);
            clock.pump();
            // Loops until the queue is empty, because an answer may itself release another read,
            // and a read left waiting would hold back the poll that should follow it.
            while (!repository->reads.empty()) {
                ++count;
                answerRead(answer);
            }
        }
        return count;
    }

    // Targets of the pointers given to `askLeaseLoss`. As members they outlive a test body that an
    // ASSERT leaves while the question is still open.
    bool lastLeaseLossAnswer = false;
    bool leaseLossAnswered = false;
    // Static, with the call taken by value, so the coroutine frame owns its copy and needs neither
    // the fixture nor the caller's temporary. The task starts eagerly and its result may be
    // discarded. `answer` is written before `answered`, so once `answered` is true the other flag
    // holds the reply to this question.
    static QCoro::Task<void> askLeaseLoss(DirectCallController* controller, DirectCallSession call, bool* answered,
                                          bool* answer) {
        *answer = co_await controller->reconcileEndpointLeaseLoss(std::move(call));
        *answered = true;
    }
};

// ---- The authoritative read ----------------------------------------------------------------------

TEST_F(DirectCallRecoveryTest, InitializeReadsOnceAndShowsRestoringMeanwhile) {
    // Two overlapping calls must share one read and both finish with its result. Until the answer
    // arrives there is no snapshot, and the state shows the restoring operation.
    build();
    const auto first = watch(controller->initialize());
    const auto second = watch(controller->initialize());
    clock.pump();
    EXPECT_EQ(repository->readsSent, 1);
    EXPECT_TRUE(state().restoring);
    EXPECT_EQ(state().operation, DirectCallOperation::restoring);
    EXPECT_FALSE(controller->hasAuthoritativeSnapshot());

    answerRead(incoming());
    EXPECT_EQ(first->value, Result::applied);
    EXPECT_EQ(second->value, Result::applied);
    EXPECT_FALSE(state().restoring);
    EXPECT_FALSE(state().operation);
    EXPECT_EQ(state().call, incoming());
    EXPECT_TRUE(controller->hasAuthoritativeSnapshot());

    // Once a snapshot exists, initializing again reports `applied` from what is already known, so
    // the read count stays at 1.
    const auto third = watch(controller->initialize());
    clock.pump();
    EXPECT_EQ(third->value, Result::applied);
    EXPECT_EQ(repository->readsSent, 1);
}

TEST_F(DirectCallRecoveryTest, AReadThatFindsNothingDropsTheCallWithoutEndingIt) {
    // Revision 2 is the record on screen. The read finds no call, so the controller clears it and
    // remembers the id as retired.
    buildReady(incoming(Status::accepted, 2));
    const auto result = watch(controller->revalidateActiveCall());
    clock.pump();
    answerRead(std::nullopt);
    EXPECT_EQ(result->value, Result::applied);
    EXPECT_FALSE(state().call);
    EXPECT_FALSE(state().lastTerminalCall) << "a dropped call is not an ended one";
    EXPECT_EQ(controller->retiredCallId(), kCallA);

    const auto published = states.size();
    // Revision 3 is newer than the dropped revision 2, so it is the retired id, not the revision,
    // that keeps this event from bringing the call back.
    sendUpdated(eventOf(incoming(Status::accepted, 3)));
    EXPECT_EQ(states.size(), published) << "a late event of the dropped call is ignored";
}

TEST_F(DirectCallRecoveryTest, AStrictReadInsistsOnTheCurrentCall) {
    buildReady(incoming(Status::accepted, 2));
    const auto result = watch(controller->revalidateActiveCall());
    clock.pump();
    // The answer is a valid call with another id. A strict read reports that as an error instead
    // of switching calls, and the accepted call stays in place.
    answerRead(makeCall({.callId = kCallB, .caller = kOtherPeer, .callee = kMe}));
    const auto failure = callError(result->error);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Kind::invalidResponse);
    EXPECT_EQ(failure->message(), "Authoritative active call changed unexpectedly.");
    EXPECT_EQ(state().error, failure);
    EXPECT_EQ(state().call, incoming(Status::accepted, 2));
}

// The two entry points differ in how they report the same kind of trouble: `revalidateActiveCall`
// ends with an error, while `restoreActiveCall` returns `failed`. Both leave the failure in the
// state.
TEST_F(DirectCallRecoveryTest, AFailedReadIsRecordedAndOnlyTheStrictOneFails) {
    buildReady(incoming(Status::accepted, 2));
    const auto strict = watch(controller->revalidateActiveCall());
    clock.pump();
    failRead(Kind::authentication, "Unauthorized");
    EXPECT_EQ(callError(strict->error)->kind(), Kind::authentication);

    const auto lenient = watch(controller->restoreActiveCall());
    clock.pump();
    // Checked while the second read is still unanswered, so it is the start of the read, not its
    // success, that clears the authentication error.
    EXPECT_FALSE(state().error) << "a new read clears the error";
    failRead(Kind::network);
    EXPECT_EQ(lenient->value, Result::failed);
    EXPECT_EQ(state().error->kind(), Kind::network);
}

// A start in flight without a call yet: its own answer is the picture, so a read now is
// superseded before anything is sent.
TEST_F(DirectCallRecoveryTest, AReadDuringAnUnboundStartSendsNothing) {
    buildReady();
    controller->startVoiceCall(kPeer);
    clock.pump();
    const auto result = watch(controller->revalidateActiveCall());
    clock.pump();
    EXPECT_EQ(result->value, Result::superseded);
    // The one read counted here belongs to `buildReady`. The superseded request added none, and
    // the pending post then supplies the call.
    EXPECT_EQ(repository->readsSent, 1);
    answerPost(outgoing());
    EXPECT_EQ(state().call, outgoing());
}

// The flag for media on this device decides when it is set: false hides the call, true shows it.
// Without the flag, a ringing call is shown to the callee but hidden from the caller.
TEST_F(DirectCallRecoveryTest, ADeviceScopedCallWithoutMediaHereIsNotShown) {
    struct Case {
        const char* name;
        DirectCallSession answer;
        bool shown;
    };
    // Builds both directions from one flag. The call id is not set, so the answer and the later
    // event refer to the same call.
    const auto scoped = [](Status status, std::optional<bool> here, bool meCaller) {
        return makeCall({.caller = meCaller ? kMe : kPeer, .callee = meCaller ? kPeer : kMe, .status = status,
                         .revision = 2, .deviceScoped = true, .mediaOnThisDevice = here});
    };
    const Case cases[] = {
        {"accepted, media elsewhere", scoped(Status::accepted, false, false), false},
        {"accepted, media here", scoped(Status::accepted, true, false), true},
        {"ringing for me, no flag", scoped(Status::ringing, std::nullopt, false), true},
        {"ringing for me, media elsewhere", scoped(Status::ringing, false, false), false},
        {"my outgoing, no flag", scoped(Status::ringing, std::nullopt, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        buildReady(c.answer);
        EXPECT_EQ(state().call.has_value(), c.shown);
        if (!c.shown) {
            const auto published = states.size();
            // The event carries no media flag. For the row "ringing for me, media elsewhere" it
            // therefore has the same form as the row that is shown, and it must still be ignored
            // because the first read hid that id.
            sendUpdated(eventOf(scoped(c.answer.status, std::nullopt, c.answer.isCaller(kMe))));
            EXPECT_EQ(states.size(), published) << "its id is ignored from now on";
        }
    }
}

TEST_F(DirectCallRecoveryTest, AReadAfterTheSessionEndedIsSupersededAtOnce) {
    buildReady(incoming());
    // With the session no longer current, both the direct read and the recovery must finish as
    // `superseded` without reaching the repository, even though a call is still held.
    sessionCurrent = false;
    const auto read = watch(controller->revalidateActiveCall());
    const auto recovery = watch(controller->recoverActiveCall(Trigger::ringingQuiet));
    clock.pump();
    EXPECT_EQ(read->value, Result::superseded);
    EXPECT_EQ(recovery->value, Result::superseded);
    EXPECT_EQ(repository->readsSent, 1);
}

// ---- Recovery requests ---------------------------------------------------------------------------

TEST_F(DirectCallRecoveryTest, TriggersForTheSameCallJoinOneRequest) {
    // With a call current, triggers of different kinds fall into the same scope, that of the call,
    // which is why `deviceOwnership` can join `ringingQuiet` here.
    buildReady(incoming(Status::accepted, 2));
    const auto first = watch(controller->recoverActiveCall(Trigger::ringingQuiet));
    const auto second = watch(controller->recoverActiveCall(Trigger::ringingQuiet));
    const auto ownership = watch(controller->recoverActiveCall(Trigger::deviceOwnership));
    clock.pump();
    EXPECT_EQ(repository->reads.size(), 1u);
    answerRead(incoming(Status::accepted, 2));
    // Triggers joined while the request was waiting to run: the pass that saw them is enough, so
    // the request ends with one read.
    EXPECT_EQ(first->value, Result::applied);
    EXPECT_EQ(second->value, Result::applied);
    EXPECT_EQ(ownership->value, Result::applied);
    // One read from `buildReady` plus one shared by the three triggers.
    EXPECT_EQ(repository->readsSent, 2);
}

TEST_F(DirectCallRecoveryTest, ATriggerJoiningDuringTheReadCausesOneMorePass) {
    buildReady(incoming(Status::accepted, 2));
    const auto first = watch(controller->recoverActiveCall(Trigger::actionConflict));
    clock.pump();
    ASSERT_EQ(repository->reads.size(), 1u);
    // Joins after the read was sent, so the answer on its way may describe a time before this
    // trigger. The request has to go round again before either caller is told `applied`.
    const auto joined = watch(controller->recoverActiveCall(Trigger::namespaceAuthenticated));
    answerRead(incoming(Status::accepted, 2));
    // The first caller waits for the extra pass too, since both share one request and one outcome.
    EXPECT_FALSE(first->done);
    ASSERT_EQ(repository->reads.size(), 1u) << "the joined trigger gets a read of its own";
    answerRead(incoming(Status::accepted, 2));
    EXPECT_EQ(first->value, Result::applied);
    EXPECT_EQ(joined->value, Result::applied);
}

TEST_F(DirectCallRecoveryTest, WithoutACallOnlyDiscoveryTriggersRead) {
    // These triggers concern a call that is already known. With a snapshot that says there is
    // none, they end as `superseded` without a read.
    const Trigger noCallTriggers[] = {Trigger::ringingQuiet, Trigger::actionConflict, Trigger::actionUncertain,
                                      Trigger::endpointLeaseLost, Trigger::endpointRecovery};
    buildReady();
    for (const auto trigger : noCallTriggers) {
        SCOPED_TRACE(toName(trigger).toStdString());
        const auto result = watch(controller->recoverActiveCall(trigger));
        clock.pump();
        EXPECT_EQ(result->value, Result::superseded);
        EXPECT_TRUE(repository->reads.empty());
    }
    for (const auto trigger : {Trigger::foreground, Trigger::namespaceAuthenticated, Trigger::deviceOwnership}) {
        SCOPED_TRACE(toName(trigger).toStdString());
        const auto result = watch(controller->recoverActiveCall(trigger));
        clock.pump();
        ASSERT_EQ(repository->reads.size(), 1u);
        // Answering with no call keeps the next trigger in the loop in the same starting position,
        // where discovery is still needed.
        answerRead(std::nullopt);
        EXPECT_EQ(result->value, Result::applied);
    }
}

TEST_F(DirectCallRecoveryTest, BeforeAnyPictureARecoveryTakesTheFirstOne) {
    build();
    controller->initialize();
    clock.pump();
    // The failed first read leaves the controller without a snapshot. In that state even
    // `endpointRecovery`, which is superseded when a snapshot shows no call, has to read.
    failRead(Kind::network);
    const auto result = watch(controller->recoverActiveCall(Trigger::endpointRecovery));
    clock.pump();
    ASSERT_EQ(repository->reads.size(), 1u);
    answerRead(incoming());
    EXPECT_EQ(result->value, Result::applied);
    EXPECT_EQ(state().call, incoming());
}

// A request of another scope retires the running one: its callers learn it was superseded.
TEST_F(DirectCallRecoveryTest, ANewScopeSupersedesTheWaitingRequest) {
    buildReady();
    const auto discovery = watch(controller->recoverActiveCall(Trigger::foreground));
    // The invitation changes the scope from discovery to a particular call while the discovery
    // request is still queued. Its read is sent all the same, and stays unanswered until the
    // second request has taken over.
    sendInvited(eventOf(incoming()));  // before the discovery ran: now a call is current
    ASSERT_EQ(repository->reads.size(), 1u);
    const auto forCall = watch(controller->recoverActiveCall(Trigger::ringingQuiet));
    clock.pump();
    EXPECT_EQ(discovery->value, Result::superseded);
    // The discovery's read was made for the old picture and is dropped; the call's read follows.
    repository->takeRead()->answer.complete(std::nullopt);
    // The old read was answered with no call, which would have removed the invited call had it
    // been applied. Running the queue now lets the newer request send its own read.
    clock.pump();
    ASSERT_EQ(repository->reads.size(), 1u);
    answerRead(incoming());
    EXPECT_EQ(forCall->value, Result::applied);
}

TEST_F(DirectCallRecoveryTest, ARecoveryWaitsForTheRunningOperation) {
    buildReady(incoming());
    controller->accept();
    clock.pump();
    const auto result = watch(controller->recoverActiveCall(Trigger::actionConflict));
    // Ten seconds also spans two ringing poll periods, so the empty queue shows that neither the
    // recovery nor the poll reads during the accept.
    clock.advance(10s);
    EXPECT_TRUE(repository->reads.empty()) << "no read while the accept runs";
    answerPost(incoming(Status::accepted, 2));
    // The answer to the accept releases the waiting recovery without further clock time.
    ASSERT_EQ(repository->reads.size(), 1u);
    answerRead(incoming(Status::accepted, 2));
    EXPECT_EQ(result->value, Result::applied);
}

// ---- Idle retries --------------------------------------------------------------------------------

class DirectCallIdleRetryTest : public DirectCallRecoveryTest {
public:
    // Starts without a call, so no ringing poll mixes with the retries. Authentication has to be
    // switched on because a retry depends on it; foreground and network keep their starting
    // values, which already permit one.
    void SetUp() override {
        buildReady();
        controller->setRecoveryAuthenticated(true);
    }
};

TEST_F(DirectCallIdleRetryTest, ADiscoveryFailingOnTheNetworkIsRetriedAfterOneThenThreeSeconds) {
    const auto result = watch(controller->recoverActiveCall(Trigger::foreground));
    clock.pump();
    // Each delay counts from the failure before it: reads go out at 0 s, 1 s and 4 s. The checks 1
    // ms before and at each limit pin the exact delay.
    failRead(Kind::network);
    clock.advance(999ms);
    EXPECT_TRUE(repository->reads.empty());
    clock.advance(1ms);
    ASSERT_EQ(repository->reads.size(), 1u) << "first retry after 1 s";
    failRead(Kind::network);
    clock.advance(2999ms);
    EXPECT_TRUE(repository->reads.empty());
    clock.advance(1ms);
    ASSERT_EQ(repository->reads.size(), 1u) << "second retry after 3 s";
    failRead(Kind::network);
    // The third failure uses up the retries, so the caller gets `failed` and a further minute
    // brings neither a read nor a timer.
    EXPECT_EQ(result->value, Result::failed);
    clock.advance(60s);
    EXPECT_TRUE(repository->reads.empty());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(DirectCallIdleRetryTest, AWaitingRetryIsDroppedByWhatChangesThePicture) {
    struct Case {
        const char* name;
        std::function<void(DirectCallIdleRetryTest&)> change;
    };
    // Each change is made while the 1 s retry is waiting. The caller must then learn `superseded`,
    // not `failed`, since its request was overtaken and did not run out of retries.
    const Case cases[] = {
        {"a call event", [](DirectCallIdleRetryTest& t) { t.sendInvited(eventOf(incoming())); }},
        {"leaving the foreground", [](DirectCallIdleRetryTest& t) { t.controller->setRecoveryForeground(false); }},
        {"losing the namespace", [](DirectCallIdleRetryTest& t) { t.controller->setRecoveryAuthenticated(false); }},
        {"losing the network", [](DirectCallIdleRetryTest& t) { t.controller->setRecoveryNetworkAvailable(false); }},
        {"an operation", [](DirectCallIdleRetryTest& t) { t.controller->startVoiceCall(kPeer); }},
        {"disposal", [](DirectCallIdleRetryTest& t) { t.controller->dispose(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const auto result = watch(controller->recoverActiveCall(Trigger::namespaceAuthenticated));
        clock.pump();
        failRead(Kind::network);
        c.change(*this);
        clock.pump();
        EXPECT_EQ(result->value, Result::superseded);
        // Taken after the change has settled, so that what follows counts reads sent later.
        const int before = repository->readsSent;
        clock.advance(4s);  // past both retries, short of a ringing poll
        EXPECT_EQ(repository->readsSent, before) << "no retry";
        // The timer check is limited to disposal, because after other changes, such as an
        // invitation, the live controller may rightly hold timers.
        if (!controller->isDisposed()) continue;
        EXPECT_EQ(clock.pendingTimerCount(), 0u) << "disposal leaves no timer behind";
    }
}

TEST_F(DirectCallIdleRetryTest, OnlyANetworkFailureWithEveryConditionMetIsRetried) {
    struct Case {
        const char* name;
        bool authenticated;
        Kind failure;
    };
    const Case cases[] = {
        {"namespace not authenticated", false, Kind::network},
        {"server failure", true, Kind::unknown},
        {"authentication failure", true, Kind::authentication},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Overrides the value from `SetUp` before the request starts, so the first row fails on
        // the network with one condition missing, and the others fail for a reason that does not
        // qualify.
        controller->setRecoveryAuthenticated(c.authenticated);
        const auto result = watch(controller->recoverActiveCall(Trigger::foreground));
        clock.pump();
        failRead(c.failure);
        EXPECT_EQ(result->value, Result::failed);
        // Longer than both delays together, 1 s + 3 s, so a retry wrongly scheduled would show up.
        clock.advance(5s);
        EXPECT_TRUE(repository->reads.empty());
    }
}

// ---- The ringing poll ----------------------------------------------------------------------------

TEST_F(DirectCallRecoveryTest, ARingingCallIsPolledEveryFiveSecondsEightTimesInTheForeground) {
    buildReady(outgoing());
    clock.advance(4900ms);
    EXPECT_TRUE(repository->reads.empty());
    // Polls fall at 5, 10, 15 s and so on. This span runs from 4.9 s to 9.9 s and catches the one
    // at 5 s; the next runs to 69.9 s and catches those at 10 to 40 s, seven more, for a budget of
    // eight.
    EXPECT_EQ(readsAnsweredDuring(5s, outgoing()), 1);
    EXPECT_EQ(readsAnsweredDuring(60s, outgoing()), 7);
    EXPECT_EQ(clock.pendingTimerCount(), 0u) << "the budget is spent";
}

TEST_F(DirectCallRecoveryTest, InTheBackgroundOnlyTheCallerPollsFromTheEndOfTheRingingWindow) {
    struct Case {
        const char* name;
        DirectCallSession call;
        bool backgroundPoll;
        int expectedReads;
    };
    // Rang from the clock's start for 30 s; the background starts at once.
    const Case cases[] = {
        {"caller", outgoing(), true, 8},
        {"callee", incoming(), true, 0},
        {"caller, background polls off", outgoing(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        buildReady(c.call, {.backgroundRingingPoll = c.backgroundPoll});
        // Going to the background right after the build replaces the foreground rhythm, so no poll
        // comes at 5 s.
        controller->setRecoveryForeground(false);
        if (c.expectedReads == 0) {
            EXPECT_EQ(readsAnsweredDuring(120s, c.call), 0);
            continue;
        }
        // The window of 30 s plus 1 s puts the first poll at 31 s. These spans end at 30.9, 31.1,
        // 35.9 and 36.1 s, closing tightly around the polls at 31 and 36 s. The last span holds
        // the six from 41 to 66 s, again eight in all.
        EXPECT_EQ(readsAnsweredDuring(30900ms, c.call), 0);
        EXPECT_EQ(readsAnsweredDuring(200ms, c.call), 1) << "first poll 1 s after the ringing window";
        EXPECT_EQ(readsAnsweredDuring(4800ms, c.call), 0);
        EXPECT_EQ(readsAnsweredDuring(200ms, c.call), 1) << "then every 5 s";
        EXPECT_EQ(readsAnsweredDuring(120s, c.call), 6);
    }
}

// The first background poll waits for what is left of the ringing window, never less than
// nothing and never more than the whole window (a clock ahead of the server's), plus 1 s.
TEST_F(DirectCallRecoveryTest, TheFirstBackgroundPollWaitsForTheRestOfTheRingingWindow) {
    struct Case {
        const char* name;
        std::int64_t ringingAt;  // seconds from now
        std::int64_t window;
        std::chrono::milliseconds firstPoll;
    };
    const Case cases[] = {
        {"window just begun", 0, 30, 31s},
        {"ten seconds in", -10, 30, 21s},
        {"window over", -40, 30, 1s},
        {"ringing from the future", 20, 30, 31s},
        {"empty window", 0, 0, 1s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // The clock runs on from row to row, while `ringingAt` is given in seconds from the
        // clock's default start. Adding the time already passed makes each row relative to its own
        // beginning.
        const std::int64_t now = FakeClock::defaultStart().secsTo(clock.now());
        const auto call = makeCall({.ringingAt = now + c.ringingAt, .ringWindow = c.window});
        buildReady(call);
        controller->setRecoveryForeground(false);
        const auto start = clock.now();
        // The read is left unanswered, as its arrival time is all that matters. The limit of 60 s
        // ends the loop if no poll comes, and the comparison below then fails. For "ten seconds
        // in" it stops at 30 - 10 + 1 = 21 s; for "ringing from the future" the 50 s left are cut
        // to 30, giving 31 s.
        while (repository->reads.empty() && start.msecsTo(clock.now()) < 60000) {
            clock.advance(100ms);
            clock.pump();
        }
        EXPECT_EQ(std::chrono::milliseconds(start.msecsTo(clock.now())), c.firstPoll);
    }
}

TEST_F(DirectCallRecoveryTest, AnInvalidAnswerStopsTheRingingPollUntilAReadSucceeds) {
    buildReady(outgoing());
    EXPECT_EQ(readsAnsweredDuring(5s, outgoing()), 1);
    Json broken = eventOf(outgoing(DirectCallStatus::ringing, 2));
    // A blank event id makes an otherwise well-formed event invalid.
    broken["eventId"] = " ";
    sendUpdated(broken);
    ASSERT_EQ(state().error->kind(), Kind::invalidResponse);
    // Six poll periods pass in silence. Just one of the eight polls was used before, so a spent
    // budget cannot explain it.
    EXPECT_EQ(readsAnsweredDuring(30s, outgoing()), 0);

    const auto read = watch(controller->revalidateActiveCall());
    clock.pump();
    answerRead(outgoing());
    EXPECT_EQ(read->value, Result::applied);
    EXPECT_EQ(readsAnsweredDuring(5s, outgoing()), 1) << "a successful read resumes the poll";
}

// ---- Lost endpoint lease -------------------------------------------------------------------------

TEST_F(DirectCallRecoveryTest, ALostLeaseIsConfirmedOnlyByARecoveryThatFindsTheCallOver) {
    struct Case {
        const char* name;
        std::optional<DirectCallSession> answer;
        bool confirmed;
    };
    const Case cases[] = {
        {"no active call", std::nullopt, true},
        {"ended", incoming(Status::ended, 3), true},
        {"still accepted", incoming(Status::accepted, 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        buildReady(incoming(Status::accepted, 2));
        // Reset for each row, or the flag from the row before would satisfy the check below.
        leaseLossAnswered = false;
        askLeaseLoss(controller.get(), incoming(Status::accepted, 2), &leaseLossAnswered, &lastLeaseLossAnswer);
        clock.pump();
        ASSERT_EQ(repository->reads.size(), 1u);
        answerRead(c.answer);
        ASSERT_TRUE(leaseLossAnswered);
        EXPECT_EQ(lastLeaseLossAnswer, c.confirmed);
    }
}

TEST_F(DirectCallRecoveryTest, ALostLeaseOfAnotherRecordIsAnsweredWithoutARead) {
    buildReady(incoming(Status::accepted, 3));
    // Asks about revision 2 while revision 3 is current. The question is out of date, so the reply
    // is false at once and the current call is left to itself.
    askLeaseLoss(controller.get(), incoming(Status::accepted, 2), &leaseLossAnswered, &lastLeaseLossAnswer);
    clock.pump();
    EXPECT_TRUE(leaseLossAnswered);
    EXPECT_FALSE(lastLeaseLossAnswer) << "not the current record";

    sendUpdated(eventOf(incoming(Status::ended, 4)));
    leaseLossAnswered = false;
    // The record asked about, revision 3, has since been replaced by the ended revision 4. That
    // already settles the matter, so the reply is true without asking the server.
    askLeaseLoss(controller.get(), incoming(Status::accepted, 3), &leaseLossAnswered, &lastLeaseLossAnswer);
    clock.pump();
    EXPECT_TRUE(leaseLossAnswered);
    EXPECT_TRUE(lastLeaseLossAnswer) << "a newer terminal record confirms it";
    // Covers both questions: neither left a read waiting.
    EXPECT_TRUE(repository->reads.empty());
}

}  // namespace
}  // namespace trivalo::calls::testing
