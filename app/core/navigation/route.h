#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <memory>

namespace trivalo::navigation {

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

    Id id() const { return _id; }
    bool isValid() const { return _id != 0; }
    const QString& name() const { return _name; }
    const QUrl& component() const { return _component; }
    const QVariantMap& arguments() const { return _arguments; }

    friend bool operator==(const Route& a, const Route& b) { return a._id == b._id; }

private:
    Id _id = 0;
    QString _name;
    QUrl _component;
    QVariantMap _arguments;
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
