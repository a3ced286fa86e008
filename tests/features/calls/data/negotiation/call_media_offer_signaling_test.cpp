/*
 * Checks how an applied local offer is sent to the other side once, under an event id that stays
 * with it. A harness builds the execution result from a fake world, passes it to the coordinator
 * and pumps the clock; a scripted sender records the offer and leaves its acknowledgement open for
 * the test to complete or fail. The tests then change the world or repeat the offer and compare
 * the disposition, the reported id, the number of sends and the number of ids drawn. The last test
 * runs the product's sender over a fake transport and compares the emitted payload.
 */
#include "features/calls/data/negotiation/call_media_offer_signaling.h"

#include "../fake_call_signaling_transport.h"
#include "core/async/async_errors.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "negotiation_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace trivalo::calls {

// The id tells two stale results apart: a refusal before sending has none, while a send that was
// overtaken still names the id it used.
void PrintTo(const CallMediaOfferSignalingResult& result, std::ostream* out) {
    *out << toName(result.disposition).toStdString() << " " << result.identity.callId.toStdString() << "/"
         << result.identity.peerGeneration << "/" << result.identity.mediaRevision;
    if (result.eventId) *out << " event " << result.eventId->toStdString();
}

namespace {

using testing::acceptedSwitchState;
using testing::endedCall;
using testing::FakeNegotiationWorld;
using testing::negotiationCalleeId;
using testing::newerSwitch;
using testing::watch;
using Disposition = CallMediaOfferSignalingDisposition;
using Execution = CallMediaNegotiationExecutionDisposition;

const QString kSdp = QStringLiteral("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
// Both ids are well-formed version 4 UUIDs, which the coordinator accepts. Seeing kSecondId in a
// send shows that the generator was asked a second time.
const QString kFirstId = QStringLiteral("123e4567-e89b-42d3-a456-426614174000");
const QString kSecondId = QStringLiteral("9f1c2b3a-4d5e-4f60-8a7b-0c1d2e3f4a5b");

struct SentOffer {
    QString callId;
    CallSessionDescription description;
    QString eventId;
    std::int64_t mediaRevision = 0;
    std::int64_t peerGeneration = 0;
    async::Completer<QString> acknowledgement;
};

class ScriptedOfferSender final : public CallMediaOfferSender {
public:
    async::Future<QString> sendMediaOffer(QString callId, CallSessionDescription description, QString eventId,
                                          std::int64_t mediaRevision, std::int64_t peerGeneration) override {
        // Entries are held by shared_ptr, so a reference to one SentOffer stays valid when a later
        // send grows the vector. The acknowledgement starts open; the test plays the server by
        // settling it.
        sent.push_back(std::make_shared<SentOffer>(
            SentOffer{std::move(callId), std::move(description), std::move(eventId), mediaRevision, peerGeneration, {}}));
        return sent.back()->acknowledgement.future();
    }
    // Echoes the event id it was given, as a well-behaved server does.
    void acknowledge(std::size_t index) { sent.at(index)->acknowledgement.complete(sent.at(index)->eventId); }
    void fail(std::size_t index, const QString& text) {
        sent.at(index)->acknowledgement.completeError(
            std::make_exception_ptr(CallSignalingFailure(CallSignalingFailureKind::timeout, text)));
    }
    void failPending() {
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (!sent[i]->acknowledgement.isCompleted()) fail(i, QStringLiteral("test over"));
        }
    }

    std::vector<std::shared_ptr<SentOffer>> sent;
};

struct SignalingHarness {
    explicit SignalingHarness(DirectCallState state = acceptedSwitchState()) { world.state = std::move(state); }
    ~SignalingHarness() {
        sender->failPending();
        clock.pump();
    }

    // Builds the result from the world as it stands at the call. A test that needs an outdated
    // offer calls this first and changes the world afterwards; one that needs a different intent
    // changes the world first.
    CallMediaNegotiationExecutionResult execution(QString sdp = kSdp) const {
        const auto intent = world.intent();
        return {Execution::localOfferApplied, intent.identity,
                CallMediaNegotiationLocalOffer{intent, {CallSessionDescriptionType::offer, std::move(sdp)}}};
    }

    // On return a refusal has already arrived, or the offer is waiting at the sender. A test that
    // checks the time before delivery has to call the coordinator directly.
    std::shared_ptr<testing::FutureOutcome<CallMediaOfferSignalingResult>> send(
        const CallMediaNegotiationExecutionResult& execution) {
        auto outcome = watch(coordinator->send(execution));
        clock.pump();
        return outcome;
    }

    async::FakeClock clock;
    FakeNegotiationWorld world;
    std::shared_ptr<ScriptedOfferSender> sender = std::make_shared<ScriptedOfferSender>();
    std::vector<QString> ids{kFirstId, kSecondId};
    int generated = 0;
    // The generator captures this and reads ids at each draw, so a test may replace them before
    // sending. They are handed out in order, and a draw past the end makes at() throw
    // std::out_of_range. The world and the sender are used in this initialiser and must stay
    // declared above it.
    std::shared_ptr<CallMediaOfferSignalingCoordinator> coordinator = CallMediaOfferSignalingCoordinator::create(
        world.readers(), sender, [this] { return ids.at(static_cast<std::size_t>(generated++)); });
};

CallMediaOfferSignalingResult result(Disposition disposition, const CallMediaNegotiationIntentIdentity& identity,
                                     std::optional<QString> eventId = std::nullopt) {
    return {disposition, identity, std::move(eventId)};
}

// The rows that alter the result and the one that disposes the coordinator all expect the same
// refusal. generated stays 0, so no id is drawn for a result that is not accepted. In the identity
// row the result says revision 4 while the intent inside its offer still says 3.
TEST(CallMediaOfferSignalingTest, OnlyAnAppliedLocalOfferOfTheResultsOwnIdentityIsSent) {
    struct Case {
        std::string name;
        std::function<void(SignalingHarness&, CallMediaNegotiationExecutionResult&)> arrange;
    };
    const std::vector<Case> cases = {
        {"busy execution", [](auto&, auto& e) { e = {Execution::busy, e.identity, std::nullopt}; }},
        {"applied without offer", [](auto&, auto& e) { e.localOffer.reset(); }},
        {"offer of another identity", [](auto&, auto& e) { e.identity.mediaRevision += 1; }},
        {"answer description", [](auto&, auto& e) { e.localOffer->description = {CallSessionDescriptionType::answer, kSdp}; }},
        {"empty SDP", [](auto&, auto& e) { e.localOffer->description = {CallSessionDescriptionType::offer, QString()}; }},
        {"disposed", [](SignalingHarness& h, auto&) { h.coordinator->dispose(); }},
    };
    for (const Case& c : cases) {
        SignalingHarness h;
        auto execution = h.execution();
        c.arrange(h, execution);
        const auto outcome = watch(h.coordinator->send(execution));
        EXPECT_FALSE(outcome->done) << c.name;
        h.clock.pump();
        EXPECT_EQ(outcome->value, result(Disposition::noLocalOffer, execution.identity)) << c.name;
        EXPECT_TRUE(h.sender->sent.empty()) << c.name;
        EXPECT_EQ(h.generated, 0) << c.name;
    }
}

TEST(CallMediaOfferSignalingTest, RefusesWhatTheServerNoLongerAsksForOrCannotYetHear) {
    struct Case {
        std::string name;
        std::function<void(SignalingHarness&)> arrange;
        Disposition expected;
    };
    const std::vector<Case> cases = {
        // The callee never offers, whatever its readiness.
        {"callee, ready", [](SignalingHarness& h) { h.world.currentUserId = negotiationCalleeId; }, Disposition::stale},
        {"callee, not ready", [](SignalingHarness& h) {
             // With the token gone as well, notReady would also fit. Expecting stale fixes the
             // order: who the user is gets judged before readiness.
             h.world.currentUserId = negotiationCalleeId;
             h.world.readyToken.reset();
         }, Disposition::stale},
        {"call ended", [](SignalingHarness& h) { h.world.state = endedCall(h.world.state); }, Disposition::stale},
        {"peer generation moved", [](SignalingHarness& h) { h.world.peerGeneration = 3; }, Disposition::stale},
        {"no ready token", [](SignalingHarness& h) { h.world.readyToken.reset(); }, Disposition::notReady},
        {"ready token no longer current", [](SignalingHarness& h) { h.world.readyTokenCurrent = false; },
         Disposition::notReady},
    };
    for (const Case& c : cases) {
        SignalingHarness h;
        const auto execution = h.execution();
        c.arrange(h);
        const auto outcome = h.send(execution);
        EXPECT_EQ(outcome->value, result(c.expected, execution.identity)) << c.name;
        EXPECT_TRUE(h.sender->sent.empty()) << c.name;
    }
}

// One draw and one send serve three calls: the second joins the running send and the third finds
// it finished. The duplicate carries the stored id, so a caller that repeats still learns under
// which id the offer went out.
TEST(CallMediaOfferSignalingTest, SendsOnceUnderAChosenIdAndAnswersARepeatAsDuplicateWithThatId) {
    SignalingHarness h;
    const auto execution = h.execution();
    const auto first = h.send(execution);
    const auto joined = h.send(execution);
    ASSERT_EQ(h.sender->sent.size(), 1u);
    const SentOffer& sent = *h.sender->sent[0];
    EXPECT_EQ(sent.callId, testing::negotiationCallId);
    EXPECT_EQ(sent.description, execution.localOffer->description);
    EXPECT_EQ(sent.eventId, kFirstId);
    EXPECT_EQ(sent.mediaRevision, 3);
    EXPECT_EQ(sent.peerGeneration, 1);

    h.sender->acknowledge(0);
    h.clock.pump();
    EXPECT_EQ(first->value, result(Disposition::sent, execution.identity, kFirstId));
    EXPECT_EQ(joined->value, first->value);

    const auto again = h.send(execution);
    EXPECT_EQ(again->value, result(Disposition::duplicate, execution.identity, kFirstId));
    EXPECT_EQ(h.sender->sent.size(), 1u);
    EXPECT_EQ(h.generated, 1);
}

// The id is kept from the first attempt and outlives its failure. Repeating the same offer is a
// new send and not a duplicate, but it draws no new id, so generated stays 1.
TEST(CallMediaOfferSignalingTest, ARepeatAfterAFailedSendGoesOutAgainUnderTheSameId) {
    SignalingHarness h;
    const auto execution = h.execution();
    const auto first = h.send(execution);
    h.sender->fail(0, QStringLiteral("Tempo limite do ACK excedido."));
    h.clock.pump();
    const auto failure = first->errorAs<CallSignalingFailure>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), QStringLiteral("Tempo limite do ACK excedido."));

    const auto second = h.send(execution);
    ASSERT_EQ(h.sender->sent.size(), 2u);
    EXPECT_EQ(h.sender->sent[1]->eventId, kFirstId);
    h.sender->acknowledge(1);
    h.clock.pump();
    EXPECT_EQ(second->value, result(Disposition::sent, execution.identity, kFirstId));
    EXPECT_EQ(h.generated, 1);
}

// The first offer sent fixes the SDP for its call, generation and revision. Whether it was
// acknowledged or failed, another text for the same identity is refused and does not reach the
// sender.
TEST(CallMediaOfferSignalingTest, AnotherSdpForARenegotiationIsAConflictWhateverBecameOfTheFirst) {
    for (const bool firstSucceeded : {false, true}) {
        SignalingHarness h;
        h.send(h.execution());
        if (firstSucceeded) {
            h.sender->acknowledge(0);
        } else {
            h.sender->fail(0, QStringLiteral("Falha no transporte realtime."));
        }
        h.clock.pump();

        const auto other = h.execution(kSdp + QStringLiteral("a=sendrecv\r\n"));
        const auto conflict = h.send(other);
        // The refusal carries no event id, because the stored one belongs to the first offer.
        EXPECT_EQ(conflict->value, result(Disposition::conflict, other.identity)) << firstSucceeded;
        EXPECT_EQ(h.sender->sent.size(), 1u) << firstSucceeded;
    }
}

TEST(CallMediaOfferSignalingTest, AnotherIntentForARenegotiationIsAConflictEvenWithTheSameSdp) {
    struct Case {
        std::string name;
        // Moves the server's view with the intent, or the step would refuse it as stale first.
        std::function<void(SignalingHarness&)> move;
    };
    // Call revision and target mode belong to the intent but not to its identity, so both rows
    // produce the same identity with different content.
    const std::vector<Case> cases = {
        {"another call revision", [](SignalingHarness& h) { h.world.state = testing::withCallRevision(h.world.state, 5); }},
        {"another target mode",
         [](SignalingHarness& h) { h.world.state = acceptedSwitchState(3, DirectCallMediaMode::audio); }},
    };
    for (const Case& c : cases) {
        SignalingHarness h;
        const auto first = h.execution();
        h.send(first);
        // After a failure an unchanged offer would go out again, so the changed intent alone turns
        // the next attempt into a conflict.
        h.sender->fail(0, QStringLiteral("Falha no transporte realtime."));
        h.clock.pump();

        c.move(h);
        const auto other = h.execution();
        // Guards the set-up: with another identity or another SDP the result below would say
        // nothing about the intent.
        ASSERT_EQ(other.identity, first.identity) << c.name;
        ASSERT_EQ(other.localOffer->description, first.localOffer->description) << c.name;
        EXPECT_EQ(h.send(other)->value, result(Disposition::conflict, other.identity)) << c.name;
        EXPECT_EQ(h.sender->sent.size(), 1u) << c.name;
    }
}

// Traced: revision 3 is waiting for its acknowledgement when 4 arrives and is answered busy. The
// world has moved on to 4, so the late acknowledgement of 3 ends as stale, still with kFirstId.
// That frees the coordinator, and the repeated 4 goes out.
TEST(CallMediaOfferSignalingTest, ANewerRevisionIsBusyWhileAnOlderIsSentAndMakesItStaleKeepingItsId) {
    SignalingHarness h;
    const auto older = h.execution();
    const auto first = h.send(older);

    h.world.state = newerSwitch(h.world.state, 4, DirectCallMediaMode::audio);
    const auto newer = h.execution();
    const auto busy = h.send(newer);
    EXPECT_EQ(busy->value, result(Disposition::busy, newer.identity));

    // The server took the older offer, but this device has moved past it.
    h.sender->acknowledge(0);
    h.clock.pump();
    EXPECT_EQ(first->value, result(Disposition::stale, older.identity, kFirstId));
    const auto next = h.send(newer);
    ASSERT_EQ(h.sender->sent.size(), 2u);
    // The busy refusal drew no id: the generator's second entry was still unused when revision 4
    // was really sent.
    EXPECT_EQ(h.sender->sent[1]->eventId, kSecondId);
}

// Each change is tried with an acknowledged and with a failed send, and both end alike: once the
// send is overtaken, the sender's answer no longer decides, and its error is dropped. The id is
// still reported because the offer had already left.
TEST(CallMediaOfferSignalingTest, ASendOvertakenWhileItWaitsEndsStaleWithItsIdAndMayGoOutAgain) {
    struct Case {
        std::string name;
        std::function<void(SignalingHarness&)> change;
        std::function<void(SignalingHarness&)> restore;
    };
    // Renewed readiness needs no restoring: the new token is current and the next send starts
    // under it. Only the send bound to the old token is lost.
    const std::vector<Case> cases = {
        {"peer generation moved", [](SignalingHarness& h) { h.world.peerGeneration = 2; },
         [](SignalingHarness& h) { h.world.peerGeneration = 1; }},
        {"readiness renewed", [](SignalingHarness& h) { h.world.renewReadyToken(); }, [](SignalingHarness&) {}},
        {"call revision moved", [](SignalingHarness& h) { h.world.state = testing::withCallRevision(h.world.state, 9); },
         [](SignalingHarness& h) { h.world.state = acceptedSwitchState(); }},
        {"user is not the caller", [](SignalingHarness& h) { h.world.currentUserId = negotiationCalleeId; },
         [](SignalingHarness& h) { h.world.currentUserId = testing::negotiationCallerId; }},
    };
    for (const Case& c : cases) {
        for (const bool acknowledged : {true, false}) {
            SignalingHarness h;
            const auto execution = h.execution();
            const auto outcome = h.send(execution);
            c.change(h);
            if (acknowledged) {
                h.sender->acknowledge(0);
            } else {
                h.sender->fail(0, QStringLiteral("Cliente de signaling encerrado."));
            }
            h.clock.pump();
            EXPECT_EQ(outcome->value, result(Disposition::stale, execution.identity, kFirstId)) << c.name << acknowledged;

            // Not sent, so not done: once current again the same offer goes out under the same id.
            c.restore(h);
            h.send(execution);
            ASSERT_EQ(h.sender->sent.size(), 2u) << c.name << acknowledged;
            EXPECT_EQ(h.sender->sent[1]->eventId, kFirstId) << c.name << acknowledged;
        }
    }
}

TEST(CallMediaOfferSignalingTest, DisposeForgetsEverythingAndEndsARunningSendStale) {
    SignalingHarness h;
    const auto execution = h.execution();
    const auto running = h.send(execution);
    // Disposing does not settle the future already given out; that completes as stale once the
    // sender answers. From then on even a complete offer gets noLocalOffer, the same refusal as a
    // result without one.
    h.coordinator->dispose();
    h.sender->acknowledge(0);
    h.clock.pump();
    EXPECT_EQ(running->value, result(Disposition::stale, execution.identity, kFirstId));
    EXPECT_EQ(h.send(execution)->value, result(Disposition::noLocalOffer, execution.identity));
    EXPECT_EQ(h.sender->sent.size(), 1u);
}

TEST(CallMediaOfferSignalingTest, AWrongAcknowledgementOrGeneratedIdFailsTheSend) {
    {
        SignalingHarness h;
        const auto execution = h.execution();
        const auto outcome = h.send(execution);
        // The acknowledgement must name the id that was sent. This one is a valid UUID, yet it
        // fails the send because it is not kFirstId.
        h.sender->sent[0]->acknowledgement.complete(kSecondId);
        h.clock.pump();
        const auto error = outcome->errorAs<async::StateError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), QStringLiteral("Media offer ACK eventId mismatch."));
        // Not counted as sent: the repeat goes out again under the id first chosen.
        h.send(execution);
        ASSERT_EQ(h.sender->sent.size(), 2u);
        EXPECT_EQ(h.sender->sent[1]->eventId, kFirstId);
    }
    // The first sample puts braces round a valid UUID and the second has a 9 where a UUID carries
    // its version, so the check covers the exact written form as well as the version digit.
    for (const QString& invalid : {QStringLiteral("{123e4567-e89b-42d3-a456-426614174000}"),
                                   QStringLiteral("123e4567-e89b-92d3-a456-426614174000"), QString()}) {
        SignalingHarness h;
        // The failed attempt takes index 0 and leaves generated at 1, so the next draw yields
        // kFirstId. Had the refused id been stored, the second attempt would fail again.
        h.ids = {invalid, kFirstId};
        const auto execution = h.execution();
        const auto outcome = h.send(execution);
        const auto error = outcome->errorAs<async::StateError>();
        ASSERT_TRUE(error) << invalid.toStdString();
        EXPECT_EQ(error->message(), QStringLiteral("Media offer eventId generator returned invalid UUID."));
        EXPECT_TRUE(h.sender->sent.empty());
        // The refused id was never kept: the next attempt draws a fresh one.
        h.send(execution);
        ASSERT_EQ(h.sender->sent.size(), 1u);
        EXPECT_EQ(h.sender->sent[0]->eventId, kFirstId);
    }
}

// ---- Over the product's sender -----------------------------------------------------------------

TEST(CallMediaOfferSignalingTest, TheProductSenderPutsTheOfferOnTheWireWithItsRevisionGenerationAndId) {
    async::FakeClock clock;
    FakeNegotiationWorld world;
    // Generation 2 and revision 5 differ from each other and from the 1 and 3 seen in the tests
    // above, so swapped or fixed numbers would show in the payload.
    world.peerGeneration = 2;
    world.state = acceptedSwitchState(5);
    auto transport = std::make_shared<testing::FakeCallSignalingTransport>();
    auto client = std::make_shared<CallSignalingRealtimeClient>(transport);
    const auto coordinator = CallMediaOfferSignalingCoordinator::create(
        world.readers(),
        std::make_shared<CallPeerMediaOfferSenderAdapter>(CallPeerMediaOfferSender(CallPeerSignalingOutboundBridge(client))),
        [] { return kFirstId; });
    const auto intent = world.intent();
    const CallMediaNegotiationExecutionResult execution{
        Execution::localOfferApplied, intent.identity,
        CallMediaNegotiationLocalOffer{intent, {CallSessionDescriptionType::offer, kSdp}}};

    const auto timedOut = watch(coordinator->send(execution));
    clock.pump();
    ASSERT_EQ(transport->emits.size(), 1u);
    const Json expected = {{"callId", testing::negotiationCallId.toStdString()},
                           {"eventId", kFirstId.toStdString()},
                           {"signal", {{"type", "offer"}, {"peerGeneration", 2}, {"mediaRevision", 5}, {"sdp", kSdp.toStdString()}}}};
    // Comparing the dumped text covers the whole payload, so an additional field fails the test
    // just as a wrong value does.
    EXPECT_EQ(transport->emits[0]->payload.dump(), expected.dump());
    transport->failPending();
    clock.pump();
    const auto failure = timedOut->errorAs<CallSignalingFailure>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), CallSignalingFailureKind::timeout);

    const auto repeated = watch(coordinator->send(execution));
    clock.pump();
    ASSERT_EQ(transport->emits.size(), 2u);
    EXPECT_EQ(transport->emits[1]->payload.dump(), expected.dump());
    // The eventId has to be the one sent, or the coordinator would report a mismatch error instead
    // of sent.
    transport->answer(Json{{"ok", true}, {"eventId", kFirstId.toStdString()}, {"peerGeneration", 2}, {"mediaRevision", 5}});
    clock.pump();
    EXPECT_EQ(repeated->value, result(Disposition::sent, intent.identity, kFirstId));
}

}  // namespace
}  // namespace trivalo::calls
