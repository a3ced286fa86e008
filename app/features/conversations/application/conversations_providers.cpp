/*
 * Wires the conversation list, presence and group cleanup into the provider container. Building
 * the list provider gathers repository, history and realtime sources into a set of callbacks for
 * one ConversationsController, then feeds it the history's state and clears it when the user signs
 * out. Presence providers sit on top: one republishes the controller's presence map, one keeps a
 * single peer observed, and one reports the user's own visibility. The callbacks hold weak or
 * shared handles as each lifetime needs, and what is opened during a build is closed through
 * onDispose. Group cleanup goes the other way, from the controller back into the session's
 * providers.
 */
#include "features/conversations/application/conversations_providers.h"

#include "core/async/completer.h"
#include "core/config/app_environment_providers.h"
#include "core/platform/device_region_client.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachment_registries.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/message_deletion_providers.h"
#include "features/conversations/application/messages_providers.h"
#include "features/conversations/application/own_presence_lifecycle.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/conversation_repository_providers.h"
#include "features/conversations/data/group_conversation_providers.h"
#include "features/conversations/data/presence_realtime_companions.h"
#include "features/conversations/data/presence_reconciler.h"

#include <QPointer>

#include <tuple>
#include <utility>

namespace trivalo::conversations {

// Compares all five fields in order, id first. Two contacts are equivalent only when every field
// matches, so the same id with a new avatarUrl counts as a different key in a container sorted by
// this order.
bool operator<(const Contact& a, const Contact& b) {
    return std::tie(a.id, a.name, a.email, a.userNumber, a.avatarUrl) <
           std::tie(b.id, b.name, b.email, b.userNumber, b.avatarUrl);
}

namespace {

// The pointer is taken by value so that it lives in the coroutine frame; a coroutine lambda would
// lose its captures once the closure was destroyed. A history that is already gone makes this
// finish without doing anything.
QCoro::Task<void> retryHistory(QPointer<LocalHistoryController> history) {
    if (!history) co_return;
    QCoro::Task<void> retry = history->retry();
    co_await retry;
}

// Gives nullopt when the history is gone, which keeps "no answer" apart from a definite false.
QCoro::Task<std::optional<bool>> askAvailable(QPointer<LocalHistoryController> history, QString conversationId) {
    if (!history) co_return std::nullopt;
    QCoro::Task<std::optional<bool>> question = history->conversationAvailable(std::move(conversationId));
    co_return co_await question;
}

// Holding the shared_ptr as a parameter keeps the repository alive in the coroutine frame until
// the read has finished, even if the provider has dropped it meanwhile.
QCoro::Task<QList<Conversation>> listInitial(std::shared_ptr<ConversationRepository> repository,
                                             std::function<bool()> isCurrent) {
    QCoro::Task<QList<Conversation>> read = repository->listForInitialRecovery(std::move(isCurrent));
    co_return co_await read;
}

QCoro::Task<QList<Conversation>> listLater(std::shared_ptr<ConversationRepository> repository) {
    QCoro::Task<QList<Conversation>> read = repository->list();
    co_return co_await read;
}

ConversationsController::History historyOf(LocalHistoryController& controller) {
    QPointer<LocalHistoryController> history(&controller);
    ConversationsController::History h;
    h.requestSynchronization = [history] {
        // Fire and forget: the task becomes a future whose error handler swallows the failure, so
        // whoever asks for a synchronisation never learns that it failed.
        if (history) async::toFuture(history->requestSynchronization()).then([] {}, [](std::exception_ptr) {});
    };
    h.retry = [history] { return retryHistory(history); };
    h.conversationAvailable = [history](QString id) { return askAvailable(history, std::move(id)); };
    return h;
}

}  // namespace

// Drops the session's per-conversation data for one group. The passed conversation is needed only
// as a substitute key for the message provider, so it may be absent.
void runGroupRemovalCleanup(state::ProviderContainer& session, const QString& conversationId,
                            const std::optional<Conversation>& conversation) {
    session.read(conversationDraftsProvider)->clear(conversationId);
    session.read(localMessageAttachmentsProvider)->clearConversation(conversationId);
    session.read(localMessageOverridesProvider)->clearConversation(conversationId);
    session.read(messageRepliesProvider)->clearConversation(conversationId);
    session.read(messageReactionsProvider)->clearConversation(conversationId);
    session.read(pinnedMessagesProvider)->clearConversation(conversationId);
    session.read(starredMessagesProvider)->clearConversation(conversationId);

    // Message providers are keyed by the whole Conversation, so one id can have several keys. With
    // two registered keys both are invalidated and the argument is ignored; with none, the
    // argument is the single key; with neither, nothing is invalidated.
    QList<Conversation> keys = session.read(messageProviderKeyRegistryProvider)->remove(conversationId);
    if (keys.isEmpty() && conversation) keys.append(*conversation);
    for (const Conversation& key : keys) session.invalidate(messagesProvider(key));

    ActiveConversationId& active = session.read(activeConversationIdProvider.controller);
    // Only the removed group is deselected; a different conversation that is open stays active.
    if (active.state() == conversationId) active.set(std::nullopt);

    const std::shared_ptr<AttachmentUploadBatches> uploads = session.read(attachmentUploadBatchesProvider);
    for (const AttachmentUploadBatchRef& batch : uploads->batches()) {
        if (batch.conversationId == conversationId) uploads->cancel(batch.id);
    }
}

const state::ControllerProvider<ActiveConversationId> activeConversationIdProvider{
    [](state::Ref&) { return std::make_unique<ActiveConversationId>(); },
    {.name = QStringLiteral("activeConversationId")}};

const state::Provider<QPointer<QWindow>> presenceWindowProvider{
    [](state::Ref&) { return QPointer<QWindow>(); }, {.name = QStringLiteral("presenceWindow")}};

// Picks one of two sources: platform channels when a host messenger exists, otherwise sampling of
// the window's exposure. The dispose callback shares ownership, so the source still exists when
// dispose() runs.
const state::Provider<std::shared_ptr<WindowsPresenceVisibility>> windowsPresenceVisibilityProvider{
    [](state::Ref& ref) -> std::shared_ptr<WindowsPresenceVisibility> {
        async::Clock& clock = *ref.watch(platform::clockProvider);
        if (platform::BinaryMessenger* host = ref.watch(platform::hostChannelsProvider)) {
            auto source = std::make_shared<ChannelPresenceVisibility>(clock, ChannelPresenceVisibility::channelsOf(*host));
            ref.onDispose([source] { source->dispose(); });
            return source;
        }
        const QPointer<QWindow> window = ref.watch(presenceWindowProvider);
        auto source = std::make_shared<SampledPresenceVisibility>(clock, [window] { return windowExposure(window); });
        // Without a window there is no signal to connect. The source is the connection's context
        // object, so Qt drops the connection when it is destroyed; capturing the shared_ptr here
        // instead would let the connection keep its own receiver alive.
        if (window) {
            SampledPresenceVisibility* raw = source.get();
            QObject::connect(window, &QWindow::visibilityChanged, raw, [raw] { raw->resample(); });
        }
        ref.onDispose([source] { source->dispose(); });
        return source;
    },
    {.name = QStringLiteral("windowsPresenceVisibility")}};

const state::ControllerProvider<ConversationsController> conversationsProvider{
    [](state::Ref& ref) {
        state::ProviderContainer& session = ref.container();
        // Read rather than watched, so a later change of authentication does not rebuild the
        // controller from here; the listener further down handles sign-out. The user id and the
        // authenticated flag below are therefore those of build time.
        const auth::AuthState auth = ref.read(auth::sessionAuthStateProvider);
        const bool useApi = ref.watch(config::useApiServicesProvider);
        LocalHistoryController* history = nullptr;
        if (ref.watch(auth::localHistoryEnabledProvider)) history = &ref.watch(localHistoryControllerProvider.controller);

        ConversationsController::Collaborators c;
        const std::shared_ptr<ConversationRepository> repository = ref.watch(conversationRepositoryProvider);
        c.listing.initial = [repository](std::function<bool()> isCurrent) {
            return listInitial(repository, std::move(isCurrent));
        };
        c.listing.later = [repository] { return listLater(repository); };
        if (history) c.history = historyOf(*history);
        c.currentUserId = auth.userId();
        c.authenticated = auth.isAuthenticated();
        if (useApi) {
            const std::shared_ptr<RemoteRealtimeDataSource> source = ref.watch(remoteRealtimeDataSourceProvider);
            ConversationsController::Presence presence{source->presenceSnapshots(), source->presenceUpdates(), {}, {}};
            presence.cache = presenceCache(*source);
            // Without an observation updateSubscription stays an empty std::function, which throws
            // if called, so it must be tested first. The observation is shared because the update
            // callback and the dispose callback both use the same one.
            if (std::optional<PresenceObservation> observed = observePresence(*source)) {
                auto observation = std::make_shared<PresenceObservation>(std::move(*observed));
                presence.updateSubscription = [observation](const QStringList& ids) { observation->update(ids); };
                ref.onDispose([observation] { observation->cancel(); });
            }
            c.presence = std::move(presence);
            c.groupEvents = source->groupEvents();
            c.groups = ref.watch(groupConversationRepositoryProvider);
        }
        const std::shared_ptr<MessageProviderKeyRegistry> registry = ref.read(messageProviderKeyRegistryProvider);
        c.restoreMessageKey = [registry](const QString& id) { registry->restore(id); };
        // The container is captured by reference and must outlive the controller that holds this
        // callback.
        c.groupRemovalCleanup = [&session](const QString& id, const std::optional<Conversation>& conversation) {
            runGroupRemovalCleanup(session, id, conversation);
        };

        auto controller = std::make_unique<ConversationsController>(std::move(c));
        ConversationsController* raw = controller.get();
        // The current state is applied by hand because stateChanged only reports later changes.
        // Using the controller as context ends the connection when it is destroyed.
        if (history) {
            raw->replaceFromHistory(history->state());
            QObject::connect(history, &state::ControllerBase::stateChanged, raw,
                             [raw, history = QPointer<LocalHistoryController>(history)] {
                                 if (history) raw->replaceFromHistory(history->state());
                             });
        }
        // Comes after the history was applied, so a build while signed out ends with a cleared
        // controller rather than the history's list. The listener below covers sign-outs that
        // happen later.
        if (!auth.isAuthenticated()) raw->clear();
        auto following = std::make_shared<state::Subscription>(session.listen(
            auth::sessionAuthStateProvider, [raw](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
                if (!next.isAuthenticated()) raw->clear();
            }));
        // The listener is closed before the controller is disposed, so no authentication change
        // can call clear() on a disposed controller.
        ref.onDispose([raw, following] {
            following->close();
            raw->dispose();
        });
        return controller;
    },
    {.name = QStringLiteral("conversations"), .scope = state::ScopeKind::Identity}};

// Watching the list serves only as the trigger, since the controller notifies even when the
// conversations are the same. The map is returned by value, so holders keep a snapshot that later
// presence changes don't alter.
const state::Provider<QHash<QString, RemotePresence>> conversationPresenceProvider{
    [](state::Ref& ref) {
        ref.watch(conversationsProvider);
        return ref.read(conversationsProvider.controller).presenceByUserId();
    },
    {.name = QStringLiteral("conversationPresence"), .scope = state::ScopeKind::Identity}};

// The value is always true and carries no information; what matters is how long the provider
// lives. While it is in use the peer stays observed, and disposal calls the function that
// observeDirectPeer returned.
const state::ProviderFamily<bool, Contact> openDirectPresenceProvider{
    [](state::Ref& ref, const Contact& peer) {
        std::function<void()> remove = ref.watch(conversationsProvider.controller).observeDirectPeer(peer);
        ref.onDispose(std::move(remove));
        return true;
    },
    {.name = QStringLiteral("openDirectPresence"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

// Tells whether the user's own presence is being reported. It is false without API services, when
// signed out, or when authenticated but without a user id, and in those cases no lifecycle is
// created.
const state::Provider<bool> authenticatedPresenceLifecycleBootstrapProvider{
    [](state::Ref& ref) {
        if (!ref.watch(config::useApiServicesProvider)) return false;
        const auth::AuthState auth = ref.watch(auth::sessionAuthStateProvider);
        if (!auth.isAuthenticated() || !auth.userId()) return false;
        const std::shared_ptr<RemoteRealtimeDataSource> source = ref.watch(remoteRealtimeDataSourceProvider);
        const std::shared_ptr<WindowsPresenceVisibility> visibility = ref.watch(windowsPresenceVisibilityProvider);
        // The lifecycle's callbacks hold the source weakly so that they don't prolong its life.
        // Once it is gone, registerWish returns a default Wish and reconcilePresence does nothing.
        const std::weak_ptr<RemoteRealtimeDataSource> weak = source;
        OwnPresenceLifecycle::Dependencies d;
        d.visibility = visibility.get();
        d.lifecycle = ref.watch(platform::appLifecycleProvider).get();
        d.registerWish = [weak](bool visible) {
            OwnPresenceLifecycle::Wish wish;
            const auto live = weak.lock();
            if (!live) return wish;
            auto observation = std::make_shared<PresenceVisibilityObservation>(live->observePresenceVisibility(visible));
            wish.update = [observation](bool next) { observation->update(next); };
            wish.cancel = [observation] { observation->cancel(); };
            return wish;
        };
        d.reconcilePresence = [weak] {
            if (const auto live = weak.lock()) reconcilePresence(*live);
        };
        auto lifecycle = std::make_shared<OwnPresenceLifecycle>(std::move(d));
        // The lifecycle was given only a raw pointer to the visibility source, so this closure
        // also holds the shared_ptr to keep that source alive until end() has run.
        ref.onDispose([lifecycle, visibility] { lifecycle->end(); });
        return true;
    },
    {.name = QStringLiteral("authenticatedPresenceLifecycleBootstrap"),
     .scope = state::ScopeKind::Identity,
     .autoDispose = true}};

}  // namespace trivalo::conversations
