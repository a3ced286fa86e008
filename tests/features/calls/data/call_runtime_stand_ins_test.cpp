#include "features/calls/data/call_media_establishment.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::calls {
namespace {

const CallMediaEstablishmentKey first{QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01"), 3};
const CallMediaEstablishmentKey second{QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa02"), 0};

TEST(CallMediaEstablishment, FollowsTheCallItIsFedAndTheProbeOfThatCallOnly) {
    using Phase = CallMediaEstablishmentPhase;
    async::FakeClock clock;
    CallMediaEstablishment watchdog(clock);
    int changes = 0;
    QObject::connect(&watchdog, &state::ControllerBase::stateChanged, [&changes] { ++changes; });
    EXPECT_EQ(watchdog.state(), CallMediaEstablishmentState{});

    watchdog.observe(first, 7);
    EXPECT_EQ(watchdog.state(), (CallMediaEstablishmentState{first, Phase::preparing}));

    // A probe bound for another call is never asked, and the observed call still waits for its own.
    int sampled = 0;
    watchdog.bind(second, [&sampled] {
        ++sampled;
        return async::Future<std::optional<bool>>::ready(std::optional<bool>(true));
    });
    clock.pump();
    EXPECT_EQ(watchdog.state().phase, Phase::preparing);
    EXPECT_EQ(sampled, 0);
    watchdog.bind(first, [] { return async::Future<std::optional<bool>>::ready(std::nullopt); });
    EXPECT_EQ(watchdog.state().phase, Phase::awaitingInbound);

    // The same call at a new revision is another key: bound to nothing again.
    watchdog.observe(CallMediaEstablishmentKey{first.callId, 4}, 8);
    EXPECT_EQ(watchdog.state().phase, Phase::preparing);
    watchdog.observe(std::nullopt, 0);
    EXPECT_EQ(watchdog.state(), CallMediaEstablishmentState{});

    const int before = changes;
    watchdog.setForeground(true);
    watchdog.observe(std::nullopt, 0);
    EXPECT_EQ(changes, before) << "feeding the same again announces nothing";
    watchdog.dispose();
    clock.pump();
}

}  // namespace
}  // namespace trivalo::calls
