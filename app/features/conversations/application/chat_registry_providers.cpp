#include "features/conversations/application/chat_registry_providers.h"

namespace trivalo::conversations {

namespace {

template <typename T, typename Made = T>
state::Provider<std::shared_ptr<T>> sessionRegistry(const char* name) {
    return state::Provider<std::shared_ptr<T>>{
        [](state::Ref&) -> std::shared_ptr<T> { return std::make_shared<Made>(); },
        {.name = QString::fromLatin1(name), .scope = state::ScopeKind::Identity}};
}

}  // namespace

const state::Provider<std::shared_ptr<ConversationDrafts>> conversationDraftsProvider =
    sessionRegistry<ConversationDrafts>("conversationDrafts");
const state::Provider<std::shared_ptr<StarredMessages>> starredMessagesProvider =
    sessionRegistry<StarredMessages>("starredMessages");
const state::Provider<std::shared_ptr<PinnedMessages>> pinnedMessagesProvider =
    sessionRegistry<PinnedMessages>("pinnedMessages");
const state::Provider<std::shared_ptr<MessageReactions>> messageReactionsProvider =
    sessionRegistry<MessageReactions>("messageReactions");
const state::Provider<std::shared_ptr<MessageReplies>> messageRepliesProvider =
    sessionRegistry<MessageReplies>("messageReplies");
const state::Provider<std::shared_ptr<LocalMessageAttachments>> localMessageAttachmentsProvider =
    sessionRegistry<LocalMessageAttachments>("localMessageAttachments");
const state::Provider<std::shared_ptr<AttachmentUploadBatches>> attachmentUploadBatchesProvider =
    sessionRegistry<AttachmentUploadBatches, InMemoryAttachmentUploadBatches>("attachmentUploadBatches");

}  // namespace trivalo::conversations
