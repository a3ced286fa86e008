/*
 * Runs both directions of the password-protected copy through one coroutine, told apart by a flag,
 * which checks the owner and the controller before handing the work to the controller's
 * portableSnapshot. The provider supplies both from the session state.
 */
#include "features/conversations/application/portable_history.h"

#include "core/async/async_errors.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_providers.h"
#include "trivalo_local_history/sqlite_database.h"

namespace trivalo::conversations {

QCoro::Task<void> PortableHistory::writeBackup(QString filePath, QString password) {
    return run(std::move(filePath), std::move(password), false);
}

QCoro::Task<void> PortableHistory::restoreBackup(QString filePath, QString password) {
    return run(std::move(filePath), std::move(password), true);
}

QCoro::Task<void> PortableHistory::run(QString filePath, QString password, bool restore) {
    // Comes before the checks, so the password is wiped when one of them throws as well as after
    // the copying.
    const history::TextWiper wipePassword(password);
    // Tested before the controller, so a signed-out user gets this error even where there is no
    // local history.
    if (!_owner) throw async::StateError(QStringLiteral("authenticated_history_required"));
    // The QPointer is null both when no controller was given and when it has been destroyed since.
    if (!_controller) throw LocalHistorySessionException(QStringLiteral("history_unavailable"));
    auto copying = _controller->portableSnapshot(*_owner, std::move(filePath), password, restore);
    co_await copying;
}

const state::Provider<std::shared_ptr<PortableHistory>> portableHistoryProvider{
    [](state::Ref& ref) {
        const auth::AuthState authState = ref.watch(auth::sessionAuthStateProvider);
        std::optional<PortableHistory::Owner> owner;
        // An identity alone is not enough: the state must also be authenticated, or the object is
        // built without an owner.
        if (const auto identity = authState.sessionIdentity(); identity && authState.isAuthenticated()) {
            owner = PortableHistory::Owner{identity->userId, identity->generation};
        }
        // Without a local history (the local configuration) no controller is made for it.
        QPointer<LocalHistoryController> controller;
        if (ref.watch(auth::localHistoryEnabledProvider)) controller = &ref.watch(localHistoryControllerProvider.controller);
        return std::make_shared<PortableHistory>(controller, owner);
    },
    {.name = QStringLiteral("portableHistory")}};

}  // namespace trivalo::conversations
