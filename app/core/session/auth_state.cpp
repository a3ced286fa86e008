/*
 * Builds the permitted session states and derives from them the identity that guards asynchronous
 * work and the map that QML reads. Each factory fixes one combination of status, message, user,
 * generation and flags, so callers cannot mix them freely. Only signedIn() carries a user id and a
 * caller's generation; the other states have generation 0.
 */
#include "core/session/auth_state.h"

#include <QVariantMap>

namespace trivalo::auth {

QString toString(AuthStatus status) {
    switch (status) {
    case AuthStatus::loading:
        return QStringLiteral("AuthStatus.loading");
    case AuthStatus::authenticated:
        return QStringLiteral("AuthStatus.authenticated");
    case AuthStatus::unauthenticated:
        return QStringLiteral("AuthStatus.unauthenticated");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new status is not handled.
    return {};
}

size_t qHash(const AuthenticatedSessionIdentity& identity, size_t seed) noexcept {
    // Hashes the same two fields that equality compares, so equal identities land in the same hash
    // bucket.
    return qHashMulti(seed, identity.userId, identity.generation);
}

AuthState::AuthState(AuthStatus status, std::optional<QString> message, std::optional<QString> userId,
                     int64_t generation, bool retainedHistoryAllowed, bool keyStoreUnavailable)
    : _status(status),
      _message(std::move(message)),
      _userId(std::move(userId)),
      _generation(generation),
      _retainedHistoryAllowed(retainedHistoryAllowed),
      _keyStoreUnavailable(keyStoreUnavailable) {}

AuthState AuthState::initial() {
    return AuthState(AuthStatus::loading, std::nullopt, std::nullopt, 0, true);
}

AuthState AuthState::reconnecting() {
    return AuthState(AuthStatus::loading, texts::reconnecting, std::nullopt, 0, true);
}

AuthState AuthState::explicitOperation() {
    // Differs from initial() only in the last flag, which forbids showing retained history while
    // the operation runs.
    return AuthState(AuthStatus::loading, std::nullopt, std::nullopt, 0, false);
}

AuthState AuthState::signedIn(QString userId, int64_t generation) {
    return AuthState(AuthStatus::authenticated, std::nullopt, std::move(userId), generation, true);
}

AuthState AuthState::signedOut() {
    return AuthState(AuthStatus::unauthenticated, std::nullopt, std::nullopt, 0, true);
}

AuthState AuthState::signInFailed(QString message) {
    return AuthState(AuthStatus::unauthenticated, std::move(message), std::nullopt, 0, true);
}

AuthState AuthState::keyStoreUnavailable() {
    // Equal to signedOut() except for the final flag, so code that must tell them apart has to
    // read isKeyStoreUnavailable().
    return AuthState(AuthStatus::unauthenticated, std::nullopt, std::nullopt, 0, true, true);
}

std::optional<AuthenticatedSessionIdentity> AuthState::sessionIdentity() const {
    // The user id is tested as well as the status because the optional is dereferenced below.
    if (_status != AuthStatus::authenticated || !_userId) {
        return std::nullopt;
    }
    return AuthenticatedSessionIdentity{*_userId, _generation};
}

QVariant toVariant(const AuthState& state) {
    QVariantMap map;
    map.insert(QStringLiteral("status"), toString(state.status()));
    // An absent text is stored as an invalid QVariant, so the key exists in every map.
    map.insert(QStringLiteral("message"), state.message() ? QVariant(*state.message()) : QVariant());
    map.insert(QStringLiteral("userId"), state.userId() ? QVariant(*state.userId()) : QVariant());
    // Converted to qint64 explicitly because int64_t is a different type on some platforms, such
    // as 64-bit Linux.
    map.insert(QStringLiteral("generation"), QVariant::fromValue<qint64>(state.generation()));
    map.insert(QStringLiteral("retainedHistoryAllowed"), state.retainedHistoryAllowed());
    return map;
}

}  // namespace trivalo::auth
