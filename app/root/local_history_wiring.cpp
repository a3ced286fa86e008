/*
 * Supplies the root scope with overrides that connect the history controller and the auth state to
 * the session, gate, appearance and avatar providers. The gate sees the controller through a
 * handle that narrows its state changes to identity changes and forwards retry and synchronization
 * requests. The overrides watch their sources, so a change of sign-in, owner or controller reaches
 * the dependent values.
 */
#include "root/local_history_wiring.h"

#include "core/config/app_environment_providers.h"
#include "core/diagnostics/gui_stall_report.h"
#include "core/session/session_providers.h"
#include "core/theme/appearance_preferences.h"
#include "core/theme/appearance_providers.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/data/local_history/history_key_records.h"
#include "features/profile/application/avatar_providers.h"

#include <QPointer>

namespace trivalo::root {
namespace {

using conversations::LocalHistoryController;

// The gate's handle over the history controller: one handle per controller, so a new controller
// is a new history owner to the gate.
class ControllerHistoryHandle final : public auth::LocalHistoryHandle {
public:
    // The identity is copied at construction as the baseline for later comparisons, so the gate
    // hears only of changes made after the handle exists.
    explicit ControllerHistoryHandle(LocalHistoryController& controller)
        : _controller(&controller), _identity(controller.state().identity) {
        connect(&controller, &LocalHistoryController::stateChanged, this, [this] {
            if (!_controller) return;
            const auto identity = _controller->state().identity;
            // stateChanged also fires for changes that leave the identity alone, such as a pass
            // starting; those stop here.
            if (identity == _identity) return;
            _identity = identity;
            emit identityChanged();
        });
        // The stall benchmark cuts its run at the passes' ends.
        if (diagnostics::GuiStallReport::instance().isEnabled()) {
            connect(&controller, &LocalHistoryController::stateChanged, this, [this] {
                if (!_controller) return;
                const bool synchronizing = _controller->state().synchronizing;
                // Only a flip of the flag is marked: states false, true, true, false give one
                // start and one end.
                if (synchronizing == _synchronizing) return;
                _synchronizing = synchronizing;
                const std::optional<QString>& issue = _controller->state().issue;
                // The issue belongs to the end mark alone, because + binds tighter than the
                // conditional; a pass without an issue ends as "history-pass-end issue=none".
                diagnostics::GuiStallReport::instance().mark(
                    synchronizing ? QStringLiteral("history-pass-start")
                                  : QStringLiteral("history-pass-end issue=") + issue.value_or(QStringLiteral("none")));
            });
        }
    }

    std::optional<auth::StoredAuthenticatedSession> identity() const override {
        // Once the controller is gone, the handle reports no identity instead of the last one it
        // knew.
        return _controller ? _controller->state().identity : std::nullopt;
    }
    QCoro::Task<void> retry() override { return retryOn(_controller); }
    void requestSynchronization() override {
        if (_controller) _controller->requestSynchronization();
    }

private:
    // Static, with the guarded pointer passed by value, so the coroutine does not depend on the
    // handle, which may be released while the retry is awaited.
    static QCoro::Task<void> retryOn(QPointer<LocalHistoryController> controller) {
        // Without a controller the retry completes at once and does nothing.
        if (!controller) co_return;
        auto retrying = controller->retry();
        co_await retrying;
    }

    QPointer<LocalHistoryController> _controller;
    std::optional<auth::StoredAuthenticatedSession> _identity;
    bool _synchronizing = false;
};

}  // namespace

std::vector<state::Override> localHistoryOverrides() {
    return {
        state::overrideWith(auth::sessionAuthStateProvider,
                            [](state::Ref& ref) { return ref.watch(auth::authControllerProvider); }),
        state::overrideWith(auth::localHistoryHandleProvider,
                            [](state::Ref& ref) -> std::shared_ptr<auth::LocalHistoryHandle> {
                                // With local history disabled the gate gets a null handle, and the
                                // controller is not watched from here.
                                if (!ref.watch(auth::localHistoryEnabledProvider)) return nullptr;
                                // Watching the controller itself, not its state, keeps one handle
                                // through state changes and builds another when the controller is
                                // replaced.
                                return std::make_shared<ControllerHistoryHandle>(
                                    ref.watch(conversations::localHistoryControllerProvider.controller));
                            }),
        state::overrideWith(theme::appearanceAccountKeyProvider, [](state::Ref& ref) -> std::optional<QString> {
            const std::optional<auth::StoredAuthenticatedSession> owner =
                ref.watch(conversations::localHistoryOwnerProvider);
            if (!owner) return std::nullopt;
            // The key is built from both the environment id and the user id; with no owner there
            // is no key at all.
            return theme::appearanceAccountKey(
                conversations::historyEnvironmentId(ref.watch(config::appEnvironmentProvider)), owner->userId);
        }),
        // Avatar cache keys name the same backend id as the history, and while a sign-in is restored
        // the retained history's owner is whose cached avatars may show.
        state::overrideWith(profile::avatarEnvironmentIdProvider, [](state::Ref& ref) -> std::optional<QString> {
            return conversations::historyEnvironmentId(ref.watch(config::appEnvironmentProvider));
        }),
        state::overrideWith(profile::avatarRetainedHistoryIdentityProvider,
                            [](state::Ref& ref) -> std::optional<auth::StoredAuthenticatedSession> {
                                // This watches the state, unlike the handle above, so the identity
                                // follows the controller's state changes.
                                return ref.watch(conversations::localHistoryControllerProvider).identity;
                            }),
    };
}

}  // namespace trivalo::root
