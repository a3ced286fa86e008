#pragma once

#include "core/session/auth_state.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::auth {

class SessionGuard;

// The life of one signed-in session: it begins when the session scope opens and ends, once and
// for good, when that scope closes (sign-out, invalidation, another identity). Work started in
// the session carries a guard taken from it and stops at its next check after the end.
class SessionLife {
public:
    explicit SessionLife(AuthenticatedSessionIdentity identity);

    const AuthenticatedSessionIdentity& identity() const { return _state->identity; }
    bool isAlive() const { return _state->alive; }

    // Ends the session for every guard taken from it. Ending twice does nothing.
    void end() { _state->alive = false; }

    SessionGuard guard() const;

private:
    friend class SessionGuard;
    struct State {
        AuthenticatedSessionIdentity identity;
        bool alive = true;
    };
    std::shared_ptr<State> _state;
};

// The one "is this still current?" of session-bound work: the session the work started in is
// still open and, once bound to an owner, that owner still exists. Copy it into a coroutine
// when it starts and check it after every wait; a default guard belongs to no session and is
// never current.
class SessionGuard {
public:
    SessionGuard() = default;

    bool isCurrent() const;
    explicit operator bool() const { return isCurrent(); }

    // The session the work started in; none for a default guard.
    std::optional<AuthenticatedSessionIdentity> identity() const;

    // The same guard, also no longer current once `owner` is destroyed.
    SessionGuard boundTo(const QObject* owner) const;

    // The check as a predicate, for interfaces that take one (the REST transport's checkpoints).
    std::function<bool()> predicate() const;

private:
    friend class SessionLife;
    explicit SessionGuard(std::shared_ptr<const SessionLife::State> state) : _state(std::move(state)) {}

    std::shared_ptr<const SessionLife::State> _state;
    QPointer<const QObject> _owner;
    bool _boundToOwner = false;
};

}  // namespace trivalo::auth
