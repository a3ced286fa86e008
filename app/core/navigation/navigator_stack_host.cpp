/*
 * Turns the navigator's entries into page items and into push, pop, replace and clear signals for
 * a view. A stack change, or a setter other than the animation one, leads to sync, which plans the
 * StackView's pages first, then the modal pages, and at the end sweeps out pages no longer needed.
 * _shown holds the keys last requested from the view, while _pages keeps the items and can hold
 * one longer, during its exit transition. Nothing is planned until componentComplete has run and a
 * page component is set.
 */
#include "core/navigation/navigator_stack_host.h"

#include "core/navigation/navigator.h"

#include "core/async/scheduler.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtDebug>

#include <algorithm>

namespace trivalo::navigation {
namespace {

// `count` must not exceed either size: std::equal gets no end for `b`, and nothing here checks it.
bool samePrefix(const std::vector<qint64>& a, const std::vector<qint64>& b, std::size_t count) {
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), b.begin());
}

}  // namespace

// With {1, 2} shown, {1, 2, 3} is a push, {1} a pop, {1, 3} a replace and {4, 5} a reset. Showing
// the first page and emptying the view also go through reset, since push needs something shown and
// pop needs something left.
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
    // Cut first, so that navigation set off by the deletions below cannot reach sync through
    // stackChanged on a host being destroyed.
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

void NavigatorStackHost::setModalPageComponent(QQmlComponent* component) {
    if (component == _modalPageComponent) return;
    _modalPageComponent = component;
    emit modalPageComponentChanged();
    sync();
}

void NavigatorStackHost::setModalLayer(QQuickItem* layer) {
    if (layer == _modalLayer) return;
    _modalLayer = layer;
    emit modalLayerChanged();
    sync();
}

double NavigatorStackHost::barrierStart(qint64 entryKey, double width, double height) const {
    if (!_navigator) return 0;
    for (const Navigator::StackEntry& entry : _navigator->entries()) {
        if (entry.key == entryKey) return entry.route.barrierStart(width, height);
    }
    return 0;
}

void NavigatorStackHost::barrierClicked(qint64 entryKey) {
    if (!_navigator) return;
    const std::vector<Navigator::StackEntry> entries = _navigator->entries();
    if (entries.empty() || entries.back().key != entryKey) return;
    if (!entries.back().route.presentation().barrierDismissible) return;
    _navigator->maybePop();
}

bool NavigatorStackHost::showsAsModal(const Navigator::StackEntry& entry, std::size_t index) const {
    // The bottom route has nothing to show through; without a layer every route is the view's.
    return index > 0 && !entry.route.isOpaque() && _modalPageComponent && _modalLayer;
}

// QML assigns the declared properties before this call. Waiting for it lets the first plan see the
// modal component and layer, without which a non-opaque route would be planned for the StackView.
void NavigatorStackHost::componentComplete() {
    _complete = true;
    sync();
}

void NavigatorStackHost::sync() {
    if (!_complete || !_pageComponent) return;
    // Making a page or emitting a request can run QML that navigates and lands here again. The
    // outer call picks up the flag and loops, so one plan is not carried out inside another.
    if (_syncing) {
        _dirty = true;
        return;
    }
    _syncing = true;
    do {
        _dirty = false;
        syncOnce();
        if (!_dirty) syncModals();
    } while (_dirty);
    _syncing = false;
    // The sweep waits until the stack has settled, and walks a copy of the keys because dropIfGone
    // erases from the hash.
    const QList<qint64> keys = _pages.keys();
    for (const qint64 key : keys) dropIfGone(key);
}

void NavigatorStackHost::syncOnce() {
    // Modal entries are left out, so pushing one over {1, 2} leaves the wanted keys at {1, 2} and
    // the view gets no request.
    std::vector<qint64> wanted;
    if (_navigator) {
        const std::vector<Navigator::StackEntry> entries = _navigator->entries();
        for (std::size_t at = 0; at < entries.size(); ++at) {
            if (!showsAsModal(entries[at], at)) wanted.push_back(entries[at].key);
        }
    }
    switch (planStackStep(_shown, wanted)) {
    case StackStep::none: return;
    case StackStep::push: {
        // The page is made before _shown changes, so a failure leaves _shown matching the view and
        // a later sync plans the step again.
        QQuickItem* page = pageFor(wanted.back());
        if (!page) return;
        show(wanted.back());
        emit pushRequested(page, _animated);
        return;
    }
    case StackStep::pop:
        // The page's inView stays true until the view reports it through pageRemoved, which keeps
        // the item alive through its exit transition.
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
        // All pages are made before the view is cleared, so one failure abandons the reset with
        // the old pages still in place.
        std::vector<QQuickItem*> pages;
        for (const qint64 key : wanted) {
            QQuickItem* page = pageFor(key);
            if (!page) return;
            pages.push_back(page);
        }
        _shown.clear();
        // The view may report its pages as removed during this signal, so show comes after it and
        // sets inView again for those that stay.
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
    QQuickItem* page = makePage(*_pageComponent, *entry, {});
    if (page != nullptr) _pages.insert(key, Page{page, false, entry->model, false});
    return page;
}

QQuickItem* NavigatorStackHost::modalPageFor(const Navigator::StackEntry& entry) {
    const auto found = _pages.constFind(entry.key);
    if (found != _pages.constEnd() && found->item) return found->modal ? found->item.data() : nullptr;
    const RoutePresentation& presentation = entry.route.presentation();
    QQuickItem* page = makePage(*_modalPageComponent, entry,
                                {{QStringLiteral("parent"), QVariant::fromValue<QObject*>(_modalLayer.data())},
                                 {QStringLiteral("barrierColor"), presentation.barrierColor},
                                 {QStringLiteral("barrierDismissible"), presentation.barrierDismissible}});
    if (page != nullptr) _pages.insert(entry.key, Page{page, false, entry.model, true});
    return page;
}

void NavigatorStackHost::pageFailed(qint64 entryKey, const QString& routeName, const QUrl& source) {
    const QString reason = source.toString();
    qWarning().noquote() << "route page could not be loaded:" << routeName << reason;
    // The task captures the navigator and not the host, so it does not depend on the host living
    // until the next turn; the weak pointer covers the navigator's own end.
    const QPointer<Navigator> navigator = _navigator;
    if (!navigator) return;
    async::postToNextTurn(navigator.data(), [navigator, entryKey, reason] {
        if (navigator) navigator->reportPageFailure(entryKey, reason);
    });
}

QQuickItem* NavigatorStackHost::makePage(QQmlComponent& component, const Navigator::StackEntry& entry,
                                         QVariantMap properties) {
    properties.insert(QStringLiteral("entryKey"), entry.key);
    properties.insert(QStringLiteral("routeName"), entry.route.name());
    properties.insert(QStringLiteral("routeComponent"), entry.route.component());
    properties.insert(QStringLiteral("routeArguments"), entry.route.arguments());
    properties.insert(QStringLiteral("stackHost"), QVariant::fromValue<QObject*>(this));
    // Initial properties are set before creation completes, so the page's bindings can use them
    // from the start. The component's own creation context keeps the ids of the file declaring it
    // in reach.
    QObject* created = component.createWithInitialProperties(properties, component.creationContext());
    auto* page = qobject_cast<QQuickItem*>(created);
    if (page == nullptr) {
        qWarning().noquote() << "route page could not be made:" << entry.route.name() << component.errorString();
        delete created;
        return nullptr;
    }
    // The host deletes its pages; the engine must not collect them.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

void NavigatorStackHost::syncModals() {
    std::vector<Navigator::StackEntry> entries;
    if (_navigator && _complete && _pageComponent) entries = _navigator->entries();
    // For opaque A, modal M1, opaque B, modal M2 this ends at 3: M1 at index 1 is hidden, M2 at
    // index 3 is shown.
    std::size_t firstShown = 0;
    for (std::size_t at = 0; at < entries.size(); ++at) {
        if (!showsAsModal(entries[at], at)) firstShown = at + 1;
    }
    QQuickItem* top = nullptr;
    for (std::size_t at = 0; at < entries.size(); ++at) {
        if (!showsAsModal(entries[at], at)) continue;
        // Made even while covered, so the page keeps its state until its route shows again.
        QQuickItem* page = modalPageFor(entries[at]);
        // A page that navigated while it was made: the caller plans again from the new stack.
        if (_dirty) return;
        if (page == nullptr) continue;
        const bool shown = at >= firstShown;
        page->setZ(double(at));
        page->setVisible(shown);
        if (shown && at + 1 == entries.size()) top = page;
    }
    // Focus moves only when the top modal changes, so a later sync does not pull it away from a
    // field within the same page.
    if (top != nullptr && top != _focusedModal) top->forceActiveFocus();
    _focusedModal = top;
    const bool onTop = top != nullptr;
    if (onTop != _modalOnTop) {
        _modalOnTop = onTop;
        emit modalOnTopChanged();
    }
}

// Callers run pageFor first; for an unknown key operator[] would add a record without an item.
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
    // A record out of view whose item is already destroyed is erased even while its entry is on
    // the stack.
    if (_navigator && _navigator->containsKey(key) && found->item) return;
    deletePage(*found);
    _pages.erase(found);
}

void NavigatorStackHost::deletePage(Page& page) {
    if (!page.item) return;
    // No exit transition for a modal page: it goes from the frame at once.
    if (page.modal) page.item->setVisible(false);
    // The page's bindings read the model until the item is gone; its share drops only then (and
    // sharePageModel defers the deletion past the rest of the page's teardown).
    if (page.model) {
        // The share moves into the connection, so it survives the caller erasing the record while
        // deleteLater is still pending.
        QObject::connect(page.item, &QObject::destroyed, [model = std::move(page.model)]() mutable { model.reset(); });
    }
    page.item->deleteLater();
}

}  // namespace trivalo::navigation
