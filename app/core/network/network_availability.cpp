#include "core/network/network_availability.h"

namespace trivalo::network {

void NetworkAvailability::setConnectivity(bool available) {
    _connectivity = available;
    report();
}

void NetworkAvailability::setRealtimeAccess(bool allowed) {
    _realtimeAccess = allowed;
    report();
}

void NetworkAvailability::report() {
    if (_report) _report(isAvailable());
}

state::Subscription followCallConnectivity(state::ProviderContainer& container, NetworkAvailability& availability) {
    auto adapter = container.read(callNetworkAdapterProvider);
    if (!adapter) {
        availability.setConnectivity(true);
        return {};
    }
    // Only the yes/no answer matters: a change between Wi-Fi and mobile data is not reported.
    return container.listen(
        callNetworkContextProvider(adapter),
        [&availability](const std::optional<DownloadNetworkContext>& previous, const DownloadNetworkContext& next) {
            const bool online = next.transport() != DownloadNetworkTransport::offline;
            if (previous && (previous->transport() != DownloadNetworkTransport::offline) == online) return;
            availability.setConnectivity(online);
        },
        /*fireImmediately=*/true);
}

}  // namespace trivalo::network
