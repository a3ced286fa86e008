#pragma once

#include "core/navigation/route.h"
#include "core/navigation/route_observer.h"

#include <QHash>
#include <QString>

#include <optional>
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

// Which conversation the chat page on a route shows, so that a notice for a conversation that is
// already open does not open it twice. Entries name routes by id and never keep a route alive;
// the root drops an entry when its route leaves the stack.
class ChatOnRoute {
public:
    void set(const navigation::Route& route, const QString& conversationId);
    // Clears the entry only while it still holds `conversationId`: a page that changed
    // conversation must not erase its successor's entry.
    void clear(const navigation::Route& route, const QString& conversationId);
    // Drops the entries of routes no longer on `stack`.
    void forgetAllBut(const std::vector<navigation::Route>& stack);
    std::optional<QString> conversationOn(const navigation::Route& route) const;

private:
    QHash<navigation::Route::Id, QString> _entries;
};

ChatOnRoute& chatOnRoute();

}  // namespace trivalo::root
