#pragma once

#include "core/async/stream.h"
#include "core/network/network_availability.h"
#include "core/state/subscription.h"
#include "core/state/provider.h"
#include "features/calls/application/call_media_controls.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_media_realtime_client.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_turn_credentials_realtime_client.h"
#include "features/calls/data/direct_call_repository.h"
#include "features/calls/domain/direct_call_state.h"
#include "features/conversations/data/remote_realtime_data_source.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// How the calls reach the app: the controller of the signed-in identity and its collaborators,
// and the current call for every screen that must not know which identity is signed in.
//
// The session-bound providers live in the signed-in session scope (state::ScopeKind::Identity),
// which is opened per identity: each is "the one of that identity" and dies with its scope.
namespace trivalo::calls {

// ---- process scope -----------------------------------------------------------------------------

// A new client call id per call: "call-" and 32 lower-case hexadecimal digits drawn from the
// system's secure random source. Throws trivalo::Exception when that source fails.
QString newClientCallId();

// The generator the controller is given; made once per build of the provider.
extern const state::Provider<std::function<QString()>> directCallIdGeneratorProvider;

// The connectivity adapter of the calls (none by default: the device then counts as connected),
// and one started network-context controller per adapter.
using network::callNetworkAdapterProvider;
using network::callNetworkContextProvider;

// Whether call recovery may expect a network: the realtime connection's network access is not
// blocked and (with the container's call adapter) the device's transport is not offline; without
// an adapter the device counts as connected. `report` gets the combination once at the start and
// after every change of either part, for as long as the follower lives.
class DirectCallNetworkFollower {
public:
    DirectCallNetworkFollower(state::ProviderContainer& container, conversations::RemoteRealtimeDataSource& realtime,
                              std::function<void(bool available)> report);
    ~DirectCallNetworkFollower();
    DirectCallNetworkFollower(const DirectCallNetworkFollower&) = delete;
    DirectCallNetworkFollower& operator=(const DirectCallNetworkFollower&) = delete;

    bool isAvailable() const { return _availability.isAvailable(); }
    void close();

private:
    network::NetworkAvailability _availability;
    state::Subscription _connectivity;
    async::ScopedSubscription _access;
};

// The media mode controls' way to the realtime connection; rebuilt with the connection.
extern const state::Provider<std::shared_ptr<CallMediaRealtimeTransport>> callMediaControlTransportProvider;

// ---- session scope -----------------------------------------------------------------------------

// The backend's calls over the session's REST client; rebuilt with that client.
extern const state::Provider<std::shared_ptr<DirectCallRepository>> directCallRepositoryProvider;

// The media state client over the realtime connection; rebuilt with the connection.
extern const state::Provider<std::shared_ptr<CallMediaRealtimeClient>> callMediaRealtimeClientProvider;

// The call controller of the session's identity: bound to its user id and generation, the
// repository, the connection's call events, the media client and the id generator, and told
// whether recovery may expect a network (realtime access not blocked and, with an adapter, a
// transport that is not offline) after every change of either. Initialised as it is built, and
// disposed when it is rebuilt or the session ends. A change of the connection, the repository,
// the media client or the generator builds a new controller.
extern const state::ControllerProvider<DirectCallController> directCallControllerProvider;

// The session's voice/video switch over the controller: every change of the controller's state
// reaches it, and it is live only while the controller is and the identity is the signed-in one.
// Rebuilt with the controller or the transport, disposed with them.
extern const state::ControllerProvider<CallMediaControls> callMediaControlsProvider;

// The session's signaling client over the realtime connection; disposed when it is rebuilt or the
// session ends.
extern const state::Provider<std::shared_ptr<CallSignalingRealtimeClient>> callSignalingRealtimeClientProvider;

// The session's TURN credentials client over the realtime connection; disposed when it is rebuilt
// or the session ends.
extern const state::Provider<std::shared_ptr<CallTurnCredentialsRealtimeClient>> callTurnCredentialsRealtimeClientProvider;

// ---- the current call (process scope) ----------------------------------------------------------

// The current identity's call state, or none while nobody is signed in, while the session's
// scope is not (yet) that identity's, or when the app does not use the server's services.
extern const state::Provider<std::optional<DirectCallState>> currentDirectCallStateProvider;

// The current identity's controller, or null in the same cases. Reading it builds the controller.
extern const state::Provider<QPointer<DirectCallController>> currentDirectCallControllerProvider;

}  // namespace trivalo::calls
