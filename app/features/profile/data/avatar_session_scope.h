#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <compare>
#include <cstdint>

namespace trivalo::profile {

// The signed-in session an avatar image belongs to. A scope that is not live comes from the
// retained local history while the session is still being restored: it may show cached images but
// never downloads, because no token of that session is known to be valid yet.
struct AvatarSessionScope {
    QString userId;
    int64_t generation = 0;
    bool live = false;

    friend bool operator==(const AvatarSessionScope&, const AvatarSessionScope&) = default;
    friend auto operator<=>(const AvatarSessionScope& a, const AvatarSessionScope& b) {
        if (const auto user = QString::compare(a.userId, b.userId); user != 0) return user <=> 0;
        if (const auto generation = a.generation <=> b.generation; generation != 0) return generation;
        return a.live <=> b.live;
    }
};

inline size_t qHash(const AvatarSessionScope& scope, size_t seed = 0) noexcept {
    return qHashMulti(seed, scope.userId, scope.generation, scope.live);
}

// The 64 lowercase hex digits under which one avatar's bytes are cached. The key binds the bytes
// to the backend (`environmentId`, 64 hex digits), the user and session generation, and the
// resolved address; addresses other than the immutable upload paths add `revision`, so a changed
// picture behind an unchanged address gets a new key. Throws AvatarException "URL de avatar
// inválida." when the address is refused (see RemoteAvatarRepository::resolveAvatarUri).
QString avatarCacheKey(const QString& avatarUrl, const QUrl& apiBaseUrl, const QString& environmentId,
                       int64_t revision, const AvatarSessionScope& scope);

}  // namespace trivalo::profile
