/*
 * Wires the direct conversation repository to its data source, its list reader, its clock and the
 * realtime streams, all within the identity scope. The feeds provider decides whether lists come
 * from the local history or the server, and the repository provider turns that choice into
 * collaborators. The bootstrap provider then binds the repository to the signed-in user and starts
 * the first read. Since each provider watches the ones it builds on, replacing an inner part
 * rebuilds what stands on it.
 */
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/local_history_scope_loader.h"
#include "features/conversations/application/message_deletion_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/conversation_repository_providers.h"
#include "features/conversations/data/direct_conversation_lifecycle_remote_data_source.h"

namespace trivalo::conversations {

using Repository = DirectConversationLifecycleRepository;

// Watches the API client, so a new client gives a new data source and, through the repository
// provider, a new repository. Shared ownership lets a server call in flight keep the old source
// alive until it ends.
const state::Provider<std::shared_ptr<DirectConversationLifecycleDataSource>>
    directConversationLifecycleDataSourceProvider{
        [](state::Ref& ref) -> std::shared_ptr<DirectConversationLifecycleDataSource> {
            return std::make_shared<RemoteDirectConversationLifecycleDataSource>(
                ref.watch(auth::authApiClientProvider));
        },
        {.name = QStringLiteral("directConversationLifecycleDataSource"), .scope = state::ScopeKind::Identity}};

const state::Provider<Repository::TimerFactory> directConversationLifecycleTimerFactoryProvider{
    [](state::Ref&) { return Repository::TimerFactory{}; },
    {.name = QStringLiteral("directConversationLifecycleTimerFactory"), .scope = state::ScopeKind::Identity}};

const state::Provider<DirectConversationLifecycleFeeds> directConversationLifecycleFeedsProvider{
    [](state::Ref& ref) {
        DirectConversationLifecycleFeeds feeds;
        if (ref.watch(auth::localHistoryEnabledProvider)) {
            // Watching the controller object rebuilds these feeds (and the repository) when it is
            // replaced; a list read still running over the old one then ends as changed.
            LocalHistoryController& controller = ref.watch(localHistoryControllerProvider.controller);
            // Shared by value with the loader below: a read may outlive this provider build, and
            // it must still find a valid flag, now false, rather than a dangling reference.
            auto sameController = std::make_shared<bool>(true);
            ref.onDispose([sameController] { *sameController = false; });
            feeds.scopeLoader = [pages = conversationPagesOf(controller), sameController](ConversationListScope scope) {
                return loadLocalHistoryScope(pages, [sameController] { return *sameController; }, scope);
            };
            feeds.usesLocalHistory = true;
        }
        // The realtime streams are wired whichever source the lists have, because changes made on
        // another device arrive through them in both cases.
        const std::shared_ptr<RemoteRealtimeDataSource> realtime = ref.watch(remoteRealtimeDataSourceProvider);
        feeds.userStateEvents = realtime->directUserStateEvents();
        feeds.blockEvents = realtime->userBlockEvents();
        feeds.connectionSignals = realtime->connected();
        return feeds;
    },
    {.name = QStringLiteral("directConversationLifecycleFeeds"), .scope = state::ScopeKind::Identity}};

const state::ControllerProvider<Repository> directConversationLifecycleRepositoryProvider{
    [](state::Ref& ref) {
        const std::shared_ptr<ConversationRepository> conversations = ref.watch(conversationRepositoryProvider);
        const DirectConversationLifecycleFeeds feeds = ref.watch(directConversationLifecycleFeedsProvider);
        Repository::Collaborators c;
        c.dataSource = ref.watch(directConversationLifecycleDataSourceProvider);
        // The fallback holds the conversation repository by shared pointer, so a list read still
        // running keeps it alive after this provider is rebuilt.
        c.scopeLoader = feeds.scopeLoader ? feeds.scopeLoader : [conversations](ConversationListScope scope) {
            return conversations->listSummariesForScope(scope);
        };
        // The local history holds every conversation it shows; only the server's lists need the
        // one-conversation read.
        if (!feeds.usesLocalHistory) {
            // Leaving this empty also switches off lookup observation in the repository:
            // observeLookup then hands back a release function that does nothing.
            c.conversationFinder = [conversations](QString id, ConversationListScope scope) {
                return conversations->findForScope(std::move(id), scope);
            };
        }
        c.messageCacheClear = ref.watch(clearConversationMessageCacheProvider);
        c.clock = ref.watch(platform::clockProvider);
        c.timerFactory = ref.watch(directConversationLifecycleTimerFactoryProvider);
        c.userStateEvents = feeds.userStateEvents;
        c.blockEvents = feeds.blockEvents;
        c.connectionSignals = feeds.connectionSignals;
        return std::make_unique<Repository>(std::move(c));
    },
    {.name = QStringLiteral("directConversationLifecycleRepository"),
     .scope = state::ScopeKind::Identity,
     .autoDispose = true}};

const state::Provider<bool> authenticatedConversationLifecycleBootstrapProvider{
    [](state::Ref& ref) {
        // Without API services nothing below is watched, so this provider does not create the
        // repository or start a read.
        if (!ref.watch(config::useApiServicesProvider)) return false;
        const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
        if (identity.userId.isEmpty()) return false;
        Repository& repository = ref.watch(directConversationLifecycleRepositoryProvider.controller);
        // Must come before the refresh, which returns at once while no user is bound. When this
        // provider runs again for the same user and repository, startSession changes nothing and
        // the lists already held stay in place.
        repository.startSession(identity.userId);
        // The list page shows the failure in the scope's state; nothing here waits for it.
        repository.refreshBestEffort(ConversationListScope::active);
        return true;
    },
    {.name = QStringLiteral("authenticatedConversationLifecycleBootstrap"),
     .scope = state::ScopeKind::Identity,
     .autoDispose = true}};

}  // namespace trivalo::conversations
