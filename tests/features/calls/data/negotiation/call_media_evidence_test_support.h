/*
 * Sets up a created call engine over fakes and, for each role, an exchange whose step results
 * agree with one another. The fixture gives the factory its handle, creates the engine and keeps
 * the engine's handle token; sender owners are bound to that token unless a test gives another,
 * and selecting one makes the handle report its capability. An exchange takes its values from a
 * negotiation world in its constructor and leaves its fields public for a test to change. build()
 * reads those fields at the moment it is called, so a change has to come between construction and
 * build().
 */
#pragma once

// What the evidence tests build on: a ready engine of a video-based call over a scripted handle with
// exact sender owners over the fake engine binding (so that a sender can really be mid-change), an
// incoming binding as the evidence reads it, and the step results of one complete, consistent
// exchange for each role, which a test spoils one field at a time.

#include "../calls_binding_test_support.h"
#include "../fake_call_peer_connection.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_signal.h"
#include "features/calls/data/negotiation/call_media_answer_application.h"
#include "features/calls/data/negotiation/call_media_answer_creation.h"
#include "features/calls/data/negotiation/call_media_answer_signaling.h"
#include "features/calls/data/negotiation/call_media_callee_initial_video_graph.h"
#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"
#include "features/calls/data/negotiation/call_media_offer_application.h"
#include "features/calls/data/negotiation/call_media_offer_creation.h"
#include "features/calls/data/negotiation/call_media_offer_signaling.h"
#include "features/calls/data/negotiation/call_media_pre_answer_preparation.h"
#include "features/calls/data/quorvel_call_peer_video_binding.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "negotiation_test_support.h"

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::calls::testing {

// Both ids are well-formed UUIDs and differ, so a test can put one where the other belongs and get
// a mismatch that is not also a format error.
inline const QString evidenceOfferEventId = QStringLiteral("3f2b8c1e-4d5a-4b6c-8d7e-9f0a1b2c3d4e");
inline const QString evidenceAnswerEventId = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
inline const QString evidenceOfferSdp = QStringLiteral("v=0\r\no=- 1 2 IN IP4 0.0.0.0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n");
inline const QString evidenceAnswerSdp = QStringLiteral("v=0\r\no=- 3 4 IN IP4 0.0.0.0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n");

class FakeRemoteReference final : public CallPeerRemoteVideoMediaReference {
public:
    // Drives both isValid() and matches(), so clearing it makes the reference fail either
    // question.
    bool valid = true;
    bool isValid() const override { return valid; }
    // Ignores which receiver and track it is asked about, so it cannot tell one track from
    // another.
    bool matches(const std::shared_ptr<quorvel::RTCRtpReceiverNative>&, const quorvel::MediaStreamTrackPtr&) const override {
        return valid;
    }
};

// The binding a voice-based callee gets from the caller's video track, as far as evidence reads it.
class FakeIncomingBinding final : public CallPeerVideoMediaBinding {
public:
    CallPeerVideoMediaBindingOrigin bindingOrigin = CallPeerVideoMediaBindingOrigin::calleeRemoteTrackEvent;
    // Serves as both the desired and the current direction, and a test changes it directly.
    // Evidence of a video exchange is refused when it is recvOnly.
    std::optional<CallPeerVideoMediaDirection> desired = CallPeerVideoMediaDirection::sendRecv;
    std::shared_ptr<FakeRemoteReference> remote = std::make_shared<FakeRemoteReference>();

    CallPeerVideoMediaBindingOrigin origin() const override { return bindingOrigin; }
    // Completes at once without storing the direction, so desired keeps whatever the test gave it.
    async::Future<void> setDesiredDirection(CallPeerVideoMediaDirection) override { return async::Future<void>::ready(); }
    async::Future<std::optional<CallPeerVideoMediaDirection>> readCurrentDirection() override {
        return async::Future<std::optional<CallPeerVideoMediaDirection>>::ready(desired);
    }
    async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>> remoteMediaAvailable() override {
        return async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>>::ready(remote);
    }
    std::shared_ptr<CallPeerRemoteVideoMediaReference> remoteMediaReference() const override { return remote; }
    std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> localVideoSenderMutation() const override {
        return nullptr;
    }
    std::optional<CallPeerVideoMediaDirection> desiredDirection() const override { return desired; }
    // Has no effect: remote stays valid and desired stays set after it.
    void invalidate() override {}
};

inline CallRelayPeerConnectionConfiguration videoCallConfiguration() {
    return CallRelayPeerConnectionConfiguration(
        CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user"),
                            QStringLiteral("c2VjcmV0"), QStringLiteral("2030-01-01T00:00:00.000Z")),
        DirectCallKind::video);
}

// A ready engine of a video-based call whose handle selects whichever exact sender owner the test
// makes; the owners' sender changes go through the fake engine binding.
class VideoCallEngineTest : public CallsBindingTest {
protected:
    using Owner = detail::ExactVideoSenderMutationOwner;
    using Origin = CallPeerLocalVideoSenderMutationOrigin;
    using Selection = CallPeerLocalVideoSenderMutationSelection;

    // Pumps the clock between create() and the check because creation finishes asynchronously; the
    // token is read only after that. A failed ASSERT ends this SetUp, and GoogleTest then skips
    // the test body.
    void SetUp() override {
        // Has to be with the factory before create(), so that the engine gets this handle and a
        // test can steer the engine through it.
        factory->handles.push_back(handle);
        peer = std::make_shared<CallPeerConnectionEngine>(factory, videoCallConfiguration());
        auto created = watch(peer->create());
        clock.pump();
        ASSERT_TRUE(created->done && !created->error);
        token = peer->currentHandleToken();
        ASSERT_TRUE(token);
    }

    // Disposes the owners before the engine whose token they are normally bound to, then answers
    // close calls until none is left, pumping after each one because an answer can set off further
    // work. The base fixture goes last, as its clock is in use until then.
    void TearDown() override {
        for (const auto& owner : owners) owner->dispose();
        peer->dispose();
        clock.pump();
        while (handle->answer(QStringLiteral("close"))) clock.pump();
        CallsBindingTest::TearDown();
    }

    // Without arguments the owner has no track, is confirmed detached and lives on the engine's
    // token. Senders are named by the number of owners made so far, the first s1 and the next s2,
    // so two owners in one test do not share a name.
    std::shared_ptr<Owner> makeOwner(Origin origin = Origin::initialVideoSender, QuorvelCallLocalVideoTrackPtr track = nullptr,
                                     bool confirmedDetached = true,
                                     std::shared_ptr<CallPeerHandleLifetimeToken> lifetime = nullptr) {
        Owner::Options options;
        options.initiallyDetachedConfirmed = confirmedDetached;
        auto owner = Owner::create(sender(QStringLiteral("s") + QString::number(owners.size() + 1)), std::move(track),
                                   [] { return true; }, origin, std::move(options));
        owner->bindLifetime(lifetime ? lifetime : token);
        // Kept so that TearDown can dispose it even when the test drops its own pointer.
        owners.push_back(owner);
        return owner;
    }

    // The engine selects `owner`'s capability as the one media switching may use.
    std::shared_ptr<Owner> select(std::shared_ptr<Owner> owner) {
        // Replaces the earlier selection. The earlier owner stays alive in owners but is no longer
        // the selected one, which is how a test makes a captured graph go out of date.
        handle->selection = Selection::ready(owner->capability());
        return owner;
    }

    std::shared_ptr<FakePeerConnectionFactory> factory = std::make_shared<FakePeerConnectionFactory>();
    std::shared_ptr<FakePeerConnectionHandle> handle = std::make_shared<FakePeerConnectionHandle>();
    std::shared_ptr<CallPeerConnectionEngine> peer;
    std::shared_ptr<CallPeerHandleLifetimeToken> token;
    std::vector<std::shared_ptr<Owner>> owners;
};

// ---- One consistent exchange per role -------------------------------------------------------

// The caller's four results for the switch of `world`, all on `world.handleToken`.
struct CallerExchange {
    // Declared first because the constructor's initialiser for answerEvent reads it, and C++
    // initialises members in declaration order. build() does not pass it on, so changing it alone
    // spoils nothing; the copy that counts is the one in execution.localOffer.
    CallMediaNegotiationIntent intent;
    CallMediaNegotiationExecutionResult execution;
    CallMediaOfferSignalingResult offerSignaling;
    CallSignalEvent answerEvent;
    CallMediaAnswerRemoteDescriptionResult answerApplication;
    // The token the steps ran on; currentToken is the one in force now. They start out equal, and
    // a test sets them apart to act out a replaced handle.
    std::shared_ptr<CallPeerHandleLifetimeToken> operationToken;
    std::shared_ptr<CallPeerHandleLifetimeToken> currentToken;

    explicit CallerExchange(const FakeNegotiationWorld& world, QString offerSdp = evidenceOfferSdp,
                            QString answerSdp = evidenceAnswerSdp)
        : intent(world.intent()),
          answerEvent{evidenceAnswerEventId, intent.identity.callId, intent.callRevision,
                      CallSignal(CallAnswerSignal(intent.identity.peerGeneration, intent.identity.mediaRevision,
                                                  std::move(answerSdp)))},
          operationToken(world.handleToken),
          currentToken(world.handleToken) {
        // Set before execution is filled in, since the local offer takes its own copy of intent.
        // It fixes the caller's role whatever world.intent() gave.
        intent.role = CallMediaNegotiationIntentRole::callerInitiator;
        execution = {CallMediaNegotiationExecutionDisposition::localOfferApplied, intent.identity,
                     CallMediaNegotiationLocalOffer{intent, CallSessionDescription(CallSessionDescriptionType::offer,
                                                                                   std::move(offerSdp))}};
        offerSignaling = {CallMediaOfferSignalingDisposition::sent, intent.identity, evidenceOfferEventId};
        const auto identity = CallMediaRemoteDescriptionIdentity::fromIntentIdentity(intent.identity);
        // The answer's id now stands in three places: the event, this result and its applied
        // record. A test that wants a different but consistent id has to change all three.
        answerApplication = {CallMediaAnswerRemoteDescriptionDisposition::applied, identity, evidenceAnswerEventId,
                             CallMediaAnswerRemoteDescriptionApplied{identity, intent.callRevision,
                                                                     evidenceAnswerEventId, intent.targetMode}};
    }

    // Gives null when the fields disagree or break a rule of the evidence, so a test can call it
    // before and after a change and compare.
    CallMediaCallerNegotiationCompletionEvidencePtr build() const {
        return CallMediaCallerNegotiationCompletionEvidence::tryCreate(answerEvent, answerApplication, currentToken,
                                                                      execution, operationToken, offerSignaling);
    }
};

// The callee's four results for the switch of `world`, on `world.handleToken`. Video targets are
// prepared the ordinary way (an incoming binding) unless `useInitialGraph` is given.
struct CalleeExchange {
    // Not const, so a test can alter the offer record in place. offerApplication and the local
    // answer point at the same object, and a change made here shows in both.
    std::shared_ptr<CallMediaRemoteDescriptionApplied> applied;
    CallMediaRemoteDescriptionResult offerApplication;
    CallMediaNegotiationPreAnswerPreparationResult preparation;
    CallMediaAnswerNegotiationResult answerCreation;
    CallMediaAnswerSignalingResult answerSignaling;
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken;
    std::shared_ptr<CallPeerHandleLifetimeToken> currentToken;
    std::shared_ptr<FakeIncomingBinding> incoming = std::make_shared<FakeIncomingBinding>();
    std::shared_ptr<CallPeerVideoMediaBinding> observedBinding;
    std::shared_ptr<CallPeerVideoMediaBinding> currentBinding;

    // Needs a world with a switch under way: state.call, state.media and its transition are all
    // dereferenced.
    explicit CalleeExchange(const FakeNegotiationWorld& world, QString offerSdp = evidenceOfferSdp,
                            QString answerSdp = evidenceAnswerSdp)
        : handleToken(world.handleToken), currentToken(world.handleToken) {
        const auto identity = world.remoteDescriptionIdentity();
        applied = std::make_shared<CallMediaRemoteDescriptionApplied>(CallMediaRemoteDescriptionApplied{
            identity, world.state.call->revision, evidenceOfferEventId, world.state.media->transition->targetMode,
            CallSessionDescription(CallSessionDescriptionType::offer, std::move(offerSdp))});
        offerApplication = {CallMediaRemoteDescriptionDisposition::applied, identity, evidenceOfferEventId, applied};
        // The prepared record is derived from applied once, here, and has its own id, revision and
        // mode fields; later changes to applied do not reach them.
        preparation = {CallMediaNegotiationPreAnswerPreparationDisposition::prepared, identity, evidenceOfferEventId,
                       CallMediaNegotiationPreAnswerPrepared::fromRemoteDescription(*applied)};
        answerCreation = {CallMediaAnswerNegotiationDisposition::localAnswerApplied, identity, evidenceOfferEventId,
                          CallMediaNegotiationLocalAnswer{
                              applied, CallSessionDescription(CallSessionDescriptionType::answer, std::move(answerSdp))}};
        answerSignaling = {CallMediaAnswerSignalingDisposition::sent, identity, evidenceAnswerEventId};
        // Video gets the same object in both fields, so the observed binding is still the current
        // one. Voice leaves both null.
        if (applied->targetMode == DirectCallMediaMode::video) observedBinding = currentBinding = incoming;
    }

    // Prepared on the initial video graph instead: no binding anywhere.
    void useInitialGraph(const CallMediaCalleeInitialVideoGraphPtr& graph) {
        // When this evidence cannot be made, the ordinary prepared record stays but both bindings
        // are still cleared, so a following build() finds video without a binding and returns
        // null.
        auto evidence = CallMediaCalleeInitialVideoGraphPreparationEvidence::tryCreate(
            applied->callRevision, graph, applied->identity, applied->eventId);
        if (evidence) preparation.prepared = CallMediaNegotiationPreAnswerPrepared::initialGraph(std::move(evidence));
        observedBinding = currentBinding = nullptr;
    }

    // The two tokens have the same type, as do the two bindings, and they stand far apart in this
    // argument list, so swapping a pair would still compile.
    CallMediaCalleeNegotiationCompletionEvidencePtr build() const {
        return CallMediaCalleeNegotiationCompletionEvidence::tryCreate(answerCreation, handleToken, currentBinding,
                                                                      preparation, offerApplication, answerSignaling,
                                                                      currentToken, observedBinding);
    }
};

}  // namespace trivalo::calls::testing
