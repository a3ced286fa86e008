/*
 * Runs queued jobs one at a time in a coroutine that holds the state by shared_ptr, so a job under
 * way survives the queue's destruction. The running flag keeps a second drain from starting until
 * the deque is empty.
 */
#include "core/async/serial_queue.h"

#include "core/async/scheduler.h"

namespace trivalo::async {

namespace detail {

QCoro::Task<void> runSerialQueue(std::shared_ptr<SerialQueueState> state) {
    while (!state->disposed && !state->jobs.empty()) {
        auto job = std::move(state->jobs.front());
        state->jobs.pop_front();
        state->jobRunning = true;
        // runSerialJob catches everything its task throws, so one failure never stops the queue.
        co_await job.run();
        state->jobRunning = false;
    }
    state->running = false;
}

}  // namespace detail

SerialQueue::SerialQueue() : _state(std::make_shared<detail::SerialQueueState>()) {}

SerialQueue::~SerialQueue() {
    _state->disposed = true;
    auto dropped = std::move(_state->jobs);
    _state->jobs.clear();
    for (auto& job : dropped) {
        job.drop();
    }
}

std::size_t SerialQueue::pendingCount() const {
    // The running job has already left the deque, so two waiting plus one running gives 3.
    return _state->jobs.size() + (_state->jobRunning ? 1 : 0);
}

bool SerialQueue::isIdle() const {
    return pendingCount() == 0;
}

void SerialQueue::startIfIdle() {
    if (_state->running) {
        return;
    }
    // Set before the microtask runs, so several enqueues in a row schedule one drain.
    _state->running = true;
    scheduleMicrotask([state = _state] {
        if (!state->disposed) {
            detail::runSerialQueue(state);
        } else {
            state->running = false;
        }
    });
}

}  // namespace trivalo::async
