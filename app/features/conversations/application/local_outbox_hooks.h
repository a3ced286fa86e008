#pragma once

#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "core/state/provider.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

class LocalHistoryOutboxAccess;
class RemoteRealtimeDataSource;

// What the outbox follows of the history controller and the realtime connection; tests replace
// them with fakes.

// What the outbox follows of the history controller's published state: whose history it shows,
// whether its storage is open, and the revision of its local data (a new one withdraws the
// outbox's snapshot until it is read again).
struct LocalHistoryOutboxState {
    std::optional<auth::StoredAuthenticatedSession> identity;
    bool localStorageReady = false;
    std::int64_t localRevision = 0;

    friend bool operator==(const LocalHistoryOutboxState&, const LocalHistoryOutboxState&) = default;
};

// The history controller as the outbox reaches it (none while local history is off; a new object
// makes a new outbox controller), and its published state.
extern const state::Provider<std::shared_ptr<LocalHistoryOutboxAccess>> localHistoryOutboxAccessProvider;
extern const state::Provider<LocalHistoryOutboxState> localHistoryOutboxStateProvider;

// The realtime connection the outbox goes online with.
extern const state::Provider<std::shared_ptr<RemoteRealtimeDataSource>> outboxRealtimeSourceProvider;

// Keeps the outbox's online flag in step with the realtime connection while someone is signed
// in with the history in use; offline otherwise and once released. Lives in the session scope.
extern const state::Provider<std::monostate> authenticatedOutboxBootstrapProvider;

// Keeps the bootstrap alive in `session` until the returned lease is released (the gate's starter).
std::shared_ptr<void> startOutboxBootstrap(state::ProviderContainer& session);

}  // namespace trivalo::conversations
