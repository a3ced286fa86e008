/*
 * Brings an accepted call back after a lost connection or a return to the foreground, holding the
 * reconnect gate blocked until a fresh read has confirmed the call. Events lead to
 * beginRecovery(), which notes the call and blocks the gate; drive() then either prompts the
 * connection or starts one read, and onRevalidationEnded() opens the gate, tries again or gives
 * up. The epoch ties these steps together: it rises whenever circumstances change, and a read
 * begun under an older epoch cannot open the gate. The object must be owned by a shared_ptr before
 * start(), since its listeners hold weak references.
 */
#include "features/calls/application/call_peer_session_recovery_coordinator.h"

#include <utility>

namespace trivalo::calls {

// Only stores its collaborators: weak_from_this() is still empty during construction, so listening
// has to wait for start().
AndroidCallPeerSessionRecoveryCoordinator::AndroidCallPeerSessionRecoveryCoordinator(
    std::shared_ptr<CallAndroidAppLifecycleSource> appLifecycleSource, DirectCallController& controller,
    std::shared_ptr<CallEndpointReconnectGate> reconnectGate, std::function<bool()> realtimeConnected,
    async::Stream<conversations::RealtimeSignal> connected, async::Stream<conversations::RealtimeSignal> disconnected,
    std::function<void()> resumeConnection)
    : _appLifecycleSource(std::move(appLifecycleSource)),
      _controller(&controller),
      _reconnectGate(std::move(reconnectGate)),
      _realtimeConnected(std::move(realtimeConnected)),
      _connectedStream(std::move(connected)),
      _disconnectedStream(std::move(disconnected)),
      _resumeConnection(std::move(resumeConnection)) {}

// The state connection has the controller as its context object, so the end of this object does
// not remove it by itself.
AndroidCallPeerSessionRecoveryCoordinator::~AndroidCallPeerSessionRecoveryCoordinator() {
    QObject::disconnect(_controllerStateConnection);
}

void AndroidCallPeerSessionRecoveryCoordinator::start() {
    // Works once: a second start() does nothing, nor does one after dispose().
    if (_started || _disposal) return;
    _started = true;
    _active = true;
    _foreground = _appLifecycleSource->foreground();
    // The controller learns the current situation before any listener is attached; later events
    // only report changes to it.
    if (const auto controller = liveController()) {
        controller->setRecoveryForeground(_foreground);
        controller->setRecoveryAuthenticated(realtimeIsConnected());
    }
    const std::weak_ptr<AndroidCallPeerSessionRecoveryCoordinator> weak = weak_from_this();
    _removeAppLifecycleListener = _appLifecycleSource->listen([weak] {
        if (const auto self = weak.lock()) self->onForegroundChanged();
    });
    _connectedSubscription = _connectedStream.listen([weak](const conversations::RealtimeSignal&) {
        if (const auto self = weak.lock()) self->onConnected();
    });
    _disconnectedSubscription = _disconnectedStream.listen([weak](const conversations::RealtimeSignal&) {
        if (const auto self = weak.lock()) self->onDisconnected();
    });
    if (const auto controller = _controller.data()) {
        // With the controller as context, Qt drops the connection when the controller is
        // destroyed.
        _controllerStateConnection = QObject::connect(controller, &state::ControllerBase::stateChanged, controller, [weak] {
            if (const auto self = weak.lock()) self->onControllerStateChanged();
        });
        _removeLifecycleListener = controller->addLifecycleListener([weak] {
            if (const auto self = weak.lock()) self->onControllerDisposed();
        });
    }
    // A call accepted before the runtime came up, with the socket already down, is recovered now.
    if (_foreground) {
        const auto accepted = acceptedCall();
        if (accepted && !realtimeIsConnected()) beginRecovery(accepted->callId, true);
    }
}

async::Future<void> AndroidCallPeerSessionRecoveryCoordinator::dispose() {
    // Later calls share the first outcome, including its failure.
    if (_disposal) return *_disposal;
    // Cleared before the other steps, so a callback they raise cannot begin a new recovery.
    _active = false;
    if (const auto controller = liveController()) controller->setRecoveryAuthenticated(false);
    // A read still in flight now carries an old epoch, and its result can no longer open the gate.
    ++_epoch;
    _recoveringCallId.reset();
    blockGate();
    std::exception_ptr firstError;
    // Empties the stored function before calling it, so it runs at most once. A throw is kept but
    // does not stop the remaining removals; only the first one is reported.
    const auto removeOnce = [&firstError](std::function<void()>& removal) {
        if (auto remove = std::exchange(removal, nullptr)) {
            try {
                remove();
            } catch (...) {
                if (!firstError) firstError = std::current_exception();
            }
        }
    };
    removeOnce(_removeAppLifecycleListener);
    QObject::disconnect(_controllerStateConnection);
    removeOnce(_removeLifecycleListener);
    for (auto* subscription : {&_connectedSubscription, &_disconnectedSubscription}) {
        if (auto held = std::exchange(*subscription, std::nullopt)) {
            try {
                held->cancel();
            } catch (...) {
                if (!firstError) firstError = std::current_exception();
            }
        }
    }
    _disposal = firstError ? async::Future<void>::failed(firstError) : async::Future<void>::ready();
    // Nobody may await it; a failure is still never reported as unhandled.
    _disposal->then([] {}, [](std::exception_ptr) {});
    return *_disposal;
}

// The QPointer covers a destroyed controller, the second test one that is disposed but still
// exists.
DirectCallController* AndroidCallPeerSessionRecoveryCoordinator::liveController() const {
    const auto controller = _controller.data();
    return controller && !controller->isDisposed() ? controller : nullptr;
}

std::optional<DirectCallSession> AndroidCallPeerSessionRecoveryCoordinator::acceptedCall() const {
    const auto controller = liveController();
    if (!controller) return std::nullopt;
    const auto& call = controller->state().call;
    if (!call || call->status != DirectCallStatus::accepted) return std::nullopt;
    return call;
}

bool AndroidCallPeerSessionRecoveryCoordinator::realtimeIsConnected() const {
    if (!_realtimeConnected) return false;
    try {
        return _realtimeConnected();
    } catch (...) {
        // A reader that cannot tell counts as a connection that is down.
        return false;
    }
}

void AndroidCallPeerSessionRecoveryCoordinator::resumeRealtime() {
    if (!_resumeConnection) return;
    try {
        _resumeConnection();
    } catch (...) {
        // The connection's own reconnect policy keeps trying; a refused prompt changes nothing here.
    }
}

void AndroidCallPeerSessionRecoveryCoordinator::blockGate() {
    if (_reconnectGate) _reconnectGate->block();
}

// Forced marks a new interruption of the same call. If a read began in epoch 3 and the connection
// then drops, the epoch becomes 4 and that read no longer counts. Unforced, the epoch stays for
// the same call and a read in flight may still finish the recovery.
void AndroidCallPeerSessionRecoveryCoordinator::beginRecovery(const QString& callId, bool forced) {
    if (!_active) return;
    if (forced || _recoveringCallId != callId) ++_epoch;
    _recoveringCallId = callId;
    blockGate();
    drive();
}

// Takes the recovery one step further and may be called at any time; when a condition is missing
// it returns, and the event that supplies the condition calls it again.
void AndroidCallPeerSessionRecoveryCoordinator::drive() {
    if (!_active || !_foreground || !_recoveringCallId) return;
    const auto accepted = acceptedCall();
    // The call ended or was replaced, so there is nothing left to recover.
    if (!accepted || accepted->callId != *_recoveringCallId) {
        cancelRecovery();
        return;
    }
    if (!realtimeIsConnected()) {
        // Only prompts the connection; onConnected() comes back to drive() once it is up.
        resumeRealtime();
        return;
    }
    // One read at a time. If the epoch moved meanwhile, the end of the running read calls drive()
    // again.
    if (_revalidationInFlight) return;
    // The serial identifies this read, the epoch the circumstances it began under; both travel
    // with the callbacks.
    const auto serial = ++_revalidationSerial;
    const auto epoch = _epoch;
    const QString callId = *_recoveringCallId;
    // Turns a throw from the call itself into a failed future, so both kinds of failure end in the
    // same handler.
    async::Future<DirectCallRevalidationResult> flight = [this] {
        try {
            return _controller->recoverActiveCall(DirectCallRecoveryTrigger::endpointRecovery);
        } catch (...) {
            return async::Future<DirectCallRevalidationResult>::failed(std::current_exception());
        }
    }();
    // Stored before then() is called: onRevalidationEnded() ignores a result while no read is
    // recorded, so a callback run immediately would be lost.
    _revalidationInFlight = flight;
    const std::weak_ptr<AndroidCallPeerSessionRecoveryCoordinator> weak = weak_from_this();
    flight.then(
        [weak, serial, epoch, callId](const DirectCallRevalidationResult& result) {
            if (const auto self = weak.lock()) {
                self->onRevalidationEnded(serial, epoch, callId, result == DirectCallRevalidationResult::applied);
            }
        },
        [weak, serial, epoch, callId](std::exception_ptr) {
            if (const auto self = weak.lock()) self->onRevalidationEnded(serial, epoch, callId, false);
        });
}

void AndroidCallPeerSessionRecoveryCoordinator::onRevalidationEnded(std::uint64_t serial, std::int64_t epoch,
                                                                    QString callId, bool applied) {
    if (!_revalidationInFlight || serial != _revalidationSerial) return;
    _revalidationInFlight.reset();
    // The result belongs to earlier circumstances and is dropped, even if applied; drive() starts
    // a new read if a recovery is still wanted.
    if (!_active || _epoch != epoch) {
        drive();
        return;
    }
    const auto controller = liveController();
    const auto accepted = acceptedCall();
    const bool sameCall = accepted && accepted->callId == callId;
    // An applied read is not enough: foreground, connection and call are tested again, and the
    // controller must have neither an operation nor an error.
    if (applied && _foreground && realtimeIsConnected() && controller && !controller->state().operation &&
        !controller->state().error && sameCall) {
        _recoveringCallId.reset();
        if (_reconnectGate) _reconnectGate->allow();
        return;
    }
    // A read that did not settle the call leaves the recovery to the next event; one that lost the
    // call ends it.
    if (!sameCall) cancelRecovery();
}

// Ends the recovery without success, so the gate stays blocked; only a confirmed read allows it.
void AndroidCallPeerSessionRecoveryCoordinator::cancelRecovery() {
    ++_epoch;
    _recoveringCallId.reset();
    blockGate();
}

void AndroidCallPeerSessionRecoveryCoordinator::onForegroundChanged() {
    if (!_active) return;
    const bool foreground = _appLifecycleSource->foreground();
    // A repeated notification with the same value keeps the epoch, so it does not invalidate a
    // read in flight, but the recovery below still runs.
    if (foreground != _foreground) {
        _foreground = foreground;
        if (const auto controller = liveController()) controller->setRecoveryForeground(foreground);
        ++_epoch;
    }
    if (!_foreground) return;
    // The two calls split the cases: this one takes no call or a ringing one, the next an accepted
    // one.
    recoverUnacceptedCallState(DirectCallRecoveryTrigger::foreground);
    if (const auto accepted = acceptedCall()) beginRecovery(accepted->callId, false);
}

void AndroidCallPeerSessionRecoveryCoordinator::onConnected() {
    // Asks for the actual connection state, which may have changed again since the signal was
    // sent.
    if (const auto controller = liveController()) controller->setRecoveryAuthenticated(realtimeIsConnected());
    recoverUnacceptedCallState(DirectCallRecoveryTrigger::namespaceAuthenticated);
    drive();
}

void AndroidCallPeerSessionRecoveryCoordinator::onDisconnected() {
    if (!_active) return;
    if (const auto controller = liveController()) controller->setRecoveryAuthenticated(false);
    // Forced, because a read begun before the drop proves nothing about the connection that
    // follows. In the background the call is only noted and the gate blocked.
    if (const auto accepted = acceptedCall()) beginRecovery(accepted->callId, true);
}

void AndroidCallPeerSessionRecoveryCoordinator::onControllerStateChanged() {
    if (!_active || !_recoveringCallId) return;
    const auto controller = liveController();
    if (controller) {
        const auto& state = controller->state();
        // The last terminal call wins: if it has the recovering id, the call is over even when the
        // state still shows it as accepted.
        const bool endedMeanwhile = state.lastTerminalCall && state.lastTerminalCall->callId == *_recoveringCallId;
        if (!endedMeanwhile && state.call && state.call->callId == *_recoveringCallId &&
            state.call->status == DirectCallStatus::accepted) {
            return;
        }
    }
    cancelRecovery();
}

// Stops all recovery but leaves the listeners attached; dispose() still removes them.
void AndroidCallPeerSessionRecoveryCoordinator::onControllerDisposed() {
    if (!_active) return;
    _active = false;
    ++_epoch;
    _recoveringCallId.reset();
    blockGate();
}

void AndroidCallPeerSessionRecoveryCoordinator::recoverUnacceptedCallState(DirectCallRecoveryTrigger trigger) {
    if (!_active || !_foreground) return;
    const auto controller = liveController();
    if (!controller) return;
    const auto call = controller->state().call;
    // Calls past ringing are left out here; an accepted one goes through beginRecovery() and the
    // gate.
    if (call && call->status != DirectCallStatus::ringing) return;
    if (!realtimeIsConnected()) {
        resumeRealtime();
        // Without a call the read is only worth it while the controller has no picture of its own yet.
        if (!call && !(controller->isMediaBootstrapSessionCurrent() && !controller->hasAuthoritativeRead())) return;
    }
    try {
        // The empty handlers consume the outcome, so a failed read is not left unhandled.
        controller->recoverActiveCall(trigger).then([](const DirectCallRevalidationResult&) {},
                                                    [](std::exception_ptr) {});
    } catch (...) {
        // The controller records its own failures; nothing is shown from here.
    }
}

}  // namespace trivalo::calls
