#pragma once

#include "core/async/async_errors.h"
#include "core/async/completer.h"
#include "core/async/scheduler.h"

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace trivalo::async {

namespace detail {

void reportUnhandledStreamError(std::exception_ptr error) noexcept;

// What a subscription cancels; each stream source supplies its own.
class SubscriptionCore {
public:
    virtual ~SubscriptionCore() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

}  // namespace detail

// A handle on one listener of a stream (copies share it). cancel() stops delivery at once,
// including events already queued for this listener; it is idempotent and safe to call from
// inside the listener's own callbacks.
class StreamSubscription {
public:
    StreamSubscription() = default;
    explicit StreamSubscription(std::shared_ptr<detail::SubscriptionCore> core)
        : _core(std::move(core)) {}

    void cancel() {
        if (_core) {
            _core->cancel();
        }
    }
    bool isActive() const { return _core && _core->isActive(); }

private:
    std::shared_ptr<detail::SubscriptionCore> _core;
};

// Owns a subscription and cancels it when destroyed or reassigned, so that a listener cannot
// outlive the object whose callbacks it calls.
class ScopedSubscription {
public:
    ScopedSubscription() = default;
    ScopedSubscription(StreamSubscription subscription) : _subscription(std::move(subscription)) {}
    ~ScopedSubscription() { _subscription.cancel(); }

    ScopedSubscription(ScopedSubscription&& other) noexcept
        : _subscription(std::exchange(other._subscription, {})) {}
    ScopedSubscription& operator=(ScopedSubscription&& other) noexcept {
        if (this != &other) {
            _subscription.cancel();
            _subscription = std::exchange(other._subscription, {});
        }
        return *this;
    }
    ScopedSubscription(const ScopedSubscription&) = delete;
    ScopedSubscription& operator=(const ScopedSubscription&) = delete;

    void cancel() { _subscription.cancel(); }
    bool isActive() const { return _subscription.isActive(); }

private:
    StreamSubscription _subscription;
};

template<class T>
struct StreamHandlers {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
};

namespace detail {

template<class T>
class StreamSource {
public:
    virtual ~StreamSource() = default;
    virtual StreamSubscription listen(StreamHandlers<T> handlers) = 0;
};

}  // namespace detail

// For streams fed by something other than a StreamController (a channel, a socket): implement
// `listen` and hand out subscriptions over your own SubscriptionCore.
template<class T>
using StreamSource = detail::StreamSource<T>;
using SubscriptionCore = detail::SubscriptionCore;

namespace detail {

// One listener of a controller. Callbacks are released on cancel, but never while one of them
// is running (a callback that cancels its own subscription would otherwise destroy itself).
template<class T>
class Listener final : public SubscriptionCore,
                       public std::enable_shared_from_this<Listener<T>> {
public:
    explicit Listener(StreamHandlers<T> handlers) : _handlers(std::move(handlers)) {}

    void cancel() override {
        _active = false;
        releaseIfIdle();
    }
    bool isActive() const override { return _active; }

    void deliverData(const T& value) {
        if (_active && _handlers.onData) {
            Running running(*this);
            _handlers.onData(value);
        }
    }

    void deliverError(const std::exception_ptr& error) {
        if (!_active) {
            return;
        }
        if (!_handlers.onError) {
            reportUnhandledStreamError(error);
            return;
        }
        Running running(*this);
        _handlers.onError(error);
    }

    void deliverDone() {
        if (!_active) {
            return;
        }
        _active = false;
        if (_handlers.onDone) {
            Running running(*this);
            _handlers.onDone();
        }
        releaseIfIdle();
    }

private:
    struct Running {
        explicit Running(Listener& listener) : self(listener.shared_from_this()) { ++self->_running; }
        ~Running() {
            --self->_running;
            self->releaseIfIdle();
        }
        std::shared_ptr<Listener> self;
    };

    void releaseIfIdle() {
        if (!_active && _running == 0) {
            _handlers = {};
        }
    }

    StreamHandlers<T> _handlers;
    bool _active = true;
    int _running = 0;
};

template<class T>
class ControllerState final : public StreamSource<T>,
                              public std::enable_shared_from_this<ControllerState<T>> {
public:
    explicit ControllerState(bool synchronous) : synchronous(synchronous) {}

    StreamSubscription listen(StreamHandlers<T> handlers) override {
        auto listener = std::make_shared<Listener<T>>(std::move(handlers));
        if (closed) {
            scheduleMicrotask([listener] { listener->deliverDone(); });
        } else {
            listeners.push_back(listener);
        }
        return StreamSubscription(listener);
    }

    // The listeners at the moment of the event: one that joins later must not receive it.
    std::vector<std::shared_ptr<Listener<T>>> currentListeners() {
        std::erase_if(listeners, [](const auto& listener) { return !listener->isActive(); });
        return listeners;
    }

    template<class Deliver>
    void dispatch(Deliver deliver) {
        auto targets = currentListeners();
        if (targets.empty()) {
            return;
        }
        if (synchronous) {
            for (auto& listener : targets) {
                deliver(*listener);
            }
        } else {
            scheduleMicrotask([targets = std::move(targets), deliver = std::move(deliver)] {
                for (auto& listener : targets) {
                    deliver(*listener);
                }
            });
        }
    }

    const bool synchronous;
    bool closed = false;
    std::vector<std::shared_ptr<Listener<T>>> listeners;
};

}  // namespace detail

// The read side of a stream: any number of listeners, each receiving the events added after it
// started listening. Copies share the same source.
template<class T>
class Stream {
public:
    using value_type = T;

    explicit Stream(std::shared_ptr<detail::StreamSource<T>> source) : _source(std::move(source)) {}

    StreamSubscription listen(std::function<void(const T&)> onData,
                              std::function<void(std::exception_ptr)> onError = {},
                              std::function<void()> onDone = {}) const {
        return _source->listen({std::move(onData), std::move(onError), std::move(onDone)});
    }

    // The next event: its value, its error, or StateError if the stream ends first.
    Future<T> first() const;

    // A stream of `transform(value)` for each value; errors and the end pass through. An
    // exception thrown by `transform` becomes an error event.
    template<class Transform>
    auto map(Transform transform) const -> Stream<std::invoke_result_t<Transform, const T&>>;

private:
    std::shared_ptr<detail::StreamSource<T>> _source;
};

// The write side of a broadcast stream. Asynchronous delivery (the default) hands each event to
// the listeners in a microtask, in the order added; synchronous delivery calls them inside
// add(). Adding to a closed controller throws StateError.
template<class T>
class StreamController {
public:
    enum class Delivery { Asynchronous, Synchronous };

    explicit StreamController(Delivery delivery = Delivery::Asynchronous)
        : _state(std::make_shared<detail::ControllerState<T>>(delivery == Delivery::Synchronous)) {}

    StreamController(const StreamController&) = delete;
    StreamController& operator=(const StreamController&) = delete;

    Stream<T> stream() const { return Stream<T>(_state); }

    bool hasListener() const { return !_state->currentListeners().empty(); }
    bool isClosed() const { return _state->closed; }

    void add(T value) {
        ensureOpen();
        _state->dispatch([value = std::move(value)](detail::Listener<T>& listener) {
            listener.deliverData(value);
        });
    }

    void addError(std::exception_ptr error) {
        ensureOpen();
        _state->dispatch([error](detail::Listener<T>& listener) { listener.deliverError(error); });
    }

    // Ends the stream: listeners get onDone (after the events already queued for them). Closing
    // again does nothing.
    void close() {
        if (_state->closed) {
            return;
        }
        _state->closed = true;
        _state->dispatch([](detail::Listener<T>& listener) { listener.deliverDone(); });
        _state->listeners.clear();
    }

private:
    void ensureOpen() const {
        if (_state->closed) {
            throw StateError("Cannot add events after closing");
        }
    }

    std::shared_ptr<detail::ControllerState<T>> _state;
};

namespace detail {

template<class T, class U, class Transform>
class MappedSource final : public StreamSource<U> {
public:
    MappedSource(Stream<T> parent, Transform transform)
        : _parent(std::move(parent)), _transform(std::move(transform)) {}

    StreamSubscription listen(StreamHandlers<U> handlers) override {
        auto onError = handlers.onError;
        return _parent.listen(
            [transform = _transform, onData = std::move(handlers.onData), onError](const T& value) {
                std::exception_ptr failure;
                try {
                    U mapped = transform(value);
                    if (onData) {
                        onData(mapped);
                    }
                    return;
                } catch (...) {
                    failure = std::current_exception();
                }
                if (onError) {
                    onError(failure);
                } else {
                    reportUnhandledStreamError(failure);
                }
            },
            handlers.onError, std::move(handlers.onDone));
    }

private:
    Stream<T> _parent;
    Transform _transform;
};

}  // namespace detail

template<class T>
template<class Transform>
auto Stream<T>::map(Transform transform) const
    -> Stream<std::invoke_result_t<Transform, const T&>> {
    using U = std::invoke_result_t<Transform, const T&>;
    return Stream<U>(
        std::make_shared<detail::MappedSource<T, U, Transform>>(*this, std::move(transform)));
}

template<class T>
Future<T> Stream<T>::first() const {
    Completer<T> completer;
    auto subscription = std::make_shared<StreamSubscription>();
    *subscription = listen(
        [completer, subscription](const T& value) mutable {
            subscription->cancel();
            completer.complete(value);
        },
        [completer, subscription](std::exception_ptr error) mutable {
            subscription->cancel();
            completer.completeError(error);
        },
        [completer]() mutable {
            completer.completeError(std::make_exception_ptr(StateError("No element")));
        });
    return completer.future();
}

}  // namespace trivalo::async
