#include "core/navigation/route.h"

#include <atomic>

namespace trivalo::navigation {
namespace {

Route::Id nextRouteId() {
    static std::atomic<Route::Id> counter{0};
    return ++counter;
}

}  // namespace

Route::Route(QString name, QUrl component, QVariantMap arguments)
    : _id(nextRouteId()), _name(std::move(name)), _component(std::move(component)), _arguments(std::move(arguments)) {}

}  // namespace trivalo::navigation
