/*
 * Wires the local history to the session: the controller is fed authentication changes and
 * invalidations, and whose history is shown and which direct conversation is held are derived from
 * both. Session state flows into the controller through a listener, and its published identity
 * flows back into the owner and conversation lookups. Those lookups watch their sources, so they
 * are worked out again when the session or the history changes.
 */
#include "features/conversations/application/local_history_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/data/local_history/history_key_records.h"

namespace trivalo::conversations {

using state::Ref;

const state::Provider<std::shared_ptr<LocalHistoryFactory>> localHistoryFactoryProvider{
    [](Ref&) { return std::make_shared<LocalHistoryFactory>(LocalHistoryFactory::platformDependencies()); },
    {.name = QStringLiteral("localHistoryFactory")}};

const state::ControllerProvider<LocalHistoryController> localHistoryControllerProvider{
    [](Ref& ref) {
        // The callbacks below keep a reference to the container, so it must outlive the controller
        // that holds them.
        state::ProviderContainer& container = ref.container();
        LocalHistoryController::Dependencies dependencies;
        dependencies.environmentId = historyEnvironmentId(ref.watch(config::appEnvironmentProvider));
        dependencies.factory = ref.watch(localHistoryFactoryProvider);
        dependencies.bindings = LocalHistoryController::bindingsOver(ref.watch(auth::historyBindingStoreProvider));
        dependencies.readAuthState = [&container] { return container.read(auth::sessionAuthStateProvider); };
        // The signed-in session's client, read when a synchronisation is set up: the history
        // follows the session state from before any session scope exists.
        dependencies.makeSource = LocalHistoryController::restSource([&container] {
            // Looked up afresh on each call, so a later sign-in supplies its own client. While the
            // scope has no container the call fails with history_unavailable.
            state::ProviderContainer* session = container.read(auth::sessionScopeProvider)->container();
            if (!session) throw LocalHistorySessionException(QStringLiteral("history_unavailable"));
            return session->read(auth::authApiClientProvider);
        });
        dependencies.clock = ref.watch(platform::clockProvider);
        auto controller = std::make_unique<LocalHistoryController>(std::move(dependencies));
        // The address is taken while the pointer is still at hand; ownership leaves with the
        // return, and the callbacks below work through this address.
        LocalHistoryController* raw = controller.get();

        const std::shared_ptr<auth::AuthSessionInvalidationSignal> invalidation =
            ref.watch(auth::authSessionInvalidationProvider);
        // The controller is the connection's context object, so Qt drops the connection when the
        // controller is destroyed and raw is not used after that.
        QObject::connect(invalidation.get(), &auth::AuthSessionInvalidationSignal::invalidated, raw,
                         [raw] { raw->invalidate(); });
        auto following = std::make_shared<state::Subscription>(container.listen(
            auth::sessionAuthStateProvider,
            [raw](const std::optional<auth::AuthState>&, const auth::AuthState& next) { raw->authChanged(next); },
            true));
        // The subscription closes first: otherwise an authentication change could still reach a
        // controller that is already disposed.
        ref.onDispose([following, raw] {
            following->close();
            raw->dispose();
        });
        return controller;
    },
    {.name = QStringLiteral("localHistoryController")}};

const state::Provider<std::optional<auth::StoredAuthenticatedSession>> localHistoryOwnerProvider{
    [](Ref& ref) -> std::optional<auth::StoredAuthenticatedSession> {
        const auth::AuthState authState = ref.watch(auth::sessionAuthStateProvider);
        // Both tests are needed: an unauthenticated status gives no owner even where retained
        // history is allowed.
        if (!authState.retainedHistoryAllowed() || authState.status() == auth::AuthStatus::unauthenticated) {
            return std::nullopt;
        }
        // A session of user u1 with generation 3 gives that pair at once, without asking the
        // controller.
        if (const auto identity = authState.sessionIdentity()) {
            return auth::StoredAuthenticatedSession{identity->userId, identity->generation};
        }
        // Without a local history (the local configuration) no controller is made for a restore.
        if (!ref.watch(auth::localHistoryEnabledProvider)) return std::nullopt;
        return ref.watch(localHistoryControllerProvider).identity;
    },
    {.name = QStringLiteral("localHistoryOwner")}};

const state::ProviderFamily<std::optional<Conversation>, QString> currentLocalConversationProvider{
    [](Ref& ref, const QString& conversationId) -> std::optional<Conversation> {
        const auth::AuthState authState = ref.watch(auth::sessionAuthStateProvider);
        if (!authState.isAuthenticated() || !ref.watch(auth::localHistoryEnabledProvider)) return std::nullopt;
        const LocalHistoryViewState& history = ref.watch(localHistoryControllerProvider);
        // Both parts must match: if the same user signs in again as generation 4 while the
        // controller still shows generation 3, the answer is none until the controller publishes
        // the new identity.
        if (!history.identity || history.identity->userId != authState.userId() ||
            history.identity->generation != authState.generation()) {
            return std::nullopt;
        }
        // The open chat may lie beyond the list's window: the held list knows it all the same.
        const std::optional<ConversationSummary> held =
            ref.read(localHistoryControllerProvider.controller).heldConversation(conversationId);
        if (held && held->type() == ConversationType::direct) return held->toConversation();
        return std::nullopt;
    },
    {.name = QStringLiteral("currentLocalConversation")}};

}  // namespace trivalo::conversations
