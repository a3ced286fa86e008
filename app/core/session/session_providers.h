#pragma once

#include "core/async/clock.h"
#include "core/network/api_client.h"
#include "core/network/secondary_http_client.h"
#include "core/platform/platform_providers.h"
#include "core/platform/secure_store.h"
#include "core/session/auth_session_invalidation_signal.h"
#include "core/session/auth_state.h"
#include "core/session/auth_token_refresher.h"
#include "core/session/history_binding_store.h"
#include "core/session/session_scope.h"
#include "core/session/session_store.h"
#include "core/state/provider.h"

#include <QString>

#include <memory>

namespace trivalo::auth {

// Where the session keeps its secrets: the system key store under this service name. On this
// platform the session, list-preview and device-login configurations are one store.
inline const QString secureStoreServiceName = QStringLiteral("trivalo");

// The clock of the session's retry ladder and request limits: the app's one clock. Tests override
// it with FakeClock.
inline const state::Provider<async::Clock*>& sessionClockProvider = platform::clockProvider;

// The system key store (QtKeychain). Tests override it with a fake or a store of their own.
extern const state::Provider<std::shared_ptr<platform::SecureStore>> sessionSecureStoreProvider;

// The process-wide alarm raised when the server rejects the refresh token.
extern const state::Provider<std::shared_ptr<AuthSessionInvalidationSignal>> authSessionInvalidationProvider;

extern const state::Provider<std::shared_ptr<SessionStore>> sessionStoreProvider;

// The local-history binding kept beside the stored session. One for the process: a store that
// could not withdraw a bad write refuses bindings from then on, and every reader must see that.
extern const state::Provider<std::shared_ptr<HistoryBindingStore>> historyBindingStoreProvider;

// Whether the signed-in user's history is kept on this computer: exactly when the app uses the
// remote API services.
extern const state::Provider<bool> localHistoryEnabledProvider;

// The session state of the whole app, for the layers below the sign-in feature that follow it
// (the local history). The root plugs in the auth controller's state; until then nobody is
// signed in.
extern const state::Provider<AuthState> sessionAuthStateProvider;

// ---- process scope -------------------------------------------------------------------------

// The single-flight refresh engine of the process: one refresh per stored session however many
// requests failed. Disposed with its provider.
extern const state::Provider<std::shared_ptr<AuthTokenRefresher>> authTokenRefreshEngineProvider;

// The REST client of the account operations that run before a session exists or while it is
// being restored (sign-in, registration, the restore's account lookup). It refreshes through the
// engine; a request that must stay within one attempt passes its own check.
extern const state::Provider<std::shared_ptr<network::ApiClient>> accountApiClientProvider;

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The refresher as the open session sees it: renews only the stored session the scope was opened
// for, through the engine.
extern const state::Provider<std::shared_ptr<SessionTokenRefresher>> authTokenRefresherProvider;

// The authenticated REST client of the open session: its requests carry the session's guard, a
// 401 is refreshed with that session's tokens only, and closing the scope ends every request in
// flight at once.
extern const state::Provider<std::shared_ptr<network::ApiClient>> authApiClientProvider;

// The open session's secondary HTTP client (interceptors, bare paths resolved against the API
// base address): the process's token holder, and a 401 refreshed with that session's tokens only.
extern const state::Provider<std::shared_ptr<network::SecondaryHttpClient>> secondaryHttpClientProvider;

}  // namespace trivalo::auth
