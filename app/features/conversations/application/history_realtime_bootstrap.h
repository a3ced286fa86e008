#pragma once

#include "core/state/provider.h"

#include <functional>
#include <variant>

namespace trivalo::conversations {

// Asks the local history controller for a synchronisation pass; the controller runs one pass at a
// time and folds every request made during a pass into one more. Empty while local history is off.
using HistorySynchronizationRequest = std::function<void()>;
extern const state::Provider<HistorySynchronizationRequest> historySynchronizationRequestProvider;

// While local history is on (the API services are used) and someone is authenticated, every event
// of the realtime source that can change the user's history, and every (re)connection, asks for a
// pass: messages, receipts, reactions, edits, deletions, group events, direct user states, block
// changes, the server's history hint and `connected`. Poll updates, typing, presence, call events
// and disconnections ask for nothing.
//
// Its value is nothing; what matters is that it is kept alive (auto-dispose: the gate's
// conversation-lifecycle service holds it while a session is open). A change of any input (the
// switch, the authentication state, the controller, the source) cancels all ten subscriptions
// before new ones are made, so signing out ends them at once.
extern const state::Provider<std::monostate> authenticatedHistoryRealtimeBootstrapProvider;

}  // namespace trivalo::conversations
