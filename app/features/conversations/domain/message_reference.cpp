#include "features/conversations/domain/message_reference.h"

#include "features/conversations/domain/chat_message.h"

namespace trivalo::conversations {

MessageReference MessageReference::fromMessage(const ChatMessage& message) {
    return MessageReference{message.conversationId(), message.senderId(), message.id(), message.clientId()};
}

bool MessageReference::matches(const MessageReference& other) const {
    if (conversationId != other.conversationId || senderId != other.senderId) return false;
    if (!id.isEmpty() && id == other.id) return true;
    return !clientId.isEmpty() && clientId == other.clientId;
}

}  // namespace trivalo::conversations
