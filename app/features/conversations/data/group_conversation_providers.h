#pragma once

#include "core/state/provider.h"
#include "features/conversations/data/group_conversation_repository.h"

#include <memory>

namespace trivalo::conversations {

// The group repository of the signed-in session (it lives in the session scope), over the
// session's REST client; it answers "not current" once its session has ended.
extern const state::Provider<std::shared_ptr<GroupConversationRepository>> groupConversationRepositoryProvider;

}  // namespace trivalo::conversations
