#pragma once

#include "core/async/async_errors.h"
#include "core/async/scheduler.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace trivalo::async {

template<class T>
class Future;
template<class T>
class Completer;

namespace detail {

struct Unit {};

template<class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

template<class T>
struct ValueCallbackOf {
    using type = std::function<void(const T&)>;
};
template<>
struct ValueCallbackOf<void> {
    using type = std::function<void()>;
};
template<class T>
using ValueCallback = typename ValueCallbackOf<T>::type;

using ErrorCallback = std::function<void(std::exception_ptr)>;

void reportUnhandledFutureError(std::exception_ptr error) noexcept;

// Always owned by a shared_ptr. A listener never holds its own state strongly: that would be a
// cycle, and a future that never completes would keep itself and its listeners forever. The state
// is kept alive instead from completion until its listeners have run.
template<class T>
struct FutureState : std::enable_shared_from_this<FutureState<T>> {
    // Empty until completed; then the value or the error.
    std::variant<std::monostate, Stored<T>, std::exception_ptr> result;
    std::vector<std::function<void()>> listeners;

    bool isCompleted() const { return result.index() != 0; }

    void settle(std::variant<std::monostate, Stored<T>, std::exception_ptr> outcome) {
        if (isCompleted()) {
            throw StateError("Future already completed");
        }
        result = std::move(outcome);
        // Listeners run as microtasks: whoever completes is never re-entered by the awaiters.
        auto waiting = std::move(listeners);
        listeners.clear();
        for (auto& listener : waiting) {
            scheduleListener(std::move(listener));
        }
    }

    void whenComplete(std::function<void()> listener) {
        if (isCompleted()) {
            scheduleListener(std::move(listener));
        } else {
            listeners.push_back(std::move(listener));
        }
    }

    void scheduleListener(std::function<void()> listener) {
        scheduleMicrotask([self = this->shared_from_this(), listener = std::move(listener)] { listener(); });
    }

    // The value for one consumer; several consumers each get their own copy.
    T take() const {
        if (auto* error = std::get_if<std::exception_ptr>(&result)) {
            std::rethrow_exception(*error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::get<Stored<T>>(result);
        }
    }
};

}  // namespace detail

// The read side of a one-time result: a cheap, copyable, shared handle. Several holders may
// wait on it; each gets a copy of the value or the error. Callbacks and awaiting coroutines
// resume as microtasks after completion, never inside complete().
// Single-threaded: complete and consume on one thread.
template<class T>
class Future {
public:
    using value_type = T;

    bool isCompleted() const { return _state->isCompleted(); }
    bool hasError() const { return std::holds_alternative<std::exception_ptr>(_state->result); }

    // Calls `onValue` or `onError` once the future completes (as a microtask). An error with no
    // `onError` is logged rather than lost.
    void then(detail::ValueCallback<T> onValue, detail::ErrorCallback onError = {}) const {
        std::weak_ptr<detail::FutureState<T>> weak = _state;
        _state->whenComplete([weak, onValue = std::move(onValue), onError = std::move(onError)] {
            const auto state = weak.lock();  // alive: the microtask running this holds it
            std::exception_ptr error;
            if (auto* stored = std::get_if<std::exception_ptr>(&state->result)) {
                error = *stored;
            }
            if (error) {
                if (onError) {
                    onError(error);
                } else {
                    detail::reportUnhandledFutureError(error);
                }
                return;
            }
            if (!onValue) {
                return;
            }
            if constexpr (std::is_void_v<T>) {
                onValue();
            } else {
                onValue(std::get<detail::Stored<T>>(state->result));
            }
        });
    }

    // A future already completed with `value` (or, for Future<void>, simply completed).
    static Future ready(detail::Stored<T> value = {}) {
        Future future;
        future._state->result = std::move(value);
        return future;
    }

    static Future failed(std::exception_ptr error) {
        Future future;
        future._state->result = std::move(error);
        return future;
    }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<detail::FutureState<T>> state;

            bool await_ready() const noexcept { return state->isCompleted(); }
            void await_suspend(std::coroutine_handle<> awaiting) {
                state->whenComplete([awaiting] { awaiting.resume(); });
            }
            T await_resume() const { return state->take(); }
        };
        return Awaiter{_state};
    }

private:
    friend class Completer<T>;

    Future() : _state(std::make_shared<detail::FutureState<T>>()) {}
    explicit Future(std::shared_ptr<detail::FutureState<T>> state) : _state(std::move(state)) {}

    std::shared_ptr<detail::FutureState<T>> _state;
};

// The write side of a one-time result. Copies share the same future. Completing a completed
// completer is a programming error and throws StateError. A completer dropped without
// completing leaves its future pending forever, as an unanswered request would.
template<class T>
class Completer {
public:
    Completer() : _state(std::make_shared<detail::FutureState<T>>()) {}

    Future<T> future() const { return Future<T>(_state); }
    bool isCompleted() const { return _state->isCompleted(); }

    void complete(detail::Stored<T> value) requires(!std::is_void_v<T>) {
        _state->settle(std::move(value));
    }

    void complete() requires std::is_void_v<T> { _state->settle(detail::Unit{}); }

    void completeError(std::exception_ptr error) {
        if (!error) {
            throw StateError("completeError needs an error");
        }
        _state->settle(std::move(error));
    }

private:
    std::shared_ptr<detail::FutureState<T>> _state;
};

namespace detail {

template<class T>
QCoro::Task<void> settleFromTask(QCoro::Task<T> task, Completer<T> completer) {
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            completer.complete();
        } else {
            T value = co_await task;
            completer.complete(std::move(value));
        }
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    completer.completeError(error);
}

}  // namespace detail

// Turns a started task into a Future, so that several awaiters can share its result.
template<class T>
Future<T> toFuture(QCoro::Task<T> task) {
    Completer<T> completer;
    detail::settleFromTask<T>(std::move(task), completer);
    return completer.future();
}

}  // namespace trivalo::async
