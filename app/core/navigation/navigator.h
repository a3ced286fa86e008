#pragma once

#include "core/async/completer.h"
#include "core/models/property_changes.h"
#include "core/navigation/route.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::navigation {

class RouteObserver;

// A stack of routes. Each push hands back a future that completes with the result of the pop
// that removes that route, or with an empty QVariant when the route leaves any other way
// (replaced, removed, popped by popUntil, navigator destroyed). The bottom route is never
// popped: pop and maybePop refuse, removeRoute refuses to empty the stack.
//
// Futures complete as microtasks, so code awaiting a result never runs inside the navigation
// call that produced it. The QML host (NavigatorStackHost) follows `stackChanged` and reads
// `entries()`.
//
// A route may come with the object its page binds to (`PageModel`, see sharePageModel). The entry
// keeps it while the route is on the stack and the host's page keeps it until the page item is
// deleted, so a page on its way out never reads a deleted model; without a host it goes when
// the route leaves (or at once when the navigator refuses the route).
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a Navigator comes from C++")
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY canPopChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY currentNameChanged)

public:
    using RoutePredicate = std::function<bool(const Route& route)>;
    // Asked by maybePop (back gesture, Escape) before the current route leaves; false keeps it.
    // A screen with unsaved input answers false and asks the person itself.
    using PopGuard = std::function<bool()>;
    // Told that the route's page could not be made (its file or a module it imports failed to
    // load), after the route has left the stack. A route stands for something under way (a call,
    // a sign-in step): its owner ends or cancels that and tells the person, since no page will.
    using PageFailureHandler = std::function<void(const QString& reason)>;
    using PageModel = std::shared_ptr<QObject>;

    // One stay of a route on the stack. `key` is unique per stay, so a route pushed again after
    // leaving never reuses the page of its earlier stay.
    struct StackEntry {
        qint64 key = 0;
        Route route;
        PageModel model;
    };

    explicit Navigator(QObject* parent = nullptr);
    // Completes every waiting future with an empty result. Observers are not told.
    ~Navigator() override;

    // Misuse (an invalid route, a route already on the stack) gives a future failed with
    // async::StateError and leaves the stack as it was.
    async::Future<QVariant> push(const Route& route, PageModel model = {});

    // Removes the current route, completing its future with `result`. False on the bottom route.
    Q_INVOKABLE bool pop(const QVariant& result = QVariant());
    // pop, unless the current route is the bottom one or its guard says no.
    Q_INVOKABLE bool maybePop(const QVariant& result = QVariant());
    bool canPop() const { return _entries.size() > 1; }

    // Puts `newRoute` where the current route is; the old route's future completes empty.
    async::Future<QVariant> replace(const Route& newRoute, PageModel model = {});
    // Puts `newRoute` where `oldRoute` is, anywhere in the stack.
    async::Future<QVariant> replace(const Route& oldRoute, const Route& newRoute, PageModel model = {});
    // Like replace, but the current route's future completes with `result`.
    async::Future<QVariant> pushReplacement(const Route& newRoute, const QVariant& result = QVariant(),
                                            PageModel model = {});

    // Pops (with empty results) until `predicate` accepts the current route or only the bottom
    // route is left.
    void popUntil(const RoutePredicate& predicate);
    // Removes `route` from wherever it is; its future completes empty. False when it is not on
    // the stack or is the only route.
    bool removeRoute(const Route& route);

    void setPopGuard(const Route& route, PopGuard guard);
    void setPageFailureHandler(const Route& route, PageFailureHandler handler);

    // The host could not make the page of entry `key`: the route leaves as if removed (its future
    // completes empty, observers hear a removal; the bottom route stays, having nothing to show
    // instead) and then its failure handler runs. An entry no longer on the stack is ignored.
    void reportPageFailure(qint64 key, const QString& reason);

    bool isCurrent(const Route& route) const;
    bool contains(const Route& route) const;
    std::optional<Route> current() const;
    std::vector<Route> routes() const;  // bottom first
    int depth() const { return static_cast<int>(_entries.size()); }
    QString currentName() const;

    // Not owned; an observer must be removed before it is destroyed.
    void addObserver(RouteObserver* observer);
    void removeObserver(RouteObserver* observer);

    // For the QML host, bottom first.
    std::vector<StackEntry> entries() const;
    bool containsKey(qint64 key) const;

signals:
    void stackChanged();
    void depthChanged();
    void canPopChanged();
    void currentNameChanged();

private:
    struct Entry {
        Route route;
        qint64 key = 0;
        async::Completer<QVariant> completer;
        PopGuard guard;
        PageModel model;
        PageFailureHandler onPageFailure;
    };

    std::optional<size_t> indexOf(const Route& route) const;
    bool canInsert(const Route& route) const;
    Entry makeEntry(const Route& route, PageModel model);
    // Replaces the entry at `index`; the leaving route's future completes with `result`.
    async::Future<QVariant> replaceAt(size_t index, const Route& newRoute, const QVariant& result, PageModel model);
    Entry takeAt(size_t index);
    void announceStack();

    // Observer calls are queued so that navigation done inside a callback is reported after the
    // event being delivered, keeping every observer's view of the history in the same order.
    void notify(std::function<void(RouteObserver&)> event);

    std::vector<Entry> _entries;
    std::vector<RouteObserver*> _observers;
    std::deque<std::function<void(RouteObserver&)>> _pendingEvents;
    bool _notifying = false;
    qint64 _lastKey = 0;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::navigation
