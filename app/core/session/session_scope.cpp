#include "core/session/session_scope.h"

#include "core/state/provider_container.h"
#include "core/state/state_error.h"

#include <exception>

namespace trivalo::auth {

const state::Provider<AuthenticatedSessionIdentity> sessionIdentityProvider{
    [](state::Ref&) -> AuthenticatedSessionIdentity {
        throw state::StateError(QStringLiteral("an identity scope opened without a SessionScope has no identity"));
    },
    {.name = QStringLiteral("sessionIdentity"), .scope = state::ScopeKind::Identity}};

const state::Provider<SessionGuard> sessionGuardProvider{
    [](state::Ref&) -> SessionGuard {
        throw state::StateError(QStringLiteral("an identity scope opened without a SessionScope has no guard"));
    },
    {.name = QStringLiteral("sessionGuard"), .scope = state::ScopeKind::Identity}};

SessionScope::SessionScope(state::ProviderContainer& process, std::vector<state::Override> overrides)
    : _process(process), _overrides(std::move(overrides)) {}

SessionScope::~SessionScope() {
    close();
}

void SessionScope::follow(const std::optional<AuthenticatedSessionIdentity>& identity) {
    if (identity == this->identity()) return;
    close();
    if (!identity) return;
    _life.emplace(*identity);
    std::vector<state::Override> overrides = _overrides;
    overrides.push_back(state::overrideWithValue(sessionIdentityProvider, *identity));
    overrides.push_back(state::overrideWithValue(sessionGuardProvider, _life->guard()));
    _container = std::make_unique<state::ProviderContainer>(_process, state::ScopeKind::Identity, std::move(overrides));
    // Also when the process scope closes it.
    _container->onClosing([this] { end(); });
    emit opened(_container.get());
}

void SessionScope::close() {
    if (!_container) return;
    const std::unique_ptr<state::ProviderContainer> container = std::move(_container);
    container->dispose();
}

void SessionScope::end() {
    if (!_life) return;
    // The guard first: whatever runs from here on (listeners, disposers) already sees the
    // session as over.
    _life->end();
    _life.reset();
    emit closing();
}

std::optional<AuthenticatedSessionIdentity> SessionScope::identity() const {
    if (!_life) return std::nullopt;
    return _life->identity();
}

SessionGuard SessionScope::guard() const {
    return _life ? _life->guard() : SessionGuard();
}

const state::Provider<std::shared_ptr<SessionScope>> sessionScopeProvider{
    [](state::Ref& ref) {
        auto scope = std::make_shared<SessionScope>(ref.container());
        ref.onDispose([scope] { scope->close(); });
        return scope;
    },
    {.name = QStringLiteral("sessionScope")}};

state::ProviderContainer* openSessionContainer(state::ProviderContainer& process) {
    try {
        const std::shared_ptr<SessionScope> scope = process.read(sessionScopeProvider);
        return scope ? scope->container() : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace trivalo::auth
