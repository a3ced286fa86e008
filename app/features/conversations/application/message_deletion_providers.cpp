/*
 * Wires local clean-up and history mutations to the session that started them. The deletion cache
 * and the mutation repository use a guard that also ends with the provider that built it, so
 * closures handed out before a rebuild stop acting. Clearing a conversation relies on the session
 * guard alone. After a mutation, the repository's callback waits for the history to settle,
 * requests a synchronisation and checks session and history again after each wait.
 */
#include "features/conversations/application/message_deletion_providers.h"

#include "core/async/async_errors.h"
#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/messages_providers.h"

#include <QPointer>

namespace trivalo::conversations {

namespace {

// A guard that also ends when the provider that made it is torn down: the provider owns the
// object the guard is bound to.
auth::SessionGuard guardUntilDisposed(state::Ref& ref, const auth::SessionGuard& session) {
    // The object has no parent, so the dispose callback is what frees it and thereby ends the
    // guard.
    auto* life = new QObject();
    ref.onDispose([life] { delete life; });
    return session.boundTo(life);
}

// Current while the guarded session is, and the session state still shows that same sign-in.
std::function<bool()> sessionCurrency(state::ProviderContainer& container, auth::SessionGuard guard) {
    // The container is captured by reference and must outlive each copy of this function. The
    // guard is asked first, so the container is not read once the guard has ended.
    return [&container, guard] {
        if (!guard.isCurrent()) return false;
        const auth::AuthState state = container.read(auth::sessionAuthStateProvider);
        return state.isAuthenticated() && state.sessionIdentity() == guard.identity();
    };
}

// False when the history shows no identity, as well as when it shows another one.
bool shows(const LocalHistoryController& history, const auth::AuthenticatedSessionIdentity& identity) {
    const std::optional<auth::StoredAuthenticatedSession>& shown = history.state().identity;
    return shown && shown->names(identity);
}

// The parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle after the first suspension.
QCoro::Task<void> synchronizeAfterMutation(QPointer<LocalHistoryController> history, std::function<bool()> isCurrent,
                                           auth::AuthenticatedSessionIdentity identity) {
    const QString changed = QStringLiteral("history_mutation_session_changed");
    if (history) {
        auto settled = history->settled();
        co_await settled;
    }
    // The controller can be destroyed during the wait. The QPointer then reads null, so this test
    // has to precede the dereferences below.
    if (!history || !isCurrent()) throw async::StateError(changed);
    if (!shows(*history, identity)) throw LocalHistorySessionException(QStringLiteral("history_unavailable"));
    auto pass = history->requestSynchronization();
    co_await pass;
    if (!history || !isCurrent()) throw async::StateError(changed);
    // A pass can return normally and still leave an issue in the state; that also counts as a
    // failed reconciliation.
    if (!shows(*history, identity) || history->state().issue) {
        throw LocalHistorySessionException(QStringLiteral("history_reconciliation_unavailable"));
    }
}

// Copied whole into the coroutine, so the shared pointers keep the registries alive until it
// finishes.
struct ConversationCacheDeps {
    auth::SessionGuard guard;
    // Not owned: the container has to outlive the functions that hold this pointer.
    state::ProviderContainer* session = nullptr;
    std::shared_ptr<LocalMessageOverrides> overrides;
    std::shared_ptr<MessageReplies> replies;
    std::shared_ptr<MessageReactions> reactions;
    std::shared_ptr<PinnedMessages> pins;
    std::shared_ptr<StarredMessages> stars;
    std::shared_ptr<MessageProviderKeyRegistry> keys;
};

QCoro::Task<void> clearConversationCache(ConversationCacheDeps d, QString conversationId) {
    // An ended session completes normally with nothing cleared. Nothing is awaited after this
    // check, so one check covers all the steps below.
    if (!d.guard.isCurrent()) co_return;
    d.overrides->clearConversation(conversationId);
    d.replies->clearConversation(conversationId);
    d.reactions->clearConversation(conversationId);
    d.pins->clearConversation(conversationId);
    d.stars->clearConversation(conversationId);
    // Marked removed while its lists are invalidated, so none of them is rebuilt half way.
    for (const Conversation& key : d.keys->remove(conversationId)) d.session->invalidate(messagesProvider(key));
    // Lifts the removed mark again; without this the conversation would stay marked after its
    // lists were invalidated.
    d.keys->restore(conversationId);
}

}  // namespace

const state::Provider<std::shared_ptr<DeletedConversationUiCoordinator>> deletedConversationUiCoordinatorProvider{
    [](state::Ref& ref) {
        // The value itself is unused; watching it is what causes the rebuild.
        ref.watch(auth::sessionAuthStateProvider);
        return std::make_shared<DeletedConversationUiCoordinator>();
    },
    {.name = QStringLiteral("deletedConversationUiCoordinator")}};

const state::Provider<std::shared_ptr<LocalMessageOverrides>> localMessageOverridesProvider{
    [](state::Ref&) { return std::make_shared<LocalMessageOverrides>(); },
    {.name = QStringLiteral("localMessageOverrides"), .scope = state::ScopeKind::Identity}};

const state::Provider<std::shared_ptr<MessageDeletionCache>> messageDeletionCacheProvider{
    [](state::Ref& ref) {
        const auth::SessionGuard session = ref.watch(auth::sessionGuardProvider);
        // Watched only for the dependency: a new environment rebuilds the cache and disposes the
        // object its old guard was bound to.
        ref.watch(config::appEnvironmentProvider);
        MessageDeletionCache::Registries r;
        r.drafts = ref.watch(conversationDraftsProvider);
        r.attachments = ref.read(localMessageAttachmentsProvider);
        r.overrides = ref.read(localMessageOverridesProvider);
        r.replies = ref.read(messageRepliesProvider);
        r.reactions = ref.read(messageReactionsProvider);
        // Pins and stars are watched like the drafts, so replacing one of these registries also
        // retires functions captured earlier. The registries taken with read cause no rebuild.
        r.pins = ref.watch(pinnedMessagesProvider);
        r.stars = ref.watch(starredMessagesProvider);
        return std::make_shared<MessageDeletionCache>(
            sessionCurrency(ref.container(), guardUntilDisposed(ref, session)), std::move(r));
    },
    {.name = QStringLiteral("messageDeletionCache"), .scope = state::ScopeKind::Identity}};

const state::Provider<DirectConversationLifecycleRepository::MessageCacheClear> clearConversationMessageCacheProvider{
    [](state::Ref& ref) -> DirectConversationLifecycleRepository::MessageCacheClear {
        ConversationCacheDeps d;
        d.guard = ref.watch(auth::sessionGuardProvider);
        d.session = &ref.container();
        d.overrides = ref.read(localMessageOverridesProvider);
        d.replies = ref.read(messageRepliesProvider);
        d.reactions = ref.read(messageReactionsProvider);
        d.pins = ref.watch(pinnedMessagesProvider);
        d.stars = ref.watch(starredMessagesProvider);
        d.keys = ref.read(messageProviderKeyRegistryProvider);
        // The lambda is not a coroutine itself: it passes a copy of the dependencies on, so a
        // running task does not depend on the lambda staying alive.
        return [d](QString conversationId) { return clearConversationCache(d, std::move(conversationId)); };
    },
    {.name = QStringLiteral("clearConversationMessageCache"), .scope = state::ScopeKind::Identity}};

const state::Provider<std::shared_ptr<HistoryMutationRepository>> historyMutationRepositoryProvider{
    [](state::Ref& ref) -> std::shared_ptr<HistoryMutationRepository> {
        const auth::SessionGuard session = ref.watch(auth::sessionGuardProvider);
        ref.watch(config::appEnvironmentProvider);
        const std::optional<auth::AuthenticatedSessionIdentity> identity = session.identity();
        // The tests stop at the first failure, so the later providers are watched only when the
        // identity is usable. Callers have to expect a null repository.
        if (!identity || identity->userId.isEmpty() || !ref.watch(config::useApiServicesProvider) ||
            !ref.watch(auth::localHistoryEnabledProvider)) {
            return nullptr;
        }
        LocalHistoryController& controller = ref.watch(localHistoryControllerProvider.controller);
        const QPointer<LocalHistoryController> history(&controller);
        std::function<bool()> sameSession = sessionCurrency(ref.container(), guardUntilDisposed(ref, session));
        // A destroyed controller makes the repository not current, even while the session itself
        // goes on.
        std::function<bool()> isCurrent = [sameSession, history] { return history && sameSession(); };
        // The identity is copied now, so each synchronisation is checked against the sign-in the
        // repository was built for, not a later one.
        return std::make_shared<HistoryMutationRepository>(
            ref.watch(auth::authApiClientProvider), isCurrent,
            [history, isCurrent, identity = *identity] { return synchronizeAfterMutation(history, isCurrent, identity); });
    },
    {.name = QStringLiteral("historyMutationRepository"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
