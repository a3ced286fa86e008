#include "core/session/session_guard.h"

namespace trivalo::auth {

SessionLife::SessionLife(AuthenticatedSessionIdentity identity)
    : _state(std::make_shared<State>(State{std::move(identity), true})) {}

SessionGuard SessionLife::guard() const {
    return SessionGuard(_state);
}

bool SessionGuard::isCurrent() const {
    if (!_state || !_state->alive) return false;
    return !_boundToOwner || !_owner.isNull();
}

std::optional<AuthenticatedSessionIdentity> SessionGuard::identity() const {
    if (!_state) return std::nullopt;
    return _state->identity;
}

SessionGuard SessionGuard::boundTo(const QObject* owner) const {
    SessionGuard bound = *this;
    bound._owner = owner;
    bound._boundToOwner = true;
    return bound;
}

std::function<bool()> SessionGuard::predicate() const {
    return [guard = *this] { return guard.isCurrent(); };
}

}  // namespace trivalo::auth
