#pragma once

#include "core/async/completer.h"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace trivalo::auth {

// Proof that its holder runs inside a mutation of the stored session. The lock hands one to
// every action it runs; passing it on to a nested store operation lets that operation run at
// once instead of waiting behind its own caller (which would deadlock). A token kept after its
// mutation ended proves nothing: it no longer matches the holder and simply waits its turn.
class SessionMutation {
public:
    uint64_t id() const { return _id; }

private:
    friend class SessionMutationLock;
    explicit SessionMutation(uint64_t id) : _id(id) {}

    uint64_t _id;
};

// The first-in first-out lock under which every change of the stored session runs. One lock
// serves the whole process (processWide()), so the auth controller, the token refresher and the
// history binding never interleave their writes. Coroutines have no ambient context to carry
// "already inside a mutation", so re-entrancy is explicit: nested calls pass the SessionMutation
// they were given.
class SessionMutationLock {
public:
    SessionMutationLock() = default;
    SessionMutationLock(const SessionMutationLock&) = delete;
    SessionMutationLock& operator=(const SessionMutationLock&) = delete;

    static SessionMutationLock& processWide();

    // Runs `action(SessionMutation)` (a callable returning QCoro::Task<R>) under the lock and
    // answers its result. With `within` naming the mutation that holds the lock now, the action
    // runs at once. The lock is released when the action ends, with a value or an error; a
    // waiting caller then takes it over directly, so waiters run strictly in arrival order.
    template <class Action>
    auto run(Action action, std::optional<SessionMutation> within = std::nullopt)
        -> QCoro::Task<typename std::invoke_result_t<Action&, SessionMutation>::value_type>;

    bool isLocked() const { return _locked; }
    std::size_t waiterCount() const { return _waiters.size(); }
    bool isHeldBy(const SessionMutation& mutation) const { return _locked && _holder == mutation._id; }

private:
    QCoro::Task<SessionMutation> acquire();
    void release();

    bool _locked = false;
    uint64_t _holder = 0;
    uint64_t _nextId = 0;
    std::deque<async::Completer<void>> _waiters;
};

template <class Action>
auto SessionMutationLock::run(Action action, std::optional<SessionMutation> within)
    -> QCoro::Task<typename std::invoke_result_t<Action&, SessionMutation>::value_type> {
    using R = typename std::invoke_result_t<Action&, SessionMutation>::value_type;
    if (within && isHeldBy(*within)) {
        if constexpr (std::is_void_v<R>) {
            co_await action(*within);
            co_return;
        } else {
            co_return co_await action(*within);
        }
    }
    const SessionMutation mutation = co_await acquire();
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        try {
            co_await action(mutation);
        } catch (...) {
            error = std::current_exception();
        }
        release();
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<R> result;
        try {
            R value = co_await action(mutation);
            result.emplace(std::move(value));
        } catch (...) {
            error = std::current_exception();
        }
        release();
        if (error) {
            std::rethrow_exception(error);
        }
        co_return std::move(*result);
    }
}

}  // namespace trivalo::auth
