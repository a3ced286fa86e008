/*
 * Builds the routes of the contact screens, shows them and takes them away again.
 */
#include "features/contacts/presentation/contact_page_route.h"

#include "core/navigation/navigator.h"

#include <QVariant>

namespace trivalo::contacts {

QUrl contactPage(const char* file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Contacts/") + QLatin1String(file));
}

// The route holds only a bare pointer to `model`; ownership travels separately, through
// `showContactPage`.
navigation::Route contactPageRoute(const QString& name, const char* file, QObject* model) {
    return navigation::Route(name, contactPage(file), {{QStringLiteral("model"), QVariant::fromValue(model)}});
}

void takeAway(navigation::Navigator& navigator, const navigation::Route& route) {
    // A pop takes whatever is on top, so it is used only while that is `route`; otherwise it would
    // close a later page instead.
    if (navigator.isCurrent(route))
        navigator.pop();
    else
        navigator.removeRoute(route);
}

// The parameters are taken by value because the coroutine still needs them after its caller's
// arguments are gone.
QCoro::Task<void> showContactPage(QPointer<navigation::Navigator> navigator, navigation::Route route,
                                  std::unique_ptr<QObject> model) {
    std::shared_ptr<QObject> shared = navigation::sharePageModel(std::move(model));
    if (navigator) {
        try {
            const async::Future<QVariant> shown = navigator->push(route, shared);
            co_await shown;
        } catch (...) {
            // A push the navigator refused shows nothing.
        }
    }
}

}  // namespace trivalo::contacts
