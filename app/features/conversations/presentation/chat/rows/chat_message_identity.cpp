/*
 * Builds the strings by which rows, selection and search tell messages apart, and decides whether
 * a message is the user's own.
 */
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include "features/conversations/domain/chat_message.h"

namespace trivalo::conversations {

QString chatMessageIdentity(const ChatMessage& message) {
    return message.clientId().isEmpty() ? message.id() : message.clientId();
}

QString inChatSearchIdentity(const ChatMessage& message) {
    if (!message.id().isEmpty()) return QStringLiteral("server:") + message.id();
    return inChatSearchClientIdentity(message);
}

QString inChatSearchClientIdentity(const ChatMessage& message) {
    // Sender "u1" with client "c-9" gives "client:2:u1c-9", while "u1c" with "-9" gives
    // "client:3:u1c-9".
    return QStringLiteral("client:") + QString::number(message.senderId().size()) + QLatin1Char(':') +
           message.senderId() + message.clientId();
}

bool isOwnChatMessage(const ChatMessage& message, const std::optional<QString>& currentUserId) {
    if (message.senderId().isEmpty()) return true;
    return currentUserId && message.senderId() == *currentUserId;
}

}  // namespace trivalo::conversations
