#pragma once

#include "core/network/api_client.h"
#include "features/conversations/data/messages_data_source.h"

#include <memory>

namespace trivalo::conversations {

// Messages over the REST transport with the token refresher. With an `isCurrent` predicate
// (the session that started an attachment batch), a send for a session that has ended is never
// posted. Every id placed in a path is percent-encoded.
class RemoteMessagesDataSource final : public MessagesDataSource {
public:
    explicit RemoteMessagesDataSource(std::shared_ptr<network::ApiClient> client,
                                      network::IsCurrent isCurrent = {});

    QCoro::Task<MessagePage> messagesPage(QString conversationId, std::optional<QString> before = {}) override;
    QCoro::Task<ChatMessage> sendText(QString conversationId,
                                      QString clientId,
                                      QString content,
                                      OutgoingMessageParts parts = {}) override;
    QCoro::Task<ChatMessage> editText(QString messageId, QString content) override;
    QCoro::Task<ChatMessage> deleteMessage(QString messageId, network::IsCurrent isCurrent = {}) override;
    QCoro::Task<ChatMessage> addReaction(QString emoji, QString messageId) override;
    QCoro::Task<ChatMessage> removeReaction(QString messageId) override;

private:
    std::shared_ptr<network::ApiClient> _client;
    network::IsCurrent _isCurrent;
};

// The MessagesException of a transport failure: the availability from the server's code, the
// text from the code first, then the status, then the kind.
MessagesException messagesExceptionFor(const network::ApiException& failure);

}  // namespace trivalo::conversations
