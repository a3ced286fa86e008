#pragma once

#include "core/async/completer.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace trivalo::async {

// Runs one piece of work at a time and lets concurrent callers share it: run() starts the work,
// or joins the run in flight and returns its future. Once that run has finished, the next call
// starts a new one.
template<class T>
class SingleFlight {
public:
    // `factory` is called only when no run is in flight; it returns the QCoro::Task<T> to share.
    template<class Factory>
    Future<T> run(Factory&& factory) {
        if (!isRunning()) {
            _current = toFuture<T>(std::forward<Factory>(factory)());
        }
        return *_current;
    }

    bool isRunning() const { return _current && !_current->isCompleted(); }

private:
    std::optional<Future<T>> _current;
};

}  // namespace trivalo::async
