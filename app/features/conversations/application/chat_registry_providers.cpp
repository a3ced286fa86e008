#include "features/conversations/application/chat_registry_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "features/conversations/application/local_history_providers.h"

namespace trivalo::conversations {

namespace {

template <typename T, typename Made = T>
state::Provider<std::shared_ptr<T>> sessionRegistry(const char* name) {
    return state::Provider<std::shared_ptr<T>>{
        [](state::Ref&) -> std::shared_ptr<T> { return std::make_shared<Made>(); },
        {.name = QString::fromLatin1(name), .scope = state::ScopeKind::Identity}};
}

}  // namespace

const state::Provider<std::shared_ptr<ConversationDrafts>> conversationDraftsProvider{
    [](state::Ref& ref) -> std::shared_ptr<ConversationDrafts> {
        // Follows the owner rather than the session scope: the retained chat writes drafts while a
        // sign-in is restored, before any session scope exists.
        const std::optional<auth::StoredAuthenticatedSession> owner = ref.watch(localHistoryOwnerProvider);
        if (!ref.watch(auth::localHistoryEnabledProvider)) return std::make_shared<ConversationDrafts>();
        if (!owner) return ConversationDrafts::locked();
        return std::make_shared<ConversationDrafts>(
            conversationDraftPrefix(ref.watch(config::appEnvironmentProvider), *owner));
    },
    {.name = QStringLiteral("conversationDrafts")}};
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
