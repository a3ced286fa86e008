#include "features/calls/data/call_screen_call_binding.h"

#include <utility>

namespace trivalo::calls {

CallScreenCallBinding::CallScreenCallBinding(CallScreenCallBindingParameters parameters)
    : _parameters(std::move(parameters)) {}

void CallScreenCallBinding::start() {
    if (_started || _invalidated) return;
    _started = true;
}

void CallScreenCallBinding::invalidate() { _invalidated = true; }

async::Future<void> CallScreenCallBinding::close() {
    if (_closed) return *_closed;
    invalidate();
    // No screen-sharing work exists yet, so there is nothing to retire and nothing can fail.
    _closed = async::Future<void>::ready();
    return *_closed;
}

}  // namespace trivalo::calls
