#pragma once

#include "support/task_waiting.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace trivalo::conversations::testing {

// The code of the failure a task ends with, whichever history exception carries it: "" when the
// task succeeds, "other" for any other exception. Lets a table list successes and failures alike.
template <typename T>
QString failureCode(QCoro::Task<T> task);

QString failureCodeOf(const std::function<void()>& action);

// Runs the event loop until `done` holds; for answers of real threads and processes. The bound
// only turns a lost answer into a failure instead of a hang.
bool waitUntil(const std::function<bool()>& done);

template <typename T>
QString failureCode(QCoro::Task<T> task) {
    return failureCodeOf([&] { trivalo::testing::waitForTask(std::move(task)); });
}

}  // namespace trivalo::conversations::testing
