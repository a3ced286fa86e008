/*
 * Connects the outbox controller to the history controller, the session state and the realtime
 * connection. A binder listens to the history's published state and the session state, reads both
 * afresh on a change, and either binds the controller to one identity's store or unbinds it. The
 * bootstrap provider separately drives the online flag, so records can be shown while sending
 * still waits for a connection. History objects are passed around without ownership, so their
 * users check that they are still the current ones.
 */
#include "features/conversations/application/local_outbox_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <QPointer>

#include <vector>

namespace trivalo::conversations {
namespace {

using auth::AuthState;
using auth::AuthStatus;
using auth::StoredAuthenticatedSession;

// The strict test, handed to the controller as its session test. Unlike authMatches it makes no
// exception for loading, so an outbox bound during a restore still has to wait for the settled
// session before sending. The user alone is not enough: an identity of generation 4 fails once the
// state says 5.
bool sessionNames(const AuthState& auth, const StoredAuthenticatedSession& identity) {
    return auth.isAuthenticated() && auth.retainedHistoryAllowed() && auth.userId() == identity.userId
           && auth.generation() == identity.generation;
}

// While a restore runs, the history opened for the stored session is the one to use; once the
// state settles it must name that very session.
bool authMatches(const AuthState& auth, const StoredAuthenticatedSession& identity) {
    // Comes before the loading case, so a refused history unbinds the outbox even in the middle of
    // a restore.
    if (!auth.retainedHistoryAllowed()) return false;
    if (auth.status() == AuthStatus::loading) return true;
    return auth.isAuthenticated() && auth.userId() == identity.userId && auth.generation() == identity.generation;
}

// Follows the history's state and the session state and binds the controller to what they allow.
class OutboxBinder {
public:
    OutboxBinder(state::ProviderContainer& container, LocalOutboxController& controller,
                 std::shared_ptr<LocalHistoryOutboxAccess> history, bool enabled)
        : _container(container), _controller(&controller), _history(std::move(history)), _enabled(enabled) {}

    // Compares with the revision the last apply() recorded, so this has to happen before apply()
    // overwrites it. With 7 recorded and 8 arriving, the published records are withdrawn first and
    // then read again; with 7 arriving again, they stay up during the new read.
    void historyChanged(const LocalHistoryOutboxState& next) {
        if (!_controller) return;
        if (_revision && *_revision != next.localRevision) _controller->invalidateSnapshot();
        apply();
    }

    void apply() {
        if (!_controller || _container.isDisposed()) return;
        const LocalHistoryOutboxState view = _container.read(localHistoryOutboxStateProvider);
        const AuthState auth = _container.read(auth::sessionAuthStateProvider);
        _revision = view.localRevision;
        const std::optional<StoredAuthenticatedSession>& identity = view.identity;
        // Readiness is asked twice because the published flag dates from when its provider was
        // last computed, while the history object answers for this moment.
        if (!_enabled || !_history || !identity || !view.localStorageReady || !_history->localStorageReady()
            || !authMatches(auth, *identity)) {
            // Forgetting the store makes the next binding build a new one, even for the same
            // identity.
            _bound.reset();
            _controller->bind(std::nullopt, nullptr);
            return;
        }
        // While the identity stays equal the same store object goes to bind() again, so repeated
        // notifications do not look like a change of store.
        if (!_bound || _bound->identity() != *identity) {
            _bound = std::make_shared<BoundOutboxStore>(_history, *identity, currentness(*identity));
        }
        _controller->bind(identity, _bound);
        // The returned future can be dropped because refresh() never fails.
        _controller->refresh();
    }

    std::vector<state::Subscription> subscriptions;

private:
    // The store stays usable while the app's history controller is this one and shows this identity.
    std::function<bool()> currentness(const StoredAuthenticatedSession& identity) const {
        // Captures the container and not the binder, since the store is shared and may outlive the
        // binder.
        state::ProviderContainer* container = &_container;
        const std::shared_ptr<LocalHistoryOutboxAccess> history = _history;
        return [container, history, identity] {
            // The order matters: `history` does not keep its controller alive, so it is
            // dereferenced only after the provider has been found to still give that same object.
            if (container->isDisposed() || container->read(localHistoryOutboxAccessProvider) != history) return false;
            return history->shownIdentity() == identity;
        };
    }

    state::ProviderContainer& _container;
    QPointer<LocalOutboxController> _controller;
    std::shared_ptr<LocalHistoryOutboxAccess> _history;
    bool _enabled;
    std::shared_ptr<BoundOutboxStore> _bound;
    // Empty until the first apply(), so there is nothing to compare with before then. It is
    // recorded even when apply() ends up unbinding.
    std::optional<std::int64_t> _revision;
};

}  // namespace

const state::Provider<std::shared_ptr<LocalHistoryOutboxAccess>> localHistoryOutboxAccessProvider{
    [](state::Ref& ref) -> std::shared_ptr<LocalHistoryOutboxAccess> {
        if (!ref.watch(auth::localHistoryEnabledProvider)) return nullptr;
        // The controller belongs to its provider; this provider is rebuilt whenever it is replaced.
        LocalHistoryController& controller = ref.watch(localHistoryControllerProvider.controller);
        // An aliasing pointer with an empty owner: it tests as non-null and compares by address,
        // but its use count is 0 and it deletes nothing. A weak_ptr made from it would be expired
        // at once.
        return std::shared_ptr<LocalHistoryOutboxAccess>(std::shared_ptr<void>(), &controller);
    },
    {.name = QStringLiteral("localHistoryOutboxAccess")}};

const state::Provider<LocalHistoryOutboxState> localHistoryOutboxStateProvider{
    [](state::Ref& ref) -> LocalHistoryOutboxState {
        // The default state has no identity and is not ready, which the binder turns into an
        // unbind.
        if (!ref.watch(auth::localHistoryEnabledProvider)) return {};
        const LocalHistoryViewState view = ref.watch(localHistoryControllerProvider);
        // Readiness also follows the session state the controller checks against.
        ref.watch(auth::sessionAuthStateProvider);
        const LocalHistoryController& controller = ref.watch(localHistoryControllerProvider.controller);
        return {view.identity, controller.localStorageReady(), view.localRevision};
    },
    {.name = QStringLiteral("localHistoryOutboxState")}};

const state::ControllerProvider<LocalOutboxController> localOutboxProvider{
    [](state::Ref& ref) {
        const std::shared_ptr<LocalHistoryOutboxAccess> history = ref.watch(localHistoryOutboxAccessProvider);
        const bool enabled = ref.watch(auth::localHistoryEnabledProvider);
        state::ProviderContainer* container = &ref.container();
        const std::shared_ptr<auth::SessionScope> session = ref.read(auth::sessionScopeProvider);

        LocalOutboxController::Dependencies dependencies;
        dependencies.clock = ref.read(platform::clockProvider);
        // The client of whichever session is open when a record goes out; none between sessions.
        dependencies.client = [session = std::weak_ptr<auth::SessionScope>(session)]()
            -> std::shared_ptr<network::ApiClient> {
            // Looked up on each call through a weak pointer, so the controller neither keeps the
            // session scope alive nor holds on to the client of a closed session.
            const std::shared_ptr<auth::SessionScope> scope = session.lock();
            state::ProviderContainer* open = scope ? scope->container() : nullptr;
            return open ? open->read(auth::authApiClientProvider) : nullptr;
        };
        dependencies.sessionTest = [container](const StoredAuthenticatedSession& identity) {
            return !container->isDisposed() && sessionNames(container->read(auth::sessionAuthStateProvider), identity);
        };
        // Left empty without a history; the binder then never binds, so there is no bound history
        // to synchronise.
        if (history) dependencies.requestSynchronization = [history] { return history->requestSynchronization(); };
        auto controller = std::make_unique<LocalOutboxController>(std::move(dependencies));

        auto binder = std::make_shared<OutboxBinder>(*container, *controller, history, enabled);
        binder->subscriptions.push_back(container->listen(
            localHistoryOutboxStateProvider,
            [binder](const std::optional<LocalHistoryOutboxState>&, const LocalHistoryOutboxState& next) {
                binder->historyChanged(next);
            }));
        binder->subscriptions.push_back(container->listen(
            auth::sessionAuthStateProvider, [binder](const std::optional<AuthState>&, const AuthState&) { binder->apply(); }));
        // The callbacks hold the binder and the binder holds their subscriptions. Clearing the
        // list breaks that cycle, which would otherwise keep both alive.
        ref.onDispose([binder] { binder->subscriptions.clear(); });
        // Runs after the listeners are in place, so the controller is returned already bound to
        // the present state instead of waiting for a first change.
        binder->apply();
        return controller;
    },
    {.name = QStringLiteral("localOutbox")}};

const state::Provider<std::shared_ptr<RemoteRealtimeDataSource>> outboxRealtimeSourceProvider{
    [](state::Ref& ref) { return ref.watch(remoteRealtimeDataSourceProvider); },
    {.name = QStringLiteral("outboxRealtimeSource"), .scope = state::ScopeKind::Identity}};

const state::Provider<std::monostate> authenticatedOutboxBootstrapProvider{
    [](state::Ref& ref) {
        if (!ref.watch(auth::localHistoryEnabledProvider)) return std::monostate{};
        const QPointer<LocalOutboxController> controller(&ref.watch(localOutboxProvider.controller));
        const AuthState auth = ref.watch(auth::sessionAuthStateProvider);
        auto listening = std::make_shared<std::vector<async::ScopedSubscription>>();
        // Registered before the early return below, so it covers both outcomes. The shared list
        // lets it release listeners added later, and the guarded pointer allows for a controller
        // that is already gone.
        ref.onDispose([controller, listening] {
            if (controller) controller->setOnline(false);
            listening->clear();
        });
        // The source is watched only for a settled, allowed session; during a restore the outbox
        // therefore stays offline.
        const std::shared_ptr<RemoteRealtimeDataSource> source =
            auth.isAuthenticated() && auth.retainedHistoryAllowed() ? ref.watch(outboxRealtimeSourceProvider) : nullptr;
        if (!source) {
            controller->setOnline(false);
            return std::monostate{};
        }
        // The listeners below act on signals, so a connection that is already up has to be copied
        // here.
        controller->setOnline(source->isConnected());
        listening->emplace_back(source->connected().listen([controller](const RealtimeSignal&) {
            if (controller) controller->setOnline(true);
        }));
        listening->emplace_back(source->disconnected().listen([controller](const RealtimeSignal&) {
            if (controller) controller->setOnline(false);
        }));
        return std::monostate{};
    },
    {.name = QStringLiteral("authenticatedOutboxBootstrap"), .scope = state::ScopeKind::Identity}};

// The callback is empty because only the subscription's lifetime counts. The untyped pointer still
// destroys it as a Subscription when the last copy goes.
std::shared_ptr<void> startOutboxBootstrap(state::ProviderContainer& session) {
    return std::make_shared<state::Subscription>(
        session.listen(authenticatedOutboxBootstrapProvider, [](const std::optional<std::monostate>&, const std::monostate&) {}));
}

}  // namespace trivalo::conversations
