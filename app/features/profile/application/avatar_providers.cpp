/*
 * Works out which session avatars belong to and ties the memory level of the shared image cache to
 * that session. The scope is built from the local profile's identity, the live sign-in or the
 * retained history, depending on the configuration and the auth state. The cache listens to this
 * scope and to the invalidation signal. The environment id and the retained history identity
 * answer none here until they are overridden, and without the latter a sign-in that is still
 * loading has no avatar scope.
 */
#include "features/profile/application/avatar_providers.h"

#include "features/profile/application/current_profile_controller.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"

#include <QObject>

namespace trivalo::profile {

const state::Provider<std::optional<QString>> avatarEnvironmentIdProvider{
    [](state::Ref&) -> std::optional<QString> { return std::nullopt; },
    {.name = QStringLiteral("avatarEnvironmentId")}};

const state::Provider<std::optional<auth::StoredAuthenticatedSession>> avatarRetainedHistoryIdentityProvider{
    [](state::Ref&) -> std::optional<auth::StoredAuthenticatedSession> { return std::nullopt; },
    {.name = QStringLiteral("avatarRetainedHistoryIdentity")}};

const state::Provider<std::optional<auth::AuthenticatedSessionIdentity>> avatarLocalProfileIdentityProvider{
    [](state::Ref& ref) -> std::optional<auth::AuthenticatedSessionIdentity> {
        // Equal identities are not announced, so a profile that loads or changes leaves the scope be.
        const CurrentProfileState& current = ref.watch(currentProfileControllerProvider);
        // hasSession() also rejects an id made of blanks, and it is what makes reading
        // *current.userId below valid.
        if (!current.hasSession()) return std::nullopt;
        return auth::AuthenticatedSessionIdentity{*current.userId, current.generation};
    },
    {.name = QStringLiteral("avatarLocalProfileIdentity")}};

const state::Provider<std::optional<AvatarSessionScope>> avatarSessionScopeProvider{
    [](state::Ref& ref) -> std::optional<AvatarSessionScope> {
        // Without the services this branch returns before the auth state is looked at, so retained
        // history plays no part in it.
        if (!ref.watch(config::useApiServicesProvider)) {
            const auto profile = ref.watch(avatarLocalProfileIdentityProvider);
            if (!profile || profile->userId.isEmpty()) return std::nullopt;
            return AvatarSessionScope{profile->userId, profile->generation, true};
        }
        const auth::AuthState session = ref.watch(auth::sessionAuthStateProvider);
        if (session.status() == auth::AuthStatus::authenticated && session.userId() && !session.userId()->isEmpty())
            return AvatarSessionScope{*session.userId(), session.generation(), true};
        // Retained history counts only while the state is loading, and only if both the session
        // and the local history setting allow it. An authenticated state with an empty id ends
        // with no scope.
        if (session.status() == auth::AuthStatus::loading && session.retainedHistoryAllowed() &&
            ref.watch(auth::localHistoryEnabledProvider)) {
            const auto retained = ref.watch(avatarRetainedHistoryIdentityProvider);
            if (!retained) return std::nullopt;
            return AvatarSessionScope{retained->userId, retained->generation, false};
        }
        return std::nullopt;
    },
    {.name = QStringLiteral("avatarSessionScope")}};

const state::Provider<bool> avatarDiskCacheEnabledProvider{
    [](state::Ref& ref) { return ref.watch(config::useApiServicesProvider); },
    {.name = QStringLiteral("avatarDiskCacheEnabled")}};

// User u1 moving from generation 3 to 4 returns true, and so does going from none to u1. Going
// from u1 at 3 not live to u1 at 3 live returns false.
bool avatarScopeChangeClearsMemory(const std::optional<AvatarSessionScope>& previous,
                                   const std::optional<AvatarSessionScope>& next) {
    if (previous.has_value() != next.has_value()) return true;
    if (!previous) return false;
    return previous->userId != next->userId || previous->generation != next->generation;
}

const state::Provider<std::shared_ptr<AvatarImageCache>> avatarImageCacheProvider{
    [](state::Ref& ref) {
        auto cache = std::make_shared<AvatarImageCache>(
            ref.read(platform::fileLocationsProvider)->applicationSupport(), *ref.read(platform::clockProvider));
        // Both callbacks hold the cache weakly, so neither the connection nor the subscription
        // keeps it alive.
        const std::weak_ptr<AvatarImageCache> weak = cache;
        const auto signal = ref.read(auth::authSessionInvalidationProvider);
        // The connection has no receiver object that could end it, so its handle is kept for the
        // dispose callback to disconnect.
        auto invalidation = std::make_shared<QMetaObject::Connection>(
            QObject::connect(signal.get(), &auth::AuthSessionInvalidationSignal::invalidated, [weak] {
                if (const auto held = weak.lock()) held->clearMemory();
            }));
        auto following = std::make_shared<state::Subscription>(ref.container().listen(
            avatarSessionScopeProvider,
            [weak](const std::optional<std::optional<AvatarSessionScope>>& previous,
                   const std::optional<AvatarSessionScope>& next) {
                // The outer optional is empty when there is no earlier value to compare with; an
                // inner none means the earlier scope was none.
                if (!previous || !avatarScopeChangeClearsMemory(*previous, next)) return;
                if (const auto held = weak.lock()) held->clearMemory();
            }));
        // Both sources are stopped before the last clearing, and the strong pointer captured here
        // keeps the cache alive until then.
        ref.onDispose([cache, invalidation, following] {
            QObject::disconnect(*invalidation);
            following->close();
            cache->clearMemory();
        });
        return cache;
    },
    {.name = QStringLiteral("avatarImageCache")}};

}  // namespace trivalo::profile
