/*
 * Splits each removal into a capture and a later closure. The closure holds its own copies of the
 * session check, the shared registry pointers and the captured data, so calling it needs nothing
 * from the cache object. Both captures end in the same per-message removal.
 */
#include "features/conversations/application/message_deletion_cache.h"

namespace trivalo::conversations {

namespace {

using Registries = MessageDeletionCache::Registries;

void forgetMessage(const Registries& r, const QString& conversationId, const ChatMessage& message) {
    r.attachments->remove(conversationId, message);
    r.overrides->remove(conversationId, message);
    r.replies->clearForMessage(conversationId, message);
    r.reactions->clear(conversationId, message);
    r.pins->remove(conversationId, message);
    r.stars->remove(conversationId, message);
}

}  // namespace

MessageDeletionCache::MessageDeletionCache(std::function<bool()> isCurrent, Registries registries)
    : _isCurrent(std::move(isCurrent)), _r(std::move(registries)) {}

std::function<void()> MessageDeletionCache::captureConversation(const QString& conversationId, bool clearDraft) const {
    QList<ChatMessage> messages = _r.attachments->messagesFor(conversationId);
    QString draft = _r.drafts->textFor(conversationId);
    return [isCurrent = _isCurrent, r = _r, conversationId, clearDraft, messages = std::move(messages),
            draft = std::move(draft)] {
        // Calling an empty std::function throws, so a missing check is tested first and counts as
        // not current.
        if (!isCurrent || !isCurrent()) return;
        for (const ChatMessage& message : messages) forgetMessage(r, conversationId, message);
        // With "hi" captured and "hi there" typed since, the texts differ and the draft stays.
        if (clearDraft && r.drafts->textFor(conversationId) == draft) r.drafts->clear(conversationId);
    };
}

std::function<void()> MessageDeletionCache::captureMessage(const ChatMessage& message) const {
    return [isCurrent = _isCurrent, r = _r, message] {
        if (!isCurrent || !isCurrent()) return;
        forgetMessage(r, message.conversationId(), message);
    };
}

}  // namespace trivalo::conversations
