#pragma once

#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "core/state/provider.h"
#include "features/profile/data/avatar_image_cache.h"
#include "features/profile/data/avatar_session_scope.h"

#include <QString>

#include <memory>
#include <optional>

namespace trivalo::profile {

// ---- supplied by the layers that know them (the app root overrides these) ------------------

// The id of the backend configuration that cache keys are bound to (64 hex digits, the same id
// the local history stores accounts under). Without it no key is made: avatars are downloaded but
// never cached.
extern const state::Provider<std::optional<QString>> avatarEnvironmentIdProvider;

// The identity of the retained local history the app shows while a sign-in is restored.
extern const state::Provider<std::optional<auth::StoredAuthenticatedSession>> avatarRetainedHistoryIdentityProvider;

// ---- process scope ---------------------------------------------------------------------------

// Without the remote services: the session the current profile is bound to.
extern const state::Provider<std::optional<auth::AuthenticatedSessionIdentity>> avatarLocalProfileIdentityProvider;

// The session avatars belong to: the authenticated session (live), else while a sign-in is being
// restored the retained history's identity (not live: caches only), else none. Without the remote
// services, the current profile's identity.
extern const state::Provider<std::optional<AvatarSessionScope>> avatarSessionScopeProvider;

// Whether avatars get cache keys (memory and disk levels): exactly with the remote services.
extern const state::Provider<bool> avatarDiskCacheEnabledProvider;

// The one avatar cache of the process. Its memory level is emptied when the session is
// invalidated and whenever the scope's user or generation changes (not when only `live` flips: a
// restored session that becomes authenticated keeps what it showed). Disk entries stay: their
// keys name the session, so no other session can hit them.
extern const state::Provider<std::shared_ptr<AvatarImageCache>> avatarImageCacheProvider;

// Whether the memory level must be emptied when the scope moves from `previous` to `next`.
bool avatarScopeChangeClearsMemory(const std::optional<AvatarSessionScope>& previous,
                                   const std::optional<AvatarSessionScope>& next);

}  // namespace trivalo::profile
