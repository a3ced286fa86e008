#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace trivalo::platform::detail {

// Awaits one value handed to a callback: `start` receives the callback and begins the work.
// The callback may run before `start` returns (then the coroutine does not suspend at all) or
// on any later turn; a second call is ignored. The state is shared so a late callback never
// touches a finished frame's memory.
template <typename T>
class CallbackAwaiter {
public:
    using Resolve = std::function<void(T)>;

    explicit CallbackAwaiter(std::function<void(Resolve)> start) : _start(std::move(start)) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> waiter) {
        _state->waiter = waiter;
        _state->starting = true;
        std::shared_ptr<State> state = _state;
        _start([state](T value) {
            if (state->value) {
                return;
            }
            state->value.emplace(std::move(value));
            if (!state->starting) {
                state->waiter.resume();
            }
        });
        _state->starting = false;
        return !_state->value.has_value();
    }

    T await_resume() { return std::move(*_state->value); }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
        bool starting = false;
    };

    std::function<void(Resolve)> _start;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace trivalo::platform::detail
