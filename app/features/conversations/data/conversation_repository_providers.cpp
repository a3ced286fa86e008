/*
 * Registers the shared conversation objects with the state container and settles how long they
 * live. The secondary client flows into the repository, which also gets the session guard and,
 * depending on configuration, the REST client; both entries are scoped to the signed-in identity.
 * The message queue and the realtime gateway name no scope and take nothing from the session.
 */
#include "features/conversations/data/conversation_repository_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"

namespace trivalo::conversations {

// The chat sources' name for the session's one secondary client.
const state::Provider<std::shared_ptr<network::SecondaryHttpClient>> chatDioProvider{
    [](state::Ref& ref) { return ref.watch(auth::secondaryHttpClientProvider); },
    {.name = QStringLiteral("chatDio"), .scope = state::ScopeKind::Identity}};

const state::Provider<std::shared_ptr<ConversationRepository>> conversationRepositoryProvider{
    [](state::Ref& ref) {
        std::shared_ptr<network::SecondaryHttpClient> secondary = ref.watch(chatDioProvider);
        std::shared_ptr<network::ApiClient> api = ref.watch(auth::authApiClientProvider);
        // The REST client is watched even when it is about to be dropped, so the dependencies are
        // the same for both settings. With the API services off, the repository receives a null
        // pointer here.
        if (!ref.watch(config::useApiServicesProvider)) api.reset();
        return std::make_shared<ConversationRepository>(std::move(secondary), std::move(api),
                                                        ref.watch(auth::sessionGuardProvider));
    },
    {.name = QStringLiteral("conversationRepository"), .scope = state::ScopeKind::Identity}};

const state::Provider<std::shared_ptr<OfflineMessageQueueRepository>> offlineMessageQueueRepositoryProvider{
    [](state::Ref& ref) -> std::shared_ptr<OfflineMessageQueueRepository> {
        return std::make_shared<SharedPreferencesOfflineMessageQueueRepository>(
            ref.watch(platform::preferencesProvider));
    },
    {.name = QStringLiteral("offlineMessageQueueRepository")}};

const state::Provider<std::shared_ptr<SocketGateway>> socketGatewayProvider{
    [](state::Ref& ref) {
        auto gateway = std::make_shared<SocketGateway>();
        // The callback holds its own reference, so the gateway still exists when it is disposed,
        // whoever else has let go of it.
        ref.onDispose([gateway] { gateway->dispose(); });
        return gateway;
    },
    {.name = QStringLiteral("socketGateway")}};

}  // namespace trivalo::conversations
