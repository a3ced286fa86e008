/*
 * Checks the callbacks that makeChatHeaderMenuSources builds from a provider container, here for
 * the offline flag, the contact directory and the group clear. A fake connectivity is fed in
 * through an overridden adapter provider, and the fake clock is pumped so that its reports arrive
 * before the callbacks are read. One test leaves the provider alone to pin down the answers of a
 * bare container.
 */
#include "features/conversations/presentation/chat/header/chat_header_menu_sources.h"

#include "core/network/download_network_context.h"
#include "core/network/network_availability.h"
#include "core/state/provider_container.h"
#include "features/conversations/presentation/history_conversation_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using platform::ConnectivityTransport;

// The device's network as the menu reads it: reachable until the device reports no transport,
// whether that comes as the first answer or as a later change.
TEST(ChatHeaderMenuSourcesTest, TheNetworkIsDownOnlyOnceTheDeviceSaysSo) {
    struct Case {
        const char* name;
        QList<ConnectivityTransport> atStart;
        QList<ConnectivityTransport> later;
        bool offlineAtStart;
        bool offlineLater;
    };
    const std::vector<Case> cases{
        {"online, then offline", {ConnectivityTransport::wifi}, {ConnectivityTransport::none}, false, true},
        {"offline, then back", {ConnectivityTransport::none}, {ConnectivityTransport::ethernet}, true, false},
        {"unknown transport", {ConnectivityTransport::other}, {ConnectivityTransport::other}, false, false},
    };
    // The connectivity is declared before the container whose adapter refers to it, so it is
    // destroyed after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        async::FakeClock clock;
        platform::FakeConnectivity connectivity;
        connectivity.setTransports(c.atStart);
        state::ProviderContainer process({state::overrideWith(
            network::callNetworkAdapterProvider,
            [&connectivity](state::Ref&) -> std::shared_ptr<network::ConnectivityTransportAdapter> {
                return std::make_shared<network::PlusConnectivityTransportAdapter>(connectivity);
            })});
        // The sources are built once per case and read twice, so the second reading proves that
        // the callback follows later changes: wifi gives false, and after none the same callback
        // gives true.
        const ChatHeaderMenuSources sources = makeChatHeaderMenuSources(process, directChat(), {}, {});
        clock.pump();
        EXPECT_EQ(sources.historyNetworkOffline(), c.offlineAtStart);
        connectivity.setTransports(c.later);
        clock.pump();
        EXPECT_EQ(sources.historyNetworkOffline(), c.offlineLater);
        // Without a signed-in session nothing offers the group clear.
        EXPECT_FALSE(sources.clearGroupHistoryConfigured());
    }
}

TEST(ChatHeaderMenuSourcesTest, WithoutAnAdapterTheNetworkCountsAsReachable) {
    async::FakeClock clock;
    state::ProviderContainer process;
    const ChatHeaderMenuSources sources = makeChatHeaderMenuSources(process, directChat(), {}, {});
    clock.pump();
    EXPECT_FALSE(sources.historyNetworkOffline());
    // The directory can be a null pointer, so code that calls this source cannot count on getting
    // one.
    EXPECT_EQ(sources.contactDirectory(), nullptr);
}

}  // namespace
}  // namespace trivalo::conversations::testing
