#pragma once

#include "core/async/completer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The per-call side of screen sharing as the peer session drives it: started once the call's
// negotiation exists, invalidated first when the session ends, closed during its teardown. Screen
// sharing itself is not part of the program yet, so the binding follows nothing and its close has
// nothing to retire; the screen runtime therefore hands out no binding at all (see
// CallScreenCallBindingFactory), and a peer session without one simply skips these steps.
namespace trivalo::calls {

class CallEndpointLeaseController;
class CallPeerSessionNegotiationLifecycle;

// The operations of the identity's screen runtime that every binding it builds is given.
struct CallScreenRuntimeOperations {
    std::function<void()> create;
    std::function<void()> present;
};

struct CallScreenCallBindingParameters {
    QString callId;
    std::int64_t callRevision = 0;
    QString localUserId;
    QString peerUserId;
    std::shared_ptr<CallPeerSessionNegotiationLifecycle> negotiationLifecycle;
    std::shared_ptr<CallEndpointLeaseController> leaseController;
    // The controller is alive, its current call is this call and the identity is unchanged.
    std::function<bool()> isStillCurrent;
    CallScreenRuntimeOperations operations;
};

class CallScreenCallBinding {
public:
    explicit CallScreenCallBinding(CallScreenCallBindingParameters parameters);
    CallScreenCallBinding(const CallScreenCallBinding&) = delete;
    CallScreenCallBinding& operator=(const CallScreenCallBinding&) = delete;

    // Starts following the call's screen-share scope and the endpoint lease; once, and never after
    // invalidate().
    void start();
    // Stops following the call; idempotent.
    void invalidate();
    // Invalidates, then waits for the binding's screen-sharing work to retire; the same result
    // every time. Fails with a StateError "Screen cleanup failed" when that work failed to retire.
    async::Future<void> close();

    const CallScreenCallBindingParameters& parameters() const { return _parameters; }
    bool isStarted() const { return _started; }
    bool isInvalidated() const { return _invalidated; }
    bool isClosed() const { return _closed.has_value(); }

private:
    CallScreenCallBindingParameters _parameters;
    bool _started = false;
    bool _invalidated = false;
    std::optional<async::Future<void>> _closed;
};

// Builds the binding of one peer session from its negotiation lifecycle and lease controller; a
// null answer means the call has no screen sharing.
using CallScreenCallBindingFactory = std::function<std::shared_ptr<CallScreenCallBinding>(
    std::shared_ptr<CallPeerSessionNegotiationLifecycle> negotiationLifecycle,
    std::shared_ptr<CallEndpointLeaseController> leaseController)>;

}  // namespace trivalo::calls
