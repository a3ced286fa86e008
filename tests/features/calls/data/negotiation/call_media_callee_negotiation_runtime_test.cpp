/*
 * Checks how the callee runtime takes a media offer through lease, apply, prepare, execute and
 * send to a physical apply eligibility, and how it refuses, cancels, fails or recovers on the way.
 * A test sets the fake world's server state, builds a runtime with makeRuntime() and passes offers
 * in through deliver() or the signal stream. The fake steps and the fake peer write to one shared
 * log, while snapshots, recoveries and the lease flags record what the runtime did in between.
 * Fixture state outlives a single runtime, so tests that loop over cases dispose the runtime,
 * pump, and clear those records before the next case.
 */
#include "features/calls/data/negotiation/call_media_callee_negotiation_runtime.h"

#include "features/calls/data/call_negotiation_test_fixture.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/negotiation/call_media_answer_creation.h"
#include "features/calls/data/negotiation/call_media_answer_signaling.h"
#include "features/calls/data/negotiation/call_media_callee_initial_video_graph.h"
#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"
#include "features/calls/data/negotiation/call_media_offer_application.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"
#include "features/calls/data/negotiation/call_media_pre_answer_preparation.h"
#include "features/calls/data/quorvel_call_peer_video_binding.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "negotiation_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using testing::acceptedSwitchState;
using testing::FakeNegotiationWorld;
using testing::negotiationCallId;
using testing::negotiationCalleeId;
using testing::negotiationCallerId;
using Disposition = CallMediaCalleeRuntimeDisposition;
using Phase = CallMediaCalleeRuntimePhase;
using Runtime = CallMediaNegotiationCalleeRuntimeCoordinator;
using Direction = CallPeerVideoMediaDirection;
using Mode = DirectCallMediaMode;
using Binding = std::shared_ptr<CallPeerVideoMediaBinding>;

// Both texts carry one video section and differ in their origin line, so an offer and an answer
// can be told apart. The fake steps only carry the text along. Tests for a switch to voice use the
// same strings, because the mode there comes from the world's state.
const QString kOfferSdp = QStringLiteral("v=0\r\no=- 1 2 IN IP4 0.0.0.0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n");
const QString kAnswerSdp = QStringLiteral("v=0\r\no=- 3 4 IN IP4 0.0.0.0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n");

// A step's answer that carries only its disposition.
template<class Result, class Disposition>
Result refusal(Disposition disposition) {
    // The template parameter hides the file's Disposition alias inside this function, so the enum
    // of whichever step is being faked can be passed. Result cannot be deduced from the argument
    // and has to be named at the call. Fields other than the disposition keep their defaults,
    // which is why callers that need an identity fill it in afterwards.
    Result result;
    result.disposition = disposition;
    return result;
}

// Pads the number with zeros to the twelve digits of a UUID's last group: eventId(1) ends in
// 000000000001 and eventId(900) in 000000000900. The shape matters, since the runtime refuses an
// offer whose event id is not a UUID as stale.
QString eventId(int n) { return QStringLiteral("5b0c7c1e-2f4a-4d3b-9a6e-%1").arg(n, 12, 10, QChar(u'0')); }

// One flag drives both answers and the arguments of matches() are ignored. Clearing valid
// therefore makes the reference invalid and unmatched at the same time, which is how a test stands
// in for remote media that was released.
class FakeRemoteReference final : public CallPeerRemoteVideoMediaReference {
public:
    bool valid = true;
    bool isValid() const override { return valid; }
    bool matches(const std::shared_ptr<quorvel::RTCRtpReceiverNative>&, const quorvel::MediaStreamTrackPtr&) const override {
        return valid;
    }
};

// The binding the caller's first video track creates on a connection built for voice.
class FakeIncomingBinding final : public CallPeerVideoMediaBinding {
public:
    // Starts as receive only. The default prepare step moves it to sendRecv, and the runtime
    // refuses the answer with evidenceMismatch if it finds the direction back at recvOnly after
    // the answer was created.
    std::optional<Direction> desired = Direction::recvOnly;
    std::shared_ptr<FakeRemoteReference> remote = std::make_shared<FakeRemoteReference>();

    CallPeerVideoMediaBindingOrigin origin() const override {
        return CallPeerVideoMediaBindingOrigin::calleeRemoteTrackEvent;
    }
    async::Future<void> setDesiredDirection(Direction direction) override {
        desired = direction;
        return async::Future<void>::ready();
    }
    // Reports the desired direction as the current one at once, so no test can see a gap between
    // asking for a direction and having it.
    async::Future<std::optional<Direction>> readCurrentDirection() override {
        return async::Future<std::optional<Direction>>::ready(desired);
    }
    async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>> remoteMediaAvailable() override {
        return async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>>::ready(remote);
    }
    std::shared_ptr<CallPeerRemoteVideoMediaReference> remoteMediaReference() const override { return remote; }
    std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> localVideoSenderMutation() const override {
        return nullptr;
    }
    std::optional<Direction> desiredDirection() const override { return desired; }
    // Does nothing, so the object keeps its direction and remote reference. The loss of an
    // incoming binding is modelled in FakePreAnswerPeer by its rejected flag instead.
    void invalidate() override {}
};

// Reads binding and initial graph from the real engine; the incoming binding expectation is armed
// by hand, so that a test decides when (and whether) the caller's video track arrives. As the
// engine does, it answers a binding it already holds at once, and an invalidation rejects the
// incoming binding for good, taking the binding away with it.
class FakePreAnswerPeer final : public CallMediaNegotiationPreAnswerPeer {
public:
    explicit FakePreAnswerPeer(std::shared_ptr<CallPeerConnectionEngine> engine) : _engine(std::move(engine)) {}

    Binding currentVideoMediaBinding() const override { return rejected ? nullptr : _engine->currentVideoMediaBinding(); }
    std::shared_ptr<const CallMediaCalleeInitialVideoGraph> currentInitialVideoGraph() const override {
        return CallMediaCalleeInitialVideoGraph::tryCapture(_engine);
    }
    async::Future<Binding> armIncomingVideoMediaBindingExpectation() const override {
        // Logged before the exits for failure, so an attempt shows up in the log even when arming
        // throws or is refused.
        log->push_back(QStringLiteral("arm"));
        // Arming can fail in two ways: by throwing out of the call, or by returning a future that
        // has already failed. The runtime has to treat both as boundaryFailure, so there is a
        // switch for each.
        if (armThrows) throw std::runtime_error("engine closed");
        if (armRefused || rejected) {
            return async::Future<Binding>::failed(std::make_exception_ptr(std::runtime_error("refused")));
        }
        if (const auto existing = currentVideoMediaBinding()) return async::Future<Binding>::ready(existing);
        // Each real arming replaces the completer, so a test that completes armed reaches the
        // latest expectation. The branch above that returns an existing binding leaves armed as it
        // was, possibly empty or already completed.
        armed = async::Completer<Binding>();
        return armed->future();
    }
    void invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure() const override {
        log->push_back(QStringLiteral("invalidate"));
        rejected = true;
    }
    std::shared_ptr<CallPeerConnectionEngine> engine() const override { return _engine; }

    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    bool armThrows = false;
    bool armRefused = false;
    // The interface declares arming and invalidation const, yet the fake has to remember both, so
    // this flag and the completer are mutable.
    mutable bool rejected = false;
    mutable std::optional<async::Completer<Binding>> armed;

private:
    std::shared_ptr<CallPeerConnectionEngine> _engine;
};

// One callee runtime over a world of readers, a real ordinary negotiation lease, a real eligibility
// coordinator and evidence, and four answer steps that answer what a well-behaved step would,
// unless a test holds or replaces one.
class CalleeRuntimeTest : public testing::NegotiationFixture {
protected:
    // Sets the common start: the signed-in user is the callee, the peer generation is 0, and the
    // server has accepted a switch to video at media revision 3. Tests that need a switch to voice
    // replace world.state before they build the runtime.
    void SetUp() override {
        settledCaller();
        world.currentUserId = negotiationCalleeId;
        world.peerGeneration = 0;
        world.handleToken = engine->currentHandleToken();
        world.state = acceptedSwitchState(3, Mode::video);
        // Passes changes of the ordinary negotiation state on as refresh(). This is what lets a
        // held offer run after a test merely releases the lease. The callback reads the runtime
        // member when it is called, so it follows whichever runtime is current and does nothing
        // while there is none.
        removeNegotiationListener = coordinator->listenOrdinaryMediaNegotiationState([this] {
            if (runtime) runtime->refresh();
        });
    }

    // The order matters. Disposal waits for a run in progress, so the runtime is told first and
    // the held steps are answered afterwards, with a pump after each so that the run can unwind.
    // The sender owners go once the runtime has let go, and the listener is removed before the
    // runtime pointer is cleared.
    void TearDown() override {
        if (runtime) runtime->dispose();
        pump();
        releaseHeldSteps();
        pump();
        for (const auto& owner : owners) owner->dispose();
        pump();
        removeNegotiationListener();
        runtime.reset();
        NegotiationFixture::TearDown();
    }

    // Every step still waiting answers the way a step would once the world moved on.
    void releaseHeldSteps() {
        for (auto& held : heldApplies) {
            // Entries that a test completed itself are skipped. The rest are answered as stale, so
            // that a run still waiting on them can finish.
            if (!held.isCompleted()) held.complete(refusal<CallMediaRemoteDescriptionResult>(CallMediaRemoteDescriptionDisposition::stale));
        }
        for (auto& held : heldSends) {
            if (!held.isCompleted()) held.complete(refusal<CallMediaAnswerSignalingResult>(CallMediaAnswerSignalingDisposition::stale));
        }
        if (peer->armed && !peer->armed->isCompleted()) {
            peer->armed->completeError(std::make_exception_ptr(std::runtime_error("closed")));
        }
    }

    std::shared_ptr<Runtime> makeRuntime(DirectCallKind bootstrap = DirectCallKind::voice) {
        // Every runtime a test makes stands for a call of its own: nothing of an earlier one's
        // incoming binding is left rejected.
        peer->rejected = false;
        // The engine's bootstrap kind and the call's kind are set together so that they agree.
        // Assigning a whole new world.state after this point also replaces the call, which then
        // has whatever kind the new state brings.
        bootstrapKind = bootstrap;
        world.state.call->kind = bootstrap;
        // Each runtime gets its own eligibility coordinator, so a grant from an earlier runtime in
        // the same test cannot be mistaken for one from this runtime. The callback finishes at
        // once and adds no waiting.
        eligibility = std::make_shared<CallMediaCalleePhysicalApplyEligibilityCoordinator>(
            world.readers(), [](const CallMediaCalleeNegotiationCompletionEvidence&) {
                return async::Future<void>::ready();
            });
        // The lambdas look up the fixture's members when they are called rather than copying them.
        // A test may therefore replace apply, prepare, execute or send after makeRuntime() and the
        // runtime will use the replacement.
        runtime = std::make_shared<Runtime>(Runtime::Dependencies{
            .callId = negotiationCallId,
            .currentUserId = negotiationCalleeId,
            .readers = world.readers(),
            .readPreAnswerPeer = [this] { return std::static_pointer_cast<CallMediaNegotiationPreAnswerPeer>(peer); },
            .readBootstrapGraphKind = [this] { return bootstrapKind; },
            .acquireOrdinaryNegotiation = [this](std::int64_t) {
                // The attempt is logged before it can throw. The requested generation is ignored
                // and ordinary(0) is used throughout. The lease is also kept in the fixture so
                // that the steps below can see whether it is still held when they run.
                log->push_back(QStringLiteral("lease"));
                if (leaseThrows) throw std::runtime_error("negotiation gone");
                lease = ordinary(0);
                return lease;
            },
            .applyRemoteOffer = [this](const CallSignalEvent& event) {
                log->push_back(QStringLiteral("apply"));
                // The pointer is tested first because there may be no lease at all, and that has
                // to count as not held rather than crash.
                leaseHeldWhileStepping.push_back(lease && !lease->isReleased());
                return apply(event);
            },
            .prepare = [this](const CallMediaRemoteDescriptionResult& remote,
                              const CallMediaNegotiationPreAnswerPreparationOptions& options) {
                log->push_back(QStringLiteral("prepare"));
                leaseHeldWhileStepping.push_back(lease && !lease->isReleased());
                preparedWith = options;
                return prepare(remote, options);
            },
            .execute = [this](const CallMediaRemoteDescriptionResult& remote) {
                log->push_back(QStringLiteral("execute"));
                leaseHeldWhileStepping.push_back(lease && !lease->isReleased());
                return execute(remote);
            },
            .send = [this](const CallMediaAnswerNegotiationResult& answer) {
                log->push_back(QStringLiteral("send"));
                leaseHeldWhileSending = lease && !lease->isReleased();
                return send(answer);
            },
            .disposeRemoteOfferApplication = [this] { log->push_back(QStringLiteral("dispose apply")); },
            .disposePreAnswerPreparation = [this] { log->push_back(QStringLiteral("dispose prepare")); },
            .disposeAnswerCreation = [this] { log->push_back(QStringLiteral("dispose execute")); },
            .disposeAnswerSignaling = [this] { log->push_back(QStringLiteral("dispose send")); },
            .eligibility = eligibility,
            .signalEvents = inbound.stream(),
            .clock = clock,
            .requestRecovery = [this](std::int64_t generation) { recoveries.push_back(generation); },
        });
        // The snapshots of successive runtimes go into the same vector. A test that builds more
        // than one has to clear it, or lastPhase() may report a phase of the previous runtime.
        runtime->listen([this](const CallMediaCalleeRuntimeSnapshot& snapshot) { snapshots.push_back(snapshot); });
        return runtime;
    }

    // The caller's media offer for what the world's server state asks now.
    CallSignalEvent offer(int id = 1, QString sdp = kOfferSdp) const {
        // Built from the world at the moment of the call. With the starting state this is peer
        // generation 0 and media revision 3; after a test sets the generation to 1 or moves the
        // state to revision 4, the same call yields an offer with a new identity. An offer that
        // should be out of step has to be made before the world changes.
        return CallSignalEvent{eventId(id), world.state.call->callId, world.state.call->revision,
                               CallOfferSignal(world.peerGeneration, world.state.media->mediaRevision, std::move(sdp))};
    }

    std::shared_ptr<testing::FutureOutcome<CallMediaCalleeRuntimeResult>> deliver(const CallSignalEvent& event) {
        // Pumping lets the run go as far as it can. With steps that answer at once, that is the
        // end; with a held step or an expected video track, the returned outcome is still open and
        // a later pump completes it.
        auto outcome = testing::watch(runtime->process(event));
        pump();
        return outcome;
    }

    // ---- What well-behaved steps answer --------------------------------------------------------

    static CallMediaRemoteDescriptionResult appliedResult(const CallSignalEvent& event, Mode mode) {
        // The event must hold an offer that has a media revision, since both are dereferenced
        // without a check. The other kinds of signal are used in tests where the apply step is not
        // reached.
        const auto* signal = event.signal.as<CallOfferSignal>();
        const CallMediaRemoteDescriptionIdentity identity{event.callId, signal->peerGeneration(), *signal->mediaRevision()};
        // Identity and event id appear twice, on the result and inside the applied record. The
        // runtime compares the inner ones too: a test that alters the record's event id alone gets
        // evidenceMismatch.
        return CallMediaRemoteDescriptionResult{
            CallMediaRemoteDescriptionDisposition::applied, identity, event.eventId,
            std::make_shared<const CallMediaRemoteDescriptionApplied>(CallMediaRemoteDescriptionApplied{
                identity, event.callRevision, event.eventId, mode,
                CallSessionDescription(CallSessionDescriptionType::offer, signal->sdp())})};
    }

    std::function<async::Future<CallMediaRemoteDescriptionResult>(const CallSignalEvent&)> apply =
        [this](const CallSignalEvent& event) {
            // The mode is read from the server state when the step runs, not when the offer was
            // made.
            return async::Future<CallMediaRemoteDescriptionResult>::ready(
                appliedResult(event, world.state.media->mediaMode));
        };

    std::function<async::Future<CallMediaNegotiationPreAnswerPreparationResult>(
        const CallMediaRemoteDescriptionResult&, const CallMediaNegotiationPreAnswerPreparationOptions&)>
        prepare = [](const CallMediaRemoteDescriptionResult& remote,
                     const CallMediaNegotiationPreAnswerPreparationOptions& options) {
            const auto& applied = *remote.applied;
            // Starts from what the remote description alone calls for. If the runtime handed over
            // an initial video graph, that is replaced by a preparation carrying evidence for this
            // very offer: its call revision, identity and event id.
            CallMediaNegotiationPreAnswerPrepared prepared =
                CallMediaNegotiationPreAnswerPrepared::fromRemoteDescription(applied);
            if (options.initialVideoGraph) {
                prepared = CallMediaNegotiationPreAnswerPrepared::initialGraph(
                    CallMediaCalleeInitialVideoGraphPreparationEvidence::tryCreate(
                        applied.callRevision, options.initialVideoGraph, applied.identity, applied.eventId));
            }
            // Makes the incoming binding send as well as receive. Without this it would stay at
            // recvOnly, which the runtime does not accept for the answer to a switch to video.
            if (options.videoBinding) options.videoBinding->setDesiredDirection(Direction::sendRecv);
            return async::Future<CallMediaNegotiationPreAnswerPreparationResult>::ready(
                CallMediaNegotiationPreAnswerPreparationResult{CallMediaNegotiationPreAnswerPreparationDisposition::prepared,
                                                               applied.identity, applied.eventId, prepared});
        };

    std::function<async::Future<CallMediaAnswerNegotiationResult>(const CallMediaRemoteDescriptionResult&)> execute =
        [](const CallMediaRemoteDescriptionResult& remote) {
            // Passes on the same applied record by pointer. The runtime insists on that very
            // object: a copy with equal contents is refused as evidenceMismatch.
            return async::Future<CallMediaAnswerNegotiationResult>::ready(CallMediaAnswerNegotiationResult{
                CallMediaAnswerNegotiationDisposition::localAnswerApplied, remote.identity, remote.eventId,
                CallMediaNegotiationLocalAnswer{remote.applied,
                                                CallSessionDescription(CallSessionDescriptionType::answer, kAnswerSdp)}});
        };

    std::function<async::Future<CallMediaAnswerSignalingResult>(const CallMediaAnswerNegotiationResult&)> send =
        [](const CallMediaAnswerNegotiationResult& answer) {
            // The number 900 stays clear of the small ones used for offers, so the answer's event
            // id is easy to recognise in the completion evidence.
            return async::Future<CallMediaAnswerSignalingResult>::ready(CallMediaAnswerSignalingResult{
                CallMediaAnswerSignalingDisposition::sent, answer.identity, eventId(900)});
        };

    // ---- Holding steps ------------------------------------------------------------------------

    void holdApply() {
        // Adds one completer per call, so front() belongs to the first held run and back() to the
        // latest. The replacement stays in place for later runtimes in the same test until apply
        // is assigned again.
        apply = [this](const CallSignalEvent&) {
            heldApplies.emplace_back();
            return heldApplies.back().future();
        };
    }
    void holdSend() {
        send = [this](const CallMediaAnswerNegotiationResult&) {
            // The run has given its lease back before it gets here, so a held send leaves the
            // connection free for ordinary negotiation while the runtime is still in
            // signalingAnswer.
            heldSends.emplace_back();
            return heldSends.back().future();
        };
    }

    // The connection built for video keeps its initial sender, detached, under the live handle.
    std::shared_ptr<detail::ExactVideoSenderMutationOwner> keepInitialSender() {
        // The sender has no track. Binding the owner to the engine's current handle token ties it
        // to the live handle, and setting the selection makes it visible to the initial graph that
        // the runtime captures from the engine. The owner is also stored so that TearDown can
        // dispose it after the runtime.
        auto owner = detail::ExactVideoSenderMutationOwner::create(
            std::make_shared<quorvel::RTCRtpSenderNative>(QStringLiteral("pc1"), QStringLiteral("s1"), nullptr), nullptr,
            [] { return true; }, CallPeerLocalVideoSenderMutationOrigin::initialVideoSender, {});
        owner->bindLifetime(engine->currentHandleToken());
        handle->selection = CallPeerLocalVideoSenderMutationSelection::ready(owner->capability());
        owners.push_back(owner);
        return owner;
    }

    // The caller's video track arrives: the engine reports the binding and the armed future gets it.
    std::shared_ptr<FakeIncomingBinding> arriveIncomingBinding() {
        auto binding = std::make_shared<FakeIncomingBinding>();
        // The engine must report the binding before the future completes, because the runtime
        // checks that what arrived is the engine's current binding and ends with evidenceMismatch
        // otherwise.
        handle->binding = binding;
        // ADD_FAILURE with a return is used because the fatal ASSERT macros do not work in a
        // function that returns a value. Leaving here also avoids completing a future that is
        // absent or already done.
        if (!peer->armed || peer->armed->isCompleted()) {
            ADD_FAILURE() << "no incoming binding is expected";
            return binding;
        }
        peer->armed->complete(binding);
        pump();
        return binding;
    }

    std::optional<Phase> lastPhase() const {
        // Having no snapshot gives an empty optional, so a comparison with an expected phase fails
        // cleanly instead of reading the back of an empty vector.
        if (snapshots.empty()) return std::nullopt;
        return snapshots.back().phase;
    }

    std::vector<Phase> phases() const {
        std::vector<Phase> seen;
        for (const auto& snapshot : snapshots) seen.push_back(snapshot.phase);
        return seen;
    }

    FakeNegotiationWorld world;
    DirectCallKind bootstrapKind = DirectCallKind::voice;
    std::shared_ptr<FakePreAnswerPeer> peer = std::make_shared<FakePreAnswerPeer>(engine);
    // Shares the peer's list, so arming and invalidation fall into one sequence with the lease and
    // the steps. Members are initialised in the order of their declaration, so peer has to stay
    // above this line.
    std::shared_ptr<QStringList> log = peer->log;
    async::StreamController<CallSignalEvent> inbound;
    std::shared_ptr<CallMediaCalleePhysicalApplyEligibilityCoordinator> eligibility;
    std::shared_ptr<Runtime> runtime;
    std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease> lease;
    std::vector<async::Completer<CallMediaRemoteDescriptionResult>> heldApplies;
    std::vector<async::Completer<CallMediaAnswerSignalingResult>> heldSends;
    std::vector<std::shared_ptr<detail::ExactVideoSenderMutationOwner>> owners;
    std::optional<CallMediaNegotiationPreAnswerPreparationOptions> preparedWith;
    std::vector<CallMediaCalleeRuntimeSnapshot> snapshots;
    std::vector<std::int64_t> recoveries;
    // Calling an empty std::function throws, so the default does nothing and TearDown can call it
    // however far SetUp came.
    std::function<void()> removeNegotiationListener = [] {};
    bool leaseThrows = false;
    // Starts as true so that a test expecting false also fails when send was not reached.
    bool leaseHeldWhileSending = true;
    // One entry per apply, prepare and execute, in call order.
    std::vector<bool> leaseHeldWhileStepping;
};

}  // namespace

// These two sit between the unnamed namespaces on purpose. Googletest finds PrintTo by
// argument-dependent lookup in the namespace of the enum, and that lookup does not see into an
// unnamed namespace.
void PrintTo(CallMediaCalleeRuntimeDisposition disposition, std::ostream* out) { *out << toName(disposition).toStdString(); }
void PrintTo(CallMediaCalleeRuntimePhase phase, std::ostream* out) { *out << toName(phase).toStdString(); }

namespace {

// The outcome must be complete, so callers pump first. If there is no value, the expectations
// above have usually failed already, and the fallback to ignored merely avoids dereferencing
// nothing.
Disposition dispositionOf(const std::shared_ptr<testing::FutureOutcome<CallMediaCalleeRuntimeResult>>& outcome) {
    EXPECT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error);
    return outcome->value ? outcome->value->disposition : Disposition::ignored;
}

// ---- Intake -------------------------------------------------------------------------------------

TEST_F(CalleeRuntimeTest, OnlyOffersCarryingAMediaRevisionAreLookedAt) {
    makeRuntime();
    // The first entry is an offer, but it has no media revision, so it counts as something else
    // just like the answer and the candidates. An ignored signal leaves no trace: the result has
    // no identity or event id, no lease is asked for and nothing is published.
    const std::vector<CallSignal> notOffers = {
        CallOfferSignal(0, kOfferSdp),
        CallAnswerSignal(0, 3, kAnswerSdp),
        CallIceCandidateSignal(0, QStringLiteral("candidate:1 1 udp 1 203.0.113.7 3478 typ relay raddr 0.0.0.0 rport 0")),
        CallIceEndSignal(0),
    };
    for (const auto& signal : notOffers) {
        const auto outcome = deliver(CallSignalEvent{eventId(1), negotiationCallId, 4, signal});
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(outcome->value->disposition, Disposition::ignored);
        EXPECT_FALSE(outcome->value->identity);
        EXPECT_FALSE(outcome->value->offerEventId);
    }
    EXPECT_TRUE(log->isEmpty());
    EXPECT_TRUE(snapshots.empty());
}

TEST_F(CalleeRuntimeTest, OffersTheServerDoesNotAskThisDeviceForAreRefusedQuietly) {
    struct Case {
        const char* name;
        std::function<void(CallSignalEvent&)> arrange;
        Disposition expected;
    };
    // An arrangement changes either the event or the world, after the offer was built, so that the
    // two no longer agree. In the second case the media revision is 3 while the applied one
    // becomes 1, a distance of two. The last three fail for want of readiness or a handle and give
    // notReady; those before them give stale.
    const std::vector<Case> cases = {
        {"event id that is not a UUID", [](CallSignalEvent& e) { e.eventId = QStringLiteral("offer-1"); },
         Disposition::stale},
        {"accepted transition two revisions ahead",
         [this](CallSignalEvent&) { world.state.media->appliedMediaRevision = 1; }, Disposition::stale},
        {"transition still pending", [this](CallSignalEvent&) { world.state = testing::pendingSwitch(world.state); },
         Disposition::stale},
        {"offer for another media revision",
         [](CallSignalEvent& e) { e.signal = CallOfferSignal(0, 4, kOfferSdp); }, Disposition::stale},
        {"offer sent at another call revision", [](CallSignalEvent& e) { e.callRevision = 3; }, Disposition::stale},
        {"offer for another peer generation", [](CallSignalEvent& e) { e.signal = CallOfferSignal(1, 3, kOfferSdp); },
         Disposition::stale},
        {"the signed-in user is the caller", [this](CallSignalEvent&) { world.currentUserId = negotiationCallerId; },
         Disposition::stale},
        {"no readiness yet", [this](CallSignalEvent&) { world.readyToken.reset(); }, Disposition::notReady},
        {"readiness moved on", [this](CallSignalEvent&) { world.readyTokenCurrent = false; }, Disposition::notReady},
        {"no live peer handle", [this](CallSignalEvent&) { world.handleToken = nullptr; }, Disposition::notReady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arrangements leave the world altered, so everything they may touch is put back
        // first. The state has to be replaced before makeRuntime(), which writes the call's kind
        // into it.
        world.state = acceptedSwitchState(3, Mode::video);
        world.currentUserId = negotiationCalleeId;
        world.readyToken = 11;
        world.readyTokenCurrent = true;
        world.handleToken = engine->currentHandleToken();
        makeRuntime();
        CallSignalEvent event = offer();
        c.arrange(event);
        const auto outcome = testing::watch(runtime->process(event));
        // Checked before the pump: even a refusal that is known at once must not complete inside
        // process(), so a caller sees the same timing whichever way the offer goes.
        EXPECT_FALSE(outcome->done) << "a refusal completes asynchronously";
        pump();
        EXPECT_EQ(dispositionOf(outcome), c.expected);
        EXPECT_TRUE(log->isEmpty()) << log->join(u',').toStdString();
        EXPECT_TRUE(snapshots.empty());
        runtime->dispose();
        pump();
        snapshots.clear();
        log->clear();
    }
}

TEST_F(CalleeRuntimeTest, TheCallerOfTheCallIsNotTheCallee) {
    makeRuntime();
    // The runtime is bound to the callee; a state in which the signed-in user places the call is not
    // an offer to answer.
    std::swap(world.state.call->callerUserId, world.state.call->calleeUserId);
    // The signed-in user still matches the one the runtime was built for; what changed is the role
    // in the call. That gives notCallee, while a different signed-in user in the test above gives
    // stale.
    EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::notCallee);
    EXPECT_TRUE(log->isEmpty());
}

// ---- The three ways through ---------------------------------------------------------------------

TEST_F(CalleeRuntimeTest, SwitchToVoiceHoldsTheLeaseOnlyUntilTheAnswerIsApplied) {
    world.state = acceptedSwitchState(3, Mode::audio);
    makeRuntime();
    const auto outcome = deliver(offer());

    EXPECT_EQ(dispositionOf(outcome), Disposition::localAnswerApplied);
    // The three flags below stand for apply, prepare and execute. The lease is held through all of
    // them and given back before send, so acknowledging the answer does not keep the connection
    // occupied.
    EXPECT_EQ(*log, (QStringList{"lease", "apply", "prepare", "execute", "send"}));
    EXPECT_EQ(leaseHeldWhileStepping, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(leaseHeldWhileSending);
    ASSERT_TRUE(preparedWith);
    EXPECT_FALSE(preparedWith->videoBinding);
    EXPECT_FALSE(preparedWith->initialVideoGraph);
    ASSERT_EQ(phases(), (std::vector<Phase>{Phase::applyingRemoteDescription, Phase::preparingAnswer,
                                            Phase::creatingLocalAnswer, Phase::signalingAnswer, Phase::eligible}));
    // The last snapshot carries the same result that the delivery returned, so a listener and the
    // caller of process() learn the same thing.
    EXPECT_EQ(snapshots.back().result, outcome->value);
    const auto granted = runtime->currentPhysicalApplyEligibility();
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->evidence()->identity(), world.remoteDescriptionIdentity());
    EXPECT_EQ(granted->evidence()->answerEventId(), eventId(900));
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());

    // The server applies the switch: the eligibility stops being current without any event.
    world.state = testing::appliedSwitch(world.state);
    EXPECT_FALSE(runtime->currentPhysicalApplyEligibility());
}

TEST_F(CalleeRuntimeTest, VoiceBuiltSwitchToVideoAnswersWithTheIncomingBinding) {
    makeRuntime(DirectCallKind::voice);
    const auto outcome = deliver(offer());

    // Arming comes first because the caller's video track can turn up as soon as the offer is
    // applied. Prepare is not in the log yet, and the phase stays at applyingRemoteDescription for
    // as long as the track is awaited.
    EXPECT_EQ(*log, (QStringList{"lease", "arm", "apply"})) << "armed before the offer is applied";
    EXPECT_FALSE(outcome->done) << "waits for the caller's video track";
    EXPECT_EQ(phases(), std::vector<Phase>{Phase::applyingRemoteDescription});
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable()) << "the lease is held while waiting";

    const auto binding = arriveIncomingBinding();
    EXPECT_EQ(dispositionOf(outcome), Disposition::localAnswerApplied);
    ASSERT_TRUE(preparedWith);
    EXPECT_EQ(preparedWith->videoBinding, binding);
    EXPECT_FALSE(preparedWith->initialVideoGraph);
    EXPECT_EQ(lastPhase(), Phase::eligible);
    const auto granted = runtime->currentPhysicalApplyEligibility();
    ASSERT_TRUE(granted);
    const auto evidence = std::dynamic_pointer_cast<const CallMediaCalleeNegotiationCompletionEvidence>(granted->evidence());
    ASSERT_TRUE(evidence && evidence->videoPreparation());
    EXPECT_EQ(evidence->videoPreparation()->origin(), CallMediaCalleeVideoPreparationOrigin::ordinaryIncomingBinding);
}

TEST_F(CalleeRuntimeTest, VideoBuiltSwitchToVideoAnswersWithTheInitialSenderAndLosesItWithTheSender) {
    // Has to be in place before the offer is delivered, because the run takes its initial graph
    // from what the engine reports then. The graph must name this sender's identity.
    const auto sender = keepInitialSender();
    makeRuntime(DirectCallKind::video);
    const auto outcome = deliver(offer());

    EXPECT_EQ(dispositionOf(outcome), Disposition::localAnswerApplied);
    EXPECT_FALSE(log->contains(QStringLiteral("arm"))) << "nothing incoming is expected";
    ASSERT_TRUE(preparedWith && preparedWith->initialVideoGraph);
    EXPECT_EQ(preparedWith->initialVideoGraph->senderIdentity(), sender->identity());
    EXPECT_FALSE(preparedWith->videoBinding);
    EXPECT_EQ(lastPhase(), Phase::eligible);
    ASSERT_TRUE(runtime->currentPhysicalApplyEligibility());

    // The same offer again: the recorded result, no second run.
    log->clear();
    EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::localAnswerApplied);
    EXPECT_TRUE(log->isEmpty());

    // The initial sender goes away: the eligibility that rests on it is withdrawn and said so.
    sender->dispose();
    pump();
    EXPECT_FALSE(runtime->currentPhysicalApplyEligibility());
    ASSERT_FALSE(snapshots.empty());
    // The withdrawal is published as rejected with the identity and event id of the offer it
    // concerns, but without a result, since no delivery is being answered at this moment.
    EXPECT_EQ(lastPhase(), Phase::rejected);
    EXPECT_EQ(snapshots.back().identity, world.remoteDescriptionIdentity());
    EXPECT_EQ(snapshots.back().offerEventId, eventId(1));
    EXPECT_FALSE(snapshots.back().result);
    // Its recorded result no longer stands either.
    EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::stale);
}

TEST_F(CalleeRuntimeTest, VideoPreparationThatCannotHoldEndsTheRunBeforeTheOfferIsApplied) {
    struct Case {
        const char* name;
        DirectCallKind bootstrap;
        std::function<void()> arrange;
        Disposition expected;
    };
    // The first two cases are contradictions in the engine's state and give evidenceMismatch: a
    // connection built for video must have its initial sender and no incoming binding yet. The
    // last two are failures of the arming call and give boundaryFailure.
    const std::vector<Case> cases = {
        {"video-built engine already holding a video binding", DirectCallKind::video,
         [this] {
             keepInitialSender();
             handle->binding = std::make_shared<FakeIncomingBinding>();
         },
         Disposition::evidenceMismatch},
        {"video-built engine without an initial sender", DirectCallKind::video, [] {}, Disposition::evidenceMismatch},
        {"arming that throws", DirectCallKind::voice, [this] { peer->armThrows = true; },
         Disposition::boundaryFailure},
        {"arming refused at once", DirectCallKind::voice, [this] { peer->armRefused = true; },
         Disposition::boundaryFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the second case would still find the sender that the first one kept,
        // and would not test a connection lacking one.
        handle->binding = nullptr;
        handle->selection.reset();
        peer->armThrows = peer->armRefused = false;
        c.arrange();
        makeRuntime(c.bootstrap);
        const auto outcome = deliver(offer());
        EXPECT_EQ(dispositionOf(outcome), c.expected);
        EXPECT_FALSE(log->contains(QStringLiteral("apply")));
        EXPECT_EQ(lastPhase(), Phase::rejected);
        EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable()) << "the lease went back";
        runtime->dispose();
        pump();
        log->clear();
        snapshots.clear();
    }
}

TEST_F(CalleeRuntimeTest, IncomingBindingMustBeTheEnginesAndStayItUntilTheAnswer) {
    struct Case {
        const char* name;
        // Runs when the binding arrives (before preparing) or while the answer is created.
        std::function<void(FakeIncomingBinding&)> onArrival;
        std::function<void(FakeIncomingBinding&)> whileAnswering;
    };
    // The first two cases spoil the binding as it arrives, the last two while the answer is being
    // created. Between them they require the runtime to check the binding before preparing and
    // again before sending.
    const std::vector<Case> cases = {
        {"not the engine's current binding", [this](FakeIncomingBinding&) { handle->binding = nullptr; }, {}},
        {"remote media already released", [](FakeIncomingBinding& b) { b.remote->valid = false; }, {}},
        {"replaced before the answer", {},
         [this](FakeIncomingBinding&) { handle->binding = std::make_shared<FakeIncomingBinding>(); }},
        {"no longer sending", {}, [](FakeIncomingBinding& b) { b.desired = Direction::recvOnly; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A binding left over from the previous case would be handed out at arming, so no new
        // future would be armed and the completion below would hit the old one.
        handle->binding = nullptr;
        std::shared_ptr<FakeIncomingBinding> arrived;
        execute = [&, c](const CallMediaRemoteDescriptionResult& remote) {
            // The pointer is still null when this lambda is made. It is set before the armed
            // future completes, and the runtime does not create an answer until then.
            if (c.whileAnswering) c.whileAnswering(*arrived);
            return async::Future<CallMediaAnswerNegotiationResult>::ready(CallMediaAnswerNegotiationResult{
                CallMediaAnswerNegotiationDisposition::localAnswerApplied, remote.identity, remote.eventId,
                CallMediaNegotiationLocalAnswer{remote.applied,
                                                CallSessionDescription(CallSessionDescriptionType::answer, kAnswerSdp)}});
        };
        makeRuntime(DirectCallKind::voice);
        const auto outcome = deliver(offer());
        // Done by hand rather than with arriveIncomingBinding(), because onArrival has to run
        // after the engine reports the binding and before the armed future delivers it.
        arrived = std::make_shared<FakeIncomingBinding>();
        handle->binding = arrived;
        if (c.onArrival) c.onArrival(*arrived);
        ASSERT_TRUE(peer->armed);
        peer->armed->complete(arrived);
        pump();
        EXPECT_EQ(dispositionOf(outcome), Disposition::evidenceMismatch);
        EXPECT_FALSE(log->contains(QStringLiteral("send")));
        EXPECT_FALSE(runtime->currentPhysicalApplyEligibility());
        runtime->dispose();
        pump();
        log->clear();
        snapshots.clear();
    }
}

TEST_F(CalleeRuntimeTest, PreparationOrAnswerThatDoesNotFitTheOfferIsNeverSent) {
    using Prepared = CallMediaNegotiationPreAnswerPreparationResult;
    using Answer = CallMediaAnswerNegotiationResult;
    struct Case {
        const char* name;
        std::function<void(Prepared&)> alterPrepared;
        std::function<void(Answer&)> alterAnswer;
    };
    // The first three cases alter the preparation and the rest alter the answer. The copied record
    // shows that equal contents are not enough, and the empty SDP that a success disposition alone
    // does not count as an answer.
    const std::vector<Case> cases = {
        {"preparation for another offer event", [](Prepared& p) { p.offerEventId = eventId(77); }, {}},
        {"prepared at another call revision", [](Prepared& p) { p.prepared->callRevision += 1; }, {}},
        {"preparation that turns video on for a switch to voice",
         [](Prepared& p) { p.prepared->kind = CallMediaNegotiationPreAnswerPreparationKind::ensureCalleeVideoSendDirection; },
         {}},
        {"answer for another offer event", {}, [](Answer& a) { a.offerEventId = eventId(77); }},
        {"answer over a copy of the applied offer, not the offer itself", {},
         [](Answer& a) {
             a.localAnswer->remoteDescription =
                 std::make_shared<const CallMediaRemoteDescriptionApplied>(*a.localAnswer->remoteDescription);
         }},
        {"answer without SDP", {},
         [](Answer& a) { a.localAnswer->description = CallSessionDescription(CallSessionDescriptionType::answer, QString()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.state = acceptedSwitchState(3, Mode::audio);
        // Both replacement steps begin with a result that fits the offer, then let the case change
        // one thing in it. The refusal can thus be put down to that one change.
        prepare = [&](const CallMediaRemoteDescriptionResult& remote, const CallMediaNegotiationPreAnswerPreparationOptions&) {
            const auto& applied = *remote.applied;
            Prepared result{CallMediaNegotiationPreAnswerPreparationDisposition::prepared, applied.identity,
                            applied.eventId, CallMediaNegotiationPreAnswerPrepared::fromRemoteDescription(applied)};
            if (c.alterPrepared) c.alterPrepared(result);
            return async::Future<Prepared>::ready(result);
        };
        execute = [&](const CallMediaRemoteDescriptionResult& remote) {
            Answer result{CallMediaAnswerNegotiationDisposition::localAnswerApplied, remote.identity, remote.eventId,
                          CallMediaNegotiationLocalAnswer{
                              remote.applied, CallSessionDescription(CallSessionDescriptionType::answer, kAnswerSdp)}};
            if (c.alterAnswer) c.alterAnswer(result);
            return async::Future<Answer>::ready(result);
        };
        makeRuntime();
        EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::evidenceMismatch);
        EXPECT_FALSE(log->contains(QStringLiteral("send")));
        EXPECT_EQ(lastPhase(), Phase::rejected);
        EXPECT_FALSE(runtime->currentPhysicalApplyEligibility());
        runtime->dispose();
        pump();
        log->clear();
        snapshots.clear();
    }
}

// ---- Deliveries of one identity -----------------------------------------------------------------

TEST_F(CalleeRuntimeTest, RepeatedDeliveriesShareTheRunAndThenItsRecord) {
    makeRuntime();
    holdApply();
    const auto first = deliver(offer());
    const auto second = deliver(offer());
    // The second delivery joins the run in progress, so both outcomes are open and the offer is
    // applied once. When the run ends, both receive the same value.
    EXPECT_FALSE(first->done);
    EXPECT_FALSE(second->done);
    EXPECT_EQ(log->count(QStringLiteral("apply")), 1);

    ASSERT_FALSE(heldApplies.empty());
    heldApplies.front().complete(appliedResult(offer(), Mode::video));
    pump();
    arriveIncomingBinding();
    EXPECT_EQ(dispositionOf(first), Disposition::localAnswerApplied);
    EXPECT_EQ(second->value, first->value);

    log->clear();
    EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::localAnswerApplied);
    EXPECT_TRUE(log->isEmpty()) << "answered from the record, nothing sent again";
}

TEST_F(CalleeRuntimeTest, AnotherOfferForASeenIdentityCondemnsItForGood) {
    world.state = acceptedSwitchState(3, Mode::audio);
    makeRuntime();
    // An identity is the call, the peer generation and the media revision; the event id is not
    // part of it. offer(1) and offer(2) thus share an identity but are different offers, and the
    // second one withdraws the eligibility the first had gained.
    EXPECT_EQ(dispositionOf(deliver(offer(1))), Disposition::localAnswerApplied);
    ASSERT_TRUE(runtime->currentPhysicalApplyEligibility());
    snapshots.clear();

    EXPECT_EQ(dispositionOf(deliver(offer(2))), Disposition::conflict);
    EXPECT_FALSE(runtime->currentPhysicalApplyEligibility());
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].phase, Phase::rejected);
    EXPECT_EQ(snapshots[0].result->disposition, Disposition::conflict);

    // Every later offer for it, the first one included, and other SDP alike.
    for (const auto& again : {offer(1), offer(3), offer(1, kOfferSdp + QStringLiteral("a=x\r\n"))}) {
        EXPECT_EQ(dispositionOf(deliver(again)), Disposition::conflict);
    }
    EXPECT_EQ(snapshots.size(), 1u) << "rejected is published once";
}

TEST_F(CalleeRuntimeTest, AConflictCancelsTheRunOfItsIdentity) {
    makeRuntime();
    const auto running = deliver(offer(1));
    ASSERT_FALSE(running->done);
    // The event id is the same this time and only the SDP differs, which is still a conflict. The
    // run was waiting for its video track, with nobody left to complete that future, so it has to
    // be cancelled rather than awaited.
    EXPECT_EQ(dispositionOf(deliver(offer(1, kOfferSdp + QStringLiteral("a=other\r\n")))), Disposition::conflict);
    EXPECT_EQ(dispositionOf(running), Disposition::stale);
    ASSERT_EQ(phases(), (std::vector<Phase>{Phase::applyingRemoteDescription, Phase::rejected, Phase::rejected}));
    EXPECT_EQ(snapshots[1].result->disposition, Disposition::conflict);
    EXPECT_EQ(snapshots[2].result->disposition, Disposition::stale) << "the cancelled run's own end";
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_EQ(log->count(QStringLiteral("prepare")), 0);
}

TEST_F(CalleeRuntimeTest, ARunThatEndedBeforeItsAnswerLeavesTheIdentityDuplicate) {
    world.state = acceptedSwitchState(3, Mode::audio);
    makeRuntime();
    execute = [](const CallMediaRemoteDescriptionResult& remote) {
        return async::Future<CallMediaAnswerNegotiationResult>::ready(CallMediaAnswerNegotiationResult{
            CallMediaAnswerNegotiationDisposition::busy, remote.identity, remote.eventId, std::nullopt});
    };
    // No local answer came about, so there is no success to repeat for a second delivery. It is
    // told duplicate and the run is not tried again, unlike a run that got as far as an answer.
    EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::answerRejected);
    EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::duplicate);
}

TEST_F(CalleeRuntimeTest, CancelledWhileSendingKeepsTheAnswerRecorded) {
    world.state = acceptedSwitchState(3, Mode::audio);
    makeRuntime();
    // Needed here because the failure below arrives through the signal stream, which deliver()
    // bypasses.
    runtime->start();
    holdSend();
    const auto running = deliver(offer());
    ASSERT_EQ(lastPhase(), Phase::signalingAnswer);
    EXPECT_FALSE(leaseHeldWhileSending);

    // The signal stream fails: the run is cancelled at once, the send's late answer is not awaited.
    inbound.addError(std::make_exception_ptr(std::runtime_error("socket gone")));
    pump();
    EXPECT_EQ(dispositionOf(running), Disposition::stale);

    log->clear();
    // The first delivery was told stale, yet the answer had already been handed to send and may
    // reach the caller. The record therefore keeps localAnswerApplied, and a repeated delivery
    // gets that instead of a second send.
    EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::localAnswerApplied);
    EXPECT_TRUE(log->isEmpty()) << "the answer is never sent twice";
}

// ---- Revisions ------------------------------------------------------------------------------------

TEST_F(CalleeRuntimeTest, NewerRevisionCancelsTheRunWaitingForItsBindingAndRunsOnceItHasUnwound) {
    makeRuntime();
    const auto third = deliver(offer(1));
    ASSERT_FALSE(third->done);

    // offer(2) is built after this change and so carries media revision 4, while the run for
    // revision 3 still waits for its video track and holds the lease.
    world.state = testing::newerSwitch(world.state, 4, Mode::video);
    const auto fourth = deliver(offer(2));
    EXPECT_EQ(dispositionOf(fourth), Disposition::busy) << "revision 3 is still unwinding";
    EXPECT_EQ(dispositionOf(third), Disposition::stale);

    // Once it has, the offer that was refused only for that runs: the caller would never send it again.
    pump();
    EXPECT_EQ(log->count(QStringLiteral("apply")), 2);
    ASSERT_EQ(lastPhase(), Phase::applyingRemoteDescription);
    EXPECT_EQ(snapshots.back().offerEventId, eventId(2));

    // Revision 3 is history now.
    world.state = acceptedSwitchState(3, Mode::video);
    EXPECT_EQ(dispositionOf(deliver(offer(1))), Disposition::stale);
}

TEST_F(CalleeRuntimeTest, OnlyANewerRevisionAddressedToThisDeviceEndsTheAnswerBeingSent) {
    struct Case {
        const char* name;
        std::function<DirectCallState(DirectCallState)> newer;
        bool cancelledAtOnce;
    };
    // A pending revision 4 asks nothing of this device yet, so the send is left to finish. An
    // accepted or settled one cancels the run at once. In all three cases the result is stale and
    // no eligibility is granted, because revision 3 is no longer the current one.
    const std::vector<Case> cases = {
        {"accepted: the next negotiation for this callee",
         [](DirectCallState s) {
             s.media = testing::acceptedTransitionMedia(4, Mode::video);
             return s;
         },
         true},
        {"still pending",
         [](DirectCallState s) {
             s.media = testing::acceptedTransitionMedia(4, Mode::video);
             return testing::pendingSwitch(s);
         },
         false},
        {"settled at the newer revision",
         [](DirectCallState s) {
             s.media = testing::acceptedTransitionMedia(4, Mode::video);
             return testing::appliedSwitch(s);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.state = acceptedSwitchState(3, Mode::audio);
        makeRuntime();
        holdSend();
        const auto running = deliver(offer());
        ASSERT_EQ(lastPhase(), Phase::signalingAnswer);
        world.state = c.newer(world.state);
        // Assigning world.state tells the runtime nothing, so it has to be asked to look again.
        runtime->refresh();
        pump();
        EXPECT_EQ(running->done, c.cancelledAtOnce);
        ASSERT_FALSE(heldSends.empty());
        // heldSends grows with each case, so back() is the send of this one. For a run that was
        // already cancelled this is a late answer that must change nothing; for the pending case
        // it is what ends the run.
        heldSends.back().complete(CallMediaAnswerSignalingResult{CallMediaAnswerSignalingDisposition::sent,
                                                                 CallMediaRemoteDescriptionIdentity{negotiationCallId, 0, 3},
                                                                 eventId(900)});
        pump();
        EXPECT_EQ(dispositionOf(running), Disposition::stale);
        EXPECT_FALSE(runtime->currentPhysicalApplyEligibility());
        runtime->dispose();
        pump();
        snapshots.clear();
        log->clear();
    }
}

// ---- The lease ------------------------------------------------------------------------------------

TEST_F(CalleeRuntimeTest, OfferRefusedOnlyForTheMomentRunsOnceTheWayIsClear) {
    struct Case {
        const char* name;
        std::function<void()> block;
        std::function<void()> clear;
        Disposition refusal;
    };
    // Declared outside the table because one lambda of the first case takes the lease and the
    // other releases it.
    std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease> taken;
    // Releasing the lease reaches the runtime by way of the negotiation listener set up in SetUp.
    // A new readiness token is not announced by anything, so the second case has to call refresh()
    // itself.
    const std::vector<Case> cases = {
        {"the lease is out", [&] { taken = ordinary(0); }, [&] { taken->release(); }, Disposition::busy},
        {"readiness not yet established", [&] { world.readyToken.reset(); },
         [&] {
             world.readyToken = 12;
             runtime->refresh();
         },
         Disposition::notReady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.state = acceptedSwitchState(3, Mode::audio);
        world.readyToken = 11;
        makeRuntime();
        c.block();
        EXPECT_EQ(dispositionOf(deliver(offer())), c.refusal);
        // A refusal of this kind publishes nothing and applies nothing. The offer is merely kept,
        // and it runs later without being delivered again.
        EXPECT_TRUE(snapshots.empty());
        EXPECT_FALSE(log->contains(QStringLiteral("apply")));

        c.clear();
        pump();
        EXPECT_EQ(log->count(QStringLiteral("apply")), 1);
        EXPECT_EQ(lastPhase(), Phase::eligible);
        runtime->dispose();
        pump();
        snapshots.clear();
        log->clear();
    }
}

TEST_F(CalleeRuntimeTest, OnlyTheLatestRefusedOfferIsKept) {
    world.state = acceptedSwitchState(3, Mode::audio);
    makeRuntime();
    const auto taken = ordinary(0);
    const CallSignalEvent third = offer(1);
    EXPECT_EQ(dispositionOf(deliver(third)), Disposition::busy);
    world.state = testing::newerSwitch(world.state, 4, Mode::video);
    // This offer replaces the held one of revision 3. When the lease comes back, a single apply is
    // expected, for revision 4; the run then waits for its video track, which this test does not
    // supply.
    const CallSignalEvent fourth = offer(2);
    EXPECT_EQ(dispositionOf(deliver(fourth)), Disposition::busy);

    std::vector<QString> applied;
    apply = [&](const CallSignalEvent& event) {
        applied.push_back(event.eventId);
        return async::Future<CallMediaRemoteDescriptionResult>::ready(appliedResult(event, Mode::video));
    };
    taken->release();
    pump();
    EXPECT_EQ(applied, std::vector<QString>{fourth.eventId});
}

TEST_F(CalleeRuntimeTest, HeldOfferIsDroppedOnceTheServerMovedOn) {
    world.state = acceptedSwitchState(3, Mode::audio);
    makeRuntime();
    const auto taken = ordinary(0);
    EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::busy);
    // The held offer is checked against the server state again when the lease comes back. The
    // switch has been declined by then, so the offer goes without an apply or a snapshot.
    world.state = testing::declinedSwitch(world.state);
    taken->release();
    pump();
    EXPECT_FALSE(log->contains(QStringLiteral("apply")));
    EXPECT_TRUE(snapshots.empty());
}

TEST_F(CalleeRuntimeTest, LeaseAcquisitionThatThrowsFailsTheRuntime) {
    world.state = acceptedSwitchState(3, Mode::audio);
    makeRuntime();
    leaseThrows = true;
    EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::boundaryFailure);
    // A throw from the lease ends in failed, with no phase before it, because the run had not
    // begun. Failures inside a run end in rejected instead.
    EXPECT_EQ(phases(), std::vector<Phase>{Phase::failed});
    EXPECT_FALSE(log->contains(QStringLiteral("apply")));
}

// ---- Failures and recovery ------------------------------------------------------------------------

TEST_F(CalleeRuntimeTest, RunThatFailsWhileTheSwitchIsStillWantedAsksForRecoveryOnce) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Disposition expected;
        std::optional<CallPeerSignalingOutboundFailureKind> outbound;
    };
    // In all of these the server still wants the switch when the run fails, which is the condition
    // for asking for recovery. The outbound failure kind is filled in just for the last case,
    // where send fails with a typed error; the other failures leave it empty.
    const std::vector<Case> cases = {
        {"remote description throws",
         [this] {
             apply = [](const CallSignalEvent&) {
                 return async::Future<CallMediaRemoteDescriptionResult>::failed(
                     std::make_exception_ptr(std::runtime_error("setRemoteDescription failed")));
             };
         },
         Disposition::boundaryFailure, std::nullopt},
        {"remote description refused",
         [this] {
             apply = [](const CallSignalEvent& e) {
                 auto refused = refusal<CallMediaRemoteDescriptionResult>(CallMediaRemoteDescriptionDisposition::busy);
                 refused.identity = CallMediaRemoteDescriptionIdentity{e.callId, 0, 3};
                 refused.eventId = e.eventId;
                 return async::Future<CallMediaRemoteDescriptionResult>::ready(refused);
             };
         },
         Disposition::remoteDescriptionRejected, std::nullopt},
        {"preparation refused",
         [this] {
             prepare = [](const CallMediaRemoteDescriptionResult& r, const CallMediaNegotiationPreAnswerPreparationOptions&) {
                 auto refused = refusal<CallMediaNegotiationPreAnswerPreparationResult>(
                     CallMediaNegotiationPreAnswerPreparationDisposition::notReady);
                 refused.identity = r.identity;
                 refused.offerEventId = r.eventId;
                 return async::Future<CallMediaNegotiationPreAnswerPreparationResult>::ready(refused);
             };
         },
         Disposition::preparationRejected, std::nullopt},
        {"applied record of another offer",
         [this] {
             apply = [](const CallSignalEvent& e) {
                 // The outer result still names the right offer. Only the record inside is
                 // changed, so this fails unless the runtime looks at the record as well.
                 auto result = appliedResult(e, Mode::audio);
                 auto record = *result.applied;
                 record.eventId = eventId(77);
                 result.applied = std::make_shared<const CallMediaRemoteDescriptionApplied>(record);
                 return async::Future<CallMediaRemoteDescriptionResult>::ready(result);
             };
         },
         Disposition::evidenceMismatch, std::nullopt},
        {"answer not acknowledged",
         [this] {
             send = [](const CallMediaAnswerNegotiationResult& a) {
                 return async::Future<CallMediaAnswerSignalingResult>::ready(CallMediaAnswerSignalingResult{
                     CallMediaAnswerSignalingDisposition::busy, a.identity, std::nullopt});
             };
         },
         Disposition::evidenceMismatch, std::nullopt},
        {"answer refused by the outbound privacy rules",
         [this] {
             send = [](const CallMediaAnswerNegotiationResult&) {
                 return async::Future<CallMediaAnswerSignalingResult>::failed(std::make_exception_ptr(
                     CallPeerSignalingOutboundFailure(CallPeerSignalingOutboundFailureKind::descriptionPrivacy)));
             };
         },
         Disposition::boundaryFailure, CallPeerSignalingOutboundFailureKind::descriptionPrivacy},
    };
    // The arrangements overwrite the steps, so the defaults are kept here and restored at the end
    // of each case. Otherwise one case's failing step would still be in place for the next.
    const auto wellBehavedApply = apply;
    const auto wellBehavedPrepare = prepare;
    const auto wellBehavedSend = send;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.state = acceptedSwitchState(3, Mode::audio);
        makeRuntime();
        c.arrange();
        const auto outcome = deliver(offer());
        EXPECT_EQ(dispositionOf(outcome), c.expected);
        EXPECT_EQ(outcome->value->outboundFailureKind, c.outbound);
        EXPECT_EQ(lastPhase(), Phase::rejected);
        // The recovery is asked for with the generation of the run that failed, here 0.
        EXPECT_EQ(recoveries, std::vector<std::int64_t>{0});
        EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());

        // The caller's new offer after the recovery failing again asks for nothing more.
        world.peerGeneration = 1;
        EXPECT_EQ(dispositionOf(deliver(offer(2))), c.expected);
        EXPECT_EQ(recoveries.size(), 1u);

        runtime->dispose();
        pump();
        world.peerGeneration = 0;
        apply = wellBehavedApply;
        prepare = wellBehavedPrepare;
        send = wellBehavedSend;
        recoveries.clear();
        snapshots.clear();
        log->clear();
    }
}

TEST_F(CalleeRuntimeTest, RemoteDescriptionFailureDropsTheArmedBinding) {
    makeRuntime(DirectCallKind::voice);
    apply = [](const CallSignalEvent&) {
        return async::Future<CallMediaRemoteDescriptionResult>::failed(
            std::make_exception_ptr(std::runtime_error("setRemoteDescription failed")));
    };
    EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::boundaryFailure);
    // The expectation was armed before the apply, so its failure has to be followed by an
    // invalidation; otherwise the connection would go on waiting for a track from an offer that
    // was not applied.
    EXPECT_EQ(*log, (QStringList{"lease", "arm", "apply", "invalidate"}));
}

// A switch to video whose answer was lost leaves the incoming binding on the connection, and the
// caller offers the switch again at the next peer generation, where no new video track comes. The
// run answers with that binding as it is; one that fails on the way (the engine busy with a
// candidate of the new generation) leaves it to the connection, so the generation after completes.
TEST_F(CalleeRuntimeTest, TheNextGenerationAnswersWithTheBindingTheLostExchangeLeft) {
    const auto earlier = std::make_shared<FakeIncomingBinding>();
    // The direction a finished preparation leaves behind. Since the engine already holds this
    // binding, arming answers with it at once and the test does not have to deliver a track.
    earlier->desired = Direction::sendRecv;
    handle->binding = earlier;
    world.peerGeneration = 1;
    makeRuntime(DirectCallKind::voice);
    const auto wellBehavedApply = apply;
    apply = [](const CallSignalEvent&) {
        return async::Future<CallMediaRemoteDescriptionResult>::failed(
            std::make_exception_ptr(std::runtime_error("setRemoteDescription refused: busy")));
    };
    EXPECT_EQ(dispositionOf(deliver(offer())), Disposition::boundaryFailure);
    // Unlike the failure in the test above, this run found the binding and did not bring it about.
    // Invalidating here would take the binding away for good, and the next generation could not
    // answer.
    EXPECT_FALSE(log->contains(QStringLiteral("invalidate"))) << "the binding outlives the run";
    EXPECT_EQ(recoveries, std::vector<std::int64_t>{1});

    world.peerGeneration = 2;
    apply = wellBehavedApply;
    // A new event id at generation 2 is a new identity, so the failure at generation 1 does not
    // stand in its way. The switch is completed with the very binding that was there from the
    // start.
    const auto outcome = deliver(offer(2));
    EXPECT_EQ(dispositionOf(outcome), Disposition::localAnswerApplied) << log->join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(preparedWith);
    EXPECT_EQ(preparedWith->videoBinding, earlier);
    EXPECT_EQ(lastPhase(), Phase::eligible);
    const auto granted = runtime->currentPhysicalApplyEligibility();
    ASSERT_TRUE(granted);
    const auto evidence = std::dynamic_pointer_cast<const CallMediaCalleeNegotiationCompletionEvidence>(granted->evidence());
    ASSERT_TRUE(evidence && evidence->videoPreparation());
    EXPECT_EQ(evidence->videoPreparation()->origin(), CallMediaCalleeVideoPreparationOrigin::ordinaryIncomingBinding);
}

TEST_F(CalleeRuntimeTest, NoRecoveryWhenTheServerMovedOnOrTheRuntimeIsGone) {
    makeRuntime(DirectCallKind::voice);
    holdApply();
    const auto moved = deliver(offer());
    // The server settles the switch while the apply is still held. The late failure then belongs
    // to something already decided, so the run ends as stale and no recovery is asked for.
    world.state = testing::appliedSwitch(world.state);
    ASSERT_FALSE(heldApplies.empty());
    heldApplies.back().completeError(std::make_exception_ptr(std::runtime_error("late failure")));
    pump();
    EXPECT_EQ(dispositionOf(moved), Disposition::stale);
    runtime->dispose();
    pump();

    world.state = acceptedSwitchState(4, Mode::video);
    makeRuntime(DirectCallKind::voice);
    holdApply();
    const auto disposed = deliver(offer());
    // Disposal comes before the failure this time, so the run reports disposed and not
    // boundaryFailure. Both halves of the test share recoveries, which must be empty at the end.
    runtime->dispose();
    ASSERT_FALSE(heldApplies.empty());
    // heldApplies still has the entry from the first half, so back() is the one the second runtime
    // is waiting on.
    heldApplies.back().completeError(std::make_exception_ptr(std::runtime_error("late failure")));
    pump();
    EXPECT_EQ(dispositionOf(disposed), Disposition::disposed);
    EXPECT_TRUE(recoveries.empty());
}

TEST_F(CalleeRuntimeTest, TheEndOfThePeerHandleEndsTheRunAtOnce) {
    // A token of the test's own, put in place before the run starts, so that it can be ended here
    // without touching the engine's handle. The run is waiting for its video track, which does not
    // arrive; the end of the token alone has to end the run and return the lease.
    world.handleToken = std::make_shared<CallPeerHandleLifetimeToken>();
    makeRuntime(DirectCallKind::voice);
    const auto outcome = deliver(offer());
    ASSERT_FALSE(outcome->done);
    world.handleToken->invalidate();
    pump();
    EXPECT_EQ(dispositionOf(outcome), Disposition::stale);
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    EXPECT_TRUE(recoveries.empty());
}

TEST_F(CalleeRuntimeTest, WaitForTheIncomingBindingIsBounded) {
    const std::size_t timersBefore = clock.pendingTimerCount();
    makeRuntime(DirectCallKind::voice);
    const auto outcome = deliver(offer());
    // One millisecond short of the limit the run is still waiting and still holds the lease. The
    // further millisecond reaches the limit exactly, and that is already enough to end the wait.
    clock.advance(Runtime::incomingVideoBindingWaitLimit - 1ms);
    EXPECT_FALSE(outcome->done);
    EXPECT_FALSE(coordinator->isOrdinaryMediaNegotiationAvailable());

    clock.advance(1ms);
    EXPECT_EQ(dispositionOf(outcome), Disposition::boundaryFailure);
    EXPECT_EQ(log->count(QStringLiteral("invalidate")), 1) << "the armed binding is dropped";
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable()) << "recovery may take the connection";
    EXPECT_EQ(recoveries, std::vector<std::int64_t>{0});
    // Compared with the count from before the runtime existed, so a wait that timed out must not
    // leave a timer of its own on the clock.
    EXPECT_EQ(clock.pendingTimerCount(), timersBefore);
}

TEST_F(CalleeRuntimeTest, BindingThatArrivesInTimeLeavesNoTimerBehind) {
    const std::size_t timersBefore = clock.pendingTimerCount();
    makeRuntime(DirectCallKind::voice);
    const auto outcome = deliver(offer());
    arriveIncomingBinding();
    EXPECT_EQ(dispositionOf(outcome), Disposition::localAnswerApplied);
    EXPECT_EQ(clock.pendingTimerCount(), timersBefore);
    // Going past the limit after success shows that the timeout is really gone: if it still fired,
    // the binding now in use would be invalidated.
    clock.advance(Runtime::incomingVideoBindingWaitLimit);
    EXPECT_FALSE(log->contains(QStringLiteral("invalidate")));
}

// ---- Stream and disposal --------------------------------------------------------------------------

TEST_F(CalleeRuntimeTest, SignalsReachTheRuntimeUntilTheStreamFails) {
    world.state = acceptedSwitchState(3, Mode::audio);
    makeRuntime();
    runtime->start();
    runtime->start();
    // Sent through the stream, not through process(), so start() must have been called first for
    // the offer to arrive.
    inbound.add(offer());
    pump();
    EXPECT_EQ(log->count(QStringLiteral("apply")), 1);
    ASSERT_TRUE(runtime->currentPhysicalApplyEligibility());

    inbound.addError(std::make_exception_ptr(std::runtime_error("socket gone")));
    pump();
    EXPECT_EQ(lastPhase(), Phase::failed);
    // The run had already succeeded, but a runtime that no longer hears signals could miss a newer
    // offer or conflict, so its grant does not outlast the stream.
    EXPECT_FALSE(runtime->currentPhysicalApplyEligibility());
}

TEST_F(CalleeRuntimeTest, DisposalDuringARunWaitsForItBeforeDisposingTheSteps) {
    makeRuntime();
    holdApply();
    int calls = 0;
    // This listener throws every time. The first count comes from the start of the run and the
    // second from the disposal, so an exception in a listener stops neither the run nor later
    // snapshots.
    runtime->listen([&](const CallMediaCalleeRuntimeSnapshot&) {
        ++calls;
        throw std::runtime_error("listener failure");
    });
    const auto running = deliver(offer());
    ASSERT_EQ(calls, 1);

    const auto disposal = testing::watch(runtime->dispose());
    // Checked before the pump: the disposed phase is published within dispose() itself, while the
    // returned future stays open until the run has finished.
    EXPECT_EQ(lastPhase(), Phase::disposed);
    pump();
    EXPECT_FALSE(disposal->done);
    EXPECT_FALSE(log->contains(QStringLiteral("dispose apply")));
    EXPECT_EQ(dispositionOf(deliver(offer(2))), Disposition::disposed);

    ASSERT_FALSE(heldApplies.empty());
    // The apply succeeds, but the runtime is already disposed. The result is dropped, the run ends
    // as disposed, and the disposers of the steps run only now, when no step is in use any more.
    heldApplies.back().complete(appliedResult(offer(), Mode::video));
    pump();
    EXPECT_EQ(dispositionOf(running), Disposition::disposed);
    EXPECT_TRUE(disposal->done);
    EXPECT_FALSE(disposal->error);
    EXPECT_EQ(log->mid(log->indexOf(QStringLiteral("dispose apply"))),
              (QStringList{"dispose apply", "dispose prepare", "dispose execute", "dispose send"}));
    EXPECT_EQ(lastPhase(), Phase::disposed) << "nothing is published after disposal";
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
}

TEST_F(CalleeRuntimeTest, DisposalRunsEveryCleanupAndReportsTheFirstFailure) {
    // Called mainly to create the eligibility coordinator that the second runtime below is given.
    // The runtime it builds is left for TearDown to dispose.
    makeRuntime();
    // Replace two disposers with failing ones by building a runtime whose steps throw on dispose.
    auto dependencies = Runtime::Dependencies{
        .callId = negotiationCallId,
        .currentUserId = negotiationCalleeId,
        .readers = world.readers(),
        .readPreAnswerPeer = [this] { return std::static_pointer_cast<CallMediaNegotiationPreAnswerPeer>(peer); },
        .readBootstrapGraphKind = [] { return DirectCallKind::voice; },
        .acquireOrdinaryNegotiation = [this](std::int64_t) { return ordinary(0); },
        .applyRemoteOffer = apply,
        .prepare = prepare,
        .execute = execute,
        .send = send,
        .disposeRemoteOfferApplication = [] { throw std::runtime_error("first"); },
        .disposePreAnswerPreparation = [this] { log->push_back(QStringLiteral("dispose prepare")); },
        .disposeAnswerCreation = [] { throw std::runtime_error("second"); },
        .disposeAnswerSignaling = [this] { log->push_back(QStringLiteral("dispose send")); },
        .eligibility = eligibility,
        .signalEvents = inbound.stream(),
        .clock = clock,
        .requestRecovery = [](std::int64_t) {},
    };
    // The steps were copied into these dependencies, so replacing the fixture's members afterwards
    // would not reach this runtime, unlike those from makeRuntime(). No offer is delivered here,
    // so only the disposers matter.
    const auto failing = std::make_shared<Runtime>(std::move(dependencies));
    const auto first = testing::watch(failing->dispose());
    // The second call shares the outcome of the first and does not run the cleanup again, which is
    // why the log below has one entry for each disposer that writes to it.
    const auto second = testing::watch(failing->dispose());
    pump();
    ASSERT_TRUE(first->done && second->done);
    // Both throwing disposers are called, and the ones after them still run. The error reported is
    // the earliest in order, and the later one is not passed on.
    EXPECT_EQ(exceptionText(first->error), QStringLiteral("first"));
    EXPECT_EQ(exceptionText(second->error), QStringLiteral("first"));
    EXPECT_EQ(*log, (QStringList{"dispose prepare", "dispose send"}));
}

}  // namespace
}  // namespace trivalo::calls
