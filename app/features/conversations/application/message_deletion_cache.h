#pragma once

#include "features/conversations/application/attachment_registries.h"
#include "features/conversations/application/chat_registries.h"
#include "features/conversations/application/local_message_overrides.h"

#include <functional>
#include <memory>

namespace trivalo::conversations {

// Forgets what the local registries hold about a deleted message or a cleared or removed
// conversation, but only once the server confirmed, and only for the session that asked: a
// capture is taken before the server call and its function is called after it; the function does
// nothing once the session, the environment or the cache itself has moved on.
class MessageDeletionCache {
public:
    struct Registries {
        std::shared_ptr<LocalMessageAttachments> attachments;
        std::shared_ptr<LocalMessageOverrides> overrides;
        std::shared_ptr<MessageReplies> replies;
        std::shared_ptr<MessageReactions> reactions;
        std::shared_ptr<PinnedMessages> pins;
        std::shared_ptr<StarredMessages> stars;
        std::shared_ptr<ConversationDrafts> drafts;
    };

    MessageDeletionCache(std::function<bool()> isCurrent, Registries registries);

    // Takes the conversation's locally known attachment messages and its draft now. With
    // `clearDraft`, the draft is cleared later only if it still holds the text taken now, so a
    // draft typed after the capture survives.
    std::function<void()> captureConversation(const QString& conversationId, bool clearDraft = false) const;
    std::function<void()> captureMessage(const ChatMessage& message) const;

private:
    std::function<bool()> _isCurrent;
    Registries _r;
};

}  // namespace trivalo::conversations
