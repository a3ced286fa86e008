/*
 * Takes a renegotiation runtime through its phases by hand: a test sets up a fake world, calls
 * drive, and completes the prepare, execute, send and apply steps itself, delivering the answer
 * through a signal stream in between. The fixture records what the runtime published, which leases
 * it took, which recoveries it asked for and which cleanups ran, and the tests compare those
 * records. A step's effect shows after pump, so a completion is followed by one before its result
 * is checked. Tables rebuild the runtime and its world for a new row, and settle the old one first
 * so that no coroutine is left waiting.
 */
#include "../call_negotiation_test_fixture.h"
#include "negotiation_test_support.h"

#include "features/calls/data/negotiation/call_media_negotiation_runtime.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <set>
#include <stdexcept>
#include <vector>

// The caller's renegotiation runtime over fake readers, step operations the test answers by hand,
// the real eligibility coordinator and leases of a settled ordinary negotiation.
namespace trivalo::calls {
// Failures name the phase.
void PrintTo(CallMediaNegotiationRuntimePhase phase, std::ostream* out) { *out << toName(phase).toStdString(); }
}  // namespace trivalo::calls

namespace trivalo::calls::testing {
namespace {

using Phase = CallMediaNegotiationRuntimePhase;
using Runtime = CallMediaNegotiationRuntimeCoordinator;
using PreparationDisposition = CallMediaNegotiationPreOfferPreparationDisposition;
using ExecutionDisposition = CallMediaNegotiationExecutionDisposition;
using SendDisposition = CallMediaOfferSignalingDisposition;
using AnswerDisposition = CallMediaAnswerRemoteDescriptionDisposition;

// These ids have the form of UUIDs because the runtime turns away other forms: an offer sent under
// "offer-1" ends in signalingFailure, and an answer under "answer-1" is ignored.
const QString offerEventId = QStringLiteral("123e4567-e89b-42d3-a456-426614174000");
const QString answerEventId = QStringLiteral("223e4567-e89b-42d3-a456-426614174001");
const QString otherAnswerEventId = QStringLiteral("323e4567-e89b-42d3-a456-426614174002");
const QString offerSdp = QStringLiteral("v=0\r\no=offer\r\n");
const QString answerSdp = QStringLiteral("v=0\r\no=answer\r\n");

// The identity appears twice, in the result and in the record inside it. The runtime expects a
// matching record: one for another media revision, or none, ends in evidenceMismatch.
CallMediaNegotiationPreOfferPreparationResult prepared(const CallMediaNegotiationIntent& intent) {
    return {PreparationDisposition::prepared, intent.identity,
            CallMediaNegotiationPreOfferPrepared{intent.identity, intent.callRevision, intent.targetMode}};
}

// Type and sdp can be overridden to build offers the runtime has to turn down, such as one of type
// answer or one with an empty sdp.
CallMediaNegotiationExecutionResult offerApplied(const CallMediaNegotiationIntent& intent,
                                                 CallSessionDescriptionType type = CallSessionDescriptionType::offer,
                                                 const QString& sdp = offerSdp) {
    return {ExecutionDisposition::localOfferApplied, intent.identity,
            CallMediaNegotiationLocalOffer{intent, CallSessionDescription(type, sdp)}};
}

// The result repeats the identity of the execution it answers. Passing nullopt as event id gives a
// result that claims sent without naming the event, which the runtime counts as a signaling
// failure.
CallMediaOfferSignalingResult sent(const CallMediaNegotiationExecutionResult& execution,
                                   std::optional<QString> eventId = offerEventId) {
    return {SendDisposition::sent, execution.identity, std::move(eventId)};
}

// Copies the identity, call revision and event id from the answer itself, so the result fits
// whatever event was applied. The event has to hold a CallAnswerSignal with a media revision,
// because both are dereferenced directly. The mode comes from the test, which can pass another one
// to provoke a mismatch.
CallMediaAnswerRemoteDescriptionResult answerApplied(const CallSignalEvent& event, DirectCallMediaMode mode) {
    const auto* signal = event.signal.as<CallAnswerSignal>();
    const CallMediaRemoteDescriptionIdentity identity{event.callId, signal->peerGeneration(), *signal->mediaRevision()};
    return {AnswerDisposition::applied, identity, event.eventId,
            CallMediaAnswerRemoteDescriptionApplied{identity, event.callRevision, event.eventId, mode}};
}

// A step the test answers by hand: every call is recorded with the completer of its result.
template<class Input, class Result>
struct ManualStep {
    struct Call {
        Input input;
        async::Completer<Result> completer;
    };
    // A deque keeps its elements in place when more are pushed at the end, so the Call pointers
    // handed out by pending stay valid if completing one call leads to another.
    std::deque<Call> calls;

    async::Future<Result> operator()(const Input& input) {
        // The call stays in the list after it is answered, so calls.size() counts how often the
        // step was started and calls[i].input shows with what.
        calls.push_back({input, {}});
        return calls.back().completer.future();
    }
    void complete(Result result) {
        // Stops with a test failure when nothing is open, as front on an empty vector would be
        // undefined. The oldest open call is the one answered.
        ASSERT_FALSE(pending().empty());
        pending().front()->completer.complete(std::move(result));
    }
    void fail(std::exception_ptr error) {
        ASSERT_FALSE(pending().empty());
        pending().front()->completer.completeError(error);
    }
    std::vector<Call*> pending() {
        std::vector<Call*> open;
        for (auto& call : calls) {
            if (!call.completer.isCompleted()) open.push_back(&call);
        }
        return open;
    }
    // Settles whatever the test left open, so that no coroutine stays suspended.
    void drain(std::function<Result(const Input&)> answer) {
        // Goes over the calls open at this moment. A step started as a result is not in the list
        // and waits for the next drain, which is why settleSteps runs several rounds.
        for (auto* call : pending()) call->completer.complete(answer(call->input));
    }
};

// Holds the runtime under test together with the fakes it is wired to. The step lambdas capture
// the fixture and read its flags when they are called, so a test may change a flag after the
// runtime is built.
class CallMediaNegotiationRuntimeTest : public NegotiationFixture {
public:
    void SetUp() override {
        // The ordinary negotiation is carried out once per test, before the first runtime exists;
        // later rows reuse it through the leases from ordinary(0).
        settled = settledCaller();
        renewRuntime();
    }

    // A fresh runtime over a fresh world, for the next row of a table. The ordinary negotiation
    // stays: its leases were all released.
    void renewRuntime() {
        if (runtime) {
            // The old runtime has to be finished before the steps below are replaced. Assigning an
            // empty step destroys its completers, and a run still waiting on one would have lost
            // what wakes it.
            runtime->dispose();
            settleSteps();
            expectNothingSuspended();
            runtime.reset();
        }
        prepare = {};
        execute = {};
        send = {};
        apply = {};
        leases.clear();
        leaseHeldWhileApplying.clear();
        disposals.clear();
        failingDisposers.clear();
        recoveries.clear();
        leaseOutAtRecovery.clear();
        published.clear();
        grantLease = true;
        acquireThrows = false;
        settleFails = false;
        // Opened before it is dropped, for the same reason as the steps; the check keeps a
        // completer from being completed twice.
        if (settleGate && !settleGate->isCompleted()) settleGate->complete();
        settleGate.reset();
        if (signalStream && !signalStream->isClosed()) signalStream->close();
        signalStream = std::make_unique<async::StreamController<CallSignalEvent>>(
            async::StreamController<CallSignalEvent>::Delivery::Synchronous);
        // The world is replaced before its readers are taken for the coordinator below. Generation
        // 0, set next, is the value the recovery lists in the tests refer to.
        world = FakeNegotiationWorld{};
        world.peerGeneration = 0;
        eligibility = std::make_shared<CallMediaNegotiationPhysicalApplyEligibilityCoordinator>(
            world.readers(), [this](const CallMediaCallerNegotiationCompletionEvidence&) {
                // Failure is looked at first, then the gate, and without either the future is
                // ready at once. The flags are read when an exchange is evaluated, so a row can
                // set settleFails or settleGate just before it completes the answer.
                if (settleFails) return async::Future<void>::failed(std::make_exception_ptr(std::runtime_error("settle")));
                if (settleGate) return settleGate->future();
                return async::Future<void>::ready();
            });
    }

    void TearDown() override {
        if (runtime) {
            // Tests end with runs in different phases. Disposal comes first so that the steps
            // settled afterwards do not carry a run on into new work, and the future is held until
            // the runtime has let go.
            const auto disposal = runtime->dispose();
            settleSteps();
            expectNothingSuspended();
            runtime.reset();
        }
        if (signalStream && !signalStream->isClosed()) signalStream->close();
        pump();
        NegotiationFixture::TearDown();
    }

    // Once disposed and settled, no run or cleanup may still hold the runtime: a coroutine left
    // suspended would keep it (and everything it holds) alive for good.
    void expectNothingSuspended() {
        pump();
        EXPECT_EQ(runtime.use_count(), 1);
        // A pending timer would mean that the limit on the wait for an answer is still armed.
        EXPECT_EQ(clock.pendingTimerCount(), 0u);
    }

    void settleSteps() {
        if (settleGate && !settleGate->isCompleted()) settleGate->complete();
        // A round answers what is open and then lets the runtime move, which may open the next
        // step. Four rounds are enough for a run to pass from prepare through execute and send to
        // apply.
        for (int round = 0; round < 4; ++round) {
            prepare.drain([](const auto& intent) { return prepared(intent); });
            execute.drain([](const auto& intent) { return offerApplied(intent); });
            send.drain([](const auto& execution) { return sent(execution); });
            apply.drain([](const auto& event) { return answerApplied(event, DirectCallMediaMode::video); });
            pump();
        }
    }

    // userId is the user the runtime is bound to, while the readers report world.currentUserId. A
    // test about the callee has to set both, or the observed user would differ from the bound one
    // and the intent would be retired.
    Runtime::Dependencies dependencies(const QString& userId = negotiationCallerId) {
        return Runtime::Dependencies{
            .callId = negotiationCallId,
            .currentUserId = userId,
            .readers = world.readers(),
            .prepare = [this](const CallMediaNegotiationIntent& intent) { return prepare(intent); },
            .execute = [this](const CallMediaNegotiationIntent& intent) { return execute(intent); },
            .send = [this](const CallMediaNegotiationExecutionResult& execution) { return send(execution); },
            .applyMediaAnswer =
                [this](const CallSignalEvent& event) {
                    // Taken at the moment the answer is applied, because the lease is given back
                    // soon afterwards and could not be checked later.
                    leaseHeldWhileApplying.push_back(runtime->hasCurrentSdpLease());
                    return apply(event);
                },
            .acquireOrdinaryNegotiation =
                [this](const CallMediaNegotiationIntent&) {
                    // Three outcomes can be chosen: an exception, an empty pointer for a refused
                    // lease, or a real lease on the settled ordinary negotiation. The granted
                    // lease is kept in leases so that a test can see when the runtime releases it,
                    // or release it behind the runtime's back.
                    if (acquireThrows) throw std::runtime_error("coordinator gone");
                    if (!grantLease) return std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease>();
                    auto lease = ordinary(0);
                    leases.push_back(lease);
                    return lease;
                },
            .eligibilityCoordinator = eligibility,
            .disposePreOfferPreparation = [this] { disposeStep("preOffer"); },
            .disposeExecutor = [this] { disposeStep("executor"); },
            .disposeOfferSignaling = [this] { disposeStep("offerSignaling"); },
            .disposeAnswerApplication = [this] { disposeStep("answerApplication"); },
            .signalEvents = signalStream->stream(),
            .clock = clock,
            .requestRecovery =
                [this](std::int64_t generation) {
                    recoveries.push_back(generation);
                    // False means the latest lease was already back when recovery was requested;
                    // with no lease granted it is false as well.
                    leaseOutAtRecovery.push_back(!leases.empty() && !leases.back()->isReleased());
                },
        };
    }

    void disposeStep(const std::string& name) {
        // Recorded before the throw, so a failing cleanup still shows up in the order.
        disposals.push_back(name);
        // The executor's message differs from the others. When two cleanups fail, the text tells
        // which of the errors disposal reported.
        if (failingDisposers.contains(name)) throw std::runtime_error(name == "executor" ? "executor cleanup" : "later");
    }

    // Run after renewRuntime, since the runtime is given the current stream, readers and
    // eligibility coordinator when it is constructed. The listener is added before the first
    // drive, so published starts with the first phase of the run.
    void build(const QString& userId = negotiationCallerId) {
        runtime = std::make_shared<Runtime>(dependencies(userId));
        runtime->listen([this](const CallMediaNegotiationRuntimeSnapshot& snapshot) { published.push_back(snapshot); });
    }

    void drive() {
        runtime->drive();
        pump();
    }

    std::vector<Phase> phases() const {
        std::vector<Phase> seen;
        for (const auto& snapshot : published) seen.push_back(snapshot.phase);
        return seen;
    }
    // An empty history reads as idle, so idle alone does not prove that the phase was published.
    Phase lastPhase() const { return published.empty() ? Phase::idle : published.back().phase; }

    // By default the answer fits the intent the world shows at this moment, not the one a run
    // started with. The optional arguments replace one part of it, which gives an answer for
    // another revision or generation.
    CallSignalEvent answer(const QString& eventId = answerEventId, const QString& sdp = answerSdp,
                           std::optional<std::int64_t> mediaRevision = std::nullopt,
                           std::optional<std::int64_t> peerGeneration = std::nullopt) const {
        const auto intent = world.intent();
        return CallSignalEvent{eventId, intent.identity.callId, intent.callRevision,
                               CallAnswerSignal(peerGeneration.value_or(intent.identity.peerGeneration),
                                                mediaRevision.value_or(intent.identity.mediaRevision), sdp)};
    }
    void deliver(const CallSignalEvent& event) {
        signalStream->add(event);
        pump();
    }

    // Drives one renegotiation to the wait for the answer, every step answering success.
    void runToAnswerWait() {
        // The world has to stay still meanwhile, because world.intent() is read again for each
        // step and must keep naming the intent the run started with.
        build();
        drive();
        prepare.complete(prepared(world.intent()));
        pump();
        execute.complete(offerApplied(world.intent()));
        pump();
        send.complete(sent(offerApplied(world.intent())));
        pump();
        ASSERT_EQ(lastPhase(), Phase::waitingForAnswer);
    }

    FakeNegotiationWorld world;
    std::shared_ptr<Outcome<void>> settled;
    // Synchronous, as the signaling client delivers its events.
    std::unique_ptr<async::StreamController<CallSignalEvent>> signalStream;
    ManualStep<CallMediaNegotiationIntent, CallMediaNegotiationPreOfferPreparationResult> prepare;
    ManualStep<CallMediaNegotiationIntent, CallMediaNegotiationExecutionResult> execute;
    ManualStep<CallMediaNegotiationExecutionResult, CallMediaOfferSignalingResult> send;
    ManualStep<CallSignalEvent, CallMediaAnswerRemoteDescriptionResult> apply;
    std::shared_ptr<CallMediaNegotiationPhysicalApplyEligibilityCoordinator> eligibility;
    bool grantLease = true;
    bool acquireThrows = false;
    bool settleFails = false;
    // When set, the eligibility is decided only once the test completes it.
    std::optional<async::Completer<void>> settleGate;
    std::vector<std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease>> leases;
    std::vector<bool> leaseHeldWhileApplying;
    std::vector<std::string> disposals;
    std::set<std::string> failingDisposers;
    std::vector<std::int64_t> recoveries;
    std::vector<bool> leaseOutAtRecovery;
    std::vector<CallMediaNegotiationRuntimeSnapshot> published;
    // Shared so that use_count can reveal a run that still holds it. As the last member it is also
    // destroyed first, before the steps and records its callbacks refer to.
    std::shared_ptr<Runtime> runtime;
};

TEST_F(CallMediaNegotiationRuntimeTest, AProvenExchangeReleasesTheLeaseAndPublishesTheEligibility) {
    runToAnswerWait();
    EXPECT_EQ(phases(), (std::vector<Phase>{Phase::preparing, Phase::executing, Phase::sendingOffer,
                                            Phase::waitingForAnswer}));
    ASSERT_EQ(leases.size(), 1u);
    EXPECT_FALSE(leases[0]->isReleased());

    deliver(answer());
    EXPECT_EQ(lastPhase(), Phase::applyingAnswer);
    ASSERT_EQ(apply.calls.size(), 1u);
    EXPECT_EQ(leaseHeldWhileApplying, std::vector<bool>{true});
    // Set before the answer is completed, because the settle callback looks for the gate as soon
    // as the evaluation reaches it. While it is closed, the time between the proven exchange and
    // the eligibility can be examined.
    settleGate.emplace();
    apply.complete(answerApplied(apply.calls[0].input, DirectCallMediaMode::video));
    pump();
    // The exchange is proven: the connection is given back before the eligibility is decided.
    EXPECT_EQ(lastPhase(), Phase::applyingAnswer);
    EXPECT_TRUE(leases[0]->isReleased());
    EXPECT_FALSE(runtime->hasCurrentSdpLease());
    settleGate->complete();
    pump();

    EXPECT_EQ(lastPhase(), Phase::eligible);
    const auto final = published.back();
    EXPECT_EQ(final.identity, world.intent().identity);
    EXPECT_EQ(final.preparationDisposition, PreparationDisposition::prepared);
    EXPECT_EQ(final.executionDisposition, ExecutionDisposition::localOfferApplied);
    ASSERT_TRUE(final.localOffer);
    EXPECT_EQ(final.localOffer->description.sdp(), offerSdp);
    ASSERT_TRUE(final.evidence);
    EXPECT_EQ(final.evidence->offerEventId(), offerEventId);
    EXPECT_EQ(final.evidence->answerEventId(), answerEventId);

    const auto current = runtime->currentPhysicalApplyEligibility();
    ASSERT_TRUE(current);
    // Pins the eligibility to the evidence published with it, so both speak of the same exchange.
    EXPECT_EQ(current->evidence(), final.evidence);

    // The identity is done: driving again starts nothing, and the eligibility goes with the handle.
    drive();
    EXPECT_EQ(prepare.calls.size(), 1u);
    // A new token stands for a new handle. The eligibility must be gone on the next read, without
    // a drive in between.
    world.handleToken = std::make_shared<CallPeerHandleLifetimeToken>();
    EXPECT_EQ(runtime->currentPhysicalApplyEligibility(), nullptr);
    EXPECT_TRUE(recoveries.empty());
}

// Every way out of a run before eligibility, and whether the transition the server still shows is
// worth a new peer generation.
TEST_F(CallMediaNegotiationRuntimeTest, EachStepsRefusalOrFailureEndsTheRunWithItsPhase) {
    // Names the step at which a row's answer is given; the steps before it succeed. evaluate
    // shares its way with apply and differs in what happens after the answer was applied.
    enum class Step { prepare, execute, send, apply, evaluate };
    struct Case {
        const char* name;
        Step step;
        std::function<void(CallMediaNegotiationRuntimeTest&)> answer;
        Phase phase;
        // True where the run failed while the switch is still wanted; false where preparation or
        // execution reported stale, not ready, not caller or duplicate, or where the exchange was
        // completed.
        bool recovers;
        std::optional<CallPeerSignalingOutboundFailureKind> outbound = std::nullopt;
    };
    const auto intentOf = [](CallMediaNegotiationRuntimeTest& t) { return t.world.intent(); };
    // Returns a function instead of a result, since the identity has to come from the world of the
    // row being run, which renewRuntime replaces.
    const auto refusePreparation = [intentOf](PreparationDisposition disposition) {
        return [intentOf, disposition](CallMediaNegotiationRuntimeTest& t) {
            t.prepare.complete({disposition, intentOf(t).identity, std::nullopt});
        };
    };
    const auto refuseExecution = [intentOf](ExecutionDisposition disposition) {
        return [intentOf, disposition](CallMediaNegotiationRuntimeTest& t) {
            t.execute.complete({disposition, intentOf(t).identity, std::nullopt});
        };
    };
    // Takes the error by its own type, so make_exception_ptr stores a
    // CallPeerSignalingOutboundFailure as such and its kind can still be read.
    const auto failWith = [](auto error) { return std::make_exception_ptr(error); };
    // Two rows show the difference between a reported refusal and a contradictory result. A
    // preparation that answers stale ends in stale without recovery; one that answers prepared but
    // brings no record ends in evidenceMismatch and asks for recovery with generation 0. A busy
    // execution is a refusal too, yet it does ask.
    const std::vector<Case> cases{
        {"preparation stale", Step::prepare, refusePreparation(PreparationDisposition::stale), Phase::stale, false},
        {"preparation not ready", Step::prepare, refusePreparation(PreparationDisposition::notReady), Phase::notReady, false},
        {"preparation not caller", Step::prepare, refusePreparation(PreparationDisposition::notCaller), Phase::notCaller, false},
        {"preparation duplicate", Step::prepare, refusePreparation(PreparationDisposition::duplicate), Phase::duplicate, false},
        {"prepared for another revision", Step::prepare,
         [](auto& t) {
             // One media revision further, so the result is complete in itself and fails on the
             // comparison with the run's intent.
             auto other = t.world.intent();
             other.identity.mediaRevision += 1;
             t.prepare.complete(prepared(other));
         },
         Phase::evidenceMismatch, true},
        {"prepared without record", Step::prepare,
         [intentOf](auto& t) { t.prepare.complete({PreparationDisposition::prepared, intentOf(t).identity, std::nullopt}); },
         Phase::evidenceMismatch, true},
        {"preparation throws", Step::prepare, [failWith](auto& t) { t.prepare.fail(failWith(std::runtime_error("engine"))); },
         Phase::preparationFailure, true},
        {"execution waits for an offer", Step::execute, refuseExecution(ExecutionDisposition::waitingForRemoteOffer),
         Phase::notCaller, false},
        {"execution stale", Step::execute, refuseExecution(ExecutionDisposition::stale), Phase::stale, false},
        {"execution not ready", Step::execute, refuseExecution(ExecutionDisposition::notReady), Phase::notReady, false},
        {"execution duplicate", Step::execute, refuseExecution(ExecutionDisposition::duplicate), Phase::duplicate, false},
        {"execution busy", Step::execute, refuseExecution(ExecutionDisposition::busy), Phase::busy, true},
        {"offer of type answer", Step::execute,
         [](auto& t) { t.execute.complete(offerApplied(t.world.intent(), CallSessionDescriptionType::answer)); },
         Phase::evidenceMismatch, true},
        {"offer with empty sdp", Step::execute,
         [](auto& t) { t.execute.complete(offerApplied(t.world.intent(), CallSessionDescriptionType::offer, QString())); },
         Phase::evidenceMismatch, true},
        {"offer for another intent", Step::execute,
         [](auto& t) {
             // Same identity, other target mode: comparing identities would not notice it, so the
             // run has to compare the mode as well.
             auto other = t.world.intent();
             other.targetMode = DirectCallMediaMode::audio;
             auto result = offerApplied(other);
             result.identity = t.world.intent().identity;
             t.execute.complete(result);
         },
         Phase::evidenceMismatch, true},
        {"execution throws", Step::execute, [failWith](auto& t) { t.execute.fail(failWith(std::runtime_error("engine"))); },
         Phase::executionFailure, true},
        {"send refused", Step::send,
         [intentOf](auto& t) { t.send.complete({SendDisposition::noLocalOffer, intentOf(t).identity, std::nullopt}); },
         Phase::signalingFailure, true},
        {"sent without event id", Step::send,
         [](auto& t) { t.send.complete(sent(offerApplied(t.world.intent()), std::nullopt)); }, Phase::signalingFailure,
         true},
        {"sent with a non-uuid event id", Step::send,
         [](auto& t) { t.send.complete(sent(offerApplied(t.world.intent()), QStringLiteral("offer-1"))); },
         Phase::signalingFailure, true},
        {"send refused by privacy", Step::send,
         [failWith](auto& t) {
             // A typed failure also puts its kind into the snapshot's outboundFailure; for the
             // plain runtime_error in the next row that field stays empty.
             t.send.fail(failWith(CallPeerSignalingOutboundFailure(CallPeerSignalingOutboundFailureKind::descriptionPrivacy)));
         },
         Phase::signalingFailure, true, CallPeerSignalingOutboundFailureKind::descriptionPrivacy},
        {"send throws", Step::send, [failWith](auto& t) { t.send.fail(failWith(std::runtime_error("socket"))); },
         Phase::signalingFailure, true},
        {"answer application throws", Step::apply,
         [failWith](auto& t) { t.apply.fail(failWith(std::runtime_error("engine"))); }, Phase::remoteAnswerFailure, true},
        {"answer not applied", Step::apply,
         [](auto& t) {
             // A good result turned into stale with its record removed. At this step the phase is
             // evidenceMismatch, not stale, and recovery is asked for, unlike a stale preparation
             // or execution.
             auto result = answerApplied(t.apply.calls.back().input, DirectCallMediaMode::video);
             result.disposition = AnswerDisposition::stale;
             result.applied.reset();
             t.apply.complete(result);
         },
         Phase::evidenceMismatch, true},
        {"answer applied for another mode", Step::apply,
         [](auto& t) { t.apply.complete(answerApplied(t.apply.calls.back().input, DirectCallMediaMode::audio)); },
         Phase::evidenceMismatch, true},
        {"evaluation without eligibility", Step::evaluate,
         [](auto& t) {
             // Disposing the coordinator makes the evaluation yield no eligibility without an
             // error. The exchange itself succeeded, so the run ends in completed and asks for no
             // recovery.
             t.eligibility->dispose();
             t.apply.complete(answerApplied(t.apply.calls.back().input, DirectCallMediaMode::video));
         },
         Phase::completed, false},
        {"settle fails", Step::evaluate,
         [](auto& t) {
             t.settleFails = true;
             t.apply.complete(answerApplied(t.apply.calls.back().input, DirectCallMediaMode::video));
         },
         Phase::eligibilityFailure, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renewRuntime();
        build();
        drive();
        // Answers the earlier steps with success until the row's step is open. For Step::send,
        // prepare and execute are completed and send is left waiting; for apply and evaluate the
        // answer is delivered too.
        if (c.step != Step::prepare) {
            prepare.complete(prepared(world.intent()));
            pump();
        }
        if (c.step != Step::prepare && c.step != Step::execute) {
            execute.complete(offerApplied(world.intent()));
            pump();
        }
        if (c.step == Step::apply || c.step == Step::evaluate) {
            send.complete(sent(offerApplied(world.intent())));
            pump();
            deliver(answer());
        }
        c.answer(*this);
        pump();

        EXPECT_EQ(lastPhase(), c.phase);
        EXPECT_EQ(published.back().identity, world.intent().identity);
        EXPECT_EQ(published.back().outboundFailure, c.outbound);
        ASSERT_EQ(leases.size(), 1u);
        EXPECT_TRUE(leases[0]->isReleased());
        EXPECT_EQ(runtime->currentPhysicalApplyEligibility(), nullptr);
        EXPECT_EQ(recoveries, c.recovers ? std::vector<std::int64_t>{0} : std::vector<std::int64_t>{});
        // Tried once: the next drive neither restarts the identity nor asks for recovery again.
        drive();
        EXPECT_EQ(prepare.calls.size(), 1u);
        EXPECT_EQ(recoveries.size(), c.recovers ? 1u : 0u);
    }
}


TEST_F(CallMediaNegotiationRuntimeTest, ASecondIntentIsDeferredUntilTheRunningOneEnds) {
    build();
    drive();
    const auto first = world.intent();
    ASSERT_EQ(lastPhase(), Phase::preparing);

    // Media revision 4 replaces the one the run is working on while its preparation is still open.
    world.state = newerSwitch(world.state, 4, DirectCallMediaMode::audio);
    const auto second = world.intent();
    drive();
    drive();
    EXPECT_EQ(phases(), (std::vector<Phase>{Phase::preparing, Phase::deferred, Phase::deferred}));
    EXPECT_EQ(published.back().identity, second.identity);
    EXPECT_EQ(prepare.calls.size(), 1u);

    // The first run finds itself superseded after its wait and gives way without a word.
    prepare.complete(prepared(first));
    pump();
    ASSERT_EQ(prepare.calls.size(), 2u);
    EXPECT_EQ(prepare.calls[1].input, second);
    EXPECT_EQ(published.back().phase, Phase::preparing);
    EXPECT_EQ(published.back().identity, second.identity);
    EXPECT_TRUE(leases[0]->isReleased());
    EXPECT_TRUE(recoveries.empty());
}

// Whatever the preparation waited through, the run goes on only under the very call, generation,
// readiness, handle and lease it started with; having lost any of them it ends stale, and a stale
// end is the server's or the connection's doing, not a failure to recover from.
TEST_F(CallMediaNegotiationRuntimeTest, LosingCurrencyDuringThePreparationEndsTheRunStale) {
    struct Case {
        const char* name;
        std::function<void(CallMediaNegotiationRuntimeTest&)> move;
    };
    const std::vector<Case> cases{
        {"readiness moved on", [](auto& t) { t.world.renewReadyToken(); }},
        {"the peer generation moved on", [](auto& t) { t.world.peerGeneration = 1; }},
        {"the handle was replaced", [](auto& t) { t.world.handleToken = std::make_shared<CallPeerHandleLifetimeToken>(); }},
        {"the lease was withdrawn", [](auto& t) { t.leases[0]->release(); }},
        {"the call revision moved on", [](auto& t) { t.world.state = withCallRevision(t.world.state, 5); }},
        {"the user is no longer the caller", [](auto& t) { t.world.currentUserId = negotiationCalleeId; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renewRuntime();
        build();
        drive();
        // Saved before the change, since some rows move the very generation or revision that
        // world.intent() reports.
        const auto started = world.intent();
        // No drive takes place between the change and the end of the preparation, so the run has
        // to notice the loss by itself when it resumes.
        c.move(*this);
        prepare.complete(prepared(started));
        pump();
        // What the next drive makes of the new state comes after.
        ASSERT_GE(published.size(), 2u);
        EXPECT_EQ(published[1].phase, Phase::stale);
        EXPECT_EQ(published[1].identity, started.identity);
        EXPECT_TRUE(execute.calls.empty());
        EXPECT_TRUE(leases[0]->isReleased());
        EXPECT_TRUE(recoveries.empty());
    }
}

// Until the connection could start it, a newer switch is not even looked at: the running
// renegotiation keeps its intent rather than being deferred behind one that cannot run.
TEST_F(CallMediaNegotiationRuntimeTest, ANewerSwitchIsObservedOnlyOnceTheConnectionIsReady) {
    build();
    drive();
    ASSERT_EQ(lastPhase(), Phase::preparing);
    // The ready token exists but no longer counts as current, which is enough to keep the drive
    // from looking at revision 4.
    world.readyTokenCurrent = false;
    world.state = newerSwitch(world.state, 4, DirectCallMediaMode::audio);
    drive();
    EXPECT_EQ(phases(), std::vector<Phase>{Phase::preparing});

    world.readyTokenCurrent = true;
    drive();
    EXPECT_EQ(lastPhase(), Phase::deferred);
    EXPECT_EQ(published.back().identity->mediaRevision, 4);
}

TEST_F(CallMediaNegotiationRuntimeTest, ARunThatCannotStartIsNotReadyAndTriedAgainByTheNextDrive) {
    struct Case {
        const char* name;
        std::function<void(CallMediaNegotiationRuntimeTest&)> breakIt;
        std::function<void(CallMediaNegotiationRuntimeTest&)> mendIt;
    };
    const std::vector<Case> cases{
        {"no ready token", [](auto& t) { t.world.readyToken.reset(); }, [](auto& t) { t.world.readyToken = 11; }},
        {"ready token not current", [](auto& t) { t.world.readyTokenCurrent = false; },
         [](auto& t) { t.world.readyTokenCurrent = true; }},
        {"no live handle", [](auto& t) { t.world.handleToken->invalidate(); },
         [](auto& t) { t.world.handleToken = std::make_shared<CallPeerHandleLifetimeToken>(); }},
        {"no lease", [](auto& t) { t.grantLease = false; }, [](auto& t) { t.grantLease = true; }},
        {"lease refused with an error", [](auto& t) { t.acquireThrows = true; }, [](auto& t) { t.acquireThrows = false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renewRuntime();
        build();
        c.breakIt(*this);
        drive();
        EXPECT_EQ(phases(), std::vector<Phase>{Phase::notReady});
        EXPECT_TRUE(prepare.calls.empty());
        // Rows differ in how far the start got. If a lease was taken before the start was given
        // up, it must be back.
        for (const auto& lease : leases) EXPECT_TRUE(lease->isReleased());

        // Unlike a run that failed, one that could not start does not use up its identity, so the
        // same switch starts now with the first prepare call.
        c.mendIt(*this);
        drive();
        EXPECT_EQ(lastPhase(), Phase::preparing);
        EXPECT_EQ(prepare.calls.size(), 1u);
    }
}

TEST_F(CallMediaNegotiationRuntimeTest, TheCalleeNeverStartsARun) {
    world.currentUserId = negotiationCalleeId;
    build(negotiationCalleeId);
    drive();
    // The identity is published though nothing runs, so a listener can tell which switch the
    // callee is waiting on.
    EXPECT_EQ(phases(), std::vector<Phase>{Phase::notCaller});
    EXPECT_EQ(published.back().identity, world.intent().identity);
    EXPECT_TRUE(prepare.calls.empty());
    EXPECT_TRUE(leases.empty());

    world.state = appliedSwitch(world.state);
    drive();
    EXPECT_EQ(lastPhase(), Phase::idle);
    EXPECT_FALSE(published.back().identity);
}

// Answers that are not this renegotiation's are not taken: the run keeps waiting and takes the
// right one after them.
TEST_F(CallMediaNegotiationRuntimeTest, AnAnswerOfAnotherExchangeIsIgnored) {
    struct Case {
        const char* name;
        std::function<CallSignalEvent(const CallMediaNegotiationRuntimeTest&)> event;
    };
    // A row alters one aspect of an answer that would otherwise be taken, so the runtime has to
    // check them separately: revisions, generation, call id, event id and kind of signal.
    const std::vector<Case> cases{
        {"other media revision", [](const auto& t) { return t.answer(answerEventId, answerSdp, 4); }},
        {"other peer generation", [](const auto& t) { return t.answer(answerEventId, answerSdp, std::nullopt, 1); }},
        {"other call revision",
         [](const auto& t) {
             auto event = t.answer();
             event.callRevision += 1;
             return event;
         }},
        {"other call",
         [](const auto& t) {
             auto event = t.answer();
             event.callId = QStringLiteral("fedcba9876543210fedcba98");
             return event;
         }},
        {"event id not a uuid", [](const auto& t) { return t.answer(QStringLiteral("answer-1")); }},
        {"ordinary answer",
         [](const auto& t) {
             auto event = t.answer();
             // Built without a media revision, which is what separates an ordinary answer from one
             // to a renegotiation.
             event.signal = CallAnswerSignal(0, answerSdp);
             return event;
         }},
        {"offer", [](const auto& t) {
             auto event = t.answer();
             event.signal = CallOfferSignal(0, 3, answerSdp);
             return event;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renewRuntime();
        runToAnswerWait();
        deliver(c.event(*this));
        EXPECT_EQ(lastPhase(), Phase::waitingForAnswer);
        EXPECT_TRUE(apply.calls.empty());

        // Taking the right answer afterwards shows that the wrong one neither ended the wait nor
        // was remembered as the first answer, which would make this one a conflict.
        deliver(answer());
        EXPECT_EQ(lastPhase(), Phase::applyingAnswer);
        ASSERT_EQ(apply.calls.size(), 1u);
        EXPECT_EQ(apply.calls[0].input.eventId, answerEventId);
    }
}

TEST_F(CallMediaNegotiationRuntimeTest, AnAnswerBeforeTheOfferIsOutIsNotKeptForLater) {
    build();
    drive();
    // Arrives while the run is preparing; the second one below arrives while it is executing. Both
    // come before sendingOffer, the phase from which an answer is accepted, and so they are
    // dropped rather than kept.
    deliver(answer());
    prepare.complete(prepared(world.intent()));
    pump();
    deliver(answer());
    execute.complete(offerApplied(world.intent()));
    pump();
    send.complete(sent(offerApplied(world.intent())));
    pump();
    EXPECT_EQ(lastPhase(), Phase::waitingForAnswer);
    EXPECT_TRUE(apply.calls.empty());
}

TEST_F(CallMediaNegotiationRuntimeTest, ARepeatedAnswerPassesAndADifferentOneIsAConflict) {
    struct Case {
        const char* name;
        QString eventId;
        QString sdp;
    };
    // A repeat has to agree in event id and sdp. Either one differing is a conflict, as the two
    // rows show.
    const std::vector<Case> conflicts{
        {"another event id", otherAnswerEventId, answerSdp},
        {"the same event id with another sdp", answerEventId, QStringLiteral("v=0\r\no=other\r\n")},
    };
    for (const auto& c : conflicts) {
        SCOPED_TRACE(c.name);
        renewRuntime();
        runToAnswerWait();
        deliver(answer());
        deliver(answer());
        EXPECT_EQ(lastPhase(), Phase::applyingAnswer);
        EXPECT_EQ(apply.calls.size(), 1u);

        deliver(answer(c.eventId, c.sdp));
        EXPECT_EQ(lastPhase(), Phase::conflict);
        EXPECT_EQ(published.back().identity, world.intent().identity);
        // The run was cut off: what the connection says afterwards proves nothing.
        apply.complete(answerApplied(apply.calls[0].input, DirectCallMediaMode::video));
        pump();
        EXPECT_EQ(lastPhase(), Phase::conflict);
        EXPECT_EQ(runtime->currentPhysicalApplyEligibility(), nullptr);
        EXPECT_TRUE(leases[0]->isReleased());
        drive();
        EXPECT_EQ(prepare.calls.size(), 1u);
    }
}

TEST_F(CallMediaNegotiationRuntimeTest, AConflictAfterTheExchangeWithdrawsTheEligibility) {
    runToAnswerWait();
    deliver(answer());
    apply.complete(answerApplied(apply.calls[0].input, DirectCallMediaMode::video));
    pump();
    ASSERT_EQ(lastPhase(), Phase::eligible);
    ASSERT_TRUE(runtime->currentPhysicalApplyEligibility());

    // After the exchange the accepted answer is still remembered: the same one passes, while one
    // under another event id withdraws what was granted.
    deliver(answer());
    EXPECT_EQ(lastPhase(), Phase::eligible);
    EXPECT_TRUE(runtime->currentPhysicalApplyEligibility());
    deliver(answer(otherAnswerEventId));
    EXPECT_EQ(lastPhase(), Phase::conflict);
    EXPECT_EQ(runtime->currentPhysicalApplyEligibility(), nullptr);
}

TEST_F(CallMediaNegotiationRuntimeTest, TheEndOrFailureOfTheSignalsAbandonsTheRun) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "stream failed" : "stream ended");
        renewRuntime();
        runToAnswerWait();
        // An error and an orderly close are treated alike: either way no answer can arrive any
        // more, and the run ends in stale.
        if (fails) {
            signalStream->addError(std::make_exception_ptr(std::runtime_error("socket")));
        } else {
            signalStream->close();
        }
        pump();
        EXPECT_EQ(lastPhase(), Phase::stale);
        EXPECT_EQ(published.back().identity, world.intent().identity);
        EXPECT_TRUE(leases[0]->isReleased());
        // The server still waits for this switch: a new peer generation may carry it.
        EXPECT_EQ(recoveries, std::vector<std::int64_t>{0});
        EXPECT_TRUE(apply.calls.empty());
    }
}

TEST_F(CallMediaNegotiationRuntimeTest, AnUnansweredOfferGivesTheLeaseBackAfterTheLimitAndAsksForRecoveryOnce) {
    runToAnswerWait();
    // Stops one millisecond short of the limit to show that nothing happens early; the next
    // millisecond reaches it exactly.
    clock.advance(Runtime::mediaAnswerWaitLimit - std::chrono::milliseconds(1));
    EXPECT_EQ(lastPhase(), Phase::waitingForAnswer);
    EXPECT_FALSE(leases[0]->isReleased());
    EXPECT_TRUE(recoveries.empty());

    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(lastPhase(), Phase::remoteAnswerFailure);
    EXPECT_EQ(published.back().identity, world.intent().identity);
    EXPECT_TRUE(leases[0]->isReleased());
    EXPECT_EQ(recoveries, std::vector<std::int64_t>{0});
    // Asked only once the lease is back: a recovery cannot start while a renegotiation holds it.
    EXPECT_EQ(leaseOutAtRecovery, std::vector<bool>{false});
    // Too late: the run is over, and the answer must not reach the connection.
    deliver(answer());
    EXPECT_TRUE(apply.calls.empty());
    drive();
    EXPECT_EQ(prepare.calls.size(), 1u);

    // The recovery's new peer generation is a new renegotiation of the same switch, tried once
    // more; when that one fails too, the switch is not recovered again.
    world.peerGeneration = 1;
    drive();
    ASSERT_EQ(prepare.calls.size(), 2u);
    EXPECT_EQ(prepare.calls[1].input.identity.peerGeneration, 1);
    prepare.complete(prepared(world.intent()));
    pump();
    execute.complete(offerApplied(world.intent()));
    pump();
    send.complete(sent(offerApplied(world.intent())));
    pump();
    ASSERT_EQ(lastPhase(), Phase::waitingForAnswer);
    clock.advance(Runtime::mediaAnswerWaitLimit);
    EXPECT_EQ(lastPhase(), Phase::remoteAnswerFailure);
    ASSERT_EQ(leases.size(), 2u);
    EXPECT_TRUE(leases[1]->isReleased());
    // Still one entry. Recovery is counted for the switch, not for the peer generation; otherwise
    // a failing switch would ask for one new generation after another.
    EXPECT_EQ(recoveries, std::vector<std::int64_t>{0});
}

// A run abandoned because its ground moved away ends without a word and asks for no recovery.
TEST_F(CallMediaNegotiationRuntimeTest, ARunOvertakenWhileItsOfferIsOutEndsSilently) {
    struct Case {
        const char* name;
        std::function<void(CallMediaNegotiationRuntimeTest&)> move;
        Phase after;
    };
    // The last field is the phase the history ends with. waitingForAnswer means that the drive
    // published nothing more; idle means that it found nothing left to negotiate.
    const std::vector<Case> cases{
        {"the handle ended", [](auto& t) { t.world.handleToken->invalidate(); }, Phase::waitingForAnswer},
        {"the switch was applied", [](auto& t) { t.world.state = appliedSwitch(t.world.state); }, Phase::idle},
        {"the call ended", [](auto& t) { t.world.state = endedCall(t.world.state); }, Phase::idle},
        {"readiness moved on", [](auto& t) { t.world.renewReadyToken(); }, Phase::waitingForAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renewRuntime();
        runToAnswerWait();
        c.move(*this);
        drive();
        EXPECT_EQ(lastPhase(), c.after);
        EXPECT_TRUE(leases[0]->isReleased());
        EXPECT_FALSE(runtime->hasCurrentSdpLease());
        // Running the clock through the limit shows that the abandoned wait no longer reports a
        // failure.
        clock.advance(Runtime::mediaAnswerWaitLimit);
        EXPECT_EQ(lastPhase(), c.after);
        EXPECT_TRUE(recoveries.empty());
        EXPECT_EQ(prepare.calls.size(), 1u);
    }
}

// While its offer is out, a drive drops the run as soon as the server's view no longer fits the
// run's own switch; a view the server already moved past is left to the run, which the answer
// bound ends without asking for recovery (the switch it served is gone).
TEST_F(CallMediaNegotiationRuntimeTest, ADriveAbandonsAnUnansweredOfferOnlyUntilTheServerMovedPastIt) {
    struct Case {
        const char* name;
        std::function<void(CallMediaNegotiationRuntimeTest&)> move;
        bool abandonedByTheDrive;
    };
    // A media state the intent coordinator does not take: its transition does not lead to its mode.
    const auto unfitting = [](DirectCallMediaState media) {
        // Works on a copy, so a row changes the world only by assigning the result back.
        media.transition->targetMode = DirectCallMediaMode::audio;
        return media;
    };
    const std::vector<Case> cases{
        {"the same revision no longer fits",
         [unfitting](auto& t) { t.world.state.media = unfitting(*t.world.state.media); }, true},
        {"a newer revision that does not fit",
         [unfitting](auto& t) { t.world.state.media = unfitting(acceptedTransitionMedia(4, DirectCallMediaMode::video)); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renewRuntime();
        runToAnswerWait();
        const auto started = world.intent();
        c.move(*this);
        drive();
        // For the same revision the drive releases the lease. For the newer one the lease stays
        // out until the limit, though it no longer counts as current in either row.
        EXPECT_EQ(leases[0]->isReleased(), c.abandonedByTheDrive);
        EXPECT_EQ(runtime->hasCurrentSdpLease(), false);

        clock.advance(Runtime::mediaAnswerWaitLimit);
        EXPECT_TRUE(leases[0]->isReleased());
        EXPECT_EQ(lastPhase(), Phase::waitingForAnswer);
        EXPECT_EQ(published.back().identity, started.identity);
        EXPECT_TRUE(recoveries.empty());
        EXPECT_TRUE(apply.calls.empty());
    }
}

TEST_F(CallMediaNegotiationRuntimeTest, AnAnswerThatOvertakesTheSendAcknowledgementIsTaken) {
    build();
    drive();
    prepare.complete(prepared(world.intent()));
    pump();
    execute.complete(offerApplied(world.intent()));
    pump();
    ASSERT_EQ(lastPhase(), Phase::sendingOffer);
    // From sendingOffer on an answer counts, as the offer may reach the peer before the sender
    // learns that it was sent. The answer is held until the send is confirmed and then applied
    // without another delivery.
    deliver(answer());
    EXPECT_TRUE(apply.calls.empty());

    send.complete(sent(offerApplied(world.intent())));
    pump();
    EXPECT_EQ(lastPhase(), Phase::applyingAnswer);
    ASSERT_EQ(apply.calls.size(), 1u);
    EXPECT_EQ(apply.calls[0].input.eventId, answerEventId);
}

// While its offer is out, and again while the eligibility is decided, a run that lost its ground
// gives way at once instead of holding the connection until its wait ends.
TEST_F(CallMediaNegotiationRuntimeTest, AFencedRunGivesWayAtOnce) {
    enum class Stage { answerWait, evaluation };
    struct Case {
        const char* name;
        Stage stage;
        std::function<void(CallMediaNegotiationRuntimeTest&)> move;
        // False for the row in which the handle's own end has to wake the run, without help from a
        // drive.
        bool drives;
        bool nextRunStarts;
    };
    const std::vector<Case> cases{
        {"a newer switch at the same call revision", Stage::answerWait,
         [](auto& t) { t.world.state.media = acceptedTransitionMedia(4, DirectCallMediaMode::audio); }, true, true},
        {"a new peer generation while the eligibility is decided", Stage::evaluation,
         [](auto& t) { t.world.peerGeneration = 1; }, true, true},
        {"the handle ended, before any drive", Stage::answerWait, [](auto& t) { t.world.handleToken->invalidate(); },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renewRuntime();
        runToAnswerWait();
        const auto started = world.intent();
        if (c.stage == Stage::evaluation) {
            deliver(answer());
            settleGate.emplace();
            apply.complete(answerApplied(apply.calls[0].input, DirectCallMediaMode::video));
            pump();
            ASSERT_EQ(lastPhase(), Phase::applyingAnswer);
        }
        c.move(*this);
        if (c.drives) runtime->drive();
        pump();
        EXPECT_TRUE(leases[0]->isReleased());
        if (c.nextRunStarts) {
            ASSERT_EQ(prepare.calls.size(), 2u);
            EXPECT_EQ(prepare.calls[1].input, world.intent());
            EXPECT_EQ(lastPhase(), Phase::preparing);
        } else {
            EXPECT_EQ(prepare.calls.size(), 1u);
        }
        // The late decision belongs to the old run. It must not make that run eligible, nor give
        // the new one an eligibility it has not earned.
        if (settleGate) settleGate->complete();
        pump();
        EXPECT_EQ(runtime->currentPhysicalApplyEligibility(), nullptr);
        for (const auto& snapshot : published) {
            // Looks for the old identity in the whole history, since the last snapshot may belong
            // to the new run.
            if (snapshot.identity == started.identity) EXPECT_NE(snapshot.phase, Phase::eligible);
        }
        EXPECT_TRUE(recoveries.empty());
    }
}

TEST_F(CallMediaNegotiationRuntimeTest, TheEndOfTheSignalsWithdrawsThePublishedEligibility) {
    runToAnswerWait();
    deliver(answer());
    apply.complete(answerApplied(apply.calls[0].input, DirectCallMediaMode::video));
    pump();
    ASSERT_EQ(lastPhase(), Phase::eligible);
    ASSERT_TRUE(runtime->currentPhysicalApplyEligibility());

    // Neither a drive nor an answer follows; the close by itself has to replace eligible with
    // stale and withdraw the eligibility.
    signalStream->close();
    pump();
    EXPECT_EQ(lastPhase(), Phase::stale);
    EXPECT_EQ(published.back().identity, world.intent().identity);
    EXPECT_EQ(runtime->currentPhysicalApplyEligibility(), nullptr);
}

// Losing the signals is worth a new peer generation only while the server still waits for the
// switch and the runtime still lives.
TEST_F(CallMediaNegotiationRuntimeTest, LosingTheSignalsAsksForNoRecoveryOnceTheSwitchIsGoneOrTheRuntimeDisposed) {
    // before acts ahead of the loss of the signals and after follows it. In the first two rows no
    // drive tells the runtime about the new state, so it has to read the state when it decides on
    // recovery.
    struct Case {
        const char* name;
        bool answerBeingApplied;
        std::function<void(CallMediaNegotiationRuntimeTest&)> before;
        std::function<void(CallMediaNegotiationRuntimeTest&)> after;
    };
    const auto nothing = [](auto&) {};
    const std::vector<Case> cases{
        {"the switch was applied", false, [](auto& t) { t.world.state = appliedSwitch(t.world.state); }, nothing},
        {"the switch was declined", false, [](auto& t) { t.world.state = declinedSwitch(t.world.state); }, nothing},
        {"disposed while the answer is applied", true, nothing,
         [](auto& t) {
             t.runtime->dispose();
             // The run is still inside the application when the runtime is disposed. Letting it
             // return gives it the chance to ask for recovery, which it must not take.
             t.apply.complete(answerApplied(t.apply.calls[0].input, DirectCallMediaMode::video));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renewRuntime();
        runToAnswerWait();
        if (c.answerBeingApplied) deliver(answer());
        c.before(*this);
        signalStream->close();
        pump();
        c.after(*this);
        pump();
        EXPECT_TRUE(leases[0]->isReleased());
        EXPECT_TRUE(recoveries.empty());
    }
}

// A step that fails after the run lost its ground speaks for a renegotiation nobody waits for.
TEST_F(CallMediaNegotiationRuntimeTest, AStepFailingAfterTheRunLostItsGroundIsNotReported) {
    enum class Step { prepare, execute, apply };
    struct Case {
        const char* name;
        Step step;
        std::function<void(CallMediaNegotiationRuntimeTest&)> loseGround;
    };
    const auto endHandle = [](auto& t) { t.world.handleToken->invalidate(); };
    const std::vector<Case> cases{
        {"preparation, handle ended", Step::prepare, endHandle},
        {"offer creation, handle ended", Step::execute, endHandle},
        {"offer creation, readiness moved on", Step::execute, [](auto& t) { t.world.renewReadyToken(); }},
        {"answer application, handle ended", Step::apply, endHandle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renewRuntime();
        build();
        drive();
        if (c.step != Step::prepare) {
            prepare.complete(prepared(world.intent()));
            pump();
        }
        if (c.step == Step::apply) {
            execute.complete(offerApplied(world.intent()));
            pump();
            send.complete(sent(offerApplied(world.intent())));
            pump();
            deliver(answer());
        }
        // Counted before the ground is lost, so that neither the loss nor the later failure may
        // add a snapshot.
        const auto before = published.size();
        c.loseGround(*this);
        pump();
        const auto failure = std::make_exception_ptr(std::runtime_error("engine"));
        // Without the loss these failures would end in preparationFailure, executionFailure or
        // remoteAnswerFailure and ask for recovery, as the table of refusals shows.
        if (c.step == Step::prepare) prepare.fail(failure);
        if (c.step == Step::execute) execute.fail(failure);
        if (c.step == Step::apply) apply.fail(failure);
        pump();
        EXPECT_EQ(published.size(), before);
        EXPECT_TRUE(leases[0]->isReleased());
        EXPECT_TRUE(recoveries.empty());
        drive();
        EXPECT_EQ(prepare.calls.size(), 1u);
    }
}

TEST_F(CallMediaNegotiationRuntimeTest, DisposalTellsTheListenersFirstAndRunsEveryCleanupStep) {
    // Two cleanups fail, one after the other, to show that the remaining ones still run and that
    // the first error is the one reported.
    failingDisposers = {"executor", "offerSignaling"};
    build();
    std::vector<Phase> second;
    runtime->listen([&second](const CallMediaNegotiationRuntimeSnapshot& snapshot) {
        second.push_back(snapshot.phase);
        // A throwing listener must not stop the run, nor be cut off from the phases that follow.
        throw std::runtime_error("listener");
    });
    drive();
    ASSERT_EQ(lastPhase(), Phase::preparing);
    ASSERT_TRUE(signalStream->hasListener());

    const auto disposal = watch(runtime->dispose());
    const auto again = watch(runtime->dispose());
    // Checked before pump: disposed is published inside dispose, not by later work, and the second
    // call adds no further entry.
    EXPECT_EQ(phases(), (std::vector<Phase>{Phase::preparing, Phase::disposed}));
    EXPECT_EQ(second, (std::vector<Phase>{Phase::preparing, Phase::disposed}));
    pump();
    // The cleanup waits for the running step to come back.
    EXPECT_TRUE(disposals.empty());
    EXPECT_FALSE(disposal->done);

    prepare.complete(prepared(world.intent()));
    pump();
    EXPECT_EQ(disposals, (std::vector<std::string>{"preOffer", "executor", "offerSignaling", "answerApplication"}));
    ASSERT_TRUE(disposal->done);
    ASSERT_TRUE(disposal->errorAs<std::runtime_error>());
    EXPECT_STREQ(disposal->errorAs<std::runtime_error>()->what(), "executor cleanup");
    EXPECT_TRUE(again->done && again->error);
    // Nothing of the runtime stays on the signaling client's stream.
    EXPECT_FALSE(signalStream->hasListener());
    // The preparation came back with success, yet the disposed run goes no further.
    EXPECT_TRUE(execute.calls.empty());
    EXPECT_TRUE(leases[0]->isReleased());
    EXPECT_TRUE(recoveries.empty());

    const auto heard = published.size();
    bool lateListenerCalled = false;
    // The trailing call immediately runs the function that listen returned, so adding and removing
    // a listener on a disposed runtime are both exercised.
    runtime->listen([&lateListenerCalled](const auto&) { lateListenerCalled = true; })();
    runtime->drive();
    deliver(answer());
    pump();
    EXPECT_EQ(published.size(), heard);
    EXPECT_FALSE(lateListenerCalled);
    EXPECT_EQ(runtime->snapshot().phase, Phase::disposed);
}

}  // namespace
}  // namespace trivalo::calls::testing
