#pragma once

#include "core/network/api_client.h"
#include "features/conversations/data/direct_conversation_lifecycle_data_source.h"

#include <memory>

namespace trivalo::conversations {

// The direct-conversation lifecycle over the REST transport with the token refresher. Every
// mutation must be answered 204 without a body: anything else means the server did something
// this client does not understand, so it is refused rather than taken as success.
class RemoteDirectConversationLifecycleDataSource final : public DirectConversationLifecycleDataSource {
public:
    explicit RemoteDirectConversationLifecycleDataSource(std::shared_ptr<network::ApiClient> client);

    QCoro::Task<void> archive(QString conversationId) override;
    QCoro::Task<void> unarchive(QString conversationId) override;
    QCoro::Task<void> mute(QString conversationId, DirectConversationMuteDuration duration) override;
    QCoro::Task<void> unmute(QString conversationId) override;
    QCoro::Task<void> pin(QString conversationId) override;
    QCoro::Task<void> unpin(QString conversationId) override;
    QCoro::Task<void> removeFromList(QString conversationId) override;
    QCoro::Task<void> clearHistory(QString conversationId) override;
    QCoro::Task<void> blockUser(QString userId) override;
    QCoro::Task<void> unblockUser(QString userId) override;
    QCoro::Task<DirectBlockStatus> getBlockStatus(QString userId) override;

private:
    QCoro::Task<void> empty(QByteArray method, QString path, std::optional<network::Json> body = std::nullopt);

    std::shared_ptr<network::ApiClient> _client;
};

// The kind of a transport failure, the first rule that applies.
DirectConversationErrorKind directConversationErrorKindFor(const network::ApiException& failure);

}  // namespace trivalo::conversations
