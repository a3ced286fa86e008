#pragma once

#include "core/session/auth_state.h"

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace trivalo::auth {

// The active session as the session store keeps it: a user id (never empty) and the generation
// the store issued for it (at least 1). Equality and hash cover both fields, because running
// refreshes are looked up by a session read afresh from the store.
struct StoredAuthenticatedSession {
    QString userId;
    int64_t generation = 0;

    AuthenticatedSessionIdentity identity() const { return {userId, generation}; }
    bool names(const AuthenticatedSessionIdentity& other) const {
        return userId == other.userId && generation == other.generation;
    }

    friend bool operator==(const StoredAuthenticatedSession&, const StoredAuthenticatedSession&) = default;
};

inline size_t qHash(const StoredAuthenticatedSession& session, size_t seed = 0) noexcept {
    return qHashMulti(seed, session.userId, session.generation);
}

}  // namespace trivalo::auth

template <>
struct std::hash<trivalo::auth::StoredAuthenticatedSession> {
    size_t operator()(const trivalo::auth::StoredAuthenticatedSession& session) const noexcept {
        return trivalo::auth::qHash(session);
    }
};
