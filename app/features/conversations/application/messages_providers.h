#pragma once

#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "features/conversations/application/message_provider_key_registry.h"
#include "features/conversations/application/messages_controller.h"

#include <memory>

namespace trivalo::conversations {

// An order over conversations that agrees with their equality, so a Conversation value can key a
// provider family.
bool operator<(const Conversation& a, const Conversation& b);

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The keys of the live message lists of the signed-in user; a new identity gets an empty one.
extern const state::Provider<std::shared_ptr<MessageProviderKeyRegistry>> messageProviderKeyRegistryProvider;

// The message list of one open conversation, keyed by the Conversation value. Entries are not
// released when unwatched: they end when the registry's removal invalidates them, on a rebuild, or
// with the session scope (whose end also makes every wait of theirs stale through the guard).
extern const state::ControllerFamily<MessagesController, Conversation> messagesProvider;

}  // namespace trivalo::conversations
