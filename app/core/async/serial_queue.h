#pragma once

#include "core/async/completer.h"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace trivalo::async {

namespace detail {

template<class Factory>
using SerialResult = typename std::invoke_result_t<Factory&>::value_type;

template<class T, class Factory>
QCoro::Task<void> runSerialJob(Factory factory, Completer<T> completer) {
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await factory();
            completer.complete();
        } else {
            // Awaited in its own statement: g++ 12 mishandles a co_await inside call arguments.
            T value = co_await factory();
            completer.complete(std::move(value));
        }
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    completer.completeError(error);
}

struct SerialQueueState {
    struct Job {
        std::function<QCoro::Task<void>()> run;
        std::function<void()> drop;
    };
    std::deque<Job> jobs;
    bool running = false;  // a drain is scheduled or under way
    bool jobRunning = false;
    bool disposed = false;
};

QCoro::Task<void> runSerialQueue(std::shared_ptr<SerialQueueState> state);

}  // namespace detail

// Runs tasks strictly one at a time, in the order enqueued. A task that fails fails only its
// own caller; the queue carries on with the next. Tasks never start inside enqueue(): the first
// starts in a microtask. When the queue is destroyed, the running task finishes, and tasks that
// have not started are dropped and their futures fail with CancelledError.
class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // `factory` is a callable returning QCoro::Task<R>; it is called when the task's turn comes.
    template<class Factory>
    auto enqueue(Factory factory) -> Future<detail::SerialResult<Factory>> {
        using R = detail::SerialResult<Factory>;
        Completer<R> completer;
        _state->jobs.push_back({
            [factory = std::move(factory), completer]() mutable {
                return detail::runSerialJob<R>(std::move(factory), completer);
            },
            [completer]() mutable {
                completer.completeError(
                    std::make_exception_ptr(CancelledError("Serial queue disposed")));
            },
        });
        startIfIdle();
        return completer.future();
    }

    // Tasks waiting or running.
    std::size_t pendingCount() const;
    bool isIdle() const;

private:
    void startIfIdle();

    std::shared_ptr<detail::SerialQueueState> _state;
};

}  // namespace trivalo::async
