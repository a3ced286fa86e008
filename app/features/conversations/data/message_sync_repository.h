#pragma once

#include "base/exception.h"
#include "core/network/api_client.h"
#include "features/conversations/domain/chat_message.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace trivalo::conversations {

namespace message_sync_texts {
inline const QString invalidAnswer = QStringLiteral("Resposta de sincronização inválida.");
inline const QString duplicateMessage = QStringLiteral("Resposta de sincronização duplicada.");
inline const QString invalidCursor = QStringLiteral("Cursor de sincronização inválido.");
inline const QString sessionExpired = QStringLiteral("A sessão expirou. Entre novamente.");
inline const QString tooManyAttempts = QStringLiteral("Muitas tentativas. Tente novamente mais tarde.");
inline const QString cannotConnect = QStringLiteral("Não foi possível conectar ao servidor.");
inline const QString syncFailed = QStringLiteral("Não foi possível sincronizar mensagens.");
}  // namespace message_sync_texts

// One page of the server's message synchronisation feed; no two messages share an id.
struct MessageSyncPage {
    QList<ChatMessage> messages;
    std::optional<QString> nextCursor;
    bool hasMore = false;
};

class MessageSyncException : public Exception {
public:
    explicit MessageSyncException(QString message) : Exception(std::move(message)) {}
};

class MessageSyncRepository {
public:
    virtual ~MessageSyncRepository() = default;
    // The page after `after` (the first page without one).
    virtual QCoro::Task<MessageSyncPage> fetchPage(std::optional<QString> after = {}) = 0;
};

// The sync feed over the REST transport with the token refresher.
class RemoteMessageSyncRepository final : public MessageSyncRepository {
public:
    explicit RemoteMessageSyncRepository(std::shared_ptr<network::ApiClient> client);

    QCoro::Task<MessageSyncPage> fetchPage(std::optional<QString> after = {}) override;

private:
    std::shared_ptr<network::ApiClient> _client;
};

}  // namespace trivalo::conversations
