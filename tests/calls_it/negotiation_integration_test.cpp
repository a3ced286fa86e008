// An accepted video call between two signed-in people, each device with its own realtime connection
// to the development backend and its own relay-only connection of the real engine, negotiated by the
// call layer's own coordinators through the backend's signal relay.
#include "negotiation_support.h"

#include <gtest/gtest.h>

namespace trivalo::calls::testing {
namespace {

TEST_F(NegotiationIntegrationTest, BothDevicesHoldTheEndpointAndTheirSubscribersBecomeReadyTogether) {
    const DirectCallSession call = acceptedVideoCall();
    ASSERT_EQ(call.kind, DirectCallKind::video);
    claimBoth(call.callId);
    if (HasFatalFailure()) return;
    caller->openEngine(*turn, DirectCallKind::video);
    callee->openEngine(*turn, DirectCallKind::video);

    const async::Future<void> callerReadiness = caller->readiness->start(call.callId);
    const async::Future<void> calleeReadiness = callee->readiness->start(call.callId);
    callerReadiness.then({}, [](std::exception_ptr) {});
    calleeReadiness.then({}, [](std::exception_ptr) {});
    const std::int64_t callerToken = waitForCallTask(caller->readiness->waitUntilCurrentGenerationReady());
    const std::int64_t calleeToken = waitForCallTask(callee->readiness->waitUntilCurrentGenerationReady());
    EXPECT_TRUE(caller->readiness->isReadyTokenCurrent(callerToken));
    EXPECT_TRUE(callee->readiness->isReadyTokenCurrent(calleeToken));
    EXPECT_EQ(devices[0]->pairReady.size(), 1u);
    EXPECT_EQ(devices[1]->pairReady.size(), 1u);
    // Nothing was negotiated yet: the backend relayed no signal and the engines gathered nothing.
    EXPECT_TRUE(signalLog(call.callId).empty());
    EXPECT_TRUE(caller->localCandidates.isEmpty());
    EXPECT_EQ(waitForCallTask(caller->signaling->queryPeerGeneration(call.callId)), 0);
}

// Both offer/answer owners run generation 0 to a connected relay transport, then the backend's
// log of what was relayed is read.
class NegotiatedCallTest : public NegotiationIntegrationTest {
protected:
    enum class Camera { straightOntoTheEngine, throughTheVideoCoordinator };

    // An accepted video call with both endpoints held and both engines up with microphone and
    // camera, not negotiated yet.
    void prepareCall(Camera camera) {
        call = acceptedVideoCall();
        claimBoth(call.callId);
        if (HasFatalFailure()) return;
        for (NegotiationSide* side : {caller.get(), callee.get()}) {
            side->openEngine(*turn, DirectCallKind::video);
            if (camera == Camera::straightOntoTheEngine) {
                side->attachCamera();
            } else {
                side->openVideo(call);
            }
        }
    }

    void startCaller() { start(*caller, CallPeerNegotiationRole::caller); }
    void startCallee() { start(*callee, CallPeerNegotiationRole::callee); }
    void start(NegotiationSide& side, CallPeerNegotiationRole role) {
        if (throughLifecycle) {
            side.startNegotiationLifecycle(call, role);
        } else {
            side.startNegotiation(call, role);
        }
    }

    // Until both transports are connected through the relay, with neither negotiation ended.
    void waitUntilConnected() {
        ASSERT_TRUE(waitUntil(
            [&] {
                return (caller->transportConnected() && callee->transportConnected()) || caller->negotiationFailure() ||
                       callee->negotiationFailure();
            },
            networkEventBound))
            << "the sides never connected through the relay\n"
            << turn->logTail().toStdString() << server->stderrTail().toStdString();
        ASSERT_EQ(caller->negotiationFailure(), std::nullopt);
        ASSERT_EQ(callee->negotiationFailure(), std::nullopt);
        ASSERT_TRUE(caller->transportConnected() && callee->transportConnected());
    }

    // The callee starts first, as when it accepted before the caller's device heard of it.
    void negotiateGenerationZero(Camera camera) {
        prepareCall(camera);
        if (HasFatalFailure()) return;
        startCallee();
        startCaller();
        waitUntilConnected();
    }

    DirectCallSession call;
    // Whether the coordinators are started by the negotiation lifecycle, as a peer session does.
    bool throughLifecycle = false;
};

TEST_F(NegotiatedCallTest, GenerationZeroCarriesMicrophoneAndCameraBothWaysThroughTheRelayOnly) {
    negotiateGenerationZero(Camera::straightOntoTheEngine);
    if (HasFatalFailure()) return;
    EXPECT_EQ(caller->negotiation->peerGeneration(), 0);
    EXPECT_EQ(callee->negotiation->peerGeneration(), 0);

    for (NegotiationSide* side : {caller.get(), callee.get()}) {
        SCOPED_TRACE(side->name.toStdString());
        EXPECT_EQ(trivalo::testing::inboundMediaStall([side] { return side->stats(); }), "");
        EXPECT_EQ(waitForFuture(side->engine->readInboundMedia()), std::optional<bool>(true));
        // Only relay candidates of this very server were gathered.
        EXPECT_EQ(trivalo::testing::relayOnlyViolation(side->localCandidates, *turn), "");
    }

    // The remote camera is drawn on each side.
    std::vector<std::unique_ptr<trivalo::testing::RemoteVideoWatch>> watches;
    for (NegotiationSide* side : {caller.get(), callee.get()}) {
        const auto media = side->engine->currentRemoteVideoMedia();
        ASSERT_TRUE(media) << side->name.toStdString() << " has no remote video";
        watches.push_back(trivalo::testing::RemoteVideoWatch::bind(media->track()));
    }
    EXPECT_TRUE(trivalo::testing::waitForFramesToRise(watches, 10)) << "remote frames did not arrive";
    watches.clear();

    // The backend relayed one offer from the caller and one answer from the callee, both of
    // generation 0, and relay candidates only.
    const Json log = signalLog(call.callId);
    std::vector<std::pair<std::string, QString>> descriptions;
    for (const Json& entry : log) {
        EXPECT_EQ(entry.at("peerGeneration"), 0) << entry.dump();
        EXPECT_EQ(entry.at("status"), "relayed") << entry.dump();
        const std::string type = entry.at("type").get<std::string>();
        if (type == "offer" || type == "answer") descriptions.emplace_back(type, text(entry.at("fromUserId")));
    }
    EXPECT_EQ(descriptions, (std::vector<std::pair<std::string, QString>>{{"offer", anaId}, {"answer", biaId}}));
    EXPECT_EQ(signalOrderViolation(log, anaId, biaId), "");
    EXPECT_EQ(relayOnlySignalLogViolation(log, anaId, biaId), "");
    // What each device was actually told names no address of the other but the relay's.
    EXPECT_EQ(receivedSignalPrivacyViolation(devices[0]->signalEvents, *turn), "");
    EXPECT_EQ(receivedSignalPrivacyViolation(devices[1]->signalEvents, *turn), "");
}

TEST_F(NegotiatedCallTest, ACallerStartedFirstOffersOnlyOnceTheCalleesSubscriberIsThere) {
    prepareCall(Camera::straightOntoTheEngine);
    if (HasFatalFailure()) return;
    startCaller();
    // The caller's subscriber announces itself; without the callee's the pair is not ready, and an
    // offer sent now would reach a callee that is not listening yet.
    ASSERT_TRUE(waitUntil([&] { return callRecord(call.callId).at("subscribers").contains(anaId.toStdString()); },
                          networkEventBound))
        << "the caller's subscriber never announced itself";
    trivalo::testing::pumpTurns(50);
    EXPECT_TRUE(signalLog(call.callId).empty()) << signalLog(call.callId).dump();
    EXPECT_TRUE(caller->localCandidates.isEmpty());

    startCallee();
    waitUntilConnected();
    if (HasFatalFailure()) return;
    const Json log = signalLog(call.callId);
    EXPECT_EQ(signalOrderViolation(log, anaId, biaId), "");
    EXPECT_EQ(relayOnlySignalLogViolation(log, anaId, biaId), "");
    for (NegotiationSide* side : {caller.get(), callee.get()}) {
        EXPECT_TRUE(waitUntil([&] { return waitForFuture(side->engine->readInboundMedia()) == std::optional<bool>(true); },
                              networkEventBound))
            << side->name.toStdString() << " never saw inbound media";
    }
}

TEST_F(NegotiatedCallTest, TheNegotiationLifecycleSettlesGenerationZeroAndThenAdmitsLaterMediaWork) {
    throughLifecycle = true;
    negotiateGenerationZero(Camera::straightOntoTheEngine);
    if (HasFatalFailure()) return;
    // Once nothing of the generation is in flight, a renegotiation may begin and the screen
    // sharing gets the live connection's token.
    for (NegotiationSide* side : {caller.get(), callee.get()}) {
        EXPECT_TRUE(waitUntil(
            [&] {
                return side->negotiation->isOrdinaryMediaNegotiationAvailable() &&
                       side->negotiationLifecycle->separateScreenScopeToken() != nullptr;
            },
            networkEventBound))
            << side->name.toStdString() << " never settled";
        EXPECT_EQ(side->negotiationLifecycle->currentPeerGeneration(), 0);
        EXPECT_EQ(side->negotiationLifecycle->separateScreenScopeToken(), side->engine->currentHandleToken());
        EXPECT_EQ(side->negotiationLifecycle->currentPhysicalApplyEligibility(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return waitForFuture(side->engine->readInboundMedia()) == std::optional<bool>(true); },
                              networkEventBound))
            << side->name.toStdString() << " never saw inbound media";
    }
    const auto lease = caller->negotiation->tryAcquireOrdinaryMediaNegotiation(0);
    ASSERT_NE(lease, nullptr);
    EXPECT_TRUE(lease->isCurrent());
    lease->release();
    const Json log = signalLog(call.callId);
    EXPECT_EQ(signalOrderViolation(log, anaId, biaId), "");
    EXPECT_EQ(relayOnlySignalLogViolation(log, anaId, biaId), "");
}

TEST_F(NegotiatedCallTest, EachSidesCameraReachesTheOthersRemotePresentationThroughTheVideoCoordinators) {
    negotiateGenerationZero(Camera::throughTheVideoCoordinator);
    if (HasFatalFailure()) return;
    for (NegotiationSide* side : {caller.get(), callee.get()}) {
        EXPECT_TRUE(side->localPresentation->showsPreview()) << side->name.toStdString();
    }
    ASSERT_TRUE(waitUntil(
        [&] { return caller->remotePhase() == QStringLiteral("attached") && callee->remotePhase() == QStringLiteral("attached"); },
        networkEventBound))
        << "remote presentations: " << caller->remotePhase().toStdString() << ", " << callee->remotePhase().toStdString();
    for (NegotiationSide* side : {caller.get(), callee.get()}) {
        waitForFuture(side->video->remoteVideoAttached());
        EXPECT_TRUE(side->remotePresentation->state().showsPictureFor(call.callId));
    }

    // The picture each presentation shows is the other side's camera, arriving frame after frame.
    std::vector<std::unique_ptr<TextureFrameCounter>> counters;
    for (NegotiationSide* side : {caller.get(), callee.get()}) {
        quorvel::RTCVideoRenderer* renderer = side->remotePresentation->state().renderer();
        ASSERT_NE(renderer, nullptr) << side->name.toStdString();
        ASSERT_TRUE(renderer->textureId().has_value()) << side->name.toStdString();
        counters.push_back(std::make_unique<TextureFrameCounter>(*renderer->textureId()));
    }
    EXPECT_TRUE(waitUntil([&] { return counters[0]->frames() >= 10 && counters[1]->frames() >= 10; }, networkEventBound))
        << "frames drawn: " << counters[0]->frames() << ", " << counters[1]->frames();
    for (const auto& counter : counters) EXPECT_FALSE(counter->lastFrameSize().isEmpty());

    for (NegotiationSide* side : {caller.get(), callee.get()}) {
        SCOPED_TRACE(side->name.toStdString());
        EXPECT_EQ(trivalo::testing::inboundMediaStall([side] { return side->stats(); }), "");
        EXPECT_EQ(trivalo::testing::relayOnlyViolation(side->localCandidates, *turn), "");
    }
    EXPECT_EQ(relayOnlySignalLogViolation(signalLog(call.callId), anaId, biaId), "");
}

}  // namespace
}  // namespace trivalo::calls::testing
