/*
 * Tests how the caller's side applies a remote media answer: which disposition comes back, and how
 * often the peer is asked to set a description. AnswerHarness joins a fake clock, a mutable world
 * read by the coordinator, a lease flag and a scripted peer whose applications stay open until
 * settled. A typical test applies an event, possibly changes the world while the application is
 * open, settles it, and pumps the clock before reading the outcome. Refusals are checked against
 * the peer too, which must not have been called.
 */
#include "features/calls/data/negotiation/call_media_answer_application.h"

#include "core/async/async_errors.h"
#include "negotiation_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace trivalo::calls {

// GoogleTest finds this through argument-dependent lookup, which does not search the unnamed
// namespace below, so it has to stay outside it. For an applied default answer the text has the
// disposition, the call id followed by /1/3, the event id and call revision 4.
void PrintTo(const CallMediaAnswerRemoteDescriptionResult& result, std::ostream* out) {
    *out << toName(result.disposition).toStdString();
    if (result.identity) {
        *out << " " << result.identity->callId.toStdString() << "/" << result.identity->peerGeneration << "/"
             << result.identity->mediaRevision;
    }
    if (result.answerEventId) *out << " event " << result.answerEventId->toStdString();
    if (result.applied) *out << " applied at call revision " << result.applied->callRevision;
}

namespace {

using testing::acceptedSwitchState;
using testing::endedCall;
using testing::FakeNegotiationWorld;
using testing::negotiationCallId;
using testing::negotiationCalleeId;
using testing::negotiationCallerId;
using testing::newerSwitch;
using testing::watch;
using Disposition = CallMediaAnswerRemoteDescriptionDisposition;

const QString kSdp = QStringLiteral("v=0\r\no=- 7 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
const QString kEventId = QStringLiteral("123e4567-e89b-42d3-a456-426614174000");
const QString kOtherEventId = QStringLiteral("9f1c2b3a-4d5e-4f60-8a7b-0c1d2e3f4a5b");

// The callee's answer to the renegotiation of acceptedSwitchState() at peer generation 1.
CallSignalEvent answerEvent(QString eventId = kEventId, QString sdp = kSdp, std::int64_t mediaRevision = 3,
                            std::int64_t callRevision = 4) {
    // With the defaults, media revision 3 and call revision 4 match the harness's starting state,
    // so the answer is current. Passing media revision 2 or call revision 5 instead makes it
    // stale.
    return CallSignalEvent{std::move(eventId), negotiationCallId, callRevision,
                           CallSignal(CallAnswerSignal(1, mediaRevision, std::move(sdp)))};
}

// Keeps descriptions and completers in step: applications[i] settles the call that recorded
// applied[i].
class ScriptedAnswerPeer final : public CallMediaAnswerRemoteDescriptionPeer {
public:
    async::Future<void> setRemoteDescription(CallSessionDescription description) override {
        applied.push_back(description);
        applications.emplace_back();
        return applications.back().future();
    }
    void failPending() {
        for (auto& application : applications) {
            if (!application.isCompleted()) {
                application.completeError(std::make_exception_ptr(async::StateError(QStringLiteral("test over"))));
            }
        }
    }

    std::vector<CallSessionDescription> applied;
    std::vector<async::Completer<void>> applications;
};

struct AnswerHarness {
    AnswerHarness() = default;
    // Settles what a test left open and pumps, so that the remaining continuations run while the
    // world, lease flag and clock still exist. Members are destroyed only after this body ends.
    ~AnswerHarness() {
        peer->failPending();
        clock.pump();
    }

    std::shared_ptr<testing::FutureOutcome<CallMediaAnswerRemoteDescriptionResult>> apply(const CallSignalEvent& event) {
        // The lambda reads leaseHeld at the time it is called, so a test can withdraw the lease
        // while an application is running. It captures this, so the harness must outlive the
        // application. Pumping here means a refusal can be read as soon as apply returns, and an
        // accepted answer has already reached the peer.
        auto outcome = watch(coordinator->apply(event, [this] { return leaseHeld; }));
        clock.pump();
        return outcome;
    }

    async::FakeClock clock;
    // Declared before the coordinator, whose initializer uses both world and peer. Reordering
    // these members would pass it objects not yet constructed.
    FakeNegotiationWorld world;
    bool leaseHeld = true;
    std::shared_ptr<ScriptedAnswerPeer> peer = std::make_shared<ScriptedAnswerPeer>();
    std::shared_ptr<CallMediaAnswerRemoteDescriptionCoordinator> coordinator =
        CallMediaAnswerRemoteDescriptionCoordinator::create(world.readers(), peer);
};

CallMediaRemoteDescriptionIdentity identityOf(const CallSignalEvent& event) {
    // Both dereferences are unchecked, so the event must be an answer that carries a media
    // revision, as those from answerEvent do.
    const auto& signal = *event.signal.as<CallAnswerSignal>();
    return {event.callId, signal.peerGeneration(), *signal.mediaRevision()};
}

CallMediaAnswerRemoteDescriptionResult result(Disposition disposition, const CallSignalEvent& event) {
    // Refusals still echo the identity and event id of the answer; only the applied details are
    // absent.
    return {disposition, identityOf(event), event.eventId, std::nullopt};
}

CallMediaAnswerRemoteDescriptionResult applied(const CallSignalEvent& event, DirectCallMediaMode mode) {
    auto outcome = result(Disposition::applied, event);
    // The mode is a parameter because the event does not carry it; it is expected to come from the
    // world's media state.
    outcome.applied = CallMediaAnswerRemoteDescriptionApplied{identityOf(event), event.callRevision, event.eventId, mode};
    return outcome;
}

// These inputs are not treated as media answers at all, so the result has neither identity nor
// event id, unlike the refusals in the next test. The ordinary answer lacks only the media
// revision, and each malformed id differs from kEventId only in its braces or its version digit.
TEST(CallMediaAnswerApplicationTest, OnlyAMediaAnswerWithAValidIdWhileTheServerHoldsMediaIsTaken) {
    struct Case {
        std::string name;
        CallSignalEvent event;
        bool withoutMedia = false;
    };
    const std::vector<Case> cases = {
        {"media offer", CallSignalEvent{kEventId, negotiationCallId, 4, CallSignal(CallOfferSignal(1, 3, kSdp))}},
        {"ordinary answer", CallSignalEvent{kEventId, negotiationCallId, 4, CallSignal(CallAnswerSignal(1, kSdp))}},
        {"braced event id", answerEvent(QStringLiteral("{123e4567-e89b-42d3-a456-426614174000}"))},
        {"event id of version 9", answerEvent(QStringLiteral("123e4567-e89b-92d3-a456-426614174000"))},
        {"no media state", answerEvent(), true},
    };
    for (const Case& c : cases) {
        AnswerHarness h;
        if (c.withoutMedia) h.world.state.media.reset();
        const auto outcome = watch(h.coordinator->apply(c.event, [] { return true; }));
        // Even an immediate refusal arrives asynchronously. The coordinator is called directly
        // here because h.apply pumps the clock and would hide this.
        EXPECT_FALSE(outcome->done) << c.name;
        h.clock.pump();
        EXPECT_EQ(outcome->value, (CallMediaAnswerRemoteDescriptionResult{Disposition::notMediaAnswer, std::nullopt,
                                                                          std::nullopt, std::nullopt}))
            << c.name;
        EXPECT_TRUE(h.peer->applied.empty()) << c.name;
    }
}

TEST(CallMediaAnswerApplicationTest, RefusesAnAnswerTheCallerMayNotApplyNow) {
    struct Case {
        std::string name;
        std::function<void(AnswerHarness&)> arrange;
        CallSignalEvent event;
        Disposition expected;
    };
    // Only the two ready token cases give notReady; the rest are stale. Each case changes one
    // condition of an otherwise applicable answer.
    const std::vector<Case> cases = {
        {"callee", [](AnswerHarness& h) { h.world.currentUserId = negotiationCalleeId; }, answerEvent(), Disposition::stale},
        {"disposed", [](AnswerHarness& h) { h.coordinator->dispose(); }, answerEvent(), Disposition::stale},
        {"call ended, media still held", [](AnswerHarness& h) {
             // The media is put back because a state without it gives notMediaAnswer, as the
             // previous test shows, and the ended call would then not be what is tested.
             const auto media = h.world.state.media;
             h.world.state = endedCall(h.world.state);
             h.world.state.media = media;
         }, answerEvent(), Disposition::stale},
        {"answer of another call revision", [](AnswerHarness&) {}, answerEvent(kEventId, kSdp, 3, 5), Disposition::stale},
        {"answer of another media revision", [](AnswerHarness&) {}, answerEvent(kEventId, kSdp, 2), Disposition::stale},
        {"peer generation moved", [](AnswerHarness& h) { h.world.peerGeneration = 2; }, answerEvent(), Disposition::stale},
        {"no ready token", [](AnswerHarness& h) { h.world.readyToken.reset(); }, answerEvent(), Disposition::notReady},
        {"ready token no longer current", [](AnswerHarness& h) { h.world.readyTokenCurrent = false; }, answerEvent(),
         Disposition::notReady},
        {"caller runtime gave up", [](AnswerHarness& h) { h.leaseHeld = false; }, answerEvent(), Disposition::stale},
    };
    for (const Case& c : cases) {
        AnswerHarness h;
        c.arrange(h);
        EXPECT_EQ(h.apply(c.event)->value, result(c.expected, c.event)) << c.name;
        EXPECT_TRUE(h.peer->applied.empty()) << c.name;
    }
}

TEST(CallMediaAnswerApplicationTest, AppliesOnceForEveryoneAndAnswersARepeatAsDuplicate) {
    AnswerHarness h;
    const auto event = answerEvent();
    const auto first = h.apply(event);
    // Arrives while the first application is open, so it joins that one: the peer is called once
    // and both callers receive the same applied result.
    const auto joined = h.apply(event);
    ASSERT_EQ(h.peer->applied, std::vector<CallSessionDescription>{CallSessionDescription(CallSessionDescriptionType::answer, kSdp)});
    h.peer->applications[0].complete();
    h.clock.pump();
    EXPECT_EQ(first->value, applied(event, DirectCallMediaMode::video));
    EXPECT_EQ(joined->value, first->value);

    // After completion the repeat is reported as duplicate, without applied details and without
    // another call to the peer.
    EXPECT_EQ(h.apply(event)->value, result(Disposition::duplicate, event));
    EXPECT_EQ(h.peer->applied.size(), 1u);
}

TEST(CallMediaAnswerApplicationTest, ASecondAnswerForTheSameRenegotiationIsAConflictForGood) {
    enum class First { pending, applied, failed };
    // Three states of the first answer times two rivals give six runs. A rival differs in event id
    // alone or in SDP alone, and either difference is enough for a conflict. Even a failed first
    // answer keeps its claim on the renegotiation.
    for (const First first : {First::pending, First::applied, First::failed}) {
        for (const auto& second : {answerEvent(kOtherEventId), answerEvent(kEventId, kSdp + QStringLiteral("a=recvonly\r\n"))}) {
            AnswerHarness h;
            const auto original = h.apply(answerEvent());
            // In the pending run neither branch settles the application; the harness destructor
            // does.
            if (first == First::applied) h.peer->applications[0].complete();
            if (first == First::failed) {
                h.peer->applications[0].completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Falha na operação WebRTC."))));
            }
            h.clock.pump();
            EXPECT_EQ(h.apply(second)->value, result(Disposition::conflict, second)) << static_cast<int>(first);
            EXPECT_EQ(h.peer->applied.size(), 1u) << static_cast<int>(first);
        }
    }
}

TEST(CallMediaAnswerApplicationTest, AFailedApplicationFailsWhileCurrentAndTheSameAnswerMayRunAgain) {
    AnswerHarness h;
    const auto event = answerEvent();
    const auto first = h.apply(event);
    // The world has not changed, so the engine's error reaches the caller unchanged. Had the
    // answer been overtaken, the same failure would end as stale, as the next test checks.
    h.peer->applications[0].completeError(
        std::make_exception_ptr(async::StateError(QStringLiteral("Outra operação WebRTC ainda está em curso."))));
    h.clock.pump();
    const auto error = first->errorAs<async::StateError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Outra operação WebRTC ainda está em curso."));

    // A failure does not count as applied, so the identical answer reaches the peer again as
    // applications[1] instead of being reported as duplicate.
    const auto second = h.apply(event);
    ASSERT_EQ(h.peer->applied.size(), 2u);
    h.peer->applications[1].complete();
    h.clock.pump();
    EXPECT_EQ(second->value, applied(event, DirectCallMediaMode::video));
}

TEST(CallMediaAnswerApplicationTest, AnApplicationOvertakenWhileItWaitsEndsStaleAndCountsForNothing) {
    struct Case {
        std::string name;
        std::function<void(AnswerHarness&)> change;
        std::function<void(AnswerHarness&)> restore;
    };
    // The revisions stay as they were, so the mode is the only thing that differs from when the
    // application began.
    const auto modeChanged = [](AnswerHarness& h) {
        h.world.state.media->mediaMode = DirectCallMediaMode::audio;
        h.world.state.media->transition->targetMode = DirectCallMediaMode::audio;
    };
    const auto reset = [](AnswerHarness& h) { h.world.state = acceptedSwitchState(); };
    // Each change happens after the peer was called, and restore makes the same answer current
    // again. Renewed readiness needs no restore: the new token is itself current, but it is not
    // the one the application started with.
    const std::vector<Case> cases = {
        {"mode changed", modeChanged, reset},
        {"caller runtime gave up", [](AnswerHarness& h) { h.leaseHeld = false; }, [](AnswerHarness& h) { h.leaseHeld = true; }},
        {"readiness renewed", [](AnswerHarness& h) { h.world.renewReadyToken(); }, [](AnswerHarness&) {}},
        {"peer generation moved", [](AnswerHarness& h) { h.world.peerGeneration = 2; },
         [](AnswerHarness& h) { h.world.peerGeneration = 1; }},
        {"user is not the caller", [](AnswerHarness& h) { h.world.currentUserId = negotiationCalleeId; },
         [](AnswerHarness& h) { h.world.currentUserId = negotiationCallerId; }},
    };
    for (const Case& c : cases) {
        // Both endings must give stale: a success is not reported as applied, and an engine error
        // is not passed on to the caller.
        for (const bool engineFails : {false, true}) {
            AnswerHarness h;
            const auto event = answerEvent();
            const auto outcome = h.apply(event);
            c.change(h);
            if (engineFails) {
                h.peer->applications[0].completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Engine WebRTC encerrada."))));
            } else {
                h.peer->applications[0].complete();
            }
            h.clock.pump();
            EXPECT_EQ(outcome->value, result(Disposition::stale, event)) << c.name << engineFails;

            // Not applied, so not done: the same answer is taken again once it is current again.
            c.restore(h);
            // A second call to the peer proves that the answer was not remembered as done. This
            // application stays open until the harness destructor fails it.
            h.apply(event);
            EXPECT_EQ(h.peer->applied.size(), 2u) << c.name << engineFails;
        }
    }
}

TEST(CallMediaAnswerApplicationTest, ANewerRenegotiationIsBusyWhileAnOlderAnswerIsAppliedAndMakesItStale) {
    AnswerHarness h;
    const auto older = answerEvent();
    const auto first = h.apply(older);

    // Moves the world to media revision 4 and call revision 5, which the newer answer below
    // carries. The older one, at 3 and 4, is now outdated although the peer is still working on
    // it.
    h.world.state = newerSwitch(h.world.state, 4, DirectCallMediaMode::audio);
    const auto newer = answerEvent(kOtherEventId, kSdp, 4, 5);
    // Busy rather than queued: the peer is not called for the newer answer, which has to be
    // offered again later.
    EXPECT_EQ(h.apply(newer)->value, result(Disposition::busy, newer));

    h.peer->applications[0].complete();
    h.clock.pump();
    EXPECT_EQ(first->value, result(Disposition::stale, older));
    // The older application has ended, so the same newer answer is now accepted. It becomes
    // applications[1], and the expected mode is the audio set by the newer switch.
    const auto second = h.apply(newer);
    ASSERT_EQ(h.peer->applied.size(), 2u);
    h.peer->applications[1].complete();
    h.clock.pump();
    EXPECT_EQ(second->value, applied(newer, DirectCallMediaMode::audio));
}

TEST(CallMediaAnswerApplicationTest, DisposeForgetsTheAnswersAndEndsARunningApplicationStale) {
    AnswerHarness h;
    const auto event = answerEvent();
    const auto running = h.apply(event);
    // Disposing does not settle the open application. The peer still completes it successfully
    // afterwards, and the caller gets stale rather than applied.
    h.coordinator->dispose();
    h.peer->applications[0].complete();
    h.clock.pump();
    EXPECT_EQ(running->value, result(Disposition::stale, event));
    // On a live coordinator another event id for this renegotiation would be a conflict; after
    // dispose it is stale.
    EXPECT_EQ(h.apply(answerEvent(kOtherEventId))->value, result(Disposition::stale, answerEvent(kOtherEventId)));
}

}  // namespace
}  // namespace trivalo::calls
