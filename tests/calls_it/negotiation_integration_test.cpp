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

}  // namespace
}  // namespace trivalo::calls::testing
