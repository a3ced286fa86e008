/*
 * Wires the picker to the app's state. Each source looks up the session state at the moment it is
 * called instead of keeping it, so the picker follows a sign-out or a new session without being
 * rebuilt. A follower object listens to the scope's opened and closing signals and moves its
 * subscription along, calling refresh so the highlighted emoji is read again.
 */
#include "features/conversations/presentation/chat/actions/default_reaction_picker_sources.h"

#include "core/async/async_errors.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/preferred_reaction.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// The picker's listener on the open session's preferred reaction, let go before that session
// closes.
class PreferredReactionFollower final : public QObject {
public:
    PreferredReactionFollower(ProviderContainer& process, DefaultReactionPickerModel* picker)
        : QObject(picker), _process(process), _picker(picker) {
        if (const std::shared_ptr<auth::SessionScope> scope = _process.read(auth::sessionScopeProvider)) {
            connect(scope.get(), &auth::SessionScope::opened, this, [this] { follow(); });
            connect(scope.get(), &auth::SessionScope::closing, this, [this] {
                _subscription.close();
                if (_picker) _picker->refresh();
            });
        }
        // Picks up a session that was already open before the follower connected to the opened
        // signal.
        follow();
    }

private:
    void follow() {
        // The old subscription goes first, so at most one is held. The refresh at the end also
        // runs with no session or after a failed listen, so the highlight is reread then too.
        _subscription.close();
        ProviderContainer* session = auth::openSessionContainer(_process);
        if (session) {
            QPointer<DefaultReactionPickerModel> picker = _picker;
            try {
                _subscription = session->listen(
                    preferredReactionProvider,
                    [picker](const std::optional<PreferredReactionState>&, const PreferredReactionState&) {
                        if (picker) picker->refresh();
                    });
            } catch (const std::exception& error) {
                qWarning() << "chat: the preferred reaction is out of reach:" << error.what();
            }
        }
        if (_picker) _picker->refresh();
    }

    ProviderContainer& _process;
    QPointer<DefaultReactionPickerModel> _picker;
    state::Subscription _subscription;
};

QCoro::Task<void> saveThrough(std::shared_ptr<network::ApiClient> client, QString emoji, network::IsCurrent isCurrent) {
    auto saving = savePreferredReaction(std::move(client), std::move(emoji), std::move(isCurrent));
    co_await saving;
}

}  // namespace

std::unique_ptr<DefaultReactionPickerModel> makeDefaultReactionPicker(ProviderContainer& process, QObject* parent) {
    ProviderContainer* p = &process;
    DefaultReactionPickerModel::Sources s;
    s.sessionIdentity = [p] { return p->read(auth::sessionAuthStateProvider).sessionIdentity(); };
    s.preferredReaction = [p] { return currentPreferredReaction(*p); };
    s.save = [p](QString emoji, std::function<bool()> isCurrent) {
        ProviderContainer* session = auth::openSessionContainer(*p);
        // This lambda is no coroutine, so the throw leaves the call itself; runSave makes that
        // call inside its try block and treats it as a failed save.
        if (!session) throw async::StateError(QStringLiteral("session_changed"));
        const auth::SessionGuard guard = session->read(auth::sessionGuardProvider);
        // The write counts as current only while both the session's guard and the picker's own
        // check hold; an empty isCurrent counts as not current.
        network::IsCurrent both = [guard, isCurrent = std::move(isCurrent)] {
            return guard.isCurrent() && isCurrent && isCurrent();
        };
        return saveThrough(session->read(auth::authApiClientProvider), std::move(emoji), std::move(both));
    };
    s.invalidatePreferredReaction = [p] {
        if (ProviderContainer* session = auth::openSessionContainer(*p)) session->invalidate(preferredReactionProvider);
    };
    auto picker = std::make_unique<DefaultReactionPickerModel>(std::move(s), parent);
    // Owned by the picker as its QObject child, so it is deleted along with it.
    new PreferredReactionFollower(process, picker.get());
    return picker;
}

}  // namespace trivalo::conversations
