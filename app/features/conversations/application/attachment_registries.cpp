/*
 * Keeps two in-memory registries: simulated attachments per conversation, and queued upload
 * batches. For the attachments, one hash holds the message copies in creation order and a second
 * holds the attachment beside the message's reference, both keyed by conversation id. Adding,
 * removing and clearing update both hashes before they emit changed, so a listener that reads back
 * finds them in step. Cancelling a batch filters a plain list.
 */
#include "features/conversations/application/attachment_registries.h"

#include <algorithm>

namespace trivalo::conversations {

namespace {

bool createdBefore(const ChatMessage& a, const ChatMessage& b) { return a.createdAt() < b.createdAt(); }

}  // namespace

void LocalMessageAttachments::addMessage(const ChatMessage& message, const LocalAttachment& attachment) {
    const QString conversationId = message.conversationId();
    QList<ChatMessage>& messages = _messages[conversationId];
    const MessageReference reference = MessageReference::fromMessage(message);
    // The new message's reference is tested against the recorded copies, so adding a known message
    // again leaves its first copy in place and changes just the attachment.
    const bool known = std::any_of(messages.begin(), messages.end(),
                                   [&](const ChatMessage& recorded) { return reference.matchesMessage(recorded); });
    if (!known) {
        messages.append(message);
        // Stable: messages made in the same millisecond keep the order they were made in.
        std::stable_sort(messages.begin(), messages.end(), createdBefore);
    }
    put(conversationId, message, attachment);
    emit changed(conversationId);
}

void LocalMessageAttachments::put(const QString& conversationId, const ChatMessage& message,
                                  const LocalAttachment& attachment) {
    QList<Entry>& entries = _entries[conversationId];
    // Matching entries go before the new one is appended; forMessage returns the first match, so
    // an older entry left in front would hide the new attachment.
    entries.removeIf([&](const Entry& entry) { return entry.reference.matchesMessage(message); });
    entries.append(Entry{MessageReference::fromMessage(message), attachment});
}

std::optional<LocalAttachment> LocalMessageAttachments::forMessage(const QString& conversationId,
                                                                   const ChatMessage& message) const {
    const auto found = _entries.constFind(conversationId);
    if (found == _entries.constEnd()) return std::nullopt;
    for (const Entry& entry : *found) {
        if (entry.reference.matchesMessage(message)) return entry.attachment;
    }
    return std::nullopt;
}

void LocalMessageAttachments::remove(const QString& conversationId, const ChatMessage& message) {
    const auto messages = _messages.find(conversationId);
    const auto entries = _entries.find(conversationId);
    if (messages == _messages.end() && entries == _entries.end()) return;
    const MessageReference reference = MessageReference::fromMessage(message);
    if (entries != _entries.end()) {
        entries->removeIf([&](const Entry& entry) { return entry.reference.matchesMessage(message); });
        // An emptied list leaves the hash. clearConversation counts removed keys, so an empty list
        // left behind would make it signal a change for nothing.
        if (entries->isEmpty()) _entries.erase(entries);
    }
    if (messages != _messages.end()) {
        messages->removeIf([&](const ChatMessage& recorded) { return reference.matchesMessage(recorded); });
        if (messages->isEmpty()) _messages.erase(messages);
    }
    emit changed(conversationId);
}

void LocalMessageAttachments::clearConversation(const QString& conversationId) {
    // Both removals run before the test; inside one || expression, a hit in the first would skip
    // the second.
    const bool hadMessages = _messages.remove(conversationId) > 0;
    const bool hadEntries = _entries.remove(conversationId) > 0;
    if (hadMessages || hadEntries) emit changed(conversationId);
}

void InMemoryAttachmentUploadBatches::cancel(const QString& batchId) {
    _batches.removeIf([&](const AttachmentUploadBatchRef& batch) { return batch.id == batchId; });
}

}  // namespace trivalo::conversations
