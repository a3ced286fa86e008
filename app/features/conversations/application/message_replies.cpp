/*
 * Forgets reply links by message or by conversation, and emits changed only when a stored link
 * went away.
 */
#include "features/conversations/application/message_replies.h"

namespace trivalo::conversations {

namespace {

// Either id is enough for a match, but an empty one does not count, or entries without a client id
// would be swept up together.
bool belongsTo(const MessageReplies::Entry& entry, const ChatMessage& message) {
    return (!entry.messageId.isEmpty() && entry.messageId == message.id()) ||
           (!entry.clientId.isEmpty() && entry.clientId == message.clientId());
}

}  // namespace

void MessageReplies::clearForMessage(const QString& conversationId, const ChatMessage& message) {
    const auto found = _entries.find(conversationId);
    if (found == _entries.end()) return;
    if (found->removeIf([&](const Entry& entry) { return belongsTo(entry, message); }) == 0) return;
    if (found->isEmpty()) _entries.erase(found);
    emit changed(conversationId);
}

void MessageReplies::clearConversation(const QString& conversationId) {
    // Dropping the current reply alone emits nothing.
    _current.remove(conversationId);
    if (_entries.remove(conversationId) > 0) emit changed(conversationId);
}

}  // namespace trivalo::conversations
