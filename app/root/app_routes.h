#pragma once

#include "core/navigation/route.h"
#include "core/navigation/route_observer.h"

#include <QString>

#include <vector>

namespace trivalo::root {

// A view that wants to know when its own route is covered or uncovered.
class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void didPush() {}
    virtual void didPopNext() {}   // the route above it left: it is on top again
    virtual void didPushNext() {}  // another route now covers it
    virtual void didPop() {}
};

// The root navigator's only observer: tells subscribed views about their own route. A view must
// unsubscribe before it is destroyed.
class AppRouteObserver final : public navigation::RouteObserver {
public:
    // didPush is called at once, as the view's route is already on the stack.
    void subscribe(RouteAware* view, const navigation::Route& route);
    void unsubscribe(RouteAware* view);

    void didPush(const navigation::Route& route, const navigation::Route* previousRoute) override;
    void didPop(const navigation::Route& route, const navigation::Route* previousRoute) override;

private:
    std::vector<RouteAware*> subscribersOf(navigation::Route::Id route) const;

    std::vector<std::pair<navigation::Route::Id, RouteAware*>> _subscriptions;
};

AppRouteObserver& appRouteObserver();

}  // namespace trivalo::root
