/*
 * Checks how NetworkAvailability merges connectivity and realtime access into one reported answer,
 * and how followCallConnectivity feeds it from a transport adapter. Adapter readings travel
 * through a stream and take effect at clock.pump(), so each change is pumped before the reports
 * are read.
 */
#include "core/network/network_availability.h"

#include "network_context_fakes.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace trivalo::network {
namespace {

using testing::FakeTransportAdapter;
using Signal = ConnectivityTransportSignal;

TEST(NetworkAvailabilityTest, CombinesConnectivityAndRealtimeAccessOnEveryChange) {
    std::vector<bool> reports;
    NetworkAvailability availability([&](bool available) { reports.push_back(available); });
    availability.setRealtimeAccess(false);
    availability.setRealtimeAccess(true);
    availability.setConnectivity(false);
    availability.setRealtimeAccess(false);
    availability.setConnectivity(true);
    // Every setter call reports, even when the answer stays the same. The last false comes from
    // realtime access, which is still off when connectivity returns.
    EXPECT_EQ(reports, (std::vector<bool>{false, true, false, false, false}));
}

TEST(NetworkAvailabilityTest, WithoutACallAdapterTheDeviceCountsAsConnectedOnce) {
    async::FakeClock clock;
    state::ProviderContainer container;
    std::vector<bool> reports;
    NetworkAvailability availability([&](bool available) { reports.push_back(available); });
    auto subscription = followCallConnectivity(container, availability);
    clock.pump();
    EXPECT_EQ(reports, std::vector<bool>{true});
}

TEST(NetworkAvailabilityTest, FollowsTheSuppliedAdapterUntilClosed) {
    async::FakeClock clock;
    auto adapter = std::make_shared<FakeTransportAdapter>();
    adapter->signalList = {Signal::wifi};
    std::shared_ptr<ConnectivityTransportAdapter> supplied = adapter;
    state::ProviderContainer container({state::overrideWithValue(callNetworkAdapterProvider, supplied)});

    std::vector<bool> reports;
    NetworkAvailability availability([&](bool available) { reports.push_back(available); });
    auto subscription = followCallConnectivity(container, availability);
    clock.pump();
    // Unknown at first (not offline), then the Wi-Fi reading: still the same answer.
    EXPECT_EQ(reports, std::vector<bool>{true});

    adapter->changes.add({Signal::none});
    clock.pump();
    adapter->changes.add({Signal::mobile});
    clock.pump();
    // Moving from mobile to ethernet changes the signal but not the answer, so no fourth report
    // follows.
    adapter->changes.add({Signal::ethernet});
    clock.pump();
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true}));

    subscription.close();
    // Closing the subscription also releases the context provider, so the offline reading added
    // next reaches nobody and the count stays at three.
    EXPECT_FALSE(container.holds(callNetworkContextProvider(supplied)));
    adapter->changes.add({Signal::none});
    clock.pump();
    EXPECT_EQ(reports.size(), 3u);
}

}  // namespace
}  // namespace trivalo::network
