/*
 * Keeps a stack of routes, the last entry being the top, and completes a route's future when it
 * leaves. Each operation follows one order: change the stack, complete the leaving route if there
 * is one, announce the stack, then tell the observers. A request that does not fit the stack gets
 * a failed future or false and changes nothing. Each entry has its own key, which tells it apart
 * from other entries, even earlier ones for the same route.
 */
#include "core/navigation/navigator.h"

#include "core/async/async_errors.h"
#include "core/navigation/route_observer.h"

#include <QtDebug>

#include <algorithm>
#include <exception>

namespace trivalo::navigation {
namespace {

async::Future<QVariant> refused(const char* why) {
    qWarning().noquote() << "navigation refused:" << why;
    // The future has already failed when the caller gets it, so a refusal arrives the same way as
    // a result would.
    return async::Future<QVariant>::failed(std::make_exception_ptr(async::StateError(why)));
}

// Observers receive copies so that navigation inside a callback cannot pull a route out from
// under the reference they were given.
std::optional<Route> routeBelow(const std::vector<Route>& routes, size_t index) {
    // Index 0 is the bottom and has nothing below. With three routes, index 2 gives routes[1], and
    // index 3, one past the top, still gives the top route.
    if (index == 0 || index > routes.size()) return std::nullopt;
    return routes[index - 1];
}

const Route* pointerTo(const std::optional<Route>& route) {
    // Valid only as long as the optional it points into. The events below capture that optional,
    // so the pointer lasts through the observer's callback.
    return route ? &*route : nullptr;
}

}  // namespace

Navigator::Navigator(QObject* parent) : QObject(parent) { _changes.start(); }

Navigator::~Navigator() {
    std::vector<Entry> leaving;
    // Moved out first, so whatever completing a future sets off meets an empty stack and not a
    // vector that is being walked.
    leaving.swap(_entries);
    for (Entry& entry : leaving) entry.completer.complete(QVariant());
}

async::Future<QVariant> Navigator::push(const Route& route, PageModel model) {
    if (!canInsert(route)) return refused("push needs a valid route that is not on the stack");
    // Read before the entry goes in, since afterwards current() is the new route itself.
    const std::optional<Route> previous = current();
    Entry entry = makeEntry(route, std::move(model));
    auto future = entry.completer.future();
    _entries.push_back(std::move(entry));
    announceStack();
    notify([route, previous](RouteObserver& observer) { observer.didPush(route, pointerTo(previous)); });
    return future;
}

bool Navigator::pop(const QVariant& result) {
    if (!canPop()) return false;
    // The entry is off the stack before its future completes, so code that waits for the result
    // already finds the route beneath on top.
    Entry leaving = takeAt(_entries.size() - 1);
    leaving.completer.complete(result);
    announceStack();
    // Read after the announcement: if a listener of stackChanged navigated, observers are given
    // the route that is on top by then.
    const std::optional<Route> now = current();
    notify([route = leaving.route, now](RouteObserver& observer) { observer.didPop(route, pointerTo(now)); });
    return true;
}

bool Navigator::maybePop(const QVariant& result) {
    if (!canPop()) return false;
    // A copy, because the guard may pop or replace its own entry while it runs, which would
    // destroy the stored one in mid-call.
    const PopGuard guard = _entries.back().guard;
    if (!guard) return pop(result);
    // The key shows whether the same entry is still on top afterwards. If the guard of key 5
    // pushes a page, key 6 is on top and nothing is popped, even when the guard answers true.
    const qint64 askedAbout = _entries.back().key;
    bool allowed = false;
    // Reached from QML key handlers: a failing guard keeps the route rather than escaping.
    try {
        allowed = guard();
    } catch (const std::exception& error) {
        qWarning().noquote() << "pop guard failed:" << error.what();
    } catch (...) {
        qWarning().noquote() << "pop guard failed";
    }
    // A guard that navigated by itself has already decided; never pop a route it was not asked about.
    if (!allowed || !canPop() || _entries.back().key != askedAbout) return false;
    return pop(result);
}

async::Future<QVariant> Navigator::replace(const Route& newRoute, PageModel model) {
    if (_entries.empty()) return refused("replace needs a current route");
    // replace() has no result to hand over, so the leaving route's future completes with an empty
    // QVariant; pushReplacement() passes the caller's result instead.
    return replaceAt(_entries.size() - 1, newRoute, QVariant(), std::move(model));
}

async::Future<QVariant> Navigator::replace(const Route& oldRoute, const Route& newRoute, PageModel model) {
    const auto index = indexOf(oldRoute);
    if (!index) return refused("replace needs a route that is on the stack");
    return replaceAt(*index, newRoute, QVariant(), std::move(model));
}

async::Future<QVariant> Navigator::pushReplacement(const Route& newRoute, const QVariant& result, PageModel model) {
    if (_entries.empty()) return refused("pushReplacement needs a current route");
    return replaceAt(_entries.size() - 1, newRoute, result, std::move(model));
}

async::Future<QVariant> Navigator::replaceAt(size_t index, const Route& newRoute, const QVariant& result,
                                             PageModel model) {
    // The route being replaced is still on the stack here, so replacing a route with itself is
    // refused too.
    if (!canInsert(newRoute)) return refused("replace needs a valid route that is not on the stack");
    Entry entry = makeEntry(newRoute, std::move(model));
    auto future = entry.completer.future();
    // The new entry takes the old one's position, so the routes above and below stay where they
    // are. `entry` holds the old one from here on, which is why it is renamed `leaving`.
    std::swap(_entries[index], entry);
    Entry& leaving = entry;
    leaving.completer.complete(result);
    announceStack();
    notify([newRoute, oldRoute = leaving.route](RouteObserver& observer) { observer.didReplace(newRoute, oldRoute); });
    return future;
}

// Stops when the predicate accepts the top route or canPop() refuses. It uses pop() and not
// maybePop(), so pop guards are not asked.
void Navigator::popUntil(const RoutePredicate& predicate) {
    while (canPop() && !predicate(_entries.back().route)) pop();
}

bool Navigator::removeRoute(const Route& route) {
    const auto index = indexOf(route);
    // The last remaining route is refused, so removing routes one by one cannot empty the stack.
    if (!index || _entries.size() == 1) return false;
    const std::optional<Route> below = routeBelow(routes(), *index);
    Entry leaving = takeAt(*index);
    leaving.completer.complete(QVariant());
    announceStack();
    notify([route = leaving.route, below](RouteObserver& observer) { observer.didRemove(route, pointerTo(below)); });
    return true;
}

void Navigator::setPopGuard(const Route& route, PopGuard guard) {
    // Does nothing for a route that is not on the stack. The guard is stored in the entry and goes
    // when the entry does.
    if (const auto index = indexOf(route)) _entries[*index].guard = std::move(guard);
}

void Navigator::setPageFailureHandler(const Route& route, PageFailureHandler handler) {
    if (const auto index = indexOf(route)) _entries[*index].onPageFailure = std::move(handler);
}

void Navigator::reportPageFailure(qint64 key, const QString& reason) {
    // Looked up by key and not by route: a late report about an entry that has left matches
    // nothing, even if the same route was pushed again since.
    const auto found =
        std::find_if(_entries.begin(), _entries.end(), [key](const Entry& entry) { return entry.key == key; });
    if (found == _entries.end()) return;
    // Route and handler are copied because removeRoute() erases the entry that `found` points to.
    const Route route = found->route;
    PageFailureHandler handler = found->onPageFailure;
    // A blank page the person cannot leave is the worst outcome: the route goes. The bottom one
    // has nothing beneath it to show instead.
    if (_entries.size() > 1) removeRoute(route);
    if (!handler) return;
    try {
        // Called after the removal, so a handler that navigates works on the stack without the
        // failed page, unless that page was the only one.
        handler(reason);
    } catch (const std::exception& error) {
        qWarning().noquote() << "navigation: the failure handler of" << route.name() << "failed:" << error.what();
    }
}

bool Navigator::isCurrent(const Route& route) const {
    return route.isValid() && !_entries.empty() && _entries.back().route == route;
}

bool Navigator::contains(const Route& route) const {
    return indexOf(route).has_value();
}

std::optional<Route> Navigator::current() const {
    if (_entries.empty()) return std::nullopt;
    return _entries.back().route;
}

std::vector<Route> Navigator::routes() const {
    std::vector<Route> result;
    result.reserve(_entries.size());
    for (const Entry& entry : _entries) result.push_back(entry.route);
    return result;
}

QString Navigator::currentName() const {
    return _entries.empty() ? QString() : _entries.back().route.name();
}

void Navigator::addObserver(RouteObserver* observer) {
    // Null is ignored and a second registration has no effect, so an observer hears each event
    // once. Only the pointer is kept: an observer must be removed before it is destroyed.
    if (observer != nullptr && std::find(_observers.begin(), _observers.end(), observer) == _observers.end()) {
        _observers.push_back(observer);
    }
}

void Navigator::removeObserver(RouteObserver* observer) {
    _observers.erase(std::remove(_observers.begin(), _observers.end(), observer), _observers.end());
}

std::vector<Navigator::StackEntry> Navigator::entries() const {
    std::vector<StackEntry> list;
    list.reserve(_entries.size());
    for (const Entry& entry : _entries) list.push_back({entry.key, entry.route, entry.model});
    return list;
}

bool Navigator::containsKey(qint64 key) const {
    return std::any_of(_entries.begin(), _entries.end(), [key](const Entry& entry) { return entry.key == key; });
}

std::optional<size_t> Navigator::indexOf(const Route& route) const {
    // An invalid route is never found, so callers treat it like one that is not on the stack.
    if (!route.isValid()) return std::nullopt;
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].route == route) return i;
    }
    return std::nullopt;
}

bool Navigator::canInsert(const Route& route) const {
    return route.isValid() && !contains(route);
}

Navigator::Entry Navigator::makeEntry(const Route& route, PageModel model) {
    // The counter only goes up, so the first entry gets its first increment and a key is not given
    // out again after its entry leaves.
    return Entry{route, ++_lastKey, {}, {}, std::move(model), {}};
}

Navigator::Entry Navigator::takeAt(size_t index) {
    // Moved out with its completer, so the caller can still complete the future once the slot is
    // gone.
    Entry entry = std::move(_entries[index]);
    _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(index));
    return entry;
}

void Navigator::announceStack() {
    emit stackChanged();
    _changes.publish();
}

void Navigator::notify(std::function<void(RouteObserver&)> event) {
    _pendingEvents.push_back(std::move(event));
    // An observer that navigates comes back in here; its event waits in the queue and the
    // outermost call delivers it. If the first of two observers pushes during didPop, the second
    // still gets didPop before either gets didPush.
    if (_notifying) return;
    _notifying = true;
    while (!_pendingEvents.empty()) {
        const auto next = std::move(_pendingEvents.front());
        _pendingEvents.pop_front();
        // The round walks a copy because a callback may add or remove observers, which would
        // invalidate the iteration. One added during a round hears from the next event on.
        const std::vector<RouteObserver*> observers = _observers;
        for (RouteObserver* observer : observers) {
            // An observer removed by an earlier one in this round is not called any more.
            if (std::find(_observers.begin(), _observers.end(), observer) == _observers.end()) continue;
            try {
                next(*observer);
            } catch (const std::exception& error) {
                qWarning().noquote() << "route observer failed:" << error.what();
            } catch (...) {
                qWarning().noquote() << "route observer failed";
            }
        }
    }
    _notifying = false;
}

}  // namespace trivalo::navigation
