#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace trivalo::calls {

class WindowsCallToolbarAttached;

// The marker around the Windows call controls: a call action dock inside it lays its actions out
// as the Windows strip and each call action draws as a tile. It holds one child, which takes the
// marker's width; the marker is as high as that child wants to be.
// Views ask `WindowsCallToolbar.inside` (an attached property) whether a marker encloses them.
class WindowsCallToolbar : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(trivalo::calls::WindowsCallToolbarAttached)

public:
    explicit WindowsCallToolbar(QQuickItem* parent = nullptr);

    static WindowsCallToolbarAttached* qmlAttachedProperties(QObject* object);
    // True when a WindowsCallToolbar encloses `item` (the item itself does not count).
    static bool contains(const QQuickItem* item);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    void follow(QQuickItem* child);
};

class WindowsCallToolbarAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool inside READ inside NOTIFY insideChanged)

public:
    explicit WindowsCallToolbarAttached(QObject* object);
    bool inside() const { return _inside; }

signals:
    void insideChanged();

private:
    // Re-reads the ancestors, and follows each one's parent changes.
    void evaluate();

    QPointer<QQuickItem> _item;
    bool _inside = false;
    std::vector<QMetaObject::Connection> _watched;
};

}  // namespace trivalo::calls
