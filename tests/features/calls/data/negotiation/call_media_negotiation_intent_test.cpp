#include "negotiation_test_support.h"

#include "features/calls/data/negotiation/call_media_negotiation_intent.h"

#include <gtest/gtest.h>

namespace trivalo::calls::testing {
namespace {

TEST(CallMediaNegotiationIntentTest, AnAcceptedSwitchGivesTheCallerTheOffer) {
    CallMediaNegotiationCoordinator coordinator(negotiationCallId, negotiationCallerId);
    const auto snapshot = coordinator.observe(negotiationCallerId, 2, acceptedSwitchState(3));
    ASSERT_TRUE(snapshot->intent);
    EXPECT_EQ(*snapshot->intent,
              (CallMediaNegotiationIntent{{negotiationCallId, 2, 3}, 4, DirectCallMediaMode::video,
                                          CallMediaNegotiationIntentRole::callerInitiator}));
}

}  // namespace
}  // namespace trivalo::calls::testing
