#pragma once

#include "core/navigation/route.h"

namespace trivalo::navigation {

// Told about every change of a navigator's stack, after the stack has changed. Events reach all
// observers in registration order, and an event caused from inside a callback is delivered only
// after every observer has seen the current one. `previousRoute` is the route below the one
// concerned (for didPop: the route now on top), or nullptr when there is none; the pointers are
// valid only during the call.
class RouteObserver {
public:
    virtual ~RouteObserver();

    virtual void didPush(const Route& route, const Route* previousRoute);
    virtual void didPop(const Route& route, const Route* previousRoute);
    virtual void didReplace(const Route& newRoute, const Route& oldRoute);
    virtual void didRemove(const Route& route, const Route* previousRoute);
};

}  // namespace trivalo::navigation
