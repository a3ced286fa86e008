#include "features/calls/application/direct_call_sources.h"

#include "core/async/async_errors.h"
#include "core/async/scheduler.h"

#include <QDebug>

#include <exception>
#include <utility>
#include <vector>

namespace trivalo::calls {
namespace {

// The runtime's callbacks run inside Qt signals and stream deliveries: nothing may unwind there.
void notify(const std::function<void()>& onChange) {
    if (!onChange) return;
    try {
        onChange();
    } catch (const std::exception& error) {
        qWarning() << "a call runtime listener failed:" << error.what();
    } catch (...) {
        qWarning() << "a call runtime listener failed";
    }
}

// A lifecycle listener is removed only from a controller that still exists and has not begun its
// disposal: the removal then could disturb the listeners being called.
void removeLifecycleListener(const QPointer<DirectCallController>& controller, std::function<void()>& removal) {
    std::function<void()> remove = std::exchange(removal, {});
    if (remove && controller && !controller->isDisposed()) remove();
}

// One listener of a controller's state changes.
class StateChangeCore final : public async::SubscriptionCore, public std::enable_shared_from_this<StateChangeCore> {
public:
    explicit StateChangeCore(async::StreamHandlers<RealtimeSignal> handlers) : _handlers(std::move(handlers)) {}

    void attach(DirectCallController& controller) {
        _controller = &controller;
        const std::weak_ptr<StateChangeCore> weak = weak_from_this();
        _connection = QObject::connect(&controller, &state::ControllerBase::stateChanged, [weak] {
            if (const auto self = weak.lock()) self->data();
        });
        _removeLifecycle = controller.addLifecycleListener([weak] {
            if (const auto self = weak.lock()) self->done();
        });
    }

    void data() {
        if (!_active || !_handlers.onData) return;
        // A copy: the handler may cancel this subscription, which lets go of the handlers.
        const auto keep = shared_from_this();
        const std::function<void(const RealtimeSignal&)> onData = _handlers.onData;
        onData(RealtimeSignal{});
    }

    void done() {
        if (!_active) return;
        _active = false;
        QObject::disconnect(_connection);
        _removeLifecycle = {};
        auto onDone = std::move(_handlers.onDone);
        _handlers = {};
        if (onDone) onDone();
    }

    void cancel() override {
        if (!_active) return;
        _active = false;
        QObject::disconnect(_connection);
        removeLifecycleListener(_controller, _removeLifecycle);
        _handlers = {};
    }

    bool isActive() const override { return _active; }

private:
    async::StreamHandlers<RealtimeSignal> _handlers;
    QPointer<DirectCallController> _controller;
    QMetaObject::Connection _connection;
    std::function<void()> _removeLifecycle;
    bool _active = true;
};

class StateChangeSource final : public async::StreamSource<RealtimeSignal> {
public:
    explicit StateChangeSource(DirectCallController& controller) : _controller(&controller) {}

    async::StreamSubscription listen(async::StreamHandlers<RealtimeSignal> handlers) override {
        auto core = std::make_shared<StateChangeCore>(std::move(handlers));
        if (!_controller || _controller->isDisposed()) {
            async::scheduleMicrotask([core] { core->done(); });
        } else {
            core->attach(*_controller);
        }
        return async::StreamSubscription(core);
    }

private:
    QPointer<DirectCallController> _controller;
};

class RuntimeSubscription final : public CallPeerSessionRuntimeSubscription {
public:
    RuntimeSubscription(QPointer<DirectCallController> controller, std::function<void()> removeLifecycle,
                        QMetaObject::Connection stateListener)
        : _controller(std::move(controller)),
          _removeLifecycle(std::move(removeLifecycle)),
          _stateListener(std::move(stateListener)) {}
    ~RuntimeSubscription() override { cancel(); }

    async::Future<void> cancel() override {
        if (!_cancelled) {
            _cancelled = true;
            QObject::disconnect(_stateListener);
            removeLifecycleListener(_controller, _removeLifecycle);
        }
        return async::Future<void>::ready();
    }

private:
    QPointer<DirectCallController> _controller;
    std::function<void()> _removeLifecycle;
    QMetaObject::Connection _stateListener;
    bool _cancelled = false;
};

class LifecycleSubscription final : public CallPeerSessionLifecycleSubscription {
public:
    LifecycleSubscription(QPointer<DirectCallController> controller, std::function<void()> removeLifecycle,
                          std::vector<async::StreamSubscription> subscriptions)
        : _controller(std::move(controller)),
          _removeLifecycle(std::move(removeLifecycle)),
          _subscriptions(std::move(subscriptions)) {}
    ~LifecycleSubscription() override { cancel(); }

    async::Future<void> cancel() override {
        if (!_result) {
            removeLifecycleListener(_controller, _removeLifecycle);
            for (async::StreamSubscription& subscription : _subscriptions) subscription.cancel();
            _result = async::Future<void>::ready();
        }
        return *_result;
    }

private:
    QPointer<DirectCallController> _controller;
    std::function<void()> _removeLifecycle;
    std::vector<async::StreamSubscription> _subscriptions;
    std::optional<async::Future<void>> _result;
};

bool sameBoundCall(const DirectCallSession& current, const DirectCallSession& bound) {
    return current.callId == bound.callId && current.revision == bound.revision && current.kind == bound.kind
        && current.callerUserId == bound.callerUserId && current.calleeUserId == bound.calleeUserId;
}

std::optional<CallPeerMediaBootstrap> bootstrapFor(const DirectCallController* controller,
                                                   const DirectCallSession& bound) {
    if (!controller || controller->isDisposed() || !controller->isMediaBootstrapSessionCurrent()
        || !controller->isInitialized()) {
        return std::nullopt;
    }
    const DirectCallState& state = controller->state();
    if (state.restoring || !state.call || !sameBoundCall(*state.call, bound)) return std::nullopt;
    return CallPeerMediaBootstrap::resolve(*state.call, state.media);
}

QCoro::Task<std::optional<CallPeerMediaBootstrap>> refreshBootstrap(QPointer<DirectCallController> controller,
                                                                     DirectCallSession bound,
                                                                     std::function<bool()> leaseIsCurrent) {
    if (!controller || controller->isDisposed()) co_return std::nullopt;
    const std::optional<DirectCallMediaState> media =
        co_await controller->reconcileMediaForPeerBootstrap(bound, std::move(leaseIsCurrent));
    if (!media) co_return std::nullopt;
    co_return bootstrapFor(controller.data(), bound);
}

}  // namespace

async::Stream<RealtimeSignal> directCallControllerStateChanges(DirectCallController& controller) {
    return async::Stream<RealtimeSignal>(std::make_shared<StateChangeSource>(controller));
}

// ---- Runtime source ------------------------------------------------------------------------------

DirectCallControllerRuntimeSource::DirectCallControllerRuntimeSource(DirectCallController& controller)
    : _controller(&controller) {}

CallPeerSessionRuntimeSnapshot DirectCallControllerRuntimeSource::currentSnapshot() const {
    if (!_controller || _controller->isDisposed()) return {};
    const DirectCallState& state = _controller->state();
    return {.sourceAvailable = true,
            .authoritative = _controller->hasAuthoritativeSnapshot(),
            .call = state.call,
            .lastTerminalCall = state.lastTerminalCall,
            .retiredCallId = _controller->retiredCallId()};
}

std::unique_ptr<CallPeerSessionRuntimeSubscription> DirectCallControllerRuntimeSource::listen(
    std::function<void()> onChange) {
    // The container deletes a controller right after its disposal: like a disposed one, it has
    // nothing more to announce, and the runtime learns of it from the snapshot.
    if (!_controller) {
        return std::make_unique<RuntimeSubscription>(_controller, std::function<void()>{}, QMetaObject::Connection{});
    }
    std::function<void()> removeLifecycle = _controller->addLifecycleListener([onChange] { notify(onChange); });
    QMetaObject::Connection stateListener;
    try {
        stateListener = QObject::connect(_controller.data(), &state::ControllerBase::stateChanged,
                                         [onChange] { notify(onChange); });
        if (!stateListener) throw async::StateError("the call controller's state cannot be followed");
    } catch (...) {
        removeLifecycleListener(_controller, removeLifecycle);
        throw;
    }
    return std::make_unique<RuntimeSubscription>(_controller, std::move(removeLifecycle), std::move(stateListener));
}

// ---- Lifecycle source ----------------------------------------------------------------------------

DirectCallControllerLifecycleSource::Feeds DirectCallControllerLifecycleSource::feedsOf(
    DirectCallController& controller, conversations::RemoteRealtimeDataSource& realtime) {
    return {.controllerStates = directCallControllerStateChanges(controller),
            .callInvitedEvents = realtime.callInvitedEvents(),
            .callUpdatedEvents = realtime.callUpdatedEvents(),
            .connected = realtime.connected(),
            .disconnected = realtime.disconnected()};
}

DirectCallControllerLifecycleSource::DirectCallControllerLifecycleSource(
    DirectCallController& controller, std::shared_ptr<conversations::RemoteRealtimeDataSource> realtime)
    : DirectCallControllerLifecycleSource(controller, realtime, feedsOf(controller, *realtime)) {}

DirectCallControllerLifecycleSource::DirectCallControllerLifecycleSource(
    DirectCallController& controller, std::shared_ptr<conversations::RemoteRealtimeDataSource> realtime, Feeds feeds)
    : _controller(&controller),
      _sessionGeneration(controller.sessionGeneration()),
      _realtime(std::move(realtime)),
      _feeds(std::move(feeds)) {}

CallPeerSessionLifecycleSnapshot DirectCallControllerLifecycleSource::currentSnapshot() const {
    if (!_controller || _controller->isDisposed()) return {.sessionGeneration = _sessionGeneration};
    const DirectCallState& state = _controller->state();
    const Flags& flags = *_flags;
    const bool realtimeLive = _realtime && !_realtime->isDisposed();
    return {.sourceAvailable = !flags.controllerStreamClosed && !flags.realtimeStreamClosed && realtimeLive,
            .authoritative = _controller->hasAuthoritativeSnapshot(),
            .realtimeConnected = realtimeLive && _realtime->isConnected(),
            .sessionGeneration = _controller->sessionGeneration(),
            .call = state.call,
            .lastTerminalCall = state.lastTerminalCall,
            .protocolInconsistent = flags.controllerStreamFailed || flags.realtimeStreamFailed
                || (state.error && state.error->kind() == DirectCallErrorKind::invalidResponse),
            .retiredCallId = _controller->retiredCallId()};
}

std::unique_ptr<CallPeerSessionLifecycleSubscription> DirectCallControllerLifecycleSource::listen(
    std::function<void()> onChange) {
    const std::shared_ptr<Flags> flags = _flags;
    auto changed = [onChange] { notify(onChange); };
    auto realtimeFailed = [flags, changed](std::exception_ptr) {
        flags->realtimeStreamFailed = true;
        if (!flags->realtimeStreamClosed) changed();
    };
    auto realtimeEnded = [flags, changed] {
        if (flags->realtimeStreamClosed) return;
        flags->realtimeStreamClosed = true;
        changed();
    };

    // A controller already deleted was disposed with it: there is no listener to register, and its
    // state stream ends at once, as a disposed controller's does.
    std::function<void()> removeLifecycle = _controller ? _controller->addLifecycleListener(changed) : std::function<void()>{};
    std::vector<async::StreamSubscription> subscriptions;
    try {
        subscriptions.push_back(_feeds.controllerStates.listen(
            [changed](const RealtimeSignal&) { changed(); },
            [flags, changed](std::exception_ptr) {
                flags->controllerStreamFailed = true;
                if (!flags->controllerStreamClosed) changed();
            },
            [flags, changed] {
                if (flags->controllerStreamClosed) return;
                flags->controllerStreamClosed = true;
                changed();
            }));
        // The call events themselves are the controller's: only their stream's health matters here.
        subscriptions.push_back(_feeds.callInvitedEvents.listen([](const Json&) {}, realtimeFailed, realtimeEnded));
        subscriptions.push_back(_feeds.callUpdatedEvents.listen([](const Json&) {}, realtimeFailed, realtimeEnded));
        subscriptions.push_back(
            _feeds.connected.listen([changed](const RealtimeSignal&) { changed(); }, realtimeFailed));
        subscriptions.push_back(
            _feeds.disconnected.listen([changed](const RealtimeSignal&) { changed(); }, realtimeFailed));
    } catch (...) {
        removeLifecycleListener(_controller, removeLifecycle);
        for (async::StreamSubscription& subscription : subscriptions) subscription.cancel();
        throw;
    }
    return std::make_unique<LifecycleSubscription>(_controller, std::move(removeLifecycle), std::move(subscriptions));
}

// ---- Media bootstrap source ----------------------------------------------------------------------

DirectCallControllerMediaBootstrapSource::DirectCallControllerMediaBootstrapSource(DirectCallController& controller,
                                                                                   DirectCallSession call)
    : _controller(&controller), _call(std::move(call)) {}

std::optional<CallPeerMediaBootstrap> DirectCallControllerMediaBootstrapSource::currentBootstrap() const {
    return bootstrapFor(_controller.data(), _call);
}

QCoro::Task<std::optional<CallPeerMediaBootstrap>> DirectCallControllerMediaBootstrapSource::refreshAfterLease(
    std::function<bool()> leaseIsCurrent) {
    return refreshBootstrap(_controller, _call, std::move(leaseIsCurrent));
}

}  // namespace trivalo::calls
