#pragma once

// Waiting helpers for tests that run real Qt event loops (sockets, processes, the key store).
// QCoro::waitFor never returns for a task that already finished, so tests use waitForTask.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace trivalo::testing {

// Runs queued deliveries until `done` holds, with a bound so that a lost message fails the
// test instead of hanging it.
inline bool pumpUntil(const std::function<bool()>& done, int maxTurns = 1000) {
    for (int turn = 0; turn < maxTurns; ++turn) {
        if (done()) {
            return true;
        }
        QCoreApplication::processEvents();
    }
    return done();
}

// Runs the event loop, sleeping between events, until `done` holds. For tests against outside
// processes (the development backend, real sockets); the bound is generous, since a loaded
// machine must not fail a test, and only turns a lost answer into a failure.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    QDeadlineTimer deadline(bound);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Lets everything already queued (and what that queues in turn) run.
inline void pumpTurns(int turns = 20) {
    for (int turn = 0; turn < turns; ++turn) {
        QCoreApplication::processEvents();
    }
}

namespace detail {

template <typename T>
struct TaskOutcome {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop) {
        outcome->loop->quit();
    }
}

}  // namespace detail

// The result of `task`, running the event loop while it is pending (a task that finished at
// once does not touch the loop). A task still pending after `bound` fails with runtime_error
// instead of hanging the test; the bound only matters when an outside service never answers.
template <typename T>
T waitForTask(QCoro::Task<T> task, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    QCoro::Task<void> settling = detail::settle(std::move(task), outcome);
    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(bound, &loop, &QEventLoop::quit);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done) {
        throw std::runtime_error("task still pending after the bound");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

}  // namespace trivalo::testing
