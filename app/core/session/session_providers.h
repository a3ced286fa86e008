#pragma once

#include "core/async/clock.h"
#include "core/network/api_client.h"
#include "core/platform/platform_providers.h"
#include "core/platform/secure_store.h"
#include "core/session/auth_session_invalidation_signal.h"
#include "core/session/auth_token_refresher.h"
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

// The refresher every client shares; disposed with its provider.
extern const state::Provider<std::shared_ptr<AuthTokenRefresher>> authTokenRefresherProvider;

// The shared authenticated REST client: refreshes once per stored session on 401 and repeats.
extern const state::Provider<std::shared_ptr<network::ApiClient>> authApiClientProvider;

}  // namespace trivalo::auth
