#pragma once

#include "wns_provider.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trivalo::host::push {

// The push service's own domain: an endpoint anywhere else is never handed to the app.
inline constexpr std::string_view kNotificationDomain = "notify.windows.com";

// True for an endpoint address the app may register: https, a host that is the push service's
// domain or lies below it (with the default port at most), a path, and no byte that could make
// the server read the address differently.
bool isValidEndpoint(const WnsEndpoint& endpoint);

// Keeps one push channel endpoint registered for the current account and lease: asks the
// provider for one, renews it when a day or less is left, gives back those no longer wanted,
// and reports each outcome. One request is in flight at a time and only its completion counts,
// so a late answer for an earlier account never becomes the current token. Used on the window's
// thread only.
class ChannelRegistration {
public:
    // Starts a provider request; its completion comes back through `complete` with `number`.
    using Request = std::function<void(std::uint64_t number)>;
    // Tells the app the outcome for `lease`: a token, or none when there is no usable endpoint.
    using Report = std::function<void(const std::string& lease, const std::optional<std::string>& token)>;

    ChannelRegistration(Request request, Report report);

    void begin(const std::string& account, const std::string& lease);
    // `now` is seconds since 1970-01-01 UTC, as are the endpoints' expiries.
    void tick(std::int64_t now);
    void complete(std::uint64_t number, std::optional<WnsEndpoint> endpoint, std::int64_t now);
    // False, changing nothing, when `lease` is given and is not the current one.
    bool stop(const std::optional<std::string>& lease);
    // Shutdown of a provider that keeps its channel: the endpoint stays registered with the server.
    void forgetCurrent() { _current.reset(); }

    const std::string& lease() const { return _lease; }
    const std::optional<WnsEndpoint>& current() const { return _current; }
    bool hasPendingReleases() const { return !_releaseQueue.empty(); }
    std::size_t pendingReleases() const { return _releaseQueue.size(); }

private:
    bool requestInFlightForGeneration() const { return _inFlight && _pendingRequest == _generation; }
    void releaseCurrent();
    void queueForRelease(WnsEndpoint endpoint);
    // Queues an endpoint that will not become current, unless it is the current one itself.
    void queueUnlessCurrent(std::optional<WnsEndpoint>& endpoint);
    void pump();

    Request _request;
    Report _report;
    std::string _account;
    std::string _lease;
    std::uint64_t _generation = 0;
    std::uint64_t _pendingRequest = 0;
    bool _inFlight = false;
    std::optional<WnsEndpoint> _current;
    std::vector<WnsEndpoint> _releaseQueue;
    bool _needsRequest = false;
};

}  // namespace trivalo::host::push
