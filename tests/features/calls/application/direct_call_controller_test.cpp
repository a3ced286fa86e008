// The call controller's operations, its merge of call records and events, device ownership, the
// media state it keeps, and disposal.

#include "direct_call_controller_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::calls::testing {
namespace {

using Op = DirectCallOperation;
using Kind = DirectCallErrorKind;
using Status = DirectCallStatus;

// Adds nothing to the fixture. These tests all build the controller without a media client, so the
// only requests are posts and reads.
class DirectCallOperationsTest : public DirectCallControllerTest {};

// ---- Starting ----------------------------------------------------------------------------------

// A start for another peer must never join the running start: its caller would be handed the
// first peer's call. Only a start for the same peer joins, whatever its kind.
TEST_F(DirectCallOperationsTest, OnlyAStartForTheSamePeerJoinsTheRunningStart) {
    buildReady();
    // All three starts are made before the clock is pumped, so the second and third meet a start
    // that has no answer yet.
    const auto first = watch(controller->startVoiceCall(kPeer));
    const auto samePeerVideo = watch(controller->startVideoCall(kPeer));
    const auto otherPeer = watch(controller->startVoiceCall(kOtherPeer));
    clock.pump();

    // "read" comes from buildReady(). After it there is a single create, of kind voice: the video
    // start joined the running one and sent no request for its own kind.
    EXPECT_EQ(repository->log, QStringList({"read", "create " + kPeer + " call-" + QString(31, '0') + "1 voice"}));
    ASSERT_TRUE(otherPeer->done);
    const auto refusal = callError(otherPeer->error);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind(), Kind::invalidState);
    EXPECT_EQ(refusal->message(), "Another call operation is already running.");
    EXPECT_FALSE(first->done);
    EXPECT_FALSE(samePeerVideo->done);
    EXPECT_EQ(state().operation, Op::starting);

    // One answer completes both futures, so the caller that asked for video gets the voice call as
    // well.
    answerPost(outgoing());
    EXPECT_TRUE(first->done && first->value);
    EXPECT_TRUE(samePeerVideo->done && samePeerVideo->value);
    EXPECT_EQ(state().call, outgoing());
    EXPECT_FALSE(state().operation);
    EXPECT_FALSE(state().error);
}

// A failed start keeps its intention (and its client call id, so the server sees the same
// attempt); another kind or peer is refused until the user retries or abandons.
TEST_F(DirectCallOperationsTest, AFailedStartIsRetriedUnderTheSameClientCallId) {
    buildReady();
    const auto first = watch(controller->startVoiceCall(kPeer));
    clock.pump();
    failPost(Kind::network);
    // The future succeeds although the start failed. Callers have to look at state().error to
    // learn of a backend failure; only a refusal or a fault fails the future.
    EXPECT_TRUE(first->done && first->value) << "a backend failure lands in the state, not in the result";
    ASSERT_TRUE(state().error);
    EXPECT_EQ(state().error->kind(), Kind::network);
    EXPECT_FALSE(state().operation);

    // Both starts are made while the list is built, before the first pump. Each differs from the
    // pending intention in one respect, the kind or the peer, and that is enough to be refused.
    for (const auto& refused : {watch(controller->startVideoCall(kPeer)), watch(controller->startVoiceCall(kOtherPeer))}) {
        clock.pump();
        const auto refusal = callError(refused->error);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->message(), "Another call intention is pending.");
    }

    controller->retryStartCall();
    clock.pump();
    ASSERT_EQ(repository->posts.size(), 1u);
    // The id still ends in 1. Had the retry asked the generator again, it would end in 2, and the
    // backend could not tell the retry from a second call.
    EXPECT_EQ(repository->posts.front()->clientCallId, "call-" + QString(31, '0') + "1");
    EXPECT_FALSE(state().error) << "a new operation clears the error";
    answerPost(outgoing());
    EXPECT_EQ(state().call, outgoing());

    // The intention went with the answer: there is nothing to retry.
    const auto retry = watch(controller->retryStartCall());
    clock.pump();
    ASSERT_TRUE(callError(retry->error));
    EXPECT_EQ(callError(retry->error)->message(), "There is no call to retry.");
}

TEST_F(DirectCallOperationsTest, AbandoningIsRefusedWhileAStartRunsAndDropsTheIntentionAfter) {
    buildReady();
    int intentChanges = 0;
    // Counts a signal of its own, because the intention can change without a state being
    // published.
    QObject::connect(controller.get(), &DirectCallController::startIntentChanged, [&] { ++intentChanges; });
    controller->startVoiceCall(kPeer);
    clock.pump();
    EXPECT_EQ(controller->startIntent(), (DirectCallStartIntent{kPeer, DirectCallKind::voice}));
    EXPECT_EQ(intentChanges, 1);
    // The refusal is thrown by the call itself and not delivered through a future, so it is caught
    // here instead of being watched.
    try {
        controller->abandonStartCall();
        ADD_FAILURE() << "abandon must be refused while the start runs";
    } catch (const DirectCallException& error) {
        EXPECT_EQ(error.kind(), Kind::invalidState);
        EXPECT_EQ(error.message(), "A call operation is still running.");
    }
    // The post is answered with an error that is not a network one, and the intention survives all
    // the same.
    failPost(Kind::busy, "busy");
    ASSERT_TRUE(state().error);

    EXPECT_TRUE(controller->startIntent()) << "a failed start keeps its intention for the retry";

    controller->abandonStartCall();
    EXPECT_FALSE(state().error);
    EXPECT_FALSE(controller->startIntent());
    EXPECT_EQ(intentChanges, 2) << "screens hear that the start is gone even when the state did not move";
    controller->startVideoCall(kOtherPeer);
    clock.pump();
    ASSERT_EQ(repository->posts.size(), 1u);
    EXPECT_EQ(repository->posts.front()->clientCallId, "call-" + QString(31, '0') + "2") << "a new intention";
    EXPECT_EQ(repository->posts.front()->kind, DirectCallKind::video);
    // The answer is a voice call to kPeer although the start was a video call to kOtherPeer. The
    // intention is dropped on any created call, so the check does not depend on the two matching.
    answerPost(outgoing());
    EXPECT_FALSE(controller->startIntent()) << "the server's call replaces the intention";
}

// ---- Whole calls as sequences ----------------------------------------------------------------

// One step of a call: what happens, then what the state shows and what reached the backend.
struct Step {
    const char* what;
    // Has to pump the clock itself, directly or through a fixture helper, because the checks
    // follow at once.
    std::function<void(DirectCallControllerTest&)> act;
    std::optional<DirectCallStatus> callStatus;  // none: no current call
    std::optional<DirectCallOperation> operation;
    std::optional<DirectCallStatus> lastTerminal;
    // An empty list is a check too: the step must have sent nothing.
    QStringList requests;  // sent during this step
};

// Runs the steps on one controller, so each starts from the state the previous one left. The
// expectations do not stop the run, and the trace names the step that a failure belongs to.
void runSequence(DirectCallControllerTest& test, const std::vector<Step>& steps) {
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Taken before the step acts, so mid(before) holds just the requests of this step and
        // leaves out the read made by buildReady().
        const auto before = test.repository->log.size();
        step.act(test);
        const auto& state = test.controller->state();
        // The status is wrapped in an optional so that "no call" and "a call with this status" go
        // through one comparison.
        EXPECT_EQ(state.call ? std::optional(state.call->status) : std::nullopt, step.callStatus);
        EXPECT_EQ(state.operation, step.operation);
        EXPECT_EQ(state.lastTerminalCall ? std::optional(state.lastTerminalCall->status) : std::nullopt,
                  step.lastTerminal);
        EXPECT_EQ(test.repository->log.mid(before), step.requests);
    }
}

TEST_F(DirectCallOperationsTest, AnOutgoingCallFromStartToEnd) {
    buildReady();
    using T = DirectCallControllerTest;
    const QString create = "create " + kPeer + " call-" + QString(31, '0') + "1 video";
    // The record moves through revisions 1, 2 and 3. Asking to end does not change the shown call:
    // it stays accepted with the operation ending until the answer brings revision 3 and moves it
    // to lastTerminalCall.
    runSequence(*this, {
        {"start", [](T& t) { t.controller->startVideoCall(kPeer); t.clock.pump(); },
         std::nullopt, Op::starting, std::nullopt, {create}},
        {"created", [](T& t) { t.answerPost(makeCall({.kind = DirectCallKind::video})); },
         Status::ringing, std::nullopt, std::nullopt, {}},
        {"answered by the peer", [](T& t) {
             t.sendUpdated(eventOf(makeCall({.status = Status::accepted, .revision = 2, .kind = DirectCallKind::video})));
         }, Status::accepted, std::nullopt, std::nullopt, {}},
        {"end", [](T& t) { t.controller->end(); t.clock.pump(); },
         Status::accepted, Op::ending, std::nullopt, {"end " + kCallA}},
        {"ended", [](T& t) {
             t.answerPost(makeCall({.status = Status::ended, .revision = 3, .kind = DirectCallKind::video}));
         }, std::nullopt, std::nullopt, Status::ended, {}},
        {"a late update", [](T& t) {
             // Revision 2 of a call that already ended at 3. It must neither bring the call back
             // nor replace the terminal record.
             t.sendUpdated(eventOf(makeCall({.status = Status::accepted, .revision = 2, .kind = DirectCallKind::video})));
         }, std::nullopt, std::nullopt, Status::ended, {}},
    });
}

TEST_F(DirectCallOperationsTest, AnIncomingCallWhoseEventOvertakesTheAnswer) {
    buildReady();
    using T = DirectCallControllerTest;
    // The event shows the call as accepted while the operation still runs, because the slot
    // belongs to the request and not to the record. The answer then carries the same revision 2
    // and only frees the slot.
    runSequence(*this, {
        {"invited", [](T& t) { t.sendInvited(eventOf(incoming())); }, Status::ringing, std::nullopt, std::nullopt, {}},
        {"accept", [](T& t) { t.controller->accept(); t.clock.pump(); },
         Status::ringing, Op::accepting, std::nullopt, {"accept " + kCallA}},
        {"the update arrives first", [](T& t) { t.sendUpdated(eventOf(incoming(Status::accepted, 2))); },
         Status::accepted, Op::accepting, std::nullopt, {}},
        {"the answer", [](T& t) { t.answerPost(incoming(Status::accepted, 2)); },
         Status::accepted, std::nullopt, std::nullopt, {}},
        {"the caller hangs up", [](T& t) { t.sendUpdated(eventOf(incoming(Status::ended, 3))); },
         std::nullopt, std::nullopt, Status::ended, {}},
    });
}

TEST_F(DirectCallOperationsTest, ADeclinedCallIsOverAndANewInvitationRingsAgain) {
    buildReady();
    using T = DirectCallControllerTest;
    runSequence(*this, {
        {"invited", [](T& t) { t.sendInvited(eventOf(incoming())); }, Status::ringing, std::nullopt, std::nullopt, {}},
        {"decline", [](T& t) { t.controller->decline(); t.clock.pump(); },
         Status::ringing, Op::declining, std::nullopt, {"decline " + kCallA}},
        {"declined", [](T& t) { t.answerPost(incoming(Status::declined, 2)); },
         std::nullopt, std::nullopt, Status::declined, {}},
        {"another call", [](T& t) {
             // This call starts at revision 1, below the 2 at which kCallA was declined, and still
             // rings, so revisions are compared within one call only. The declined call stays in
             // lastTerminalCall beside the new one.
             t.sendInvited(eventOf(makeCall({.callId = kCallB, .caller = kOtherPeer, .callee = kMe})));
         }, Status::ringing, std::nullopt, Status::declined, {}},
    });
}

// ---- Answering and ending ------------------------------------------------------------------------

TEST_F(DirectCallOperationsTest, AnswersJoinTheSameOperationAndRefuseEverythingElse) {
    buildReady(incoming());
    // The accepts and the decline are made before any answer. The second accept joins the first,
    // while the decline is another operation and is refused without a request.
    const auto accepting = watch(controller->accept());
    const auto secondAccept = watch(controller->accept());
    const auto declining = watch(controller->decline());
    clock.pump();
    // mid(1) skips the read that buildReady() caused; exactly one accept was sent for two calls.
    EXPECT_EQ(repository->log.mid(1), QStringList({"accept " + kCallA}));
    ASSERT_TRUE(callError(declining->error));
    EXPECT_EQ(callError(declining->error)->message(), "Another call operation is already running.");

    answerPost(incoming(Status::accepted, 2));
    EXPECT_TRUE(accepting->done && accepting->value);
    EXPECT_TRUE(secondAccept->done && secondAccept->value);
    EXPECT_EQ(state().call->status, Status::accepted);
}

TEST_F(DirectCallOperationsTest, AnActionTheCurrentCallDoesNotAllowIsRefused) {
    struct Case {
        const char* name;
        std::optional<DirectCallSession> call;
        Op operation;
    };
    // Each row breaks one condition: there is no call, the user has the wrong role, or the status
    // does not fit. The last row has the caller end a call that only rings, which is a case for
    // cancel.
    const Case cases[] = {
        {"accept without a call", std::nullopt, Op::accepting},
        {"accept by the caller", outgoing(), Op::accepting},
        {"decline by the caller", outgoing(), Op::declining},
        {"accept of an accepted call", incoming(Status::accepted, 2), Op::accepting},
        {"cancel by the callee", incoming(), Op::cancelling},
        {"end of a ringing call", outgoing(), Op::ending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the previous case's controller and its waiting requests. The first pass finds no
        // controller yet, which TearDown() allows for.
        TearDown();
        states.clear();
        buildReady(c.call);
        async::Future<void> result = c.operation == Op::accepting   ? controller->accept()
                                     : c.operation == Op::declining ? controller->decline()
                                     : c.operation == Op::cancelling ? controller->cancel()
                                                                     : controller->end();
        // The refusal comes through the future, so the method can be called in any state without a
        // try block around it.
        const auto outcome = watch(result);
        clock.pump();
        const auto refusal = callError(outcome->error);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind(), Kind::invalidState);
        EXPECT_EQ(refusal->message(), "This action is not allowed.");
        // The check happens in the controller before sending, so the backend never sees the
        // action.
        EXPECT_TRUE(repository->posts.empty());
    }
}

// A failed answer or end lands in the state; an uncertain accept or end, or a conflict, asks
// for a recovery read of the call, and only an end on the network leaves the end unconfirmed.
TEST_F(DirectCallOperationsTest, AFailedAnswerOrEndAsksForTheRecoveryItsFailureCallsFor) {
    struct Case {
        const char* name;
        DirectCallSession call;
        Op operation;
        Kind failure;
        // True only for an end that failed on the network, where it is open whether the backend
        // ended the call. The other failures are answers from the backend.
        bool unconfirmedEnd;
        bool recoveryRead;
    };
    // The ends with invalid state or a revision conflict show that the held record is out of date,
    // so they ask for a read but leave nothing unconfirmed. A decline or cancel that fails on the
    // network asks for no read, unlike an accept or an end.
    const Case cases[] = {
        {"end on the network", incoming(Status::accepted, 2), Op::ending, Kind::network, true, true},
        {"end refused as invalid state", incoming(Status::accepted, 2), Op::ending, Kind::invalidState, false, true},
        {"end refused on revision", incoming(Status::accepted, 2), Op::ending, Kind::revisionConflict, false, true},
        {"accept on the network", incoming(), Op::accepting, Kind::network, false, true},
        {"decline on the network", incoming(), Op::declining, Kind::network, false, false},
        {"cancel on the network", outgoing(), Op::cancelling, Kind::network, false, false},
        {"end forbidden", incoming(Status::accepted, 2), Op::ending, Kind::forbidden, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        buildReady(c.call);
        const auto outcome = watch(c.operation == Op::accepting   ? controller->accept()
                                   : c.operation == Op::declining ? controller->decline()
                                   : c.operation == Op::cancelling ? controller->cancel()
                                                                   : controller->end());
        clock.pump();
        // Completed by hand, because failPost() would pump and run the recovery too. The state has
        // to be seen first as the failure alone left it.
        repository->takePost()->answer.completeError(
            std::make_exception_ptr(DirectCallException(c.failure, QStringLiteral("failed"))));
        clock.flushMicrotasks();  // the recovery starts on a later turn
        EXPECT_TRUE(outcome->done && outcome->value);
        ASSERT_TRUE(state().error);
        EXPECT_EQ(state().error->kind(), c.failure);
        EXPECT_FALSE(state().operation);
        EXPECT_EQ(state().hasUnconfirmedEnd(), c.unconfirmedEnd);
        EXPECT_EQ(state().unconfirmedEndCallId.has_value(), c.unconfirmedEnd);
        clock.pump();
        // The recovery read is waiting but not answered. The next case's TearDown() ends it.
        EXPECT_EQ(repository->reads.size(), c.recoveryRead ? 1u : 0u);
        EXPECT_EQ(state().hasUnconfirmedEnd(), c.unconfirmedEnd) << "the recovery read keeps it";
    }
}

// Anything but a call failure is a fault of the request itself: the slot is freed first, then
// the caller gets the failure.
TEST_F(DirectCallOperationsTest, AnUnexpectedFailureFreesTheSlotAndFailsTheResult) {
    buildReady(incoming());
    const auto accepting = watch(controller->accept());
    clock.pump();
    // Not a DirectCallException, so it takes the other path: the future fails with it, and the
    // state shows no error.
    repository->takePost()->answer.completeError(std::make_exception_ptr(std::runtime_error("broken")));
    clock.pump();
    ASSERT_TRUE(accepting->done);
    EXPECT_TRUE(accepting->error);
    // The line above proves there is an error, and this one that it is not a call failure:
    // callError() gives nothing for other types.
    EXPECT_FALSE(callError(accepting->error));
    EXPECT_FALSE(state().operation);
    EXPECT_FALSE(state().error);
    EXPECT_TRUE(repository->reads.empty()) << "no recovery for a fault";
    // The call is still ringing after the failed accept, so a decline is allowed; it would be
    // refused if the slot were still taken.
    controller->decline();
    clock.pump();
    EXPECT_EQ(repository->log.last(), "decline " + kCallA) << "the slot is free again";
}

TEST_F(DirectCallOperationsTest, TheNextOperationClearsAnUnconfirmedEnd) {
    buildReady(incoming(Status::accepted, 2));
    controller->end();
    clock.pump();
    // Pumps as well, so the recovery read is already waiting when it is answered two lines below.
    failPost(Kind::network);
    ASSERT_TRUE(state().hasUnconfirmedEnd());
    answerRead(incoming(Status::accepted, 2));  // the recovery finds the call still accepted
    EXPECT_TRUE(state().hasUnconfirmedEnd()) << "the read confirmed nothing";

    controller->end();
    clock.pump();
    // Checked before the second end is answered: starting the operation clears the mark, not its
    // result.
    EXPECT_FALSE(state().unconfirmedEndCallId);
    answerPost(incoming(Status::ended, 3));
    EXPECT_FALSE(state().call);
    EXPECT_EQ(state().lastTerminalCall, incoming(Status::ended, 3));
}

// ---- Merging records -----------------------------------------------------------------------------

TEST_F(DirectCallOperationsTest, EventsOnlyMoveTheCallForwardByRevision) {
    // Held at revision 6, so that the rows can go below it, meet it and pass it.
    const DirectCallSession held = incoming(Status::accepted, 6);
    DirectCallSession sameRevisionDifferent = held;
    // Same call and same revision with another kind. Two records that claim one revision cannot
    // both be right, so the held one stays and an error is shown.
    sameRevisionDifferent.kind = DirectCallKind::video;
    struct Case {
        const char* name;
        DirectCallSession incoming;
        DirectCallSession expectedCall;
        std::optional<QString> expectedError;
    };
    // The second row matters most: revision 5 says the call ended, but against a held 6 even a
    // terminal record is old news. Only revision 7 replaces the call, and it brings its new kind
    // with it.
    const Case cases[] = {
        {"lower revision", incoming(Status::accepted, 5), held, std::nullopt},
        {"lower revision, terminal", incoming(Status::ended, 5), held, std::nullopt},
        {"equal and identical", held, held, std::nullopt},
        {"equal and different", sameRevisionDifferent, held, QStringLiteral("Conflicting call revision.")},
        {"higher revision", makeCall({.caller = kPeer, .callee = kMe, .status = Status::accepted, .revision = 7,
                                      .kind = DirectCallKind::video}),
         makeCall({.caller = kPeer, .callee = kMe, .status = Status::accepted, .revision = 7,
                   .kind = DirectCallKind::video}),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        states.clear();
        buildReady(held);
        // Taken after buildReady(), so the states published while building do not count.
        const auto before = states.size();
        sendUpdated(eventOf(c.incoming));
        EXPECT_EQ(state().call, c.expectedCall);
        EXPECT_EQ(state().error ? std::optional<QString>(state().error->message()) : std::nullopt, c.expectedError);
        if (c.expectedError) {
            EXPECT_EQ(state().error->kind(), Kind::invalidResponse);
        }
        // True for the identical row alone; the others are checked by their call and error.
        if (c.incoming == held) {
            EXPECT_EQ(states.size(), before) << "an identical record publishes nothing";
        }
    }
}

TEST_F(DirectCallOperationsTest, AnEndedCallIsNeverRevivedNorEndedTwice) {
    buildReady(incoming(Status::accepted, 2));
    const auto ending = watch(controller->end());
    clock.pump();
    // The event overtakes the answer: the merge ends the call and frees the slot at once.
    sendUpdated(eventOf(incoming(Status::ended, 3)));
    EXPECT_FALSE(state().call);
    // A terminal event frees the slot without waiting for the answer, in contrast to an accepted
    // event, which leaves the operation running.
    EXPECT_FALSE(state().operation);
    EXPECT_EQ(state().lastTerminalCall, incoming(Status::ended, 3));
    EXPECT_EQ(controller->retiredCallId(), kCallA);
    // From here on nothing may be published, whatever arrives for this call.
    const auto published = states.size();

    answerPost(incoming(Status::ended, 3));  // the late answer
    // The request's future still completes, although its operation has already left the state.
    EXPECT_TRUE(ending->done && ending->value);
    sendUpdated(eventOf(incoming(Status::ended, 3)));
    sendUpdated(eventOf(incoming(Status::accepted, 4)));
    // Revision 9 is far above the final 3 and is ignored all the same: once a call id is retired,
    // its revision no longer counts.
    sendUpdated(eventOf(incoming(Status::ringing, 9)));
    EXPECT_EQ(states.size(), published) << "nothing changes after the end";
    EXPECT_FALSE(state().call);
}

TEST_F(DirectCallOperationsTest, ARecordOfAnotherCallIsIgnoredWhileACallIsCurrent) {
    buildReady(incoming(Status::accepted, 2));
    const auto published = states.size();
    // Higher revision and terminal, but for another call id. It must not end the current call, and
    // it is not kept as the last terminal call either.
    sendUpdated(eventOf(makeCall({.callId = kCallB, .caller = kOtherPeer, .callee = kMe, .status = Status::ended,
                                  .revision = 9})));
    sendInvited(eventOf(makeCall({.callId = kCallB, .caller = kOtherPeer, .callee = kMe})));
    EXPECT_EQ(states.size(), published);
    EXPECT_EQ(state().call, incoming(Status::accepted, 2));
    EXPECT_FALSE(state().lastTerminalCall);
}

TEST_F(DirectCallOperationsTest, AMalformedCallEventShowsTheReadersMessageAndLeavesTheCall) {
    buildReady(incoming(Status::accepted, 2));
    Json broken = eventOf(incoming(Status::accepted, 3));
    // A string where the reader wants a number. The rest of the event is valid, so the message
    // names this one field.
    broken["call"]["revision"] = "3";
    sendUpdated(broken);
    ASSERT_TRUE(state().error);
    EXPECT_EQ(state().error->kind(), Kind::invalidResponse);
    EXPECT_EQ(state().error->message(), "revision is invalid.");
    EXPECT_EQ(state().call, incoming(Status::accepted, 2));

    // Sent on the other stream, so both paths are seen to report a malformed payload. The newer
    // message replaces the earlier one.
    sendInvited(Json::array());
    EXPECT_EQ(state().error->message(), "Event must be an object.");
}

// ---- Device ownership ----------------------------------------------------------------------------

// The callee's call rings on every device; once another device of this user answers it, it
// leaves this one without an error, and the read that follows tells this device to ignore it.
TEST_F(DirectCallOperationsTest, ACallAnsweredOnAnotherDeviceLeavesThisOne) {
    buildReady();
    const auto ringing = makeCall({.caller = kPeer, .callee = kMe, .deviceScoped = true});
    sendInvited(eventOf(ringing));
    EXPECT_EQ(state().call, ringing);

    const auto elsewhere =
        makeCall({.caller = kPeer, .callee = kMe, .status = Status::accepted, .revision = 2, .deviceScoped = true});
    // No accept was made here, so an accepted device-scoped record means that another device
    // answered.
    sendUpdated(eventOf(elsewhere));
    EXPECT_FALSE(state().call);
    EXPECT_FALSE(state().error);
    EXPECT_FALSE(state().lastTerminalCall) << "it did not end";
    ASSERT_EQ(repository->reads.size(), 1u) << "a device-ownership recovery reads the active call";

    auto answered = elsewhere;
    // Only a read can say this, since events do not carry the field. It turns the suspicion raised
    // by the event into a certainty.
    answered.mediaOnThisDevice = false;
    answerRead(answered);
    EXPECT_FALSE(state().call);

    const auto published = states.size();
    // Revision 3 would normally win over 2. It now causes neither a publication nor another read,
    // since the call is known to belong elsewhere.
    sendUpdated(eventOf(makeCall(
        {.caller = kPeer, .callee = kMe, .status = Status::accepted, .revision = 3, .deviceScoped = true})));
    EXPECT_EQ(states.size(), published) << "the call is ignored from now on";
    EXPECT_TRUE(repository->reads.empty());
}

// A call this device answered is this device's: its later events merge as usual.
TEST_F(DirectCallOperationsTest, ACallAcceptedHereKeepsFollowingItsEvents) {
    const auto ringing = makeCall({.caller = kPeer, .callee = kMe, .deviceScoped = true});
    buildReady(ringing);
    controller->accept();
    clock.pump();
    // The same accepted record at revision 2 that makes the call leave in the test above. Here it
    // comes as the answer to this device's own accept, and that makes the call its own.
    answerPost(makeCall({.caller = kPeer, .callee = kMe, .status = Status::accepted, .revision = 2, .deviceScoped = true}));
    const auto later =
        makeCall({.caller = kPeer, .callee = kMe, .status = Status::accepted, .revision = 3, .deviceScoped = true});
    sendUpdated(eventOf(later));
    EXPECT_EQ(state().call, later);
    // No read is needed, because ownership is not in doubt.
    EXPECT_TRUE(repository->reads.empty());
}

// An outgoing device-scoped call placed on another device is noted as a claim, not shown; the
// read that follows sees it without media here and ignores it.
TEST_F(DirectCallOperationsTest, AnOutgoingCallPlacedOnAnotherDeviceIsNotShown) {
    buildReady();
    const auto placedElsewhere = makeCall({.deviceScoped = true});
    // The caller is this user, but no start was made here, so the call must have been placed on
    // another device.
    sendInvited(eventOf(placedElsewhere));
    EXPECT_FALSE(state().call);
    ASSERT_EQ(repository->reads.size(), 1u);
    // A newer event while the recovery runs only raises the claim; an older one is dropped.
    sendUpdated(eventOf(makeCall({.revision = 2, .deviceScoped = true})));
    sendUpdated(eventOf(makeCall({.revision = 1, .deviceScoped = true})));
    EXPECT_FALSE(state().call);
    // The first read was made before the claim moved on: it is dropped, and the coalesced
    // trigger reads again. That read still answers revision 1, older than the claim: dropped too.
    repository->takeRead()->answer.complete(std::nullopt);
    clock.pump();
    // The three events during the first read led to a single further read, not one for each.
    ASSERT_EQ(repository->reads.size(), 1u);
    // The same revision again while the recovery runs adds nothing: no further pass.
    sendUpdated(eventOf(makeCall({.revision = 2, .deviceScoped = true})));
    auto stale = placedElsewhere;
    stale.mediaOnThisDevice = false;
    // Says that the media is not here, but at revision 1, while the claim stands at 2.
    answerRead(stale);
    EXPECT_FALSE(state().call);
    EXPECT_TRUE(repository->reads.empty());
}

// ---- Disposal --------------------------------------------------------------------------------------

TEST_F(DirectCallOperationsTest, LifecycleListenersRunOnceInOrderAtDisposal) {
    buildReady();
    std::vector<int> calls;
    controller->addLifecycleListener([&] { calls.push_back(1); });
    // Adding a listener returns the function that removes it. The second one is removed before
    // disposal and so must not appear in the result.
    const auto removeSecond = controller->addLifecycleListener([&] { calls.push_back(2); });
    controller->addLifecycleListener([&] { calls.push_back(3); });
    removeSecond();
    // Removing twice has no further effect, and in particular does not take out the third
    // listener.
    removeSecond();

    controller->dispose();
    // A second dispose does not run the listeners again; otherwise the result would be 1, 3, 1, 3.
    controller->dispose();
    EXPECT_EQ(calls, std::vector<int>({1, 3}));

    // A listener added after disposal is neither kept nor run, yet the returned remover can still
    // be called.
    const auto late = controller->addLifecycleListener([&] { calls.push_back(4); });
    late();
    controller->dispose();
    EXPECT_EQ(calls, std::vector<int>({1, 3}));
    EXPECT_TRUE(controller->isDisposed());
}

TEST_F(DirectCallOperationsTest, AnAnswerAfterDisposalPublishesNothing) {
    buildReady(incoming());
    const auto accepting = watch(controller->accept());
    clock.pump();
    // Disposed while the accept waits for its answer, so the coroutine resumes on a controller
    // that is already disposed.
    controller->dispose();
    const auto published = states.size();
    answerPost(incoming(Status::accepted, 2));
    sendUpdated(eventOf(incoming(Status::accepted, 3)));
    // The future completes even so, and a caller waiting on it is not left hanging.
    EXPECT_TRUE(accepting->done);
    EXPECT_EQ(states.size(), published);
    // The state stays as it was at disposal: ringing at revision 1, although the answer had 2 and
    // the event 3.
    EXPECT_EQ(state().call, incoming());
}

// ---- Media -----------------------------------------------------------------------------------------

class DirectCallMediaTest : public DirectCallControllerTest {
public:
    // An accepted call whose first media re-read has been answered with `media`.
    void buildWithAcceptedCall(std::int64_t callRevision, const DirectCallMediaState& media) {
        // Starts without a call, so that the accepted event is what triggers the first media
        // request.
        buildReady(std::nullopt, {.withMedia = true});
        sendUpdated(eventOf(incoming(Status::accepted, callRevision)));
        answerMediaGet(media);
        // ASSERT in a helper returns from the helper only. If it fails, the calling test goes on
        // and is reported as failed.
        ASSERT_EQ(state().media, media);
    }

    // Takes the oldest media request, checks that it asks for exactly this call, and answers it.
    // The call id comes from the answer, so media for another call would fail the payload check.
    void answerMediaGet(const DirectCallMediaState& media) {
        auto sent = transport->takeEmit();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->event, "call:media:get");
        EXPECT_EQ(sent->payload, (Json{{"callId", media.callId.toStdString()}}));
        sent->ack.complete(mediaAck(media));
        clock.pump();
    }
};

TEST_F(DirectCallMediaTest, ANewCallReadsItsMediaState) {
    buildReady(std::nullopt, {.withMedia = true});
    // Having a media client is not enough: without a call there is nothing to ask about.
    EXPECT_TRUE(transport->emits.empty());
    sendInvited(eventOf(incoming()));
    ASSERT_EQ(transport->emits.size(), 1u);
    answerMediaGet(mediaAt(0));
    EXPECT_EQ(state().media, mediaAt(0));
}

// A socket connect may have missed events: the call is confirmed first, then its media.
TEST_F(DirectCallMediaTest, AConnectConfirmsTheCallThenRereadsItsMedia) {
    buildWithAcceptedCall(2, mediaAt(1));
    transport->connects.add({});
    clock.pump();
    ASSERT_EQ(repository->reads.size(), 1u);
    EXPECT_TRUE(transport->emits.empty()) << "the media waits for the call";
    // The record is the one already held, at revision 2. A read that changes nothing still counts
    // as confirmation and lets the media request go out.
    answerRead(incoming(Status::accepted, 2));
    ASSERT_EQ(transport->emits.size(), 1u);
    answerMediaGet(mediaAt(2, DirectCallMediaMode::video));
    EXPECT_EQ(state().media, mediaAt(2, DirectCallMediaMode::video));
}

TEST_F(DirectCallMediaTest, MediaEventsAreTakenByTheCallRevisionTheyCarry) {
    struct Case {
        const char* name;
        std::int64_t callRevision;
        DirectCallMediaState media;
        DirectCallMediaState expectedMedia;
        // These two say which requests the event must cause: one for the media state, one for the
        // call itself.
        bool mediaReread;
        bool callReread;
    };
    // The controller holds call revision 2 and media revision 1. A lower call revision is dropped,
    // and at an equal one the media revision decides, with a conflict at media revision 1 settled
    // by a new request. At call revision 3 the media is not taken, although 2 is newer than 1: the
    // controller has not seen that call record yet, so it asks for both.
    const Case cases[] = {
        {"lower call revision", 1, mediaAt(2, DirectCallMediaMode::video), mediaAt(1), false, false},
        {"equal call revision, newer media", 2, mediaAt(2, DirectCallMediaMode::video),
         mediaAt(2, DirectCallMediaMode::video), false, false},
        {"equal call revision, older media", 2, mediaAt(0), mediaAt(1), false, false},
        {"equal call revision, conflicting media", 2, mediaAt(1, DirectCallMediaMode::video), mediaAt(1), true, false},
        {"higher call revision", 3, mediaAt(2, DirectCallMediaMode::video), mediaAt(1), true, true},
        {"another call", 2, mediaAt(2, DirectCallMediaMode::video, kCallB), mediaAt(1), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        buildWithAcceptedCall(2, mediaAt(1));
        // Sent straight into the transport's stream, as there is no fixture helper for media
        // events.
        transport->states.add(mediaEvent(c.media, c.callRevision));
        clock.pump();
        EXPECT_EQ(state().media, c.expectedMedia);
        EXPECT_EQ(transport->emits.size(), c.mediaReread ? 1u : 0u);
        EXPECT_EQ(repository->reads.size(), c.callReread ? 1u : 0u);
    }
}

TEST_F(DirectCallMediaTest, AMalformedMediaEventAsksForOneReread) {
    buildWithAcceptedCall(2, mediaAt(1));
    Json broken = mediaEvent(mediaAt(2), 2);
    // One missing key makes the whole event unreadable, so its revision 2 is not taken over.
    broken.erase("transition");
    transport->states.add(broken);
    // Sent again before the clock is pumped, so the second anomaly meets the first one's request
    // still on its way.
    transport->states.add(broken);
    clock.pump();
    ASSERT_EQ(transport->emits.size(), 1u) << "one anomaly re-read at a time";
    answerMediaGet(mediaAt(2, DirectCallMediaMode::video));
    EXPECT_EQ(state().media, mediaAt(2, DirectCallMediaMode::video));
}

TEST_F(DirectCallMediaTest, AMalformedMediaAcknowledgementIsShownAsAnInvalidResponse) {
    buildReady(std::nullopt, {.withMedia = true});
    sendUpdated(eventOf(incoming(Status::accepted, 2)));
    auto sent = transport->takeEmit();
    // Says ok but carries no state. The request succeeded as far as the transport can tell, and it
    // is the reader that rejects it.
    sent->ack.complete(Json{{"ok", true}});
    clock.pump();
    ASSERT_TRUE(state().error);
    EXPECT_EQ(state().error->kind(), Kind::invalidResponse);
    EXPECT_FALSE(state().media);
}

// A media answer read for a picture that changed meanwhile is dropped, and read again for the
// call held now.
TEST_F(DirectCallMediaTest, AMediaAnswerForAnOlderPictureIsReadAgain) {
    buildReady(std::nullopt, {.withMedia = true});
    sendUpdated(eventOf(incoming(Status::accepted, 2)));
    sendUpdated(eventOf(incoming(Status::accepted, 3)));
    // The event for revision 3 sends no second request while the one made for revision 2 is
    // waiting.
    ASSERT_EQ(transport->emits.size(), 1u);
    transport->takeEmit()->ack.complete(mediaAck(mediaAt(0)));
    clock.pump();
    EXPECT_FALSE(state().media);
    // Passes only if another request is waiting, which is the one sent after the first answer was
    // dropped.
    answerMediaGet(mediaAt(1));
    EXPECT_EQ(state().media, mediaAt(1));
}

TEST_F(DirectCallMediaTest, ThePeerBootstrapGetsTheMediaOnlyForItsOwnRecord) {
    buildWithAcceptedCall(2, mediaAt(1));
    // The outer optional tells whether the coroutine has finished, the inner one whether it was
    // given any media. One level could not tell "still waiting" from "finished with nothing".
    std::optional<std::optional<DirectCallMediaState>> bound;
    // Captures nothing and takes all it needs as parameters, because those are copied into the
    // coroutine's frame while captures would stay in the lambda object. The target of the out
    // pointer must outlive the run.
    auto run = [](DirectCallController* controller, DirectCallSession call,
                  std::optional<std::optional<DirectCallMediaState>>* out) -> QCoro::Task<void> {
        *out = co_await controller->reconcileMediaForPeerBootstrap(std::move(call), [] { return true; });
    };
    // The coroutine starts at once and its task is not kept; the test follows it through `bound`
    // alone.
    run(controller.get(), incoming(Status::accepted, 2), &bound);
    clock.pump();
    answerMediaGet(mediaAt(2, DirectCallMediaMode::video));
    ASSERT_TRUE(bound);
    EXPECT_EQ(*bound, mediaAt(2, DirectCallMediaMode::video));
    // Handing the media out keeps it: the next publication still carries it.
    sendUpdated(eventOf(incoming(Status::accepted, 3)));
    EXPECT_EQ(state().media, mediaAt(2, DirectCallMediaMode::video));
    // The event for revision 3 caused a media request of its own. It is answered here so that the
    // final check for an empty queue speaks only of the older record.
    answerMediaGet(mediaAt(2, DirectCallMediaMode::video));

    std::optional<std::optional<DirectCallMediaState>> older;
    // Revision 1 against a held 3: the result is settled without asking the backend.
    run(controller.get(), incoming(Status::accepted, 1), &older);
    clock.pump();
    ASSERT_TRUE(older);
    EXPECT_EQ(*older, std::nullopt) << "a record the controller has moved past gets nothing";
    EXPECT_TRUE(transport->emits.empty());
}

}  // namespace
}  // namespace trivalo::calls::testing
