/*
 * Checks how a local answer is sent to the server: when it goes out, under which event id, and how
 * repeats, rivals and late acknowledgements end. A test builds an answer from the current fake
 * world, passes it to the coordinator and pumps the clock; the fake sender records the emission
 * and then acknowledges, fails or waits. The coordinator gets its event ids from a counting
 * generator in the fixture, so tests can tell a reused id from a new one. An id stays with its
 * answer after a failed send, and later answers for the same renegotiation are compared with that
 * answer.
 */
#include "features/calls/data/negotiation/call_media_answer_signaling.h"

#include "call_media_callee_steps_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace testing;
using Disposition = CallMediaAnswerSignalingDisposition;
using Result = CallMediaAnswerSignalingResult;

const QString firstAnswerId = QStringLiteral("1b2c3d4e-5f60-4a1b-8c2d-3e4f5a6b7c8d");
const QString secondAnswerId = QStringLiteral("2c3d4e5f-6071-4b2c-9d3e-4f5a6b7c8d9e");

// Equality is defaulted and covers each field, so one comparison checks the whole emission,
// counters included.
struct Emission {
    QString callId;
    CallSessionDescription answer;
    QString eventId;
    std::int64_t mediaRevision;
    std::int64_t peerGeneration;

    friend bool operator==(const Emission&, const Emission&) = default;
};

// Acknowledges with the id it was given unless told to echo another.
class FakeAnswerSender final : public CallMediaAnswerSender {
public:
    async::Future<QString> sendMediaAnswer(QString callId, CallSessionDescription answer, QString eventId,
                                           std::int64_t mediaRevision, std::int64_t peerGeneration) override {
        // Recorded before the acknowledgement settles, so a send that fails or waits counts as an
        // emission too.
        emissions.push_back({callId, answer, eventId, mediaRevision, peerGeneration});
        acknowledgement.value = echo.value_or(eventId);
        return acknowledgement();
    }

    ScriptedOperation<QString> acknowledgement;
    std::optional<QString> echo;
    std::vector<Emission> emissions;
};

// The members are public because the conflict cases reach them through a
// CallMediaAnswerSignalingTest reference. A TEST_F body belongs to a derived class and may not use
// protected members through a base reference.
class CallMediaAnswerSignalingTest : public ::testing::Test {
public:
    void TearDown() override {
        sender->acknowledgement.settleAll();
        clock.pump();
    }

    std::shared_ptr<CallMediaAnswerSignalingCoordinator> makeCoordinator() {
        return std::make_shared<CallMediaAnswerSignalingCoordinator>(world.readers(), sender, [this] {
            ++generated;
            // The list is read when an id is asked for, so a test can swap it after the
            // coordinator exists. The last id repeats: with two ids, the third call has generated
            // = 3 and takes index min(2, 1) = 1. The list must not be empty, or at() throws.
            return generatedIds.at(std::min<std::size_t>(generated - 1, generatedIds.size() - 1));
        });
    }

    std::shared_ptr<FutureOutcome<Result>> send(const CallMediaAnswerNegotiationResult& answer) {
        auto outcome = testing::watch(coordinator->send(answer));
        clock.pump();
        return outcome;
    }

    Result resultOf(const CallMediaAnswerNegotiationResult& answer) {
        const auto outcome = send(answer);
        EXPECT_TRUE(outcome->done && outcome->value) << failureText(outcome->error).toStdString();
        return outcome->value.value_or(Result{});
    }

    // Built from the world as it is at the moment of the call, so after a world change this yields
    // an answer for the changed renegotiation. Tests of a late change take the answer first.
    CallMediaAnswerNegotiationResult currentAnswer(const QString& sdp = answerSdp) {
        return localAnswerFor(appliedOfferFor(world), sdp);
    }

    async::FakeClock clock;
    FakeNegotiationWorld world = calleeWorld();
    std::shared_ptr<FakeAnswerSender> sender = std::make_shared<FakeAnswerSender>();
    std::vector<QString> generatedIds{firstAnswerId, secondAnswerId};
    std::size_t generated = 0;
    // Comes last because makeCoordinator reads world and sender, which must be initialised by
    // then.
    std::shared_ptr<CallMediaAnswerSignalingCoordinator> coordinator = makeCoordinator();
};

TEST_F(CallMediaAnswerSignalingTest, TheAnswerGoesOutUnderAChosenIdAndARepeatIsAnsweredWithoutSendingAgain) {
    const auto sent = resultOf(currentAnswer());
    EXPECT_EQ(sent, (Result{Disposition::sent, world.remoteDescriptionIdentity(), firstAnswerId}));
    ASSERT_EQ(sender->emissions.size(), 1u);
    // The callee world stands at media revision 3 and peer generation 1, and both go out with the
    // answer.
    EXPECT_EQ(sender->emissions.front(),
              (Emission{negotiationCallId, CallSessionDescription(CallSessionDescriptionType::answer, answerSdp),
                        firstAnswerId, 3, 1}));

    EXPECT_EQ(resultOf(currentAnswer()), (Result{Disposition::duplicate, world.remoteDescriptionIdentity(), firstAnswerId}));
    EXPECT_EQ(sender->emissions.size(), 1u);
}

TEST_F(CallMediaAnswerSignalingTest, AFailedSendIsRepeatedUnderTheSameEventId) {
    sender->acknowledgement.failure = std::make_exception_ptr(PeerFailure());
    EXPECT_TRUE(send(currentAnswer())->errorAs<PeerFailure>());
    sender->acknowledgement.failure = nullptr;

    EXPECT_EQ(resultOf(currentAnswer()).disposition, Disposition::sent);
    ASSERT_EQ(sender->emissions.size(), 2u);
    EXPECT_EQ(sender->emissions[0].eventId, firstAnswerId);
    EXPECT_EQ(sender->emissions[1].eventId, firstAnswerId);
    // Two emissions but one generated id: the id is chosen once for the answer and kept when the
    // send fails.
    EXPECT_EQ(generated, 1u) << "the server can tell the repeat";
}

TEST_F(CallMediaAnswerSignalingTest, OnlyAnAppliedLocalAnswerToAnAppliedOfferIsSent) {
    struct Case {
        const char* name;
        std::function<void(CallMediaAnswerNegotiationResult&)> change;
    };
    // The description is captured by value because the returned function runs after withAnswer has
    // returned and its parameter is gone.
    const auto withAnswer = [](CallSessionDescription description) {
        return [description](CallMediaAnswerNegotiationResult& r) { r.localAnswer->description = description; };
    };
    const Case cases[] = {
        {"a busy execution", [](auto& r) { r.disposition = CallMediaAnswerNegotiationDisposition::busy; }},
        {"no local answer", [](auto& r) { r.localAnswer.reset(); }},
        {"an empty answer", withAnswer(CallSessionDescription(CallSessionDescriptionType::answer, QString()))},
        {"an offer in place of the answer", withAnswer(CallSessionDescription(CallSessionDescriptionType::offer, answerSdp))},
        {"an answer to another offer", [](auto& r) { r.offerEventId = otherOfferEventId; }},
        {"an answer without its offer", [](auto& r) { r.localAnswer->remoteDescription.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = currentAnswer();
        c.change(answer);
        EXPECT_EQ(resultOf(answer), (Result{Disposition::noLocalAnswer, std::nullopt, std::nullopt}));
    }
    EXPECT_TRUE(sender->emissions.empty());
}

TEST_F(CallMediaAnswerSignalingTest, AnotherAnswerForTheSameRenegotiationConflictsEvenAfterAFailedSend) {
    sender->acknowledgement.failure = std::make_exception_ptr(PeerFailure());
    // This send fails, but the answer stays bound to its renegotiation. The cases below are judged
    // against it.
    send(currentAnswer());
    sender->acknowledgement.failure = nullptr;

    struct Case {
        const char* name;
        std::function<CallMediaAnswerNegotiationResult(CallMediaAnswerSignalingTest&)> answer;
    };
    // The record is held as shared and const, so the change is made on a copy and put back under a
    // new pointer.
    const auto withRecord = [](std::function<void(CallMediaRemoteDescriptionApplied&)> change) {
        return [change](CallMediaAnswerSignalingTest& t) {
            auto answer = t.currentAnswer();
            auto record = *answer.localAnswer->remoteDescription;
            change(record);
            answer.localAnswer->remoteDescription = std::make_shared<const CallMediaRemoteDescriptionApplied>(record);
            return answer;
        };
    };
    const Case cases[] = {
        {"another answer SDP", [](auto& t) { return t.currentAnswer(QStringLiteral("v=0\r\nother answer\r\n")); }},
        // The server's own view moved too, or the step would refuse the answer as stale first.
        {"another call revision",
         [](auto& t) {
             t.world.state.call->revision = 5;
             return t.currentAnswer();
         }},
        {"another target mode",
         [](auto& t) {
             t.world.state = acceptedSwitchState(3, DirectCallMediaMode::audio, 4);
             return t.currentAnswer();
         }},
        {"another offer SDP", withRecord([](auto& r) {
             r.description = CallSessionDescription(CallSessionDescriptionType::offer, QStringLiteral("v=0\r\nx\r\n"));
         })},
        {"another offer", [](auto& t) { return localAnswerFor(appliedOfferFor(t.world, otherOfferEventId)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The world is reset because some cases move it. The coordinator must stay the same one,
        // since a new one would know nothing of the failed send and would have no conflict to
        // report.
        world = calleeWorld();
        const auto result = resultOf(c.answer(*this));
        EXPECT_EQ(result.disposition, Disposition::conflict);
        EXPECT_EQ(result.identity, world.remoteDescriptionIdentity());
    }
    EXPECT_EQ(sender->emissions.size(), 1u);
}

TEST_F(CallMediaAnswerSignalingTest, RefusalsAtAdmissionSendNothing) {
    struct Case {
        const char* name;
        std::function<void(FakeNegotiationWorld&)> change;
        Disposition expected;
    };
    const Case cases[] = {
        {"the signed-in user is the caller", [](auto& w) { w.currentUserId = negotiationCallerId; }, Disposition::stale},
        {"the call ended", [](auto& w) { w.state = endedCall(w.state); }, Disposition::stale},
        {"no readiness", [](auto& w) { w.readyToken.reset(); }, Disposition::notReady},
        {"a readiness token no longer current", [](auto& w) { w.readyTokenCurrent = false; }, Disposition::notReady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world = calleeWorld();
        const auto answer = currentAnswer();
        c.change(world);
        const auto result = resultOf(answer);
        EXPECT_EQ(result.disposition, c.expected);
        EXPECT_FALSE(result.answerEventId);
    }
    EXPECT_TRUE(sender->emissions.empty());
    // Admission comes before the choice of an id, so a refused answer uses none up.
    EXPECT_EQ(generated, 0u);
}

TEST_F(CallMediaAnswerSignalingTest, ASendOvertakenByTheWorldEndsStaleWithItsEventIdEvenIfTheServerTookIt) {
    for (const bool failing : {false, true}) {
        for (const auto& move : worldMovesThatRetireAStep) {
            SCOPED_TRACE(std::string(move.name) + (failing ? ", then the send fails" : ", then the server acknowledges"));
            world = calleeWorld();
            // A new coordinator starts each round without the id chosen in the round before.
            coordinator = makeCoordinator();
            sender->acknowledgement.hold = true;
            const auto outcome = testing::watch(coordinator->send(currentAnswer()));
            clock.pump();
            move.apply(world);
            if (failing) {
                sender->acknowledgement.failHeld();
            } else {
                sender->acknowledgement.succeedHeld();
            }
            clock.pump();
            ASSERT_TRUE(outcome->value);
            EXPECT_EQ(outcome->value->disposition, Disposition::stale);
            // The counter isn't reset between rounds: the first uses firstAnswerId and the later
            // ones secondAnswerId. So the expected id is read from the latest emission.
            EXPECT_EQ(outcome->value->answerEventId, sender->emissions.back().eventId);
        }
    }
    sender->acknowledgement.hold = false;
}

TEST_F(CallMediaAnswerSignalingTest, TheSameAnswerInFlightSharesOneSendAndAnotherRenegotiationIsBusy) {
    sender->acknowledgement.hold = true;
    const auto first = testing::watch(coordinator->send(currentAnswer()));
    const auto second = testing::watch(coordinator->send(currentAnswer()));
    // The send must be out before the world moves; otherwise the answer could be refused at
    // admission and nothing would be in flight.
    clock.pump();
    world.state = newerSwitch(world.state, 4, DirectCallMediaMode::audio);
    const auto busy = resultOf(currentAnswer());
    EXPECT_EQ(busy.disposition, Disposition::busy);
    EXPECT_FALSE(busy.answerEventId) << "nothing was chosen for the newer renegotiation yet";

    sender->acknowledgement.succeedHeld();
    clock.pump();
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(first->value->disposition, Disposition::stale) << "the newer revision retired it";
    EXPECT_EQ(*second->value, *first->value);
    EXPECT_EQ(sender->emissions.size(), 1u);
}

TEST_F(CallMediaAnswerSignalingTest, AnInvalidGeneratedIdOrAnEchoOfAnotherIdFailsTheSend) {
    generatedIds = {QStringLiteral("not-a-uuid")};
    const auto invalid = send(currentAnswer())->errorAs<CallMediaAnswerSignalingStateError>();
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->message(), QStringLiteral("Media answer eventId generator returned invalid UUID."));
    EXPECT_TRUE(sender->emissions.empty());

    // The invalid id wasn't kept, so the generator is asked again: generated is 2, the list has
    // one entry, and index min(1, 0) = 0 gives firstAnswerId.
    generatedIds = {firstAnswerId};
    sender->echo = secondAnswerId;
    const auto mismatch = send(currentAnswer())->errorAs<CallMediaAnswerSignalingStateError>();
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->message(), QStringLiteral("Media answer ACK eventId mismatch."));

    sender->echo.reset();
    // A mismatched acknowledgement doesn't count as sent, so the same answer goes out again and
    // ends as sent, not duplicate.
    EXPECT_EQ(resultOf(currentAnswer()), (Result{Disposition::sent, world.remoteDescriptionIdentity(), firstAnswerId}));
}

TEST_F(CallMediaAnswerSignalingTest, DisposalForgetsTheChosenIdsAndRetiresARunningSend) {
    sender->acknowledgement.hold = true;
    const auto running = testing::watch(coordinator->send(currentAnswer()));
    clock.pump();
    coordinator->dispose();
    // The acknowledgement arrives after disposal, so the running send ends stale although the
    // server accepted it.
    sender->acknowledgement.succeedHeld();
    clock.pump();
    ASSERT_TRUE(running->value);
    EXPECT_EQ(running->value->disposition, Disposition::stale);
    EXPECT_EQ(resultOf(currentAnswer()).disposition, Disposition::stale);
    sender->acknowledgement.hold = false;
}

}  // namespace
}  // namespace trivalo::calls
