#pragma once

#include "base/exception.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"
#include "features/conversations/domain/direct_conversation_state.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace trivalo::conversations {

// The Portuguese text of each kind (the direct-conversation repository raises some kinds itself
// and shows the same texts).
QString directConversationErrorText(DirectConversationErrorKind kind);

namespace direct_conversation_texts {
inline const QString unexpectedAnswer = QStringLiteral("O servidor devolveu uma resposta inesperada.");
}  // namespace direct_conversation_texts

// A failed change of the user's own state of a direct conversation, or of a block.
class DirectConversationException : public Exception {
public:
    DirectConversationException(DirectConversationErrorKind kind,
                                std::optional<int> statusCode = std::nullopt,
                                std::optional<QString> code = std::nullopt,
                                std::optional<QString> message = std::nullopt)
        : Exception(message.value_or(directConversationErrorText(kind))),
          _kind(kind),
          _statusCode(statusCode),
          _code(std::move(code)) {}

    DirectConversationErrorKind kind() const noexcept { return _kind; }
    const std::optional<int>& statusCode() const noexcept { return _statusCode; }
    const std::optional<QString>& code() const noexcept { return _code; }

private:
    DirectConversationErrorKind _kind;
    std::optional<int> _statusCode;
    std::optional<QString> _code;
};

// The server calls that change the user's list state of a direct conversation, and blocking.
class DirectConversationLifecycleDataSource {
public:
    virtual ~DirectConversationLifecycleDataSource() = default;

    virtual QCoro::Task<void> archive(QString conversationId) = 0;
    virtual QCoro::Task<void> unarchive(QString conversationId) = 0;
    virtual QCoro::Task<void> mute(QString conversationId, DirectConversationMuteDuration duration) = 0;
    virtual QCoro::Task<void> unmute(QString conversationId) = 0;
    virtual QCoro::Task<void> pin(QString conversationId) = 0;
    virtual QCoro::Task<void> unpin(QString conversationId) = 0;
    virtual QCoro::Task<void> removeFromList(QString conversationId) = 0;
    virtual QCoro::Task<void> clearHistory(QString conversationId) = 0;
    virtual QCoro::Task<void> blockUser(QString userId) = 0;
    virtual QCoro::Task<void> unblockUser(QString userId) = 0;
    virtual QCoro::Task<DirectBlockStatus> getBlockStatus(QString userId) = 0;
};

}  // namespace trivalo::conversations
