/*
 * Builds routes, each with a fresh id that its copies then share, and works out where a route's
 * barrier begins.
 */
#include "core/navigation/route.h"

#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

namespace trivalo::navigation {
namespace {

Route::Id nextRouteId() {
    // The increment comes first, so ids start at 1 and 0 stays the mark of an invalid route; the
    // atomic keeps ids distinct across threads.
    static std::atomic<Route::Id> counter{0};
    return ++counter;
}

}  // namespace

Route::Route(QString name, QUrl component, QVariantMap arguments)
    : _id(nextRouteId()), _name(std::move(name)), _component(std::move(component)), _arguments(std::move(arguments)) {}

Route::Route(QString name, QUrl component, QVariantMap arguments, RoutePresentation presentation)
    : Route(std::move(name), std::move(component), std::move(arguments)) {
    _presentation = std::move(presentation);
}

double Route::barrierStart(double width, double height) const {
    // The negated test refuses a NaN width too, and a width above 0 keeps the clamp bounds below
    // in order.
    if (!_presentation.barrierStartInset || !(width > 0)) return 0;
    double inset = 0;
    // Asked from QML bindings: a failing inset leaves the barrier whole rather than escaping.
    try {
        inset = _presentation.barrierStartInset(width, height);
    } catch (const std::exception& error) {
        qWarning().noquote() << "barrier inset failed:" << error.what();
        return 0;
    } catch (...) {
        qWarning().noquote() << "barrier inset failed";
        return 0;
    }
    if (!std::isfinite(inset)) return 0;
    // At width 400, an inset of -20 gives 0 and one of 500 gives 400.
    return std::clamp(inset, 0.0, width);
}

}  // namespace trivalo::navigation
