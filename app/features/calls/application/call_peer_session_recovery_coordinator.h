#pragma once

#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_app_lifecycle_source.h"
#include "features/calls/data/call_endpoint_lease_controller.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Keeps the call controller told whether the app is in front and the realtime connection is up,
// and makes an accepted call survive a realtime disconnect: after the disconnect, on reconnect and
// on return to the foreground it asks the controller to re-read the active call until one read
// was applied while everything is calm.
namespace trivalo::calls {

// Built on every platform whatever its name says; the desktop gives no reconnect gate.
// Always created by std::make_shared (its listeners reach it through a weak pointer). Single
// event loop. Never restarted: a new runtime owner builds a new one.
class AndroidCallPeerSessionRecoveryCoordinator
    : public std::enable_shared_from_this<AndroidCallPeerSessionRecoveryCoordinator> {
public:
    // `controller` must be alive now; its destruction later is noticed. `reconnectGate` may be
    // null. `realtimeConnected` is true only while the realtime socket exists and is connected;
    // `connected` / `disconnected` are the realtime connection's events and `resumeConnection`
    // its prompt reconnect.
    AndroidCallPeerSessionRecoveryCoordinator(std::shared_ptr<CallAndroidAppLifecycleSource> appLifecycleSource,
                                              DirectCallController& controller,
                                              std::shared_ptr<CallEndpointReconnectGate> reconnectGate,
                                              std::function<bool()> realtimeConnected,
                                              async::Stream<conversations::RealtimeSignal> connected,
                                              async::Stream<conversations::RealtimeSignal> disconnected,
                                              std::function<void()> resumeConnection);
    ~AndroidCallPeerSessionRecoveryCoordinator();
    AndroidCallPeerSessionRecoveryCoordinator(const AndroidCallPeerSessionRecoveryCoordinator&) = delete;
    AndroidCallPeerSessionRecoveryCoordinator& operator=(const AndroidCallPeerSessionRecoveryCoordinator&) = delete;

    // Once; later calls (and a call after dispose) do nothing.
    void start();
    // Once; the same result afterwards. Completes when both stream subscriptions are cancelled.
    async::Future<void> dispose();

    bool isActive() const { return _active; }
    bool isForeground() const { return _foreground; }
    // The accepted call being recovered, if any.
    const std::optional<QString>& recoveringCallId() const { return _recoveringCallId; }
    std::int64_t epoch() const { return _epoch; }
    bool isRevalidationInFlight() const { return _revalidationInFlight.has_value(); }

private:
    DirectCallController* liveController() const;
    std::optional<DirectCallSession> acceptedCall() const;
    bool realtimeIsConnected() const;
    void resumeRealtime();
    void beginRecovery(const QString& callId, bool forced);
    void drive();
    void onRevalidationEnded(std::uint64_t serial, std::int64_t epoch, QString callId, bool applied);
    void cancelRecovery();
    void blockGate();
    void onForegroundChanged();
    void onConnected();
    void onDisconnected();
    void onControllerStateChanged();
    void onControllerDisposed();
    void recoverUnacceptedCallState(DirectCallRecoveryTrigger trigger);

    const std::shared_ptr<CallAndroidAppLifecycleSource> _appLifecycleSource;
    const QPointer<DirectCallController> _controller;
    const std::shared_ptr<CallEndpointReconnectGate> _reconnectGate;
    const std::function<bool()> _realtimeConnected;
    const async::Stream<conversations::RealtimeSignal> _connectedStream;
    const async::Stream<conversations::RealtimeSignal> _disconnectedStream;
    const std::function<void()> _resumeConnection;
    std::optional<async::StreamSubscription> _connectedSubscription;
    std::optional<async::StreamSubscription> _disconnectedSubscription;
    std::function<void()> _removeAppLifecycleListener;
    QMetaObject::Connection _controllerStateConnection;
    std::function<void()> _removeLifecycleListener;
    std::optional<async::Future<DirectCallRevalidationResult>> _revalidationInFlight;
    // Tells an ended revalidation whether it is still the one in flight.
    std::uint64_t _revalidationSerial = 0;
    std::optional<async::Future<void>> _disposal;
    std::optional<QString> _recoveringCallId;
    std::int64_t _epoch = 0;
    bool _started = false;
    bool _active = false;
    bool _foreground = false;
};

}  // namespace trivalo::calls
