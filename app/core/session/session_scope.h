#pragma once

#include "core/session/auth_state.h"
#include "core/session/session_guard.h"
#include "core/state/provider.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::auth {

// The identity and the guard of the open session scope, given to its container when it opens.
// Like every session-bound provider, they fail with state::ScopeError when read where no
// session is open.
extern const state::Provider<AuthenticatedSessionIdentity> sessionIdentityProvider;
extern const state::Provider<SessionGuard> sessionGuardProvider;

// The signed-in session as a lifetime: a child container of kind Identity under the process
// container, opened for one identity and closed for good on sign-out or identity change. Every
// session-bound provider lives there and is disposed with it, newest first. The scope's
// SessionLife ends before anything is disposed, so work of the old session stops at its next
// check and nothing of it reaches the next one.
class SessionScope final : public QObject {
    Q_OBJECT
public:
    // `overrides` are given to every container the scope opens (tests replace session-bound
    // providers there). `process` must outlive the scope.
    explicit SessionScope(state::ProviderContainer& process, std::vector<state::Override> overrides = {});
    ~SessionScope() override;

    // Makes the open scope the one of `identity`. Nothing happens when it already is; otherwise
    // the open scope closes first and then, when `identity` is given, a new one opens.
    void follow(const std::optional<AuthenticatedSessionIdentity>& identity);
    void close();

    // The open session's container (null when none), its identity, and its guard (never current
    // while no session is open).
    state::ProviderContainer* container() const { return _life ? _container.get() : nullptr; }
    std::optional<AuthenticatedSessionIdentity> identity() const;
    SessionGuard guard() const;

signals:
    // A session opened; `container` is its scope.
    void opened(state::ProviderContainer* container);
    // The session ended and its container is about to close: let go of what lives there.
    void closing();

private:
    void end();

    state::ProviderContainer& _process;
    std::vector<state::Override> _overrides;
    std::optional<SessionLife> _life;
    std::unique_ptr<state::ProviderContainer> _container;
};

// The session scope of the process, opened and closed by whoever follows the session state (the
// app root). Closed with the process scope at the latest, still guard first.
extern const state::Provider<std::shared_ptr<SessionScope>> sessionScopeProvider;

// The open session's container in `process`, none while nobody is signed in (or the scope cannot
// be read, as while the process scope closes).
state::ProviderContainer* openSessionContainer(state::ProviderContainer& process);

}  // namespace trivalo::auth
