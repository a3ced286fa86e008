#pragma once

#include "core/async/stream.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_peer_media_bootstrap.h"
#include "features/calls/data/call_peer_session_lifecycle_source.h"
#include "features/calls/data/call_peer_session_runtime_source.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <QPointer>

#include <memory>

// The call controller as the per-call runtime reads it: snapshots and change callbacks over narrow
// interfaces, so the runtime never holds the controller itself. A controller that is disposed or
// already destroyed is reported through the snapshots, never by throwing.
namespace trivalo::calls {

// One event per state change of `controller`, delivered at once; the stream ends when the
// controller is disposed (at once when it already is). The current state is not delivered.
async::Stream<RealtimeSignal> directCallControllerStateChanges(DirectCallController& controller);

class DirectCallControllerRuntimeSource final : public CallPeerSessionRuntimeSource {
public:
    explicit DirectCallControllerRuntimeSource(DirectCallController& controller);

    CallPeerSessionRuntimeSnapshot currentSnapshot() const override;
    // `onChange` runs on every later state change and once at the controller's disposal.
    std::unique_ptr<CallPeerSessionRuntimeSubscription> listen(std::function<void()> onChange) override;

private:
    QPointer<DirectCallController> _controller;
};

// One per accepted call. It also follows the realtime connection: a failed or ended call event
// stream or controller state stream makes the source unavailable or inconsistent for good.
class DirectCallControllerLifecycleSource final : public CallPeerSessionLifecycleSource {
public:
    // The streams the source follows besides the controller's lifecycle listener.
    struct Feeds {
        async::Stream<RealtimeSignal> controllerStates;
        async::Stream<Json> callInvitedEvents;
        async::Stream<Json> callUpdatedEvents;
        async::Stream<RealtimeSignal> connected;
        async::Stream<RealtimeSignal> disconnected;
    };
    // What the product follows: the controller's state changes and the connection's streams.
    static Feeds feedsOf(DirectCallController& controller, conversations::RemoteRealtimeDataSource& realtime);

    DirectCallControllerLifecycleSource(DirectCallController& controller,
                                        std::shared_ptr<conversations::RemoteRealtimeDataSource> realtime);
    // The same over other streams (tests make them fail).
    DirectCallControllerLifecycleSource(DirectCallController& controller,
                                        std::shared_ptr<conversations::RemoteRealtimeDataSource> realtime, Feeds feeds);

    CallPeerSessionLifecycleSnapshot currentSnapshot() const override;
    // Calls back on every state change, at the controller's disposal, on the first end or error of
    // the followed streams and on every connect and disconnect. A registration that fails undoes
    // the ones made before it and passes the failure on.
    std::unique_ptr<CallPeerSessionLifecycleSubscription> listen(std::function<void()> onChange) override;

    // Each flag only ever goes from false to true.
    bool controllerStreamClosed() const { return _flags->controllerStreamClosed; }
    bool controllerStreamFailed() const { return _flags->controllerStreamFailed; }
    bool realtimeStreamClosed() const { return _flags->realtimeStreamClosed; }
    bool realtimeStreamFailed() const { return _flags->realtimeStreamFailed; }

private:
    // Shared with the listeners, which may outlast the source by a queued event.
    struct Flags {
        bool controllerStreamClosed = false;
        bool controllerStreamFailed = false;
        bool realtimeStreamClosed = false;
        bool realtimeStreamFailed = false;
    };

    QPointer<DirectCallController> _controller;
    std::int64_t _sessionGeneration;
    std::shared_ptr<conversations::RemoteRealtimeDataSource> _realtime;
    Feeds _feeds;
    std::shared_ptr<Flags> _flags = std::make_shared<Flags>();
};

// One per peer session, bound to the call record the session was made for.
class DirectCallControllerMediaBootstrapSource final : public CallPeerMediaBootstrapSource {
public:
    DirectCallControllerMediaBootstrapSource(DirectCallController& controller, DirectCallSession call);

    // A value only while the controller is alive, its session current, initialised and not
    // restoring, and its call is still the bound one (id, revision, kind, caller and callee).
    std::optional<CallPeerMediaBootstrap> currentBootstrap() const override;
    QCoro::Task<std::optional<CallPeerMediaBootstrap>> refreshAfterLease(std::function<bool()> leaseIsCurrent) override;

    const DirectCallSession& call() const { return _call; }

private:
    QPointer<DirectCallController> _controller;
    DirectCallSession _call;
};

}  // namespace trivalo::calls
