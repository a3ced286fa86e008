#include "features/conversations/application/attachment_registries.h"

namespace trivalo::conversations {

namespace {

bool sameMessage(const ChatMessage& a, const ChatMessage& b) {
    if (!a.id().isEmpty() && a.id() == b.id()) return true;
    return !a.clientId().isEmpty() && a.clientId() == b.clientId();
}

}  // namespace

void LocalMessageAttachments::add(const QString& conversationId, const ChatMessage& message) {
    QList<ChatMessage>& messages = _messages[conversationId];
    messages.removeIf([&](const ChatMessage& known) { return sameMessage(known, message); });
    messages.append(message);
    emit changed(conversationId);
}

void LocalMessageAttachments::remove(const QString& conversationId, const ChatMessage& message) {
    auto found = _messages.find(conversationId);
    if (found != _messages.end()) {
        found->removeIf([&](const ChatMessage& known) { return sameMessage(known, message); });
        if (found->isEmpty()) _messages.erase(found);
    }
    emit changed(conversationId);
}

void LocalMessageAttachments::clearConversation(const QString& conversationId) {
    if (_messages.remove(conversationId) > 0) emit changed(conversationId);
}

void InMemoryAttachmentUploadBatches::cancel(const QString& batchId) {
    _batches.removeIf([&](const AttachmentUploadBatchRef& batch) { return batch.id == batchId; });
}

}  // namespace trivalo::conversations
