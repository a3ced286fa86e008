#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class QQmlComponent;
class QQuickItem;

namespace trivalo::navigation {

class Navigator;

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

public:
    explicit NavigatorStackHost(QObject* parent = nullptr);
    ~NavigatorStackHost() override;

    Navigator* navigator() const { return _navigator; }
    void setNavigator(Navigator* navigator);
    QQmlComponent* pageComponent() const { return _pageComponent; }
    void setPageComponent(QQmlComponent* component);
    bool animated() const { return _animated; }
    void setAnimated(bool animated);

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
    };

    static void deletePage(Page& page);

    void sync();
    void syncOnce();
    QQuickItem* pageFor(qint64 key);
    void show(qint64 key);
    void dropIfGone(qint64 key);

    QPointer<Navigator> _navigator;
    QMetaObject::Connection _stackConnection;
    QPointer<QQmlComponent> _pageComponent;
    bool _animated = true;
    bool _complete = false;
    bool _syncing = false;
    bool _dirty = false;
    std::vector<qint64> _shown;
    QHash<qint64, Page> _pages;
};

}  // namespace trivalo::navigation
