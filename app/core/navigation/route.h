#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

namespace trivalo::navigation {

// How a route covers what lies below it. An opaque route hides the routes below; a non-opaque
// one is drawn over the route below it (which stays visible and, where nothing of the route
// covers it, usable), with a barrier between the two that takes the clicks meant for the route
// below.
struct RoutePresentation {
    bool opaque = true;
    // Transparent (the default) dims nothing; the barrier still takes the clicks.
    QColor barrierColor = QColor(Qt::transparent);
    // A click on the barrier asks the navigator to pop (maybePop, so the route's guard decides).
    bool barrierDismissible = false;
    // How far from the start edge the barrier begins, for the route's width and height; none
    // begins it at the edge. What is left uncovered at the start belongs to the route below.
    std::function<double(double width, double height)> barrierStartInset;
};

// One screen on a navigator's stack. Copies share the identity, so a copy kept by the caller can
// later name the same entry (removeRoute, isCurrent); two routes built separately never compare
// equal even with the same name and arguments.
class Route {
public:
    using Id = std::int64_t;

    Route() = default;
    // `component` is the QML file the navigator host instantiates; `arguments` become its
    // initial properties.
    Route(QString name, QUrl component, QVariantMap arguments = {});
    Route(QString name, QUrl component, QVariantMap arguments, RoutePresentation presentation);

    Id id() const { return _id; }
    bool isValid() const { return _id != 0; }
    const QString& name() const { return _name; }
    const QUrl& component() const { return _component; }
    const QVariantMap& arguments() const { return _arguments; }
    const RoutePresentation& presentation() const { return _presentation; }
    bool isOpaque() const { return _presentation.opaque; }
    // The barrier's start inset for a route of this size, kept within 0..width (a missing or
    // failing inset function, or a result that is not a number, gives 0).
    double barrierStart(double width, double height) const;

    friend bool operator==(const Route& a, const Route& b) { return a._id == b._id; }

private:
    Id _id = 0;
    QString _name;
    QUrl _component;
    QVariantMap _arguments;
    RoutePresentation _presentation;
};

// Shares `model` (a page's view-model) out for Navigator::push and replace. The navigator's entry
// and the host's page each keep a share, so the model outlives both the route's stay and its
// page's exit transition. The last share lets it go with deleteLater: that share may drop while
// the page's own bindings are still being torn down.
template <class Model>
std::shared_ptr<Model> sharePageModel(std::unique_ptr<Model> model) {
    return std::shared_ptr<Model>(model.release(), [](Model* object) {
        if (object != nullptr) object->deleteLater();
    });
}

}  // namespace trivalo::navigation
