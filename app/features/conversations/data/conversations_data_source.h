#pragma once

#include "base/exception.h"
#include "base/json_reading.h"
#include "core/network/api_operations.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace trivalo::conversations {

namespace conversations_texts {
inline const QString sessionExpired = QStringLiteral("A sessão expirou. Entre novamente.");
inline const QString forbidden = QStringLiteral("Não tem permissão para esta operação.");
inline const QString contactNotFound = QStringLiteral("Contacto não encontrado.");
inline const QString alreadyExists = QStringLiteral("A conversa já existe.");
inline const QString invalidData = QStringLiteral("Dados da conversa inválidos.");
inline const QString tooManyAttempts = QStringLiteral("Muitas tentativas. Tente novamente mais tarde.");
inline const QString cannotConnect = QStringLiteral("Não foi possível conectar ao servidor.");
inline const QString operationFailed = QStringLiteral("Não foi possível concluir a operação.");
inline const QString invalidListAnswer = QStringLiteral("Resposta de conversas inválida.");
inline const QString invalidConversationAnswer = QStringLiteral("Resposta de conversa inválida.");
inline const QString selectValidContact = QStringLiteral("Selecione um contacto válido.");
inline const QString createdNotFound = QStringLiteral("Não foi possível atualizar a conversa criada.");
}  // namespace conversations_texts

// A failed conversation-list or direct-conversation call, with the Portuguese text to show.
// `retryable` is true only for a session-bound first read that failed for a passing reason
// before any token refresh, so list controllers know an automatic retry can help.
class ConversationsException : public Exception {
public:
    explicit ConversationsException(QString message, bool retryable = false)
        : Exception(std::move(message)), _retryable(retryable) {}

    bool retryable() const noexcept { return _retryable; }

private:
    bool _retryable;
};

// The conversation list of one scope and direct-conversation creation.
class ConversationsDataSource {
public:
    virtual ~ConversationsDataSource() = default;

    virtual QCoro::Task<QList<ConversationSummary>> listSummaries(
        ConversationListScope scope = ConversationListScope::active, bool includeScope = false) = 0;
    // The active list through a session-bound read, for the first list after start or sign-in.
    virtual QCoro::Task<QList<ConversationSummary>> listSummariesForInitialRecovery(network::IsCurrent isCurrent) = 0;
    virtual QCoro::Task<std::optional<ConversationSummary>> findForScope(QString conversationId,
                                                                         ConversationListScope scope) = 0;
    virtual QCoro::Task<Conversation> createDirect(QString recipientId) = 0;
};

// The conversation a create-direct answer carries in "preview", or none when it has no such key.
// A preview that is not a direct conversation with this id and the recipient among its members
// fails with "Resposta de conversa inválida.".
std::optional<Conversation> readDirectPreview(const formatting::Json& answer, const QString& recipientId);

}  // namespace trivalo::conversations
