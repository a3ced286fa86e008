/*
 * Keeps a list of route id and view pairs, and turns each push or pop the navigator reports into
 * calls on the views held for the routes involved.
 */
#include "root/app_routes.h"

#include <algorithm>

namespace trivalo::root {

void AppRouteObserver::subscribe(RouteAware* view, const navigation::Route& route) {
    for (const auto& [id, subscriber] : _subscriptions) {
        // The same view on the same route is kept once and gets no second didPush.
        if (id == route.id() && subscriber == view) return;
    }
    _subscriptions.emplace_back(route.id(), view);
    view->didPush();
}

void AppRouteObserver::unsubscribe(RouteAware* view) {
    std::erase_if(_subscriptions, [view](const auto& entry) { return entry.second == view; });
}

std::vector<RouteAware*> AppRouteObserver::subscribersOf(navigation::Route::Id route) const {
    std::vector<RouteAware*> views;
    for (const auto& [id, subscriber] : _subscriptions) {
        if (id == route) views.push_back(subscriber);
    }
    // This is a copy, so a view may subscribe or unsubscribe inside its callback without
    // invalidating the caller's loop.
    return views;
}

void AppRouteObserver::didPush(const navigation::Route&, const navigation::Route* previousRoute) {
    if (previousRoute == nullptr) return;
    for (RouteAware* view : subscribersOf(previousRoute->id())) view->didPushNext();
}

// When B is popped off A, B's views get didPop first, then A's get didPopNext.
void AppRouteObserver::didPop(const navigation::Route& route, const navigation::Route* previousRoute) {
    for (RouteAware* view : subscribersOf(route.id())) view->didPop();
    if (previousRoute == nullptr) return;
    for (RouteAware* view : subscribersOf(previousRoute->id())) view->didPopNext();
}

AppRouteObserver& appRouteObserver() {
    static AppRouteObserver observer;
    return observer;
}

}  // namespace trivalo::root
