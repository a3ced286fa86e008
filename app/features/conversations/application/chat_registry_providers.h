#pragma once

#include "core/state/provider.h"
#include "features/conversations/application/attachment_registries.h"
#include "features/conversations/application/chat_registries.h"

#include <memory>

namespace trivalo::conversations {

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------
// In-memory registries of the signed-in session; a new identity starts with empty ones. The
// screens that own them replace a provider with a durable implementation when they arrive.

extern const state::Provider<std::shared_ptr<ConversationDrafts>> conversationDraftsProvider;
extern const state::Provider<std::shared_ptr<StarredMessages>> starredMessagesProvider;
extern const state::Provider<std::shared_ptr<PinnedMessages>> pinnedMessagesProvider;
extern const state::Provider<std::shared_ptr<MessageReactions>> messageReactionsProvider;
extern const state::Provider<std::shared_ptr<MessageReplies>> messageRepliesProvider;
extern const state::Provider<std::shared_ptr<LocalMessageAttachments>> localMessageAttachmentsProvider;
extern const state::Provider<std::shared_ptr<AttachmentUploadBatches>> attachmentUploadBatchesProvider;

}  // namespace trivalo::conversations
