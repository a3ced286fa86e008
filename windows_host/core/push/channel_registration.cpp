/*
 * Keeps at most one current push channel for an account and its lease, and reports its address or
 * its absence under that lease. Starting, ticking, completing and stopping all update the state
 * and then call pump, which gives old channels back before asking for a new one. One request is in
 * flight at a time, and a generation number tells an answer for the present lease from one
 * overtaken by a change.
 */
#include "push/channel_registration.h"

#include "notices/notice_config.h"

#include <algorithm>
#include <utility>

namespace trivalo::host::push {
namespace {

constexpr std::size_t kMaxUriBytes = 4096;
constexpr std::string_view kScheme = "https://";
constexpr std::string_view kDefaultPort = ":443";
constexpr std::size_t kMaxLabel = 63;
constexpr std::int64_t kRenewWithinSeconds = 86400;

bool isLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Walks the host label by label. "a..b" and "a.b." fail on an empty label. Upper-case letters fail
// as well, so the caller lowers the host first.
bool hasValidLabels(std::string_view host) {
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
        if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(), isLabelCharacter)) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

bool isValidEndpoint(const WnsEndpoint& endpoint) {
    const std::string_view uri = endpoint.uri;
    if (uri.size() > kMaxUriBytes || !uri.starts_with(kScheme)) return false;
    for (const char c : uri) {
        const auto byte = static_cast<unsigned char>(c);
        // Admits printable ASCII without the space; control characters and bytes above 0x7E are
        // refused.
        if (byte < 0x21 || byte > 0x7E || c == '#' || c == '\\') return false;
    }
    const std::size_t slash = uri.find('/', kScheme.size());
    // The host must be followed by a slash and at least one more character.
    if (slash == std::string_view::npos || slash + 1 >= uri.size()) return false;
    std::string_view hostPart = uri.substr(kScheme.size(), slash - kScheme.size());
    // Only the default port is removed. Any other port leaves its colon in the host, and a user
    // name leaves its "@", so hasValidLabels refuses both.
    if (hostPart.size() > kDefaultPort.size() && hostPart.ends_with(kDefaultPort)) {
        hostPart.remove_suffix(kDefaultPort.size());
    }
    std::string host(hostPart);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // Either the domain itself or a name below it. The dot check keeps out a longer name that
    // merely ends in the same letters: "a." before the domain passes, "a" directly before it does
    // not.
    const bool onDomain = host == kNotificationDomain ||
                          (host.size() > kNotificationDomain.size() + 1 &&
                           std::string_view(host).ends_with(kNotificationDomain) &&
                           host[host.size() - kNotificationDomain.size() - 1] == '.');
    return onDomain && hasValidLabels(host);
}

ChannelRegistration::ChannelRegistration(Request request, Report report)
    : _request(std::move(request)), _report(std::move(report)) {}

void ChannelRegistration::begin(const std::string& account, const std::string& lease) {
    if (!notices::isNoticeId(account) || lease.empty()) return;
    if (account != _account || lease != _lease) {
        // A new lease alone keeps the endpoint: the same account's token stays good.
        if (account != _account) releaseCurrent();
        // An answer still in flight carries the old number, so complete will treat it as
        // superseded.
        ++_generation;
        _account = account;
        _lease = lease;
    }
    _needsRequest = !requestInFlightForGeneration();
    pump();
}

void ChannelRegistration::tick(std::int64_t now) {
    // With 86401 seconds left nothing happens; with 86400 a renewal is requested. Without a lease
    // the tick still reaches pump, which retries waiting releases.
    if (!_lease.empty() && _current && _current->expiresAt - now > kRenewWithinSeconds) return;
    if (!_lease.empty()) _needsRequest = !requestInFlightForGeneration();
    pump();
}

void ChannelRegistration::complete(std::uint64_t number, std::optional<WnsEndpoint> endpoint, std::int64_t now) {
    if (!_inFlight || number != _pendingRequest) {
        // An answer nobody waits for any more still holds a channel the provider handed out:
        // dropping it unreleased would leave that channel live with the service.
        queueUnlessCurrent(endpoint);
        pump();
        return;
    }
    _inFlight = false;
    if (_lease.empty() || number != _generation) {
        // Superseded while in flight: the provider handed it out, so it is given back.
        queueUnlessCurrent(endpoint);
    } else if (endpoint && isValidEndpoint(*endpoint) && now < endpoint->expiresAt) {
        // A renewal that brings a new address queues the old channel for release; the pump at the
        // end carries that out.
        if (_current && _current->uri != endpoint->uri) releaseCurrent();
        // The same address again replaces the record without giving the channel back.
        _current = std::move(endpoint);
        _report(_lease, _current->uri);
    } else {
        // An unusable or expired answer is given back too, unless it names the current channel,
        // which stays in use.
        queueUnlessCurrent(endpoint);
        _report(_lease, std::nullopt);
    }
    pump();
}

bool ChannelRegistration::stop(const std::optional<std::string>& lease) {
    // No lease given stops whatever runs; a lease that is not the present one changes nothing.
    if (lease && *lease != _lease) return false;
    _lease.clear();
    _account.clear();
    ++_generation;
    _needsRequest = false;
    releaseCurrent();
    pump();
    return true;
}

void ChannelRegistration::releaseCurrent() {
    if (!_current) return;
    queueForRelease(std::move(*_current));
    _current.reset();
}

void ChannelRegistration::queueForRelease(WnsEndpoint endpoint) {
    // Compared by address, so a channel handed out twice is given back once.
    const bool queued = std::any_of(_releaseQueue.begin(), _releaseQueue.end(),
                                    [&endpoint](const WnsEndpoint& waiting) { return waiting.uri == endpoint.uri; });
    if (!queued) _releaseQueue.push_back(std::move(endpoint));
}

void ChannelRegistration::queueUnlessCurrent(std::optional<WnsEndpoint>& endpoint) {
    if (endpoint && (!_current || _current->uri != endpoint->uri)) queueForRelease(std::move(*endpoint));
}

void ChannelRegistration::pump() {
    // Whatever is wanted meanwhile stays noted in `_needsRequest` and the queue, and complete
    // pumps again once the answer arrives.
    if (_inFlight) return;
    while (!_releaseQueue.empty()) {
        WnsEndpoint& first = _releaseQueue.front();
        // A failed release keeps its place at the front and is tried again at the next pump. An
        // endpoint without a release function is just dropped from the queue.
        if (first.release && !first.release()) {
            // Nothing new is asked for while a channel still waits to be given back.
            if (!_lease.empty()) _report(_lease, std::nullopt);
            return;
        }
        _releaseQueue.erase(_releaseQueue.begin());
    }
    if (_needsRequest && !_lease.empty()) {
        _needsRequest = false;
        // Number and flag are set before the call, so an answer arriving from inside `_request` is
        // still recognised.
        _pendingRequest = _generation;
        _inFlight = true;
        _request(_generation);
    }
}

}  // namespace trivalo::host::push
