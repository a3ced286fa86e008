/*
 * Drives the media negotiation executor against a scripted peer whose futures the tests complete
 * by hand, so a test decides what happens between creating an offer, applying it locally and
 * reporting the result. The harness joins a fake clock, a fake world from which the executor reads
 * the state of the call, the peer and the executor. The usual path is to take an intent from the
 * world, start execute, change the world or settle a peer call, pump the clock and compare the
 * outcome. The last test puts the product's adapters and engine in place of the scripted peer.
 */
#include "features/calls/data/negotiation/call_media_offer_creation.h"

#include "../fake_call_peer_connection.h"
#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_turn_credentials.h"
#include "features/calls/data/negotiation/call_media_answer_application.h"
#include "negotiation_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace trivalo::calls {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the result
// type's namespace; inside the unnamed namespace below it would not be found. Only the presence of
// an offer is printed, so results that differ just in their SDP look alike in a failure message.
void PrintTo(const CallMediaNegotiationExecutionResult& result, std::ostream* out) {
    *out << toName(result.disposition).toStdString() << " " << result.identity.callId.toStdString() << "/"
         << result.identity.peerGeneration << "/" << result.identity.mediaRevision;
    if (result.localOffer) *out << " with a local offer";
}

namespace {

using testing::acceptedSwitchState;
using testing::endedCall;
using testing::FakeNegotiationWorld;
using testing::negotiationCalleeId;
using testing::newerSwitch;
using testing::pendingSwitch;
using testing::watch;
using testing::withCallRevision;
using Disposition = CallMediaNegotiationExecutionDisposition;
using Role = CallMediaNegotiationIntentRole;

const CallSessionDescription kOffer{CallSessionDescriptionType::offer,
                                    QStringLiteral("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n")};

// Every call waits for the test; whatever is left is failed at the end so no step stays suspended.
class ScriptedNegotiationPeer final : public CallMediaNegotiationPeer {
public:
    async::Future<CallSessionDescription> createOffer() override {
        offers.emplace_back();
        return offers.back().future();
    }
    // The description is recorded when the call arrives, before its outcome is known.
    // applied.size() therefore counts attempts: it is 1 even when the test then fails
    // localApplications[0].
    async::Future<void> setLocalDescription(CallSessionDescription description) override {
        applied.push_back(description);
        localApplications.emplace_back();
        return localApplications.back().future();
    }

    void failPending() {
        const auto error = std::make_exception_ptr(async::StateError(QStringLiteral("test over")));
        for (auto& offer : offers) {
            if (!offer.isCompleted()) offer.completeError(error);
        }
        for (auto& application : localApplications) {
            if (!application.isCompleted()) application.completeError(error);
        }
    }

    std::vector<async::Completer<CallSessionDescription>> offers;
    std::vector<CallSessionDescription> applied;
    std::vector<async::Completer<void>> localApplications;
};

struct ExecutorHarness {
    explicit ExecutorHarness(DirectCallState state = acceptedSwitchState()) { world.state = std::move(state); }
    // The pump has to follow failPending while all members are alive, because the steps it resumes
    // may still reach the peer and the world. Member destruction would be too late for that: it
    // releases the executor first and the clock last.
    ~ExecutorHarness() {
        peer->failPending();
        clock.pump();
    }

    // Declaration order matters: executor is initialised from world.readers() and peer, so both
    // must stand above it. The constructor body sets the state only after that, which works
    // because the readers look at the world when asked.
    async::FakeClock clock;
    FakeNegotiationWorld world;
    std::shared_ptr<ScriptedNegotiationPeer> peer = std::make_shared<ScriptedNegotiationPeer>();
    std::shared_ptr<CallMediaNegotiationExecutor> executor = CallMediaNegotiationExecutor::create(world.readers(), peer);
};

CallMediaNegotiationExecutionResult refusal(Disposition disposition, const CallMediaNegotiationIntent& intent) {
    return {disposition, intent.identity, std::nullopt};
}

// Expected value of a finished run. The offer carries the whole intent and not only its identity,
// which the signaling step needs to tell apart two intents that share one identity.
CallMediaNegotiationExecutionResult applied(const CallMediaNegotiationIntent& intent) {
    return {Disposition::localOfferApplied, intent.identity, CallMediaNegotiationLocalOffer{intent, kOffer}};
}

// The intent is taken first and spoiled or outdated afterwards, so the executor meets an intent
// that was right when it was made and has to judge it again against the present state.
TEST(CallMediaNegotiationExecutorTest, RefusesWithoutTouchingThePeerAndNeverBeforeTheCallReturned) {
    struct Case {
        std::string name;
        // Changes the world (or the executor) after the intent was taken; may rewrite the intent.
        std::function<void(ExecutorHarness&, CallMediaNegotiationIntent&)> arrange;
        Disposition expected;
    };
    const std::vector<Case> cases = {
        {"disposed", [](ExecutorHarness& h, auto&) { h.executor->dispose(); }, Disposition::stale},
        {"call ended", [](ExecutorHarness& h, auto&) { h.world.state = endedCall(h.world.state); }, Disposition::stale},
        {"call revision moved", [](ExecutorHarness& h, auto&) { h.world.state = withCallRevision(h.world.state, 5); },
         Disposition::stale},
        {"peer generation moved", [](ExecutorHarness& h, auto&) { h.world.peerGeneration = 2; }, Disposition::stale},
        {"transition not accepted", [](ExecutorHarness& h, auto&) { h.world.state = pendingSwitch(h.world.state); },
         Disposition::stale},
        {"caller holding a callee's intent", [](ExecutorHarness&, auto& intent) { intent.role = Role::calleeWaitingForRemoteOffer; },
         Disposition::stale},
        {"other target mode", [](ExecutorHarness&, auto& intent) { intent.targetMode = DirectCallMediaMode::audio; },
         Disposition::stale},
        // The role is looked at only once the server's state vouches for the intent, before readiness.
        {"callee", [](ExecutorHarness& h, auto& intent) {
             // User and role change together, so the intent agrees with the world. In the earlier
             // row only the role was rewritten while the user stayed the caller, and that mismatch
             // ends as stale.
             h.world.currentUserId = negotiationCalleeId;
             h.world.readyToken.reset();
             intent.role = Role::calleeWaitingForRemoteOffer;
         }, Disposition::waitingForRemoteOffer},
        {"no ready token", [](ExecutorHarness& h, auto&) { h.world.readyToken.reset(); }, Disposition::notReady},
        {"ready token no longer current", [](ExecutorHarness& h, auto&) { h.world.readyTokenCurrent = false; },
         Disposition::notReady},
    };
    for (const Case& c : cases) {
        ExecutorHarness h;
        CallMediaNegotiationIntent intent = h.world.intent();
        c.arrange(h, intent);
        const auto outcome = watch(h.executor->execute(intent));
        // Even a refusal that needs no waiting is delivered through the clock, so a caller can
        // attach to the future before a result arrives.
        EXPECT_FALSE(outcome->done) << c.name;
        h.clock.pump();
        ASSERT_TRUE(outcome->done && outcome->value) << c.name;
        EXPECT_EQ(*outcome->value, refusal(c.expected, intent)) << c.name;
        EXPECT_TRUE(h.peer->offers.empty()) << c.name;
    }
}

// The highest revision is kept per call and peer generation, and an intent counts towards it even
// when this side only waits. Traced: revision 4 as callee records 4; revision 3 in the same
// generation is below it and ends stale; revision 3 in generation 2 finds nothing recorded and
// runs.
TEST(CallMediaNegotiationExecutorTest, ACalleesIntentStillRaisesTheHighestRevision) {
    ExecutorHarness h(acceptedSwitchState(4));
    h.world.currentUserId = negotiationCalleeId;
    const auto callee = watch(h.executor->execute(h.world.intent()));
    h.clock.pump();
    EXPECT_EQ(callee->value->disposition, Disposition::waitingForRemoteOffer);

    // The same generation at an older revision, even for the caller with everything else right.
    h.world.currentUserId = testing::negotiationCallerId;
    // The world itself goes back to 3 and the intent is taken from it, so the two agree. Only the
    // recorded 4 can make this result stale.
    h.world.state = acceptedSwitchState(3);
    const auto older = watch(h.executor->execute(h.world.intent()));
    h.clock.pump();
    EXPECT_EQ(older->value->disposition, Disposition::stale);
    // A new peer generation is a new pair with its own highest revision.
    h.world.peerGeneration = 2;
    const auto otherGeneration = watch(h.executor->execute(h.world.intent()));
    h.clock.pump();
    EXPECT_FALSE(otherGeneration->done);
    EXPECT_EQ(h.peer->offers.size(), 1u);
}

TEST(CallMediaNegotiationExecutorTest, CallersShareOneRunAndTheIdentityIsNeverRunAgain) {
    ExecutorHarness h;
    const auto intent = h.world.intent();
    const auto first = watch(h.executor->execute(intent));
    const auto joined = watch(h.executor->execute(intent));
    h.clock.pump();
    ASSERT_EQ(h.peer->offers.size(), 1u);
    h.peer->offers[0].complete(kOffer);
    h.clock.pump();
    ASSERT_EQ(h.peer->applied, std::vector<CallSessionDescription>{kOffer});
    // Handing over the description is not enough: the result waits for the peer's confirmation, so
    // an offer is reported only once it is the local description.
    EXPECT_FALSE(first->done);
    h.peer->localApplications[0].complete();
    h.clock.pump();
    EXPECT_EQ(first->value, applied(intent));
    EXPECT_EQ(joined->value, applied(intent));

    const auto again = watch(h.executor->execute(intent));
    h.clock.pump();
    // The finished offer is not handed out again. A caller that needs it has to keep the result of
    // the first run or of a call that joined it.
    EXPECT_EQ(again->value, refusal(Disposition::duplicate, intent));
    EXPECT_EQ(h.peer->offers.size(), 1u);
}

TEST(CallMediaNegotiationExecutorTest, AFailedRunFailsWhileCurrentAndIsNotRetried) {
    const auto failure = [](const char* text) { return std::make_exception_ptr(async::StateError(QString::fromUtf8(text))); };
    struct Case {
        std::string name;
        std::function<void(ExecutorHarness&)> fail;
        QString text;
        // Tells whether setLocalDescription was called, not whether it succeeded: the last row
        // expects true although that call fails.
        bool appliedLocally;
    };
    // The second row completes with kOffer's own SDP under the type answer, so the type alone gets
    // it rejected. Its message comes from the executor, as the peer reported no error there.
    const std::vector<Case> cases = {
        {"engine refuses the offer",
         [&](ExecutorHarness& h) { h.peer->offers[0].completeError(failure("Falha na operação WebRTC.")); },
         QStringLiteral("Falha na operação WebRTC."), false},
        {"engine creates an answer",
         [](ExecutorHarness& h) { h.peer->offers[0].complete({CallSessionDescriptionType::answer, kOffer.sdp()}); },
         QStringLiteral("Media renegotiation produced a non-offer SDP."), false},
        {"local description refused",
         [&](ExecutorHarness& h) {
             // The offer must be completed and the clock pumped before the executor asks for the
             // local description. Without that pump localApplications is still empty and index 0
             // would be out of range.
             h.peer->offers[0].complete(kOffer);
             h.clock.pump();
             h.peer->localApplications[0].completeError(failure("Outra operação WebRTC ainda está em curso."));
         },
         QStringLiteral("Outra operação WebRTC ainda está em curso."), true},
    };
    for (const Case& c : cases) {
        ExecutorHarness h;
        const auto intent = h.world.intent();
        const auto outcome = watch(h.executor->execute(intent));
        h.clock.pump();
        c.fail(h);
        h.clock.pump();
        ASSERT_TRUE(outcome->done) << c.name;
        const auto error = outcome->errorAs<async::StateError>();
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->message(), c.text) << c.name;
        EXPECT_EQ(h.peer->applied.size(), c.appliedLocally ? 1u : 0u) << c.name;

        // Admitted once is done for good: whatever the failure left on the connection, no second try.
        const auto again = watch(h.executor->execute(intent));
        h.clock.pump();
        EXPECT_EQ(again->value, refusal(Disposition::duplicate, intent)) << c.name;
        EXPECT_EQ(h.peer->offers.size(), 1u) << c.name;
    }
}

// Six changes at three moments make 18 runs. The executor has to check its conditions again after
// each wait, because what held at the start may be gone when the peer answers.
TEST(CallMediaNegotiationExecutorTest, ARunOvertakenWhileItWaitsEndsStaleAndAppliesNothingAfterwards) {
    struct Case {
        std::string name;
        std::function<void(ExecutorHarness&)> change;
    };
    // With renewed readiness the world is still ready, but under another token. A run is tied to
    // the token it started with, so renewal ends it just as loss does.
    const std::vector<Case> cases = {
        {"call ended", [](ExecutorHarness& h) { h.world.state = endedCall(h.world.state); }},
        {"peer generation moved", [](ExecutorHarness& h) { h.world.peerGeneration = 2; }},
        {"readiness renewed", [](ExecutorHarness& h) { h.world.renewReadyToken(); }},
        {"readiness lost", [](ExecutorHarness& h) { h.world.readyTokenCurrent = false; }},
        {"user is not the caller", [](ExecutorHarness& h) { h.world.currentUserId = negotiationCalleeId; }},
        {"disposed", [](ExecutorHarness& h) { h.executor->dispose(); }},
    };
    // The change comes while the offer is created (then nothing is applied, even when the engine
    // fails), or while it is applied locally.
    enum class Moment { creatingSucceeds, creatingFails, applying };
    for (const Case& c : cases) {
        for (const Moment moment : {Moment::creatingSucceeds, Moment::creatingFails, Moment::applying}) {
            ExecutorHarness h;
            const auto intent = h.world.intent();
            const auto outcome = watch(h.executor->execute(intent));
            h.clock.pump();
            if (moment == Moment::applying) {
                h.peer->offers[0].complete(kOffer);
                h.clock.pump();
            }
            // No pump lies between the change and the peer's answer, so the executor finds both
            // when it resumes.
            c.change(h);
            if (moment == Moment::creatingSucceeds) h.peer->offers[0].complete(kOffer);
            // The same type of error fails a run that is still current. Here the run has been
            // overtaken, so the error is dropped and the caller gets stale.
            if (moment == Moment::creatingFails) {
                h.peer->offers[0].completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Engine WebRTC encerrada."))));
            }
            if (moment == Moment::applying) h.peer->localApplications[0].complete();
            h.clock.pump();
            ASSERT_TRUE(outcome->done) << c.name << static_cast<int>(moment);
            // When the change came during applying, the local description did succeed, yet the
            // result holds no offer: an overtaken run gives the caller nothing to send.
            EXPECT_EQ(outcome->value, refusal(Disposition::stale, intent)) << c.name << static_cast<int>(moment);
            EXPECT_EQ(h.peer->applied.size(), moment == Moment::applying ? 1u : 0u) << c.name;
        }
    }
}

// Traced: the run at 5 occupies the executor, so 6 is answered busy, but 6 is still recorded as
// the highest revision. When the run at 5 resumes, 5 is below 6 and it ends stale before applying
// anything. The second attempt at 6 equals the record instead of falling below it, so it is
// admitted.
TEST(CallMediaNegotiationExecutorTest, ANewerRevisionIsBusyWhileAnOlderRunsAndMakesItStale) {
    ExecutorHarness h(acceptedSwitchState(5));
    const auto older = h.world.intent();
    const auto first = watch(h.executor->execute(older));
    h.clock.pump();

    h.world.state = newerSwitch(h.world.state, 6, DirectCallMediaMode::audio);
    const auto newer = h.world.intent();
    const auto busy = watch(h.executor->execute(newer));
    h.clock.pump();
    EXPECT_EQ(busy->value, refusal(Disposition::busy, newer));

    // Give the older run a state that would still vouch for it: the recorded revision alone ends it.
    h.world.state = acceptedSwitchState(5);
    h.peer->offers[0].complete(kOffer);
    h.clock.pump();
    EXPECT_EQ(first->value, refusal(Disposition::stale, older));
    EXPECT_TRUE(h.peer->applied.empty());

    // Busy was a refusal, not an admission: the newer revision runs once the slot is free.
    h.world.state = newerSwitch(h.world.state, 6, DirectCallMediaMode::audio);
    // Makes sure the rebuilt state yields the very intent that was refused; otherwise the run
    // below would prove nothing about repeating it.
    ASSERT_EQ(h.world.intent(), newer);
    const auto second = watch(h.executor->execute(newer));
    h.clock.pump();
    EXPECT_FALSE(second->done);
    EXPECT_EQ(h.peer->offers.size(), 2u);
}

// ---- Over the product's peers ------------------------------------------------------------------

TEST(CallMediaNegotiationExecutorTest, TheProductPeersCreateAndApplyTheOfferAndApplyTheAnswerOnTheEngine) {
    async::FakeClock clock;
    FakeNegotiationWorld world;
    auto factory = std::make_shared<testing::FakePeerConnectionFactory>();
    auto handle = std::make_shared<testing::FakePeerConnectionHandle>();
    factory->handles.push_back(handle);
    auto engine = std::make_shared<CallPeerConnectionEngine>(
        factory, CallRelayPeerConnectionConfiguration(
                     CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user"),
                                         QStringLiteral("c2VjcmV0"), QStringLiteral("2030-01-01T00:00:00.000Z")),
                     DirectCallKind::voice));
    const auto created = watch(engine->create());
    clock.pump();
    ASSERT_TRUE(created->done && !created->error);
    // Drops whatever creating the connection logged, since the exact list compared below should
    // hold only the calls made by the negotiation.
    handle->log.clear();

    const auto executor =
        CallMediaNegotiationExecutor::create(world.readers(), std::make_shared<CallPeerConnectionMediaNegotiationPeer>(engine));
    const auto intent = world.intent();
    const auto offered = watch(executor->execute(intent));
    clock.pump();
    // The text offer comes from the fake handle, so finding it in the result shows that it passed
    // through engine and adapter unchanged.
    EXPECT_EQ(offered->value, (CallMediaNegotiationExecutionResult{
                                  Disposition::localOfferApplied, intent.identity,
                                  CallMediaNegotiationLocalOffer{intent, {CallSessionDescriptionType::offer, "offer"}}}));
    EXPECT_EQ(handle->log, QStringList({"ensureTransportBootstrap", "createOffer", "setLocalDescription"}));

    const auto answers = CallMediaAnswerRemoteDescriptionCoordinator::create(
        world.readers(), std::make_shared<CallPeerMediaAnswerRemoteDescriptionPeerAdapter>(
                             CallPeerMediaAnswerRemoteDescriptionPeer(engine)));
    const CallSignalEvent answer{QStringLiteral("123e4567-e89b-42d3-a456-426614174000"), testing::negotiationCallId, 4,
                                 CallSignal(CallAnswerSignal(1, 3, QStringLiteral("answer")))};
    const auto applied = watch(answers->apply(answer, [] { return true; }));
    clock.pump();
    ASSERT_TRUE(applied->value);
    EXPECT_EQ(applied->value->disposition, CallMediaAnswerRemoteDescriptionDisposition::applied);
    EXPECT_EQ(handle->log.back(), QStringLiteral("setRemoteDescription"));

    // Ends the engine while the clock and the fakes still exist. The loop runs for as long as the
    // factory reports an answer, since answering can resume work that asks for more.
    engine->dispose();
    clock.pump();
    while (factory->answer()) clock.pump();
}

}  // namespace
}  // namespace trivalo::calls
