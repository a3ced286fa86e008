#pragma once

#include "core/state/provider.h"
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"
#include "features/conversations/application/local_message_overrides.h"
#include "features/conversations/application/message_deletion_cache.h"
#include "features/conversations/data/history_mutation_repository.h"

#include <memory>

namespace trivalo::conversations {

// ---- process scope ---------------------------------------------------------------------------

// Rebuilt, and so emptied, whenever the session state changes.
extern const state::Provider<std::shared_ptr<DeletedConversationUiCoordinator>> deletedConversationUiCoordinatorProvider;

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

extern const state::Provider<std::shared_ptr<LocalMessageOverrides>> localMessageOverridesProvider;

// Rebuilt when the session, the environment or the drafts registry changes; functions captured
// from an older cache then do nothing.
extern const state::Provider<std::shared_ptr<MessageDeletionCache>> messageDeletionCacheProvider;

// Forgets everything local about one conversation and makes its open chats read it again.
extern const state::Provider<DirectConversationLifecycleRepository::MessageCacheClear>
    clearConversationMessageCacheProvider;

// Present only while signed in with the API services and the local history: each accepted change
// is followed by a history synchronisation of the same session before it completes.
extern const state::Provider<std::shared_ptr<HistoryMutationRepository>> historyMutationRepositoryProvider;

}  // namespace trivalo::conversations
