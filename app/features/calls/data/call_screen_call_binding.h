#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "features/calls/domain/call_screen_state.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The per-call side of screen sharing as the peer session drives it: it follows the call's screen
// scope, peer generation and endpoint lease, makes one sharing controller for each valid
// combination of them, keeps its state fresh and retires it the moment any of them changes. It is
// started once the call's negotiation exists, invalidated first when the session ends and closed
// during its teardown.
namespace trivalo::calls {

class CallPeerHandleLifetimeToken;
class CallPeerSessionNegotiationLifecycle;
class CallScreenSharingController;
class CallSignalingEndpointOwnershipSource;

// Where the call allows its separate screen connection: a token while it does (a new token is a
// new scope, whatever it holds), the peer generation, and a listener for changes of either.
class CallScreenScopeSource {
public:
    virtual ~CallScreenScopeSource() = default;
    virtual std::shared_ptr<CallPeerHandleLifetimeToken> screenScopeToken() const = 0;
    virtual std::int64_t currentPeerGeneration() const = 0;
    // Answers the removal action.
    virtual std::function<void()> listenScreenScope(std::function<void()> listener) = 0;
};

// The call's negotiation lifecycle as the binding follows it; null stays null.
std::shared_ptr<CallScreenScopeSource> callScreenScopeSourceOf(
    std::shared_ptr<CallPeerSessionNegotiationLifecycle> negotiation);

// The controllers the runtime made for one call context, as the binding drives them: the sharing
// controller and the consent controller it listens to.
class CallScreenBoundControllers {
public:
    virtual ~CallScreenBoundControllers() = default;
    // The sharing controller, for the runtime to show.
    virtual CallScreenSharingController* sharing() const = 0;
    // The consent's quiet background read.
    virtual void synchronize() = 0;
    // The consent's reconciliation read, the first one a new controller runs.
    virtual void refresh() = 0;
    virtual void invalidate() = 0;
    // The sharing controller's close.
    virtual async::Future<void> close() = 0;
    // The sharing controller's media session could not release what it held.
    virtual bool mediaCleanupFailed() const = 0;
    // Disposes the sharing controller, then its consent controller.
    virtual void dispose() = 0;
};

// What a binding needs of the identity's screen runtime.
class CallScreenSharingHost {
public:
    virtual ~CallScreenSharingHost() = default;
    // The controllers of `context`; `isCurrent` holds while the binding still matches it.
    virtual std::shared_ptr<CallScreenBoundControllers> create(const CallScreenContext& context,
                                                               std::function<bool()> isCurrent) = 0;
    // Shows the sharing controller of `controllers` (or nothing) from now on.
    virtual void present(CallScreenBoundControllers* controllers) = 0;
};

struct CallScreenCallBindingParameters {
    QString callId;
    std::int64_t callRevision = 0;
    QString localUserId;
    QString peerUserId;
    std::shared_ptr<CallScreenScopeSource> scope;
    std::shared_ptr<CallSignalingEndpointOwnershipSource> lease;
    // The controller is alive, its current call is this call and the identity is unchanged.
    std::function<bool()> isStillCurrent;
    std::shared_ptr<CallScreenSharingHost> host;
    // Must outlive the binding.
    async::Clock* clock = nullptr;
};

class CallScreenCallBinding : public std::enable_shared_from_this<CallScreenCallBinding> {
    struct Private {};

public:
    // How often a bound controller's state is read again in the background.
    static constexpr std::chrono::milliseconds refreshInterval{20000};

    static std::shared_ptr<CallScreenCallBinding> create(CallScreenCallBindingParameters parameters);
    CallScreenCallBinding(Private, CallScreenCallBindingParameters parameters);
    ~CallScreenCallBinding();
    CallScreenCallBinding(const CallScreenCallBinding&) = delete;
    CallScreenCallBinding& operator=(const CallScreenCallBinding&) = delete;

    // Starts following the call's screen scope and the endpoint lease; once, and never after
    // invalidate().
    void start();
    // Stops following the call and retires the bound controller; idempotent.
    void invalidate();
    // Invalidates, then waits for the running retirement; the same result every time. Fails with
    // a StateError "Screen cleanup failed" when a retirement failed to clean up.
    async::Future<void> close();

    const CallScreenCallBindingParameters& parameters() const { return _parameters; }
    bool isStarted() const { return _started; }
    bool isInvalidated() const { return _invalidated; }
    bool isClosed() const { return _closed.has_value(); }
    bool cleanupFailed() const { return _cleanupFailed; }
    bool retiring() const { return _retiring.has_value(); }
    // The bound controllers, or null.
    const std::shared_ptr<CallScreenBoundControllers>& controllers() const { return _bound; }

private:
    using Ptr = std::shared_ptr<CallScreenCallBinding>;

    void refresh();
    bool matches(const std::shared_ptr<CallPeerHandleLifetimeToken>& token, std::int64_t generation,
                 std::int64_t epoch) const;
    void retire();
    static QCoro::Task<void> retirementOf(Ptr self, std::shared_ptr<CallScreenBoundControllers> retired,
                                          async::Completer<void> done);
    static QCoro::Task<void> closeOf(Ptr self, async::Completer<void> done);

    CallScreenCallBindingParameters _parameters;
    std::shared_ptr<CallScreenBoundControllers> _bound;
    std::shared_ptr<CallPeerHandleLifetimeToken> _boundToken;
    std::int64_t _boundGeneration = 0;
    std::int64_t _boundEpoch = 0;
    std::function<void()> _unsubscribeScope;
    std::function<void()> _unsubscribeLease;
    std::optional<async::Future<void>> _retiring;
    std::unique_ptr<async::Timer> _refreshTimer;
    std::optional<async::Future<void>> _closed;
    bool _started = false;
    bool _invalidated = false;
    bool _cleanupFailed = false;
    bool _creating = false;
};

}  // namespace trivalo::calls
