#pragma once

#include "core/state/provider.h"
#include "features/conversations/application/attachment_registries.h"
#include "features/conversations/application/chat_registries.h"

#include <memory>

namespace trivalo::conversations {

// ---- process scope --------------------------------------------------------------------------
// The drafts of whoever owns the shown history (the signed-in session, or while a sign-in is
// restored the history's identity), in memory, made afresh for each owner. Without a local
// history: a plain store per owner; with one but no owner: a locked store; with an owner: a store
// keyed by the owner's draft prefix in this environment.
extern const state::Provider<std::shared_ptr<ConversationDrafts>> conversationDraftsProvider;

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------
// In-memory registries of the signed-in session; a new identity starts with empty ones. The
// screens that own them replace a provider with a durable implementation when they arrive.
extern const state::Provider<std::shared_ptr<StarredMessages>> starredMessagesProvider;
extern const state::Provider<std::shared_ptr<PinnedMessages>> pinnedMessagesProvider;
extern const state::Provider<std::shared_ptr<MessageReactions>> messageReactionsProvider;
extern const state::Provider<std::shared_ptr<MessageReplies>> messageRepliesProvider;
extern const state::Provider<std::shared_ptr<LocalMessageAttachments>> localMessageAttachmentsProvider;
extern const state::Provider<std::shared_ptr<AttachmentUploadBatches>> attachmentUploadBatchesProvider;

}  // namespace trivalo::conversations
