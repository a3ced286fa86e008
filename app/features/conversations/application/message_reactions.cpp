/*
 * Forgets stored reactions for one message or a whole conversation, and emits changed only when
 * something was really dropped.
 */
#include "features/conversations/application/message_reactions.h"

namespace trivalo::conversations {

void MessageReactions::clear(const QString& conversationId, const ChatMessage& message) {
    const auto found = _entries.find(conversationId);
    if (found == _entries.end()) return;
    const qsizetype dropped = found->removeIf([&](const Entry& entry) {
        // Empty ids are skipped, because two messages that both lack a client id would otherwise
        // match each other.
        return (!entry.messageId.isEmpty() && entry.messageId == message.id()) ||
               (!entry.clientId.isEmpty() && entry.clientId == message.clientId());
    });
    if (dropped == 0) return;
    if (found->isEmpty()) _entries.erase(found);
    emit changed(conversationId);
}

void MessageReactions::clearConversation(const QString& conversationId) {
    if (_entries.remove(conversationId) > 0) emit changed(conversationId);
}

}  // namespace trivalo::conversations
