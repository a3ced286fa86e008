#pragma once

#include "core/navigation/navigator.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class QQmlComponent;
class QQuickItem;

namespace trivalo::navigation {

// How a view showing `shown` (entry keys, bottom first) becomes one showing `wanted`: nothing,
// the push of wanted's top, a pop, the replacement of the top, or else a reset (clear, then
// every page again, at once).
enum class StackStep { none, push, pop, replace, reset };
StackStep planStackStep(const std::vector<qint64>& shown, const std::vector<qint64>& wanted);

// The decisions of the QML navigator host: it keeps one page per navigator entry and tells the
// StackView what to do after every change of the navigator; NavigatorHost.qml only performs the
// requests, synchronously, in the order they come. A single push, pop or replacement of the top
// is animated when `animated`; any other change is a reset. A page that navigates while it is
// being made only marks the view out of date, and the host plans again until the view matches.
//
// A non-opaque route (RoutePresentation) is not given to the StackView: its page is made from
// `modalPageComponent`, as a child of `modalLayer` (an item over the StackView), and is shown
// while no opaque route lies above it, so the StackView's top page stays visible beneath it. A
// modal page gets the route's `barrierColor` and `barrierDismissible` besides the properties
// below, and asks barrierStart() for its barrier's inset. It leaves as soon as its route does.
//
// Pages are made from `pageComponent` with `entryKey`, `routeName`, `routeComponent` (the
// route's QML file), `routeArguments` (its initial properties) and `stackHost` (this host). A page lives while its entry is on
// the navigator or while the view still holds it (an exit transition runs): the view reports
// every page it let go of through pageRemoved(). The page keeps its entry's page model until
// the page item itself is deleted.
class NavigatorStackHost : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(trivalo::navigation::Navigator* navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(QQmlComponent* pageComponent READ pageComponent WRITE setPageComponent NOTIFY pageComponentChanged)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
    Q_PROPERTY(QQmlComponent* modalPageComponent READ modalPageComponent WRITE setModalPageComponent NOTIFY
                   modalPageComponentChanged)
    Q_PROPERTY(QQuickItem* modalLayer READ modalLayer WRITE setModalLayer NOTIFY modalLayerChanged)
    // A non-opaque route is the navigator's current one: its page, not the StackView's, has the keys.
    Q_PROPERTY(bool modalOnTop READ modalOnTop NOTIFY modalOnTopChanged)

public:
    explicit NavigatorStackHost(QObject* parent = nullptr);
    ~NavigatorStackHost() override;

    Navigator* navigator() const { return _navigator; }
    void setNavigator(Navigator* navigator);
    QQmlComponent* pageComponent() const { return _pageComponent; }
    void setPageComponent(QQmlComponent* component);
    bool animated() const { return _animated; }
    void setAnimated(bool animated);
    QQmlComponent* modalPageComponent() const { return _modalPageComponent; }
    void setModalPageComponent(QQmlComponent* component);
    QQuickItem* modalLayer() const { return _modalLayer; }
    void setModalLayer(QQuickItem* layer);
    bool modalOnTop() const { return _modalOnTop; }

    // The barrier inset of the route of entry `entryKey` at this size (Route::barrierStart); 0
    // for an entry no longer on the navigator.
    Q_INVOKABLE double barrierStart(qint64 entryKey, double width, double height) const;
    // A click on the barrier of entry `entryKey`: pops (maybePop) only when that route is the
    // current one and its barrier is dismissible.
    Q_INVOKABLE void barrierClicked(qint64 entryKey);

    // The page of entry `entryKey` could not load its route's file (`source`). Logged, and the
    // navigator is told on the next turn (Navigator::reportPageFailure): the page is still being
    // made when its loader fails.
    Q_INVOKABLE void pageFailed(qint64 entryKey, const QString& routeName, const QUrl& source);

    // The view no longer holds `page` (its removal, with any exit transition, is over).
    Q_INVOKABLE void pageRemoved(QQuickItem* page);
    // Pages alive: on the navigator, or still leaving the view.
    int pageCount() const { return int(_pages.size()); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void navigatorChanged();
    void pageComponentChanged();
    void animatedChanged();
    void modalPageComponentChanged();
    void modalLayerChanged();
    void modalOnTopChanged();
    // Requests for the StackView, to be carried out before the handler returns.
    void pushRequested(QQuickItem* page, bool animated);
    void popRequested(bool animated);
    void replaceRequested(QQuickItem* page, bool animated);
    void clearRequested();

private:
    struct Page {
        QPointer<QQuickItem> item;
        bool inView = false;
        std::shared_ptr<QObject> model;
        bool modal = false;
    };

    static void deletePage(Page& page);

    void sync();
    void syncOnce();
    QQuickItem* pageFor(qint64 key);
    QQuickItem* modalPageFor(const Navigator::StackEntry& entry);
    QQuickItem* makePage(QQmlComponent& component, const Navigator::StackEntry& entry, QVariantMap properties);
    // Shows the non-opaque routes above the top opaque one, hides the others (and makes their pages).
    void syncModals();
    bool showsAsModal(const Navigator::StackEntry& entry, std::size_t index) const;
    void show(qint64 key);
    void dropIfGone(qint64 key);

    QPointer<Navigator> _navigator;
    QMetaObject::Connection _stackConnection;
    QPointer<QQmlComponent> _pageComponent;
    QPointer<QQmlComponent> _modalPageComponent;
    QPointer<QQuickItem> _modalLayer;
    bool _modalOnTop = false;
    QPointer<QQuickItem> _focusedModal;
    bool _animated = true;
    bool _complete = false;
    bool _syncing = false;
    bool _dirty = false;
    std::vector<qint64> _shown;
    QHash<qint64, Page> _pages;
};

}  // namespace trivalo::navigation
