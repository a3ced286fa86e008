/*
 * Sizes a marker item around its child and tells views whether such a marker encloses them. Child
 * and width changes only request a polish, and updatePolish then measures and places in one pass.
 * The attached object finds its answer by walking up the parents, and walks again when a parent
 * link it watches changes.
 */
#include "features/calls/presentation/controls/windows_call_toolbar.h"

#include <algorithm>

namespace trivalo::calls {

WindowsCallToolbar::WindowsCallToolbar(QQuickItem* parent) : QQuickItem(parent) {}

WindowsCallToolbarAttached* WindowsCallToolbar::qmlAttachedProperties(QObject* object) {
    return new WindowsCallToolbarAttached(object);
}

// A one-time answer without change notification; a null item gives false.
bool WindowsCallToolbar::contains(const QQuickItem* item) {
    for (const QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (qobject_cast<const WindowsCallToolbar*>(up)) return true;
    }
    return false;
}

void WindowsCallToolbar::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemChildAddedChange) follow(value.item);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) polish();
    QQuickItem::itemChange(change, value);
}

void WindowsCallToolbar::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height is left out because the child's height comes from its own implicit height, not from
    // the marker's.
    if (newGeometry.width() != oldGeometry.width()) polish();
}

void WindowsCallToolbar::follow(QQuickItem* child) {
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
}

void WindowsCallToolbar::updatePolish() {
    qreal implicitW = 0;
    qreal implicitH = 0;
    for (QQuickItem* child : childItems()) {
        implicitW = std::max(implicitW, child->implicitWidth());
        implicitH = std::max(implicitH, child->implicitHeight());
    }
    // Set before the children are sized: a marker without an explicit width takes this implicit
    // width, and width() below reads it.
    setImplicitSize(implicitW, implicitH);
    // The child takes the marker's width: the strip inside measures what it may fill.
    for (QQuickItem* child : childItems()) {
        child->setPosition({0, 0});
        child->setSize({width(), child->implicitHeight()});
    }
}

WindowsCallToolbarAttached::WindowsCallToolbarAttached(QObject* object)
    : QObject(object), _item(qobject_cast<QQuickItem*>(object)) {
    evaluate();
}

void WindowsCallToolbarAttached::evaluate() {
    // The old chain is dropped first, or each move would add a second set of connections to
    // ancestors that stayed.
    for (const auto& connection : _watched) disconnect(connection);
    _watched.clear();
    bool inside = false;
    for (QQuickItem* up = _item; up; up = up->parentItem()) {
        if (up != _item && qobject_cast<WindowsCallToolbar*>(up)) {
            inside = true;
            // The walk ends at the nearest toolbar, since moves above it cannot change the answer.
            // An object that is not an item never enters the loop and stays outside.
            break;
        }
        // A view moved under (or out of) a toolbar reads again.
        _watched.push_back(connect(up, &QQuickItem::parentChanged, this, &WindowsCallToolbarAttached::evaluate));
    }
    if (inside == _inside) return;
    _inside = inside;
    emit insideChanged();
}

}  // namespace trivalo::calls
