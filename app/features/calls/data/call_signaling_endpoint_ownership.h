#pragma once

#include <cstdint>
#include <functional>

namespace trivalo::calls {

// Whether this device holds signaling ownership of its call (lease granted, pair ready, socket
// connected), and the epoch: how many times ownership has been gained. Work bound to an epoch
// stops when it changes.
struct CallSignalingEndpointOwnershipSnapshot {
    bool ready = false;
    std::int64_t ownershipEpoch = 0;
    friend bool operator==(const CallSignalingEndpointOwnershipSnapshot&, const CallSignalingEndpointOwnershipSnapshot&) = default;
};

// How readiness, the peer session and screen sharing see the endpoint lease controller.
class CallSignalingEndpointOwnershipSource {
public:
    virtual ~CallSignalingEndpointOwnershipSource() = default;
    virtual CallSignalingEndpointOwnershipSnapshot currentSnapshot() const = 0;
    // `onChange` runs each time ownership changes; the answer removes it (removing twice does
    // nothing).
    virtual std::function<void()> listen(std::function<void()> onChange) = 0;
};

}  // namespace trivalo::calls
