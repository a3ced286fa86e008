/*
 * Builds the call providers and works out which call controller the signed-in identity has at the
 * moment. A controller is wired from what its session scope offers, is fed network availability by
 * a follower that closes just ahead of it, and reads the active call as soon as it is built. Seen
 * from the process scope, one follower object re-reads the session scope, the authentication state
 * and the controller on each cue and publishes them as a single value. The two current-call
 * providers at the end project that value, so a screen never has to touch the session container
 * itself.
 */
#include "features/calls/application/call_providers.h"

#include "core/async/scheduler.h"
#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/auth_state.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/calls/data/remote_direct_call_repository.h"
#include "features/conversations/application/realtime_providers.h"

#include <openssl/rand.h>

#include <QDebug>

#include <array>

namespace trivalo::calls {
namespace {

using conversations::RealtimeNetworkAccess;
using conversations::RemoteRealtimeDataSource;

// What the current-call providers read: the controller of the signed-in identity and its state,
// both none outside such a session. It follows the session scope, the authentication state and the
// controller (its state changes and its replacement), since the process scope cannot watch a
// provider of the session's scope.
struct CurrentDirectCall {
    // Turns null when the controller is destroyed, so a stored value whose controller has died
    // compares equal to one that never had a controller, provided the states match too.
    QPointer<DirectCallController> controller;
    std::optional<DirectCallState> state;

    friend bool operator==(const CurrentDirectCall& a, const CurrentDirectCall& b) {
        return a.controller.data() == b.controller.data() && a.state == b.state;
    }
};

class CurrentDirectCallFollower final : public state::Controller<CurrentDirectCall> {
public:
    // The callbacks carry no data on purpose: each of them runs refresh(), which reads scope,
    // authentication and controller afresh, so the order in which these sources report a sign-in
    // or sign-out does not matter. Without a session scope the result stays at no current call.
    explicit CurrentDirectCallFollower(state::ProviderContainer& process) : _process(process) {
        _scope = process.read(auth::sessionScopeProvider);
        if (_scope) {
            QObject::connect(_scope.get(), &auth::SessionScope::opened, this, [this] { refresh(); });
            QObject::connect(_scope.get(), &auth::SessionScope::closing, this, [this] { refresh(); });
        }
        _auth = process.listen(auth::sessionAuthStateProvider,
                               [this](const std::optional<auth::AuthState>&, const auth::AuthState&) { refresh(); });
        refresh();
    }

    void dispose() {
        // Set first, because a refresh may already be queued as a microtask or still arrive from
        // the scope's signals, which are not disconnected here; refresh() then returns before it
        // touches anything.
        _disposed = true;
        _following.close();
        _auth.close();
        QObject::disconnect(_destroyed);
    }

private:
    // Runs from signals and listeners: a controller that cannot be built means no current call.
    void refresh() {
        if (_disposed) return;
        try {
            state::ProviderContainer* session = sessionOfCurrentIdentity();
            if (!session) {
                follow(nullptr);
                return;
            }
            // The subscription belongs to one session container, so it is renewed only when the
            // container differs. If listening or the read below throws, the catch block clears
            // _followed, and the next refresh therefore subscribes again instead of assuming it
            // already has.
            if (session != _followed) {
                _following.close();
                _followed = session;
                // Listened, so a controller whose inputs changed is built again at once.
                _following = session->listen(directCallControllerProvider,
                                             [this](const std::optional<DirectCallState>&, const DirectCallState&) {
                                                 refresh();
                                             });
            }
            follow(&session->read(directCallControllerProvider.controller));
        } catch (const std::exception& error) {
            qWarning() << "calls: the current call is out of reach:" << error.what();
            _following.close();
            _followed = nullptr;
            follow(nullptr);
        }
    }

    // Null means no current call. While one identity replaces another, the authentication state
    // can name B when the open scope still belongs to A; the comparison of the two keeps A's
    // controller from being shown as B's.
    state::ProviderContainer* sessionOfCurrentIdentity() const {
        if (!_scope || !_process.read(config::useApiServicesProvider)) return nullptr;
        const std::optional<auth::AuthenticatedSessionIdentity> identity =
            _process.read(auth::sessionAuthStateProvider).sessionIdentity();
        state::ProviderContainer* session = _scope->container();
        if (!identity || !session || _scope->identity() != identity) return nullptr;
        return session;
    }

    // Makes `controller` the watched one and publishes its state. Null also drops the subscription
    // and the remembered container, so a later session is followed from scratch.
    void follow(DirectCallController* controller) {
        if (!controller) {
            _following.close();
            _followed = nullptr;
        }
        // _watched reads null once its controller is destroyed, so a successor that happens to be
        // allocated at the same address is still recognised as different and gets its own
        // destroyed connection.
        if (controller != _watched.data()) {
            QObject::disconnect(_destroyed);
            _watched = controller;
            // A rebuilt controller whose first state equals the old one's is announced by nobody:
            // its predecessor's end is the cue to look again, once the rebuild is over.
            if (controller) {
                _destroyed = QObject::connect(controller, &QObject::destroyed, this, [this] {
                    async::scheduleMicrotask(this, [this] { refresh(); });
                });
            }
        }
        CurrentDirectCall next;
        // A disposed controller that has not been deleted yet counts as none; both fields then
        // stay empty together.
        if (controller && !controller->isDisposed()) {
            next.controller = controller;
            next.state = controller->state();
        }
        setState(std::move(next));
    }

    state::ProviderContainer& _process;
    std::shared_ptr<auth::SessionScope> _scope;
    state::Subscription _auth;
    state::Subscription _following;
    // Only compared and never dereferenced, since the container may be gone by the time of the
    // next refresh.
    state::ProviderContainer* _followed = nullptr;
    QPointer<DirectCallController> _watched;
    QMetaObject::Connection _destroyed;
    bool _disposed = false;
};

const state::ControllerProvider<CurrentDirectCallFollower> currentDirectCallProvider{
    [](state::Ref& ref) {
        auto follower = std::make_unique<CurrentDirectCallFollower>(ref.container());
        // The follower listens to sources that outlive it, so it has to be closed together with
        // its provider.
        ref.onDispose([raw = follower.get()] { raw->dispose(); });
        return follower;
    },
    {.name = QStringLiteral("currentDirectCall"), .autoDispose = true}};

// Whether the bound identity is still the signed-in one: its session is open and the
// authentication state (read, never watched) names it.
std::function<bool()> sessionCurrencyCheck(state::ProviderContainer& session, auth::SessionGuard guard,
                                           auth::AuthenticatedSessionIdentity identity) {
    // The container is kept as a plain pointer, which does not keep the session alive; that is why
    // the order of the two conditions below must not change. With nobody signed in the identity is
    // empty and compares unequal, so the answer is false.
    state::ProviderContainer* container = &session;
    return [container, guard = std::move(guard), identity = std::move(identity)] {
        // The guard first: once the session has ended its container may be gone.
        return guard.isCurrent() && container->read(auth::sessionAuthStateProvider).sessionIdentity() == identity;
    };
}

}  // namespace

QString newClientCallId() {
    std::array<unsigned char, 16> bytes{};
    // RAND_bytes returns 1 only on success. Any other result must stop here, since the buffer
    // would still hold its zeros and the id would not be unique.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw Exception(QStringLiteral("The secure random source failed."));
    }
    static constexpr char digits[] = "0123456789abcdef";
    QString id = QStringLiteral("call-");
    id.reserve(5 + 32);
    // Each byte gives exactly two digits, high half first: 0xa7 becomes "a7" and 0x0f becomes
    // "0f". Sixteen bytes thus make 32 digits, and the id is always 37 characters long.
    for (const unsigned char byte : bytes) {
        id.append(QLatin1Char(digits[byte >> 4]));
        id.append(QLatin1Char(digits[byte & 0x0f]));
    }
    return id;
}

DirectCallNetworkFollower::DirectCallNetworkFollower(state::ProviderContainer& container,
                                                     conversations::RemoteRealtimeDataSource& realtime,
                                                     std::function<void(bool)> report)
    : _availability(std::move(report)) {
    // Both parts start as available; only a blocked connection is reported before the device's.
    if (realtime.networkAccess() == RealtimeNetworkAccess::blocked) _availability.setRealtimeAccess(false);
    // The connectivity side is handed a reference to _availability and the listener below captures
    // `this`, so both subscriptions must end before the members they write to. The class is not
    // copyable for the same reason.
    _connectivity = network::followCallConnectivity(container, _availability);
    _access = realtime.networkAccessChanges().listen([this](const RealtimeNetworkAccess& next) {
        _availability.setRealtimeAccess(next != RealtimeNetworkAccess::blocked);
    });
}

DirectCallNetworkFollower::~DirectCallNetworkFollower() { close(); }

// Runs twice in the normal course, first when the controller's provider is disposed and then from
// the destructor, so both calls have to bear repetition.
void DirectCallNetworkFollower::close() {
    _access.cancel();
    _connectivity.close();
}

const state::Provider<std::function<QString()>> directCallIdGeneratorProvider{
    [](state::Ref&) -> std::function<QString()> { return newClientCallId; },
    {.name = QStringLiteral("directCallIdGenerator")}};

const state::Provider<std::shared_ptr<DirectCallRepository>> directCallRepositoryProvider{
    [](state::Ref& ref) -> std::shared_ptr<DirectCallRepository> {
        return std::make_shared<RemoteDirectCallRepository>(ref.watch(auth::authApiClientProvider),
                                                            ref.watch(platform::clockProvider));
    },
    {.name = QStringLiteral("directCallRepository"), .scope = state::ScopeKind::Identity}};

const state::Provider<std::shared_ptr<CallMediaRealtimeTransport>> callMediaControlTransportProvider{
    [](state::Ref& ref) -> std::shared_ptr<CallMediaRealtimeTransport> {
        return std::make_shared<RemoteCallMediaRealtimeTransport>(
            ref.watch(conversations::remoteRealtimeDataSourceProvider));
    },
    {.name = QStringLiteral("callMediaControlTransport"), .autoDispose = true}};

const state::Provider<std::shared_ptr<CallSignalingRealtimeClient>> callSignalingRealtimeClientProvider{
    [](state::Ref& ref) {
        auto client = std::make_shared<CallSignalingRealtimeClient>(std::make_shared<RemoteCallSignalingRealtimeTransport>(
            ref.watch(conversations::remoteRealtimeDataSourceProvider)));
        // The closure shares ownership, so the client still exists when its provider is disposed,
        // even if nobody else holds it by then.
        ref.onDispose([client] { client->dispose(); });
        return client;
    },
    {.name = QStringLiteral("callSignalingRealtimeClient"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::Provider<std::shared_ptr<CallTurnCredentialsRealtimeClient>> callTurnCredentialsRealtimeClientProvider{
    [](state::Ref& ref) {
        auto client = std::make_shared<CallTurnCredentialsRealtimeClient>(
            std::make_shared<RemoteCallTurnCredentialsRealtimeTransport>(
                ref.watch(conversations::remoteRealtimeDataSourceProvider)));
        // Disposal ends asynchronously and nothing here can wait for it; the two empty handlers
        // consume the result, and a failure is dropped.
        ref.onDispose([client] { client->dispose().then([] {}, [](std::exception_ptr) {}); });
        return client;
    },
    {.name = QStringLiteral("callTurnCredentialsRealtimeClient"),
     .scope = state::ScopeKind::Identity,
     .autoDispose = true}};

const state::Provider<std::shared_ptr<CallMediaRealtimeClient>> callMediaRealtimeClientProvider{
    [](state::Ref& ref) {
        const std::shared_ptr<RemoteRealtimeDataSource> realtime =
            ref.watch(conversations::remoteRealtimeDataSourceProvider);
        // Gets a transport of its own over the watched connection instead of the one from
        // callMediaControlTransportProvider, so the media client and the mode controls share the
        // connection but no transport object.
        return std::make_shared<CallMediaRealtimeClient>(std::make_shared<RemoteCallMediaRealtimeTransport>(realtime));
    },
    {.name = QStringLiteral("callMediaRealtimeClient"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerProvider<DirectCallController> directCallControllerProvider{
    [](state::Ref& ref) {
        const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        const std::shared_ptr<RemoteRealtimeDataSource> realtime =
            ref.watch(conversations::remoteRealtimeDataSourceProvider);

        // The call event streams come from the same connection object that is watched above. When
        // that object is replaced, this provider builds a new controller, so a controller never
        // mixes events of two connections.
        DirectCallController::Dependencies d{
            .currentUserId = identity.userId,
            .sessionGeneration = identity.generation,
            .repository = ref.watch(directCallRepositoryProvider),
            .callInvitedEvents = realtime->callInvitedEvents(),
            .callUpdatedEvents = realtime->callUpdatedEvents(),
            .mediaClient = ref.watch(callMediaRealtimeClientProvider),
            .clientCallIdGenerator = ref.watch(directCallIdGeneratorProvider),
            .sessionIsCurrent = sessionCurrencyCheck(ref.container(), guard, identity),
            .backgroundRingingPoll = true,
            .clock = ref.watch(platform::clockProvider),
        };
        auto controller = std::make_unique<DirectCallController>(std::move(d));

        const QPointer<DirectCallController> target(controller.get());
        // Created after the controller because it may report at once from its constructor, and
        // before initialize(), so the first read already runs with the known availability. The
        // weak target lets a late report pass without effect.
        auto network = std::make_shared<DirectCallNetworkFollower>(ref.container(), *realtime, [target](bool available) {
            if (target && !target->isDisposed()) target->setRecoveryNetworkAvailable(available);
        });
        // The closure holds the follower and so keeps it alive for as long as the controller is in
        // use. It is closed first, so that no availability change reaches a controller that is
        // being disposed.
        ref.onDispose([target, network] {
            network->close();
            if (target) target->dispose();
        });

        // Not awaited: the controller records a failed first read in its own state.
        target->initialize().then([](DirectCallRevalidationResult) {}, [](std::exception_ptr) {});
        return controller;
    },
    {.name = QStringLiteral("directCallController"), .scope = state::ScopeKind::Identity}};

const state::ControllerProvider<CallMediaControls> callMediaControlsProvider{
    [](state::Ref& ref) {
        const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        // Watching the controller rebuilds the controls when it is replaced. The weak pointer
        // covers the time in between: the callbacks below then give an empty state, not live, or
        // an already finished future.
        const QPointer<DirectCallController> controller = &ref.watch(directCallControllerProvider.controller);
        const std::function<bool()> sessionIsCurrent = sessionCurrencyCheck(ref.container(), guard, identity);
        auto controls = std::make_unique<CallMediaControls>(CallMediaControls::Dependencies{
            .transport = ref.watch(callMediaControlTransportProvider),
            .callState = [controller] { return controller ? controller->state() : DirectCallState{}; },
            .userId = identity.userId,
            .isLive = [controller, sessionIsCurrent] {
                return controller && !controller->isDisposed() && sessionIsCurrent();
            },
            .reconcileMedia = [controller] {
                return controller ? controller->validationReconcileMedia() : async::Future<void>::ready();
            },
        });
        // The controls are the connection's context object, so Qt drops the connection when they
        // are destroyed and `raw` cannot dangle in the slot.
        QObject::connect(controller.data(), &state::ControllerBase::stateChanged, controls.get(),
                         [raw = controls.get()] {
                             // An exception must not leave a slot, as Qt does not support passing
                             // one through signal delivery. The change is logged and the next one
                             // is tried as usual.
                             try {
                                 raw->authorityChanged();
                             } catch (const std::exception& error) {
                                 qWarning() << "calls: the media controls missed a change:" << error.what();
                             }
                         });
        ref.onDispose([raw = controls.get()] { raw->dispose(); });
        return controls;
    },
    {.name = QStringLiteral("callMediaControls"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

// This provider and the controller one below watch the same value, so state and controller come
// from one refresh and belong together.
const state::Provider<std::optional<DirectCallState>> currentDirectCallStateProvider{
    [](state::Ref& ref) { return ref.watch(currentDirectCallProvider).state; },
    {.name = QStringLiteral("currentDirectCallState"), .autoDispose = true}};

const state::Provider<QPointer<DirectCallController>> currentDirectCallControllerProvider{
    [](state::Ref& ref) { return ref.watch(currentDirectCallProvider).controller; },
    {.name = QStringLiteral("currentDirectCallController"), .autoDispose = true}};

}  // namespace trivalo::calls
