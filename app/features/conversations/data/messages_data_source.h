#pragma once

#include "base/exception.h"
#include "core/network/api_operations.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"
#include "features/conversations/domain/message_reply.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace trivalo::conversations {

namespace messages_texts {
inline const QString deleteWindowExpired = QStringLiteral("O prazo de 24 horas para apagar para todos terminou.");
inline const QString deleteTimeUnavailable = QStringLiteral("Não foi possível confirmar o prazo desta mensagem.");
inline const QString connectionPaused = QStringLiteral("Você pausou esta conexão.");
inline const QString connectionUnavailable = QStringLiteral("Esta conexão não está disponível no momento.");
inline const QString sessionExpired = QStringLiteral("A sessão expirou. Entre novamente.");
inline const QString forbidden = QStringLiteral("Não tem permissão para esta conversa.");
inline const QString conversationNotFound = QStringLiteral("Conversa não encontrada.");
inline const QString alreadySent = QStringLiteral("A mensagem já foi enviada.");
inline const QString invalidData = QStringLiteral("Dados da mensagem inválidos.");
inline const QString tooManyAttempts = QStringLiteral("Muitas tentativas. Tente novamente mais tarde.");
inline const QString cannotConnect = QStringLiteral("Não foi possível conectar ao servidor.");
inline const QString sendFailed = QStringLiteral("Não foi possível concluir o envio.");
inline const QString emptyMessage = QStringLiteral("A mensagem não pode estar vazia.");
inline const QString invalidMessagesAnswer = QStringLiteral("Resposta de mensagens inválida.");
inline const QString invalidSendAnswer = QStringLiteral("Resposta de envio inválida.");
inline const QString invalidEditAnswer = QStringLiteral("Resposta de edição inválida.");
inline const QString invalidDeleteAnswer = QStringLiteral("Resposta de exclusão inválida.");
inline const QString invalidReactionAnswer = QStringLiteral("Resposta de reação inválida.");
}  // namespace messages_texts

// A failed message call with the Portuguese text to show; for a refused direct connection also
// which side made it unavailable.
class MessagesException : public Exception {
public:
    explicit MessagesException(QString message,
                               std::optional<DirectConnectionAvailability> availability = std::nullopt)
        : Exception(std::move(message)), _availability(availability) {}

    const std::optional<DirectConnectionAvailability>& availability() const noexcept { return _availability; }

private:
    std::optional<DirectConnectionAvailability> _availability;
};

// What one send carries besides the conversation, the client id and the text.
struct OutgoingMessageParts {
    QStringList attachmentIds;
    std::optional<MessageReply> replyTo;
    std::optional<MessageForwardReference> forwardedFrom;
};

// Pages of a conversation's messages, and sending, editing, deleting and reacting.
class MessagesDataSource {
public:
    virtual ~MessagesDataSource() = default;

    virtual QCoro::Task<MessagePage> messagesPage(QString conversationId, std::optional<QString> before = {}) = 0;
    // `clientId` is the caller's UUID: the server keeps one message per sender and client id, so
    // a send repeated after a lost answer stores nothing new.
    virtual QCoro::Task<ChatMessage> sendText(QString conversationId,
                                              QString clientId,
                                              QString content,
                                              OutgoingMessageParts parts = {}) = 0;
    virtual QCoro::Task<ChatMessage> editText(QString messageId, QString content) = 0;
    virtual QCoro::Task<ChatMessage> deleteMessage(QString messageId, network::IsCurrent isCurrent = {}) = 0;
    virtual QCoro::Task<ChatMessage> addReaction(QString emoji, QString messageId) = 0;
    virtual QCoro::Task<ChatMessage> removeReaction(QString messageId) = 0;
};

}  // namespace trivalo::conversations
