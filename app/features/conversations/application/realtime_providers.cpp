/*
 * Builds the realtime source and keeps its connection in step with the signed-in session. A
 * listener passes each authentication state to follow, which connects or disconnects the source
 * and records the identity in a shared ConnectedIdentity. The source's refresh callback, renewFor,
 * reads that same record, so a renewal is tied to the identity connected at that moment. Disposal
 * closes the listener before the source.
 */
#include "features/conversations/application/realtime_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/data/presence_realtime_companions.h"

#include <optional>

namespace trivalo::conversations {
namespace {

// What the connection was last made for, shared by the auth-state rule and the refresh it hands
// the source.
struct ConnectedIdentity {
    std::optional<auth::AuthenticatedSessionIdentity> identity;
};

QCoro::Task<std::optional<QString>> renewFor(std::weak_ptr<auth::AuthTokenRefresher> engine,
                                             std::shared_ptr<ConnectedIdentity> connected) {
    const std::shared_ptr<auth::AuthTokenRefresher> refresher = engine.lock();
    // Copied before the wait, so the predicate compares the identity at the start with the one
    // recorded now. If follow moves the record from generation 3 to 4 during the renewal, the
    // predicate turns false.
    const std::optional<auth::AuthenticatedSessionIdentity> identity = connected->identity;
    if (!refresher || !identity) co_return std::nullopt;
    // A reconnection that outlives its session must not renew whoever is signed in next.
    const network::IsCurrent stillConnectedFor = [connected, identity] { return connected->identity == identity; };
    co_return co_await refresher->refreshSession(auth::StoredAuthenticatedSession{identity->userId, identity->generation},
                                                 stillConnectedFor);
}

void follow(RemoteRealtimeDataSource& source, ConnectedIdentity& connected, const auth::TokenStore& tokens,
            const auth::AuthState& state) {
    if (!state.isAuthenticated()) {
        // With no identity recorded, renewFor returns no token, and the predicate of a renewal
        // already running turns false.
        connected.identity.reset();
        source.disconnect();
        return;
    }
    const std::optional<auth::AuthenticatedSessionIdentity> identity = state.sessionIdentity();
    if (identity != connected.identity) {
        // connect ignores a call while a socket exists, so without this the previous identity's
        // socket would stay in use. For an unchanged identity the step is skipped and the
        // connection left alone.
        source.disconnect();
        connected.identity = identity;
    }
    const std::optional<QString> token = tokens.accessToken();
    // Without a token nothing is opened here; the next authentication state tries again.
    if (token && !token->isEmpty()) source.connect(*token);
}

}  // namespace

const state::Provider<RealtimeSocketFactory> realtimeSocketFactoryProvider{
    [](state::Ref&) { return RealtimeSocketFactory{}; }, {.name = QStringLiteral("realtimeSocketFactory")}};

const state::Provider<std::shared_ptr<RemoteRealtimeDataSource>> remoteRealtimeDataSourceProvider{
    [](state::Ref& ref) {
        const std::shared_ptr<auth::TokenStore> tokens = ref.watch(config::apiTokenStoreProvider);
        const std::shared_ptr<auth::AuthTokenRefresher> engine = ref.watch(auth::authTokenRefreshEngineProvider);
        auto connected = std::make_shared<ConnectedIdentity>();

        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = ref.watch(config::appEnvironmentProvider).wsUrl.toString();
        dependencies.tokens = tokens;
        // The engine is held weakly, so the source does not keep a replaced one alive; once it is
        // gone, renewFor returns no token. `connected` is shared with the listener below, which
        // writes it.
        dependencies.refresh = [engine = std::weak_ptr(engine), connected] { return renewFor(engine, connected); };
        dependencies.clock = ref.watch(platform::clockProvider);
        dependencies.socketFactory = ref.watch(realtimeSocketFactoryProvider);
        dependencies.presenceFactory = presenceReconcilerFactory();
        dependencies.visibilityFactory = presenceVisibilityPublisherFactory();
        auto source = std::make_shared<RemoteRealtimeDataSource>(std::move(dependencies));

        // Listened, not watched: a new state must move the connection, never rebuild the source.
        auto following = std::make_shared<state::Subscription>(ref.container().listen(
            auth::sessionAuthStateProvider,
            [source = source.get(), connected, tokens](const std::optional<auth::AuthState>&,
                                                       const auth::AuthState& next) {
                follow(*source, *connected, *tokens, next);
            },
            true));
        // This closure keeps the source alive for the listener, which holds only a raw pointer to
        // it. The subscription is closed first so that no further state reaches a disposed source.
        ref.onDispose([source, following] {
            following->close();
            source->dispose();
        });
        return source;
    },
    {.name = QStringLiteral("remoteRealtimeDataSource")}};

}  // namespace trivalo::conversations
