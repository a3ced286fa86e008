#pragma once

#include "core/network/api_client.h"
#include "features/conversations/data/conversations_data_source.h"

#include <memory>

namespace trivalo::conversations {

// The conversation list and direct-conversation creation over the REST transport (the one with
// the token refresher). Every transport failure becomes a ConversationsException.
class RemoteConversationsDataSource final : public ConversationsDataSource {
public:
    explicit RemoteConversationsDataSource(std::shared_ptr<network::ApiClient> client);

    QCoro::Task<QList<ConversationSummary>> listSummaries(ConversationListScope scope = ConversationListScope::active,
                                                          bool includeScope = false) override;
    QCoro::Task<QList<ConversationSummary>> listSummariesForInitialRecovery(network::IsCurrent isCurrent) override;
    QCoro::Task<std::optional<ConversationSummary>> findForScope(QString conversationId,
                                                                 ConversationListScope scope) override;
    QCoro::Task<Conversation> createDirect(QString recipientId) override;

private:
    QCoro::Task<QList<ConversationSummary>> readList(ConversationListScope scope,
                                                     bool includeScope,
                                                     std::optional<QString> conversationId,
                                                     network::IsCurrent isCurrent);
    QCoro::Task<network::Json> fetchList(ConversationListScope scope,
                                         bool includeScope,
                                         std::optional<QString> conversationId,
                                         network::IsCurrent isCurrent);

    std::shared_ptr<network::ApiClient> _client;
};

// The user text of a failed conversations call, by status first, then by kind.
QString conversationsTextFor(const network::ApiException& failure);

}  // namespace trivalo::conversations
