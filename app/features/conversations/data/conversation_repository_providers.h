#pragma once

#include "core/network/secondary_http_client.h"
#include "core/state/provider.h"
#include "features/conversations/data/conversation_repository.h"
#include "features/conversations/data/offline_message_queue_repository.h"
#include "features/conversations/data/socket_gateway.h"

#include <memory>

namespace trivalo::conversations {

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The secondary HTTP client of the signed-in session: the configured API base address, the
// process's token holder, and a 401 renewed through the session's refresher.
extern const state::Provider<std::shared_ptr<network::SecondaryHttpClient>> chatDioProvider;

// The conversation repository of the signed-in session; rebuilt whenever the secondary client,
// the session's REST client or the choice of the API services changes. The REST client is handed
// over only when the API services are in use.
extern const state::Provider<std::shared_ptr<ConversationRepository>> conversationRepositoryProvider;

// ---- process scope ---------------------------------------------------------------------------

// The queue of texts waiting to be sent in the local configuration. One per process: its
// operations run one after another, which two instances over one store could not promise.
extern const state::Provider<std::shared_ptr<OfflineMessageQueueRepository>> offlineMessageQueueRepositoryProvider;

// The stand-by realtime gateway of the local configuration, disposed with the provider.
extern const state::Provider<std::shared_ptr<SocketGateway>> socketGatewayProvider;

}  // namespace trivalo::conversations
