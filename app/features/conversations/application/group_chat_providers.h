#pragma once

#include "core/state/provider_family.h"
#include "features/conversations/application/group_chat_header_controller.h"
#include "features/conversations/application/group_members_controller.h"
// The order that lets a Conversation key a family.
#include "features/conversations/application/messages_providers.h"
#include "features/conversations/domain/conversation.h"

#include <QString>

namespace trivalo::conversations {

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The header state of one open group chat, read from the group repository and kept current by the
// realtime group events. Replaced when the services, the repository or the authentication state
// change; released when nobody watches it.
extern const state::ControllerFamily<GroupChatHeaderController, Conversation> groupChatHeaderControllerProvider;

// The members of one group (by id), page by page through the conversation list, following the
// realtime group events and the own profile. Replaced with the list; released when nobody watches it.
extern const state::ControllerFamily<GroupMembersController, QString> groupMembersControllerProvider;

}  // namespace trivalo::conversations
