#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace trivalo::auth {

// Where the session stands. The order is part of the contract (loading first).
enum class AuthStatus { loading, authenticated, unauthenticated };

// "AuthStatus.loading", "AuthStatus.authenticated", "AuthStatus.unauthenticated".
QString toString(AuthStatus status);

// Who is signed in and in which session. Asynchronous work captures it when it starts and drops
// its result once the current identity differs: a new sign-in always gets a new generation, so
// even the same user signing in again is a different identity.
struct AuthenticatedSessionIdentity {
    QString userId;
    int64_t generation = 0;

    friend bool operator==(const AuthenticatedSessionIdentity&, const AuthenticatedSessionIdentity&) = default;
};

size_t qHash(const AuthenticatedSessionIdentity& identity, size_t seed = 0) noexcept;

// The one session state the whole app watches. Only the factories below create values, so every
// published state is one of the seven the controller is allowed to publish.
class AuthState {
public:
    // Before the first restore has finished.
    static AuthState initial();
    // A restore failed for a passing reason and a retry is scheduled.
    static AuthState reconnecting();
    // An explicit sign-in or sign-out is running: no identity, and retained history must vanish.
    static AuthState explicitOperation();
    static AuthState signedIn(QString userId, int64_t generation);
    static AuthState signedOut();
    static AuthState signInFailed(QString message);
    // Signed out because the system key store could not be read and no session is known: no
    // restore can succeed until the key store runs, so the sign-in page says so instead of the
    // app waiting on a reconnection that never comes.
    static AuthState keyStoreUnavailable();

    AuthStatus status() const { return _status; }
    const std::optional<QString>& message() const { return _message; }
    const std::optional<QString>& userId() const { return _userId; }
    int64_t generation() const { return _generation; }
    bool retainedHistoryAllowed() const { return _retainedHistoryAllowed; }
    bool isKeyStoreUnavailable() const { return _keyStoreUnavailable; }

    // Set only when signed in with a user id; every loading state answers none, so work bound to
    // the old session notices a sign-out the moment it starts.
    std::optional<AuthenticatedSessionIdentity> sessionIdentity() const;

    bool isAuthenticated() const { return _status == AuthStatus::authenticated; }

    friend bool operator==(const AuthState&, const AuthState&) = default;

private:
    AuthState(AuthStatus status, std::optional<QString> message, std::optional<QString> userId,
              int64_t generation, bool retainedHistoryAllowed, bool keyStoreUnavailable = false);

    AuthStatus _status;
    std::optional<QString> _message;
    std::optional<QString> _userId;
    int64_t _generation;
    bool _retainedHistoryAllowed;
    bool _keyStoreUnavailable;
};

// What QML binds to: status (the enum's text form), message, userId, generation,
// retainedHistoryAllowed.
QVariant toVariant(const AuthState& state);

namespace texts {
// Shown on the sign-in side while the stored session is being restored again.
inline const QString reconnecting = QStringLiteral("Reconectando à sua conta…");
}  // namespace texts

}  // namespace trivalo::auth

template <>
struct std::hash<trivalo::auth::AuthenticatedSessionIdentity> {
    size_t operator()(const trivalo::auth::AuthenticatedSessionIdentity& identity) const noexcept {
        return trivalo::auth::qHash(identity);
    }
};
