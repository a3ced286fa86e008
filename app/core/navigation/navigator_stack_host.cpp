#include "core/navigation/navigator_stack_host.h"

#include "core/navigation/navigator.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtDebug>

#include <algorithm>

namespace trivalo::navigation {
namespace {

bool samePrefix(const std::vector<qint64>& a, const std::vector<qint64>& b, std::size_t count) {
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), b.begin());
}

}  // namespace

StackStep planStackStep(const std::vector<qint64>& shown, const std::vector<qint64>& wanted) {
    const std::size_t m = shown.size();
    const std::size_t n = wanted.size();
    if (n == m && samePrefix(wanted, shown, n)) return StackStep::none;
    if (m > 0 && n == m + 1 && samePrefix(wanted, shown, m)) return StackStep::push;
    if (n > 0 && m == n + 1 && samePrefix(wanted, shown, n)) return StackStep::pop;
    if (n > 0 && n == m && samePrefix(wanted, shown, n - 1)) return StackStep::replace;
    return StackStep::reset;
}

NavigatorStackHost::NavigatorStackHost(QObject* parent) : QObject(parent) {}

NavigatorStackHost::~NavigatorStackHost() {
    QObject::disconnect(_stackConnection);
    // Deferred: the view may still hold the pages while it is torn down around this object.
    for (Page& page : _pages) deletePage(page);
}

void NavigatorStackHost::setNavigator(Navigator* navigator) {
    if (navigator == _navigator) return;
    QObject::disconnect(_stackConnection);
    _navigator = navigator;
    if (navigator) _stackConnection = connect(navigator, &Navigator::stackChanged, this, &NavigatorStackHost::sync);
    emit navigatorChanged();
    sync();
}

void NavigatorStackHost::setPageComponent(QQmlComponent* component) {
    if (component == _pageComponent) return;
    _pageComponent = component;
    emit pageComponentChanged();
    sync();
}

void NavigatorStackHost::setAnimated(bool animated) {
    if (animated == _animated) return;
    _animated = animated;
    emit animatedChanged();
}

void NavigatorStackHost::componentComplete() {
    _complete = true;
    sync();
}

void NavigatorStackHost::sync() {
    if (!_complete || !_pageComponent) return;
    if (_syncing) {
        _dirty = true;
        return;
    }
    _syncing = true;
    do {
        _dirty = false;
        syncOnce();
    } while (_dirty);
    _syncing = false;
    const QList<qint64> keys = _pages.keys();
    for (const qint64 key : keys) dropIfGone(key);
}

void NavigatorStackHost::syncOnce() {
    std::vector<qint64> wanted;
    if (_navigator) {
        for (const Navigator::StackEntry& entry : _navigator->entries()) wanted.push_back(entry.key);
    }
    switch (planStackStep(_shown, wanted)) {
    case StackStep::none: return;
    case StackStep::push: {
        QQuickItem* page = pageFor(wanted.back());
        if (!page) return;
        show(wanted.back());
        emit pushRequested(page, _animated);
        return;
    }
    case StackStep::pop:
        _shown.pop_back();
        emit popRequested(_animated);
        return;
    case StackStep::replace: {
        QQuickItem* page = pageFor(wanted.back());
        if (!page) return;
        _shown.pop_back();
        show(wanted.back());
        emit replaceRequested(page, _animated);
        return;
    }
    case StackStep::reset: {
        std::vector<QQuickItem*> pages;
        for (const qint64 key : wanted) {
            QQuickItem* page = pageFor(key);
            if (!page) return;
            pages.push_back(page);
        }
        _shown.clear();
        emit clearRequested();
        for (std::size_t at = 0; at < wanted.size(); ++at) {
            show(wanted[at]);
            emit pushRequested(pages[at], false);
        }
        return;
    }
    }
}

QQuickItem* NavigatorStackHost::pageFor(qint64 key) {
    const auto found = _pages.constFind(key);
    if (found != _pages.constEnd() && found->item) return found->item;
    std::optional<Navigator::StackEntry> entry;
    for (const Navigator::StackEntry& candidate : _navigator->entries()) {
        if (candidate.key == key) entry = candidate;
    }
    if (!entry) return nullptr;
    const QVariantMap properties{{QStringLiteral("entryKey"), key},
                                 {QStringLiteral("routeName"), entry->route.name()},
                                 {QStringLiteral("routeComponent"), entry->route.component()},
                                 {QStringLiteral("routeArguments"), entry->route.arguments()},
                                 {QStringLiteral("stackHost"), QVariant::fromValue<QObject*>(this)}};
    QObject* created = _pageComponent->createWithInitialProperties(properties, _pageComponent->creationContext());
    auto* page = qobject_cast<QQuickItem*>(created);
    if (page == nullptr) {
        qWarning().noquote() << "route page could not be made:" << entry->route.name() << _pageComponent->errorString();
        delete created;
        return nullptr;
    }
    // The host deletes its pages; the engine must not collect them.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    _pages.insert(key, Page{page, false, entry->model});
    return page;
}

void NavigatorStackHost::show(qint64 key) {
    _shown.push_back(key);
    _pages[key].inView = true;
}

void NavigatorStackHost::pageRemoved(QQuickItem* page) {
    for (auto it = _pages.begin(); it != _pages.end(); ++it) {
        if (it->item != page) continue;
        it->inView = false;
        // A page pulled out while the host is planning may be shown again in the same pass.
        if (!_syncing) dropIfGone(it.key());
        return;
    }
}

void NavigatorStackHost::dropIfGone(qint64 key) {
    const auto found = _pages.find(key);
    if (found == _pages.end() || found->inView) return;
    if (_navigator && _navigator->containsKey(key) && found->item) return;
    deletePage(*found);
    _pages.erase(found);
}

void NavigatorStackHost::deletePage(Page& page) {
    if (!page.item) return;
    // The page's bindings read the model until the item is gone; its share drops only then (and
    // sharePageModel defers the deletion past the rest of the page's teardown).
    if (page.model) {
        QObject::connect(page.item, &QObject::destroyed, [model = std::move(page.model)]() mutable { model.reset(); });
    }
    page.item->deleteLater();
}

}  // namespace trivalo::navigation
