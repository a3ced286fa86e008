/*
 * Checks how the call providers tie a call controller and its realtime clients to the signed-in
 * session, and how network availability reaches the calls. The fixture keeps authentication state
 * and realtime connection in fields that provider overrides read, so a test changes a field,
 * invalidates the provider and lets the session scope follow. Controllers must be replaced when
 * the identity or the connection changes and be gone after sign-out. The network follower is
 * tested apart from the fixture with its own containers, a fake clock and a fake transport
 * adapter.
 */
#include "features/calls/application/call_providers.h"

#include "call_source_fakes.h"
#include "core/config/app_environment_providers.h"
#include "core/network/network_context_fakes.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/realtime_providers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace testing;
using conversations::RealtimeNetworkAccess;
using network::ConnectivityTransportSignal;

TEST(DirectCallIdGenerator, GivesCallAndThirtyTwoLowerCaseHexDigitsNeverTheSameTwice) {
    async::FakeClock clock;
    state::ProviderContainer process;
    const std::function<QString()> generate = process.read(directCallIdGeneratorProvider);
    const QRegularExpression form(QStringLiteral("^call-[0-9a-f]{32}$"));
    std::set<QString> seen;
    // The generator is read once and called 64 times, so uniqueness must come from the generator
    // and not from a fresh provider read. insert().second is false for an id already in the set.
    for (int i = 0; i < 64; ++i) {
        const QString id = generate();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        EXPECT_TRUE(seen.insert(id).second) << "repeated " << id.toStdString();
    }
    EXPECT_NE(newClientCallId(), newClientCallId());
}

// The process scope of a signed-in app in API mode, with the realtime connection, the repository
// and the media client replaced; the session scope is opened and closed as the root does it.
class CallProvidersTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the container declared last goes first, while the
    // clock, the authentication state and the fakes its overrides reach through this still exist.
    async::FakeClock clock;
    auth::AuthState auth = auth::AuthState::signedOut();
    std::shared_ptr<conversations::RemoteRealtimeDataSource> realtime = idleRealtime(clock);
    std::shared_ptr<ScriptedCallRepository> repository = std::make_shared<ScriptedCallRepository>();
    // The overrides for authentication and realtime return the current field each time they are
    // evaluated. Assigning a field is not enough by itself: the provider has to be invalidated
    // before a read sees the new value.
    std::unique_ptr<state::ProviderContainer> process = std::make_unique<state::ProviderContainer>(std::vector{
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }),
        state::overrideWithValue(config::useApiServicesProvider, true),
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWith(conversations::remoteRealtimeDataSourceProvider, [this](state::Ref&) { return realtime; }),
        // The session's own providers are replaced in every session scope the root would open.
        state::overrideWith(auth::sessionScopeProvider,
                            [this](state::Ref& ref) {
                                // The scope receives its overrides here because the repository and
                                // the media client belong to the session's container, not to the
                                // process. The media client is replaced by a null pointer.
                                auto scope = std::make_shared<auth::SessionScope>(
                                    ref.container(),
                                    std::vector{state::overrideWithValue(directCallRepositoryProvider,
                                                                         std::shared_ptr<DirectCallRepository>(repository)),
                                                state::overrideWithValue(callMediaRealtimeClientProvider,
                                                                         std::shared_ptr<CallMediaRealtimeClient>())});
                                // Closing the scope on disposal ties the session's container to
                                // the process container, so process->dispose() in TearDown() ends
                                // an open session as well.
                                ref.onDispose([scope] { scope->close(); });
                                return scope;
                            }),
    });

    // Disposal comes before the last pump, so work it leaves on the fake clock still runs while
    // the fixture's members exist.
    void TearDown() override {
        process->dispose();
        clock.pump();
    }

    // The authentication state changes first, then the root moves the session scope.
    void follow(auth::AuthState next) {
        // The field must be set before the invalidation, since the override copies it when it is
        // next evaluated. The pump at the end lets the work started by the change of scope run
        // before the test looks at the result.
        auth = std::move(next);
        process->invalidate(auth::sessionAuthStateProvider);
        process->read(auth::sessionScopeProvider)->follow(auth.sessionIdentity());
        clock.pump();
    }

    // A QPointer turns null when the controller is deleted, so tests can keep it across a change
    // of session and still ask what became of it.
    QPointer<DirectCallController> current() { return process->read(currentDirectCallControllerProvider); }
};

TEST_F(CallProvidersTest, TheCurrentCallIsNoneSignedOutAndTheNewIdentitysAfterSignIn) {
    EXPECT_EQ(process->read(currentDirectCallStateProvider), std::nullopt);
    EXPECT_TRUE(current().isNull());

    // Collects what a listener is told over the whole test. An empty entry means there is no
    // current call, which is what the last one must be after sign-out.
    std::vector<std::optional<DirectCallState>> published;
    const state::Subscription listening = process->listen(
        currentDirectCallStateProvider,
        [&published](const std::optional<std::optional<DirectCallState>>&, const std::optional<DirectCallState>& next) {
            published.push_back(next);
        });

    follow(auth::AuthState::signedIn(me, 3));
    const QPointer<DirectCallController> alice = current();
    ASSERT_FALSE(alice.isNull());
    EXPECT_EQ(alice->currentUserId(), me);
    EXPECT_EQ(alice->sessionGeneration(), 3);
    // No test code calls initialize() here, so an active read shows that building the controller
    // through the provider also started it.
    EXPECT_GE(repository->activeReads, 1) << "initialised as it was built";
    ASSERT_TRUE(process->read(currentDirectCallStateProvider));
    EXPECT_EQ(*process->read(currentDirectCallStateProvider), alice->state());
    ASSERT_FALSE(published.empty());
    EXPECT_TRUE(published.back().has_value()) << "a listener hears of the new session's call";

    // A new generation of the same user is another identity: another controller, the old one gone.
    follow(auth::AuthState::signedIn(me, 4));
    const QPointer<DirectCallController> renewed = current();
    ASSERT_FALSE(renewed.isNull());
    EXPECT_EQ(renewed->sessionGeneration(), 4);
    // Whether the old controller is already deleted or only disposed is left open. The null check
    // comes first because isDisposed() may be called only on an object that still exists.
    EXPECT_TRUE(alice.isNull() || alice->isDisposed());

    // The generation falls from 4 to 1 along with the new user. A controller has to follow the
    // identity as a whole, not only a rising generation.
    follow(auth::AuthState::signedIn(peer, 1));
    ASSERT_FALSE(current().isNull());
    EXPECT_EQ(current()->currentUserId(), peer);
    EXPECT_TRUE(renewed.isNull() || renewed->isDisposed());

    follow(auth::AuthState::signedOut());
    EXPECT_EQ(process->read(currentDirectCallStateProvider), std::nullopt);
    EXPECT_TRUE(current().isNull());
    EXPECT_FALSE(published.back().has_value());
}

TEST_F(CallProvidersTest, AScopeOfAnotherIdentityGivesNoCurrentCall) {
    // The authentication state already names the next identity while the old scope is still open.
    follow(auth::AuthState::signedIn(me, 3));
    // This does by hand the first half of follow(): authentication names peer while the scope
    // still belongs to me. Handing out the old controller in that gap would give one user's call
    // to another, so the result must be null until the scope has followed.
    auth = auth::AuthState::signedIn(peer, 1);
    process->invalidate(auth::sessionAuthStateProvider);
    EXPECT_TRUE(current().isNull());
    process->read(auth::sessionScopeProvider)->follow(auth.sessionIdentity());
    clock.pump();
    ASSERT_FALSE(current().isNull());
    EXPECT_EQ(current()->currentUserId(), peer);
}

TEST_F(CallProvidersTest, TheControllerIsBoundToItsSessionAndRebuiltWithTheConnection) {
    follow(auth::AuthState::signedIn(me, 3));
    state::ProviderContainer* session = auth::openSessionContainer(*process);
    ASSERT_NE(session, nullptr);
    // The listener does nothing with the values; it keeps the controller's provider in use while
    // the connection underneath is exchanged.
    const state::Subscription kept = session->listen(
        directCallControllerProvider, [](const std::optional<DirectCallState>&, const DirectCallState&) {});
    const QPointer<DirectCallController> first = &session->read(directCallControllerProvider.controller);
    EXPECT_EQ(current(), first);

    // A new realtime connection builds a new controller; the old one is disposed.
    auto replacement = idleRealtime(clock);
    // The override returns this field, so it is replaced before the provider is invalidated; in
    // the other order a read in between could pick up the old connection again.
    realtime = replacement;
    process->invalidate(conversations::remoteRealtimeDataSourceProvider);
    clock.pump();
    const QPointer<DirectCallController> second = &session->read(directCallControllerProvider.controller);
    // If the first controller was deleted its pointer is null, so a new object at the same address
    // cannot be mistaken for it.
    EXPECT_NE(second, first);
    EXPECT_TRUE(first.isNull() || first->isDisposed());
    EXPECT_EQ(current(), second);

    // Signed out: its scope closes and takes the controller with it.
    follow(auth::AuthState::signedOut());
    EXPECT_TRUE(second.isNull() || second->isDisposed());
}

TEST_F(CallProvidersTest, WithoutTheServersServicesThereIsNoCall) {
    // A separate container is needed because the fixture's own fixes the API setting to true. It
    // shares the fixture's authentication field, and as the override reads that field on demand,
    // signing in after construction still takes effect.
    auto localProcess = std::make_unique<state::ProviderContainer>(std::vector{
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }),
        state::overrideWithValue(config::useApiServicesProvider, false),
        state::overrideWithValue(platform::clockProvider, &clock),
    });
    auth = auth::AuthState::signedIn(me, 3);
    localProcess->read(auth::sessionScopeProvider)->follow(auth.sessionIdentity());
    EXPECT_TRUE(localProcess->read(currentDirectCallControllerProvider).isNull());
    EXPECT_EQ(localProcess->read(currentDirectCallStateProvider), std::nullopt);
    localProcess->dispose();
}

TEST_F(CallProvidersTest, TheSessionsRealtimeClientsEndWithTheSession) {
    follow(auth::AuthState::signedIn(me, 3));
    state::ProviderContainer* session = auth::openSessionContainer(*process);
    ASSERT_NE(session, nullptr);
    // The shared pointers keep both clients alive past the end of the session, so isDisposed() can
    // still be asked. The controls are held by a QPointer instead and may be gone altogether by
    // then.
    const std::shared_ptr<CallSignalingRealtimeClient> signaling = session->read(callSignalingRealtimeClientProvider);
    const std::shared_ptr<CallTurnCredentialsRealtimeClient> turn = session->read(callTurnCredentialsRealtimeClientProvider);
    const QPointer<CallMediaControls> controls = &session->read(callMediaControlsProvider.controller);
    ASSERT_TRUE(signaling && turn && controls);
    EXPECT_FALSE(signaling->isDisposed());
    EXPECT_FALSE(turn->isDisposed());

    follow(auth::AuthState::signedOut());
    EXPECT_TRUE(signaling->isDisposed());
    EXPECT_TRUE(turn->isDisposed());
    EXPECT_TRUE(controls.isNull() || controls->isDisposed());
}

// ---- network availability --------------------------------------------------------------------------

TEST(DirectCallNetworkFollower, CombinesRealtimeAccessAndConnectivity) {
    async::FakeClock clock;
    const auto realtime = idleRealtime(clock);
    // An empty optional means that this input is left as it was. State therefore carries over from
    // one step to the next, and the order of the rows matters.
    struct Step {
        const char* name;
        std::optional<RealtimeNetworkAccess> access;
        std::optional<network::ConnectivitySignals> transport;
        bool expected;
    };
    // Access that is unknown counts as available; only blocked turns the result off. Each row sets
    // an access value, which the loop relies on when it dereferences it without a check.
    const Step withoutAdapter[] = {
        {"realtime blocked", RealtimeNetworkAccess::blocked, {}, false},
        {"realtime allowed again", RealtimeNetworkAccess::allowed, {}, true},
        {"realtime unknown", RealtimeNetworkAccess::unknown, {}, true},
    };
    {
        // The inner block ends this container and follower before the second part starts. The
        // realtime source is shared and leaves here with unknown access, so the next follower
        // begins as available.
        state::ProviderContainer container;
        std::vector<bool> reports;
        DirectCallNetworkFollower follower(container, *realtime, [&reports](bool available) { reports.push_back(available); });
        clock.pump();
        EXPECT_EQ(reports, std::vector<bool>{true}) << "without an adapter the combination is reported once";
        for (const Step& step : withoutAdapter) {
            SCOPED_TRACE(step.name);
            realtime->setNetworkAccess(*step.access);
            clock.pump();
            ASSERT_FALSE(reports.empty());
            EXPECT_EQ(reports.back(), step.expected);
            EXPECT_EQ(follower.isAvailable(), step.expected);
        }
    }

    auto adapter = std::make_shared<network::testing::FakeTransportAdapter>();
    // The override takes the pointer as the adapter interface, while the test keeps the fake's own
    // type to send changes through it.
    std::shared_ptr<network::ConnectivityTransportAdapter> supplied = adapter;
    state::ProviderContainer container({state::overrideWithValue(network::callNetworkAdapterProvider, supplied)});
    std::vector<bool> reports;
    DirectCallNetworkFollower follower(container, *realtime, [&reports](bool available) { reports.push_back(available); });
    clock.pump();
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back());
    // Both inputs must allow the call. After "offline and blocked", the return of mobile still
    // gives false because the block remains, and lifting the block then gives true. The last row
    // passes an empty set of signals, which is a value and counts as offline, unlike the empty
    // optional of the other rows.
    const Step withAdapter[] = {
        {"offline", {}, network::ConnectivitySignals{ConnectivityTransportSignal::none}, false},
        {"offline and blocked", RealtimeNetworkAccess::blocked, {}, false},
        {"back on mobile, still blocked", {}, network::ConnectivitySignals{ConnectivityTransportSignal::mobile}, false},
        {"allowed on mobile", RealtimeNetworkAccess::allowed, {}, true},
        {"ethernet", {}, network::ConnectivitySignals{ConnectivityTransportSignal::ethernet}, true},
        {"offline again", {}, network::ConnectivitySignals{}, false},
    };
    for (const Step& step : withAdapter) {
        SCOPED_TRACE(step.name);
        if (step.access) realtime->setNetworkAccess(*step.access);
        if (step.transport) adapter->changes.add(*step.transport);
        clock.pump();
        EXPECT_EQ(reports.back(), step.expected);
    }

    // Closed: nothing more is reported.
    const std::size_t count = reports.size();
    follower.close();
    realtime->setNetworkAccess(RealtimeNetworkAccess::blocked);
    adapter->changes.add({ConnectivityTransportSignal::wifi});
    clock.pump();
    EXPECT_EQ(reports.size(), count);
}

TEST(DirectCallNetworkFollower, AConnectionAlreadyBlockedStartsUnavailable) {
    async::FakeClock clock;
    const auto realtime = idleRealtime(clock);
    // The block is set before the follower exists, so its very first report has to be false.
    // Counting the true values also catches a brief wrong report that a later one would hide.
    realtime->setNetworkAccess(RealtimeNetworkAccess::blocked);
    state::ProviderContainer container;
    std::vector<bool> reports;
    DirectCallNetworkFollower follower(container, *realtime, [&reports](bool available) { reports.push_back(available); });
    clock.pump();
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back());
    EXPECT_EQ(std::count(reports.begin(), reports.end(), true), 0);
}

}  // namespace
}  // namespace trivalo::calls
