/*
 * Checks how connectivity signals and roaming answers become a DownloadNetworkContext, first as
 * plain rules, then through the source's current and watch, and last through a controller that
 * publishes the state. The fakes can fail an answer or hold it back, which lets a test place a
 * change between a question and its answer. Pending work runs when the fake clock is pumped, so
 * the order of adding, answering, releasing and pumping is what many of these tests are about.
 * Failures below the controller show up as unknown values, not as errors.
 */
#include "core/network/download_network_context.h"

#include "network_context_fakes.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity.h"

#include <gtest/gtest.h>

#include <vector>

namespace trivalo::network {
namespace {

using testing::FakeRoamingSource;
using testing::FakeTransportAdapter;
using testing::resultAfterPump;
using Signal = ConnectivityTransportSignal;
using Transport = DownloadNetworkTransport;

// Leaves out the observation time, so expectations compare only transport and roaming, whatever
// the clock says.
struct Pair {
    Transport transport;
    RoamingStatus roaming;
    bool operator==(const Pair&) const = default;
};

Pair pairOf(const DownloadNetworkContext& context) {
    return {context.transport(), context.roamingStatus()};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Pair.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Pair& pair, std::ostream* out) {
    *out << toString(pair.transport).toStdString() << "/" << toString(pair.roaming).toStdString();
}

TEST(DownloadNetworkContextTest, NormalizesSignalsByTheFirstRuleThatApplies) {
    // Wi-Fi wins over mobile data and cable, and mobile wins over VPN and cable. None means
    // offline only when nothing else comes with it, so {none, ethernet} is unknown, while an empty
    // list is offline. Wi-Fi settles roaming as notRoaming; mobile leaves it unknown, because
    // normalize sees only the signals and has nobody to ask.
    const struct {
        ConnectivitySignals input;
        Pair expected;
    } cases[] = {
        {{Signal::wifi, Signal::mobile}, {Transport::wifi, RoamingStatus::notRoaming}},
        {{Signal::mobile, Signal::vpn}, {Transport::mobile, RoamingStatus::unknown}},
        // A cable is neither Wi-Fi nor mobile data: the automatic rules cannot speak of it.
        {{Signal::ethernet}, {Transport::unknown, RoamingStatus::unknown}},
        {{Signal::ethernet, Signal::wifi}, {Transport::wifi, RoamingStatus::notRoaming}},
        {{Signal::mobile, Signal::ethernet}, {Transport::mobile, RoamingStatus::unknown}},
        {{Signal::none, Signal::ethernet}, {Transport::unknown, RoamingStatus::unknown}},
        {{Signal::bluetooth}, {Transport::unknown, RoamingStatus::unknown}},
        {{Signal::satellite}, {Transport::unknown, RoamingStatus::unknown}},
        {{Signal::vpn}, {Transport::unknown, RoamingStatus::unknown}},
        {{Signal::other}, {Transport::unknown, RoamingStatus::unknown}},
        {{}, {Transport::offline, RoamingStatus::unknown}},
        {{Signal::none}, {Transport::offline, RoamingStatus::unknown}},
        {{Signal::none, Signal::none}, {Transport::offline, RoamingStatus::unknown}},
    };
    const QDateTime at = async::FakeClock::defaultStart();
    for (const auto& c : cases) {
        const auto context = ConnectivityDownloadNetworkContextSource::normalize(c.input, at);
        EXPECT_EQ(pairOf(context), c.expected) << c.input.size();
        EXPECT_EQ(context.observedAt(), at);
    }
}

TEST(DownloadNetworkContextTest, RefusesRoamingThatTheTransportCannotHave) {
    const QDateTime at = async::FakeClock::defaultStart();
    // Wi-Fi accepts notRoaming alone, so even unknown is refused there, while mobile data accepts
    // all three values. Offline and unknown transports refuse a definite roaming status.
    const struct {
        Pair pair;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {{Transport::wifi, RoamingStatus::notRoaming}, nullptr},
        {{Transport::wifi, RoamingStatus::unknown}, "is incompatible with DownloadNetworkTransport.wifi"},
        {{Transport::wifi, RoamingStatus::roaming}, "is incompatible with DownloadNetworkTransport.wifi"},
        {{Transport::mobile, RoamingStatus::roaming}, nullptr},
        {{Transport::mobile, RoamingStatus::notRoaming}, nullptr},
        {{Transport::mobile, RoamingStatus::unknown}, nullptr},
        {{Transport::offline, RoamingStatus::unknown}, nullptr},
        {{Transport::offline, RoamingStatus::roaming}, "is incompatible with DownloadNetworkTransport.offline"},
        {{Transport::unknown, RoamingStatus::notRoaming}, "is incompatible with DownloadNetworkTransport.unknown"},
    };
    for (const auto& c : cases) {
        try {
            // Only whether the constructor throws matters, so the object is dropped at once.
            // Getting past this line means the pair was accepted, which is wrong for a row that
            // has a message.
            DownloadNetworkContext(c.pair.transport, c.pair.roaming, at);
            EXPECT_EQ(c.message, nullptr) << ::testing::PrintToString(c.pair);
        } catch (const NetworkContextArgumentError& error) {
            // Ends the test on an unexpected refusal, before the null message would be compared
            // with the error's text.
            ASSERT_NE(c.message, nullptr) << ::testing::PrintToString(c.pair);
            EXPECT_EQ(error.argumentName(), "roamingStatus");
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(DownloadNetworkContextTest, KeepsTheTimeInUtcAndComparesIt) {
    const QDateTime utc = async::FakeClock::defaultStart();
    // The same instant written three hours ahead of UTC. The context must convert it, so that two
    // readings of one instant are equal however they were written, while one second's difference
    // makes them unequal.
    const QDateTime sameInstantElsewhere = utc.toOffsetFromUtc(3 * 3600);
    const auto a = DownloadNetworkContext::unknown(sameInstantElsewhere);
    EXPECT_EQ(a.observedAt().timeSpec(), Qt::UTC);
    EXPECT_EQ(a, DownloadNetworkContext::unknown(utc));
    EXPECT_FALSE(a == DownloadNetworkContext::unknown(utc.addSecs(1)));
}

// The test keeps its own shares of the adapter and the roaming source, so it can steer what the
// source under test sees while that is running.
class ContextSourceTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<FakeTransportAdapter> adapter = std::make_shared<FakeTransportAdapter>();
    std::shared_ptr<FakeRoamingSource> roaming = std::make_shared<FakeRoamingSource>();
    // Must stay below the members it is built from, since members are initialised in the order of
    // their declaration.
    ConnectivityDownloadNetworkContextSource source{adapter, roaming, &clock};
};

TEST_F(ContextSourceTest, CurrentAsksForRoamingOnlyOnMobileData) {
    adapter->signalList = {Signal::mobile};
    auto pending = async::toFuture(source.current());
    // The pump takes the request as far as the roaming question, which the fake holds. The result
    // cannot arrive until answer is called, and a second pump then delivers it.
    clock.pump();
    ASSERT_EQ(roaming->held.size(), 1u);
    roaming->answer(RoamingStatus::roaming);
    std::optional<Pair> result;
    pending.then([&](const DownloadNetworkContext& context) { result = pairOf(context); });
    clock.pump();
    EXPECT_EQ(result, (Pair{Transport::mobile, RoamingStatus::roaming}));

    adapter->signalList = {Signal::wifi};
    EXPECT_EQ(pairOf(*resultAfterPump(source.current(), clock)), (Pair{Transport::wifi, RoamingStatus::notRoaming}));
    // Wi-Fi already settles the roaming status, so no question may have been asked this time.
    EXPECT_TRUE(roaming->held.empty());
}

TEST_F(ContextSourceTest, CurrentNeverFails) {
    adapter->signalList = {Signal::mobile};
    // A failed roaming question costs only the roaming half: the transport is known and is kept.
    // When the adapter itself fails, further down, both halves become unknown and the time comes
    // from the clock.
    roaming->fail = true;
    EXPECT_EQ(pairOf(*resultAfterPump(source.current(), clock)), (Pair{Transport::mobile, RoamingStatus::unknown}));

    adapter->failCurrent = true;
    const auto context = *resultAfterPump(source.current(), clock);
    EXPECT_EQ(pairOf(context), (Pair{Transport::unknown, RoamingStatus::unknown}));
    EXPECT_EQ(context.observedAt(), clock.now());
}

struct Recorded {
    std::vector<Pair> values;
    // Counted so that a test can show that watch turned a failure into a value and passed no error
    // on.
    int errors = 0;
    bool done = false;
};

// Cancelled when the test ends: a session left listening keeps itself alive through the adapter.
async::ScopedSubscription record(const async::Stream<DownloadNetworkContext>& stream, Recorded& into) {
    // The callbacks hold the record by reference, so a test declares it before the subscription;
    // the subscription is then destroyed, and cancelled, first.
    return stream.listen([&into](const DownloadNetworkContext& c) { into.values.push_back(pairOf(c)); },
                         [&into](std::exception_ptr) { ++into.errors; }, [&into] { into.done = true; });
}

TEST_F(ContextSourceTest, WatchDropsAMobileSnapshotOvertakenWhileItsRoamingIsAsked) {
    Recorded seen;
    auto subscription = record(source.watch(), seen);
    // Both changes are queued before the pump. The mobile one has to wait for its roaming answer,
    // and the Wi-Fi one, which needs none, overtakes it.
    adapter->changes.add({Signal::mobile});
    adapter->changes.add({Signal::wifi});
    clock.pump();
    ASSERT_EQ(roaming->held.size(), 1u);
    // This answer belongs to the overtaken snapshot. If it were still delivered, the list would
    // end with mobile data although the device is on Wi-Fi.
    roaming->answer(RoamingStatus::notRoaming);
    clock.pump();
    EXPECT_EQ(seen.values, (std::vector<Pair>{{Transport::wifi, RoamingStatus::notRoaming}}));

    // A mobile snapshot with nothing newer behind it does come through once its answer arrives, so
    // dropping the earlier one has not stopped the stream.
    adapter->changes.add({Signal::mobile});
    clock.pump();
    roaming->answer(RoamingStatus::roaming);
    clock.pump();
    EXPECT_EQ(seen.values.back(), (Pair{Transport::mobile, RoamingStatus::roaming}));
}

TEST_F(ContextSourceTest, WatchTurnsErrorsAndTheEndIntoUnknown) {
    Recorded seen;
    auto subscription = record(source.watch(), seen);
    // An error from the adapter becomes one unknown value and the stream stays open. Closing the
    // adapter's stream gives another unknown before done, so a listener is not left with the last
    // good reading.
    adapter->changes.addError(std::make_exception_ptr(std::runtime_error("lost")));
    clock.pump();
    EXPECT_EQ(seen.values, (std::vector<Pair>{{Transport::unknown, RoamingStatus::unknown}}));
    EXPECT_EQ(seen.errors, 0);
    EXPECT_FALSE(seen.done);

    adapter->changes.close();
    clock.pump();
    // The second unknown is delivered although its pair equals the first: watch does not filter
    // repeats here, and leaving out unchanged states is up to the controller.
    EXPECT_EQ(seen.values.size(), 2u);
    EXPECT_EQ(seen.values.back(), (Pair{Transport::unknown, RoamingStatus::unknown}));
    EXPECT_TRUE(seen.done);
    EXPECT_FALSE(subscription.isActive());
}

TEST_F(ContextSourceTest, NothingArrivesAfterCancel) {
    Recorded seen;
    auto subscription = record(source.watch(), seen);
    adapter->changes.add({Signal::mobile});
    clock.pump();
    // Cancelled while the roaming question is open. Neither its late answer nor a new change may
    // reach the listener, and the adapter must have lost its listener as well.
    subscription.cancel();
    roaming->answer(RoamingStatus::roaming);
    adapter->changes.add({Signal::wifi});
    clock.pump();
    EXPECT_TRUE(seen.values.empty());
    EXPECT_FALSE(adapter->changes.hasListener());
}

class ContextControllerTest : public ContextSourceTest {
protected:
    // The controllers take shared ownership of their source, which the source member inherited
    // from the base fixture cannot give, so this one is built on the same fakes.
    std::shared_ptr<ConnectivityDownloadNetworkContextSource> shared =
        std::make_shared<ConnectivityDownloadNetworkContextSource>(adapter, roaming, &clock);
};

TEST_F(ContextControllerTest, StartsUnknownThenPublishesTheCurrentReading) {
    adapter->signalList = {Signal::ethernet, Signal::wifi};
    DownloadNetworkContextController controller(shared, &clock);
    // The state can be read before start. The whole context is compared, time included, which
    // works because the clock has not moved.
    EXPECT_EQ(controller.state(), DownloadNetworkContext::unknown(clock.now()));
    controller.start();
    clock.pump();
    EXPECT_EQ(pairOf(controller.state()), (Pair{Transport::wifi, RoamingStatus::notRoaming}));
}

TEST_F(ContextControllerTest, AChangeDuringTheFirstReadWins) {
    adapter->holdCurrent = true;
    DownloadNetworkContextController controller(shared, &clock);
    controller.start();
    clock.pump();
    // The change arrives while the first read is still held. The Wi-Fi reading released afterwards
    // was asked for earlier, so it must not overwrite the offline state.
    adapter->changes.add({Signal::none});
    clock.pump();
    adapter->releaseCurrent({Signal::wifi});
    clock.pump();
    EXPECT_EQ(pairOf(controller.state()), (Pair{Transport::offline, RoamingStatus::unknown}));
}

TEST_F(ContextControllerTest, ANewTimeAloneIsNotAChange) {
    adapter->signalList = {Signal::wifi};
    DownloadNetworkContextController controller(shared, &clock);
    int published = 0;
    QObject::connect(&controller, &state::ControllerBase::stateChanged, [&] { ++published; });
    controller.start();
    clock.pump();
    const QDateTime firstSeen = controller.state().observedAt();
    clock.advance(std::chrono::seconds(5));
    // Wi-Fi with a cable normalises to Wi-Fi and notRoaming again, only five seconds later. The
    // controller keeps the old state whole, so observedAt still tells when this state was first
    // seen, and the count stays at the one publication from the first reading.
    adapter->changes.add({Signal::wifi, Signal::ethernet});
    clock.pump();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(controller.state().observedAt(), firstSeen);

    adapter->changes.add({Signal::none});
    clock.pump();
    EXPECT_EQ(published, 2);
}

TEST_F(ContextControllerTest, TheSourceEndingMeansUnknownAndDisposeStopsEverything) {
    adapter->signalList = {Signal::wifi};
    DownloadNetworkContextController controller(shared, &clock);
    controller.start();
    clock.pump();
    adapter->changes.close();
    clock.pump();
    EXPECT_EQ(pairOf(controller.state()), (Pair{Transport::unknown, RoamingStatus::unknown}));

    DownloadNetworkContextController second(shared, &clock);
    adapter->holdCurrent = true;
    second.start();
    clock.pump();
    // Disposed while its first read is held, so the Wi-Fi reading released next must not become
    // its state.
    second.dispose();
    adapter->releaseCurrent({Signal::wifi});
    clock.pump();
    EXPECT_EQ(pairOf(second.state()), (Pair{Transport::unknown, RoamingStatus::unknown}));
}

TEST_F(ContextControllerTest, AControllerDestroyedDuringItsFirstReadIsLeftAlone) {
    adapter->holdCurrent = true;
    auto controller = std::make_unique<DownloadNetworkContextController>(shared, &clock);
    controller->start();
    clock.pump();
    controller.reset();
    // Destruction alone has to end the listening, without a call to dispose.
    EXPECT_FALSE(adapter->changes.hasListener());
    adapter->releaseCurrent({Signal::wifi});
    clock.pump();  // the read ends without touching the destroyed controller
    EXPECT_TRUE(adapter->heldCurrent.empty());

    // The shared source outlives it: a controller started afterwards reads and follows it.
    adapter->holdCurrent = false;
    adapter->signalList = {Signal::wifi};
    DownloadNetworkContextController next(shared, &clock);
    next.start();
    clock.pump();
    EXPECT_EQ(pairOf(next.state()), (Pair{Transport::wifi, RoamingStatus::notRoaming}));
    // One read by the destroyed controller and one by this one; the new controller asks for itself
    // and does not reuse the earlier answer.
    EXPECT_EQ(adapter->currentCalls, 2);
    adapter->changes.add({Signal::none});
    clock.pump();
    EXPECT_EQ(pairOf(next.state()), (Pair{Transport::offline, RoamingStatus::unknown}));
}

TEST(PlusConnectivityTransportAdapterTest, ReportsThePlatformTransportsAsSignals) {
    async::FakeClock clock;
    platform::FakeConnectivity connectivity;
    PlusConnectivityTransportAdapter adapter(connectivity);
    EXPECT_EQ(resultAfterPump(adapter.current(), clock), (ConnectivitySignals{Signal::wifi}));

    std::vector<ConnectivitySignals> changes;
    auto subscription = adapter.watch().listen([&](const ConnectivitySignals& s) { changes.push_back(s); });
    // Both changes happen before the pump and still arrive as two events in order, not merged into
    // the last one. Going offline is reported as a list holding none, not as an empty list.
    connectivity.setTransports({platform::ConnectivityTransport::ethernet, platform::ConnectivityTransport::vpn});
    connectivity.goOffline();
    clock.pump();
    EXPECT_EQ(changes, (std::vector<ConnectivitySignals>{{Signal::ethernet, Signal::vpn}, {Signal::none}}));
}

}  // namespace
}  // namespace trivalo::network
