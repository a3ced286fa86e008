/*
 * Opens the address-book sync page and ties it to the session signed in at that moment.
 * openContactSync() builds the model with two callbacks, one reading the current identity and one
 * removing the route, then waits until the page is gone. The model keeps the first identity it
 * reads and compares later reads with it.
 */
#include "features/contacts/presentation/contact_sync_page.h"

#include "core/navigation/navigator.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/contacts/presentation/contact_page_route.h"

#include <QPointer>
#include <QVariant>

namespace trivalo::contacts {

ContactSyncPageModel::ContactSyncPageModel(SessionIdentity sessionIdentity, std::function<void()> close,
                                           QObject* parent)
    : QObject(parent), _sessionIdentity(std::move(sessionIdentity)), _close(std::move(close)) {
    _identity = _sessionIdentity ? _sessionIdentity() : std::nullopt;
    _sessionMatches = _identity.has_value();
    _changes.start();
}

void ContactSyncPageModel::sessionMayHaveChanged() {
    // Without the check on _identity, a page opened signed out would match again while signed out,
    // as two empty optionals are equal.
    _sessionMatches = _identity && _sessionIdentity && _sessionIdentity() == _identity;
    _changes.publish();
}

void ContactSyncPageModel::back() {
    if (_close) _close();
}

QCoro::Task<void> openContactSync(state::ProviderContainer& container, navigation::Navigator& navigator) {
    // The session scope is read from the outermost container, whichever nested one the caller
    // passes.
    state::ProviderContainer* process = &container;
    while (process->parent()) process = process->parent();
    const std::shared_ptr<auth::SessionScope> scope = process->read(auth::sessionScopeProvider);
    // The page's callback holds the scope weakly, so an open page does not keep a closed session
    // alive; once it is gone the identity reads as none.
    const std::weak_ptr<auth::SessionScope> session = scope;

    QPointer<navigation::Navigator> host(&navigator);
    // The route needs the model and the model's close callback needs the route, so an empty shared
    // route is made first and filled in below.
    auto route = std::make_shared<navigation::Route>();
    auto model = std::make_unique<ContactSyncPageModel>(
        [session]() -> std::optional<auth::AuthenticatedSessionIdentity> {
            const std::shared_ptr<auth::SessionScope> open = session.lock();
            return open ? open->identity() : std::nullopt;
        },
        [host, route] {
            if (host && route->isValid()) host->removeRoute(*route);
        });
    ContactSyncPageModel* raw = model.get();
    if (scope) followSessionScope(*scope, raw);
    *route = contactPageRoute(QStringLiteral("contact-sync"), "ContactSyncPage.qml", raw);
    QCoro::Task<void> shown = showContactPage(host, *route, std::move(model));
    co_await std::move(shown);
}

}  // namespace trivalo::contacts
