#pragma once

#include "core/network/download_network_context.h"
#include "core/state/provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_family.h"

#include <functional>
#include <memory>

namespace trivalo::network {

// The call features' connectivity adapter. None by default (calls then assume a network); the
// entry point supplies one over the process's connectivity service.
inline const state::Provider<std::shared_ptr<ConnectivityTransportAdapter>> callNetworkAdapterProvider{
    [](state::Ref&) { return std::shared_ptr<ConnectivityTransportAdapter>(); },
    {.name = QStringLiteral("callNetworkAdapter")}};

// One started snapshot controller per adapter, released when nobody follows it.
inline const state::ControllerFamily<DownloadNetworkContextController, std::shared_ptr<ConnectivityTransportAdapter>>
    callNetworkContextProvider{
        [](state::Ref&, const std::shared_ptr<ConnectivityTransportAdapter>& adapter) {
            auto controller = std::make_unique<DownloadNetworkContextController>(
                std::make_shared<ConnectivityDownloadNetworkContextSource>(
                    adapter, std::make_shared<UnknownRoamingStatusSource>()));
            controller->start();
            return controller;
        },
        {.name = QStringLiteral("callNetworkContext"), .autoDispose = true}};

// Whether a call may expect a network: the device has one (any transport but offline) and the
// realtime connection has not been refused network access. Reports the combination after every
// change of either part; both start as available.
class NetworkAvailability {
public:
    explicit NetworkAvailability(std::function<void(bool available)> report) : _report(std::move(report)) {}

    void setConnectivity(bool available);
    void setRealtimeAccess(bool allowed);
    bool isAvailable() const { return _connectivity && _realtimeAccess; }

private:
    void report();

    std::function<void(bool)> _report;
    bool _connectivity = true;
    bool _realtimeAccess = true;
};

// Feeds `availability` with the device's connectivity from `container`: with no call adapter
// supplied it reports once (the device counts as connected); otherwise it follows the adapter's
// snapshots, at once and on every change of "not offline". Close the returned subscription
// (or destroy it) to stop; `availability` must outlive it.
state::Subscription followCallConnectivity(state::ProviderContainer& container, NetworkAvailability& availability);

}  // namespace trivalo::network
