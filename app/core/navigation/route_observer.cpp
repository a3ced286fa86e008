#include "core/navigation/route_observer.h"

namespace trivalo::navigation {

RouteObserver::~RouteObserver() = default;
void RouteObserver::didPush(const Route&, const Route*) {}
void RouteObserver::didPop(const Route&, const Route*) {}
void RouteObserver::didReplace(const Route&, const Route&) {}
void RouteObserver::didRemove(const Route&, const Route*) {}

}  // namespace trivalo::navigation
