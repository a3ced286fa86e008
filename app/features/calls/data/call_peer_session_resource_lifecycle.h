#pragma once

#include "core/async/completer.h"

// One accepted call's media resources on this device as its per-call lifecycle drives them: the
// peer session behind it claims the endpoint, builds the connection and negotiates on start, and
// tears all of it down on dispose.
namespace trivalo::calls {

class CallPeerSessionResourceLifecycle {
public:
    virtual ~CallPeerSessionResourceLifecycle() = default;
    // Completes only when the peer session has ended: normally after a clean end, with its
    // failure otherwise.
    virtual async::Future<void> start() = 0;
    virtual async::Future<void> dispose() = 0;
};

}  // namespace trivalo::calls
