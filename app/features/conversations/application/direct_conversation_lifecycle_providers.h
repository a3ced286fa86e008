#pragma once

#include "core/async/stream.h"
#include "core/state/provider.h"
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"
#include "features/conversations/data/direct_conversation_lifecycle_data_source.h"

#include <memory>
#include <optional>

namespace trivalo::conversations {

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

extern const state::Provider<std::shared_ptr<DirectConversationLifecycleDataSource>>
    directConversationLifecycleDataSourceProvider;

// Empty: the repository starts its mute-expiry timer on the clock. Tests put a recorder here.
extern const state::Provider<DirectConversationLifecycleRepository::TimerFactory>
    directConversationLifecycleTimerFactoryProvider;

// Where the lists come from and what tells the repository about changes made elsewhere: the local
// history's pages when the history is kept on this computer (then without the one-conversation
// read), else the server's lists through the conversation repository; and the realtime
// connection's state events, block events and (re)connections.
struct DirectConversationLifecycleFeeds {
    DirectConversationLifecycleRepository::ScopeLoader scopeLoader;  // empty: the server's lists
    bool usesLocalHistory = false;
    std::optional<async::Stream<DirectConversationUserStateEvent>> userStateEvents;
    std::optional<async::Stream<DirectUserBlockEvent>> blockEvents;
    std::optional<async::Stream<std::monostate>> connectionSignals;
};
extern const state::Provider<DirectConversationLifecycleFeeds> directConversationLifecycleFeedsProvider;

// The repository of the signed-in session, released when nobody watches it (a sign-in after
// that gets a new one). Watching it gives its state; `.controller` gives the repository.
extern const state::ControllerProvider<DirectConversationLifecycleRepository>
    directConversationLifecycleRepositoryProvider;
inline const auto& directConversationLifecycleStateProvider = directConversationLifecycleRepositoryProvider;

// True while it keeps the repository bound to the signed-in user (API services only): it binds
// the user and reads the active list once, and again whenever what it watches changes.
extern const state::Provider<bool> authenticatedConversationLifecycleBootstrapProvider;

}  // namespace trivalo::conversations
