#pragma once

#include "core/network/secondary_http_client.h"
#include "features/conversations/data/conversations_data_source.h"

#include <memory>

namespace trivalo::conversations {

// The conversation list and direct-conversation creation of the local configuration, through the
// secondary client without session binding. Its transport failures reach the caller as the
// client's own SecondaryHttpException.
class LocalConversationsDataSource final : public ConversationsDataSource {
public:
    explicit LocalConversationsDataSource(std::shared_ptr<network::SecondaryHttpClient> client);

    QCoro::Task<QList<ConversationSummary>> listSummaries(ConversationListScope scope = ConversationListScope::active,
                                                          bool includeScope = false) override;
    // There is no session-bound read here: the plain list.
    QCoro::Task<QList<ConversationSummary>> listSummariesForInitialRecovery(network::IsCurrent isCurrent) override;
    QCoro::Task<std::optional<ConversationSummary>> findForScope(QString conversationId,
                                                                 ConversationListScope scope) override;
    QCoro::Task<Conversation> createDirect(QString recipientId) override;

private:
    std::shared_ptr<network::SecondaryHttpClient> _client;
};

}  // namespace trivalo::conversations
