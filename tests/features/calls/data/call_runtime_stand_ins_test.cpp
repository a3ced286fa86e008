#include "features/calls/data/call_media_establishment.h"
#include "features/calls/data/call_screen_call_binding.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::calls {
namespace {

const CallMediaEstablishmentKey first{QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01"), 3};
const CallMediaEstablishmentKey second{QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa02"), 0};

TEST(CallMediaEstablishment, KeepsWhatItIsFedAsItsState) {
    CallMediaEstablishment watchdog;
    int changes = 0;
    QObject::connect(&watchdog, &state::ControllerBase::stateChanged, [&changes] { ++changes; });
    EXPECT_EQ(watchdog.state(), CallMediaEstablishmentState{});

    watchdog.setForeground(true);
    watchdog.observe(first, 7);
    EXPECT_TRUE(watchdog.state().foreground);
    EXPECT_EQ(watchdog.state().call, first);
    EXPECT_EQ(watchdog.state().mediaGeneration, 7);
    EXPECT_EQ(watchdog.state().phase, CallMediaEstablishmentPhase::observing);

    // A probe bound for another call is kept, but the observed call is still waiting for its own.
    int sampled = 0;
    watchdog.bind(second, [&sampled] {
        ++sampled;
        return async::Future<std::optional<bool>>::ready(std::optional<bool>(true));
    });
    EXPECT_EQ(watchdog.state().boundCall, second);
    EXPECT_EQ(watchdog.state().phase, CallMediaEstablishmentPhase::observing);
    watchdog.bind(first, [] { return async::Future<std::optional<bool>>::ready(std::nullopt); });
    EXPECT_EQ(watchdog.state().phase, CallMediaEstablishmentPhase::bound);
    EXPECT_EQ(watchdog.state().bindCount, 2);
    ASSERT_TRUE(watchdog.boundProbe());
    EXPECT_EQ(sampled, 0) << "the stand-in never samples a probe";

    // The same call at a new revision is another key: bound to nothing again.
    watchdog.observe(CallMediaEstablishmentKey{first.callId, 4}, 8);
    EXPECT_EQ(watchdog.state().phase, CallMediaEstablishmentPhase::observing);
    watchdog.observe(std::nullopt, 0);
    EXPECT_EQ(watchdog.state().phase, CallMediaEstablishmentPhase::idle);
    watchdog.setForeground(false);
    EXPECT_FALSE(watchdog.state().foreground);

    const int before = changes;
    watchdog.setForeground(false);
    watchdog.observe(std::nullopt, 0);
    EXPECT_EQ(changes, before) << "feeding the same again announces nothing";
}

TEST(CallScreenCallBinding, StartsOnceNeverAfterInvalidationAndClosesWithOneResult) {
    async::FakeClock clock;
    int currencyChecks = 0;
    CallScreenCallBinding binding({.callId = first.callId,
                                   .callRevision = first.callRevision,
                                   .localUserId = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"),
                                   .peerUserId = QStringLiteral("cccccccccccccccccccccccc"),
                                   .isStillCurrent = [&currencyChecks] { return ++currencyChecks > 0; }});
    binding.start();
    EXPECT_TRUE(binding.isStarted());
    binding.invalidate();
    EXPECT_TRUE(binding.isInvalidated());

    const async::Future<void> closed = binding.close();
    EXPECT_TRUE(binding.isClosed());
    bool done = false;
    closed.then([&done] { done = true; }, [](std::exception_ptr) {});
    binding.close().then([] {}, [](std::exception_ptr) {});
    clock.pump();
    EXPECT_TRUE(done);

    CallScreenCallBinding late({.callId = second.callId});
    late.invalidate();
    late.start();
    EXPECT_FALSE(late.isStarted()) << "an invalidated binding follows nothing any more";
}

}  // namespace
}  // namespace trivalo::calls
