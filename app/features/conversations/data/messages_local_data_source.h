#pragma once

#include "core/network/secondary_http_client.h"
#include "features/conversations/data/messages_data_source.h"

#include <memory>

namespace trivalo::conversations {

namespace messages_texts {
inline const QString remoteEditUnavailable = QStringLiteral("Edição remota não está disponível.");
inline const QString remoteDeleteUnavailable = QStringLiteral("Eliminação remota não está disponível.");
inline const QString remoteReactionsUnavailable = QStringLiteral("Reações remotas não estão disponíveis.");
}  // namespace messages_texts

// Pages and sending of the local configuration, through the secondary client without session
// binding. Editing, deleting and reactions are refused without a request. Transport failures reach
// the caller as the client's own SecondaryHttpException; an answer of the wrong shape fails the
// whole call.
class LocalMessagesDataSource final : public MessagesDataSource {
public:
    explicit LocalMessagesDataSource(std::shared_ptr<network::SecondaryHttpClient> client);

    QCoro::Task<MessagePage> messagesPage(QString conversationId, std::optional<QString> before = {}) override;
    // Sends the reply reference and the attachments, never the forwarding reference.
    QCoro::Task<ChatMessage> sendText(QString conversationId,
                                      QString clientId,
                                      QString content,
                                      OutgoingMessageParts parts = {}) override;
    QCoro::Task<ChatMessage> editText(QString messageId, QString content) override;
    QCoro::Task<ChatMessage> deleteMessage(QString messageId, network::IsCurrent isCurrent = {}) override;
    QCoro::Task<ChatMessage> addReaction(QString emoji, QString messageId) override;
    QCoro::Task<ChatMessage> removeReaction(QString messageId) override;

private:
    std::shared_ptr<network::SecondaryHttpClient> _client;
};

}  // namespace trivalo::conversations
