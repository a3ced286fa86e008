#pragma once

#include "core/state/provider.h"
#include "features/conversations/application/attachment_registries.h"
#include "features/conversations/application/attachments/attachment_upload_manager.h"
#include "features/conversations/application/chat_registries.h"
#include "features/conversations/application/chat_store_history.h"

#include <memory>

namespace trivalo::conversations {

// ---- process scope --------------------------------------------------------------------------
// The local history as the drafts and stars see it; none when the local history is not in use.
// Tests replace it with a scripted history.
extern const state::Provider<std::shared_ptr<ChatStoreHistory>> chatStoreHistoryProvider;

// The drafts of whoever owns the shown history (the signed-in session, or while a sign-in is
// restored the history's identity). Without a local history: the memory form; with one but no
// owner: locked; with an owner: durable in the owner's history, restored and flushed on each new
// revision of it. A store made again for the same owner in the same deployment takes over what
// its predecessor had not written, so no rebuild loses a draft.
extern const state::Provider<std::shared_ptr<ConversationDrafts>> conversationDraftsProvider;

// The stars of the history's owner: in memory without a local history (one store per owner),
// locked while nobody owns it, durable otherwise, reloaded on every revision or issue of the
// owner's history.
extern const state::Provider<std::shared_ptr<StarredMessages>> starredMessagesProvider;

// The pins of the signed-in session in this deployment. They live as long as the process, but
// each session and deployment has its own: the next person to sign in never sees them.
extern const state::Provider<std::shared_ptr<PinnedMessages>> pinnedMessagesProvider;

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------
// In-memory registries of the signed-in session; a new identity starts with empty ones.
extern const state::Provider<std::shared_ptr<MessageReactions>> messageReactionsProvider;
extern const state::Provider<std::shared_ptr<MessageReplies>> messageRepliesProvider;
extern const state::Provider<std::shared_ptr<LocalMessageAttachments>> localMessageAttachmentsProvider;
extern const state::Provider<std::shared_ptr<AttachmentUploadBatches>> attachmentUploadBatchesProvider;

// The upload manager's batches as the rest of the app cancels them (a removed conversation's
// uploads); without a manager there is nothing to list or cancel.
class AttachmentUploadManagerBatches final : public AttachmentUploadBatches {
public:
    explicit AttachmentUploadManagerBatches(std::shared_ptr<AttachmentUploadManager> manager)
        : _manager(std::move(manager)) {}
    QList<AttachmentUploadBatchRef> batches() const override;
    void cancel(const QString& batchId) override;

private:
    std::shared_ptr<AttachmentUploadManager> _manager;
};

}  // namespace trivalo::conversations
