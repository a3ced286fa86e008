#pragma once

#include "core/state/provider.h"
#include "features/conversations/data/group_conversation_repository.h"

#include <memory>

namespace trivalo::conversations {

// The group repository of the signed-in session, over the authenticated REST client. Rebuilt
// when the session changes; an instance answers "not current" once it is released, when it was
// built without a signed-in user, or once the signed-in identity is another one.
extern const state::Provider<std::shared_ptr<GroupConversationRepository>> groupConversationRepositoryProvider;

}  // namespace trivalo::conversations
