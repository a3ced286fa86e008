#pragma once

#include "core/async/completer.h"
#include "core/async/scheduler.h"

namespace trivalo::localization::detail {

// Reaching the preferences store takes one step of the loop, as it does on platforms where the
// store is opened lazily: selections made meanwhile overtake the pending one.
inline async::Future<void> preferencesStep() {
    async::Completer<void> reached;
    async::scheduleMicrotask([reached]() mutable { reached.complete(); });
    return reached.future();
}

}  // namespace trivalo::localization::detail
