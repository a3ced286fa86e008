#pragma once

#include "core/session/stored_authenticated_session.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "features/conversations/application/local_history_controller.h"
#include "features/conversations/data/local_history/history_factory.h"
#include "features/conversations/domain/conversation.h"

#include <QString>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// The opener of histories over the platform key store and the application support directory.
extern const state::Provider<std::shared_ptr<LocalHistoryFactory>> localHistoryFactoryProvider;

// The one history controller of the process. It follows the session state from its first value on
// (a restore included, before any session scope exists), is invalidated by the session
// invalidation signal, and reads the open session's REST client when a synchronisation starts.
// Disposing the provider disposes the controller.
extern const state::ControllerProvider<LocalHistoryController> localHistoryControllerProvider;

// Whose history the app shows: none when nobody is signed in or the retained history may not be
// shown; the signed-in session when there is one; while a sign-in is restored, the identity of the
// history the controller shows.
extern const state::Provider<std::optional<auth::StoredAuthenticatedSession>> localHistoryOwnerProvider;

// The direct conversation with this id from the signed-in user's local list, or none.
extern const state::ProviderFamily<std::optional<Conversation>, QString> currentLocalConversationProvider;

}  // namespace trivalo::conversations
