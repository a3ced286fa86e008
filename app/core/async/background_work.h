#pragma once

#include "core/async/completer.h"

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace trivalo::async {

namespace detail {
// Runs `work` on a thread of the process's pool; what it returns then runs on the calling thread,
// which must run an event loop.
void startInBackground(std::function<std::function<void()>()> work);
}  // namespace detail

// Runs `work` on a thread of the process's pool and completes the future on the calling thread.
// `work` gets only copied values and hands back a value (or throws): it must not touch anything
// the calling thread uses, so the two threads never share mutable state. For the heavy, pure steps
// (decoding and encoding records) that would otherwise stall the thread that draws the window.
template <class T>
Future<T> runInBackground(std::function<T()> work) {
    Completer<T> completer;
    Future<T> future = completer.future();
    detail::startInBackground([work = std::move(work), completer]() mutable -> std::function<void()> {
        std::optional<T> value;
        std::exception_ptr failure;
        try {
            value.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        // The work's own copies die here, on the pool's thread; only the result travels back.
        work = nullptr;
        return [completer = std::move(completer), value = std::move(value), failure]() mutable {
            if (failure) {
                completer.completeError(failure);
            } else {
                completer.complete(std::move(*value));
            }
        };
    });
    return future;
}

}  // namespace trivalo::async
